// Typed persistent settings. A property is a member of the object that uses it:
// it loads its stored value when constructed and enrols in the list of its kind,
// and saveAll() hands every enrolled property to the store at shut-down, which
// writes those the run changed (and any not stored yet) in one step. Another
// instance's changes to the rest, made meanwhile, stay. A property the run
// set to another value counts as changed even when it was set back: the
// choices a run made are written together, never half of them.
//
// A property destroyed before shut-down (its renderer, sound driver or machine
// was replaced) stays in its list: on destruction it leaves its last value in
// its list entry and detaches from it, so saveAll() writes that value without
// touching the destroyed object, in the entry's place in the list.
#pragma once

#include "core/Result.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tumo {

// The stored names, exactly as the repository sees them.
inline constexpr char pnGrayScaleBlur[] = "CompositeBlur";
inline constexpr char pnScreenRenderer[] = "ScreenRenderer";
inline constexpr char pnVblankSync[] = "VblankSync";
inline constexpr char pnHomelabScreenMode[] = "HomelabScreenMode";
inline constexpr char pnHomeLabMemSetup[] = "HomeLabMemSetup";
inline constexpr char pnHomeLabSystemROM[] = "SystemROM";
inline constexpr char pnHomeLabCharROM[] = "CharacterROM";
inline constexpr char pnSaveSettingsOnExit[] = "SaveSettingsOnExit";
inline constexpr char pnRunInBackground[] = "RunInBackGround";
inline constexpr char pnWindowAlwaysOnTop[] = "AlwaysOnTop";
inline constexpr char pnStatusBarOn[] = "StatusBar";
inline constexpr char pnSoundDriver[] = "SoundDriver";
inline constexpr char pnLimitSpeed[] = "LimitSpeed";
inline constexpr char pnWarpMode[] = "WarpMode";
inline constexpr char pnWindowPosX[] = "WindowPosX";
inline constexpr char pnWindowPosY[] = "WindowPosY";
inline constexpr char pnRenderToPrimary[] = "RenderToPrimary";
inline constexpr char pnPlayInBackground[] = "PlayInBackGround";

// Settings of the desktop's later conveniences.
inline constexpr char pnFastTapeLoading[] = "FastTapeLoading";
inline constexpr char pnTapeCounter[] = "TapeCounter";
inline constexpr char pnSmoothScaling[] = "SmoothScaling";
inline constexpr char pnWindowWidth[] = "WindowWidth";
inline constexpr char pnWindowHeight[] = "WindowHeight";
inline constexpr char pnLanguage[] = "Language";
inline constexpr char pnSymbolicKeyboard[] = "SymbolicKeyboard";
inline constexpr char pnWindowedRenderer[] = "WindowedRenderer";
inline constexpr char pnWindowZoom[] = "WindowZoom";
// The last files opened.
inline constexpr char pnRecentFile1[] = "RecentFile1";
inline constexpr char pnRecentFile2[] = "RecentFile2";
inline constexpr char pnRecentFile3[] = "RecentFile3";
inline constexpr char pnRecentFile4[] = "RecentFile4";
inline constexpr char pnRecentFile5[] = "RecentFile5";
// The folders the file dialogs open in, one for each kind of file.
inline constexpr char pnTapeFolder[] = "TapeFolder";
inline constexpr char pnSnapshotFolder[] = "SnapshotFolder";
inline constexpr char pnRomFolder[] = "RomFolder";
inline constexpr char pnCharacterRomFolder[] = "CharacterRomFolder";
inline constexpr char pnScreenshotFolder[] = "ScreenshotFolder";
// The history for stepping back: 0 keeps none.
inline constexpr char pnHistory[] = "History";

// Every stored name, to tell a settings file of this program from any other
// file. The property templates below take no name that is missing here, so a
// new setting cannot be left out.
inline constexpr const char* propertyNames[] = { pnGrayScaleBlur, pnScreenRenderer, pnVblankSync,
    pnHomelabScreenMode, pnHomeLabMemSetup, pnHomeLabSystemROM, pnHomeLabCharROM, pnSaveSettingsOnExit,
    pnRunInBackground, pnWindowAlwaysOnTop, pnStatusBarOn, pnSoundDriver, pnLimitSpeed, pnWarpMode,
    pnWindowPosX, pnWindowPosY, pnRenderToPrimary, pnPlayInBackground, pnFastTapeLoading, pnTapeCounter,
    pnSmoothScaling, pnWindowWidth, pnWindowHeight, pnLanguage, pnSymbolicKeyboard, pnWindowedRenderer,
    pnWindowZoom, pnRecentFile1, pnRecentFile2, pnRecentFile3, pnRecentFile4, pnRecentFile5, pnTapeFolder,
    pnSnapshotFolder, pnRomFolder, pnCharacterRomFolder, pnScreenshotFolder, pnHistory };

// Whether name is one of propertyNames.
constexpr bool isPropertyName(std::string_view name)
{
    for (std::string_view known : propertyNames)
        if (known == name)
            return true;
    return false;
}

// Capacity of the text properties that hold file paths, terminator included:
// any path the system takes (PATH_MAX on Linux).
inline constexpr std::size_t pathCapacity = 4096;

// The enrolment list of one kind of property, T, whose values are kept as Value
// once a property is gone. The list only grows.
template <class T, class Value> class Properties {
public:
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;

    const std::string& name() const { return list()[index].name; }

    // Calls visit(name, value, changed) for every enrolled property in
    // enrolment order; changed tells whether the run set the value since it
    // was loaded, or last stored, even back to what it was: another instance
    // may have stored something else meanwhile, and this run's choice is the
    // one it set.
    template <class Visit> static void forEach(Visit&& visit)
    {
        for (const Entry& entry : list()) {
            if (entry.live) {
                const auto value = static_cast<const T*>(entry.live)->current();
                visit(entry.name, value, entry.set || !(value == entry.stored));
            } else {
                visit(entry.name, entry.last, entry.set || !(entry.last == entry.stored));
            }
        }
    }

    // Takes every property's value as the one stored, once a save succeeded.
    static void takeAsStored()
    {
        for (Entry& entry : list()) {
            entry.stored = entry.live ? Value(static_cast<const T*>(entry.live)->current()) : entry.last;
            entry.set = false;
        }
    }

protected:
    explicit Properties(std::string_view name)
        : index(list().size())
    {
        list().push_back(Entry { this, std::string(name), Value {}, Value {}, false });
    }
    virtual ~Properties() = default;

    // Called once loaded: the value the store holds, or the default in its place.
    void loaded(Value value) { list()[index].stored = std::move(value); }
    // Called when the value changes: the run set it.
    void noteSet() { list()[index].set = true; }

    // Called by the concrete destructor while the value still exists.
    void retire(Value last)
    {
        Entry& entry = list()[index];
        entry.live = nullptr;
        entry.last = std::move(last);
    }

private:
    struct Entry {
        const Properties* live;
        std::string name;
        Value last;
        Value stored; // what the store holds as far as this run knows
        bool set = false; // the run changed the value since it was loaded or stored
    };

    // Built by the first property of the kind, so it outlives every property
    // of static storage duration.
    static std::vector<Entry>& list()
    {
        static std::vector<Entry> entries;
        return entries;
    }

    std::size_t index;
};

class PropertiesInt : public Properties<PropertiesInt, int> {
public:
    int value() const { return held; }
    // A value other than the one held counts as set by the run.
    void setValue(int value)
    {
        if (value == held)
            return;
        held = value;
        noteSet();
    }

protected:
    // Enrols, then loads the stored value; a missing one is stored with
    // the default at once.
    PropertiesInt(std::string_view name, int defaultValue);
    ~PropertiesInt() override;

private:
    friend class Properties;
    int current() const { return held; }

    int held;
};

class PropertiesString : public Properties<PropertiesString, std::string> {
public:
    const char* text() const { return buffer.get(); }
    std::size_t capacity() const { return bufferSize; }
    // False, with the text unchanged, when text and its terminator do not fit.
    [[nodiscard]] bool setText(std::string_view text);

protected:
    // Enrols, then loads the stored text when it fits into capacity bytes
    // with its terminator; a missing text stays empty and is not stored.
    PropertiesString(std::string_view name, std::size_t capacity);
    ~PropertiesString() override;

private:
    friend class Properties;
    std::string_view current() const { return buffer.get(); }
    std::span<char> characters() { return { buffer.get(), bufferSize }; }

    std::unique_ptr<char[]> buffer;
    std::size_t bufferSize;
};

template <const char* Name, int Default> class PropInt final : public PropertiesInt {
    static_assert(isPropertyName(Name), "every stored name is listed in propertyNames");

public:
    PropInt()
        : PropertiesInt(Name, Default)
    {
    }
};

template <const char* Name, std::size_t Capacity = pathCapacity>
class PropString final : public PropertiesString {
    static_assert(Capacity > 0, "a text property needs room for its terminator");
    static_assert(isPropertyName(Name), "every stored name is listed in propertyNames");

public:
    PropString()
        : PropertiesString(Name, Capacity)
    {
    }
};

// Hands every property to the repository's writeSettings, integers first, each
// list in enrolment order, each marked with whether the run changed it; after
// a single instance's run the store holds every property's value, as if all
// were written. A failure, with the store's reason, when no repository exists
// or the store did not take every write.
Result saveAll();

} // namespace tumo
