// The recording file: what is written reads back whole, and a file from
// outside that is broken, out of bounds or out of order is refused with the
// reason before any of it is used.
#include "app/RunRecording.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tumo {
namespace {

using Bytes = std::vector<uint8_t>;

// The file's CRC-32 (the common polynomial, as zlib computes it).
uint32_t crc32Of(const Bytes& bytes, size_t length)
{
    uint32_t crc = 0xFFFFFFFF;
    for (size_t at = 0; at < length; ++at) {
        crc ^= bytes[at];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// The file with its check sum made right again after a change.
Bytes sealed(Bytes bytes)
{
    const uint32_t crc = crc32Of(bytes, bytes.size() - 4);
    for (int byte = 0; byte < 4; ++byte)
        bytes[bytes.size() - 4 + static_cast<size_t>(byte)] = static_cast<uint8_t>(crc >> (8 * byte));
    return bytes;
}

void put32(Bytes& bytes, size_t at, uint32_t value)
{
    for (int byte = 0; byte < 4; ++byte)
        bytes[at + static_cast<size_t>(byte)] = static_cast<uint8_t>(value >> (8 * byte));
}

RunRecording sample()
{
    Keyboard keyboard(keyboardSize);
    HomeLab machine(&keyboard);
    machine.runFrames(3);
    RunRecording recording;
    machine.saveState(recording.start);
    recording.frames = 100;
    recording.endCycle = cycleCount + 6'000'000;
    MachineInput reset;
    reset.cycle = cycleCount + 100;
    reset.kind = MachineInputKind::reset;
    MachineInput attach;
    attach.cycle = cycleCount + 200;
    attach.kind = MachineInputKind::attachTape;
    attach.path = "tape.wav";
    attach.digest.size = 1234;
    attach.digest.sha256[0] = 0xAB;
    MachineInput rom;
    rom.cycle = cycleCount + 200;
    rom.kind = MachineInputKind::characterRom;
    rom.data.assign(HomeLab::characterRomSize, 0x5A);
    recording.log.inputs = { reset, attach, rom };
    recording.log.keys
        = { { cycleCount + 50, 0, 17, 1 }, { cycleCount + 50, 2, 9, 1 }, { cycleCount + 900, 0, 17, 0 } };
    recording.listTapes();
    return recording;
}

TEST(RunRecordingTest, WhatIsWrittenReadsBackWhole)
{
    const RunRecording written = sample();
    ASSERT_EQ(written.tapes.size(), 1u);
    RunRecording read;
    ASSERT_TRUE(decodeRunRecording(encodeRunRecording(written), read));
    EXPECT_EQ(read.machine, 1);
    EXPECT_EQ(read.start, written.start);
    EXPECT_EQ(read.frames, written.frames);
    EXPECT_EQ(read.endCycle, written.endCycle);
    EXPECT_EQ(read.tapes, written.tapes);
    EXPECT_EQ(read.log.keys, written.log.keys);
    ASSERT_EQ(read.log.inputs.size(), written.log.inputs.size());
    for (size_t index = 0; index < read.log.inputs.size(); ++index) {
        const MachineInput& a = read.log.inputs[index];
        const MachineInput& b = written.log.inputs[index];
        EXPECT_EQ(a.cycle, b.cycle);
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.value, b.value);
        EXPECT_EQ(a.path, b.path);
        EXPECT_EQ(a.digest, b.digest);
        EXPECT_EQ(a.data, b.data);
    }
}

TEST(RunRecordingTest, ABrokenFileIsRefusedWithTheReason)
{
    const Bytes good = encodeRunRecording(sample());
    auto encoded = [](const std::function<void(RunRecording&)>& change) {
        RunRecording recording = sample();
        change(recording);
        return encodeRunRecording(recording);
    };
    auto patched = [&good](const std::function<void(Bytes&)>& change) {
        Bytes bytes = good;
        change(bytes);
        return sealed(bytes);
    };
    struct Case {
        const char* what;
        Bytes bytes;
        std::string reason;
    };
    const Case cases[] = {
        { "empty", {}, "it is not a Tumo recording" },
        { "another file", Bytes(100, 'x'), "it is not a Tumo recording" },
        { "a byte changed",
            [&] {
                Bytes bytes = good;
                bytes[60] ^= 1;
                return bytes;
            }(),
            "it is damaged: its check sum does not match" },
        { "a later version", patched([](Bytes& bytes) { bytes[8] = 2; }), "it is of version 2, not 1" },
        { "no such machine", patched([](Bytes& bytes) { bytes[10] = 7; }),
            "it names no machine this program emulates" },
        { "too many key changes", patched([](Bytes& bytes) { put32(bytes, 32, 1u << 30); }),
            "it holds more than a recording may" },
        { "a start state too large", patched([](Bytes& bytes) { put32(bytes, 36, 1u << 28); }),
            "it holds more data than a recording may" },
        { "its compressed start broken", patched([](Bytes& bytes) { bytes[46] ^= 0xFF; }),
            "its compressed data is broken" },
        { "cut short", sealed(Bytes(good.begin(), good.begin() + 60)), "it ends early" },
        { "no start", encoded([](RunRecording& recording) { recording.start.clear(); }),
            "it has no start state" },
        { "ending before its start", encoded([](RunRecording& recording) { recording.endCycle = 0; }),
            "it ends before it starts" },
        { "inputs out of order", encoded([](RunRecording& recording) {
             recording.log.inputs[1].cycle = recording.log.inputs[0].cycle - 1;
         }),
            "input 2 is out of order" },
        { "an input after the end",
            encoded([](RunRecording& recording) { recording.log.inputs[2].cycle = recording.endCycle + 1; }),
            "input 3 is out of order" },
        { "an unknown input", encoded([](RunRecording& recording) {
             recording.log.inputs[0].kind = static_cast<MachineInputKind>(99);
         }),
            "input 1 is of no known kind" },
        { "a memory setup there is not", encoded([](RunRecording& recording) {
             recording.log.inputs[0].kind = MachineInputKind::memorySetup;
             recording.log.inputs[0].value = 9;
         }),
            "input 1 is not one the machine can take" },
        { "a character set of the wrong size",
            encoded([](RunRecording& recording) { recording.log.inputs[2].data.resize(100); }),
            "input 3 is not one the machine can take" },
        { "a key the matrix has not",
            encoded([](RunRecording& recording) { recording.log.keys[0].key = 80; }),
            "key change 1 is out of order or out of range" },
        { "key changes out of order",
            encoded([](RunRecording& recording) { recording.log.keys[1].ordinal = 0; }),
            "key change 2 is out of order or out of range" },
        { "bytes after the key changes", patched([](Bytes& bytes) { bytes.insert(bytes.end() - 4, 0); }),
            "its key changes do not fill the file" },
        { "larger than a recording may be", Bytes(RunRecording::fileLimit + 1, 0),
            "it is larger than a recording may be" },
    };
    for (const Case& c : cases) {
        RunRecording recording = sample();
        const Result read = decodeRunRecording(c.bytes, recording);
        EXPECT_FALSE(read) << c.what;
        EXPECT_EQ(read.reason(), c.reason) << c.what;
        EXPECT_EQ(recording.frames, 100u) << c.what << ": the recording given is left as it was";
    }
}

} // namespace
} // namespace tumo
