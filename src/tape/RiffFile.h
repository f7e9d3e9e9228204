// RIFF/WAVE files: finding the format and the sample data in a wave file, and
// writing the recorder's 8-bit mono file.
#pragma once

#include "core/Result.h"

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace tumo {

// The "fmt " chunk: its 18-byte record (little-endian in the file) and, for the
// extensible form, the code of the sub-format it carries.
struct WaveFormat {
    static constexpr uint16_t pcm = 1;
    static constexpr uint16_t extensible = 0xFFFE;

    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t samplesPerSecond = 0;
    uint32_t averageBytesPerSecond = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extraSize = 0;
    uint16_t subFormat = 0; // first two bytes of the extensible form's sub-format GUID, else 0
};

class RiffFile {
public:
    explicit RiffFile(std::string path);
    ~RiffFile();
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;

    // Opens the file and walks its chunks, taking the format from "fmt " and the
    // place of the samples from "data" (the last of each the RIFF size covers
    // counts; past it, the first where none came before). False when the file
    // cannot be opened or does not begin with "RIFF". The file stays open for
    // readData.
    [[nodiscard]] bool parse(WaveFormat& format);
    bool isValid() const { return valid; }
    bool hasFormat() const { return formatFound; }
    // Whether a "data" chunk was found, however little of it the file holds.
    bool hasData() const { return hasDataChunk; }
    // The error of opening the file for parse, 0 when it opened.
    int openError() const { return openErrno; }
    // Bytes of the data chunk that the file really holds, and where they start.
    uint32_t dataLength() const { return length; }
    uint32_t dataOffset() const { return offset; }
    [[nodiscard]] bool readData(std::vector<uint8_t>& bytes);
    // Reads data chunk bytes from offset from within the chunk into into;
    // returns how many there were.
    size_t readDataAt(uint64_t from, std::span<uint8_t> into);
    // Closes the file and forgets the path: the object can then write nothing.
    void release();

    // Writes the parts, one after the other, as the data chunk of a file with
    // one "fmt " chunk, marking the format as PCM with a block alignment of 1.
    Result write(WaveFormat format, std::span<const std::span<const uint8_t>> parts);

private:
    void closeStream();

    std::string riffPath;
    bool valid = false;
    bool formatFound = false;
    bool hasDataChunk = false;
    int openErrno = 0;
    uint32_t length = 0;
    uint32_t offset = 0;
    std::FILE* stream = nullptr;
};

} // namespace tumo
