// Key labels through xkbcommon: the keymap's level-one symbol of each key code
// as text, upper-cased as a keycap prints it; letters and digits by name.
#include "app/qt/KeyLabelsQt.h"

#include "app/qt/KeyMapQt.h"

#include <QGuiApplication>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <utility>

namespace tumo {

namespace {

// Keys that type no character, by the names keycaps give them.
constexpr std::pair<HostKey, const char*> names[] = {
    { HostKey::Up, "\u2191" },
    { HostKey::Down, "\u2193" },
    { HostKey::Left, "\u2190" },
    { HostKey::Right, "\u2192" },
    { HostKey::Space, "Space" },
    { HostKey::Return, "Enter" },
    { HostKey::Tab, "Tab" },
    { HostKey::CapsLock, "Caps" },
    { HostKey::Delete, "Del" },
    { HostKey::End, "End" },
    { HostKey::Backspace, "\u232B" },
    { HostKey::Escape, "Esc" },
    { HostKey::Insert, "Ins" },
    { HostKey::Home, "Home" },
    { HostKey::PageUp, "PgUp" },
    { HostKey::PageDown, "PgDn" },
    { HostKey::Shift, "Shift" },
    { HostKey::LeftShift, "Shift" },
    { HostKey::RightShift, "Shift" },
    { HostKey::Control, "Ctrl" },
    { HostKey::LeftControl, "Ctrl" },
    { HostKey::RightControl, "Ctrl" },
    { HostKey::Alt, "Alt" },
    { HostKey::LeftAlt, "Alt" },
    { HostKey::RightAlt, "AltGr" },
};

// The characters of a US layout, for a display whose keymap cannot be read.
constexpr std::pair<HostKey, char> usCharacters[] = {
    { HostKey::Grave, '`' },
    { HostKey::Minus, '-' },
    { HostKey::Equal, '=' },
    { HostKey::LeftBracket, '[' },
    { HostKey::RightBracket, ']' },
    { HostKey::Backslash, '\\' },
    { HostKey::Semicolon, ';' },
    { HostKey::Apostrophe, '\'' },
    { HostKey::Comma, ',' },
    { HostKey::Period, '.' },
    { HostKey::Slash, '/' },
    { HostKey::IntlBackslash, '<' },
};

constexpr std::pair<xkb_keysym_t, char32_t> deadKeys[] = {
    { XKB_KEY_dead_circumflex, U'^' },
    { XKB_KEY_dead_acute, U'\u00B4' },
    { XKB_KEY_dead_grave, U'`' },
    { XKB_KEY_dead_diaeresis, U'\u00A8' },
    { XKB_KEY_dead_tilde, U'~' },
    { XKB_KEY_dead_caron, U'\u02C7' },
    { XKB_KEY_dead_doubleacute, U'\u02DD' },
};

} // namespace

struct KeyLabelsQt::Xkb {
    xkb_context* context = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* state = nullptr;
    ~Xkb()
    {
        xkb_state_unref(state);
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
    }
};

KeyLabelsQt::KeyLabelsQt(xkb_context* context, xkb_keymap* keymap)
{
    if (!context || !keymap) {
        xkb_keymap_unref(keymap);
        xkb_context_unref(context);
        return;
    }
    xkb = std::make_unique<Xkb>();
    xkb->context = context;
    xkb->keymap = keymap;
    xkb->state = xkb_state_new(keymap);
}

KeyLabelsQt::~KeyLabelsQt() = default;
KeyLabelsQt::KeyLabelsQt(KeyLabelsQt&&) noexcept = default;
KeyLabelsQt& KeyLabelsQt::operator=(KeyLabelsQt&&) noexcept = default;

KeyLabelsQt KeyLabelsQt::forDisplay()
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        xcb_connection_t* connection = x11->connection();
        const int32_t device = connection ? xkb_x11_get_core_keyboard_device_id(connection) : -1;
        if (context && device >= 0)
            if (xkb_keymap* keymap
                = xkb_x11_keymap_new_from_device(context, connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS))
                return KeyLabelsQt(context, keymap);
    }
    xkb_keymap* keymap
        = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    return KeyLabelsQt(context, keymap);
}

KeyLabelsQt KeyLabelsQt::forLayout(const char* layout)
{
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_rule_names rules {};
    rules.layout = layout;
    xkb_keymap* keymap
        = context ? xkb_keymap_new_from_names(context, &rules, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    return KeyLabelsQt(context, keymap);
}

QString KeyLabelsQt::label(HostKey key) const
{
    for (const auto& [named, name] : names)
        if (named == key)
            return QString::fromUtf8(name);
    if (key >= HostKey::F1 && key <= HostKey::F12)
        return QString("F%1").arg(static_cast<int>(key) - static_cast<int>(HostKey::F1) + 1);
    // Letters and digits go by the label they carry (see KeyMapQt), wherever
    // the layout puts them.
    if (key >= HostKey::A && key <= HostKey::Z)
        return QString(QChar('A' + (static_cast<int>(key) - static_cast<int>(HostKey::A))));
    if (key >= HostKey::Digit0 && key <= HostKey::Digit9)
        return QString(QChar('0' + (static_cast<int>(key) - static_cast<int>(HostKey::Digit0))));
    if (xkb) {
        const uint32_t code = KeyMapQt::scanCodeOf(key);
        char32_t typed = code ? xkb_state_key_get_utf32(xkb->state, code) : 0;
        // A dead key types nothing by itself; its cap shows the accent.
        const xkb_keysym_t symbol = code ? xkb_state_key_get_one_sym(xkb->state, code) : XKB_KEY_NoSymbol;
        for (const auto& [dead, accent] : deadKeys)
            if (symbol == dead)
                typed = accent;
        // A key that types a letter or digit here goes by that label, so
        // nothing presses the key of this place.
        const bool byLabel = (typed >= U'a' && typed <= U'z') || (typed >= U'A' && typed <= U'Z')
            || (typed >= U'0' && typed <= U'9');
        if (typed > U' ' && !byLabel)
            return QString::fromUcs4(&typed, 1).toUpper();
        if (code)
            return {};
    }
    for (const auto& [placed, character] : usCharacters)
        if (placed == key)
            return QString(QChar(character));
    return {};
}

} // namespace tumo
