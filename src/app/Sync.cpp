// The pacing arithmetic. Time is counted in scaled ticks: the clock's ticks
// shifted right until its frequency fits in 27 bits, so that every product
// below stays far inside 64 bits and one render period fits in 32. frameStart
// advances by exactly one frame period a frame whatever the real time taken, so
// after a stall the following frames run without waiting until it has caught up.
#include "app/Sync.h"

#include "app/Application.h"
#include "sound/SoundDriver.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace tumo {

int64_t SyncClockSteady::ticks()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void SyncClockSteady::sleepMillisecond()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void SyncClockSteady::sleepTicks(int64_t ticks)
{
    std::this_thread::sleep_for(std::chrono::nanoseconds(ticks));
}

Sync::Sync(SyncClock& source, int refreshHz)
    : clock(source)
    , refresh(refreshHz)
{
    int64_t scaled = clock.frequency();
    while (scaled >> 27) {
        scaled >>= 1;
        ++shift;
    }
    reportPeriod = 2 * scaled;
    setSpeed(limit.value());
    updateLimiting();
    reset();
}

void Sync::reset()
{
    now = read();
    nextReport = now + reportPeriod;
    nextRender = now;
    frameStart = now;
    periodFrames = 0;
    renderedAtReport = 0;
    renderedTotal = 0;
}

void Sync::setSpeed(int fps)
{
    currentSpeed = fps > 0 ? fps : 50;
    framePeriod = reportPeriod / currentSpeed / 2;
    if (refresh <= 0)
        refresh = 85;
    renderPeriod = static_cast<uint32_t>(framePeriod * currentSpeed / refresh);
}

bool Sync::pace(bool report)
{
    ++periodFrames;
    now = read();
    if (isLimiting) {
        // The whole wait in one sleep, which never ends early, so a frame
        // costs one wake-up; single milliseconds only if a clock does end early.
        if (now - frameStart < framePeriod) {
            clock.sleepTicks((framePeriod - (now - frameStart)) << shift);
            now = read();
        }
        while (now - frameStart < framePeriod) {
            clock.sleepMillisecond();
            now = read();
        }
    }
    // The frame is counted as drawn before the report, as it is counted as
    // paced: the first period after a reset then holds as many of each as
    // every later one.
    bool draw = false;
    if (now >= nextRender) {
        ++renderedTotal;
        nextRender += renderPeriod;
        draw = true;
    }
    if (now >= nextReport) {
        if (report && reporter)
            reporter(periodFrames, (renderedTotal - renderedAtReport) >> 1);
        nextReport += reportPeriod;
        previousPeriodFrames = periodFrames;
        periodFrames = 0;
        renderedAtReport = renderedTotal;
    }
    frameStart += framePeriod;
    return draw;
}

bool Sync::setLimitSpeed(int value)
{
    limit.setValue(value);
    updateLimiting();
    return isLimiting;
}

bool Sync::setWarpMode(int value)
{
    warp.setValue(value);
    updateLimiting();
    return isLimiting;
}

void Sync::setBoost(Boost reason, bool on)
{
    const bool was = boosted();
    const auto bit = static_cast<unsigned>(reason);
    boosts = on ? boosts | bit : boosts & ~bit;
    updateLimiting();
    // Back at the chosen speed, the frames run fast are not waited for.
    if (was && !boosted())
        reset();
}

void soundFollowsPacing(bool running, const Sync& sync, bool fromStart)
{
    SoundDriver* driver = SoundDriver::instance();
    if (!driver)
        return;
    if (running && !sync.warpMode() && !sync.boosted()) {
        driver->resume();
        if (fromStart)
            driver->reset();
    } else {
        driver->pause();
    }
}

std::string speedStatusText(unsigned percent, unsigned fps)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u%%/%u", percent, fps);
    return text;
}

std::string speedTitle(unsigned percent, unsigned fps)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.40s - %u%% (%u fps)", programTitle, percent, fps);
    return text;
}

VblankHook::VblankHook()
{
    hooks().push_back(this);
}

VblankHook::~VblankHook()
{
    hooks().remove(this);
}

void VblankHook::runAll()
{
    for (VblankHook* hook : hooks())
        hook->onFrame();
}

std::list<VblankHook*>& VblankHook::hooks()
{
    static std::list<VblankHook*> list;
    return list;
}

} // namespace tumo
