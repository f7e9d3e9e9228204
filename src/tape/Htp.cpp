// The HTP tape device and the autostart loader.
#include "tape/Htp.h"

#include "core/FileInput.h"
#include "core/Log.h"
#include "core/ReplaceFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace tumo {

namespace {

// Trapped ROM tape routines exchange single bytes with the processor's AF register pair. Saved
// bytes collect in memory while a small state machine follows the layout; a complete record, a
// read, a rewind, a new recording or destruction makes the whole buffer replace the file. Reading
// uses its own file handle, reopened after each replacement, so a pending recording is finished
// before the handle is read, moved or finally closed. The autostart loader shares none of that
// state: it first splits a file held in memory into blocks, then stores them through the
// processor's write handlers.
constexpr uint8_t flagZ = 0x40;
constexpr uint8_t flagC = 0x01;
constexpr uint8_t bankPort = 0xFF;

} // namespace

Htp::Htp(Cpu& processor)
    : cpu(processor)
{
    installTraps();
}

Htp::Htp(Cpu& processor, const std::string& path)
    : cpu(processor)
    , name(path)
{
    // The file is only read through here: a recording is written beside it and
    // replaces it when complete.
    openForReading();
    installTraps();
}

Htp::~Htp()
{
    // The traps go first, so no ROM call can reach a half-destroyed tape. finishRecording() may
    // reopen the file for reading, so closeFile() has to come last.
    for (auto& trap : traps)
        trap.reset();
    static_cast<void>(finishRecording());
    closeFile();
}

void Htp::installTraps()
{
    traps[0] = std::make_unique<Trap>(cpu, "WriteHeader", writeHeaderAddress, writeHeaderContinue,
        DispMethod<Htp>(this, &Htp::writeHeader));
    traps[1] = std::make_unique<Trap>(
        cpu, "WriteByte", writeByteAddress, writeByteContinue, DispMethod<Htp>(this, &Htp::writeByte));
    traps[2] = std::make_unique<Trap>(
        cpu, "ReadByte", readByteAddress, readByteContinue, DispMethod<Htp>(this, &Htp::readByte));
}

void Htp::openForReading()
{
    std::string reason;
    file = openInput(name, reason);
    std::error_code error;
    // A missing file is no error, since the first recording creates it. A dangling link does exist
    // as a link, so it is logged.
    if (!file && std::filesystem::symlink_status(name, error).type() != std::filesystem::file_type::not_found)
        Log::write("Cannot open tape file %s: %s", name.c_str(), reason.c_str());
}

void Htp::closeFile()
{
    if (file)
        std::fclose(file);
    file = nullptr;
}

bool Htp::chooseFreeName()
{
    // A name counts as taken when anything exists under it, even a file that
    // cannot be read: the recording must not truncate it.
    constexpr int names = 100000;
    for (int n = 0; n < names; ++n) {
        char candidate[32];
        std::snprintf(candidate, sizeof candidate, "%s%.4d.%s", "", n, "htp");
        std::error_code error;
        if (std::filesystem::symlink_status(candidate, error).type()
            == std::filesystem::file_type::not_found) {
            name = candidate;
            return true;
        }
    }
    const char* line = "No free numbered tape file name in the working directory";
    Log::write("%s", line);
    recordingFailed(line);
    return false;
}

Result Htp::finishRecording()
{
    if (recording && unwritten && keptInMemory) {
        unwritten = false;
    } else if (recording && unwritten) {
        closeFile();
        unwritten = false;
        if (Result written = replaceFile(name, { std::span<const uint8_t>(recorded) }); !written)
            recordingFailed(written.reason());
        // The tape stays open for reading, which goes on behind the recording.
        openForReading();
        if (file)
            std::fseek(file, 0, SEEK_END);
    }
    return recordingResult();
}

// Advances the layout by one byte. Only a zero continuation byte leads to complete; a byte that
// breaks the layout, or follows a complete record, leads to unknown, which is never left until the
// next writeHeader(). Such bytes are still kept, but are written only when another call finishes
// the recording.
void Htp::follow(uint8_t value)
{
    switch (layout) {
    case Layout::leadIn:
        if (value == 0)
            layout = Layout::leader;
        break;
    case Layout::leader:
        layout = value == 0 ? Layout::leader : value == 0xA5 ? Layout::name : Layout::unknown;
        break;
    case Layout::name:
        if (value == 0) {
            layout = Layout::header;
            layoutCount = 0;
        }
        break;
    case Layout::header:
        // Bytes 0 and 1 are the load address, which is not needed here. Length bytes 05 01 give 5,
        // then 0x0005 | 0x0100 = 261.
        if (layoutCount == 2)
            blockLength = value;
        else if (layoutCount == 3)
            blockLength = static_cast<uint16_t>(blockLength | value << 8);
        if (++layoutCount == 4) {
            layoutCount = 0;
            // An empty block skips the data state, whose count is raised before it is compared and
            // so would not match 0.
            layout = blockLength ? Layout::data : Layout::check;
        }
        break;
    case Layout::data:
        if (++layoutCount == blockLength)
            layout = Layout::check;
        break;
    case Layout::check: layout = Layout::continuation; break;
    case Layout::continuation:
        layout = value == 0 ? Layout::complete : Layout::header;
        layoutCount = 0;
        break;
    case Layout::complete:
    case Layout::unknown: layout = Layout::unknown; break;
    }
}

TapeActivity Htp::activity() const
{
    if (!accessedLately())
        return TapeActivity::stopped;
    return lastWasWrite ? TapeActivity::recording : TapeActivity::playing;
}

TapeCounter Htp::counter() const
{
    const long offset = recording ? static_cast<long>(recorded.size()) : file ? std::ftell(file) : 0;
    // A failed ftell gives -1, which the clamp shows as 0.
    return { static_cast<int32_t>(std::clamp<long>(offset, 0, INT32_MAX)), true };
}

HtpPlace Htp::place() const
{
    HtpPlace place;
    place.name = name;
    place.offset = file ? std::ftell(file) : -1;
    place.recording = recording;
    place.lastWasWrite = lastWasWrite;
    place.unwritten = unwritten;
    place.readFailed = readFailed;
    place.layout = static_cast<uint8_t>(layout);
    place.layoutCount = static_cast<uint32_t>(layoutCount);
    place.blockLength = blockLength;
    place.recorded = recorded;
    return place;
}

void Htp::setPlace(const HtpPlace& place)
{
    if (place.name != name)
        closeFile();
    name = place.name;
    if (place.offset < 0) {
        closeFile();
    } else {
        if (!file && !name.empty())
            openForReading();
        if (file)
            std::fseek(file, static_cast<long>(place.offset), SEEK_SET);
    }
    recording = place.recording;
    lastWasWrite = place.lastWasWrite;
    unwritten = place.unwritten;
    readFailed = place.readFailed;
    layout = static_cast<Layout>(std::min<uint8_t>(place.layout, layoutStates - 1));
    layoutCount = place.layoutCount;
    blockLength = place.blockLength;
    recorded = place.recorded;
}

void Htp::rewind()
{
    told(TapeControl::rewind, 0);
    static_cast<void>(finishRecording());
    if (!file)
        return;
    std::rewind(file);
    readFailed = false;
}

void Htp::writeHeader()
{
    static_cast<void>(finishRecording());
    // Point the ROM's byte-output vector at the tape output entry, as the
    // replaced instructions would.
    cpu.writeTable[outputVector]->write(outputVector, outputEntry & 0xFF);
    cpu.writeTable[outputVector + 1]->write(outputVector + 1, outputEntry >> 8);
    recording = false;
    recordingBegins();
    if (name.empty() && !chooseFreeName())
        return;
    readFailed = false;
    recorded.clear();
    unwritten = false;
    layout = Layout::leadIn;
    // A target that cannot be written is said at once; the ROM is refused
    // every byte of the recording.
    if (auto problem = keptInMemory ? std::nullopt : outputProblem(name)) {
        Log::write("Cannot write tape file %s: %s", name.c_str(), problem->c_str());
        recordingFailed(*problem);
        return;
    }
    recording = true;
}

void Htp::setCarry(bool set)
{
    const uint16_t af = cpu.reg16(AF);
    cpu.setReg16(AF, static_cast<uint16_t>((af & ~flagC) | (set ? flagC : 0)));
}

void Htp::writeByte()
{
    // Once a byte is refused, so is the rest of the recording: a ROM may look
    // at the carry of the last byte alone.
    if (!recording || recordingLost()) {
        setCarry(false);
        return;
    }
    noteAccess();
    lastWasWrite = true;
    const auto value = static_cast<uint8_t>(cpu.reg16(AF) >> 8);
    cpu.ports()->writeTable[bankPort]->write(bankPort, value);
    recorded.push_back(value);
    unwritten = true;
    follow(value);
    if (layout == Layout::complete)
        static_cast<void>(finishRecording());
    setCarry(!recordingLost());
}

void Htp::readByte()
{
    static_cast<void>(finishRecording());
    if (!file)
        return;
    noteAccess();
    lastWasWrite = false;
    const int got = std::fgetc(file);
    if (got == EOF && std::ferror(file) && !readFailed) {
        Log::write("Cannot read tape file %s: %s", name.c_str(), std::strerror(errno));
        readFailed = true;
    }
    // The end of the file (or a read error) reads as 0xFF, as it always did
    // for a ROM that ignores the carry, with NC for one that looks.
    const auto value = static_cast<uint8_t>(got == EOF ? 0xFF : got);
    auto flags = static_cast<uint8_t>(cpu.reg16(AF));
    flags = static_cast<uint8_t>(
        (flags & ~(flagZ | flagC)) | (value == 0 ? flagZ : 0) | (got == EOF ? 0 : flagC));
    cpu.setReg16(AF, static_cast<uint16_t>(value << 8 | flags));
}

Result readHtpProgram(const std::string& path, HtpProgram& program)
{
    program = {};
    std::vector<uint8_t>& bytes = program.bytes;
    if (Result read = readInput(path, Htp::fileLimit, bytes); !read) {
        Log::write("Cannot load tape file %s: %s", path.c_str(), read.reason().c_str());
        return read;
    }
    auto refuse = [&](const char* why) {
        Log::write("Cannot load tape file %s: %s", path.c_str(), why);
        program = {};
        return Result::failure(why);
    };
    size_t at = 0;
    const size_t end = bytes.size();
    // The lead-in ends with the first leader byte.
    while (at < end && bytes[at++] != 0) { }
    while (at < end && bytes[at] == 0)
        ++at;
    if (at == end || bytes[at] != 0xA5)
        return refuse("it has no sync byte after its leader");
    ++at;
    while (at < end && bytes[at++] != 0) { }

    // The blocks are found first, so that a file that ends inside a block
    // loads nothing.
    for (;;) {
        if (end - at < 4)
            return refuse("it ends inside a block header");
        const HtpProgram::Block block { static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8),
            static_cast<uint16_t>(bytes[at + 2] | bytes[at + 3] << 8), at + 4 };
        // The data, the check byte and the continuation byte.
        if (end - block.data < size_t { block.length } + 2)
            return refuse("it ends inside a block");
        program.blocks.push_back(block);
        at = block.data + block.length + 1;
        const bool more = bytes[at++] != 0;
        if (!more || at >= end)
            break;
    }
    return {};
}

void storeHtpProgram(const HtpProgram& program, Cpu& processor)
{
    for (const HtpProgram::Block& block : program.blocks) {
        uint16_t address = block.address;
        for (size_t index = 0; index < block.length; ++index, ++address)
            processor.writeTable[address]->write(address, program.bytes[block.data + index]);
    }
    if (!program.blocks.empty() && program.blocks.back().address == Htp::programArea)
        processor.setPc(Htp::runProgramEntry);
}

Result loadHtp(const std::string& path, Cpu& processor)
{
    HtpProgram program;
    if (Result read = readHtpProgram(path, program); !read)
        return read;
    storeHtpProgram(program, processor);
    return {};
}

} // namespace tumo
