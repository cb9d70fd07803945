/*
 * Carries property reads and method calls from the bus to the service and its handler. Status,
 * loop mode, shuffle and metadata are read from the values the service holds, while the position
 * is asked of the handler at each read. Writes and commands go straight to the handler.
 */
#include "Platform/MprisPlayerAdaptor.h"

#include "Platform/MprisHandler.h"
#include "Platform/MprisService.h"

namespace quavel {

// Having the service as parent is what lets QtDBus find this adaptor and what deletes it.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

QString MprisPlayerAdaptor::playbackStatus() const { return service_->playbackStatus(); }
QString MprisPlayerAdaptor::loopStatus() const { return service_->loopStatus(); }
// Does not touch the held value itself; loopStatus() gives the new mode only once
// MprisService::setLoopStatus has run.
void MprisPlayerAdaptor::setLoopStatus(const QString& status) { service_->handler().setLoopStatus(status); }
bool MprisPlayerAdaptor::shuffle() const { return service_->shuffle(); }
void MprisPlayerAdaptor::setShuffle(bool on) { service_->handler().setShuffle(on); }
QVariantMap MprisPlayerAdaptor::metadata() const { return service_->metadata(); }
qlonglong MprisPlayerAdaptor::position() const { return service_->handler().positionUs(); }

void MprisPlayerAdaptor::Play() { service_->handler().play(); }
void MprisPlayerAdaptor::Pause() { service_->handler().pause(); }
void MprisPlayerAdaptor::PlayPause() { service_->handler().playPause(); }
void MprisPlayerAdaptor::Stop() { service_->handler().stop(); }
void MprisPlayerAdaptor::Next() { service_->handler().next(); }
void MprisPlayerAdaptor::Previous() { service_->handler().previous(); }
void MprisPlayerAdaptor::Seek(qlonglong Offset) { service_->handler().seek(Offset); }
void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    service_->handler().setPosition(TrackId.path(), Position);
}

}  // namespace quavel
