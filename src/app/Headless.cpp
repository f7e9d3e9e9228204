// The command line and the headless run. Parsing does everything that needs no
// machine (syntax, values, files that must exist, combinations the Aircomp
// cannot serve); the run builds the process's services in start-up order,
// applies the options in a fixed order and reports the first failure of each
// file operation as one line.
#include "app/Headless.h"
#include "app/Application.h"
#include "app/Startup.h"

#include "core/FileInput.h"
#include "core/ReplaceFile.h"
#include "config/CmdLineParser.h"
#include "config/Properties.h"
#include "config/Repository.h"
#include "core/Utf8.h"
#include "debugger/Console.h"
#include "debugger/Monitor.h"
#include "firmware/Firmware.h"
#include "machines/Aircomp.h"
#include "machines/HomeLab.h"
#include "machines/Keyboard.h"
#include "machines/ScreenText.h"
#include "sound/SoundDriverWav.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>
#include <thread>

namespace tumo {

namespace {

// 20,000 microseconds is 20 ms, so a paced run shows 50 frames a second, the rate that the help
// text gives for --frames.
constexpr std::chrono::microseconds framePeriod { 20'000 };
// Longest --type-file: typing it takes days of machine time already.
constexpr size_t typedTextLimit = size_t { 1 } << 20;

// One row serves both the parser and the help. The argument text is printed after the option's
// name, and its being null is what makes the parser refuse "--name=value" and leave the next word
// alone. A new option needs a row here and a branch in parseCommandLine; with the row alone it
// would be accepted and do nothing.
struct OptionInfo {
    const char* name;
    const char* argument; // null for a switch
    const char* help;
};

// The POSIX options, in the order --help lists them.
constexpr OptionInfo optionTable[] = {
    { "headless", nullptr,
        "run without a window and without sound (default: open the window)" },
    { "aircomp", nullptr, "emulate the Aircomp instead of the HomeLab 4 (also -aircomp)" },
    { "tape", "FILE", "attach FILE as the cassette tape (also -tape:FILE)" },
    { "systemrom", "FILE", "HomeLab 4 system ROM image instead of the built-in one (also -systemrom:FILE)" },
    { "charrom", "FILE", "HomeLab 4 character ROM image instead of the built-in one (also -charrom:FILE)" },
    { "settings", "FILE", "keep the settings in the INI file FILE (headless: none are kept otherwise)" },
    { "memory", "64|32|16|8|6|4", "HomeLab 4 memory setup in KB" },
    { "columns", "64|32", "HomeLab 4 screen mode" },
    { "load-snapshot", "FILE", "load the .hls snapshot FILE after boot" },
    { "autostart", "FILE", "load and start the program on the .htp tape FILE" },
    { "play", nullptr, "start the tape's motor" },
    { "record", "FILE", "record the cassette output to FILE (.wav, .htp or a raw image), motor running" },
    { "type", "TEXT",
        "type TEXT on the emulated keyboard after boot (\\n Return, \\\\ a backslash; keys: \\U \\D \\L \\R "
        "cursor, \\I delete left, \\X delete under the cursor, \\T TAB, \\B BREAK, \\N the Reset key)" },
    { "type-file", "FILE", "type the contents of FILE after boot" },
    { "frames", "N", "frames to run, 50 a second (default 250)" },
    { "until-text", "TEXT",
        "stop as soon as the screen shows TEXT (its frame is printed on standard error); exit status 1 if it "
        "never does" },
    { "realtime", nullptr, "run at the machine's real speed (default: as fast as possible)" },
    { "audio", nullptr, "play the sound on the audio device (implies --realtime)" },
    { "audio-wav", "FILE", "write the sound to FILE as a 44,100 Hz 16-bit mono WAV" },
    { "monitor", nullptr, "open the monitor on the terminal before running" },
    { "break", "ADDR", "set a breakpoint at the hexadecimal address ADDR (opens the monitor when hit)" },
    { "screenshot", "FILE", "at the end, save the picture as FILE (.bmp, .gif or .png)" },
    { "save-snapshot", "FILE", "at the end, save a HomeLab 4 snapshot as FILE" },
    { "print-screen", nullptr, "at the end, print the screen as UTF-8 text" },
    { "help", nullptr, "show this help and exit" },
    { "version", nullptr, "show the version and exit" },
};

// The match is exact and case-sensitive, so "--Tape" and "--tap" are both unknown. The pointer
// returned refers to the constant table and stays valid; null means there is no such option.
const OptionInfo* findOption(std::string_view name)
{
    for (const OptionInfo& option : optionTable)
        if (name == option.name)
            return &option;
    return nullptr;
}

std::string lowerCase(std::string_view text)
{
    std::string folded(text);
    // The cast to unsigned char matters: std::tolower is undefined for negative values, and bytes
    // above 0x7F in a file name can be negative as plain char.
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The extension must be passed in lower case with its dot, since just the name's end is folded:
// "GAME.HTP" matches ".htp". The size test is strict, so a file called just ".htp" has no
// extension here, and the substr after it cannot start before the beginning of the name.
bool hasExtension(std::string_view path, std::string_view extension)
{
    const std::string name = std::filesystem::path(path).filename().string();
    return name.size() > extension.size()
        && lowerCase(std::string_view(name).substr(name.size() - extension.size())) == extension;
}

// The text of --type: \n stands for Return and \\ for a backslash, so that a
// whole dialogue fits in one shell word; \U \D \L \R, \I, \X, \T and \B press
// the cursor, delete, TAB and BREAK keys, \N the Reset key (the NMI).
std::u32string unescape(const std::u32string& text)
{
    static constexpr std::pair<char32_t, char32_t> escapes[] = {
        { U'n', U'\n' }, { U'\\', U'\\' }, { U'U', typistUp }, { U'D', typistDown }, { U'L', typistLeft },
        { U'R', typistRight }, { U'I', typistDeleteLeft }, { U'X', typistDeleteUnder }, { U'T', typistTab },
        { U'B', typistBreak }, { U'N', typistReset },
    };
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // The bound on i + 1 keeps a backslash at the very end from reading past the text; it is
        // then copied as it stands. A backslash before a character that is not in the table is
        // also kept, and that character is handled on the next pass.
        const auto* escape = text[i] == U'\\' && i + 1 < text.size()
            ? std::find_if(std::begin(escapes), std::end(escapes),
                [&](const auto& entry) { return entry.first == text[i + 1]; })
            : std::end(escapes);
        if (escape != std::end(escapes)) {
            out.push_back(escape->second);
            // The extra step consumes the escaped character as well. Two backslashes followed by n
            // therefore give one backslash and a plain n, not a backslash and a Return.
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<int> parseNumber(std::string_view text)
{
    // Nine digits at most keep the sum inside an int: 999,999,999 is below 2,147,483,647, so the
    // multiplication below cannot overflow. Signs and spaces fail the digit test, which also rules
    // out negative counts.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The parser's text for one option: the value in double quotes, so that spaces
// and option markers inside a file name stay part of it.
bool quotedOption(std::string_view key, std::string_view value, std::string& text, std::string& error)
{
    // The quotes put around the value are its delimiters, so one inside it would end it early. The
    // text is left untouched on failure.
    if (value.find('"') != std::string_view::npos) {
        error = "file name '" + std::string(value)
            + "' holds a double quote, which the command line cannot carry";
        return false;
    }
    // Each option starts with a space, so pieces can be appended in any number. Key tape and value
    // "my file" add -tape:"my file" to the text.
    text += " -" + std::string(key) + ":\"" + std::string(value) + "\"";
    return true;
}

} // namespace

// Returns false with one line in error at the first problem; options may be partly filled by then
// and should not be used. Checks that depend on several options wait until the loop has ended, so
// the order in which options are written does not matter to them.
bool parseCommandLine(std::span<const char* const> arguments, HeadlessOptions& options, std::string& error)
{
    bool aircomp = false;
    bool onlyFiles = false;
    bool tapeGiven = false;
    // (what asked for it, file) for every file that must exist.
    std::vector<std::pair<std::string, std::string>> inputs;
    // Options the Aircomp cannot serve, as they were written.
    std::vector<std::string> homeLabOnly;
    std::string typedOption; // the option that gave the typed text, for its error line

    // Sorts a file given without an option by its extension. Just the last branch goes through the
    // parser text and counts as a tape, so a bare .htp file does not satisfy --play.
    auto bareFile = [&](const std::string& path) {
        if (hasExtension(path, ".htp")) {
            options.autostart = path;
        } else if (hasExtension(path, ".hls")) {
            options.loadSnapshot = path;
        } else {
            if (!quotedOption("tape", path, options.parserText, error))
                return false;
            tapeGiven = true;
        }
        // The word "file" is a marker, not an option name: the existence check at the end
        // recognises it and leaves the option out of its error line.
        inputs.emplace_back("file", path);
        homeLabOnly.push_back("'" + path + "'");
        return true;
    };

    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string argument = arguments[index];
        // An empty argument must be caught by this branch before argument[0] is looked at. A lone
        // "-" ends up here too, which guarantees a second character for the argument[1] test
        // further down. After "--", a name such as "-x.htp" is taken as a file, but "-" alone and
        // an empty argument are still refused.
        if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
            if (argument == "-" || argument.empty()) {
                error = "unknown option '" + argument + "'";
                return false;
            }
            if (!bareFile(argument))
                return false;
            continue;
        }
        if (argument == "--") {
            onlyFiles = true;
            continue;
        }

        if (argument[1] != '-') {
            // -key or -key:value, as the command-line parser reads them.
            const size_t colon = argument.find(':');
            // The key ends at the first colon, and later colons belong to the value: "-Tape:a:b"
            // gives the key "tape" and the value "a:b". For that argument the colon is at index 5,
            // so the key is 4 characters from index 1.
            const std::string key
                = lowerCase(argument.substr(1, colon == std::string::npos ? std::string::npos : colon - 1));
            const std::string value = colon == std::string::npos ? std::string() : argument.substr(colon + 1);
            if (key != "aircomp" && key != "tape" && key != "systemrom" && key != "charrom") {
                error = "unknown option '" + argument + "'";
                return false;
            }
            if (key == "aircomp") {
                aircomp = true;
                options.parserText += " -aircomp";
                continue;
            }
            // A value the shell has already unquoted gets its quotes back.
            const size_t before = options.parserText.size();
            if (value.find('"') == std::string::npos && value.find(' ') != std::string::npos) {
                if (!quotedOption(key, value, options.parserText, error))
                    return false;
            } else {
                options.parserText += " " + argument;
            }
            // The file checked is the one the machine will open: the value as
            // the command-line parser reads this option, quotes and all.
            const CmdLineParser probe(std::string_view(options.parserText).substr(before), false);
            const char* parsed = probe.value(key);
            const std::string unquoted = parsed ? parsed : "";
            // The limit is inclusive of pathCapacity itself: a path of exactly that many bytes is
            // refused, and the longest accepted has one byte less. The tape is exempt from it,
            // here and in the --tape branch.
            if (key != "tape" && unquoted.size() >= pathCapacity) {
                error = "option '-" + key + "': the path is longer than " + std::to_string(pathCapacity - 1) + " bytes";
                return false;
            }
            // An option that yields no value stays in the parser text but adds no file to check,
            // does not count as a tape and does not conflict with the Aircomp.
            if (!unquoted.empty()) {
                inputs.emplace_back("-" + key, unquoted);
                homeLabOnly.push_back("-" + key);
                tapeGiven = tapeGiven || key == "tape";
            }
            continue;
        }

        const size_t equals = argument.find('=');
        // For "--frames=10" the equals sign is at index 8, so the name is the 6 characters from
        // index 2. Just the first equals sign splits, so a value may contain more of them.
        const std::string name
            = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        const std::string spelled = "--" + name;
        const OptionInfo* option = findOption(name);
        if (!option) {
            error = "unknown option '" + spelled + "'";
            return false;
        }
        std::string value;
        if (option->argument) {
            if (equals != std::string::npos) {
                value = argument.substr(equals + 1);
            } else if (index + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like: in "--type -x" the text typed
                // is "-x". Advancing index here keeps the loop from reading the value again as an
                // option.
                value = arguments[++index];
            } else {
                error = "option '" + spelled + "' needs a value (" + option->argument + ")";
                return false;
            }
        } else if (equals != std::string::npos) {
            error = "option '" + spelled + "' takes no value";
            return false;
        }

        // Returns false so that a branch can set the error and leave parsing in one statement, as
        // in return bad(...).
        auto bad = [&](const std::string& why) {
            error = "option '" + spelled + "': " + why;
            return false;
        };
        // Just notes the file; whether it can be used is tested after the loop, once --help and
        // --version have had their chance to end parsing.
        auto needsFile = [&]() {
            if (value.empty())
                return bad("needs a file name");
            inputs.emplace_back(spelled, value);
            return true;
        };

        if (name == "help") {
            options.help = true;
        } else if (name == "version") {
            options.version = true;
        } else if (name == "headless") {
            options.headless = true;
        } else if (name == "aircomp") {
            aircomp = true;
            // The local flag serves the checks in this function, while the parser text carries the
            // choice to the run, where the machine is built from it. Both spellings of the option
            // have to set both.
            options.parserText += " -aircomp";
        } else if (name == "tape" || name == "systemrom" || name == "charrom") {
            if (name != "tape" && value.size() >= pathCapacity)
                return bad("the path is longer than " + std::to_string(pathCapacity - 1) + " bytes");
            if (!needsFile() || !quotedOption(name, value, options.parserText, error))
                return false;
            tapeGiven = tapeGiven || name == "tape";
            homeLabOnly.push_back(spelled);
        } else if (name == "settings") {
            if (value.empty())
                return bad("needs a file name");
            options.settingsFile = value;
        } else if (name == "memory") {
            static constexpr std::pair<const char*, int> setups[] = {
                { "64", HomeLab::setup64k },
                { "32", HomeLab::setup32k },
                { "16", HomeLab::setup16k },
                { "8", HomeLab::setup8k },
                { "6", HomeLab::setup6k },
                { "4", HomeLab::setup4k },
            };
            // The value is compared as text, so "064" or "64K" is refused even though a number
            // could be read from it.
            auto found = std::find_if(std::begin(setups), std::end(setups),
                [&](const auto& setup) { return value == setup.first; });
            if (found == std::end(setups))
                return bad("'" + value + "' is not one of 64, 32, 16, 8, 6, 4");
            options.memorySetup = found->second;
            homeLabOnly.push_back(spelled);
        } else if (name == "columns") {
            if (value != "64" && value != "32")
                return bad("'" + value + "' is not 64 or 32");
            options.columns = value == "64" ? 64 : 32;
            homeLabOnly.push_back(spelled);
        } else if (name == "load-snapshot") {
            if (!needsFile())
                return false;
            options.loadSnapshot = value;
            homeLabOnly.push_back(spelled);
        } else if (name == "autostart") {
            if (!needsFile())
                return false;
            if (!hasExtension(value, ".htp"))
                return bad("'" + value + "' is not an .htp file");
            options.autostart = value;
            homeLabOnly.push_back(spelled);
        } else if (name == "play") {
            options.play = true;
            homeLabOnly.push_back(spelled);
        } else if (name == "record") {
            if (value.empty())
                return bad("needs a file name");
            options.record = value;
            homeLabOnly.push_back(spelled);
        } else if (name == "type" || name == "type-file") {
            std::string bytes = value;
            if (name == "type-file") {
                if (!needsFile())
                    return false;
                std::vector<uint8_t> content;
                std::string reason;
                // This file is read during parsing, unlike the other inputs, because its
                // characters must be known before they can be checked against the keyboard.
                if (!readInput(value, typedTextLimit, content, reason))
                    return bad("'" + value + "': " + reason);
                bytes.assign(content.begin(), content.end());
            }
            std::u32string text;
            if (!decodeUtf8(bytes, text))
                return bad("the text is not UTF-8");
            // Escapes are a feature of --type alone; a backslash in a file is typed as a
            // backslash.
            if (name == "type")
                text = unescape(text);
            // Appending lets several --type and --type-file options form one text, in the order
            // they were given.
            options.typed += text;
            options.typing = true;
            typedOption = spelled;
        } else if (name == "frames") {
            auto frames = parseNumber(value);
            if (!frames)
                return bad("'" + value + "' is not a number of frames");
            options.frames = *frames;
            // The count by itself cannot tell whether it was given or is the default, since a user
            // may ask for the default number. This flag keeps the two apart.
            options.framesGiven = true;
        } else if (name == "until-text") {
            if (value.empty())
                return bad("needs a text");
            options.untilGiven = true;
            options.untilText = value;
        } else if (name == "realtime") {
            options.realtime = true;
        } else if (name == "audio") {
            options.audio = true;
        } else if (name == "audio-wav") {
            if (value.empty())
                return bad("needs a file name");
            options.audioWav = value;
        } else if (name == "monitor") {
            options.monitor = true;
        } else if (name == "break") {
            // The length is tested first: four hexadecimal digits reach at most FFFF, 65,535, so
            // the cast to uint16_t below loses nothing.
            auto address = value.size() <= 4 ? Monitor::hexValue(value) : std::nullopt;
            if (!address)
                return bad("'" + value + "' is not a hexadecimal address 0000-FFFF");
            options.breakpoints.push_back(static_cast<uint16_t>(*address));
        } else if (name == "screenshot") {
            if (value.empty())
                return bad("needs a file name");
            if (!hasExtension(value, ".bmp") && !hasExtension(value, ".gif") && !hasExtension(value, ".png"))
                return bad("'" + value + "' is not a .bmp, .gif or .png file");
            options.screenshot = value;
        } else if (name == "save-snapshot") {
            if (value.empty())
                return bad("needs a file name");
            options.saveSnapshot = value;
            homeLabOnly.push_back(spelled);
        } else if (name == "print-screen") {
            options.printScreen = true;
        }
    }

    // Leaves before the checks on combinations, keyboard and input files, so help is available
    // even when those would fail. Errors met inside the loop still come first.
    if (options.help || options.version)
        return true;
    // Must follow the loop, since --aircomp may come after the option it conflicts with. The entry
    // reported is the first one written on the command line.
    if (aircomp && !homeLabOnly.empty()) {
        error = homeLabOnly.front() + " is for the HomeLab 4; the Aircomp has no such device or setting";
        return false;
    }
    // Typed text is checked against the keyboard of the machine it goes to.
    Input probe(keyboardSize);
    KeyboardTypist checker(probe, aircomp ? aircompTypistLayout : homeLabTypistLayout);
    // Characters are tried one at a time on a scratch keyboard so that the error can name the one
    // without a key. The run relies on this check when it ignores the typist's result.
    for (char32_t character : options.typed)
        if (!checker.type(std::u32string(1, character))) {
            error = "option '" + typedOption + "': '" + toUtf8({ &character, 1 }) + "' has no key on the "
                + (aircomp ? "Aircomp" : "HomeLab 4") + " keyboard";
            return false;
        }
    if (options.play && !tapeGiven) {
        error = "option '--play' needs a tape (--tape FILE)";
        return false;
    }
    if (!options.record.empty() && tapeGiven) {
        error = "option '--record': the machine has one cassette recorder; give --tape or --record";
        return false;
    }
    if (options.audio && !options.audioWav.empty()) {
        error = "options '--audio' and '--audio-wav' cannot be combined: the sound goes to one driver";
        return false;
    }
    // Files are checked in the order they were given, and the first problem ends parsing. A file
    // whose option was later overridden by another is still checked.
    for (const auto& [what, path] : inputs) {
        if (auto reason = inputProblem(path)) {
            error = what == "file" ? "'" + path + "': " + *reason
                                   : "option '" + what + "': '" + path + "': " + *reason;
            return false;
        }
    }
    return true;
}

std::string usageText()
{
    std::string text
        = "Usage: tumo [OPTION]... [FILE]\n"
          "Emulates the HomeLab 4 (or the Aircomp). A FILE ending in .htp is autostarted, one in .hls\n"
          "is loaded as a snapshot, any other is attached as the tape. Without --headless the window\n"
          "opens; the scripting options work there too, and without --frames it runs until closed.\n\n";
    for (const OptionInfo& option : optionTable) {
        std::string left = std::string("  --") + option.name;
        if (option.argument)
            left += std::string(" ") + option.argument;
        // Pads the left column to 28 characters so that the help texts line up: "  --help" is 8
        // long and gets 20 spaces. The size plus one keeps at least one space after an entry that
        // would fill the column.
        left.resize(std::max<size_t>(left.size() + 1, 28), ' ');
        text += left + option.help + "\n";
    }
    text += "\nExit status: 0 on success, 1 when a file operation fails or --until-text never matches,\n"
            "2 for a malformed command line, a missing file, two outputs naming one file or a\n"
            "settings file that holds none of the program's settings.\n";
    return text;
}

// Each row ends in a newline, so a search text without one is not found where it runs over from
// one screen row to the next. The result is used both for that search and for --print-screen.
std::string screenText(Machine& machine)
{
    std::string text;
    if (auto* aircomp = dynamic_cast<Aircomp*>(&machine)) {
        std::span<const uint8_t> cells(aircomp->aircompVideo().storage(0), 0x400);
        for (int row = 0; row < 25; ++row)
            text += aircompRowText(cells, row) + "\n";
        return text;
    }
    // The reference cast throws std::bad_cast if the machine is neither of the two kinds, so a
    // third kind would need its own branch above.
    auto& homeLab = dynamic_cast<HomeLab&>(machine);
    std::span<const uint8_t> cells(homeLab.video().storage(0), HomeLabVideoRam::cellCount);
    for (int row = 0; row < 32; ++row)
        text += homeLabRowText(cells, row, homeLab.screenMode() != 0) + "\n";
    return text;
}

int runHeadless(const HeadlessOptions& options, const HeadlessHost& host)
{
    // Prints the line and hands back exitFailure, so callers can return it directly or store it as
    // the status and carry on with the run.
    auto fail = [&](const std::string& line) {
        std::fprintf(host.err, "tumo: %s\n", line.c_str());
        return exitFailure;
    };
    // Output that did not arrive is a failure, as with the standard tools.
    auto delivered = [&](int status) {
        std::string reason;
        // A failed flush replaces the status passed in, so even a successful run ends in failure
        // when its output was lost.
        return flushedCleanly(host.out, reason) ? status : fail("standard output: " + reason);
    };
    if (options.help) {
        std::fputs(usageText().c_str(), host.out);
        return delivered(exitSuccess);
    }
    if (options.version) {
        std::fprintf(host.out, "Tumo %s (firmware %.*s)\n", host.version.c_str(),
            static_cast<int>(firmware::version.size()), firmware::version.data());
        return delivered(exitSuccess);
    }
    // The failure of a machine operation, with the reason it logged when there is one.
    auto failed = [&](const std::string& what, size_t mark, const char* fallback) {
        return fail(failureLine(what, mark, fallback));
    };

    std::string problem;
    // The status from checkOutputs is returned, not the one from fail, which is called just to
    // print. This happens before a service is created or an output opened.
    if (const int status = checkOutputs(options, problem); status != exitSuccess) {
        fail(problem);
        return status;
    }

    // The process's services, in the order of start-up: the settings store, the
    // application's own setting, the command line, the keyboard, the machine.
    std::unique_ptr<Repository> store;
    if (options.settingsFile.empty()) {
        store = std::make_unique<RepositoryMemory>(programTitle);
    } else {
        // The mark is taken before the operation so that the failure line can draw on what was
        // logged from here on. The same pairing is used for the sound file.
        const size_t mark = logMark();
        if (host.openSettings)
            store = host.openSettings(options.settingsFile);
        // The file named is not one the program may use: a malformed command line.
        if (!store && failed("settings file '" + options.settingsFile + "'", mark, "cannot be used"))
            return exitUsage;
    }
    PropInt<pnSaveSettingsOnExit, 1> saveSettingsOnExit;
    CmdLineParser parser(options.parserText, false);
    Keyboard keyboard(keyboardSize);

    // Declared before the machine on purpose: the machine receives raw pointers to these drivers
    // and to the keyboard, and locals are destroyed in reverse order, so those objects outlive it.
    // Moving them below the machine would leave it with dangling pointers while it is torn down.
    std::unique_ptr<SoundDriver> audio;
    std::unique_ptr<SoundDriverWav> wav;
    std::unique_ptr<HomeLab> machine = buildMachine(parser, &keyboard);

    const bool paced = options.realtime || options.audio;
    if (options.audio) {
        if (host.openAudio)
            audio = host.openAudio();
        // A missing audio device is reported but is not a failure; the run goes on at real speed.
        // A sound file that cannot be started, by contrast, ends the run, because it is an output
        // that was asked for.
        if (!audio || !audio->isActive())
            std::fprintf(host.err, "tumo: no audio device could be opened; running without sound\n");
        machine->setSoundDriver(audio.get());
    } else if (!options.audioWav.empty()) {
        wav = std::make_unique<SoundDriverWav>(options.audioWav);
        const size_t mark = logMark();
        if (!wav->start())
            return failed("sound file '" + options.audioWav + "'", mark, "cannot be written");
        machine->setSoundDriver(wav.get());
    }

    auto due = std::chrono::steady_clock::now();
    // Runs one frame, first waiting for its deadline when paced. Deadlines advance by a fixed step
    // from the start, not from the end of the last frame, so small delays do not add up: after a
    // frame that took 25 ms, the next follows at once and the one after it waits less. The typist
    // acts before the machine runs, so a key it changes counts in the same frame.
    auto advance = [&](KeyboardTypist* typist) {
        if (paced) {
            std::this_thread::sleep_until(due);
            due += framePeriod;
        }
        if (typist)
            typist->frame();
        machine->runFrame(false);
    };

    // Comes before the startup files, whose opening may boot the machine through the callback
    // below, so that the boot already runs with these options.
    applyMachineOptions(options, *machine);

    StartupFiles files;
    // Boots without typing. Frames run here are outside the --frames budget and the count that is
    // reported, because framesRun starts later.
    auto boot = [&]() {
        for (int frame = 0; frame < bootFrames; ++frame)
            advance(nullptr);
    };
    if (!openStartupFiles(options, parser, *machine, boot, files, problem))
        return fail(problem);

    KeyboardTypist typist(keyboard, typistLayout(*machine));
    // The handler holds a reference to the local machine pointer, which is declared earlier and
    // therefore outlives the typist.
    typist.setResetHandler([&machine]() { machine->reset(); });
    if (options.typing)
        (void)typist.type(options.typed); // every character was checked while parsing
    // If the machine has already booted, typing starts with the first frame of the main loop.
    // Otherwise the boot takes the first bootFrames frames of that loop, and a --frames value no
    // larger than that ends the run before a key is typed.
    const int typingStart = files.booted ? 0 : bootFrames;

    std::unique_ptr<Monitor> monitor;
    // Breakpoints need a monitor to open when they are hit, so one is created for them too, but it
    // is entered before the run just for --monitor. It is declared after the machine it points to
    // and so is destroyed first.
    if (options.monitor || !options.breakpoints.empty()) {
        monitor = std::make_unique<Monitor>(
            std::make_unique<ConsoleStdio>(stdin, host.out), machine.get(), machine->cpu());
        for (uint16_t address : options.breakpoints)
            (void)monitor->breakpoints().addBreakpoint(address, *monitor, *machine->cpu());
        if (options.monitor)
            monitor->enter(nullptr);
    }

    auto shows = [&]() { return screenText(*machine).find(options.untilText) != std::string::npos; };
    // Tested once before the loop, so a text already on the screen, for example from a snapshot,
    // ends the run at frame 0.
    bool found = options.untilGiven && shows();
    int framesRun = 0;
    // The increment comes before the test of found, so the count includes the frame that brought
    // the match: a text that appears during the first frame is reported at frame 1.
    for (; framesRun < options.frames && !found; ++framesRun) {
        advance(options.typing && framesRun >= typingStart ? &typist : nullptr);
        found = options.untilGiven && shows();
    }
    // Goes to the error stream so that it does not mix with the screen text that --print-screen
    // writes to the output stream.
    if (found) // the frame tells how long the machine took, e.g. for a benchmark
        std::fprintf(
            host.err, "tumo: the screen showed '%s' at frame %d\n", options.untilText.c_str(), framesRun);

    int status = exitSuccess;
    // Sets the status without returning: the outputs below are still written, so a screenshot can
    // show what the screen held instead of the expected text.
    if (options.untilGiven && !found)
        status = fail("the screen did not show '" + options.untilText + "' within "
            + std::to_string(options.frames) + " frames");

    // The callback prints each line it is given, while the status comes from the result alone. A
    // success here leaves an earlier failure in place.
    if (!writeRunOutputs(options, *machine, wav.get(), files, [&](const std::string& line) { fail(line); }))
        status = exitFailure;
    if (options.printScreen)
        std::fputs(screenText(*machine).c_str(), host.out);
    // The order of the conditions matters, as saveAll runs just when a settings file was named and
    // the property is not zero. Without a named file there is nothing to write to.
    if (!options.settingsFile.empty() && saveSettingsOnExit.value() && !saveAll())
        status = fail("settings file '" + options.settingsFile + "': cannot be written");
    // Must stay last, since the flush has to cover the screen text printed above.
    return delivered(status);
}

} // namespace tumo
