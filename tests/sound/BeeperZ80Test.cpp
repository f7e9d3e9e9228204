// End to end: the processor toggles the beeper at 1 kHz for one emulated
// second; after the filter and the nearest-neighbour conversion the host
// stream holds 44,100 samples of a 1 kHz square wave.
#include "CaptureDriver.h"
#include "core/Memory.h"
#include "core/Z80.h"
#include "sound/SoundSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace tumo {
namespace {

// The speaker line follows address bit 7 of accesses to its page, as the
// HomeLab's I/O area drives it.
class SpeakerPage final : public MemoryUnmapped {
public:
    explicit SpeakerPage(Beeper& speaker)
        : beeper(speaker)
    {
    }
    int read(int address) override
    {
        touch(address);
        return 0xFF;
    }
    void write(int address, int) override { touch(address); }

    std::vector<uint64_t> edges; // cycle of every change

private:
    void touch(int address)
    {
        const int bit = (address >> 7) & 1;
        if (bit == line)
            return;
        line = bit;
        edges.push_back(cycleCount);
        beeper.write(0, bit);
    }

    Beeper& beeper;
    int line = 0;
};

// 1,500 T-states between the two reads of each half-period:
//   loop: LD A,(E880h)    13   line high
//         LD B,113         7
//         DJNZ $           112 * 13 + 8
//         NOP * 4          16
//         LD A,(E800h)    13   line low
//         LD B,113         7
//         DJNZ $           112 * 13 + 8
//         INC HL           6
//         JP loop          10
const uint8_t program[] = {
    0x3A,
    0x80,
    0xE8,
    0x06,
    0x71,
    0x10,
    0xFE,
    0x00,
    0x00,
    0x00,
    0x00, //
    0x3A,
    0x00,
    0xE8,
    0x06,
    0x71,
    0x10,
    0xFE,
    0x23,
    0xC3,
    0x00,
    0x00,
};

TEST(BeeperZ80Test, OneKilohertzToneSurvivesFilterAndConversion)
{
    clockFrequency = 3000000;
    Z80 cpu;
    cycleBudget = 0;
    MemoryRam ram(0x10000);
    cpu.map(&ram, 0x0000, 0xFFFF);
    for (size_t i = 0; i < sizeof program; ++i)
        ram.poke(static_cast<int>(i), program[i]);
    Beeper beeper;
    test::CaptureDriver driver; // position unknown: every fragment is sent once
    beeper.setDriver(&driver);
    SpeakerPage speaker(beeper);
    cpu.map(&speaker, 0xE800, 0xE8FF);

    for (int frame = 0; frame < 50; ++frame) {
        cpu.run(60000);
        beeper.flush();
    }

    ASSERT_GE(speaker.edges.size(), 2000u);
    for (size_t i = 1; i < speaker.edges.size(); ++i)
        ASSERT_EQ(speaker.edges[i] - speaker.edges[i - 1], 1500u) << "edge " << i;

    ASSERT_EQ(driver.writes, 50);
    const std::vector<int16_t>& host = driver.host;
    ASSERT_EQ(host.size(), 44100u);
    // Rising crossings of the midpoint between silence (0) and the high level (7,168).
    constexpr int16_t midpoint = 7168 / 2;
    std::vector<size_t> rising;
    for (size_t i = 1; i < host.size(); ++i)
        if (host[i - 1] < midpoint && host[i] >= midpoint)
            rising.push_back(i);
    EXPECT_EQ(rising.size(), 1000u); // over one second: 1 kHz
    for (size_t i = 1; i < rising.size(); ++i) {
        const size_t period = rising[i] - rising[i - 1];
        EXPECT_TRUE(period == 44 || period == 45) << "period " << i << ": " << period;
    }
    // The plateaus carry the converted levels exactly.
    EXPECT_EQ(host[rising[500] + 10], 7168);
    EXPECT_EQ(host[rising[500] + 32], 0);
}

} // namespace
} // namespace tumo
