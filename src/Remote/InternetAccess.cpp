#include "Remote/InternetAccess.h"

#include "Records/Loc.h"
#include "Remote/RemoteServer.h"
#include "Remote/RemoteState.h"

namespace quavel {

InternetAccess& InternetAccess::shared() {
    static InternetAccess* access = new InternetAccess(RemoteServer::shared().state());
    return *access;
}

void InternetAccess::setEnabled(bool on) { publish(on); }

void InternetAccess::recheck() { publish(state_.internetOn()); }

void InternetAccess::publish(bool on) {
    if (!on) return state_.setInternet(false, {}, {});
    state_.setInternet(true,
                       {InternetStatus::Kind::error,
                        Loc::translate("El acceso desde fuera de casa no está disponible en esta versión de Quavel.")},
                       {});
}

}  // namespace quavel
