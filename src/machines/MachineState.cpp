// The whole machine state as bytes, for the history and the recordings, and
// the inputs done again. Unlike a snapshot, a state holds everything a frame
// depends on, so a machine put back runs on exactly as it ran then.
//
// Layout, little-endian: "TMS1"; the machine (1 HomeLab 4, 0 Aircomp); the
// cycle count and budget; the twelve register pairs, I, R, IFF1, IFF2, IM, the
// bus byte and the interrupt lines, the block moves' last bytes; memory setup,
// screen mode, bank, tape input level, the I/O area's last address and the
// beeper's level; the key matrix (80 bytes, the last read's cycle and the
// reads at it); the cells of the system ROM, character ROM, RAM, second RAM,
// video RAM, I/O area, ROM mirror and extension ROM; on the Aircomp its I/O
// cells, NMI switch, video RAM and line counter; then the tape (see
// writeTape), whose last eight bytes number the device, the one part of a
// state that is not the machine's. The memories have fixed sizes, so two states of one machine line
// up byte for byte, which the history's differences rely on.
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"

#include "core/ByteStream.h"
#include "core/FileName.h"
#include "tape/Htp.h"
#include "tape/Tape.h"
#include "tape/TapeImage.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

namespace tumo {

namespace {

constexpr uint8_t stateMagic[] = { 'T', 'M', 'S', '1' };
constexpr size_t pathLimit = 4096;
constexpr size_t htpRecordingLimit = Htp::fileLimit;

enum class TapeDevice : uint8_t { htp = 0, signal = 1, none = 2 };

std::span<const uint8_t> cellsOf(MemoryRom& memory)
{
    return { memory.storage(0), static_cast<size_t>(memory.size()) };
}

std::span<uint8_t> writableCells(MemoryRom& memory)
{
    return { memory.storage(0), static_cast<size_t>(memory.size()) };
}

bool isNoFile(const FileDigest& digest)
{
    return digest == FileDigest {};
}

// The tape part of a state, read and checked before anything is applied.
struct TapeRecord {
    TapeDevice device = TapeDevice::none;
    uint64_t serial = 0;
    bool created = false;
    std::string path;
    FileDigest digest;
    TapeMotion motion;
    bool hasImage = false;
    bool forRecording = false;
    uint32_t count = 0;
    uint32_t writtenUpTo = 0;
    bool dirty = false;
    HtpPlace place;
};

void writeTape(ByteWriter& out, Tape* tape, bool created, const FileDigest& digest, TapeImage* image)
{
    auto* htp = dynamic_cast<Htp*>(tape);
    out.u8(static_cast<uint8_t>(!tape ? TapeDevice::none : htp ? TapeDevice::htp : TapeDevice::signal));
    if (!tape)
        return;
    out.u8(created);
    out.text16(htp ? htp->fileName() : image ? image->path() : std::string());
    writeDigest(out, digest);
    const TapeMotion motion = tape->motion();
    out.u8(motion.running);
    out.u8(motion.level);
    out.u64(motion.startCycle);
    out.u32(static_cast<uint32_t>(motion.headPosition));
    out.u8(motion.accessSeen);
    out.u64(motion.lastAccessCycle);
    out.text16(motion.recordingFailure);
    if (htp) {
        const HtpPlace place = htp->place();
        out.u64(static_cast<uint64_t>(place.offset));
        out.u8(place.recording);
        out.u8(place.lastWasWrite);
        out.u8(place.unwritten);
        out.u8(place.readFailed);
        out.u8(place.layout);
        out.u32(place.layoutCount);
        out.u16(place.blockLength);
        out.block32(place.recorded);
        out.u64(tape->serial());
        return;
    }
    auto* raw = dynamic_cast<TapeImageRaw*>(tape->image());
    out.u8(tape->image() != nullptr);
    out.u8(tape->attachedForRecording());
    out.u32(raw ? raw->length() : 0);
    out.u32(raw ? raw->recordedUpTo() : 0);
    out.u8(raw && raw->changed());
    out.u64(tape->serial());
}

bool readTape(ByteReader& in, TapeRecord& tape)
{
    const uint8_t device = in.u8();
    if (device > static_cast<uint8_t>(TapeDevice::none))
        return false;
    tape.device = static_cast<TapeDevice>(device);
    if (tape.device == TapeDevice::none)
        return in.ok();
    tape.created = in.u8() != 0;
    tape.path = in.text16(pathLimit);
    tape.digest = readDigest(in);
    tape.motion.running = in.u8() != 0;
    tape.motion.level = in.u8();
    tape.motion.startCycle = in.u64();
    tape.motion.headPosition = static_cast<int32_t>(in.u32());
    tape.motion.accessSeen = in.u8() != 0;
    tape.motion.lastAccessCycle = in.u64();
    tape.motion.recordingFailure = in.text16(pathLimit);
    if (tape.device == TapeDevice::htp) {
        HtpPlace& place = tape.place;
        place.name = tape.path;
        place.offset = static_cast<int64_t>(in.u64());
        place.recording = in.u8() != 0;
        place.lastWasWrite = in.u8() != 0;
        place.unwritten = in.u8() != 0;
        place.readFailed = in.u8() != 0;
        place.layout = in.u8();
        place.layoutCount = in.u32();
        place.blockLength = in.u16();
        const std::span<const uint8_t> recorded = in.block32(htpRecordingLimit);
        place.recorded.assign(recorded.begin(), recorded.end());
        tape.serial = in.u64();
        return in.ok() && place.layout < Htp::layoutStates && place.offset >= -1;
    }
    tape.hasImage = in.u8() != 0;
    tape.forRecording = in.u8() != 0;
    tape.count = in.u32();
    tape.writtenUpTo = in.u32();
    tape.dirty = in.u8() != 0;
    tape.serial = in.u64();
    // An image needs its file's name; only a recording may be longer than its file.
    return in.ok() && tape.count <= TapeImage::sampleLimit && tape.writtenUpTo <= tape.count
        && (!tape.hasImage || !tape.path.empty());
}

// The tape image a state names: one played, opened from its file and checked
// against the digest it was taken with; one being recorded, made anew.
Result openCheckedImage(const TapeRecord& tape, std::unique_ptr<TapeImage>& image)
{
    // An image being recorded is made anew; only one played is read.
    if (!tape.forRecording) {
        FileDigest now;
        if (Result read = digestFile(tape.path, HomeLab::tapeFileLimit, now); !read)
            return Result::failure("tape file '" + tape.path + "': " + read.reason());
        if (!isNoFile(tape.digest) && now != tape.digest)
            return Result::failure("tape file '" + tape.path + "' is not the file the state was taken with");
    }
    if (hasExtension(tape.path, ".wav"))
        image = std::make_unique<TapeImageWav>();
    else
        image = std::make_unique<TapeImageRaw>();
    if (Result opened
        = tape.forRecording ? image->openForWriting(tape.path) : image->openForReading(tape.path);
        !opened)
        return Result::failure("tape file '" + tape.path + "': " + opened.reason());
    return {};
}

// The registers and memories of a state, read before anything is applied.
struct CoreRecord {
    uint64_t cycle = 0;
    int64_t budget = 0;
    std::array<uint16_t, reg16Count> registers {};
    uint8_t i = 0, r = 0, iff1 = 0, iff2 = 0, im = 0, busByte = 0, nmiLine = 0, nmiTaken = 0, intLine = 0;
    uint8_t lastLdir = 0, lastLddr = 0;
    uint8_t memorySetup = 0, screenMode = 0, bank = 0, tapeLevel = 0, beeperHigh = 0;
    uint16_t lastAddress = 0;
    std::array<uint8_t, keyboardSize> keys {};
    uint64_t lastReadCycle = 0;
    uint16_t readsAtLastCycle = 0;
    size_t memoriesAt = 0; // offset of the memories in the state
    uint8_t aircompNmi = 0;
    int32_t lineCounter = 0;
};

} // namespace

void HomeLab::saveState(std::vector<uint8_t>& state)
{
    state.clear();
    ByteWriter out(state);
    Z80& z80 = processor();
    out.bytes(stateMagic);
    out.u8(kind());
    out.u64(cycleCount);
    out.u64(static_cast<uint64_t>(cycleBudget));
    for (int index = 0; index < reg16Count; ++index)
        out.u16(z80.reg16(index));
    for (uint8_t value : { z80.i, static_cast<uint8_t>(z80.r), z80.iff1, z80.iff2, z80.im, z80.busByte,
             z80.nmiLine, z80.nmiTaken, z80.intLine, Z80::lastLdirByte, Z80::lastLddrByte })
        out.u8(value);
    out.u8(static_cast<uint8_t>(memorySetupIndex));
    out.u8(static_cast<uint8_t>(screenModeValue));
    out.u8(banks.current / banks.bankSize());
    out.u8(static_cast<uint8_t>(HomeLabMemoryIo::lastTapeLevel));
    out.u16(static_cast<uint16_t>(io.lastAddress));
    out.u8(beeper->currentLevel(0) != 0);
    out.bytes(keyMatrix.matrix());
    out.u64(keyMatrix.lastReadCycle());
    out.u16(keyMatrix.readsAtLastCycle());
    for (MemoryRom* memory : std::initializer_list<MemoryRom*> {
             &systemRom, &characterRom, &ram, &spareRam, &videoRam, &io, &romMirror, &extensionRom })
        out.bytes(cellsOf(*memory));
    if (auto* aircomp = dynamic_cast<Aircomp*>(this)) {
        out.bytes(cellsOf(aircomp->aircompIoArea()));
        out.u8(aircomp->aircompIoArea().nmiEnable);
        out.bytes(cellsOf(aircomp->aircompVideo()));
        out.u32(static_cast<uint32_t>(aircomp->aircompVideo().lineCounter));
    }
    writeTape(out, tape.get(), tapeCreated, tapeFileDigest(), tapeImage);
}

Result HomeLab::loadState(std::span<const uint8_t> state, bool sameProcess)
{
    auto broken = [] { return Result::failure("the machine state is broken"); };
    ByteReader in(state);
    const std::span<const uint8_t> magic = in.bytes(sizeof stateMagic);
    if (magic.size() != sizeof stateMagic || !std::equal(magic.begin(), magic.end(), stateMagic))
        return broken();
    const uint8_t machineKind = in.u8();
    if (machineKind != kind())
        return Result::failure(
            machineKind == 0 ? "the state is of the Aircomp" : "the state is of the HomeLab 4");
    CoreRecord core;
    core.cycle = in.u64();
    core.budget = static_cast<int64_t>(in.u64());
    for (uint16_t& value : core.registers)
        value = in.u16();
    for (uint8_t* value : { &core.i, &core.r, &core.iff1, &core.iff2, &core.im, &core.busByte, &core.nmiLine,
             &core.nmiTaken, &core.intLine, &core.lastLdir, &core.lastLddr, &core.memorySetup,
             &core.screenMode, &core.bank, &core.tapeLevel })
        *value = in.u8();
    core.lastAddress = in.u16();
    core.beeperHigh = in.u8();
    in.copy(core.keys);
    core.lastReadCycle = in.u64();
    core.readsAtLastCycle = in.u16();
    core.memoriesAt = in.offset();
    for (MemoryRom* memory : std::initializer_list<MemoryRom*> {
             &systemRom, &characterRom, &ram, &spareRam, &videoRam, &io, &romMirror, &extensionRom })
        in.bytes(static_cast<size_t>(memory->size()));
    auto* aircomp = dynamic_cast<Aircomp*>(this);
    if (aircomp) {
        in.bytes(static_cast<size_t>(aircomp->aircompIoArea().size()));
        core.aircompNmi = in.u8();
        in.bytes(static_cast<size_t>(aircomp->aircompVideo().size()));
        core.lineCounter = static_cast<int32_t>(in.u32());
    }
    TapeRecord tapeRecord;
    const bool tapeRead = readTape(in, tapeRecord);
    // Every value must be one the machine can take, and nothing may follow.
    bool valid = in.ok() && tapeRead && in.left() == 0 && core.im <= 2 && core.bank <= 1
        && core.tapeLevel <= 1 && core.screenMode <= 1 && core.memorySetup <= setup4k && core.beeperHigh <= 1;
    for (uint8_t key : core.keys)
        valid = valid && key <= 1;
    for (uint8_t line : { core.iff1, core.iff2, core.nmiLine, core.nmiTaken, core.intLine })
        valid = valid && line <= 1;
    if (aircomp)
        valid
            = valid && core.aircompNmi <= 1 && core.lineCounter >= 0 && tapeRecord.device == TapeDevice::none;
    else
        valid = valid && tapeRecord.device != TapeDevice::none;
    if (!valid)
        return broken();

    // The tape's file is checked and opened before anything changes.
    // A memory setup of its own builds the machine a new tape device.
    const bool inPlace = sameProcess && tape && tapeRecord.device != TapeDevice::none
        && tape->serial() == tapeRecord.serial && (aircomp || core.memorySetup == memorySetupIndex);
    std::unique_ptr<TapeImage> image;
    if (!inPlace && tapeRecord.device == TapeDevice::signal && tapeRecord.hasImage)
        if (Result opened = openCheckedImage(tapeRecord, image); !opened)
            return opened;
    if (!inPlace && tapeRecord.device == TapeDevice::htp && !tapeRecord.created
        && !isNoFile(tapeRecord.digest)) {
        FileDigest now;
        if (Result read = digestFile(tapeRecord.path, tapeFileLimit, now); !read)
            return Result::failure("tape file '" + tapeRecord.path + "': " + read.reason());
        if (now != tapeRecord.digest)
            return Result::failure(
                "tape file '" + tapeRecord.path + "' is not the file the state was taken with");
    }

    InputsQuiet inner(*this, true);
    if (!aircomp && core.memorySetup != memorySetupIndex)
        setMemorySetup(core.memorySetup);
    if (!aircomp && !inPlace) {
        closeTape();
        if (tapeRecord.device == TapeDevice::htp) {
            replaceTape(tapeRecord.path.empty() ? std::make_unique<Htp>(*cpuCore)
                                                : std::make_unique<Htp>(*cpuCore, tapeRecord.path));
        } else {
            replaceTape(std::make_unique<Tape>());
            TapeImage* opened = image.get();
            if (image) {
                const bool ready = tapeRecord.forRecording ? tape->attachForRecording(std::move(image))
                                                           : tape->attach(std::move(image));
                tapeImage = ready ? opened : nullptr;
                keepInMemory(tape.get());
            }
        }
        tapeCreated = tapeRecord.created;
        // The device the state names, back again; one of another process
        // keeps its own number, so that no two devices here share one.
        if (sameProcess)
            tape->setSerial(tapeRecord.serial);
        // The digest is the one the state names: the file was checked against it.
        tapeDigest = tapeRecord.digest;
        tapeDigestSerial = tape->serial();
    }
    if (tape) {
        tape->setMotion(tapeRecord.motion);
        if (auto* htp = dynamic_cast<Htp*>(tape.get()))
            htp->setPlace(tapeRecord.place);
        else if (auto* raw = dynamic_cast<TapeImageRaw*>(tape->image()); raw && tapeRecord.forRecording)
            raw->setRecorded(tapeRecord.count, tapeRecord.writtenUpTo, tapeRecord.dirty);
    }

    Z80& z80 = processor();
    cycleCount = core.cycle;
    cycleBudget = core.budget;
    for (int index = 0; index < reg16Count; ++index)
        z80.setReg16(index, core.registers[static_cast<size_t>(index)]);
    z80.i = core.i;
    z80.r = core.r;
    z80.iff1 = core.iff1;
    z80.iff2 = core.iff2;
    z80.im = core.im;
    z80.busByte = core.busByte;
    z80.nmiLine = core.nmiLine;
    z80.nmiTaken = core.nmiTaken;
    z80.intLine = core.intLine;
    Z80::lastLdirByte = core.lastLdir;
    Z80::lastLddrByte = core.lastLddr;
    screenModeValue = core.screenMode;
    videoRam.columnOffset = core.screenMode;
    banks.current = core.bank * banks.bankSize();
    HomeLabMemoryIo::lastTapeLevel = core.tapeLevel;
    io.lastAddress = core.lastAddress;
    keyMatrix.setMatrix(core.keys, core.lastReadCycle, core.readsAtLastCycle);
    ByteReader memories(state.subspan(core.memoriesAt));
    for (MemoryRom* memory : std::initializer_list<MemoryRom*> {
             &systemRom, &characterRom, &ram, &spareRam, &videoRam, &io, &romMirror, &extensionRom })
        memories.copy(writableCells(*memory));
    if (aircomp) {
        memories.copy(writableCells(aircomp->aircompIoArea()));
        aircomp->aircompIoArea().nmiEnable = memories.u8();
        memories.copy(writableCells(aircomp->aircompVideo()));
        aircomp->aircompVideo().lineCounter = static_cast<int>(memories.u32());
    }
    // The sound goes on from the cycle count put back; the picture is drawn whole.
    beeper->setClockRate(beeper->clockRate());
    beeper->write(0, core.beeperHigh);
    paintedScreen = 0;
    return {};
}

bool HomeLab::stateTapeFile(std::span<const uint8_t> state, std::string& path, FileDigest& digest)
{
    // Only the HomeLab 4 has a tape; its memories come to a fixed length.
    constexpr size_t memories = systemRomSize + characterRomSize + 0x10000 + 0x10000
        + HomeLabVideoRam::cellCount + 0x1000 + 0x1000 + 0x1000;
    constexpr size_t tapeAt
        = sizeof stateMagic + 1 + 8 + 8 + 2 * reg16Count + 11 + 4 + 2 + 1 + keyboardSize + 8 + 2 + memories;
    if (state.size() <= tapeAt || state[sizeof stateMagic] != 1)
        return false;
    ByteReader in(state.subspan(tapeAt));
    TapeRecord tape;
    if (!readTape(in, tape) || tape.created || isNoFile(tape.digest))
        return false;
    path = tape.path;
    digest = tape.digest;
    return true;
}

Result applyMachineInput(HomeLab& machine, const MachineInput& input)
{
    Tape* tape = machine.tapeDevice();
    switch (input.kind) {
    case MachineInputKind::reset: machine.reset(); break;
    case MachineInputKind::restart: machine.restart(); break;
    case MachineInputKind::resetCpu: machine.resetCpu(); break;
    case MachineInputKind::memorySetup: machine.setMemorySetup(input.value); break;
    case MachineInputKind::systemRom: machine.setSystemRomCells(input.data); break;
    case MachineInputKind::characterRom: machine.setCharacterRomCells(input.data); break;
    case MachineInputKind::screenMode: machine.setScreenMode(input.value); break;
    case MachineInputKind::attachTape: {
        if (!isNoFile(input.digest)) {
            FileDigest now;
            if (Result read = digestFile(input.path, HomeLab::tapeFileLimit, now); !read)
                return Result::failure("tape file '" + input.path + "': " + read.reason());
            if (now != input.digest)
                return Result::failure("tape file '" + input.path + "' has changed since the recording");
        }
        if (Result attached = machine.attachTape(input.path); !attached)
            return Result::failure("tape file '" + input.path + "': " + attached.reason());
        break;
    }
    case MachineInputKind::createTape:
        if (Result created = machine.createTape(input.path); !created)
            return Result::failure("tape file '" + input.path + "': " + created.reason());
        break;
    case MachineInputKind::closeTape: machine.closeTape(); break;
    case MachineInputKind::tapeMotor:
        if (tape)
            tape->setMotor(input.value != 0);
        break;
    case MachineInputKind::tapeRewind:
        if (tape)
            tape->rewind();
        break;
    case MachineInputKind::tapeLevel:
        if (tape)
            tape->setLevel(static_cast<uint8_t>(input.value));
        break;
    case MachineInputKind::state: {
        const uint64_t before = cycleCount;
        if (Result loaded = machine.loadState(input.data, false); !loaded)
            return loaded;
        machine.noteStateChange(before);
        break;
    }
    }
    return {};
}

} // namespace tumo
