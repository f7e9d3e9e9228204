// The application's state machine: whether the main loop runs frames, is
// paused by the user, has the focus, or is about to end. The front ends derive
// their main loops from it; the state itself knows no window.
#pragma once

#include "config/Properties.h"

#include <string>

namespace tumo {

inline constexpr char programTitle[] = "Tumo!";

class Application {
public:
    Application() = default;
    virtual ~Application() = default;
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The main loop; returns the process's exit status.
    virtual int run() = 0;
    // The main window got (true) or lost the focus; returns whether frames run.
    virtual bool setActive(bool on);
    bool isRunning() const { return running; }
    virtual bool togglePause();
    void pause();
    void quit();
    bool isPaused() const { return paused; }
    bool isActive() const { return active; }
    bool quitRequested() const { return quitting; }
    bool saveSettingsOnExit() const { return saveOnExit.value() != 0; }
    bool runInBackground() const { return background.value() != 0; }

protected:
    bool running = true;
    bool paused = false;
    bool active = true;
    bool quitting = false;
    PropInt<pnSaveSettingsOnExit, 1> saveOnExit;
    PropInt<pnRunInBackground, 0> background;
};

// The window title after a pause toggle: " - (Pause)" while stopped; when running
// again without a status bar, " - (Restart...)" until the first speed report.
std::string pauseTitle(bool running, bool statusBar);

} // namespace tumo
