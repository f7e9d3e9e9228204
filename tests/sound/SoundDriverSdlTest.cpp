// The SDL drivers against SDL's dummy audio back end, which plays into nothing
// at the real rate: no sound card is needed. Each test selects the back end
// itself before a driver initialises SDL's audio subsystem.
#include "sound/sdl/SoundDriverSdl.h"
#include "config/Repository.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tumo {
namespace {

constexpr uint32_t ringBytes = 88200;
constexpr uint32_t fragmentBytes = 1764;

std::vector<int32_t> fragmentOf(int32_t level)
{
    return std::vector<int32_t>(7500, level);
}

class SdlDriverTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
    static void useMissingBackEnd() { setenv("SDL_AUDIODRIVER", "no-such-audio-driver", 1); }

    static bool logHas(const char* line)
    {
        return std::string(Log::instance()->text()).find(std::string(line) + "\n") != std::string::npos;
    }

    Log log;
};

TEST_F(SdlDriverTest, QueueDriverOpensWithTheRingGeometry)
{
    SoundDriverSdlQueue driver(44100, 20);
    EXPECT_FALSE(driver.isActive()) << "nothing opens before start";
    const Result started = driver.start();
    EXPECT_TRUE(started) << started.reason();
    EXPECT_TRUE(driver.isActive());
    EXPECT_EQ(SoundDriver::instance(), &driver);
    EXPECT_EQ(driver.fragmentCount(), 50);
    EXPECT_EQ(driver.fragmentSamples(), 882u);
    EXPECT_EQ(driver.ringBytes(), ringBytes);
    EXPECT_EQ(driver.sampleRate(), 44100u);
    EXPECT_EQ(driver.writeOffset(), 0u);
    EXPECT_EQ(driver.position(), 0);
    EXPECT_TRUE(logHas("SDL audio queue driver init."));
}

// Paused, the device consumes nothing, so the queue shows every write.
TEST_F(SdlDriverTest, QueueDriverHoldsAtMostOneRing)
{
    SoundDriverSdlQueue driver(44100, 20);
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.isActive());
    driver.pause();
    const std::vector<int32_t> fragment = fragmentOf(128);
    for (uint32_t k = 1; k <= 50; ++k) {
        driver.write(fragment);
        EXPECT_EQ(driver.writeOffset(), k * fragmentBytes % ringBytes) << k;
        EXPECT_EQ(driver.queuedBytes(), k * fragmentBytes) << k;
        EXPECT_EQ(driver.position(), 0) << k; // the device has played nothing
    }
    // A whole ring is queued: the next fragment is dropped and changes nothing.
    driver.write(fragment);
    EXPECT_EQ(driver.writeOffset(), 0u);
    EXPECT_EQ(driver.queuedBytes(), ringBytes);
    // The staged ring holds the converted fragments.
    for (int16_t s : driver.ringSamples())
        ASSERT_EQ(s, 7168);

    driver.reset();
    EXPECT_EQ(driver.writeOffset(), 0u);
    EXPECT_EQ(driver.queuedBytes(), 0u);
    EXPECT_EQ(driver.position(), 0);
    driver.write(fragment); // room again
    EXPECT_EQ(driver.writeOffset(), fragmentBytes);
}

TEST_F(SdlDriverTest, QueueDriverPositionIsWhatTheDeviceHasTaken)
{
    SoundDriverSdlQueue driver(44100, 20);
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.isActive());
    driver.pause();
    driver.resume(); // plays again, from the start of the ring
    const std::vector<int32_t> fragment = fragmentOf(0);
    for (int k = 0; k < 10; ++k)
        driver.write(fragment);
    ASSERT_EQ(driver.writeOffset(), 10 * fragmentBytes);
    // The dummy device takes sound at the real rate; wait until some has gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (driver.queuedBytes() == 10 * fragmentBytes && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    driver.pause();
    const uint32_t queued = driver.queuedBytes();
    ASSERT_LT(queued, 10 * fragmentBytes);
    EXPECT_EQ(driver.position(), static_cast<int32_t>(10 * fragmentBytes - queued));
}

TEST_F(SdlDriverTest, QueueDriverWithoutDeviceIsInactiveAndQuiet)
{
    useMissingBackEnd();
    SoundDriverSdlQueue driver(44100, 20);
    const Result started = driver.start();
    EXPECT_FALSE(started);
    EXPECT_EQ(started.reason().rfind("SDL_InitSubSystem failed: ", 0), 0u) << started.reason();
    EXPECT_FALSE(driver.isActive());
    EXPECT_EQ(driver.position(), -1);
    EXPECT_EQ(driver.ringBytes(), ringBytes);
    driver.write(fragmentOf(128));
    driver.pause();
    driver.resume();
    driver.reset();
    EXPECT_EQ(driver.writeOffset(), 0u);
    EXPECT_EQ(driver.position(), -1);
    // The init line is written either way; the failure's reason comes last.
    const std::string_view text = Log::instance()->text();
    EXPECT_NE(text.find("SDL audio queue driver init.\nSDL_InitSubSystem failed: "), std::string_view::npos)
        << text;
}

// What the ring driver asks of the application, answered by the test.
class TestHost final : public SoundDriverSdlHost {
public:
    bool inBackground() override { return background; }
    bool alwaysOnTop() override { return onTop; }

    bool background = false;
    bool onTop = false;
};

TEST_F(SdlDriverTest, RingDriverWritesFragmentsIntoTheRing)
{
    TestHost host;
    SoundDriverSdlRing driver(&host, 44100, 20);
    EXPECT_FALSE(driver.isActive()) << "nothing opens before start";
    const Result started = driver.start();
    EXPECT_TRUE(started) << started.reason();
    ASSERT_TRUE(driver.isActive());
    EXPECT_TRUE(logHas("SDL audio ring driver init success."));
    EXPECT_EQ(driver.fragmentCount(), 50);
    EXPECT_EQ(driver.ringBytes(), ringBytes);
    ASSERT_EQ(driver.ringSamples().size(), ringBytes / 2);

    driver.write(fragmentOf(128));
    EXPECT_EQ(driver.writeOffset(), fragmentBytes);
    std::span<const int16_t> ring = driver.ringSamples();
    EXPECT_EQ(std::count(ring.begin(), ring.begin() + 882, int16_t(7168)), 882);
    EXPECT_EQ(std::count(ring.begin() + 882, ring.end(), int16_t(0)), 44100 - 882);

    for (uint32_t k = 2; k <= 50; ++k) {
        driver.write(fragmentOf(k));
        EXPECT_EQ(driver.writeOffset(), k * fragmentBytes % ringBytes) << k;
    }
    driver.write(fragmentOf(1)); // round the ring: over the first fragment
    EXPECT_EQ(driver.writeOffset(), fragmentBytes);
    EXPECT_EQ(ring[0], 56);
    EXPECT_EQ(ring[881], 56);
    EXPECT_EQ(ring[882], 2 * 56);
    EXPECT_EQ(ring[44099], 50 * 56);
}

TEST_F(SdlDriverTest, RingDriverPositionIsTheReadOffset)
{
    TestHost host;
    SoundDriverSdlRing driver(&host, 44100, 20);
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.isActive());
    // Playing, the read offset moves round the ring.
    const int32_t first = driver.position();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (driver.position() == first && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_NE(driver.position(), first);

    // Paused, it stands still; the device's reads advance it, wrapping at the end.
    driver.pause();
    const int32_t paused = driver.position();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(driver.position(), paused);
    // Once round the ring and on to 2,048 bytes before its end.
    const uint32_t target = ringBytes - 2048;
    std::vector<int16_t> out((ringBytes + (ringBytes + target - paused) % ringBytes) / 2);
    driver.play(out);
    const auto expected = static_cast<int32_t>(target);
    EXPECT_EQ(driver.position(), expected);

    // Resuming starts from the start of the ring; the write offset stays.
    driver.write(fragmentOf(0));
    const uint32_t writeOffset = driver.writeOffset();
    driver.pause();
    driver.resume();
    driver.pause();
    EXPECT_LT(driver.position(), expected);
    EXPECT_EQ(driver.writeOffset(), writeOffset);
}

// Play-in-background off: the ring plays silence while the application is in
// the background, unless the window stays on top or global focus is set.
TEST_F(SdlDriverTest, RingDriverIsSilentInTheBackground)
{
    TestHost host;
    SoundDriverSdlRing driver(&host, 44100, 20);
    ASSERT_TRUE(driver.start());
    ASSERT_TRUE(driver.isActive());
    driver.pause();
    auto played = [&driver] {
        std::vector<int16_t> out(100);
        driver.play(out);
        return out[50];
    };
    for (int k = 0; k < 50; ++k)
        driver.write(fragmentOf(128));
    driver.pause(); // write plays the ring again
    EXPECT_FALSE(driver.muted());
    EXPECT_EQ(played(), 7168);

    host.background = true;
    driver.write(fragmentOf(128)); // the state is taken on every write
    driver.pause();
    EXPECT_TRUE(driver.muted());
    EXPECT_EQ(played(), 0);

    driver.setGlobalFocus(true);
    EXPECT_FALSE(driver.muted());
    EXPECT_EQ(played(), 7168);
    driver.setGlobalFocus(false);
    EXPECT_TRUE(driver.muted());

    host.background = false;
    driver.write(fragmentOf(128));
    driver.pause();
    EXPECT_FALSE(driver.muted());
}

TEST_F(SdlDriverTest, RingDriverPlaysInTheBackgroundWhenOnTopOrAsked)
{
    TestHost host;
    host.background = true;
    host.onTop = true;
    {
        SoundDriverSdlRing driver(&host, 44100, 20);
        EXPECT_FALSE(driver.muted());
    }
    host.onTop = false;
    RepositoryMemory settings("Test");
    ASSERT_EQ(settings.writeInt("PlayInBackGround", 1), 0);
    SoundDriverSdlRing driver(&host, 44100, 20);
    EXPECT_FALSE(driver.muted());
    EXPECT_TRUE(logHas("PropertyInt(PlayInBackGround) = 1"));
}

TEST_F(SdlDriverTest, RingDriverSetUpFailureIsReportedAndLeavesItSilent)
{
    useMissingBackEnd();
    TestHost host;
    SoundDriverSdlRing driver(&host, 44100, 20);
    const Result started = driver.start();
    EXPECT_FALSE(driver.isActive());
    EXPECT_FALSE(started);
    EXPECT_EQ(started.reason().rfind("SDL_InitSubSystem failed: ", 0), 0u) << started.reason();
    EXPECT_NE(std::string(log.text()).find(started.reason()), std::string::npos) << "logged too";
    EXPECT_FALSE(logHas("SDL audio ring driver init success."));
    EXPECT_EQ(driver.position(), -1);
    driver.write(fragmentOf(128));
    EXPECT_EQ(driver.writeOffset(), 0u);
    driver.pause();
    driver.resume();
    driver.reset();
    EXPECT_EQ(driver.position(), -1);

    SoundDriverSdlRing alone(nullptr, 44100, 20); // no application to ask
    EXPECT_FALSE(alone.start());
    EXPECT_FALSE(alone.isActive());
}

} // namespace
} // namespace tumo
