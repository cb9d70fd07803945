#pragma once
// How long anything waits on a device, a sound server or a network peer
// before it gives up on the call, in one place. A call given up goes on on a
// thread of its own (BoundedCalls), which closes what it holds once the call
// returns; nothing waits for it after.
//
// What a Stop (a seek, a change of output) can take: the output thread's
// waits end at once (its call under way is cancelled, its wait for room woken)
// and its device is given kStopDropSeconds to drop what it holds; a stream at
// its end that played out is readied for the next write within
// kDeviceCallSeconds, on the output thread, not the Stop's. A device that
// answers neither is given up: the next start opens a new stream.
//
// What a quit can take: the engine's end drops its stream without waiting
// (kEndDropSeconds); every call to a peer that answers is waited for at most
// kSparingSeconds, a call to one known not to answer not at all; the decode
// thread is waited for kDecodeEndSeconds, and one that has not ended then
// (held by something other than a device: a file on a network mount that does
// not answer) is waited for without limit before the engine's memory goes,
// as it still works on it; the queues of the services whose work a quit ends
// (the online lookups, artist portraits, the device listing and the volume
// controls' calls) are waited for kQueueEndSeconds each; after everything
// else, calls still under way (the sound server's module loaded for AirPlay
// being unloaded among them) are waited for until kQuitDrainSeconds after the
// quit began or they did, whichever is later; then
// the UPnP renderers' calls still under way are cancelled and their threads
// joined, within kSparingSeconds. Last, the threads of the queues still alive
// end (kQueuesSettleSeconds), and so do the calls' threads waiting for a next
// call (kThreadsEndSeconds).

namespace quavel::limits {

// ---- sound devices and servers (the output thread and its callers)
// An open of a PCM: a plugin that connects to a server that stopped answering
// would otherwise wait for it half a minute. The stream's set-up too.
constexpr double kDeviceOpenSeconds = 5.0;
// An open to learn what a device takes, when the device list is read.
constexpr double kProbeOpenSeconds = 2.0;
// How often devices the listing left out for not answering are looked at:
// the list is read again once one answers.
constexpr double kLeftOutRetrySeconds = 0.5;
// A start, drop, pause, recovery, close, or the first delay read after one of
// those, on a device that is not a card's own (those the kernel answers at once).
constexpr double kDeviceCallSeconds = 1.0;
// The drop of what a device holds at a Stop.
constexpr double kStopDropSeconds = 0.1;
// The drop of a stream given up after its device stalled.
constexpr double kAbandonSeconds = 0.1;
// The drop at the engine's end: nothing opens after, so it is not waited for.
constexpr double kEndDropSeconds = 0.0;
// A playing device that takes nothing this long (or less than a fair share of
// real time over such a stretch) is stalled: it is waited for, and the status
// says so; one whose stream failed for good ends the output with an error.
constexpr double kOutputStallSeconds = 2.0;
// A playing device that said it is gone (a card unplugged, a sound server's
// sink removed) is held this long for the stop that its return is waited for
// by, and is then given up: the status says so.
constexpr double kGoneDeviceSeconds = 1.0;
// How often an output given up for not answering a call in time is looked at
// while it is waited for: playback goes on there once it answers.
constexpr double kStallRetrySeconds = 0.25;
// The longest single wait of the output thread for a device's room or depth:
// the stall watch is looked at in between (a Stop wakes it at once).
constexpr int kRoomWaitMs = 100;
// A stream's end plays out in its buffer's time: a device that takes nothing
// for kDeviceCallSeconds longer than that is given up, and so is one that
// takes a little now and then for kPlayOutSpans such spans.
constexpr int kPlayOutSpans = 2;
// Any call to a sound server over its native protocol (the AirPlay speakers).
constexpr double kServerAnswerSeconds = 5.0;

// ---- threads of calls given up (BoundedCalls)
// A thread whose call ended waits this long for the next call to the same peer.
constexpr double kLingerSeconds = 5;
// While quitting, a call to a peer that answers is waited for this long at most.
constexpr double kSparingSeconds = 0.2;
// At quit, after everything else, calls still under way are waited for until
// this long after the quit began (or after they did, when later): a renderer
// that stopped answering, not yet known to, holds the quit no longer (what it
// is owed is kept for its next answer), and the rest of the quit goes on meanwhile.
constexpr double kQuitDrainSeconds = 0.3;

// At quit, the work of a service's queue (online lookups, the device
// listing), its requests and waits cancelled, is waited for this long before
// its threads are given up (StoppableQueue).
constexpr double kQueueEndSeconds = 0.5;

// At quit, the decode thread is waited for this long before the engine lets go
// of its device: long enough for a rate switch (about 1.6 s) to finish. Its
// calls to devices are not waited for meanwhile (BoundedCalls::Sparing).
constexpr double kDecodeEndSeconds = 5.0;

// At the very end of the process, a queue's task still under way (a settings
// write the drain's last answers asked for) is waited for this long before it
// is said to run on past the program; then the threads of the queues still
// alive are ended, waited for this long again at most (an idle one ends at
// once; one still at work is left, already said).
constexpr double kQueuesSettleSeconds = 1.0;
// Then the calls' threads waiting for a next call are ended, waited for this
// long at most, and so is the kernel's list of threads to lose those joined.
constexpr double kThreadsEndSeconds = 0.1;

// ---- network renderers
// One control request to a UPnP device, connecting included.
constexpr double kControlSeconds = 6;
// A UPnP renderer that answers no poll this long is gone.
constexpr double kRendererNoAnswerSeconds = 6;
// A hand-over to a renderer that never gets there is given up after this.
constexpr double kHandOverSeconds = 15;
// A Cast session that does not come up in this long fails its connect.
constexpr double kCastConnectSeconds = 6;

}  // namespace quavel::limits
