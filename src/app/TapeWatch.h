// The desktop's view of the tape device after every frame: fast loading (the
// synchroniser's boost while the machine loads from a signal tape, with the
// sound held), the tape lamp, and the tape counter in the status bar.
#pragma once

#include "app/StatusBar.h"
#include "app/Sync.h"

#include <string>

namespace tumo {

class Application;
struct ShellSettings;

// The status bar lamp the tape device drives: off while it stands, green while
// it plays, red while it records.
class LedTape final : public Led {
public:
    static constexpr int index = 0;

    LedTape()
        : Led(index)
    {
    }
    // The lamp's state for the current tape device; passed on to the painted
    // lamp of the same index when it changed.
    void update();
    int state() const { return current; }

private:
    int current = LedGUI::off;
};

class TapeWatch final : public VblankHook {
public:
    TapeWatch(Sync& sync, ShellSettings& settings, Application& application);
    ~TapeWatch() override;

    void onFrame() override;
    // A status bar built while running: its lamp and counter show the tape at once.
    void statusBarBuilt();
    // Fast loading is on now.
    bool fast() const { return sync.boosted(Sync::Boost::tape); }
    const LedTape& lamp() const { return led; }

private:
    void setFast(bool on);
    void showCounter();

    Sync& sync;
    ShellSettings& settings;
    Application& application;
    LedTape led;
    std::string shownCounter; // the counter text last shown; empty: none shown
};

} // namespace tumo
