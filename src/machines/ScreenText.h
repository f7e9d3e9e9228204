// The screens as text: what the built-in character set shows for the codes in
// video RAM, as UTF-8, for the scripts, the printed screen and the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tumo {

class HomeLab;

// The characters a run of codes shows, trailing blanks cut; a code without a
// character shows as blank.
std::string screenText(std::span<const uint8_t> codes, char32_t blank = U' ');

// One HomeLab 4 row from the 2,048 video cells: 64 cells, or the 32 odd ones
// the 32-column mode shows.
std::string homeLabRowText(std::span<const uint8_t> videoCells, int row, bool thirtyTwoColumns,
                           char32_t blank = U' ');

// One Aircomp row of 40 cells; row r starts at cell 1 + 40r.
std::string aircompRowText(std::span<const uint8_t> videoCells, int row, char32_t blank = U' ');

// The rows a machine shows: on the HomeLab 4 32 of 64 or 32 columns by the
// screen mode, on the Aircomp 25 of 40.
std::vector<std::string> screenRows(HomeLab& machine);
// The screen as text: one UTF-8 line per row.
std::string screenText(HomeLab& machine);

} // namespace tumo
