// The persistent settings store over QSettings. Every test works on files in a
// temporary folder: TUMO_SETTINGS points there, and the user's configuration
// folder is moved to a temporary folder too before anything else runs.
#include "config/qt/Registry.h"
#include "app/MachineSettings.h"
#include "config/Properties.h"

#include "core/Log.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tumo {
namespace {

namespace fs = std::filesystem;

// mkdtemp creates the folder and writes the chosen name over the six X characters in place, so the
// returned pattern is the real path. A failure aborts the process, because a test that went on
// without the folder would work on paths that do not exist.
fs::path makeTemporaryFolder()
{
    std::string pattern = (fs::temp_directory_path() / "tumo-registry-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    return pattern;
}

// Built before main, so before Qt has looked up the configuration folder, and
// removed with everything in it when the tests end.
struct UserConfig {
    UserConfig()
        : folder(makeTemporaryFolder())
    {
        // Qt takes the base of the user's settings from this variable, so the real configuration
        // stays untouched. A TUMO_SETTINGS inherited from the shell is dropped as well, since it
        // would redirect a Registry built without the fixture's override.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
        unsetenv("TUMO_SETTINGS");
    }
    ~UserConfig()
    {
        // The overload with an error code reports failure without a filesystem exception, which
        // would end the process if it left a destructor.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    fs::path folder;
};
const UserConfig userConfig;

// A file that cannot be opened reads as an empty string, the same as an empty file. Binary mode
// keeps the bytes exact for the byte-for-byte comparisons.
std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Replaces the whole content. The stream closes on return, so the bytes have left its buffer
// before a test opens a Registry on the file.
void writeAll(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class RegistryTest : public testing::Test {
protected:
    // The settings path is built from the folder member, so the folder must stay declared before
    // it. The file itself is not created here: a test that does not write it first starts with no
    // settings at all.
    RegistryTest()
        : folder(makeTemporaryFolder())
        , settings(folder / "settings.ini")
    {
        setenv("TUMO_SETTINGS", settings.c_str(), 1);
    }
    ~RegistryTest() override
    {
        unsetenv("TUMO_SETTINGS");
        std::error_code ignored;
        // Entries can be removed only from a folder the owner may write and search, so those
        // rights are added back before the removal.
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(folder, ignored);
    }

    // What a plain QSettings reads from the settings file, through a copy so that
    // Qt cannot answer from what it read before.
    QVariant plainValue(const QString& key)
    {
        QTemporaryFile copy;
        EXPECT_TRUE(copy.open());
        const std::string bytes = readAll(settings);
        copy.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // QSettings opens the copy by name and sees what is in the file, not what still waits in
        // this object's buffer. Without the flush it could read an empty or partial copy.
        copy.flush();
        return QSettings(copy.fileName(), QSettings::IniFormat).value(key);
    }

    // The order of the names is unspecified. The callers compare with a one-element list, which
    // also exposes a temporary or backup file left beside the settings.
    std::vector<std::string> folderEntries() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        return names;
    }

    // Its text accumulates through a test. Tests that look for a message therefore note the length
    // first and search from there, so an earlier line cannot satisfy them.
    Log log;
    fs::path folder;
    fs::path settings;
};

TEST_F(RegistryTest, UsesTheFileNamedByTheEnvironment)
{
    Registry registry("Tumo!");
    EXPECT_EQ(Repository::instance(), &registry);
    EXPECT_EQ(registry.fileName(), settings.string());
    // This is a raw string, so both backslashes of each pair are really part of the key path.
    EXPECT_EQ(registry.keyPath(), R"(Software\\Pellam\\Tumo!)");
}

TEST_F(RegistryTest, WithoutOverrideUsesTheUsersConfigurationFolder)
{
    unsetenv("TUMO_SETTINGS");
    const fs::path expected = userConfig.folder / "Pellam" / "Tumo!.conf";
    {
        // The inner scope destroys the registry before the file is compared, so whatever it writes
        // at the end of its life is included.
        Registry registry("Tumo!");
        EXPECT_EQ(registry.fileName(), expected.string());
        int speed = 50;
        EXPECT_FALSE(registry.readInt("LimitSpeed", speed));
    }
    EXPECT_EQ(readAll(expected), "[General]\nLimitSpeed=50\n");
    // The configuration folder is shared by the whole process, unlike the fixture's folder. A file
    // left here would be found by a later run of this test, whose first read expects no stored
    // value.
    fs::remove_all(userConfig.folder / "Pellam");
}

TEST_F(RegistryTest, IntegersReadBackUnchangedInALaterRun)
{
    for (int value : { 0, 1, -1, 50, -20, 100000, INT_MAX, INT_MIN }) {
        SCOPED_TRACE(value);
        {
            // Ending this registry before the next one is built stands for a program restart: the
            // second object has to get the value from the file.
            Registry registry("Tumo!");
            EXPECT_EQ(registry.writeInt("WindowPosX", value), 0);
        }
        Registry registry("Tumo!");
        // 12345 is not among the tested values, so a read that returns true without storing
        // anything is caught.
        int read = 12345;
        EXPECT_TRUE(registry.readInt("WindowPosX", read));
        EXPECT_EQ(read, value);
        EXPECT_EQ(plainValue("WindowPosX").toInt(), value);
    }
}

TEST_F(RegistryTest, FirstRunCreatesIntegerDefaultsButNotTexts)
{
    Registry registry("Tumo!");
    int speed = 50;
    EXPECT_FALSE(registry.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
    std::array<char, 260> buffer;
    // The filler shows that a failed read really writes the terminator, since a fresh array could
    // hold a zero there by chance.
    buffer.fill('?');
    EXPECT_FALSE(registry.readText("SystemROM", buffer));
    EXPECT_EQ(buffer[0], '\0');
    // The file is compared while the registry is still alive, so the default must already be on
    // disk. The missing text left no line behind.
    EXPECT_EQ(readAll(settings), "[General]\nLimitSpeed=50\n");

    // Changing the variable first proves that 50 now comes from the store and not from the
    // caller's default.
    speed = 0;
    EXPECT_TRUE(registry.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
}

TEST_F(RegistryTest, ValueOfTheWrongTypeIsReplacedByTheDefault)
{
    // Two of these are whole numbers just outside an int: 3000000000 is above 2147483647, and
    // -2147483649 is one below the minimum. The others are text, a fraction, a list because of the
    // comma, an empty value, and forms starting with @ that QSettings treats as encoded variants.
    for (const char* stored : { "fifty percent", "\"abc\"", "3000000000", "-2147483649", "1.5", "a, b", "",
             "@ByteArray(12x)", "@Rect(1 2 3 4)" }) {
        SCOPED_TRACE(stored);
        writeAll(settings, std::string("[General]\nLimitSpeed=") + stored + "\nWarpMode=1\n");
        Registry registry("Tumo!");
        int speed = 50;
        EXPECT_FALSE(registry.readInt("LimitSpeed", speed));
        EXPECT_EQ(speed, 50);
        // The first read returned false and stored 50 over the bad value, so this one must
        // succeed. WarpMode then shows that the neighbouring setting survived the replacement.
        speed = 0;
        EXPECT_TRUE(registry.readInt("LimitSpeed", speed));
        EXPECT_EQ(speed, 50);
        int warp = 0;
        EXPECT_TRUE(registry.readInt("WarpMode", warp));
        EXPECT_EQ(warp, 1);
    }
}

TEST_F(RegistryTest, TextsReadBackUnchangedInALaterRun)
{
    // Most of these contain something the INI format gives a meaning to: backslashes, separators,
    // quotes, edge blanks, a leading @, comment marks or line breaks. The latin-1 entry is not
    // valid UTF-8, so a plain conversion to QString and back would lose its bytes. The last has
    // 259 characters, the longest text that fits the 260-byte buffer with its terminator.
    const std::string texts[] = {
        "",
        "C:\\HomeLab\\tapes\\game.htp",
        "/home/user/My ROMs/sys,v1;2=3.rom",
        "  leading and trailing  ",
        "\"quoted\"",
        "@at the start",
        "@ByteArray(looks special)",
        "#; comment marks",
        "[General]",
        "tab\tline\nfeed",
        "Árvíztűrő tükörfúrógép",
        "latin-1 \xe9t\xe9 bytes",
        std::string(259, 'w'),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        {
            Registry registry("Tumo!");
            EXPECT_EQ(registry.writeText("SystemROM", text), 0);
        }
        Registry registry("Tumo!");
        std::array<char, 260> buffer;
        buffer.fill('?');
        EXPECT_TRUE(registry.readText("SystemROM", buffer));
        EXPECT_EQ(std::string(buffer.data()), text);
    }
    // Valid UTF-8 is stored as plain text, readable by any QSettings.
    Registry registry("Tumo!");
    ASSERT_EQ(registry.writeText("CharacterROM", "Árvíztűrő, tükör"), 0);
    EXPECT_EQ(plainValue("CharacterROM"), QVariant(QString::fromUtf8("Árvíztűrő, tükör")));
}

TEST_F(RegistryTest, TextsReadOnlyWhenTheyFitWithTheirTerminator)
{
    struct Case {
        std::size_t length;
        bool fits;
    };
    Registry registry("Tumo!");
    // A text of 259 characters needs 260 bytes with its terminator and just fits; one of 260 needs
    // 261 and does not. Writing succeeds in all four cases, because the limit belongs to the
    // reader's buffer and not to the store.
    for (const Case& c :
        { Case { 15, true }, Case { 259, true }, Case { 260, false }, Case { 300, false } }) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'p');
        ASSERT_EQ(registry.writeText("SystemROM", text), 0);
        std::array<char, 260> buffer;
        buffer.fill('?');
        EXPECT_EQ(registry.readText("SystemROM", buffer), c.fits);
        // A text that is too long yields an empty string, not a shortened one, so a caller cannot
        // mistake a cut path for a real one.
        EXPECT_EQ(std::string(buffer.data()), c.fits ? text : "");
    }
}

TEST_F(RegistryTest, OtherPathsAreGroupsOfTheSameFile)
{
    Registry registry("Tumo!");
    ASSERT_EQ(registry.writeIntAt(R"(Software\\Pellam\\Other)", "LimitSpeed", 200), 0);
    // Single and doubled backslashes name the same key. This write uses single ones, yet readInt
    // below finds 20 through the registry's own doubled path. The path Other was written doubled
    // and is read back single.
    ASSERT_EQ(registry.writeIntAt(R"(Software\Pellam\Tumo!)", "LimitSpeed", 20), 0);
    int speed = 0;
    EXPECT_TRUE(registry.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 20);
    EXPECT_TRUE(registry.readIntAt(R"(Software\Pellam\Other)", "LimitSpeed", speed));
    EXPECT_EQ(speed, 200);
    EXPECT_EQ(plainValue("Software/Pellam/Other/LimitSpeed").toInt(), 200);
    // A path made of nothing but separators names no group, so the write must be refused.
    EXPECT_NE(registry.writeIntAt(R"(\\)", "LimitSpeed", 1), 0);
}

TEST_F(RegistryTest, DamagedFilesOfOursGiveTheDefaultsAndALogLine)
{
    // The bytes look random but are the same in every run. As 7919 is odd, 256 successive values
    // of i give each byte value once, so 600 bytes contain them all, zeros and line breaks
    // included. The first two are 13 and 252.
    std::string garbage;
    for (int i = 0; i < 600; ++i)
        garbage.push_back(static_cast<char>((i * 7919 + 13) % 256));
    struct Case {
        const char* what;
        std::string bytes;
        int speed; // what LimitSpeed (default 50) reads as
    };
    // Lines before the damage still count: LimitSpeed=7 is read in three cases. The case with
    // zeros holds only WarpMode, so LimitSpeed falls back to 50 there.
    const Case cases[] = {
        { "garbage after a setting", "[General]\nLimitSpeed=7\n" + garbage, 7 },
        { "zeros after a setting", "[General]\nWarpMode=0\n" + std::string(300, '\0'), 50 },
        { "truncated in a line", "[General]\nLimitSpeed=7\nWindowPo", 7 },
        { "truncated in a section", "[General]\nLimitSpeed=7\n[Gene", 7 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeAll(settings, c.bytes);
        const std::size_t logged = log.text().size();
        {
            Registry registry("Tumo!");
            EXPECT_TRUE(registry.usable());
            EXPECT_NE(log.text().find("settings file " + settings.string() + " is damaged", logged),
                std::string_view::npos);
            int speed = 50;
            // Whether the setting is found differs between the cases, so the result is dropped and
            // the value alone is compared.
            static_cast<void>(registry.readInt("LimitSpeed", speed));
            EXPECT_EQ(speed, c.speed);
            // A write puts a sound file in place of the damaged one.
            EXPECT_EQ(registry.writeInt("WarpMode", 1), 0);
        }
        // Opening the file again must add nothing to the log, which shows that the write left a
        // file no longer taken for damaged.
        const std::size_t before = log.text().size();
        Registry registry("Tumo!");
        EXPECT_EQ(log.text().size(), before);
        int speed = 0;
        EXPECT_TRUE(registry.readInt("LimitSpeed", speed));
        EXPECT_EQ(speed, c.speed);
        int warp = 0;
        EXPECT_TRUE(registry.readInt("WarpMode", warp));
        EXPECT_EQ(warp, 1);
    }
}

// A named file that holds none of the program's settings belongs to something
// else: every operation leaves it byte for byte as it was.
TEST_F(RegistryTest, ANamedFileWithNoneOfOurSettingsIsNeverWritten)
{
    std::string garbage;
    for (int i = 0; i < 600; ++i)
        garbage.push_back(static_cast<char>((i * 7919 + 13) % 256));
    const std::string cases[] = {
        "# Tumo\n\nA [HomeLab 4] emulator.\nkey = value\n",
        "BUILD ?= build\nall:\n\tcmake --build $(BUILD)\n",
        "#!/bin/sh\nset -e\nNAME=x\necho \"$NAME\"\n",
        "[Other]\nSpeed=1\n",
        garbage,
        std::string(300, '\0'),
        "[Gene",
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.substr(0, 20));
        writeAll(settings, bytes);
        const std::size_t logged = log.text().size();
        Registry registry("Tumo!");
        EXPECT_FALSE(registry.usable());
        EXPECT_NE(log.text().find("holds none of the program's settings", logged), std::string_view::npos);
        int speed = 50;
        EXPECT_FALSE(registry.readInt("LimitSpeed", speed));
        EXPECT_EQ(speed, 50);
        EXPECT_NE(registry.writeInt("LimitSpeed", 20), 0);
        EXPECT_NE(registry.writeText("SystemROM", "x"), 0);
        EXPECT_EQ(registry.lastFailure(), "it holds none of the program's settings");
        EXPECT_EQ(registry.usable().reason(), "it holds none of the program's settings");
        EXPECT_EQ(readAll(settings), bytes);
        EXPECT_EQ(folderEntries(), std::vector<std::string> { "settings.ini" });
    }
}

// Names are bytes: a name that is not valid UTF-8 names that very file.
TEST_F(RegistryTest, ANameThatIsNotUtf8NamesThatFile)
{
    // The bytes E9 and FF cannot stand here in valid UTF-8. A path passed through a QString
    // without care would come out as a different name, and the folder listing below would show it.
    const fs::path named = folder / "caf\xe9-\xff.ini";
    setenv("TUMO_SETTINGS", named.c_str(), 1);
    {
        Registry registry("Tumo!");
        EXPECT_EQ(registry.fileName(), named.string());
        ASSERT_EQ(registry.writeInt("LimitSpeed", 20), 0);
    }
    EXPECT_EQ(folderEntries(), std::vector<std::string> { named.filename().string() });
    Registry registry("Tumo!");
    int speed = 0;
    EXPECT_TRUE(registry.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 20);
}

// Devices and links to them are written in place; a replaced file keeps its
// permissions.
TEST_F(RegistryTest, DevicesStayDevicesAndReplacedFilesKeepTheirPermissions)
{
    setenv("TUMO_SETTINGS", "/dev/null", 1);
    {
        Registry registry("Tumo!");
        EXPECT_EQ(registry.writeInt("LimitSpeed", 20), 0);
    }
    EXPECT_EQ(fs::status("/dev/null").type(), fs::file_type::character);
    setenv("TUMO_SETTINGS", settings.c_str(), 1);
    writeAll(settings, "[General]\nLimitSpeed=7\n");
    // Owner read and write alone is narrower than the usual mode of a new file, so a replacement
    // created with default permissions would be noticed.
    fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace);
    {
        Registry registry("Tumo!");
        EXPECT_EQ(registry.writeInt("LimitSpeed", 20), 0);
    }
    EXPECT_EQ(
        fs::status(settings).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A file holding any one setting of the program is its settings file, the
// desktop's newer settings included.
TEST_F(RegistryTest, AFileWithOnlyOneOfOurSettingsIsOurs)
{
    for (const char* name : { "SymbolicKeyboard", "WindowZoom", "WindowedRenderer", "TapeFolder",
             "SnapshotFolder", "RomFolder", "CharacterRomFolder", "ScreenshotFolder", "RecentFile1",
             "FastTapeLoading", "SmoothScaling", "Language", "HomeLabMemSetup" }) {
        SCOPED_TRACE(name);
        writeAll(settings, std::string("[General]\n") + name + "=1\n");
        Registry registry("Tumo!");
        EXPECT_TRUE(registry.usable());
        EXPECT_EQ(registry.writeInt("LimitSpeed", 20), 0);
    }
}

TEST_F(RegistryTest, FilesQSettingsCannotRewriteAsReadDoNotBlockLaterWrites)
{
    const char* files[] = {
        // Keys with empty parts, which QSettings writes in another form.
        "[General]\nLimitSpeed=7\n[/]\nx=1\n",
        "[General]\nLimitSpeed=7\n[a]\n/b=1\nc/=2\nd//e=3\n",
        "[General]\nLimitSpeed=7\n[a\n=1\n",
        // Escapes that make lone surrogates, which it cannot write at all.
        "[General]\nLimitSpeed=7\nSystemROM=\"a\\xd800\"\nList=x\\xdc00, y\n",
        // A list with a zero byte, which comes back as a list of another type.
        "[General]\nLimitSpeed=7\nList=3, a\\0b\n",
    };
    for (const char* bytes : files) {
        SCOPED_TRACE(bytes);
        writeAll(settings, bytes);
        {
            Registry registry("Tumo!");
            EXPECT_EQ(registry.writeInt("WarpMode", 1), 0);
        }
        Registry registry("Tumo!");
        int speed = 0;
        int warp = 0;
        EXPECT_TRUE(registry.readInt("LimitSpeed", speed));
        EXPECT_EQ(speed, 7);
        EXPECT_TRUE(registry.readInt("WarpMode", warp));
        EXPECT_EQ(warp, 1);
    }
}

TEST_F(RegistryTest, UnreadableFilesGiveTheDefaultsAndALogLineAndAreLeftAlone)
{
    // A folder in place of the file cannot be read as one even by root, so this half of the test
    // works for every user.
    fs::create_directory(settings);
    const std::size_t logged = log.text().size();
    Registry registry("Tumo!");
    EXPECT_NE(log.text().find("cannot read the settings file " + settings.string(), logged),
        std::string_view::npos);
    int speed = 50;
    EXPECT_FALSE(registry.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
    EXPECT_NE(registry.writeInt("LimitSpeed", 20), 0);
    std::array<char, 260> buffer;
    EXPECT_FALSE(registry.readText("SystemROM", buffer));
    EXPECT_TRUE(fs::is_directory(settings));

    if (geteuid() == 0)
        return; // permissions do not stop root from reading
    fs::remove(settings);
    writeAll(settings, "[General]\nLimitSpeed=7\n");
    fs::permissions(settings, fs::perms::none);
    Registry locked("Tumo!");
    speed = 50;
    EXPECT_FALSE(locked.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
    EXPECT_NE(locked.writeInt("LimitSpeed", 20), 0);
    fs::permissions(settings, fs::perms::owner_read);
    EXPECT_EQ(readAll(settings), "[General]\nLimitSpeed=7\n");
}

TEST_F(RegistryTest, AWriteThatCannotCompleteLeavesTheOldFileWhole)
{
    {
        Registry registry("Tumo!");
        ASSERT_EQ(registry.writeInt("LimitSpeed", 200), 0);
        ASSERT_EQ(registry.writeText("SystemROM", "/roms/sys.rom"), 0);
    }
    const std::string before = readAll(settings);

    // Files may not grow past 1 KiB: the new contents do not fit, the old ones do.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit limited = previous;
    limited.rlim_cur = 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    int result;
    {
        Registry registry("Tumo!");
        result = registry.writeText("CharacterROM", std::string(4000, 'c'));
    }
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(result, 0);
    EXPECT_NE(log.text().find("cannot write " + settings.string()), std::string_view::npos) << log.text();
    EXPECT_EQ(readAll(settings), before);
    EXPECT_EQ(folderEntries(), std::vector<std::string> { "settings.ini" });
    Registry registry("Tumo!");
    int speed = 0;
    EXPECT_TRUE(registry.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 200);
    std::array<char, 260> buffer;
    EXPECT_FALSE(registry.readText("CharacterROM", buffer));
}

// Processes sharing the file take turns: each one's read, change and write
// is one step, so neither loses the other's changes, and the settings of one
// writeSettings land together.
TEST_F(RegistryTest, ProcessesSharingTheFileLoseNoChanges)
{
    {
        Registry registry("Tumo!");
        ASSERT_EQ(registry.writeInt("LimitSpeed", 100), 0);
    }
    constexpr int writes = 30;
    const char* names[] = { "WindowPosX", "WindowPosY" };
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        children[child] = fork();
        if (children[child] == 0) {
            Registry registry("Tumo!");
            int failed = 0;
            for (int n = 1; n <= writes; ++n) {
                const Repository::Setting batch[] = {
                    { names[child], n, true }, { child ? "WarpMode" : "VblankSync", n, true },
                    { "LimitSpeed", 50, false }, // stored already: left as it is
                };
                failed += registry.writeSettings(batch) != 0;
            }
            _exit(failed);
        }
        ASSERT_GT(children[child], 0);
    }
    for (pid_t child : children) {
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Registry registry("Tumo!");
    for (const char* name : { "WindowPosX", "WindowPosY", "WarpMode", "VblankSync", "LimitSpeed" }) {
        SCOPED_TRACE(name);
        int value = 0;
        EXPECT_TRUE(registry.readInt(name, value));
        EXPECT_EQ(value, std::string_view(name) == "LimitSpeed" ? 100 : writes);
    }
    EXPECT_EQ(folderEntries(), std::vector<std::string> { "settings.ini" });
}

// Two instances overlapping on one file, 20 times: a long one whose user chose
// 32 KB and turned the 32 columns on and off again, and one started while it
// runs that chooses 16 KB and 32 columns, each through the properties the menu
// sets. Whichever saves last, the file ends with a pair one of them set.
TEST_F(RegistryTest, OverlappingInstancesEndWithAPairOneOfThemSet)
{
    const std::pair<int, int> longRun { 1, 0 }, shortRun { 3, 1 };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        writeAll(settings, "[General]\nHomeLabMemSetup=0\nHomelabScreenMode=0\n");
        int loaded[2];
        ASSERT_EQ(pipe(loaded), 0);
        // Each instance holds on for a while after its changes; the rounds
        // vary who saves last.
        auto instance = [&](bool isLong, int holdMs) {
            const pid_t child = fork();
            if (child != 0)
                return child;
            Registry registry("Tumo!");
            MachineSettings machine;
            if (isLong) {
                static_cast<void>(write(loaded[1], "l", 1));
                machine.memorySetup.setValue(longRun.first);
                machine.screenMode.setValue(1);
                machine.screenMode.setValue(longRun.second);
            } else {
                machine.memorySetup.setValue(shortRun.first);
                machine.screenMode.setValue(shortRun.second);
            }
            usleep(static_cast<useconds_t>(holdMs * 1000));
            _exit(saveAll() ? 0 : 1);
        };
        const pid_t first = instance(true, round % 2 ? 30 : 1);
        ASSERT_GT(first, 0);
        char byte = 0;
        ASSERT_EQ(read(loaded[0], &byte, 1), 1);
        const pid_t second = instance(false, 5 + round % 3);
        ASSERT_GT(second, 0);
        for (pid_t child : { first, second }) {
            int status = -1;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        close(loaded[0]);
        close(loaded[1]);
        Registry registry("Tumo!");
        std::pair<int, int> stored { -1, -1 };
        EXPECT_TRUE(registry.readInt("HomeLabMemSetup", stored.first));
        EXPECT_TRUE(registry.readInt("HomelabScreenMode", stored.second));
        EXPECT_TRUE(stored == longRun || stored == shortRun)
            << "memory " << stored.first << ", columns " << stored.second;
    }
}

TEST_F(RegistryTest, AFileThatCannotBeCreatedFailsEveryWrite)
{
    writeAll(folder / "plain", "not a folder");
    setenv("TUMO_SETTINGS", (folder / "plain" / "settings.ini").c_str(), 1);
    Registry registry("Tumo!");
    EXPECT_NE(registry.writeInt("LimitSpeed", 20), 0);
    // The store says why, and saving every setting passes the reason on.
    EXPECT_EQ(registry.lastFailure(), "its folder cannot be made: Not a directory");
    EXPECT_NE(registry.writeText("SystemROM", "x"), 0);
    int speed = 50;
    EXPECT_FALSE(registry.readInt("LimitSpeed", speed));
    EXPECT_EQ(speed, 50);
    PropInt<pnLimitSpeed, 50> limit;
    const Result saved = saveAll();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.reason(), "its folder cannot be made: Not a directory");
}

} // namespace
} // namespace tumo
