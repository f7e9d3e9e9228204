// The HomeLab 4's character-mapped screen: video RAM with its 64- and
// 32-column views, and the pictures made from it and the character ROM.
#pragma once

#include "core/Memory.h"
#include "video/GlyphPainter.h"

#include <cstdint>
#include <span>

namespace tumo {

// 2,048 cells of character codes, 32 rows of 64. In the 32-column mode the
// processor reaches only the odd cells: addresses 2n and 2n + 1 both reach cell
// 2n + 1. peek reads the cell the address names without the offset; poke, like
// every RAM's, takes an offset into the cells.
class HomeLabVideoRam final : public MemoryRam {
public:
    static constexpr int cellCount = 0x800;

    HomeLabVideoRam()
        : MemoryRam(cellCount)
    {
        processorUse = ProcessorUse::readsRegisters;
    }

    int read(int address) override { return cells[(address & 0x7FF) | columnOffset]; }
    void write(int address, int value) override
    {
        cells[(address & 0x7FF) | columnOffset] = static_cast<uint8_t>(value);
    }

    int columnOffset = 0;  // 1 in the 32-column mode
};

// Picture geometry: 32 rows of 8 scan lines, 512 pixels wide in both modes.
constexpr int homeLabPictureWidth = 512;
constexpr int homeLabPictureHeight = 256;
constexpr int homeLabScaledHeight = 384;

// The screen as a grid of glyph cells: 32 rows of 64 codes, or in the 32-column
// mode the odd cells with every pixel doubled; 256 output rows, or 384 when
// scaled.
GlyphGrid homeLabGlyphGrid(std::span<const uint8_t> videoCells, std::span<const uint8_t> characterCells,
                           bool thirtyTwoColumns, bool scaled);

// Draws the screen into target, rows top first: at depth 1, 64 bytes a row
// with the leftmost pixel in bit 7; at depth 8, 512 bytes a row of 0xFF (lit)
// and 0x00. In the 32-column mode the odd cells are shown with every pixel
// doubled. target holds at least 256 rows.
void renderHomeLabPicture(std::span<const uint8_t> videoCells, std::span<const uint8_t> characterCells,
                          bool thirtyTwoColumns, int depth, std::span<uint8_t> target);

// The scan lines of the picture stretched from 256 rows to 384 for a renderer
// that does not scale by itself: output row k shows scan line k * 0xAAAAA / 2^20,
// so every other scan line is shown twice.
std::span<const uint16_t> homeLabScaledScanLines();

// The composite blur: in each row every byte moves half-way toward the byte
// produced to its left (truncated toward zero); the first byte stays.
void compositeBlur(std::span<uint8_t> pixels, int rows, int bytesPerRow);

} // namespace tumo
