// The application's running state and the title texts of pausing.
#include "app/Application.h"

namespace tumo {

bool Application::setActive(bool on)
{
    // Focus is recorded even while the user has paused, so that a later togglePause() can tell
    // from it whether frames may run again.
    active = on;
    running = !paused && (on || runInBackground());
    return running;
}

bool Application::togglePause()
{
    paused = !paused;
    running = !paused && (active || runInBackground());
    return running;
}

void Application::pause()
{
    // Setting paused too keeps a later setActive(true) from starting the frames again.
    paused = true;
    running = false;
}

void Application::quit()
{
    quitting = true;
    running = false;
}

std::string pauseTitle(bool running, bool statusBar)
{
    std::string title = programTitle;
    if (!running)
        title += " - (Pause)";
    else if (!statusBar)
        title += " - (Restart...)";
    return title;
}

} // namespace tumo
