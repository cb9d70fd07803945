/*
 * Passes each control and setting straight to the Player held by reference, which must outlive
 * this link. No value is kept here, so the getters give what the player reports at that moment.
 */
#include "App/PlayerLink.h"

#include "Player/Player.h"

namespace quavel {

void PlayerLink::togglePlay() { player_.togglePlay(); }
void PlayerLink::next() { player_.next(); }
void PlayerLink::previous() { player_.previous(); }
void PlayerLink::stop() { player_.stop(); }
void PlayerLink::shutdown() { player_.shutdown(); }
bool PlayerLink::exclusive() const { return player_.exclusive(); }
void PlayerLink::setExclusive(bool on) { player_.setExclusive(on); }
bool PlayerLink::autoRate() const { return player_.autoRate(); }
void PlayerLink::setAutoRate(bool on) { player_.setAutoRate(on); }

}  // namespace quavel
