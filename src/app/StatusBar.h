// The status bar as the rest of the program writes to it, and the indicator
// lamps: Led is a device's side of a lamp, LedGUI a lamp painted somewhere.
// Without a status bar no StatusBar exists and messages are dropped.
#pragma once

#include "core/Singleton.h"
#include "core/StaticList.h"

#include <string_view>

namespace tumo {

class StatusBar : public Singleton<StatusBar> {
public:
    // Messages longer than this are cut.
    static constexpr size_t maxText = 367;

    virtual ~StatusBar() = default;
    // The message area; printf rules for setTextf.
    void setTextf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual void setText(std::string_view text) = 0;
    // The speed figures' part.
    virtual void setSpeedText(std::string_view text) = 0;
};

class Led : public StaticList<Led> {
public:
    explicit Led(int index)
        : StaticList<Led>(index)
    {
    }
    virtual ~Led() = default;
};

class LedGUI : public StaticList<LedGUI> {
public:
    enum State { off = 0, red = 1, green = 2 };

    explicit LedGUI(int index)
        : StaticList<LedGUI>(index)
    {
    }
    virtual ~LedGUI() = default;
    virtual void draw(int state) = 0;
    virtual void setState(int state) = 0;
    // Draws every lamp in its stored state, in the order they were built.
    static void repaintAll();
    int state() const { return current; }

protected:
    int current = off;
};

} // namespace tumo
