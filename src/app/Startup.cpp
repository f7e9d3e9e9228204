// The machine of the command line.
#include "app/Startup.h"

#include "config/CmdLineParser.h"
#include "machines/Aircomp.h"

namespace tumo {

std::unique_ptr<HomeLab> buildMachine(const CmdLineParser& parser, Input* keyboard)
{
    if (parser.has("aircomp"))
        return std::make_unique<Aircomp>(keyboard);
    return std::make_unique<HomeLab>(keyboard);
}

} // namespace tumo
