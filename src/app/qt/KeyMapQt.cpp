// The key code table is the evdev code plus 8, as X servers number keys.
#include "app/qt/KeyMapQt.h"

#include <QKeyEvent>

#include <algorithm>

namespace tumo {

namespace {

// Turns Qt key events into timed presses and releases on a HostKeyState. press and release find
// the key through map, then schedule applies the change at once or queues it behind earlier ones.
// Queued changes move only when flush is called, so it has to be called regularly, with times from
// the same clock as the events. The label table carries what map has learnt from one event to the
// next, while pressedAs ties a release to its press.
constexpr std::pair<uint8_t, HostKey> positions[] = {
    { 9, HostKey::Escape },
    { 10, HostKey::Digit1 },
    { 11, HostKey::Digit2 },
    { 12, HostKey::Digit3 },
    { 13, HostKey::Digit4 },
    { 14, HostKey::Digit5 },
    { 15, HostKey::Digit6 },
    { 16, HostKey::Digit7 },
    { 17, HostKey::Digit8 },
    { 18, HostKey::Digit9 },
    { 19, HostKey::Digit0 },
    { 20, HostKey::Minus },
    { 21, HostKey::Equal },
    { 22, HostKey::Backspace },
    { 23, HostKey::Tab },
    { 24, HostKey::Q },
    { 25, HostKey::W },
    { 26, HostKey::E },
    { 27, HostKey::R },
    { 28, HostKey::T },
    { 29, HostKey::Y },
    { 30, HostKey::U },
    { 31, HostKey::I },
    { 32, HostKey::O },
    { 33, HostKey::P },
    { 34, HostKey::LeftBracket },
    { 35, HostKey::RightBracket },
    { 36, HostKey::Return },
    { 37, HostKey::LeftControl },
    { 38, HostKey::A },
    { 39, HostKey::S },
    { 40, HostKey::D },
    { 41, HostKey::F },
    { 42, HostKey::G },
    { 43, HostKey::H },
    { 44, HostKey::J },
    { 45, HostKey::K },
    { 46, HostKey::L },
    { 47, HostKey::Semicolon },
    { 48, HostKey::Apostrophe },
    { 49, HostKey::Grave },
    { 50, HostKey::LeftShift },
    { 51, HostKey::Backslash },
    { 52, HostKey::Z },
    { 53, HostKey::X },
    { 54, HostKey::C },
    { 55, HostKey::V },
    { 56, HostKey::B },
    { 57, HostKey::N },
    { 58, HostKey::M },
    { 59, HostKey::Comma },
    { 60, HostKey::Period },
    { 61, HostKey::Slash },
    { 62, HostKey::RightShift },
    { 64, HostKey::LeftAlt },
    { 65, HostKey::Space },
    { 66, HostKey::CapsLock },
    { 67, HostKey::F1 },
    { 68, HostKey::F2 },
    { 69, HostKey::F3 },
    { 70, HostKey::F4 },
    { 71, HostKey::F5 },
    { 72, HostKey::F6 },
    { 73, HostKey::F7 },
    { 74, HostKey::F8 },
    { 75, HostKey::F9 },
    { 76, HostKey::F10 },
    { 94, HostKey::IntlBackslash },
    { 95, HostKey::F11 },
    { 96, HostKey::F12 },
    { 104, HostKey::Return },
    { 105, HostKey::RightControl },
    { 108, HostKey::RightAlt },
    { 110, HostKey::Home },
    { 111, HostKey::Up },
    { 112, HostKey::PageUp },
    { 113, HostKey::Left },
    { 114, HostKey::Right },
    { 115, HostKey::End },
    { 116, HostKey::Down },
    { 117, HostKey::PageDown },
    { 118, HostKey::Insert },
    { 119, HostKey::Delete },
};

// The fallback for keys whose code has neither a learnt label nor a listed position. Letters and
// digits are absent because map settles them first.
constexpr std::pair<int, HostKey> named[] = {
    { Qt::Key_Up, HostKey::Up },
    { Qt::Key_Down, HostKey::Down },
    { Qt::Key_Left, HostKey::Left },
    { Qt::Key_Right, HostKey::Right },
    { Qt::Key_Space, HostKey::Space },
    { Qt::Key_Return, HostKey::Return },
    { Qt::Key_Enter, HostKey::Return },
    { Qt::Key_Tab, HostKey::Tab },
    { Qt::Key_CapsLock, HostKey::CapsLock },
    { Qt::Key_Delete, HostKey::Delete },
    { Qt::Key_End, HostKey::End },
    { Qt::Key_Backspace, HostKey::Backspace },
    { Qt::Key_Escape, HostKey::Escape },
    { Qt::Key_Insert, HostKey::Insert },
    { Qt::Key_Home, HostKey::Home },
    { Qt::Key_PageUp, HostKey::PageUp },
    { Qt::Key_PageDown, HostKey::PageDown },
};

HostKey byPosition(uint32_t scanCode)
{
    for (const auto& [code, key] : positions)
        if (code == scanCode)
            return key;
    return HostKey::None;
}

} // namespace

HostKey KeyMapQt::map(int qtKey, uint32_t scanCode)
{
    // Use the narrowed code as an index only after checking scanCode itself: 300 would otherwise
    // wrap to 44 and hit the entry of another key.
    const uint8_t code = static_cast<uint8_t>(scanCode);
    HostKey key = HostKey::None;
    // This arithmetic needs HostKey to list A to Z, and below 0 to 9, without gaps and in order:
    // Key_C gives A + 2. With a German layout, code 29 arrives as Key_Z and yields Z, though its
    // position in the table is Y.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        key = static_cast<HostKey>(static_cast<int>(HostKey::A) + (qtKey - Qt::Key_A));
    else if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        key = static_cast<HostKey>(static_cast<int>(HostKey::Digit0) + (qtKey - Qt::Key_0));
    if (key != HostKey::None) {
        if (scanCode < label.size())
            label[code] = key;
        return key;
    }
    // If code 10 came as Key_1 before, it now yields Digit1 even when Shift makes it Key_Exclam.
    if (scanCode < label.size() && label[code] != HostKey::None)
        return label[code];
    const HostKey positional = scanCode < 256 ? byPosition(scanCode) : HostKey::None;
    if (positional != HostKey::None)
        return positional;
    for (const auto& [qt, host] : named)
        if (qt == qtKey)
            return host;
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return static_cast<HostKey>(static_cast<int>(HostKey::F1) + (qtKey - Qt::Key_F1));
    // The Qt key does not tell left from right, so a modifier without a known position counts as
    // the left one.
    if (qtKey == Qt::Key_Shift)
        return HostKey::LeftShift;
    if (qtKey == Qt::Key_Control)
        return HostKey::LeftControl;
    if (qtKey == Qt::Key_Alt)
        return HostKey::LeftAlt;
    return HostKey::None;
}

uint32_t KeyMapQt::scanCodeOf(HostKey key)
{
    for (const auto& [code, placed] : positions)
        if (placed == key)
            return code;
    return 0;
}

// A change applies once its key has been down (or up) long enough, and never
// before the changes queued ahead of it, so keys keep their order.
bool KeyMapQt::apply(const Change& change, int64_t nowMs)
{
    const size_t slot = static_cast<size_t>(change.key);
    if (change.down) {
        // Zero means the key has not been released yet, so its first press needs no gap. After a
        // release at 1000, a press at 1020 is refused until 1040.
        if (upAt[slot] && nowMs < upAt[slot] + gapMs)
            return false;
        keys.press(change.key, change.typed);
        // This is the time the press took effect, not the time of the event, so a press that
        // waited in the queue still gets its full hold.
        downAt[slot] = nowMs;
    } else {
        // A key pressed at 1000 cannot go up before 1080.
        if (nowMs < downAt[slot] + holdMs)
            return false;
        keys.release(change.key);
        upAt[slot] = nowMs;
    }
    return true;
}

void KeyMapQt::schedule(const Change& change, int64_t nowMs)
{
    // With anything queued the change is not even tried, or it would overtake the earlier ones.
    if (!queue.empty() || !apply(change, nowMs))
        queue.push_back(change);
}

void KeyMapQt::flush(int64_t nowMs)
{
    // Stops at the first change that is not due, even if later ones are. Two taps with events at
    // 1000, 1010, 1020 and 1030 take effect at 1000, 1080, 1120 and 1200 at the earliest.
    while (!queue.empty() && apply(queue.front(), nowMs))
        queue.pop_front();
}

void KeyMapQt::press(const QKeyEvent& event, int64_t nowMs)
{
    if (event.isAutoRepeat())
        return;
    const HostKey key = map(event.key(), event.nativeScanCode());
    if (key == HostKey::None)
        return;
    const QString text = event.text();
    // Keys without printable text, such as Enter or the arrows, pass 0 as the typed character.
    const char32_t typed = text.isEmpty() || !text[0].isPrint() ? 0 : text.toUcs4().value(0);
    schedule({ key, true, typed }, nowMs);
    if (event.nativeScanCode() < pressedAs.size())
        pressedAs[event.nativeScanCode()] = key;
}

void KeyMapQt::release(const QKeyEvent& event, int64_t nowMs)
{
    if (event.isAutoRepeat())
        return;
    // A release whose press went elsewhere (to the menu) releases nothing.
    HostKey key = HostKey::None;
    if (event.nativeScanCode() != 0 && event.nativeScanCode() < pressedAs.size()) {
        key = pressedAs[event.nativeScanCode()];
        pressedAs[event.nativeScanCode()] = HostKey::None;
    } else {
        key = map(event.key(), event.nativeScanCode());
    }
    if (key != HostKey::None)
        schedule({ key, false, 0 }, nowMs);
}

void KeyMapQt::releaseAll()
{
    // A press left in the queue would be applied by a later flush, after everything was let go.
    queue.clear();
    keys.releaseAll();
    pressedAs.fill(HostKey::None);
}

void KeyMapQt::layoutChanged()
{
    // Labels learnt under the old layout would name the wrong keys. releaseAll by itself keeps
    // them.
    label.fill(HostKey::None);
    releaseAll();
}

} // namespace tumo
