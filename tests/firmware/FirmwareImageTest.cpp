// The built-in images as data: sizes, erased areas, the bytes at the fixed
// entry points, and the character set against its code table.
#include "firmware/Firmware.h"
#include "machines/KeyTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <string>

namespace tumo::firmware {
namespace {

// Checks the built-in ROM images as constant data, without executing any of their code. Sizes are
// settled at compile time; the firmware tests then read single bytes at fixed offsets and look for
// the erased value FF. The character tests read pixels through glyph, lit and blank, and hold them
// against the code table's two directions, characterOf and codeOf. The tests share only these
// constant images, so they can run in any order.
static_assert(homeLabSystemRom.size() == 16384);
static_assert(homeLabExtensionRom.size() == 4096);
static_assert(aircompSystemRom.size() == 8192);
static_assert(characterRom.size() == 2048);

// The range is half open, and an empty one counts as erased.
bool erased(const uint8_t* first, const uint8_t* last)
{
    return std::all_of(first, last, [](uint8_t byte) { return byte == 0xFF; });
}

TEST(FirmwareImage, HomeLabCodeFillsBothHalvesAndEndsErased)
{
    // The upper half starts at 2000 (copied into RAM where bank 1 hides it).
    EXPECT_FALSE(erased(homeLabSystemRom.begin(), homeLabSystemRom.begin() + 0x100));
    EXPECT_FALSE(erased(homeLabSystemRom.begin() + 0x2000, homeLabSystemRom.begin() + 0x2100));
    EXPECT_TRUE(erased(homeLabSystemRom.end() - 0x10, homeLabSystemRom.end()));
}

TEST(FirmwareImage, HomeLabFixedEntryPoints)
{
    const auto& rom = homeLabSystemRom;
    // The six bytes an HTP tape replaces: LD HL,06C9h and LD (400Ch),HL.
    const std::array<uint8_t, 6> beginRecording { 0x21, 0xC9, 0x06, 0x22, 0x0C, 0x40 };
    EXPECT_TRUE(
        std::equal(beginRecording.begin(), beginRecording.end(), rom.begin() + homeLab::beginRecording));
    // C9 is the Z80's RET, so these two addresses must hold the return instruction itself, not
    // just some code.
    EXPECT_EQ(rom[homeLab::readByteReturn], 0xC9);
    EXPECT_EQ(rom[homeLab::writeByteReturn], 0xC9);
    // FF is also the opcode of RST 38h, so an entry starting with that instruction would be
    // reported as having no code.
    for (uint16_t entry :
        { homeLab::coldStart, homeLab::warmStart, homeLab::readByte, homeLab::beginRecordingTail,
            homeLab::tapeOutput, homeLab::writeByte, homeLab::runLoadedProgram })
        EXPECT_NE(rom[entry], 0xFF) << "no code at " << std::hex << entry;
}

TEST(FirmwareImage, ExtensionRomHasItsSignatureAndEntryTable)
{
    const uint8_t* rom = homeLabExtensionRom.data();
    // Reads up to the first zero byte, so the text in the ROM must be zero-terminated.
    std::string signature(reinterpret_cast<const char*>(rom));
    EXPECT_EQ(signature, "Tumo HomeLab 4 extension ROM " + std::string(version));
    // The + 1 skips the terminator. The signature may have at most 62 characters, or the range
    // would start behind its end at 3F.
    EXPECT_TRUE(erased(rom + signature.size() + 1, rom + 0x3F));
    // The byte at 3F counts the entries; the table follows at 40 with three bytes each, so entry 1
    // is at 43.
    const int entries = rom[0x3F];
    EXPECT_EQ(entries, 2);
    for (int entry = 0; entry < entries; ++entry) {
        const uint8_t* jump = rom + 0x40 + 3 * entry;
        EXPECT_EQ(jump[0], 0xC3) << "entry " << entry;
        // The address is stored low byte first: C3 46 D0 jumps to D046. With two entries that is
        // the lowest target accepted, the first byte behind the table; E000 is the end of the 4 KB
        // seen from D000.
        const int target = jump[1] | jump[2] << 8;
        EXPECT_GE(target, 0xD040 + 3 * entries) << "entry " << entry;
        EXPECT_LT(target, 0xE000) << "entry " << entry;
    }
    EXPECT_EQ(homeLabExtensionRom.back(), 0xFF);

    // The system ROM's services the extension calls: a JP each, into the code below 2000.
    for (int service = 0x0600; service < 0x0621; service += 3) {
        EXPECT_EQ(homeLabSystemRom[service], 0xC3) << std::hex << service;
        // The JP's third byte is the high half of its target, so below 20 means at most 1FFF.
        EXPECT_LT(homeLabSystemRom[service + 2], 0x20) << std::hex << service;
    }
}

TEST(FirmwareImage, AircompRomHasItsDisplayEntries)
{
    EXPECT_NE(aircompSystemRom[0x0038], 0xFF); // end of a scan line (RST 38h)
    EXPECT_NE(aircompSystemRom[0x0066], 0xFF); // display NMI
    EXPECT_EQ(aircompSystemRom.back(), 0xFF);
}

// ---------------------------------------------------------------- character set

using Glyph = std::array<uint8_t, 8>;

Glyph glyph(int code)
{
    Glyph lines {};
    for (int line = 0; line < 8; ++line)
        lines[static_cast<size_t>(line)] = characterRom[static_cast<size_t>(line * 256 + code)];
    return lines;
}

// Bit 7 is the leftmost pixel, so x = 3 tests 10h. y must be 0 to 7.
bool lit(int code, int x, int y)
{
    return (glyph(code)[static_cast<size_t>(y)] & (0x80 >> x)) != 0;
}

bool blank(int code)
{
    Glyph g = glyph(code);
    return std::all_of(g.begin(), g.end(), [](uint8_t line) { return line == 0; });
}

TEST(CharacterSet, CodeTableRoundTrips)
{
    for (int code = 0; code < 256; ++code) {
        char32_t character = characterOf(static_cast<uint8_t>(code));
        if (character == 0) {
            EXPECT_TRUE(blank(code)) << "code " << code << " has pixels but no character";
        } else {
            // This also proves that no two codes share a character, since codeOf can give back
            // only one of them.
            EXPECT_EQ(codeOf(character), code);
        }
    }
    for (char32_t c = 0x20; c <= 0x7E; ++c)
        EXPECT_EQ(codeOf(c), static_cast<int>(c));
    EXPECT_EQ(codeOf(U'\u20AC'), -1);
    // 0 is characterOf's mark for an unused code, so it must not be found as a character.
    EXPECT_EQ(codeOf(0), -1);
}

TEST(CharacterSet, HungarianLettersAtTheirLatin2Codes)
{
    // Ő, Ű, ő and ű are the letters that tell Latin-2 from Latin-1, which has other letters at D5,
    // DB, F5 and FB.
    const std::map<char32_t, int> letters {
        { U'Á', 0xC1 },
        { U'É', 0xC9 },
        { U'Í', 0xCD },
        { U'Ó', 0xD3 },
        { U'Ő', 0xD5 },
        { U'Ö', 0xD6 },
        { U'Ú', 0xDA },
        { U'Ű', 0xDB },
        { U'Ü', 0xDC },
        { U'á', 0xE1 },
        { U'é', 0xE9 },
        { U'í', 0xED },
        { U'ó', 0xF3 },
        { U'ő', 0xF5 },
        { U'ö', 0xF6 },
        { U'ú', 0xFA },
        { U'ű', 0xFB },
        { U'ü', 0xFC },
    };
    for (auto [character, code] : letters)
        EXPECT_EQ(codeOf(character), code) << "U+" << std::hex << static_cast<uint32_t>(character);
}

TEST(CharacterSet, EveryCharacterLooksDifferent)
{
    std::map<Glyph, int> seen;
    for (int code = 0; code < 256; ++code) {
        char32_t character = characterOf(static_cast<uint8_t>(code));
        // Blank glyphs stay out of the map because space and no-break space would otherwise be
        // reported as looking the same.
        if (character == 0 || blank(code)) {
            EXPECT_TRUE(character == 0 || character == U' ' || character == U'\u00A0') << "code " << code;
            continue;
        }
        // emplace keeps the earlier entry when the glyph is already there, so the message can name
        // both codes.
        auto [it, fresh] = seen.emplace(glyph(code), code);
        EXPECT_TRUE(fresh) << "codes " << it->second << " and " << code << " look the same";
    }
}

TEST(CharacterSet, BlockGraphicsLightTheirQuarters)
{
    for (int n = 0; n < 16; ++n)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // Bits 0 to 3 of n stand for upper left, upper right, lower left and lower right.
                // Block 6 has bits 1 and 2 set: pixel 5,1 is in quarter 1 and lit, pixel 0,0 in
                // quarter 0 and dark.
                int quarter = (y < 4 ? 0 : 2) + (x < 4 ? 0 : 1);
                EXPECT_EQ(lit(blockGraphicsFirst + n, x, y), ((n >> quarter) & 1) != 0)
                    << "block " << n << " pixel " << x << "," << y;
            }
    EXPECT_EQ(blockGraphicsFirst + 15, solidBlockCode);
    EXPECT_EQ(characterOf(solidBlockCode), U'█');
    EXPECT_EQ(characterOf(cursorCode), U'▒');
    EXPECT_FALSE(blank(cursorCode));
}

TEST(CharacterSet, BoxPiecesReachTheEdgesTheirCharactersName)
{
    struct Piece {
        char32_t character;
        bool up, down, left, right;
    };
    // The order matters: a piece's index is added to boxDrawingFirst to get its code.
    const std::array<Piece, boxDrawingCount> pieces { {
        { U'─', false, false, true, true },
        { U'│', true, true, false, false },
        { U'┌', false, true, false, true },
        { U'┐', false, true, true, false },
        { U'└', true, false, false, true },
        { U'┘', true, false, true, false },
        { U'├', true, true, false, true },
        { U'┤', true, true, true, false },
        { U'┬', false, true, true, true },
        { U'┴', true, false, true, true },
        { U'┼', true, true, true, true },
    } };
    for (size_t i = 0; i < pieces.size(); ++i) {
        const Piece& piece = pieces[i];
        int code = boxDrawingFirst + static_cast<int>(i);
        EXPECT_EQ(characterOf(static_cast<uint8_t>(code)), piece.character);
        // Each edge is sampled at column 3 or row 3, so strokes of neighbouring cells meet. For ┌
        // the pixels 3,7 and 7,3 are lit, 3,0 and 0,3 dark.
        EXPECT_EQ(lit(code, 3, 0), piece.up) << "code " << code;
        EXPECT_EQ(lit(code, 3, 7), piece.down) << "code " << code;
        EXPECT_EQ(lit(code, 0, 3), piece.left) << "code " << code;
        EXPECT_EQ(lit(code, 7, 3), piece.right) << "code " << code;
    }
}

TEST(CharacterSet, ShowsEveryCharacterTheHomeLabKeyboardTypes)
{
    for (const SymbolEntry& entry : homeLabSymbolTable) {
        if (!entry.translate)
            continue;
        for (int32_t character : { entry.primary, entry.alternate }) {
            // 0 means the key gives no character in that position.
            if (character != 0) {
                EXPECT_NE(codeOf(static_cast<char32_t>(character)), -1) << "U+" << std::hex << character;
            }
        }
    }
}

} // namespace
} // namespace tumo::firmware
