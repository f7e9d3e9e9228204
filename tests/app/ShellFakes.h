// Stand-ins the shell's tests share: an application whose main loop is never
// run, and a clock in microseconds whose sleeps take exactly a millisecond.
#pragma once

#include "app/Application.h"
#include "app/Sync.h"

namespace tumo::test {

class TestApplication final : public Application {
public:
    int run() override { return 0; }
};

// Work takes what the test adds to time.
class FakeClock final : public SyncClock {
public:
    int64_t frequency() const override { return 1'000'000; }
    int64_t ticks() override { return time; }
    void sleepMillisecond() override
    {
        time += 1000;
        ++sleeps;
    }
    int64_t time = 5'000'000;
    int sleeps = 0;
};

} // namespace tumo::test
