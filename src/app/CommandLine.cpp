// The option table and the parser around it. An option's entry parses its value
// and puts its effect into the run's options; what concerns several options
// (the files that must exist, the Aircomp's refusals, the typed text's keys)
// is checked once all are read.
#include "app/CommandLine.h"

#include "config/CmdLineParser.h"
#include "core/FileInput.h"
#include "core/FileName.h"
#include "core/Utf8.h"
#include "debugger/Monitor.h"
#include "machines/HomeLab.h"
#include "machines/KeyTables.h"
#include "machines/KeyboardTypist.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

namespace tumo {

namespace {

// Longest --type-file: typing it takes days of machine time already.
constexpr size_t typedTextLimit = size_t { 1 } << 20;

// What parsing one argument list gathers besides the options themselves.
struct Parse {
    explicit Parse(RunOptions& parsed)
        : options(parsed)
    {
    }

    RunOptions& options;
    std::string error;
    bool tapeGiven = false;
    // (what asked for it, file) for every file that must exist.
    std::vector<std::pair<std::string, std::string>> inputs;
    // Options the Aircomp cannot serve, as they were written.
    std::vector<std::string> homeLabOnly;
    std::vector<std::string> typedOptions; // the option of each step, for an error line
    std::string spelled; // the option being parsed, as written

    // A refusal of the option being parsed.
    bool bad(const std::string& why)
    {
        error = "option '" + spelled + "': " + why;
        return false;
    }
    // value names a file the run reads.
    bool needsFile(const std::string& value)
    {
        if (value.empty())
            return bad("needs a file name");
        inputs.emplace_back(spelled, value);
        return true;
    }
    bool needsName(const std::string& value) { return !value.empty() || bad("needs a file name"); }
};

std::string lowerCase(std::string_view text)
{
    std::string folded(text);
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

// The text of --type: \n stands for Return and \\ for a backslash, so that a
// whole dialogue fits in one shell word; \U \D \L \R, \I, \X, \T and \B press
// the cursor, delete, TAB and BREAK keys, \N the Reset key (the NMI).
std::u32string unescape(const std::u32string& text)
{
    static constexpr std::pair<char32_t, char32_t> escapes[] = {
        { U'n', U'\n' },
        { U'\\', U'\\' },
        { U'U', typistUp },
        { U'D', typistDown },
        { U'L', typistLeft },
        { U'R', typistRight },
        { U'I', typistDeleteLeft },
        { U'X', typistDeleteUnder },
        { U'T', typistTab },
        { U'B', typistBreak },
        { U'N', typistReset },
    };
    std::u32string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto* escape = text[i] == U'\\' && i + 1 < text.size()
            ? std::find_if(std::begin(escapes), std::end(escapes),
                [&](const auto& entry) { return entry.first == text[i + 1]; })
            : std::end(escapes);
        if (escape != std::end(escapes)) {
            out.push_back(escape->second);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

std::optional<int> parseNumber(std::string_view text)
{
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

// The tape, a ROM or the character set, by any of their options.
bool machineFile(Parse& parse, const std::string& value, std::string_view key)
{
    if (!parse.needsFile(value))
        return false;
    RunOptions& options = parse.options;
    if (key == "tape") {
        options.tape = value;
        parse.tapeGiven = true;
    } else {
        (key == "systemrom" ? options.systemRom : options.characterRom) = value;
    }
    parse.homeLabOnly.push_back(parse.spelled);
    return true;
}

// Typed text, from the option itself or from a file.
bool typedText(Parse& parse, const std::string& value, bool fromFile)
{
    std::string bytes = value;
    if (fromFile) {
        if (!parse.needsFile(value))
            return false;
        std::vector<uint8_t> content;
        if (Result read = readInput(value, typedTextLimit, content); !read)
            return parse.bad("'" + value + "': " + read.reason());
        bytes.assign(content.begin(), content.end());
    }
    std::u32string text;
    if (!decodeUtf8(bytes, text))
        return parse.bad("the text is not UTF-8");
    ScriptStep step;
    step.typed = fromFile ? text : unescape(text);
    parse.options.script.push_back(step);
    parse.typedOptions.push_back(parse.spelled);
    return true;
}

// One option: its name, its argument's placeholder (null for a switch), its
// help line, and its parse and effect. An entry's function gets the value (empty
// for a switch) and refuses it through Parse::bad.
struct OptionEntry {
    const char* name;
    const char* argument;
    const char* help;
    bool (*apply)(Parse& parse, const std::string& value);
};

// The POSIX options, in the order --help lists them.
const OptionEntry optionTable[] = {
    { "headless", nullptr, "run without a window and without sound (default: open the window)",
        [](Parse& parse, const std::string&) { return parse.options.headless = true; } },
    { "aircomp", nullptr, "emulate the Aircomp instead of the HomeLab 4 (also -aircomp)",
        [](Parse& parse, const std::string&) { return parse.options.aircomp = true; } },
    { "tape", "FILE", "attach FILE as the cassette tape (also -tape:FILE)",
        [](Parse& parse, const std::string& value) { return machineFile(parse, value, "tape"); } },
    { "systemrom", "FILE",
        "HomeLab 4 system ROM image instead of the stored or built-in one (also -systemrom:FILE)",
        [](Parse& parse, const std::string& value) { return machineFile(parse, value, "systemrom"); } },
    { "charrom", "FILE",
        "HomeLab 4 character ROM image instead of the stored or built-in one (also -charrom:FILE)",
        [](Parse& parse, const std::string& value) { return machineFile(parse, value, "charrom"); } },
    { "settings", "FILE", "keep the settings in the INI file FILE (headless: none are kept otherwise)",
        [](Parse& parse, const std::string& value) {
            parse.options.settingsFile = value;
            return parse.needsName(value);
        } },
    { "memory", "64|32|16|8|6|4", "HomeLab 4 memory setup in KB, for this run",
        [](Parse& parse, const std::string& value) {
            static constexpr std::pair<const char*, int> setups[] = {
                { "64", HomeLab::setup64k },
                { "32", HomeLab::setup32k },
                { "16", HomeLab::setup16k },
                { "8", HomeLab::setup8k },
                { "6", HomeLab::setup6k },
                { "4", HomeLab::setup4k },
            };
            auto found = std::find_if(std::begin(setups), std::end(setups),
                [&](const auto& setup) { return value == setup.first; });
            if (found == std::end(setups))
                return parse.bad("'" + value + "' is not one of 64, 32, 16, 8, 6, 4");
            parse.options.memorySetup = found->second;
            parse.homeLabOnly.push_back(parse.spelled);
            return true;
        } },
    { "columns", "64|32", "HomeLab 4 screen mode, for this run",
        [](Parse& parse, const std::string& value) {
            if (value != "64" && value != "32")
                return parse.bad("'" + value + "' is not 64 or 32");
            parse.options.columns = value == "64" ? 64 : 32;
            parse.homeLabOnly.push_back(parse.spelled);
            return true;
        } },
    { "load-snapshot", "FILE", "load the .hls snapshot FILE after boot",
        [](Parse& parse, const std::string& value) {
            parse.options.loadSnapshot = value;
            parse.homeLabOnly.push_back(parse.spelled);
            return parse.needsFile(value);
        } },
    { "autostart", "FILE", "load and start the program on the .htp tape FILE",
        [](Parse& parse, const std::string& value) {
            if (!parse.needsFile(value))
                return false;
            if (!hasExtension(value, ".htp"))
                return parse.bad("'" + value + "' is not an .htp file");
            parse.options.autostart = value;
            parse.homeLabOnly.push_back(parse.spelled);
            return true;
        } },
    { "play", nullptr, "start the tape's motor",
        [](Parse& parse, const std::string&) {
            parse.options.play = true;
            parse.homeLabOnly.push_back(parse.spelled);
            return true;
        } },
    { "record", "FILE", "record the cassette output to FILE (.wav, .htp or a raw image), motor running",
        [](Parse& parse, const std::string& value) {
            parse.options.record = value;
            parse.homeLabOnly.push_back(parse.spelled);
            return parse.needsName(value);
        } },
    { "type", "TEXT",
        "type TEXT on the emulated keyboard after boot, each key once the machine reads it (\\n Return, \\\\ "
        "a backslash; keys: \\U \\D \\L \\R cursor, \\I delete left, \\X delete under the cursor, \\T TAB, "
        "\\B BREAK, \\N the Reset key)",
        [](Parse& parse, const std::string& value) { return typedText(parse, value, false); } },
    { "type-file", "FILE", "type the contents of FILE as --type does",
        [](Parse& parse, const std::string& value) { return typedText(parse, value, true); } },
    { "wait-text", "TEXT",
        "before typing what follows, wait until the screen shows TEXT (after where the wait before matched); "
        "exit status 1 if it never does",
        [](Parse& parse, const std::string& value) {
            if (value.empty())
                return parse.bad("needs a text");
            ScriptStep step;
            step.kind = ScriptStep::Kind::wait;
            step.shown = value;
            parse.options.script.push_back(step);
            parse.typedOptions.push_back(parse.spelled);
            return true;
        } },
    { "frames", "N", "frames to run, 50 a second (default 250)",
        [](Parse& parse, const std::string& value) {
            auto frames = parseNumber(value);
            if (!frames)
                return parse.bad("'" + value + "' is not a number of frames");
            parse.options.frames = *frames;
            parse.options.framesGiven = true;
            return true;
        } },
    { "until-text", "TEXT",
        "stop as soon as the screen shows TEXT (its frame is printed on standard error); exit status 1 if it "
        "never does",
        [](Parse& parse, const std::string& value) {
            if (value.empty())
                return parse.bad("needs a text");
            parse.options.untilGiven = true;
            parse.options.untilText = value;
            return true;
        } },
    { "realtime", nullptr, "run at the machine's real speed (default: as fast as possible)",
        [](Parse& parse, const std::string&) { return parse.options.realtime = true; } },
    { "audio", nullptr, "play the sound on the audio device (implies --realtime)",
        [](Parse& parse, const std::string&) { return parse.options.audio = true; } },
    { "audio-wav", "FILE", "write the sound to FILE as a 44,100 Hz 16-bit mono WAV",
        [](Parse& parse, const std::string& value) {
            parse.options.audioWav = value;
            return parse.needsName(value);
        } },
    { "monitor", nullptr, "open the monitor on the terminal before running",
        [](Parse& parse, const std::string&) { return parse.options.monitor = true; } },
    { "break", "ADDR", "set a breakpoint at the hexadecimal address ADDR (opens the monitor when hit)",
        [](Parse& parse, const std::string& value) {
            auto address = value.size() <= 4 ? Monitor::hexValue(value) : std::nullopt;
            if (!address)
                return parse.bad("'" + value + "' is not a hexadecimal address 0000-FFFF");
            parse.options.breakpoints.push_back(static_cast<uint16_t>(*address));
            return true;
        } },
    { "history", nullptr, "keep the last minute of the run for stepping back (the window keeps it anyway)",
        [](Parse& parse, const std::string&) { return parse.options.history = true; } },
    { "step-back", "SECONDS",
        "a script step: go back SECONDS (1-60) in the run's history, which then runs on from there",
        [](Parse& parse, const std::string& value) {
            auto seconds = parseNumber(value);
            if (!seconds || *seconds < 1 || *seconds > 60)
                return parse.bad("'" + value + "' is not a number of seconds from 1 to 60");
            ScriptStep step;
            step.kind = ScriptStep::Kind::back;
            step.seconds = *seconds;
            parse.options.script.push_back(step);
            parse.typedOptions.push_back(parse.spelled);
            parse.options.history = true;
            return true;
        } },
    { "record-run", "FILE", "record the run, its start and every input, to FILE (.tmr) for --replay",
        [](Parse& parse, const std::string& value) {
            parse.options.recordRun = value;
            return parse.needsName(value);
        } },
    { "replay", "FILE",
        "replay the run recorded in FILE: the same machine, inputs and frames, so the outputs come out the "
        "same",
        [](Parse& parse, const std::string& value) {
            parse.options.replay = value;
            return parse.needsFile(value);
        } },
    { "screenshot", "FILE", "at the end, save the picture as FILE (.bmp, .gif or .png)",
        [](Parse& parse, const std::string& value) {
            if (!parse.needsName(value))
                return false;
            if (!hasExtension(value, ".bmp") && !hasExtension(value, ".gif") && !hasExtension(value, ".png"))
                return parse.bad("'" + value + "' is not a .bmp, .gif or .png file");
            parse.options.screenshot = value;
            return true;
        } },
    { "save-snapshot", "FILE", "at the end, save a HomeLab 4 snapshot as FILE",
        [](Parse& parse, const std::string& value) {
            parse.options.saveSnapshot = value;
            parse.homeLabOnly.push_back(parse.spelled);
            return parse.needsName(value);
        } },
    { "transcript", "FILE",
        "at the end, write every row that scrolled off the screen, then the screen, to FILE as UTF-8 text",
        [](Parse& parse, const std::string& value) {
            parse.options.transcript = value;
            return parse.needsName(value);
        } },
    { "print-screen", nullptr, "at the end, print the screen as UTF-8 text",
        [](Parse& parse, const std::string&) { return parse.options.printScreen = true; } },
    { "help", nullptr, "show this help and exit",
        [](Parse& parse, const std::string&) { return parse.options.help = true; } },
    { "version", nullptr, "show the version and exit",
        [](Parse& parse, const std::string&) { return parse.options.version = true; } },
};

const OptionEntry* findOption(std::string_view name)
{
    for (const OptionEntry& option : optionTable)
        if (name == option.name)
            return &option;
    return nullptr;
}

// A file named without an option: opened by its kind.
bool bareFile(Parse& parse, const std::string& path)
{
    RunOptions& options = parse.options;
    parse.spelled = "'" + path + "'";
    if (hasExtension(path, ".tmr")) {
        // A recording is replayed; it names the machine itself.
        options.replay = path;
        parse.inputs.emplace_back("file", path);
        return true;
    }
    if (hasExtension(path, ".htp")) {
        options.autostart = path;
    } else if (hasExtension(path, ".hls")) {
        options.loadSnapshot = path;
    } else {
        options.tape = path;
        parse.tapeGiven = true;
    }
    parse.inputs.emplace_back("file", path);
    parse.homeLabOnly.push_back(parse.spelled);
    return true;
}

// -key or -key:value, one shell word each. The key is matched in any case; a
// value in double quotes loses them, as the original command line has it,
// and any other runs to the end of the word (the shell split the words
// already). An empty value asks for nothing: no tape, or the built-in ROM.
bool originalForm(Parse& parse, const std::string& argument)
{
    const size_t colon = argument.find(':');
    const std::string key
        = lowerCase(argument.substr(1, colon == std::string::npos ? std::string::npos : colon - 1));
    std::string value = colon == std::string::npos ? std::string() : argument.substr(colon + 1);
    if (key != "aircomp" && key != "tape" && key != "systemrom" && key != "charrom") {
        parse.error = "unknown option '" + argument + "'";
        return false;
    }
    parse.spelled = "-" + key;
    if (!value.empty() && value.front() == '"') {
        const CmdLineParser parser(argument, false);
        value = parser.hasValue(key) ? parser.value(key) : "";
    }
    if (value.empty() && key != "aircomp") {
        if (key == "systemrom")
            parse.options.systemRom = "";
        else if (key == "charrom")
            parse.options.characterRom = "";
        return true;
    }
    return findOption(key)->apply(parse, value);
}

// --name, --name=value or --name value; index moves past a value taken from the next argument.
bool posixForm(Parse& parse, std::span<const char* const> arguments, size_t& index)
{
    const std::string argument = arguments[index];
    const size_t equals = argument.find('=');
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    parse.spelled = "--" + name;
    const OptionEntry* option = findOption(name);
    if (!option) {
        parse.error = "unknown option '" + parse.spelled + "'";
        return false;
    }
    std::string value;
    if (option->argument) {
        if (equals != std::string::npos)
            value = argument.substr(equals + 1);
        else if (index + 1 < arguments.size())
            value = arguments[++index];
        else
            return parse.bad(std::string("needs a value (") + option->argument + ")");
    } else if (equals != std::string::npos) {
        return parse.bad("takes no value");
    }
    return option->apply(parse, value);
}

// What concerns several options, once all are read.
bool checkTogether(Parse& parse)
{
    RunOptions& options = parse.options;
    if (options.aircomp && !parse.homeLabOnly.empty()) {
        parse.error
            = parse.homeLabOnly.front() + " is for the HomeLab 4; the Aircomp has no such device or setting";
        return false;
    }
    // Typed text is checked against the keyboard of the machine it goes to.
    Input probe(keyboardSize);
    KeyboardTypist checker(probe, options.aircomp ? aircompTypistLayout : homeLabTypistLayout);
    for (size_t step = 0; step < options.script.size(); ++step)
        for (char32_t character : options.script[step].typed)
            if (!checker.type(std::u32string(1, character))) {
                parse.error = "option '" + parse.typedOptions[step] + "': '" + toUtf8({ &character, 1 })
                    + "' has no key on the " + (options.aircomp ? "Aircomp" : "HomeLab 4") + " keyboard";
                return false;
            }
    if (options.play && !parse.tapeGiven) {
        parse.error = "option '--play' needs a tape (--tape FILE)";
        return false;
    }
    if (!options.record.empty() && parse.tapeGiven) {
        parse.error = "option '--record': the machine has one cassette recorder; give --tape or --record";
        return false;
    }
    if (!options.replay.empty()) {
        // The recording gives the machine, its start and every input.
        const std::pair<bool, const char*> given[] = { { options.aircomp, "--aircomp" },
            { options.systemRom.has_value(), "--systemrom" },
            { options.characterRom.has_value(), "--charrom" }, { options.memorySetup >= 0, "--memory" },
            { options.columns != 0, "--columns" }, { !options.loadSnapshot.empty(), "--load-snapshot" },
            { !options.autostart.empty(), "--autostart" }, { parse.tapeGiven, "--tape" },
            { !options.record.empty(), "--record" },
            { !options.script.empty(), parse.typedOptions.empty() ? "" : parse.typedOptions.front().c_str() },
            { options.framesGiven, "--frames" },
            { options.monitor || !options.breakpoints.empty(), "--monitor" },
            { !options.recordRun.empty(), "--record-run" } };
        for (const auto& [present, name] : given)
            if (present) {
                parse.error
                    = std::string("option '--replay' takes the machine and its inputs from the recording; ")
                    + "it cannot be combined with '" + name + "'";
                return false;
            }
    }
    if (options.audio && !options.audioWav.empty()) {
        parse.error = "options '--audio' and '--audio-wav' cannot be combined: the sound goes to one driver";
        return false;
    }
    for (const auto& [what, path] : parse.inputs) {
        if (auto reason = inputProblem(path)) {
            parse.error = what == "file" ? "'" + path + "': " + *reason
                                         : "option '" + what + "': '" + path + "': " + *reason;
            options.fileFailed = what == "file";
            return false;
        }
    }
    return true;
}

} // namespace

bool parseCommandLine(std::span<const char* const> arguments, RunOptions& options, std::string& error)
{
    Parse parse(options);
    bool onlyFiles = false;
    bool parsed = true;
    for (size_t index = 0; parsed && index < arguments.size(); ++index) {
        const std::string argument = arguments[index];
        if (onlyFiles || argument.empty() || argument[0] != '-' || argument == "-") {
            if (argument == "-" || argument.empty()) {
                parse.error = "unknown option '" + argument + "'";
                parsed = false;
            } else {
                parsed = bareFile(parse, argument);
            }
        } else if (argument == "--") {
            onlyFiles = true;
        } else if (argument[1] != '-') {
            parsed = originalForm(parse, argument);
        } else {
            parsed = posixForm(parse, arguments, index);
        }
    }
    if (parsed && !options.help && !options.version)
        parsed = checkTogether(parse);
    error = parse.error;
    return parsed;
}

std::string usageText()
{
    std::string text
        = "Usage: tumo [OPTION]... [FILE]\n"
          "Emulates the HomeLab 4 (or the Aircomp). A FILE ending in .htp is autostarted, one in .hls\n"
          "is loaded as a snapshot, one in .tmr is replayed, any other is attached as the tape.\n"
          "Without --headless the window opens; the scripting options work there too, and without\n"
          "--frames it runs until closed.\n\n";
    for (const OptionEntry& option : optionTable) {
        std::string left = std::string("  --") + option.name;
        if (option.argument)
            left += std::string(" ") + option.argument;
        left.resize(std::max<size_t>(left.size() + 1, 28), ' ');
        text += left + option.help + "\n";
    }
    text += "\nExit status: 0 on success, 1 when a file operation fails (a SAVE the tape did not take, a\n"
            "recording that reached its format's limit) or the screen never shows the text of --until-text\n"
            "or --wait-text, 2 for a malformed command line, a missing file, two outputs naming one file,\n"
            "more frames than a recording's format holds, or a settings file that holds none of the\n"
            "program's settings.\n";
    return text;
}

} // namespace tumo
