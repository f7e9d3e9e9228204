// Little-endian numbers, byte blocks and strings into a growing buffer, and
// out of one with every read checked against its end: a reader that runs out
// stops, remembers it and hands out zeros, so a caller checks once at the end
// whether what it read was all there.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace tumo {

class ByteWriter {
public:
    explicit ByteWriter(std::vector<uint8_t>& target)
        : out(target)
    {
    }

    void u8(uint64_t value) { out.push_back(static_cast<uint8_t>(value)); }
    void u16(uint64_t value) { number(value, 2); }
    void u32(uint64_t value) { number(value, 4); }
    void u64(uint64_t value) { number(value, 8); }
    void bytes(std::span<const uint8_t> block) { out.insert(out.end(), block.begin(), block.end()); }
    // A length of the given width, then the bytes.
    void block16(std::span<const uint8_t> block)
    {
        u16(block.size());
        bytes(block);
    }
    void block32(std::span<const uint8_t> block)
    {
        u32(block.size());
        bytes(block);
    }
    void text16(const std::string& text)
    {
        block16({ reinterpret_cast<const uint8_t*>(text.data()), text.size() });
    }

private:
    void number(uint64_t value, int width)
    {
        for (int byte = 0; byte < width; ++byte)
            out.push_back(static_cast<uint8_t>(value >> (8 * byte)));
    }

    std::vector<uint8_t>& out;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> source)
        : in(source)
    {
    }

    uint8_t u8() { return static_cast<uint8_t>(number(1)); }
    uint16_t u16() { return static_cast<uint16_t>(number(2)); }
    uint32_t u32() { return static_cast<uint32_t>(number(4)); }
    uint64_t u64() { return number(8); }
    // The next count bytes, or an empty span when fewer are left.
    std::span<const uint8_t> bytes(size_t count)
    {
        if (count > in.size() - at) {
            shortRead = true;
            at = in.size();
            return {};
        }
        const std::span<const uint8_t> block = in.subspan(at, count);
        at += count;
        return block;
    }
    // A length-prefixed block, refused (as a short read) when longer than limit.
    std::span<const uint8_t> block16(size_t limit) { return bounded(u16(), limit); }
    std::span<const uint8_t> block32(size_t limit) { return bounded(u32(), limit); }
    std::string text16(size_t limit)
    {
        const std::span<const uint8_t> block = block16(limit);
        return { reinterpret_cast<const char*>(block.data()), block.size() };
    }
    void copy(std::span<uint8_t> target)
    {
        const std::span<const uint8_t> block = bytes(target.size());
        if (!block.empty())
            std::memcpy(target.data(), block.data(), block.size());
    }

    // Whether every read found its bytes.
    bool ok() const { return !shortRead; }
    size_t left() const { return in.size() - at; }
    size_t offset() const { return at; }

private:
    uint64_t number(int width)
    {
        const std::span<const uint8_t> block = bytes(static_cast<size_t>(width));
        uint64_t value = 0;
        for (size_t byte = 0; byte < block.size(); ++byte)
            value |= uint64_t { block[byte] } << (8 * byte);
        return value;
    }
    std::span<const uint8_t> bounded(size_t count, size_t limit)
    {
        if (count > limit) {
            shortRead = true;
            at = in.size();
            return {};
        }
        return bytes(count);
    }

    std::span<const uint8_t> in;
    size_t at = 0;
    bool shortRead = false;
};

} // namespace tumo
