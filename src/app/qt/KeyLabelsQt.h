// What the keys of the host keyboard are labelled in the layout in use: the
// character a key types unshifted, as its keycap shows it, read from the X
// server's keymap through xkbcommon (or from a layout named, for the tests);
// letters and digits, which the window maps by label, by their own names; the
// keys that type no character by their usual names.
#pragma once

#include "machines/HostKey.h"

#include <QString>

#include <memory>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace tumo {

class KeyLabelsQt {
public:
    // The keymap the window system uses now: the X server's; elsewhere, and
    // when it cannot be read, xkbcommon's default layout.
    static KeyLabelsQt forDisplay();
    // The keymap of an XKB layout ("us", "de", "hu").
    static KeyLabelsQt forLayout(const char* layout);
    ~KeyLabelsQt();
    KeyLabelsQt(KeyLabelsQt&&) noexcept;
    KeyLabelsQt& operator=(KeyLabelsQt&&) noexcept;

    // The key's label: "Ö", "0", "Shift"; empty for none.
    QString label(HostKey key) const;

private:
    KeyLabelsQt(xkb_context* context, xkb_keymap* keymap);

    struct Xkb;
    std::unique_ptr<Xkb> xkb; // none: the characters of a US layout
};

} // namespace tumo
