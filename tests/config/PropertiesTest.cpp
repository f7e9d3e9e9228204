// Properties: loading at construction, the log lines, saving in list order, and
// properties whose owners are gone before the save.
#include "config/Properties.h"

#include "config/Repository.h"
#include "core/Log.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tumo {

// Names of this file's own properties; the lists live as long as the process, so
// each test that looks at saving uses names no other test enrols.
inline constexpr char pnOrderA[] = "OrderA";
inline constexpr char pnOrderB[] = "OrderB";
inline constexpr char pnOrderC[] = "OrderC";
inline constexpr char pnOrderText[] = "OrderText";
inline constexpr char pnGoneInt[] = "GoneInt";
inline constexpr char pnGoneText[] = "GoneText";
inline constexpr char pnStaying[] = "Staying";
inline constexpr char pnShared[] = "Shared";
inline constexpr char pnFailing[] = "Failing";
inline constexpr char pnAfterFailing[] = "AfterFailing";
inline constexpr char pnUnstored[] = "Unstored";
inline constexpr char pnShortText[] = "ShortText";
inline constexpr char pnKeptInt[] = "KeptInt";
inline constexpr char pnChangedInt[] = "ChangedInt";
inline constexpr char pnKeptText[] = "KeptText";
inline constexpr char pnMissingText[] = "MissingText";
inline constexpr char pnChangedText[] = "ChangedText";
inline constexpr char pnGoneChanged[] = "GoneChanged";
inline constexpr char pnSetBackInt[] = "SetBackInt";
inline constexpr char pnSetSameInt[] = "SetSameInt";
inline constexpr char pnSetBackText[] = "SetBackText";

namespace {

// Properties under the test's own names, which the program's templates, bound
// to the program's list of names, do not take.
template <const char* Name, int Default> class TestInt final : public PropertiesInt {
public:
    TestInt()
        : PropertiesInt(Name, Default)
    {
    }
};

template <const char* Name, std::size_t Capacity = pathCapacity>
class TestString final : public PropertiesString {
public:
    TestString()
        : PropertiesString(Name, Capacity)
    {
    }
};

// Records every write in order and fails those under one name.
class RepositoryRecording final : public RepositoryMemory {
public:
    RepositoryRecording()
        : RepositoryMemory("Tumo!")
    {
    }

    // The write is noted before the outcome is decided, so failed attempts appear in the record
    // too. A failing name returns 1, where 0 means success, and its value never reaches the memory
    // repository.
    int writeIntAt(std::string_view path, std::string_view name, int value) override
    {
        writes.emplace_back(std::string(name), std::to_string(value));
        return name == failing ? 1 : RepositoryMemory::writeIntAt(path, name, value);
    }
    int writeTextAt(std::string_view path, std::string_view name, std::string_view text) override
    {
        // The quotes mark a text: the integer 20 is recorded as 20, the text 20 as '20'. The save
        // order test tells the two kinds apart by this first character.
        writes.emplace_back(std::string(name), "'" + std::string(text) + "'");
        return name == failing ? 1 : RepositoryMemory::writeTextAt(path, name, text);
    }

    // The writes under the given names, in order.
    std::vector<std::pair<std::string, std::string>> writesOf(const std::set<std::string>& names) const
    {
        // A save also covers properties enrolled by earlier tests in the same process, so a test
        // has to pick out its own names before comparing.
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& write : writes) {
            if (names.count(write.first))
                found.push_back(write);
        }
        return found;
    }

    // Tests clear this after their setup, so that only the writes of the step under test are
    // compared.
    std::vector<std::pair<std::string, std::string>> writes;
    std::string failing;
};

using Writes = std::vector<std::pair<std::string, std::string>>;

class PropertiesTest : public testing::Test {
protected:
    int storedInt(std::string_view name)
    {
        // No test stores this number, so a read that fails can't pass for an expected value.
        int value = -99999;
        EXPECT_TRUE(repository.readInt(name, value)) << name;
        return value;
    }
    std::string storedText(std::string_view name)
    {
        std::array<char, 1024> buffer {};
        EXPECT_TRUE(repository.readText(name, buffer)) << name;
        return buffer.data();
    }
    bool logged(const std::string& line) const
    {
        // The newlines on both sides demand a whole line: "= -20" does not match "= -200". The
        // first line of the log can't be found this way, as no newline precedes it.
        return log.text().find("\n" + line + "\n") != std::string_view::npos;
    }

    // Both members exist before a test body creates its properties and outlive them, as those are
    // locals of the body. The properties reach the log and the repository without being handed
    // either.
    Log log;
    RepositoryRecording repository;
};

TEST(PropertyNamesTest, AreTheStoredNames)
{
    // Several stored names differ from their constants, such as SystemROM for pnHomeLabSystemROM.
    // Properties are looked up by the stored name, so changing one would leave values already
    // saved under it unread.
    const std::pair<const char*, const char*> names[] = {
        { pnGrayScaleBlur, "CompositeBlur" },
        { pnScreenRenderer, "ScreenRenderer" },
        { pnVblankSync, "VblankSync" },
        { pnHomelabScreenMode, "HomelabScreenMode" },
        { pnHomeLabMemSetup, "HomeLabMemSetup" },
        { pnHomeLabSystemROM, "SystemROM" },
        { pnHomeLabCharROM, "CharacterROM" },
        { pnSaveSettingsOnExit, "SaveSettingsOnExit" },
        { pnRunInBackground, "RunInBackGround" },
        { pnWindowAlwaysOnTop, "AlwaysOnTop" },
        { pnStatusBarOn, "StatusBar" },
        { pnSoundDriver, "SoundDriver" },
        { pnLimitSpeed, "LimitSpeed" },
        { pnWarpMode, "WarpMode" },
        { pnWindowPosX, "WindowPosX" },
        { pnWindowPosY, "WindowPosY" },
        { pnRenderToPrimary, "RenderToPrimary" },
        { pnPlayInBackground, "PlayInBackGround" },
    };
    for (const auto& [constant, stored] : names)
        EXPECT_STREQ(constant, stored);
}

TEST_F(PropertiesTest, FirstRunStoresIntegerDefaultsAtOnceAndLogsThem)
{
    // Nothing is stored yet, so each constructor falls back to its template default and writes it
    // to the repository without waiting for a save.
    PropInt<pnLimitSpeed, 50> speed;
    PropInt<pnSaveSettingsOnExit, 1> save;
    EXPECT_EQ(speed.value(), 50);
    EXPECT_EQ(storedInt("LimitSpeed"), 50);
    EXPECT_EQ(storedInt("SaveSettingsOnExit"), 1);
    // Compares the entire log, so construction may add nothing but one line per property, in order
    // of declaration.
    EXPECT_EQ(
        log.text(), "Log started.\nPropertyInt(LimitSpeed) = 50\nPropertyInt(SaveSettingsOnExit) = 1\n");
}

TEST_F(PropertiesTest, StoredValuesAreLoaded)
{
    // The values must be in place before the properties are declared, because loading happens in
    // the constructors.
    ASSERT_EQ(repository.writeInt("WindowPosX", -20), 0);
    ASSERT_EQ(repository.writeInt("SaveSettingsOnExit", 0), 0);
    ASSERT_EQ(repository.writeText("SystemROM", "/home/roms/sys 4.rom"), 0);
    repository.writes.clear();

    // The defaults 100 and 1 differ from the stored -20 and 0, so falling back to a default would
    // show.
    PropInt<pnWindowPosX, 100> x;
    PropInt<pnSaveSettingsOnExit, 1> save;
    PropString<pnHomeLabSystemROM> rom;
    EXPECT_EQ(x.value(), -20);
    EXPECT_EQ(save.value(), 0);
    EXPECT_STREQ(rom.text(), "/home/roms/sys 4.rom");
    EXPECT_EQ(rom.capacity(), pathCapacity);
    EXPECT_TRUE(repository.writes.empty());
    EXPECT_TRUE(logged("PropertyInt(WindowPosX) = -20"));
    EXPECT_TRUE(logged("PropertyString(SystemROM) = '/home/roms/sys 4.rom'"));
}

TEST_F(PropertiesTest, MissingOrOversizedTextsStayEmptyAndAreNotStored)
{
    ASSERT_EQ(repository.writeText("ShortText", "12345678"), 0);
    repository.writes.clear();

    PropString<pnHomeLabCharROM> missing;
    TestString<pnShortText, 8> tooLong;
    EXPECT_STREQ(missing.text(), "");
    EXPECT_STREQ(tooLong.text(), "");
    EXPECT_FALSE(repository.contains("CharacterROM"));
    EXPECT_TRUE(repository.writes.empty());
    EXPECT_TRUE(logged("PropertyString(CharacterROM) = ''"));
    EXPECT_TRUE(logged("PropertyString(ShortText) = ''"));

    EXPECT_TRUE(tooLong.setText("1234567"));
    EXPECT_FALSE(tooLong.setText("12345678"));
    EXPECT_STREQ(tooLong.text(), "1234567");
}

TEST_F(PropertiesTest, SaveAllWritesWhatChangedIntegersThenTextsInListOrder)
{
    TestInt<pnOrderB, 2> b;
    TestString<pnOrderText> text;
    TestInt<pnOrderA, 1> a;
    TestInt<pnOrderC, 3> c;
    b.setValue(20);
    ASSERT_TRUE(text.setText("C:\\tapes\\game.htp"));
    c.setValue(-30);
    repository.writes.clear();

    // A is stored as it was loaded: it is not written again.
    EXPECT_TRUE(saveAll());
    EXPECT_EQ(repository.writesOf({ "OrderA", "OrderB", "OrderC", "OrderText" }),
        (Writes { { "OrderB", "20" }, { "OrderC", "-30" }, { "OrderText", "'C:\\tapes\\game.htp'" } }));
    // Every integer of the whole list goes before the first text.
    std::size_t lastInt = 0;
    std::size_t firstText = repository.writes.size();
    for (std::size_t i = 0; i < repository.writes.size(); ++i) {
        if (repository.writes[i].second.front() == '\'')
            firstText = std::min(firstText, i);
        else
            lastInt = i;
    }
    EXPECT_LT(lastInt, firstText);
}

TEST_F(PropertiesTest, DestroyedPropertiesSaveTheirLastValueWithoutBeingRead)
{
    // On the heap, so that reading a destroyed property is a use after free.
    auto goneInt = std::make_unique<TestInt<pnGoneInt, 5>>();
    auto goneText = std::make_unique<TestString<pnGoneText>>();
    TestInt<pnStaying, 0> staying;
    goneInt->setValue(77);
    ASSERT_TRUE(goneText->setText("last words"));
    goneInt.reset();
    goneText.reset();
    staying.setValue(8);
    repository.writes.clear();

    EXPECT_TRUE(saveAll());
    EXPECT_EQ(repository.writesOf({ "GoneInt", "GoneText", "Staying" }),
        (Writes { { "GoneInt", "77" }, { "Staying", "8" }, { "GoneText", "'last words'" } }));
    EXPECT_EQ(storedInt("GoneInt"), 77);
    EXPECT_EQ(storedText("GoneText"), "last words");
}

TEST_F(PropertiesTest, TwoLivePropertiesWithOneNameAreBothWrittenTheLaterLast)
{
    TestInt<pnShared, 0> first;
    TestInt<pnShared, 0> second;
    first.setValue(1);
    second.setValue(2);
    repository.writes.clear();

    EXPECT_TRUE(saveAll());
    EXPECT_EQ(repository.writesOf({ "Shared" }), (Writes { { "Shared", "1" }, { "Shared", "2" } }));
    EXPECT_EQ(storedInt("Shared"), 2);
}

TEST_F(PropertiesTest, AFailedWriteDoesNotStopTheOthers)
{
    TestInt<pnFailing, 1> failing;
    TestInt<pnAfterFailing, 2> after;
    repository.failing = "Failing";
    failing.setValue(4);
    after.setValue(3);

    const Result saved = saveAll();
    EXPECT_FALSE(saved);
    EXPECT_EQ(saved.reason(), "the store refused it") << "a store that gives no reason";
    EXPECT_EQ(repository.writesOf({ "Failing", "AfterFailing" }),
        (Writes { { "Failing", "4" }, { "AfterFailing", "3" } }));
    EXPECT_EQ(storedInt("AfterFailing"), 3);
}

// A run writes what it changed, and what the store lacks; what another run
// stored meanwhile under a setting this run left alone stays. A setting this
// run changed and set back is its choice all the same, written with the rest;
// one set to the value it held is left alone. After a single run the store
// holds every property's value, as if all were written.
TEST_F(PropertiesTest, SaveAllKeepsWhatAnotherRunStoredUnderSettingsThisRunLeftAlone)
{
    ASSERT_EQ(repository.writeInt("KeptInt", 1), 0);
    ASSERT_EQ(repository.writeText("KeptText", "a"), 0);
    TestInt<pnKeptInt, 0> keptInt;
    TestInt<pnChangedInt, 0> changedInt;
    TestString<pnKeptText> keptText;
    TestString<pnMissingText> missingText;
    TestString<pnChangedText> changedText;
    auto gone = std::make_unique<TestInt<pnGoneChanged, 5>>();
    TestInt<pnSetBackInt, 0> setBackInt;
    TestInt<pnSetSameInt, 0> setSameInt;
    TestString<pnSetBackText> setBackText;
    changedInt.setValue(2);
    ASSERT_TRUE(changedText.setText("mine"));
    gone->setValue(6);
    gone.reset();
    setBackInt.setValue(3);
    setBackInt.setValue(0);
    setSameInt.setValue(0);
    ASSERT_TRUE(setBackText.setText("x"));
    ASSERT_TRUE(setBackText.setText(""));

    // Another run stores its own values meanwhile.
    for (const char* name : { "KeptInt", "ChangedInt", "GoneChanged", "SetBackInt", "SetSameInt" })
        ASSERT_EQ(repository.writeInt(name, 9), 0);
    for (const char* name : { "KeptText", "ChangedText", "SetBackText" })
        ASSERT_EQ(repository.writeText(name, "theirs"), 0);
    repository.writes.clear();

    EXPECT_TRUE(saveAll());
    const struct {
        const char* name;
        int number;
        const char* text;
    } cases[] = {
        { "KeptInt", 9, nullptr },
        { "ChangedInt", 2, nullptr },
        { "GoneChanged", 6, nullptr },
        { "KeptText", 0, "theirs" },
        { "ChangedText", 0, "mine" },
        { "MissingText", 0, "" }, // not stored at all: written, empty as it is
        { "SetBackInt", 0, nullptr },
        { "SetSameInt", 9, nullptr },
        { "SetBackText", 0, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.text)
            EXPECT_EQ(storedText(c.name), c.text);
        else
            EXPECT_EQ(storedInt(c.name), c.number);
    }

    // Once saved, nothing is written again until something changes.
    repository.writes.clear();
    EXPECT_TRUE(saveAll());
    EXPECT_TRUE(repository
                    .writesOf({ "KeptInt", "ChangedInt", "GoneChanged", "KeptText", "ChangedText",
                        "MissingText", "SetBackInt", "SetBackText" })
                    .empty());
}

TEST(PropertiesWithoutRepositoryTest, KeepTheirDefaultsAndLogNothing)
{
    Log log;
    TestInt<pnUnstored, 42> value;
    EXPECT_EQ(value.value(), 42);
    EXPECT_EQ(log.text(), "Log started.\n");
    EXPECT_FALSE(saveAll());
}

} // namespace
} // namespace tumo
