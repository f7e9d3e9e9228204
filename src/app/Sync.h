// Speed synchronisation: paces the main loop to a number of emulated frames a
// second, decides for each frame whether it is drawn (never more often than the
// display refreshes), and reports every two seconds how fast the machine ran.
// Time comes from an injected clock, so the pacing arithmetic runs the same
// against the host's monotonic clock and a test's fake one.
//
// Also VblankHook, the objects that want a call after every emulated frame.
#pragma once

#include "config/Properties.h"
#include "core/Singleton.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>

namespace tumo {

// A monotonic clock and a short sleep.
class SyncClock {
public:
    virtual ~SyncClock() = default;
    virtual int64_t frequency() const = 0; // ticks a second
    virtual int64_t ticks() = 0;
    virtual void sleepMillisecond() = 0;
    // Sleeps at least ticks (the pacing relies on never waking early); one
    // millisecond at a time unless the clock can do better.
    virtual void sleepTicks(int64_t ticks)
    {
        for (int64_t slept = 0; slept < ticks; slept += frequency() / 1000)
            sleepMillisecond();
    }
};

// std::chrono::steady_clock in nanoseconds, sleeping as long as asked in one go.
class SyncClockSteady final : public SyncClock {
public:
    int64_t frequency() const override { return 1'000'000'000; }
    int64_t ticks() override;
    void sleepMillisecond() override;
    void sleepTicks(int64_t ticks) override;
};

// The speed menu's limits, items 510 to 515: Maximum, 20 %, 50 %, 100 %, 200 %, 500 %.
inline constexpr int speedLimits[] = { 10000, 10, 25, 50, 100, 250 };

class Sync : public Singleton<Sync> {
public:
    // refreshHz: the display's refresh rate; 0 counts as 85.
    Sync(SyncClock& clock, int refreshHz);
    virtual ~Sync() = default;

    // Restarts pacing from now: the next frame is drawn, the next report is
    // two seconds away, and any backlog is forgotten.
    void reset();
    // Frame and render periods for fps frames a second (0 counts as 50).
    void setSpeed(int fps);
    int speed() const { return currentSpeed; }
    unsigned framesInPeriod() const { return periodFrames; }
    unsigned lastPeriodFrames() const { return previousPeriodFrames; }
    // Waits until the frame is due (when limiting), updates the statistics
    // (handed to the reporter only when report is set), and says whether to
    // draw this frame.
    bool pace(bool report);
    int limitSpeed() const { return limit.value(); }
    int warpMode() const { return warp.value(); }
    bool setLimitSpeed(int value);
    bool setWarpMode(int value);
    bool limiting() const { return isLimiting; }
    // A warp of the moment that is not stored (fast tape loading, a paste
    // being typed): while any is on, frames run at maximum speed whatever the
    // limit and warp settings say.
    enum class Boost : unsigned { tape = 1, typing = 2 };
    void setBoost(Boost reason, bool on);
    bool boosted() const { return boosts != 0; }
    bool boosted(Boost reason) const { return (boosts & static_cast<unsigned>(reason)) != 0; }

    // Receives the statistics: percent of real speed and drawn frames a second.
    std::function<void(unsigned percent, unsigned fps)> reporter;

private:
    int64_t read() { return clock.ticks() >> shift; }
    void updateLimiting() { isLimiting = limit.value() != 0 && warp.value() == 0 && boosts == 0; }

    SyncClock& clock;
    PropInt<pnLimitSpeed, 50> limit;
    PropInt<pnWarpMode, 0> warp;
    int currentSpeed = 50;
    bool isLimiting = true;
    unsigned boosts = 0;
    int shift = 0;
    int64_t reportPeriod = 0;
    int64_t now = 0;
    int64_t frameStart = 0;
    int64_t nextReport = 0;
    int64_t framePeriod = 0;
    int64_t renderPeriod = 0;
    int64_t nextRender = 0;
    unsigned renderedTotal = 0;
    unsigned periodFrames = 0;
    unsigned previousPeriodFrames = 0;
    unsigned renderedAtReport = 0;
    int refresh = 60;
};

// The speed figures as the status bar shows them ("100%/50") and as the title
// shows them without a status bar ("Tumo! - 100% (50 fps)", at most 63 characters).
std::string speedStatusText(unsigned percent, unsigned fps);
std::string speedTitle(unsigned percent, unsigned fps);

// The sound follows the pacing: heard while the machine runs (running) at its
// chosen speed, held while it stands, warps or is boosted. fromStart: a
// resumed device starts from a fresh ring, never playing the old one on.
void soundFollowsPacing(bool running, const Sync& sync, bool fromStart);

// Per-frame work: every hook's onFrame runs after each emulated frame, in the
// order the hooks were built.
class VblankHook {
public:
    VblankHook();
    virtual ~VblankHook();
    VblankHook(const VblankHook&) = delete;
    VblankHook& operator=(const VblankHook&) = delete;
    virtual void onFrame() = 0;
    static void runAll();

private:
    static std::list<VblankHook*>& hooks();
};

} // namespace tumo
