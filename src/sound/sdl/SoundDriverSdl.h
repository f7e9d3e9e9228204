// Sound drivers on SDL 2's audio subsystem, 16-bit signed mono. Two ways of
// feeding the device:
//
// - SoundDriverSdlQueue pushes each fragment into SDL's audio queue. The ring
//   only stages the converted fragments; SDL copies them. The device has no
//   more than one ring of sound queued: a fragment that does not fit is dropped.
// - SoundDriverSdlRing lets SDL's audio callback play the ring in a loop and
//   writes each fragment into it at the write offset, a fragment ahead of the
//   callback as the sound source's latency control keeps it.
//
// This header does not include SDL, so the front end can build the drivers
// without SDL's headers.
#pragma once

#include "config/Properties.h"
#include "core/Result.h"
#include "sound/SoundDriver.h"

#include <atomic>
#include <cstdint>
#include <span>

namespace tumo {

// What the ring driver needs from the application. Asked on the emulation
// thread only: the background state with every fragment written and on resume,
// so the audio callback never calls into the application.
class SoundDriverSdlHost {
public:
    virtual ~SoundDriverSdlHost() = default;
    // Another application has the focus.
    virtual bool inBackground() = 0;
    // The main window stays on top of the others (it then plays in the background too).
    virtual bool alwaysOnTop() = 0;
};

class SoundDriverSdlQueue final : public SoundDriver {
public:
    // A driver for the default device at rate in fragments of fragmentMs,
    // inactive until start: it then plays nothing and position() answers -1.
    SoundDriverSdlQueue(uint32_t rate, int fragmentMs);
    ~SoundDriverSdlQueue() override;

    // Opens the device; a failure, with SDL's reason, leaves the driver inactive.
    Result start();

    // Clears the queue and restarts at offset 0.
    void reset() override;
    void pause() override;
    // Unpauses the device, then reset().
    void resume() override;
    void write(std::span<const int32_t> samples) override;
    // The ring offset the device has reached: the write offset less what is still queued.
    int32_t position() override;
    // Closes the device and opens it anew at rate.
    void setSampleRate(uint32_t rate) override;

    // Bytes SDL still holds in its queue; 0 when inactive.
    uint32_t queuedBytes() const;

private:
    Result open(uint32_t rate);
    void close();

    uint32_t device = 0;
    bool subsystem = false; // this driver holds a reference on SDL's audio subsystem
};

class SoundDriverSdlRing final : public SoundDriver {
public:
    // A driver that asks host (which may be null) about the focus, inactive
    // until start: it then behaves as the silent one, answering -1 for position().
    SoundDriverSdlRing(SoundDriverSdlHost* host, uint32_t rate, int fragmentMs);
    ~SoundDriverSdlRing() override;

    // Sets up the device and starts the ring playing; a failure, with SDL's
    // reason, leaves the driver inactive.
    Result start();

    // Does nothing: the ring plays on.
    void reset() override { }
    void pause() override;
    // Restarts the device from the start of the ring; the write offset stays.
    void resume() override;
    // Converts the fragment into the ring at the write offset and advances it;
    // the device plays again if it was paused.
    void write(std::span<const int32_t> samples) override;
    // The callback's current read offset.
    int32_t position() override;
    // Only records the rate.
    void setSampleRate(uint32_t rate) override { hostRate = rate; }
    // Plays on while another application has the focus, or is silent then.
    void setGlobalFocus(bool on) override;

    // Fills out from the ring at the read offset and advances it; silence while
    // muted. The audio callback runs it under the device lock; anyone else
    // only while the device is paused.
    void play(std::span<int16_t> out);
    // The ring plays silence: the application is in the background and may not be heard.
    bool muted() const { return silent.load(std::memory_order_relaxed); }

private:
    Result open();
    // Asks the application whether the ring must be silent now.
    void updateFocus();

    SoundDriverSdlHost* host;
    PropInt<pnPlayInBackground, 0> playInBackground;
    uint32_t device = 0;
    bool subsystem = false;
    bool globalFocus = false;
    uint32_t readOffset = 0; // bytes; the callback's, guarded by the device lock
    std::atomic<bool> silent = false;
};

} // namespace tumo
