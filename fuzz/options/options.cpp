// Fuzzes the program's option handling: any argument list must parse or be
// refused with one line, and what parses must hold together.
//
// Input: the arguments, separated by zero bytes. The process works in a scratch
// folder of its own holding one file of each kind the options take and a
// folder; a '/' in an argument becomes '_', so every name stays inside it and
// no run reads a device or a file of the system.
//
// Checked: a refusal is one non-empty line (unless an argument holds a line
// break, which the message quotes); an accepted list names only readable
// files, in whichever form it named them, and the numbers are in range.
#include "../FuzzCheck.h"
#include "../FuzzFile.h"
#include "app/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

using namespace tumo;
using fuzz::check;

namespace {

constexpr size_t maxArguments = 32;

bool readable(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return false;
    return std::ifstream(path, std::ios::binary).good();
}

// Made once: the scratch folder, entered, and its files.
struct ScratchFolder {
    ScratchFolder()
    {
        const char* names[]
            = { "a.htp", "b.hls", "c.wav", "d.raw", "rom.bin", "t.txt", "with space.htp", "q\"uote.wav" };
        for (const char* name : names)
            std::ofstream(name, std::ios::binary) << "10 PRINT 1\n";
        std::filesystem::create_directory("dir");
    }
    fuzz::FuzzFolder folder { "options" };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const ScratchFolder scratch;

    std::vector<std::string> words(1);
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\0') {
            if (words.size() == maxArguments)
                break;
            words.emplace_back();
        } else {
            words.back().push_back(c == '/' ? '_' : c);
        }
    }
    std::vector<const char*> arguments;
    bool lineBreakGiven = false;
    for (const std::string& word : words) {
        arguments.push_back(word.c_str());
        lineBreakGiven = lineBreakGiven || word.find('\n') != std::string::npos;
    }

    RunOptions options;
    std::string error;
    if (!parseCommandLine(arguments, options, error)) {
        // Names and values are quoted as given, so only they can bring a line break.
        check(!error.empty() && (error.find('\n') == std::string::npos || lineBreakGiven));
        return 0;
    }
    check(error.empty());
    if (options.help || options.version)
        return 0;

    check(options.frames >= 0);
    check(options.memorySetup >= -1 && options.memorySetup <= 6);
    check(options.columns == 0 || options.columns == 32 || options.columns == 64);
    for (const std::string* file : { &options.loadSnapshot, &options.autostart, &options.tape })
        check(file->empty() || readable(*file));
    for (const std::optional<std::string>* rom : { &options.systemRom, &options.characterRom })
        check(!*rom || (*rom)->empty() || readable(**rom));
    return 0;
}
