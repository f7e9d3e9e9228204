// Screen text through the character set's code table.
#include "machines/ScreenText.h"

#include "core/Utf8.h"
#include "firmware/Firmware.h"
#include "machines/Aircomp.h"

#include <vector>

namespace tumo {

std::string screenText(std::span<const uint8_t> codes, char32_t blank)
{
    std::string text;
    for (uint8_t code : codes) {
        char32_t shown = firmware::characterOf(code);
        appendUtf8(text, shown ? shown : blank);
    }
    // For text of spaces alone, npos + 1 wraps to 0 and everything is erased; a blank other than
    // the ASCII space is never trimmed.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

std::string homeLabRowText(std::span<const uint8_t> videoCells, int row, bool thirtyTwoColumns, char32_t blank)
{
    // subspan does not check its range, so row must stay within 0 to 31; row 31 covers cells 1984
    // to 2047.
    std::span<const uint8_t> cells = videoCells.subspan(static_cast<size_t>(row) * 64, 64);
    if (!thirtyTwoColumns)
        return screenText(cells, blank);
    std::vector<uint8_t> odd;
    for (size_t cell = 1; cell < cells.size(); cell += 2)
        odd.push_back(cells[cell]);
    return screenText(odd, blank);
}

std::string aircompRowText(std::span<const uint8_t> videoCells, int row, char32_t blank)
{
    // Row 2 takes cells 81 to 120; videoCells must hold at least 41 + 40 * row cells.
    return screenText(videoCells.subspan(1 + static_cast<size_t>(row) * 40, 40), blank);
}

std::vector<std::string> screenRows(HomeLab& machine)
{
    std::vector<std::string> rows;
    if (auto* aircomp = dynamic_cast<Aircomp*>(&machine)) {
        std::span<const uint8_t> cells(aircomp->aircompVideo().storage(0), 0x400);
        for (int row = 0; row < 25; ++row)
            rows.push_back(aircompRowText(cells, row));
        return rows;
    }
    std::span<const uint8_t> cells(machine.video().storage(0), HomeLabVideoRam::cellCount);
    for (int row = 0; row < 32; ++row)
        rows.push_back(homeLabRowText(cells, row, machine.screenMode() != 0));
    return rows;
}

std::string screenText(HomeLab& machine)
{
    std::string text;
    for (const std::string& row : screenRows(machine))
        text += row + "\n";
    return text;
}

} // namespace tumo
