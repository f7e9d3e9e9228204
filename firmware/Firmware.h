// The built-in firmware: Tumo's own system ROMs for the HomeLab 4 and the
// Aircomp, the HomeLab 4 extension ROM and the character set both machines
// share, assembled and converted from the sources in this folder by the build.
// Unused bytes of the ROM images are 0xFF.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tumo::firmware {

extern const std::array<uint8_t, 16384> homeLabSystemRom;
extern const std::array<uint8_t, 4096> homeLabExtensionRom;
extern const std::array<uint8_t, 8192> aircompSystemRom;
// The byte for code c on scan line L (0 = top) is at L * 256 + c; bit 7 is the
// leftmost pixel and a set bit is lit.
extern const std::array<uint8_t, 2048> characterRom;

// The firmware's version as the banners show it, e.g. "0.1".
extern const std::string_view version;

// The Unicode character each character code shows; 0 for a blank code
// without a character.
extern const std::array<char32_t, 256> characterCodes;

// Code positions of the character set beyond ASCII (0x20-0x7E).
constexpr uint8_t cursorCode = 0x7F;
// 2 x 2 block graphics: code blockGraphicsFirst + n lights the top left quarter
// for bit 0 of n, top right for bit 1, bottom left for bit 2, bottom right for bit 3.
constexpr uint8_t blockGraphicsFirst = 0x80;
constexpr uint8_t solidBlockCode = 0x8F;
// ─ │ ┌ ┐ └ ┘ ├ ┤ ┬ ┴ ┼ in this order.
constexpr uint8_t boxDrawingFirst = 0x90;
constexpr int boxDrawingCount = 11;
// The Hungarian letters sit at their ISO 8859-2 codes (á = 0xE1, ő = 0xF5, Ű = 0xDB, ...).

// The character code 0..255 shows; 0 for a blank code.
char32_t characterOf(uint8_t code);
// The code that shows character, or -1 when the set has none.
int codeOf(char32_t character);

// Fixed addresses of the HomeLab 4 system ROM that the emulator relies on.
namespace homeLab {
constexpr uint16_t coldStart = 0x0000;
constexpr uint16_t warmStart = 0x0066; // the NMI entry
constexpr uint16_t readByte = 0x067C; // A = tape byte, Z when 0, C on success
constexpr uint16_t readByteReturn = 0x069D; // its final RET
constexpr uint16_t beginRecording = 0x06AD; // LD HL,06C9h / LD (400Ch),HL, then leader and sync
constexpr uint16_t beginRecordingTail = 0x06B3; // the part both tape paths run
constexpr uint16_t tapeOutput = 0x06C9; // falls through into writeByte
constexpr uint16_t writeByte = 0x06CC; // writes A, keeping A
constexpr uint16_t writeByteReturn = 0x06E2; // its final RET
constexpr uint16_t runLoadedProgram = 0x179D;
constexpr uint16_t outputVector = 0x400C;
constexpr uint16_t programArea = 0x4016;
} // namespace homeLab

} // namespace tumo::firmware
