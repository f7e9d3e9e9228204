// The machine of the command line, its settings from the options, and the
// check of the files the run will write.
#include "app/Startup.h"

#include "app/Headless.h"
#include "config/CmdLineParser.h"
#include "core/ReplaceFile.h"
#include "machines/Aircomp.h"
#include "machines/Keyboard.h"
#include "video/Screen.h"
#include "video/Screenshot.h"

#include <iterator>
#include <utility>

namespace tumo {

std::unique_ptr<HomeLab> buildMachine(const CmdLineParser& parser, Input* keyboard)
{
    if (parser.has("aircomp"))
        return std::make_unique<Aircomp>(keyboard);
    return std::make_unique<HomeLab>(keyboard);
}

const TypistLayout& typistLayout(HomeLab& machine)
{
    return dynamic_cast<Aircomp*>(&machine) ? aircompTypistLayout : homeLabTypistLayout;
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

int checkOutputs(const HeadlessOptions& options, std::string& problem)
{
    const std::pair<const char*, const std::string*> outputs[] = { { "--screenshot", &options.screenshot },
        { "--save-snapshot", &options.saveSnapshot }, { "--audio-wav", &options.audioWav },
        { "--record", &options.record }, { "--settings", &options.settingsFile } };
    for (size_t index = 0; index < std::size(outputs); ++index) {
        const auto& [option, path] = outputs[index];
        if (path->empty())
            continue;
        for (size_t other = index + 1; other < std::size(outputs); ++other)
            if (!outputs[other].second->empty() && sameOutputFile(*path, *outputs[other].second)) {
                problem = "options '" + std::string(option) + "' and '" + outputs[other].first
                    + "' name the same file '" + *path + "'";
                return exitUsage;
            }
        if (auto reason = outputProblem(*path)) {
            problem = std::string(option).substr(2) + " '" + *path + "': " + *reason;
            return exitFailure;
        }
    }
    return exitSuccess;
}

bool saveMachineScreenshot(HomeLab& machine, const std::string& path)
{
    const bool mono = !dynamic_cast<Aircomp*>(&machine) && !machine.blurs();
    ScreenOffscreen screen(mono ? 1 : 8, machine.outputWidth, machine.outputHeight);
    if (mono)
        machine.renderMono();
    else
        machine.renderBytes();
    screen.present();
    return saveScreenshot(screen, path);
}

} // namespace tumo
