// Telling scrolls from the rows, and looking for texts after the mark.
#include "app/ScreenTranscript.h"

#include <algorithm>

namespace tumo {

namespace {

// The rows of a screen that text may still change in place: from the last row
// that shows anything (the one the cursor is on) down; above it the printed
// rows stand.
size_t settledRows(const std::vector<std::string>& rows, size_t count)
{
    size_t last = count;
    while (last > 0 && rows[last - 1].empty())
        --last;
    return last > 0 ? last - 1 : 0;
}

// Characters of UTF-8 text: the bytes that do not continue a sequence.
size_t characters(std::string_view text)
{
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The byte offset of column (in characters) in row, or its end.
size_t offsetOf(std::string_view row, size_t column)
{
    size_t at = 0;
    for (size_t seen = 0; at < row.size(); ++at) {
        if ((static_cast<unsigned char>(row[at]) & 0xC0) == 0x80)
            continue;
        if (seen++ == column)
            return at;
    }
    return row.size();
}

} // namespace

ScreenTranscript::Move ScreenTranscript::moveOf(
    const std::vector<std::string>& before, const std::vector<std::string>& rows)
{
    const size_t count = std::min(before.size(), rows.size());
    if (std::equal(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(count), before.begin()))
        return { true, 0, 0 };
    const size_t settled = settledRows(before, count);
    // The screen moved up by `by` rows, its top `moving` rows by one more:
    // rows[i] is before[i + by + 1] above the seam and before[i + by] from it
    // on, as far as before's settled rows reach.
    for (size_t by = 0; by < count; ++by) {
        size_t top = 0;
        while (top + by + 1 < count && rows[top] == before[top + by + 1])
            ++top;
        const size_t end = settled > by ? settled - by : 0;
        size_t seam = end;
        while (seam > 0 && rows[seam - 1] == before[seam - 1 + by])
            --seam;
        if (seam > top)
            continue;
        if (by == 0 && seam == 0)
            return { true, 0, 0 }; // written in place, nothing moved
        // Equal blank rows prove nothing.
        const bool shows
            = std::any_of(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::max(end, seam)),
                [](const std::string& row) { return !row.empty(); });
        if (shows)
            return { true, by + (seam > 0 ? 1 : 0), seam };
    }
    return {};
}

void ScreenTranscript::update(const std::vector<std::string>& rows)
{
    current = rows;
    if (reference.empty()) {
        reference = rows;
        return;
    }
    const Move move = moveOf(reference, rows);
    for (size_t row = 0; row < move.gone && row < reference.size(); ++row) {
        scrolled.push_back(reference[row]);
        if (keeping)
            history.push_back(reference[row]);
    }
    if (!keeping)
        historyFirst += move.gone;
    rowsScrolled += move.gone;
    for (; history.size() > historyLimit; ++historyFirst)
        history.pop_front();
    // The next frame is told against the screen as it stands once the move is
    // done: the row at the seam, shown twice, once, and the bottom row to come.
    reference = rows;
    if (move.moving > 0 && move.moving < reference.size()) {
        reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(move.moving));
        reference.emplace_back();
    }
}

std::vector<std::string> ScreenTranscript::takeScrolled()
{
    std::vector<std::string> taken;
    taken.swap(scrolled);
    return taken;
}

void ScreenTranscript::keepHistory(bool on)
{
    keeping = on;
    if (!on) {
        history.clear();
        historyFirst = rowsScrolled;
    }
}

bool ScreenTranscript::findAfterMark(std::string_view text)
{
    if (mark.row < historyFirst)
        mark = { historyFirst, 0 };
    // The rows from the mark on, one after the other, each after a line feed.
    struct Placed {
        uint64_t row;
        size_t start; // in joined
        size_t firstColumn;
    };
    std::string joined;
    std::vector<Placed> placed;
    const uint64_t end = rowsScrolled + current.size();
    for (uint64_t row = mark.row; row < end; ++row) {
        const std::string& line = row < rowsScrolled ? history[static_cast<size_t>(row - historyFirst)]
                                                     : current[static_cast<size_t>(row - rowsScrolled)];
        const size_t column = row == mark.row ? mark.column : 0;
        if (!placed.empty())
            joined += '\n';
        placed.push_back({ row, joined.size(), column });
        joined.append(line, offsetOf(line, column));
    }
    const size_t found = joined.find(text);
    if (placed.empty() || text.empty() || found == std::string::npos)
        return false;
    const size_t after = found + text.size();
    auto at = std::upper_bound(placed.begin(), placed.end(), after,
        [](size_t offset, const Placed& entry) { return offset < entry.start; });
    const Placed& where = *std::prev(at);
    mark = { where.row,
        where.firstColumn + characters(std::string_view(joined).substr(where.start, after - where.start)) };
    while (!history.empty() && historyFirst < mark.row) {
        history.pop_front();
        ++historyFirst;
    }
    return true;
}

} // namespace tumo
