// The typist: characters looked up in the machine's layout and pressed as
// strokes on a timeline of frames.
#include "machines/KeyboardTypist.h"

#include <algorithm>
#include <vector>

namespace tumo {

KeyboardTypist::KeyboardTypist(Input& target, const TypistLayout& keys)
    : keyboard(target)
    , layout(keys)
{
}

bool KeyboardTypist::find(char32_t character, Stroke& stroke) const
{
    if (character == U'\n' || character == U'\r') {
        stroke = { layout.returnKey, false };
        return true;
    }
    if (character == U' ') {
        stroke = { layout.spaceKey, false };
        return true;
    }
    if (character == 0)
        return false;
    if (character == typistReset) {
        stroke = { resetStroke, false };
        return true;
    }
    for (const TypistSpecial& special : layout.specials)
        if (special.key == character) {
            stroke = { special.index, special.shifted };
            return true;
        }
    auto code = static_cast<int32_t>(character);
    for (int pass = 0; pass < 2; ++pass)
        for (int index = 0; index < keyboardSize; ++index) {
            const SymbolEntry& entry = layout.table[static_cast<size_t>(index)];
            if (entry.translate && (pass == 0 ? entry.primary : entry.alternate) == code) {
                stroke = { index, pass == 1 };
                return true;
            }
        }
    for (const TypistSpecial& alternate : layout.alternates)
        if (alternate.key == character) {
            stroke = { alternate.index, alternate.shifted, true };
            return true;
        }
    return false;
}

bool KeyboardTypist::type(const std::u32string& text)
{
    std::vector<Stroke> strokes;
    for (char32_t character : text) {
        Stroke stroke {};
        if (!find(character, stroke))
            return false;
        strokes.push_back(stroke);
    }
    queue.insert(queue.end(), strokes.begin(), strokes.end());
    return true;
}

size_t KeyboardTypist::typeWhatFits(const std::u32string& text)
{
    size_t skipped = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (text[at] == U'\r' && at + 1 < text.size() && text[at + 1] == U'\n')
            continue;
        Stroke stroke {};
        if (find(text[at], stroke))
            queue.push_back(stroke);
        else
            ++skipped;
    }
    return skipped;
}

void KeyboardTypist::pressKey(int index, bool shifted)
{
    queue.push_back({ index, shifted });
}

void KeyboardTypist::waitForReads(std::span<const uint64_t> reads)
{
    readCounts
        = reads.size() >= readsSeen.size() ? reads.first(readsSeen.size()) : std::span<const uint64_t>();
    std::copy(readCounts.begin(), readCounts.end(), readsSeen.begin());
}

// A stroke's timeline in frames: the shift and ALT (when needed) one frame
// ahead, the key held for holdFrames, then a gap with everything released. A
// reset stroke calls the handler and keeps the gap. Waiting for reads, a
// stroke starts only after a frame in which the machine read its key; once
// started it runs its frames, so that a key the machine took is let go even
// while the line it ended is carried out.
void KeyboardTypist::frame()
{
    bool keyRead = true;
    if (!readCounts.empty()) {
        if (!queue.empty() && queue.front().index != resetStroke) {
            const auto key = static_cast<size_t>(queue.front().index);
            keyRead = readCounts[key] != readsSeen[key];
        }
        std::copy(readCounts.begin(), readCounts.end(), readsSeen.begin());
    }
    if (queue.empty() || (tick == 0 && !keyRead))
        return;
    const Stroke& stroke = queue.front();
    const bool reset = stroke.index == resetStroke;
    int lead = stroke.shifted || stroke.alt ? 1 : 0;
    if (tick == 0 && stroke.shifted)
        keyboard.setState(layout.shiftKey, 1);
    if (tick == 0 && stroke.alt)
        keyboard.setState(layout.altKey, 1);
    if (tick == lead) {
        if (reset) {
            if (onReset)
                onReset();
        } else {
            keyboard.setState(stroke.index, 1);
        }
    }
    if (tick == lead + holdFrames) {
        if (!reset)
            keyboard.setState(stroke.index, 0);
        if (stroke.shifted)
            keyboard.setState(layout.shiftKey, 0);
        if (stroke.alt)
            keyboard.setState(layout.altKey, 0);
    }
    if (++tick >= lead + holdFrames + gapFrames) {
        queue.pop_front();
        tick = 0;
    }
}

} // namespace tumo
