/*
 * Answers from the service's handler whether the window can be raised, and passes the request on.
 */
#include "Platform/MprisRootAdaptor.h"

#include "Platform/MprisHandler.h"
#include "Platform/MprisService.h"

namespace quavel {

MprisRootAdaptor::MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

bool MprisRootAdaptor::canRaise() const { return service_->handler().canRaise(); }

// Asks again, since a client may call Raise without reading CanRaise.
void MprisRootAdaptor::Raise() {
    if (canRaise()) service_->handler().raise();
}

}  // namespace quavel
