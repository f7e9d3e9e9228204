// The machine of the command line and its settings from the options.
#include "app/Startup.h"

#include "app/Headless.h"
#include "config/CmdLineParser.h"
#include "machines/Aircomp.h"

namespace tumo {

std::unique_ptr<HomeLab> buildMachine(const CmdLineParser& parser, Input* keyboard)
{
    if (parser.has("aircomp"))
        return std::make_unique<Aircomp>(keyboard);
    return std::make_unique<HomeLab>(keyboard);
}

void applyMachineOptions(const HeadlessOptions& options, HomeLab& machine)
{
    if (options.memorySetup >= 0) {
        machine.setMemorySetup(options.memorySetup);
        machine.restart();
    }
    if (options.columns)
        machine.setScreenMode(options.columns == 32 ? 1 : 0);
}

} // namespace tumo
