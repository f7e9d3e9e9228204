// The monitor's console as a window of its own: an output pane in a
// fixed-pitch font and an input line. readLine waits for Enter in a nested
// event loop, so the machine stands still while the window stays alive;
// closing the window ends the input, which leaves the monitor.
#pragma once

#include "debugger/Console.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPlainTextEdit;

namespace tumo {

class ConsoleQt final : public Console {
public:
    // held: told true when the console opens and false when it closes.
    explicit ConsoleQt(std::function<void(bool)> held = {});
    ~ConsoleQt() override;

    void open() override;
    void close() override;
    bool readLine(std::string& line) override;
    void writeLine(int, std::string_view text) override { write(text); }
    bool isUserConsole() const override { return true; }

    QWidget* window() const;
    QLineEdit* input() const { return entry; }
    QPlainTextEdit* output() const { return pane; }

protected:
    void write(std::string_view text) override;

private:
    class Frame;
    Frame* frame;
    QPlainTextEdit* pane;
    QLineEdit* entry;
    std::function<void(bool)> onHeld;
    std::optional<std::string> pending;
    bool closedByUser = false;
    bool waiting = false;
};

} // namespace tumo
