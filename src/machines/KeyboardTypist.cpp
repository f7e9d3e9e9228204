// The typist: characters looked up in the machine's layout and pressed as
// strokes on a timeline of frames.
#include "machines/KeyboardTypist.h"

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

// A stroke's timeline in frames: the shift and ALT (when needed) one frame
// ahead, the key held for holdFrames, then a gap with everything released. A
// reset stroke calls the handler and keeps the gap.
void KeyboardTypist::frame()
{
    const bool readLastFrame = readCounter && *readCounter != readsSeen;
    if (readCounter)
        readsSeen = *readCounter;
    if (queue.empty())
        return;
    const Stroke& stroke = queue.front();
    if (tick == 0 && afterReturn && readCounter && !readLastFrame)
        return;
    if (tick == 0)
        afterReturn = stroke.index == layout.returnKey;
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
