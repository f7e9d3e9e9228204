// Screenshot writers: bitmap, GIF and PNG file images built in memory, written
// through a temporary file that replaces the target only when complete.
#include "video/Screenshot.h"

#include "core/ReplaceFile.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <new>
#include <strings.h>

#include <png.h>

#include <sys/stat.h>

namespace tumo {

namespace {

constexpr int maxFileSide = 65535;

bool usable(const ScreenPicture& picture)
{
    if (picture.depth != 1 && picture.depth != 8)
        return false;
    if (picture.width < 1 || picture.height < 1 || picture.width > maxFileSide
        || picture.height > maxFileSide)
        return false;
    const size_t bytes
        = static_cast<size_t>(rowBytes(picture.width, picture.depth)) * static_cast<size_t>(picture.height);
    return picture.pixels.size() >= bytes && picture.colours.size() >= (size_t { 1 } << picture.depth);
}

void put16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

// The LZW coder of the GIF writer. Strings are looked up by content: a running
// hash of the current string picks a start slot in a table of 5,003 entries,
// probed linearly, whose entries point into a store of (code, length, bytes)
// records. Strings are at most 97 bytes long. The coder starts again with a
// clear code once it has issued code 4,094, stored 3,336 strings or filled the
// store past 15,379 bytes (with five bytes the least a record takes, the store
// always fills before the string count is reached).
class GifEncoder {
public:
    explicit GifEncoder(std::vector<uint8_t>& output)
        : out(output)
    {
    }

    void encode(std::span<const uint8_t> image)
    {
        emit(clearCode);
        reset();
        for (const uint8_t c : image)
            add(c);
        // After a clear on the last pixel nothing is pending.
        if (length > 0) {
            emit(prefix);
            issue();
        }
        emit(endCode);
    }

private:
    static constexpr int clearCode = 256;
    static constexpr int endCode = 257;
    static constexpr int slots = 5003;
    static constexpr int longestString = 97;
    static constexpr int codeLimit = 4093;
    static constexpr int storedLimit = 3335;
    static constexpr int storeLimit = 15379;
    static constexpr int blockSize = 266;
    // Room for the last record begun below storeLimit.
    static constexpr int storeSize = storeLimit + 1 + longestString + 3;

    void reset()
    {
        codeSize = 9;
        table.fill(0);
        issued = 0;
        stored = 0;
        nextOffset = 1;
        length = 0;
    }

    void add(uint8_t c)
    {
        current[static_cast<size_t>(length++)] = c;
        const int n = length;
        if (n == 1) {
            prefix = c;
            return;
        }
        if (n == 2)
            hash = static_cast<uint16_t>((current[0] + 1) * 301);
        hash = static_cast<uint16_t>((static_cast<uint32_t>(n + c) * hash + 1) & 0xFFFF);

        int index = hash % slots;
        bool empty = false;
        bool match = false;
        for (int probe = 0; probe < slots; ++probe) {
            index = (index + 1) % slots;
            const int offset = table[static_cast<size_t>(index)];
            if (offset == 0) {
                empty = true;
                break;
            }
            if (matches(offset)) {
                match = true;
                break;
            }
        }
        if (match && n < longestString) {
            const auto at = static_cast<size_t>(table[static_cast<size_t>(index)]);
            prefix = store[at] | store[at + 1] << 8;
            return;
        }

        emit(prefix);
        issue();
        if (empty) {
            const int code = endCode + issued;
            auto at = static_cast<size_t>(nextOffset);
            table[static_cast<size_t>(index)] = static_cast<uint16_t>(nextOffset);
            store[at++] = static_cast<uint8_t>(code);
            store[at++] = static_cast<uint8_t>(code >> 8);
            store[at++] = static_cast<uint8_t>(n);
            for (int i = 0; i < n; ++i)
                store[at++] = current[static_cast<size_t>(i)];
            nextOffset += n + 3;
            ++stored;
        }
        current[0] = c;
        length = 1;
        prefix = c;

        if (endCode + issued > codeLimit || stored > storedLimit || nextOffset > storeLimit) {
            emit(c);
            issue();
            emit(clearCode);
            reset();
        }
    }

    // One more code went out. A decoder makes a table entry for every code but
    // the first after a clear and widens its codes once the next entry would
    // not fit; the coder follows it, also for the code before a clear code and
    // the last code before the end code, which make entries that are never used.
    void issue()
    {
        ++issued;
        if (endCode + issued == 1 << codeSize)
            ++codeSize;
    }

    bool matches(int offset) const
    {
        const auto at = static_cast<size_t>(offset);
        if (store[at + 2] != length)
            return false;
        for (size_t i = 0; i < static_cast<size_t>(length); ++i) {
            if (store[at + 3 + i] != current[i])
                return false;
        }
        return true;
    }

    // Packs a code least significant bit first. A sub-block goes out once 251
    // whole bytes are waiting, so sub-blocks are 251 or 252 bytes long; the end
    // code finishes its byte and sends the rest.
    void emit(int code)
    {
        for (int bit = 0; bit < codeSize; ++bit, ++bitPosition) {
            if ((code >> bit) & 1)
                block[static_cast<size_t>(bitPosition >> 3)] |= static_cast<uint8_t>(1 << (bitPosition & 7));
        }
        if (code == endCode)
            bitPosition = (bitPosition + 7) & ~7;
        const int whole = bitPosition >> 3;
        if (whole < 251 && code != endCode)
            return;
        out.push_back(static_cast<uint8_t>(whole));
        out.insert(out.end(), block.begin(), block.begin() + whole);
        const uint8_t partial = block[static_cast<size_t>(whole)];
        block.fill(0);
        block[0] = partial;
        bitPosition &= 7;
    }

    std::vector<uint8_t>& out;
    std::array<uint8_t, longestString> current {};
    int length = 0;
    int prefix = 0;
    uint16_t hash = 0;
    std::array<uint16_t, slots> table {};
    std::array<uint8_t, storeSize> store {};
    int issued = 0;
    int stored = 0;
    int nextOffset = 1;
    int codeSize = 9;
    std::array<uint8_t, blockSize> block {};
    int bitPosition = 0;
};

// libpng reports errors by a long jump out of its own frames, so no object with
// a destructor may live in the frame that sets the jump: the image grows in a
// vector reached only through the write callback, which turns a failed
// allocation into such an error instead of throwing through C code.
void appendPng(png_structp png, png_bytep data, size_t length)
{
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bool grown = true;
    try {
        out->insert(out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        grown = false;
    }
    // Outside the handler: the jump must not leave a catch block.
    if (!grown)
        png_error(png, "out of memory");
}

void flushPng(png_structp)
{
}

// An indexed PNG: a palette of the first 2^depth colours, the rows as they are
// (at depth 1 eight pixels a byte, the first in the top bit, as PNG packs them).
bool writePng(const ScreenPicture& picture, std::vector<uint8_t>* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    png_color palette[256];
    const int colours = 1 << picture.depth;
    for (int i = 0; i < colours; ++i) {
        const ScreenColour& colour = picture.colours[static_cast<size_t>(i)];
        palette[i] = { colour.red, colour.green, colour.blue };
    }
    const size_t rowSize = static_cast<size_t>(rowBytes(picture.width, picture.depth));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendPng, flushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height),
        picture.depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, palette, colours);
    png_write_info(png, info);
    for (size_t row = 0; row < static_cast<size_t>(picture.height); ++row)
        png_write_row(png, picture.pixels.data() + row * rowSize);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::vector<uint8_t> encodeBmp(const ScreenPicture& picture)
{
    std::vector<uint8_t> out;
    if (!usable(picture))
        return out;
    const size_t rowSize = static_cast<size_t>(rowBytes(picture.width, picture.depth));
    const size_t fileRow = (rowSize + 3) & ~size_t { 3 };
    const size_t colours = size_t { 1 } << picture.depth;
    const size_t dataOffset = 54 + 4 * colours;
    const size_t fileSize = dataOffset + fileRow * static_cast<size_t>(picture.height);
    out.reserve(fileSize);

    out.push_back('B');
    out.push_back('M');
    put32(out, static_cast<uint32_t>(fileSize));
    put32(out, 0);
    put32(out, static_cast<uint32_t>(dataOffset));

    put32(out, 40);
    put32(out, static_cast<uint32_t>(picture.width));
    put32(out, static_cast<uint32_t>(picture.height));
    put16(out, 1);
    put16(out, static_cast<uint32_t>(picture.depth));
    for (int field = 0; field < 6; ++field)
        put32(out, 0);

    for (size_t i = 0; i < colours; ++i) {
        const ScreenColour& colour = picture.colours[i];
        out.insert(out.end(), { colour.blue, colour.green, colour.red, 0 });
    }
    for (size_t row = static_cast<size_t>(picture.height); row-- > 0;) {
        const auto line = picture.pixels.subspan(row * rowSize, rowSize);
        out.insert(out.end(), line.begin(), line.end());
        out.insert(out.end(), fileRow - rowSize, 0);
    }
    return out;
}

std::vector<uint8_t> encodeGif(const ScreenPicture& picture)
{
    std::vector<uint8_t> out;
    if (!usable(picture))
        return out;
    const size_t width = static_cast<size_t>(picture.width);
    const size_t height = static_cast<size_t>(picture.height);

    std::vector<uint8_t> expanded;
    std::span<const uint8_t> image;
    if (picture.depth == 8) {
        image = picture.pixels.first(width * height);
    } else {
        const size_t rowSize = static_cast<size_t>(rowBytes(picture.width, 1));
        expanded.resize(width * height);
        for (size_t y = 0; y < height; ++y) {
            for (size_t x = 0; x < width; ++x) {
                const uint8_t byte = picture.pixels[y * rowSize + x / 8];
                expanded[y * width + x] = (byte >> (7 - x % 8)) & 1 ? 0xFF : 0x00;
            }
        }
        image = expanded;
    }

    const char* const signature = "GIF87a";
    out.insert(out.end(), signature, signature + 6);
    put16(out, static_cast<uint32_t>(width));
    put16(out, static_cast<uint32_t>(height));
    out.insert(out.end(), { 0xF7, 0, 0 });
    for (size_t i = 0; i < 256; ++i) {
        if (picture.depth == 8) {
            const ScreenColour& colour = picture.colours[i];
            out.insert(out.end(), { colour.red, colour.green, colour.blue });
        } else {
            const uint8_t level = i == 255 ? 255 : 0;
            out.insert(out.end(), { level, level, level });
        }
    }
    out.push_back(',');
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<uint32_t>(width));
    put16(out, static_cast<uint32_t>(height));
    out.push_back(0);
    out.push_back(8);

    GifEncoder(out).encode(image);
    out.push_back(0);
    out.push_back(';');
    return out;
}

std::vector<uint8_t> encodePng(const ScreenPicture& picture)
{
    std::vector<uint8_t> out;
    if (!usable(picture) || !writePng(picture, &out))
        out.clear();
    return out;
}

Result writeScreenshot(std::span<const uint8_t> bytes, const std::string& path)
{
    if (bytes.empty())
        return Result::failure("the picture cannot be encoded");
    return replaceFile(path, { bytes });
}

Result saveGif(const Screen& screen, const std::string& path)
{
    return writeScreenshot(encodeGif(screen.picture()), path);
}

Result savePng(const Screen& screen, const std::string& path)
{
    return writeScreenshot(encodePng(screen.picture()), path);
}

Result saveScreenshot(const Screen& screen, const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos && ::strncasecmp(path.c_str() + dot, ".gif", 4) == 0)
        return saveGif(screen, path);
    if (dot != std::string::npos && ::strcasecmp(path.c_str() + dot, ".png") == 0)
        return savePng(screen, path);
    return screen.saveBmp(path);
}

std::string numberedName(std::string_view base, int number, std::string_view extension)
{
    std::array<char, 16> digits {};
    std::snprintf(digits.data(), digits.size(), "%.4d", number);
    std::string name(base);
    name += digits.data();
    name += '.';
    name += extension;
    return name;
}

std::string firstFreeName(std::string_view base, std::string_view extension)
{
    for (int number = 0; number < INT_MAX; ++number) {
        std::string name = numberedName(base, number, extension);
        struct stat info;
        if (::lstat(name.c_str(), &info) == 0)
            continue;
        if (errno == ENOENT)
            return name;
        return {};
    }
    return {};
}

} // namespace tumo
