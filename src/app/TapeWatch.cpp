// Fast tape loading, the tape lamp and the tape counter. Fast loading changes
// nothing but the pacing: the machine runs the same frames, only without
// waiting between them, so a load gives the same machine state at any speed.
#include "app/TapeWatch.h"

#include "app/Application.h"
#include "app/Commands.h"
#include "app/Language.h"
#include "tape/Tape.h"

namespace tumo {

namespace {

// The counter as the status bar shows it: "mm:ss" of a signal, or the bytes
// of an HTP tape in a plural pattern of their own.
std::string counterMessage(TapeCounter counter)
{
    if (counter.bytes)
        return windowText("StatusBar", "Magnó: %n bájt", nullptr, counter.value);
    return withArguments(windowText("StatusBar", "Magnó: %1"), { tapeTime(counter.value) });
}

} // namespace

void LedTape::update()
{
    const Tape* tape = Tape::instance();
    const TapeActivity activity = tape ? tape->activity() : TapeActivity::stopped;
    const int state = activity == TapeActivity::recording ? LedGUI::red
        : activity == TapeActivity::playing               ? LedGUI::green
                                                          : LedGUI::off;
    if (state == current)
        return;
    current = state;
    if (LedGUI* painted = LedGUI::at(id()))
        painted->setState(state);
}

TapeWatch::TapeWatch(Sync& synchroniser, ShellSettings& shellSettings, Application& app)
    : sync(synchroniser)
    , settings(shellSettings)
    , application(app)
{
}

TapeWatch::~TapeWatch()
{
    sync.setBoost(Sync::Boost::tape, false);
}

void TapeWatch::onFrame()
{
    const Tape* tape = Tape::instance();
    setFast(settings.fastTapeLoading.value() && tape && tape->isLoading());
    led.update();
    showCounter();
}

void TapeWatch::statusBarBuilt()
{
    if (LedGUI* painted = LedGUI::at(led.id()))
        painted->setState(led.state());
    shownCounter.clear();
    showCounter();
}

void TapeWatch::setFast(bool on)
{
    if (on == sync.boosted(Sync::Boost::tape))
        return;
    sync.setBoost(Sync::Boost::tape, on);
    // The sound of a machine run fast would only be noise.
    soundFollowsPacing(application.isRunning(), sync, true);
}

void TapeWatch::showCounter()
{
    StatusBar* bar = StatusBar::instance();
    if (!bar)
        return;
    const Tape* tape = Tape::instance();
    const bool counting = settings.tapeCounter.value() && tape && tape->hasMedium();
    if (!counting) {
        // The last counter goes when its tape goes; other messages stay.
        if (!shownCounter.empty())
            bar->setText({});
        shownCounter.clear();
        return;
    }
    const std::string text = counterMessage(tape->counter());
    if (text == shownCounter)
        return;
    shownCounter = text;
    bar->setText(text);
}

} // namespace tumo
