// A small, strict GIF decoder for checking the writer: it accepts exactly the
// layout the writer produces (one image, global colour table, no extensions) and
// records the code stream, so tests can look at codes, clear codes and
// sub-blocks as well as pixels. Used by the video tests and the GIF fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tumo::giftest {

struct GifClear {
    size_t code; // index of the clear code in codes
    size_t pixel; // pixels decoded before it
    int tableSize; // the next free code at that moment
    int codeSize; // the width it was read with
};

struct DecodedGif {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> palette; // 768 bytes: red, green, blue
    std::vector<uint8_t> pixels; // colour indices, rows top first
    std::vector<int> codes; // every code, clear and end codes included
    std::vector<size_t> lengths; // pixels each code stands for (0 for clear and end)
    std::vector<GifClear> clears; // the clear codes after the first one
    std::vector<size_t> subBlocks;
    int endCodeSize = 0; // the width the end code was read with
    size_t endBit = 0; // where the end code starts in the image data
    bool trailingCodes = false; // codes decoded past the last pixel
    std::string error; // empty when the file decoded
};

inline DecodedGif decodeGif(std::span<const uint8_t> file)
{
    DecodedGif gif;
    size_t at = 0;
    auto fail = [&](const char* why) {
        gif.error = why;
        return gif;
    };
    auto byte = [&]() -> std::optional<uint8_t> {
        if (at >= file.size())
            return std::nullopt;
        return file[at++];
    };
    auto word = [&]() -> std::optional<int> {
        auto low = byte();
        auto high = byte();
        if (!low || !high)
            return std::nullopt;
        return *low | *high << 8;
    };

    static constexpr uint8_t signature[] = { 'G', 'I', 'F', '8', '7', 'a' };
    for (uint8_t expected : signature) {
        if (byte() != expected)
            return fail("not a GIF87a file");
    }
    auto width = word();
    auto height = word();
    if (!width || !height || *width == 0 || *height == 0)
        return fail("bad logical screen size");
    gif.width = *width;
    gif.height = *height;
    if (byte() != 0xF7 || byte() != 0 || byte() != 0)
        return fail("bad logical screen descriptor");
    if (file.size() - at < 768)
        return fail("short colour table");
    gif.palette.assign(
        file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 768));
    at += 768;
    if (byte() != ',' || word() != 0 || word() != 0 || word() != gif.width || word() != gif.height
        || byte() != 0)
        return fail("bad image descriptor");
    if (byte() != 8)
        return fail("minimum code size is not 8");

    std::vector<uint8_t> data;
    for (;;) {
        auto length = byte();
        if (!length)
            return fail("image data cut short");
        if (*length == 0)
            break;
        if (file.size() - at < *length)
            return fail("sub-block cut short");
        gif.subBlocks.push_back(*length);
        data.insert(data.end(), file.begin() + static_cast<std::ptrdiff_t>(at),
            file.begin() + static_cast<std::ptrdiff_t>(at + *length));
        at += *length;
    }
    if (byte() != ';' || at != file.size())
        return fail("missing trailer or bytes after it");

    // Table entries as (prefix code, last byte, length); codes below 256 are
    // the bytes themselves. Codes widen when the next free code reaches the
    // current size, up to 12 bits, as every GIF decoder does.
    struct Entry {
        int prefix;
        uint8_t last;
        size_t length;
    };
    std::vector<Entry> table(4096);
    for (int i = 0; i < 256; ++i)
        table[static_cast<size_t>(i)] = { -1, static_cast<uint8_t>(i), 1 };
    const size_t total = static_cast<size_t>(gif.width) * static_cast<size_t>(gif.height);
    gif.pixels.reserve(total);
    int codeSize = 9;
    int next = 258;
    int previous = -1;
    size_t bit = 0;
    std::vector<uint8_t> text;
    auto firstByte = [&](int code) {
        while (table[static_cast<size_t>(code)].prefix >= 0)
            code = table[static_cast<size_t>(code)].prefix;
        return table[static_cast<size_t>(code)].last;
    };
    for (;;) {
        if (bit + static_cast<size_t>(codeSize) > data.size() * 8)
            return fail("no end code");
        const size_t start = bit;
        int code = 0;
        for (int i = 0; i < codeSize; ++i, ++bit)
            code |= ((data[bit / 8] >> (bit % 8)) & 1) << i;
        gif.codes.push_back(code);
        gif.lengths.push_back(0);
        if (code == 256) {
            if (gif.codes.size() > 1)
                gif.clears.push_back({ gif.codes.size() - 1, gif.pixels.size(), next, codeSize });
            codeSize = 9;
            next = 258;
            previous = -1;
            continue;
        }
        if (code == 257) {
            gif.endCodeSize = codeSize;
            gif.endBit = start;
            break;
        }
        if (gif.codes.size() == 1)
            return fail("the stream does not start with a clear code");
        if (previous < 0) {
            if (code > 255)
                return fail("first code after a clear is not a byte");
        } else if (code > next || (code == next && next >= 4096)) {
            return fail("code beyond the table");
        }
        if (previous >= 0 && next < 4096) {
            const uint8_t last = code == next ? firstByte(previous) : firstByte(code);
            table[static_cast<size_t>(next)]
                = { previous, last, table[static_cast<size_t>(previous)].length + 1 };
            ++next;
            if (next == 1 << codeSize && codeSize < 12)
                ++codeSize;
        }
        text.resize(table[static_cast<size_t>(code)].length);
        gif.lengths.back() = text.size();
        for (int c = code, i = static_cast<int>(text.size()) - 1; i >= 0;
             c = table[static_cast<size_t>(c)].prefix, --i)
            text[static_cast<size_t>(i)] = table[static_cast<size_t>(c)].last;
        for (uint8_t value : text) {
            if (gif.pixels.size() < total)
                gif.pixels.push_back(value);
            else
                gif.trailingCodes = true;
        }
        previous = code;
    }
    if ((data.size() * 8 - bit) >= 8)
        return fail("bytes after the end code");
    if (gif.pixels.size() != total)
        return fail("fewer pixels than the image holds");
    return gif;
}

} // namespace tumo::giftest
