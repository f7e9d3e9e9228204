// RIFF chunk walk and the recorder's wave file.
//
// A RIFF file is "RIFF", the size of what follows, then "WAVE" and a sequence of
// chunks: a four-character identifier, a 32-bit size, the content, and a pad
// byte when the size is odd. The walk visits every chunk the RIFF size covers and
// stops early at a header that the file does not hold in full.
//
// Writers get two things wrong that the walk puts up with. Some leave the RIFF
// size short (0, or the size of the header alone, when they stream): chunks the
// file holds past it are walked on, and a "fmt " or "data" chunk there counts
// when none came before. Some leave out the pad byte behind an odd-sized chunk:
// where the padded place holds no chunk identifier and the unpadded one does,
// the walk goes on from the unpadded one.
#include "tape/RiffFile.h"

#include "core/FileInput.h"
#include "core/Log.h"
#include "core/ReplaceFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>

namespace tumo {

namespace {

uint16_t le16(const uint8_t* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

uint32_t le32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8
        | static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void put16(uint8_t* bytes, uint16_t value)
{
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* bytes, uint32_t value)
{
    put16(bytes, static_cast<uint16_t>(value));
    put16(bytes + 2, static_cast<uint16_t>(value >> 16));
}

// The record, and the extensible form's sub-format when the chunk carries it.
WaveFormat decodeFormat(const uint8_t* chunk, size_t size)
{
    WaveFormat format;
    format.formatTag = le16(chunk);
    format.channels = le16(chunk + 2);
    format.samplesPerSecond = le32(chunk + 4);
    format.averageBytesPerSecond = le32(chunk + 8);
    format.blockAlign = le16(chunk + 12);
    format.bitsPerSample = le16(chunk + 14);
    format.extraSize = le16(chunk + 16);
    if (format.formatTag == WaveFormat::extensible && size >= 26)
        format.subFormat = le16(chunk + 24);
    return format;
}

} // namespace

RiffFile::RiffFile(std::string path)
    : riffPath(std::move(path))
{
}

RiffFile::~RiffFile()
{
    closeStream();
}

void RiffFile::closeStream()
{
    if (stream)
        std::fclose(stream);
    stream = nullptr;
}

void RiffFile::release()
{
    closeStream();
    riffPath.clear();
}

bool RiffFile::parse(WaveFormat& format)
{
    closeStream();
    valid = false;
    formatFound = false;
    hasDataChunk = false;
    length = 0;
    offset = 0;
    format = WaveFormat {};
    openErrno = 0;
    if (riffPath.empty())
        return false;
    errno = 0;
    std::string reason;
    stream = openInput(riffPath, reason);
    if (!stream) {
        openErrno = errno != 0 ? errno : ENOENT;
        return false;
    }
    std::array<uint8_t, 12> header {};
    if (std::fread(header.data(), 1, 8, stream) != 8 || std::memcmp(header.data(), "RIFF", 4) != 0) {
        closeStream();
        return false;
    }
    const uint32_t riffSize = le32(header.data() + 4);

    // A chunk's header at offset (counted from the "WAVE" tag), or nothing
    // where the file does not hold one in full.
    const auto chunkAt = [&](uint64_t chunkOffset) -> std::optional<std::array<uint8_t, 8>> {
        std::array<uint8_t, 8> chunk {};
        if (chunkOffset > static_cast<uint64_t>(std::numeric_limits<long>::max() - 8)
            || std::fseek(stream, static_cast<long>(chunkOffset + 8), SEEK_SET) != 0
            || std::fread(chunk.data(), 1, chunk.size(), stream) != chunk.size())
            return std::nullopt;
        return chunk;
    };
    const auto named = [](const std::optional<std::array<uint8_t, 8>>& chunk) {
        return chunk && std::all_of(chunk->begin(), chunk->begin() + 4, [](uint8_t c) {
            return c >= 0x20 && c < 0x7F;
        });
    };

    // 64-bit offsets: every step moves at least 8 bytes on, whatever a size claims.
    uint64_t dataStart = 0;
    uint64_t dataSize = 0;
    bool dataFound = false;
    for (uint64_t chunkOffset = 4;;) {
        // Past the RIFF size only what is still missing is looked for, in
        // chunks that carry an identifier.
        const bool covered = chunkOffset < riffSize;
        if (!covered && dataFound && formatFound)
            break;
        const std::optional<std::array<uint8_t, 8>> chunk = chunkAt(chunkOffset);
        if (!chunk || (!covered && !named(chunk)))
            break;
        const uint32_t size = le32(chunk->data() + 4);
        if (std::memcmp(chunk->data(), "fmt ", 4) == 0 && (covered || !formatFound)) {
            // 40 bytes hold the extensible form; the plain record is 16 or 18.
            std::array<uint8_t, 40> record {};
            const size_t wanted = std::min<size_t>(size, record.size());
            const size_t got = std::fread(record.data(), 1, wanted, stream);
            format = decodeFormat(record.data(), got);
            formatFound = true;
        } else if (std::memcmp(chunk->data(), "data", 4) == 0 && (covered || !dataFound)) {
            dataStart = chunkOffset + 16;
            dataSize = size;
            dataFound = true;
        }
        chunkOffset += uint64_t { size } + 8;
        if (chunkOffset & 1) {
            const bool padded = named(chunkAt(chunkOffset + 1)) || !named(chunkAt(chunkOffset));
            chunkOffset += padded ? 1 : 0;
        }
    }
    hasDataChunk = dataFound;

    // A data chunk counts only as far as the file goes.
    if (dataSize > 0 && std::fseek(stream, 0, SEEK_END) == 0) {
        const long end = std::ftell(stream);
        const uint64_t fileSize = end > 0 ? static_cast<uint64_t>(end) : 0;
        dataSize = dataStart < fileSize ? std::min(dataSize, fileSize - dataStart) : 0;
    }
    if (dataStart > UINT32_MAX)
        dataSize = 0;
    length = static_cast<uint32_t>(dataSize);
    offset = dataSize > 0 ? static_cast<uint32_t>(dataStart) : 0;
    valid = true;
    return true;
}

bool RiffFile::readData(std::vector<uint8_t>& bytes)
{
    bytes.clear();
    if (!stream)
        return false;
    if (length == 0)
        return true;
    bytes.resize(length);
    if (readDataAt(0, bytes) != bytes.size()) {
        bytes.clear();
        return false;
    }
    return true;
}

size_t RiffFile::readDataAt(uint64_t from, std::span<uint8_t> into)
{
    if (!stream || from >= length)
        return 0;
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(into.size(), length - from));
    if (std::fseek(stream, static_cast<long>(offset + from), SEEK_SET) != 0)
        return 0;
    return std::fread(into.data(), 1, wanted, stream);
}

Result RiffFile::write(WaveFormat format, std::span<const std::span<const uint8_t>> parts)
{
    if (riffPath.empty())
        return Result::failure("no file name");
    constexpr size_t headerSize = 46;
    size_t dataBytes = 0;
    for (std::span<const uint8_t> part : parts)
        dataBytes += part.size();
    if (dataBytes > UINT32_MAX - (headerSize - 8)) {
        Log::write("Cannot write %s: the recording is too long for a wave file", riffPath.c_str());
        return Result::failure("the recording is too long for a wave file");
    }
    format.formatTag = WaveFormat::pcm;
    format.blockAlign = 1;
    format.averageBytesPerSecond = format.channels * (format.bitsPerSample / 8u) * format.samplesPerSecond;

    const auto count = static_cast<uint32_t>(dataBytes);
    std::array<uint8_t, headerSize> header {};
    uint8_t* out = header.data();
    std::memcpy(out, "RIFF", 4);
    put32(out + 4, count + headerSize - 8);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    put32(out + 16, 18);
    put16(out + 20, format.formatTag);
    put16(out + 22, format.channels);
    put32(out + 24, format.samplesPerSecond);
    put32(out + 28, format.averageBytesPerSecond);
    put16(out + 32, format.blockAlign);
    put16(out + 34, format.bitsPerSample);
    put16(out + 36, format.extraSize);
    std::memcpy(out + 38, "data", 4);
    put32(out + 42, count);
    std::vector<std::span<const uint8_t>> whole { std::span<const uint8_t>(header) };
    whole.insert(whole.end(), parts.begin(), parts.end());
    return replaceFile(riffPath, whole);
}

} // namespace tumo
