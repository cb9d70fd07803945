#pragma once
// What the engine needs from the system's audio devices, behind one interface
// so that tests can put a fake in place of ALSA (hog refusal, a busy card, a
// rate that does not settle, a device unplugged while playing).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Records/AudioDevice.h"
#include "Platform/Alsa/AlsaPcm.h"

namespace quavel {

// Bits and kind of the samples the device is fed.
struct PhysicalFormat {
    int bits = 0;
    bool isFloat = false;
};

// What the output unit asks of a device when it opens a stream on it.
struct SinkRequest {
    unsigned rate = 0;                // the device's nominal rate
    unsigned streamRate = 0;          // the stream's own (a sound server's stream is opened at it); 0: rate
    unsigned channels = 0;
    std::vector<PcmFormat> formats;   // acceptable formats, best first
    bool exact = false;               // no conversion of any kind (DoP): plays only on the device itself
    double periodSeconds = 0.02;
    unsigned periods = 4;  // periods queued ahead on a card
    // Periods queued ahead in a sound server (a chain that ends in no card);
    // 0: as on a card.
    unsigned serverPeriods = 0;
    // The period of a sound server reached through ALSA, whose plugin cannot
    // take back what it queued (a change is heard after all of it): shorter,
    // so that the few periods it is kept ahead take less time, its buffer as
    // long as serverPeriods of periodSeconds. 0: periodSeconds.
    double alsaServerPeriodSeconds = 0;
};

// An open playback stream on a device. Used by the output thread only.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    virtual const PcmSetup& setup() const = 0;
    // Writes interleaved frames in setup().format; frames written, or a
    // negative errno (-EPIPE after an underrun, -ENODEV when the device is
    // gone, -ETIMEDOUT when it did not answer the stream's start in time: the
    // stream was given up, and the sink is only destroyed after it).
    virtual long write(const void* frames, unsigned long count) = 0;
    // Starts a stream its writes left waiting (one kept shallower than its
    // buffer starts once it holds what it is kept at): 0 when it runs, or a
    // negative errno (-ETIMEDOUT as for write()).
    virtual int start() { return 0; }
    // Frames written and not yet taken by the device; a negative errno when
    // the device cannot tell (-EPIPE after an underrun). Never waits.
    virtual long queued() { return -ENOSYS; }
    // Frames until a frame written now is heard (a sound server's own delay
    // included); 0 for a device that keeps no clock. Never waits long on a
    // device that answers nothing: -ETIMEDOUT when it did not answer in time
    // (the stream was given up, as for write()).
    virtual long delay() { return 0; }
    // Makes the stream writable again after an underrun; 0 or a negative errno
    // (-ETIMEDOUT when the device did not answer in time: the stream was given up).
    virtual int recover(int err) = 0;
    // After a write took nothing: waits at most `milliseconds` for room, 1
    // when there is room (or an error the next write reports), 0 when the
    // time ran out, `wakeFd` (an eventfd another thread writes to end the
    // wait at once) became readable, or the sink cannot wait (the caller then
    // waits a little itself).
    virtual int waitForRoom(int milliseconds, int wakeFd) { return 0; }
    // Whether the device takes what it is given: the output thread says so
    // when a running stream took nothing for as long as its buffer plays (a
    // sound server that stopped answering), and again once it takes. Calls
    // waiting on a device that does not are not waited for at quit.
    virtual void answering(bool yes) {}
    // Holds the stream (true): the device keeps what is queued and takes
    // nothing until it goes on from there (false). False when the device
    // cannot hold, or cannot go on (the caller then drops the stream).
    virtual bool hold(bool on) { return false; }
    // A device that cannot hold is better stopped than fed silence while the
    // player is paused (a sound server reached through ALSA, whose plugin
    // spends a share of a core on it): once it played all it queued before
    // the silence, the stream is dropped, and it starts afresh at the resume.
    virtual bool stopsWhilePaused() const { return false; }
    // Stops at once, dropping what is queued; the sink can be written again.
    // False when the device did not answer in time: the stream was given up
    // and the sink is only destroyed after it.
    virtual bool drop() = 0;
    // drop(), giving the device at most `seconds`: a cancel does not wait
    // longer for a device that stopped answering.
    virtual bool dropWithin(double seconds) { return drop(); }
    // Gives up a stream whose device took nothing for a long time, without
    // waiting for a device (a sound server) that may never answer again; the
    // sink is only destroyed after it.
    virtual void abandon() { drop(); }
    // True when the device consumes frames at its own clock and blocks a writer
    // that runs ahead; false for devices that take any amount at once (ALSA
    // null and file), which the output thread must pace itself. The output
    // thread also paces a device that claims its own clock but takes frames
    // faster than real time.
    virtual bool pacesItself() const = 0;
    // A sound server's own stream: the server asks for what it has room for,
    // and at first takes far more than real time (its sink renders as far
    // ahead as it plays, and takes that back when the stream joins): never
    // paced by the output thread, whatever it took.
    virtual bool serverPaced() const { return false; }
    // The ALSA name the stream was opened on (for the signal path).
    virtual std::string pcmName() const = 0;
    // The device can write again over what it queued and has not played: it
    // is kept full, and a change is written over its unplayed part (rewind()).
    virtual bool rewrites() const { return false; }
    // Frames written and not played that a write over them still replaces:
    // what it queued, and what it passed on ahead where that is taken back
    // (a sound server's sink that renders ahead). As queued() otherwise.
    virtual long rewritable() { return queued(); }
    // The next write lands `frames` before the end of what was written (at
    // most rewritable()): what was queued from there on is replaced.
    virtual void rewind(unsigned long frames) {}
};

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;

    // Output devices in the system's order (see DeviceLayer::outputDevices).
    virtual std::vector<AudioDevice> outputDevices() = 0;
    // The output device `uid` alone, read as outputDevices() reads it but
    // without probing any other (a sound server that stopped holds the probe
    // of its devices for seconds); nullopt when it is not listed.
    virtual std::optional<AudioDevice> outputDevice(const std::string& uid) {
        for (AudioDevice& d : outputDevices())
            if (d.uid == uid) return std::move(d);
        return std::nullopt;
    }
    // The output devices that need no sound server (a card's own, a PCM whose
    // chain ends in none), read without asking any server, and those that do
    // as the last listing read them: a list to show while the servers are
    // asked (one that stopped answering holds its probe for seconds). Empty
    // when the backend cannot tell them apart.
    virtual std::vector<AudioDevice> outputDevicesNeedingNoServer() { return {}; }

    // Settable output volume controls: {0} for a device with one, else empty.
    virtual std::vector<uint32_t> volumeElements(uint32_t device) = 0;
    // The control's volume, 0 to 1; nullopt when it cannot be read.
    virtual std::optional<float> readVolume(uint32_t device, uint32_t element) = 0;
    virtual bool writeVolume(uint32_t device, uint32_t element, float volume) = 0;
    // The control's volume in dB; nullopt when it cannot be read or the
    // backend does not know it.
    virtual std::optional<double> readVolumeDB(uint32_t device, uint32_t element) { return std::nullopt; }

    // Process id holding the device exclusively; -1 when free; nullopt when unreadable.
    virtual std::optional<int> hogOwner(uint32_t device) = 0;
    // Tries to make this process the exclusive holder; false when refused.
    virtual bool writeHogOwner(uint32_t device, bool own) = 0;

    // The rate the device runs at (or will run at when next opened); nullopt when unreadable.
    virtual std::optional<double> readNominalRate(uint32_t device) = 0;
    // readNominalRate() of a device as last listed, never listing again nor
    // waiting on a device (the main thread asks it): nullopt for one the
    // newest listing dropped.
    virtual std::optional<double> listedNominalRate(uint32_t device) { return readNominalRate(device); }
    // Asks the device for a rate; false when the request itself fails.
    virtual bool writeNominalRate(uint32_t device, double rate) = 0;

    virtual std::optional<PhysicalFormat> physicalFormat(uint32_t device) = 0;

    // Opens a stream on the device (through the exclusive handle when this
    // process holds it). Throws AlsaError (or a fake's equivalent) naming the
    // failed call: "snd_pcm_open" when the device cannot be had, a hw-params
    // call when the format cannot be set; -EAGAIN at once for a device a call
    // to which was given up and has not returned.
    virtual std::unique_ptr<PcmSink> openSink(uint32_t device, const SinkRequest& request) = 0;
    // Whether the device a stream was opened on under `pcm` answers: calls
    // given up on it (a sound server that stopped answering) have returned.
    // Never waits.
    virtual bool answers(const std::string& pcm) { return true; }
    // The ALSA names of the devices the newest listing left out because they
    // did not answer (a sound server stopped): each is listed once answers()
    // says it answers. Never waits.
    virtual std::vector<std::string> leftOut() { return {}; }
    // Whether `device`, an open of which was given up, answers: the calls
    // given up on what it reaches have returned. Never waits, nor lists.
    virtual bool deviceAnswers(uint32_t device) { return true; }

    // Waits between polls of a rate switch; a fake returns at once.
    virtual void pause(double seconds) = 0;

    // The backend the engine and the player use; ALSA unless a test set another.
    static DeviceBackend& shared();
    // Replaces the shared backend (tests); null restores ALSA. Not thread-safe:
    // call before anything uses the backend.
    static void setShared(DeviceBackend* backend);
};

// The id the device layer gives a uid: FNV-1a 64 folded to 32 bits, never 0.
uint32_t deviceIdForUid(const std::string& uid);

}  // namespace quavel
