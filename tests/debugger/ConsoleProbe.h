// A console for the debugger tests that lets them look at the machine while
// the monitor holds it.
#pragma once

#include "debugger/Console.h"

#include <functional>
#include <string>

namespace tumo {

// A scripted console that also runs a check each time the monitor asks for a
// line, so tests can look at the machine while the monitor holds it.
class ConsoleProbe final : public ConsoleScripted {
public:
    bool readLine(std::string& line) override
    {
        if (onRead)
            onRead();
        return ConsoleScripted::readLine(line);
    }

    bool isUserConsole() const override { return userConsole; }

    std::function<void()> onRead;
    bool userConsole = false;
};

} // namespace tumo
