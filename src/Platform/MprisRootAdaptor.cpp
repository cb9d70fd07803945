#include "Platform/MprisRootAdaptor.h"

namespace quavel {

MprisRootAdaptor::MprisRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}

}  // namespace quavel
