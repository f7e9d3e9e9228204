// HTP tapes: recordings at byte level, the bytes the ROM sends to tape without
// leader tones or pulses. Instead of a signal, the HTP tape device traps the
// ROM's tape routines (begin recording, write a byte, read a byte) and does their
// work on the file, so loading and saving take no emulated tape time and do not
// depend on the motor. The autostart loader reads the same layout straight into
// memory.
//
// Layout: lead-in (any non-zero bytes), leader (0x00 bytes), sync 0xA5, the name
// (non-zero bytes and a 0x00), then blocks of load address (16 bits), length n
// (16 bits), n data bytes, a check byte and a continuation byte (0x00 after the
// last block). Numbers are little-endian.
//
// The traps tell the ROM how they fared through the carry flag, which a ROM
// that does not look at it never notices: reading past the end of the file
// gives 0xFF with Z and C clear, and a byte the tape did not take (no
// recording, or one that cannot reach its file) is written with C clear.
#pragma once

#include "core/Result.h"
#include "core/Trap.h"
#include "tape/Tape.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace tumo {

// Where an HTP tape stands, for a machine state: the file's name, the read
// offset in it (-1 with no file open) and the recording in progress.
struct HtpPlace {
    std::string name;
    int64_t offset = -1;
    bool recording = false;
    bool lastWasWrite = false;
    bool unwritten = false;
    bool readFailed = false;
    uint8_t layout = 0;
    uint32_t layoutCount = 0;
    uint16_t blockLength = 0;
    std::vector<uint8_t> recorded;
};

class Htp final : public Tape {
public:
    // Entry and continuation addresses of the trapped HomeLab 4 ROM routines.
    static constexpr uint16_t writeHeaderAddress = 0x06AD, writeHeaderContinue = 0x06B3;
    static constexpr uint16_t writeByteAddress = 0x06CC, writeByteContinue = 0x06E2;
    static constexpr uint16_t readByteAddress = 0x067C, readByteContinue = 0x069D;
    static constexpr uint16_t outputVector = 0x400C; // the ROM's byte-output vector
    static constexpr uint16_t outputEntry = 0x06C9; // the tape output entry it is pointed at
    static constexpr uint16_t programArea = 0x4016; // where a program's first block loads
    static constexpr uint16_t runProgramEntry = 0x179D; // the ROM entry that runs a loaded program
    // Longest file the autostart loader reads: far more than a cassette holds.
    static constexpr size_t fileLimit = size_t { 16 } << 20;

    // A tape without a file: its first recording goes to the first free numbered
    // file (0000.htp, 0001.htp, ...) in the working directory, and the
    // recordings after it to the same file.
    explicit Htp(Cpu& processor);
    // A tape bound to path, which is opened for reading and writing if it exists.
    Htp(Cpu& processor, const std::string& path);
    // Removes the traps (each puts back the handler it replaced), then closes the file.
    ~Htp() override;

    // Makes the next read start at the first byte of the file.
    void rewind() override;
    void writeBit(int) override { }

    // The trapped routines.
    void writeHeader();
    void writeByte();
    void readByte();

    // Writes the recording in progress as the tape's file, which it replaces
    // whole, so a recording that cannot be written leaves the file as it was
    // before the recording began. Happens by itself as soon as the recording
    // holds a complete record (its last block's continuation byte is 0), at the
    // next recording, read or rewind, and when the tape goes. A failure, with
    // its reason, when the recording, or an earlier part of it, could not be
    // written.
    Result finishRecording() override;

    // Busy while the ROM read or wrote a byte within the last tenth of a
    // second of machine time; loading takes no tape time, so there is nothing
    // to run fast.
    TapeActivity activity() const override;
    bool isLoading() const override { return false; }
    bool hasMedium() const override { return hasFile(); }
    // The counter: the byte offset in the file, or the bytes recorded so far.
    TapeCounter counter() const override;

    std::string fileName() const override { return name; }
    // From now on recordings stay in memory and no file is written (a replay's tape).
    void keepInMemory() { keptInMemory = true; }
    HtpPlace place() const;
    // Opens the file named when the place has one open and it is not yet
    // (missing, it stays closed), and puts the offset and the recording back.
    void setPlace(const HtpPlace& place);
    static constexpr uint8_t layoutStates = 9;
    bool hasFile() const { return file != nullptr || recording; }

private:
    void installTraps();
    void openForReading();
    void closeFile();
    bool chooseFreeName();
    void setCarry(bool set);

    Cpu& cpu;
    std::FILE* file = nullptr;
    // Where the bytes recorded so far have got to in the layout, to tell when
    // a record is complete.
    enum class Layout { leadIn, leader, name, header, data, check, continuation, complete, unknown };
    void follow(uint8_t value);

    bool recording = false;
    bool lastWasWrite = false;
    std::vector<uint8_t> recorded; // the bytes of the recording in progress
    bool unwritten = false; // recorded holds bytes the file does not have yet
    Layout layout = Layout::leadIn;
    size_t layoutCount = 0; // bytes seen of the current header or data
    uint16_t blockLength = 0;
    std::string name;
    bool readFailed = false;
    bool keptInMemory = false;
    std::unique_ptr<Trap> traps[3];
};

// An HTP file's program as the autostart loader reads it: the file's bytes and
// where each block's data starts in them.
struct HtpProgram {
    struct Block {
        uint16_t address, length;
        size_t data;
    };
    std::vector<uint8_t> bytes;
    std::vector<Block> blocks;
};

// Reads and checks an HTP file without touching the machine, so that a caller
// can refuse a broken file before it changes anything. A failure, with its
// reason, under the conditions loadHtp lists.
Result readHtpProgram(const std::string& path, HtpProgram& program);

// Stores a program read by readHtpProgram as loadHtp does.
void storeHtpProgram(const HtpProgram& program, Cpu& processor);

// Loads the blocks of an HTP file into memory through the processor's handlers.
// When the last block loaded at the program area, PC goes to the ROM entry that
// runs it. A failure, with memory untouched and its reason, when the file
// cannot be read, is longer than Htp::fileLimit, ends in the leader, has no sync
// byte after it, or ends inside a block (its header, data, check byte or
// continuation byte).
Result loadHtp(const std::string& path, Cpu& processor);

} // namespace tumo
