// Recordings of runs: the file written and read, every field checked.
#include "app/RunRecording.h"

#include "core/ByteStream.h"
#include "core/Compress.h"
#include "core/FileInput.h"
#include "core/ReplaceFile.h"
#include "machines/HomeLab.h"

#include <algorithm>

namespace tumo {

namespace {

constexpr uint8_t magic[] = { 'T', 'U', 'M', 'O', 'R', 'E', 'C', 0x1A };
constexpr uint16_t version = 1;
constexpr size_t keyBytes = 12;
// The state's cycle count sits behind its magic and machine byte.
constexpr size_t stateCycleAt = 5;

void writePacked(ByteWriter& out, std::span<const uint8_t> data)
{
    out.u32(data.size());
    if (data.empty()) {
        out.u32(0);
        return;
    }
    out.block32(compressBytes(data));
}

// Data packed with its length: at most limit bytes unpacked, and the total
// unpacked so far kept within unpackedLimit.
Result readPacked(ByteReader& in, size_t limit, size_t& unpacked, std::vector<uint8_t>& data)
{
    const size_t length = in.u32();
    const std::span<const uint8_t> packed = in.block32(RunRecording::fileLimit);
    if (!in.ok())
        return Result::failure("it ends early");
    if (length > limit || unpacked + length > RunRecording::unpackedLimit)
        return Result::failure("it holds more data than a recording may");
    unpacked += length;
    if (length == 0) {
        data.clear();
        return packed.empty() ? Result() : Result::failure("its compressed data is broken");
    }
    return uncompressBytes(packed, length, data);
}

uint64_t cycleOf(std::span<const uint8_t> state)
{
    ByteReader in(state.size() > stateCycleAt ? state.subspan(stateCycleAt) : std::span<const uint8_t>());
    return in.u64();
}

// The checks of one input's value and data by its kind.
bool plausible(const MachineInput& input, uint8_t machine)
{
    const bool homeLab = machine == 1;
    switch (input.kind) {
    case MachineInputKind::memorySetup: return homeLab && input.value >= 0 && input.value <= HomeLab::setup4k;
    case MachineInputKind::screenMode: return homeLab && (input.value == 0 || input.value == 1);
    case MachineInputKind::systemRom:
        return input.data.size() == static_cast<size_t>(homeLab ? HomeLab::systemRomSize : 0x2000);
    case MachineInputKind::characterRom: return input.data.size() == HomeLab::characterRomSize;
    case MachineInputKind::attachTape:
    case MachineInputKind::createTape: return homeLab && !input.path.empty();
    case MachineInputKind::tapeMotor: return input.value == 0 || input.value == 1;
    case MachineInputKind::tapeLevel: return input.value >= 0 && input.value <= 255;
    case MachineInputKind::state: return !input.data.empty();
    default: return true;
    }
}

} // namespace

void RunRecording::listTapes()
{
    tapes.clear();
    auto add = [this](const std::string& path, const FileDigest& digest) {
        const RecordedTape tape { path, digest };
        if (digest != FileDigest {} && std::find(tapes.begin(), tapes.end(), tape) == tapes.end())
            tapes.push_back(tape);
    };
    std::string path;
    FileDigest digest;
    if (HomeLab::stateTapeFile(start, path, digest))
        add(path, digest);
    for (const MachineInput& input : log.inputs) {
        if (input.kind == MachineInputKind::attachTape)
            add(input.path, input.digest);
        else if (input.kind == MachineInputKind::state && HomeLab::stateTapeFile(input.data, path, digest))
            add(path, digest);
    }
}

Result RunRecording::checkTapes() const
{
    for (const RecordedTape& tape : tapes) {
        FileDigest now;
        if (Result read = digestFile(tape.path, HomeLab::tapeFileLimit, now); !read)
            return Result::failure("tape file '" + tape.path + "' the recording read: " + read.reason());
        if (now != tape.digest)
            return Result::failure("tape file '" + tape.path + "' has changed since the recording");
    }
    return {};
}

std::vector<uint8_t> encodeRunRecording(const RunRecording& recording)
{
    std::vector<uint8_t> bytes;
    ByteWriter out(bytes);
    out.bytes(magic);
    out.u16(version);
    out.u8(recording.machine);
    out.u8(0);
    out.u32(recording.frames);
    out.u64(recording.endCycle);
    out.u32(recording.tapes.size());
    out.u32(recording.log.inputs.size());
    out.u32(recording.log.keys.size());
    writePacked(out, recording.start);
    for (const RecordedTape& tape : recording.tapes) {
        out.text16(tape.path);
        writeDigest(out, tape.digest);
    }
    for (const MachineInput& input : recording.log.inputs) {
        out.u64(input.cycle);
        out.u8(static_cast<uint8_t>(input.kind));
        out.u32(static_cast<uint32_t>(input.value));
        out.text16(input.path);
        writeDigest(out, input.digest);
        writePacked(out, input.data);
    }
    for (const KeyChange& key : recording.log.keys) {
        out.u64(key.cycle);
        out.u16(key.ordinal);
        out.u8(key.key);
        out.u8(key.down);
    }
    out.u32(crc32Of(bytes));
    return bytes;
}

Result decodeRunRecording(std::span<const uint8_t> bytes, RunRecording& recording)
{
    auto refuse = [](const std::string& why) { return Result::failure(why); };
    if (bytes.size() > RunRecording::fileLimit)
        return refuse("it is larger than a recording may be");
    if (bytes.size() < sizeof magic + 4 || !std::equal(std::begin(magic), std::end(magic), bytes.begin()))
        return refuse("it is not a Tumo recording");
    const std::span<const uint8_t> body = bytes.first(bytes.size() - 4);
    ByteReader trailer(bytes.last(4));
    if (crc32Of(body) != trailer.u32())
        return refuse("it is damaged: its check sum does not match");

    ByteReader in(body.subspan(sizeof magic));
    const uint16_t fileVersion = in.u16();
    if (fileVersion != version)
        return refuse("it is of version " + std::to_string(fileVersion) + ", not " + std::to_string(version));
    RunRecording read;
    read.machine = in.u8();
    const uint8_t reserved = in.u8();
    read.frames = in.u32();
    read.endCycle = in.u64();
    const uint32_t tapes = in.u32();
    const uint32_t inputs = in.u32();
    const uint32_t keys = in.u32();
    if (!in.ok())
        return refuse("it ends early");
    if (read.machine > 1 || reserved != 0)
        return refuse("it names no machine this program emulates");
    if (read.frames > RunRecording::frameLimit || tapes > RunRecording::tapeLimit
        || inputs > RunRecording::inputLimit || keys > RunRecording::keyLimit)
        return refuse("it holds more than a recording may");
    size_t unpacked = 0;
    if (Result start = readPacked(in, RunRecording::stateLimit, unpacked, read.start); !start)
        return start;
    if (read.start.empty())
        return refuse("it has no start state");
    const uint64_t startCycle = cycleOf(read.start);
    if (read.endCycle < startCycle)
        return refuse("it ends before it starts");

    for (uint32_t index = 0; index < tapes; ++index) {
        RecordedTape tape;
        tape.path = in.text16(RunRecording::pathLimit);
        tape.digest = readDigest(in);
        if (!in.ok() || tape.path.empty())
            return refuse("its list of tape files is broken");
        read.tapes.push_back(tape);
    }
    uint64_t last = startCycle;
    for (uint32_t index = 0; index < inputs; ++index) {
        MachineInput input;
        input.cycle = in.u64();
        const uint8_t kind = in.u8();
        input.value = static_cast<int32_t>(in.u32());
        input.path = in.text16(RunRecording::pathLimit);
        input.digest = readDigest(in);
        if (!in.ok())
            return refuse("it ends early");
        if (Result data = readPacked(in, RunRecording::stateLimit, unpacked, input.data); !data)
            return data;
        if (kind < 1 || kind > machineInputKinds)
            return refuse("input " + std::to_string(index + 1) + " is of no known kind");
        input.kind = static_cast<MachineInputKind>(kind);
        if (input.cycle < last || input.cycle > read.endCycle)
            return refuse("input " + std::to_string(index + 1) + " is out of order");
        if (!plausible(input, read.machine))
            return refuse("input " + std::to_string(index + 1) + " is not one the machine can take");
        last = input.cycle;
        read.log.inputs.push_back(std::move(input));
    }
    if (in.left() != size_t { keys } * keyBytes)
        return refuse("its key changes do not fill the file");
    KeyChange previous { startCycle, 0, 0, 0 };
    read.log.keys.reserve(keys);
    for (uint32_t index = 0; index < keys; ++index) {
        KeyChange key;
        key.cycle = in.u64();
        key.ordinal = in.u16();
        key.key = in.u8();
        key.down = in.u8();
        const bool ordered = key.cycle > previous.cycle
            || (key.cycle == previous.cycle && (index == 0 || key.ordinal > previous.ordinal));
        if (key.key >= keyboardSize || key.down > 1 || !ordered || key.cycle > read.endCycle)
            return refuse("key change " + std::to_string(index + 1) + " is out of order or out of range");
        read.log.keys.push_back(key);
        previous = key;
    }
    recording = std::move(read);
    return {};
}

Result writeRunRecording(const std::string& path, const RunRecording& recording)
{
    return replaceFile(path, { std::span<const uint8_t>(encodeRunRecording(recording)) });
}

Result readRunRecording(const std::string& path, RunRecording& recording)
{
    std::vector<uint8_t> bytes;
    if (Result read = readInput(path, RunRecording::fileLimit, bytes); !read)
        return read;
    return decodeRunRecording(bytes, recording);
}

} // namespace tumo
