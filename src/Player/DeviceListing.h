#pragma once
// How the player reads the list of output devices. A listing probes each
// device this process does not hold, and a sound server that stopped
// answering holds the probe of its device for seconds: the list is read off
// the main thread and handed back to it.

#include <functional>
#include <string>
#include <vector>

#include "Records/AudioDevice.h"

namespace quavel {

class DeviceListing {
public:
    using Listed = std::function<void(std::vector<AudioDevice>)>;
    virtual ~DeviceListing() = default;

    // Reads the list anew (one read before the request does not answer it)
    // and hands it to `listed` on the main thread. Main thread.
    virtual void request(Listed listed) = 0;
    // What a listing at launch hands on before the whole list, on the main thread.
    struct Ahead {
        // The device chosen before, read alone before any other is probed,
        // to `chosen` when it is listed: a choice that waits for it need not
        // wait for the whole list. None when `uid` is empty.
        std::string uid;
        Listed chosen;
        // Then the devices that need no sound server, read before any
        // server is asked: a list to show meanwhile.
        Listed meanwhile;
    };
    // As request(), with `ahead`.
    virtual void request(Listed listed, Ahead ahead) { request(std::move(listed)); }
    // Runs `again` on the main thread when a device a listing left out because
    // it did not answer (a sound server stopped) answers again: the list is
    // worth reading again. A later call replaces it. Any thread.
    virtual void onAnswered(std::function<void()> again) {}
    // At quit: a listing under way ends without waiting on a device, and
    // nothing more is listed or answered. Main thread.
    virtual void stop() {}

    // The listing of the shared device backend on its own queue, made on first
    // use and never destroyed: stop() ends its thread at quit, before the
    // backend goes.
    static DeviceListing& shared();
};

}  // namespace quavel
