#pragma once
// Device reservation over the session D-Bus (org.freedesktop.ReserveDevice1):
// the way to ask a sound server that holds a card to let go of it.

namespace quavel::DeviceReservation {

// Asks whoever holds the reservation of card `card` to release it. True when
// the holder answered that it released the card; false when there is no
// session bus, no holder, or it refused. Blocks for at most about 3 s.
bool requestRelease(int card, int priority = 100);

}  // namespace quavel::DeviceReservation
