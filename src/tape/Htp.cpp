// The HTP tape device and the autostart loader.
#include "tape/Htp.h"

#include "core/Log.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tumo {

namespace {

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
    errno = 0;
    file = std::fopen(path.c_str(), "r+b");
    if (!file && errno != ENOENT) {
        // A tape that cannot be written can still be played; recording to it
        // will fail and say so.
        const int error = errno;
        file = std::fopen(path.c_str(), "rb");
        if (file)
            Log::write("Tape file %s opened for reading only: %s", path.c_str(), std::strerror(error));
        else
            Log::write("Cannot open tape file %s: %s", path.c_str(), std::strerror(errno));
    }
    installTraps();
}

Htp::~Htp()
{
    for (auto& trap : traps)
        trap.reset();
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

void Htp::closeFile()
{
    if (!file)
        return;
    if (std::fclose(file) != 0 && lastAccess == Access::writing && !writeFailed)
        Log::write("Cannot write tape file %s: %s", name.c_str(), std::strerror(errno));
    file = nullptr;
    lastAccess = Access::none;
}

void Htp::turnTo(Access access)
{
    if (lastAccess != Access::none && lastAccess != access)
        std::fseek(file, 0, SEEK_CUR);
    lastAccess = access;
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
    Log::write("No free numbered tape file name in the working directory");
    return false;
}

void Htp::rewind()
{
    if (!file)
        return;
    std::rewind(file);
    lastAccess = Access::none;
    readFailed = false;
}

void Htp::writeHeader()
{
    closeFile();
    // Point the ROM's byte-output vector at the tape output entry, as the
    // replaced instructions would.
    cpu.writeTable[outputVector]->write(outputVector, outputEntry & 0xFF);
    cpu.writeTable[outputVector + 1]->write(outputVector + 1, outputEntry >> 8);
    if (name.empty() && !chooseFreeName())
        return;
    writeFailed = false;
    readFailed = false;
    file = std::fopen(name.c_str(), "w+b");
    if (!file)
        Log::write("Cannot create tape file %s: %s", name.c_str(), std::strerror(errno));
}

void Htp::writeByte()
{
    if (!file)
        return;
    const auto value = static_cast<uint8_t>(cpu.reg16(AF) >> 8);
    cpu.ports()->writeTable[bankPort]->write(bankPort, value);
    turnTo(Access::writing);
    // Flushed byte by byte: the file on disk is complete whenever the ROM stops
    // saving, and a full disk shows at the byte it happens.
    if ((std::fputc(value, file) == EOF || std::fflush(file) != 0) && !writeFailed) {
        Log::write("Cannot write tape file %s: %s", name.c_str(), std::strerror(errno));
        writeFailed = true;
    }
}

void Htp::readByte()
{
    if (!file)
        return;
    turnTo(Access::reading);
    const int got = std::fgetc(file);
    if (got == EOF && std::ferror(file) && !readFailed) {
        Log::write("Cannot read tape file %s: %s", name.c_str(), std::strerror(errno));
        readFailed = true;
    }
    const auto value = static_cast<uint8_t>(got == EOF ? 0xFF : got);
    auto flags = static_cast<uint8_t>(cpu.reg16(AF));
    flags = static_cast<uint8_t>((flags & ~flagZ) | (value == 0 ? flagZ : 0) | flagC);
    cpu.setReg16(AF, static_cast<uint16_t>(value << 8 | flags));
}

bool loadHtp(const std::string& path, Cpu& processor)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    int got;
    // The lead-in ends with the first leader byte.
    do
        got = std::fgetc(file);
    while (got != EOF && got != 0);
    do
        got = std::fgetc(file);
    while (got == 0);
    if (got != 0xA5) {
        std::fclose(file);
        return false;
    }
    do
        got = std::fgetc(file);
    while (got != EOF && got != 0);

    // Bytes missing at the end of the file read as 0xFF.
    const auto next = [file]() -> uint8_t {
        const int byte = std::fgetc(file);
        return static_cast<uint8_t>(byte == EOF ? 0xFF : byte);
    };
    const auto atEnd = [file]() {
        const int byte = std::fgetc(file);
        if (byte == EOF)
            return true;
        std::ungetc(byte, file);
        return false;
    };
    uint16_t address;
    for (;;) {
        const uint8_t addressLow = next();
        address = static_cast<uint16_t>(addressLow | next() << 8);
        const uint8_t lengthLow = next();
        const auto length = static_cast<uint16_t>(lengthLow | next() << 8);
        for (uint16_t at = address, left = length; left > 0; --left, ++at)
            processor.writeTable[at]->write(at, next());
        next(); // check byte
        const uint8_t more = next();
        if (more == 0 || atEnd())
            break;
    }
    if (address == Htp::programArea)
        processor.setPc(Htp::runProgramEntry);
    std::fclose(file);
    return true;
}

} // namespace tumo
