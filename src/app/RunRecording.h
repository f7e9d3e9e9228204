// A recording of a run (.tmr): the machine state it starts from, every input
// after it, the frames it ran and where the clock ended, and the tape files it
// read by name and digest. Replayed on the same files, it gives the same
// machine byte for byte.
//
// File layout, little-endian (see the README):
//   0  magic "TUMOREC" and 0x1A, 8 bytes
//   8  version, 16 bits (1)
//  10  machine, 8 bits: 1 the HomeLab 4, 0 the Aircomp; then a zero byte
//  12  frames, 32 bits; end cycle count, 64 bits
//  24  counts of tape files, inputs and key changes, 32 bits each
//  36  the start state: its length, the length packed, the zlib stream
//      then each tape file: name (16-bit length, UTF-8), size (64 bits), SHA-256 (32 bytes)
//      then each input: cycle (64), kind (8), value (32), path (16-bit length and
//        bytes), digest (size 64 bits and 32 bytes), data (length, length
//        packed, zlib stream; both 0 without data)
//      then each key change: cycle (64), ordinal (16), key (8), down (8)
//  end a CRC-32 of everything before it, 32 bits
#pragma once

#include "app/RunJournal.h"
#include "core/Digest.h"
#include "core/Result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tumo {

struct RecordedTape {
    std::string path;
    FileDigest digest;

    bool operator==(const RecordedTape&) const = default;
};

struct RunRecording {
    // The limits a file is checked against before anything of it is used.
    static constexpr size_t fileLimit = size_t { 64 } << 20;
    static constexpr uint32_t frameLimit = 50 * 60 * 60 * 24; // a day
    static constexpr uint32_t tapeLimit = 256;
    static constexpr uint32_t inputLimit = 1 << 16;
    static constexpr uint32_t keyLimit = 1 << 22;
    static constexpr size_t stateLimit = size_t { 1 } << 20; // one state, or one input's data
    static constexpr size_t unpackedLimit = size_t { 256 } << 20; // all of them
    static constexpr size_t pathLimit = 4096;

    uint8_t machine = 1; // 1 the HomeLab 4, 0 the Aircomp
    std::vector<uint8_t> start;
    uint32_t frames = 0;
    uint64_t endCycle = 0;
    InputLog log;
    std::vector<RecordedTape> tapes;

    // Collects the tape files the start state and the inputs read, each once.
    void listTapes();
    // Whether every tape file is there as it was recorded; the first that is
    // missing or changed is said.
    Result checkTapes() const;
};

std::vector<uint8_t> encodeRunRecording(const RunRecording& recording);
// Reads and checks a recording whole: a failure, with the reason and
// recording unchanged, for anything out of bounds, out of order or broken.
Result decodeRunRecording(std::span<const uint8_t> bytes, RunRecording& recording);

// The file: written whole in place of what was there, or read within its limit.
Result writeRunRecording(const std::string& path, const RunRecording& recording);
Result readRunRecording(const std::string& path, RunRecording& recording);

} // namespace tumo
