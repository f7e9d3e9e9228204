// The tumo program under faults around it: closed standard streams, signals,
// the temporary files of earlier runs, an unusable temporary folder and
// several instances on one settings file. Each test runs the real binary in a
// folder of its own.
#include "support/RunProgram.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tumo {
namespace {

namespace fs = std::filesystem;

using test::readFileText;

class ProgramFault : public testing::Test {
protected:
    // Runs the program through the shell, with redirections or limits in
    // front of it: "$@" holds the binary and args.
    test::ProgramRun shell(const std::string& setUp, const std::vector<std::string>& args)
    {
        std::vector<std::string> command { "-c", setUp, "sh", TUMO_BINARY };
        command.insert(command.end(), args.begin(), args.end());
        return test::runProgram("sh", command, dir);
    }

    std::vector<std::string> leftovers() const { return test::namesIn(dir); }

    const test::ScratchFolder scratch { "program-fault" };
    const fs::path& dir = scratch.path();
};

// With a standard stream closed, the files the run opens must not take its
// number: the sound file holds sound only, and the message goes nowhere.
TEST_F(ProgramFault, ClosedStandardStreamsNeverReceiveTheOutputFiles)
{
    const struct {
        const char* closing;
    } cases[] = { { "0<&-" }, { ">&-" }, { "2>&-" }, { ">&- 2>&-" }, { "0<&- >&- 2>&-" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.closing);
        const test::ProgramRun run = shell(std::string("exec \"$@\" ") + c.closing,
            { "--headless", "--frames", "100", "--until-text", "Tumo", "--print-screen", "--audio-wav",
                "a.wav", "--save-snapshot", "a.hls" });
        EXPECT_EQ(run.status, 0);
        const std::string wav = readFileText(dir / "a.wav");
        ASSERT_GE(wav.size(), 44u);
        EXPECT_EQ(wav.substr(0, 4), "RIFF");
        EXPECT_EQ(wav.find("tumo:"), std::string::npos) << "a message landed in the sound file";
        EXPECT_EQ(wav.find("Tumo"), std::string::npos) << "the screen landed in the sound file";
        EXPECT_EQ(readFileText(dir / "a.hls").find("tumo:"), std::string::npos);
        EXPECT_EQ(leftovers(), (std::vector<std::string> { "a.hls", "a.wav" }));
        fs::remove(dir / "a.wav");
        fs::remove(dir / "a.hls");
    }
}

// The settings file is read and written whatever state the temporary folder
// is in: nothing is staged there.
TEST_F(ProgramFault, SettingsDoNotDependOnTheTemporaryFolder)
{
    std::ofstream(dir / "plain") << "not a folder";
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const struct {
        std::string tmpdir;
        bool onlyForUsers; // root writes into any folder
    } cases[] = {
        { (dir / "missing").string(), false },
        { (dir / "plain").string(), false },
        { (dir / "locked").string(), true },
    };
    for (const auto& c : cases) {
        if (c.onlyForUsers && ::geteuid() == 0)
            continue;
        SCOPED_TRACE(c.tmpdir);
        fs::create_directory(dir / "conf");
        std::ofstream(dir / "conf" / "s.ini") << "[General]\nHomeLabMemSetup=3\n";
        const test::ProgramRun run = shell("TMPDIR='" + c.tmpdir + "' exec \"$@\"",
            { "--headless", "--settings", "conf/s.ini", "--frames", "20", "--print-screen" });
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.out.find("RAM 4000-7FFF"), std::string::npos) << "the stored 16 KB setup: " << run.out;
        // The settings the file lacked are written to it.
        const std::string stored = readFileText(dir / "conf" / "s.ini");
        EXPECT_NE(stored.find("HomeLabMemSetup=3"), std::string::npos) << stored;
        EXPECT_NE(stored.find("HomelabScreenMode=0"), std::string::npos) << stored;
        EXPECT_EQ(test::namesIn(dir / "conf"), std::vector<std::string> { "s.ini" });
        fs::remove_all(dir / "conf");
    }
}

// A run writes the settings it changed: a setting stored by another while it
// ran stays.
TEST_F(ProgramFault, ARunKeepsWhatAnotherStoredMeanwhile)
{
    const test::ProgramRun first
        = shell("exec \"$@\"", { "--headless", "--settings", "s.ini", "--frames", "1" });
    ASSERT_EQ(first.status, 0) << first.err;
    // A long run that changes nothing (command-line values are never stored);
    // the memory and the columns change in the file meanwhile, replaced whole
    // as a writer of settings replaces it.
    const test::ProgramRun overlapped = shell("\"$@\" --frames 40 --realtime & sleep 0.3; "
                                              "sed 's/HomeLabMemSetup=0/HomeLabMemSetup=3/; "
                                              "s/HomelabScreenMode=0/HomelabScreenMode=1/' s.ini >new.ini "
                                              "&& mv new.ini s.ini; wait $!",
        { "--headless", "--settings", "s.ini" });
    EXPECT_EQ(overlapped.status, 0) << overlapped.err;
    const std::string stored = readFileText(dir / "s.ini");
    EXPECT_NE(stored.find("HomeLabMemSetup=3\nHomelabScreenMode=1\n"), std::string::npos) << stored;
    EXPECT_EQ(leftovers(), std::vector<std::string> { "s.ini" });
}

// A write that fails says why, in the system's words: here the file-size
// limit, which a full disk meets the same way ("No space left on device").
TEST_F(ProgramFault, AFailedWriteGivesTheSystemsReason)
{
    const std::string saving = "MON\\nS 5000 5FFF PROG\\n";
    const struct {
        std::vector<std::string> args;
        std::string what;
    } cases[] = {
        { { "--frames", "200", "--audio-wav", "x.wav" }, "sound file 'x.wav'" },
        { { "--frames", "5", "--save-snapshot", "x.hls" }, "snapshot 'x.hls'" },
        { { "--frames", "5", "--screenshot", "x.bmp" }, "screenshot 'x.bmp'" },
        { { "--type", saving, "--frames", "300", "--record", "x.raw" }, "tape 'x.raw'" },
        { { "--type", saving, "--frames", "300", "--record", "x.wav" }, "tape 'x.wav'" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args { "--headless" };
        args.insert(args.end(), c.args.begin(), c.args.end());
        const test::ProgramRun run = shell("ulimit -f 2; exec \"$@\"", args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tumo: " + c.what + ": File too large\n");
        EXPECT_TRUE(leftovers().empty());
    }
}

// A SAVE the tape does not take: the firmware says "Not saved", and the
// program itself says why and exits 1 (a maker's ROM says nothing; the run
// driver's tests cover that). The file-size limit also holds for standard
// error there, which goes through a FIFO to a reader started before it.
TEST_F(ProgramFault, ASaveTheTapeDidNotTakeFailsTheRun)
{
    const struct {
        std::string setUp;
        std::vector<std::string> tape;
        std::string line;
        bool forUsersOnly; // root writes into any folder
    } cases[] = {
        { "ln -s /dev/full full.htp && exec \"$@\"", { "--tape", "full.htp" },
            "tape 'full.htp': No space left on device", false },
        { ": >t.htp && mkfifo err && { cat err >&2 & } && (ulimit -f 0; exec \"$@\" 2>err); s=$?; wait; exit "
          "$s",
            { "--tape", "t.htp" }, "tape 't.htp': File too large", false },
        { "mkdir w && cd w && rmdir ../w && exec \"$@\"", {},
            "tape '0000.htp': cannot create a temporary file beside it: No such file or directory", false },
        { "mkdir ro && : >ro/t.htp && chmod 555 ro && exec \"$@\"", { "--tape", "ro/t.htp" },
            "tape 'ro/t.htp': folder ro: Permission denied", true },
        { "mkdir ro && chmod 555 ro && cd ro && exec \"$@\"", {},
            "tape '0000.htp': folder .: Permission denied", true },
    };
    for (const auto& c : cases) {
        if (c.forUsersOnly && ::geteuid() == 0)
            continue;
        SCOPED_TRACE(c.setUp);
        std::vector<std::string> args { "--headless", "--type", "10 PRINT 1\\nSAVE \"Q\"\\n", "--frames",
            "400", "--until-text", "Not saved" };
        args.insert(args.end(), c.tape.begin(), c.tape.end());
        const test::ProgramRun run = shell(c.setUp, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(
            run.err.starts_with("tumo: " + c.line + "\ntumo: the screen showed 'Not saved' at frame "))
            << run.err;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.is_directory() && !entry.is_symlink())
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
            fs::remove_all(entry.path());
        }
    }
}

// A signal recording is written at the end of the run: one that cannot be
// written there fails the run with the reason.
TEST_F(ProgramFault, ARecordingThatCannotBeWrittenAtTheEndFailsTheRun)
{
    for (const char* name : { "r.wav", "r.raw" }) {
        SCOPED_TRACE(name);
        const test::ProgramRun run = shell(std::string("ln -s /dev/full ") + name + " && exec \"$@\"",
            { "--headless", "--type", "SAVE \"Q\"\\n", "--frames", "100", "--record", name });
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "tumo: tape '" + std::string(name) + "': No space left on device\n");
        fs::remove(dir / name);
    }
}

// Starts the program with every signal at its default, as a process started
// by an interactive shell has them; its output goes nowhere. The number, or -1.
pid_t start(const fs::path& folder, const std::vector<std::string>& args)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd <= 2; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    std::vector<char*> argv { const_cast<char*>(TUMO_BINARY) };
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, TUMO_BINARY, &actions, &attributes, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

// A run ended by any signal that can be caught leaves the old file and no
// temporary one; what SIGKILL leaves, the next run that writes the file removes.
TEST_F(ProgramFault, EverySignalLeavesNoTemporaryFileBehind)
{
    // Signals that dump core must not leave a core file among the leftovers.
    rlimit savedCore {};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &savedCore), 0);
    rlimit noCore = savedCore;
    noCore.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
    const int signals[] = { SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
        SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMAX, SIGKILL };
    for (const int signal : signals) {
        SCOPED_TRACE(strsignal(signal));
        std::ofstream(dir / "x.wav") << "old";
        const pid_t pid
            = start(dir, { "--headless", "--realtime", "--frames", "500", "--audio-wav", "x.wav" });
        ASSERT_GT(pid, 0);
        const std::string temporary = "x.wav." + std::to_string(pid) + ".0.tmp";
        for (int wait = 0; wait < 400 && !fs::exists(dir / temporary); ++wait)
            usleep(25'000);
        EXPECT_TRUE(fs::exists(dir / temporary));
        kill(pid, signal);
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "ended as the signal ends it";
        EXPECT_EQ(readFileText(dir / "x.wav"), "old");
        if (signal == SIGKILL) {
            EXPECT_EQ(leftovers(), (std::vector<std::string> { "x.wav", temporary }));
            const test::ProgramRun next
                = shell("exec \"$@\"", { "--headless", "--frames", "5", "--audio-wav", "x.wav" });
            EXPECT_EQ(next.status, 0) << next.err;
        }
        EXPECT_EQ(leftovers(), std::vector<std::string> { "x.wav" });
    }
    setrlimit(RLIMIT_CORE, &savedCore);
}

} // namespace
} // namespace tumo
