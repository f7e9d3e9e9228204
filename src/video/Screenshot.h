// Screenshots: the renderer's source picture saved as a bitmap file (BMP), as a
// GIF87a file compressed with the program's own LZW encoder or as a PNG file,
// and the numbered names the quick-save commands use.
#pragma once

#include "core/Result.h"

#include "video/Screen.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tumo {

// The file images. All are empty when the picture is unusable: a depth other
// than 1 or 8, a side outside 1..65535, fewer pixel bytes than its rows need, or
// fewer colours than its depth indexes.
//
// BMP: file header, the 40-byte header with the height positive (rows bottom
// first), the first 2^depth colours, then the rows from the last to the first.
// Rows are padded to four bytes; the widths the machines use need no padding.
std::vector<uint8_t> encodeBmp(const ScreenPicture& picture);
// GIF: a 256-entry global colour table and one byte per pixel (at depth 1 a set
// bit becomes 0xFF, shown white, a clear bit 0x00).
std::vector<uint8_t> encodeGif(const ScreenPicture& picture);
// PNG: indexed, with the first 2^depth colours as its palette and the pixels
// as they are, so that it shows what the bitmap shows.
std::vector<uint8_t> encodePng(const ScreenPicture& picture);

// Writes a file image to a temporary file beside path and renames it over path
// once every byte is on disk, so a failed save never damages an existing file.
// A failure when bytes is empty or anything fails; nothing is left behind then.
Result writeScreenshot(std::span<const uint8_t> bytes, const std::string& path);

Result saveGif(const Screen& screen, const std::string& path);
Result savePng(const Screen& screen, const std::string& path);
// The save-as command: a GIF when the text from the path's last "." starts with
// ".gif" in any case, a PNG when it is ".png" in any case, otherwise the
// renderer's bitmap.
Result saveScreenshot(const Screen& screen, const std::string& path);

// base, number as at least four digits, ".", extension: "Tumo!0007.bmp".
std::string numberedName(std::string_view base, int number, std::string_view extension);
// The first numbered name from 0 on that names nothing yet (a dangling link
// counts as something); empty when none can be found.
std::string firstFreeName(std::string_view base, std::string_view extension);

} // namespace tumo
