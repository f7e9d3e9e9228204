// Fuzzes the settings file through the Registry: any bytes as the INI file must
// give each setting its stored value or its default, and the file must take new
// values afterwards, damaged or not, unless it holds none of the program's
// settings, when it is left alone.
//
// Input: the settings file. Checked: every setting the program keeps reads as a
// terminated text or an integer, or as missing; a missing or mistyped integer
// is stored with its default at once and reads back; an integer and a text
// written (the text taken from the input's last bytes, any bytes) read back
// unchanged, and the settings read before keep their values.
#include "config/qt/Registry.h"
#include "../FuzzCheck.h"
#include "../FuzzFile.h"
#include "config/Properties.h"
#include "core/Log.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

using namespace tumo;
using fuzz::check;

namespace {

constexpr const char* intNames[]
    = { pnGrayScaleBlur, pnScreenRenderer, pnVblankSync, pnHomelabScreenMode, pnHomeLabMemSetup,
          pnSaveSettingsOnExit, pnRunInBackground, pnWindowAlwaysOnTop, pnStatusBarOn, pnSoundDriver,
          pnLimitSpeed, pnWarpMode, pnWindowPosX, pnWindowPosY, pnRenderToPrimary, pnPlayInBackground };
constexpr const char* textNames[] = { pnHomeLabSystemROM, pnHomeLabCharROM };
constexpr int defaultValue = 0x5A5A;
constexpr size_t textBytes = 64;

struct Setup {
    Log log;
    fuzz::FuzzFile file { "registry" };
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (!setup.file.write(data, size))
        return 0;
    Registry registry("Tumo!", setup.file.path());
    // A file named by the user that holds none of the program's settings is
    // someone else's: nothing reads from it and nothing is written to it.
    if (!registry.usable()) {
        int value = defaultValue;
        check(!registry.readInt(pnLimitSpeed, value) && value == defaultValue);
        check(registry.writeInt(pnLimitSpeed, 1) != 0);
        return 0;
    }

    std::vector<int> ints;
    for (const char* name : intNames) {
        int value = defaultValue;
        if (!registry.readInt(name, value)) {
            check(value == defaultValue);
            int again = 0;
            check(registry.readInt(name, again) && again == defaultValue);
        }
        ints.push_back(value);
    }
    std::vector<std::string> texts;
    for (const char* name : textNames) {
        std::array<char, pathCapacity> buffer;
        buffer.fill('x');
        if (registry.readText(name, buffer))
            check(std::memchr(buffer.data(), '\0', buffer.size()) != nullptr);
        else
            check(buffer[0] == '\0');
        texts.emplace_back(buffer.data());
    }

    const std::string_view tail(
        reinterpret_cast<const char*>(data) + (size > textBytes ? size - textBytes : 0),
        size > textBytes ? textBytes : size);
    // A text holds no zero byte: the store keeps C strings.
    const std::string text(tail.substr(0, tail.find('\0')));
    check(registry.writeText(pnHomeLabSystemROM, text) == 0);
    check(registry.writeInt(pnWindowPosX, static_cast<int>(size) - 1000) == 0);

    std::array<char, pathCapacity> buffer;
    check(registry.readText(pnHomeLabSystemROM, buffer) && buffer.data() == text);
    int position = 0;
    check(registry.readInt(pnWindowPosX, position) && position == static_cast<int>(size) - 1000);
    for (size_t i = 0; i < std::size(intNames); ++i) {
        if (intNames[i] == pnWindowPosX)
            continue;
        int value = 0;
        check(registry.readInt(intNames[i], value) && value == ints[i]);
    }
    const bool found = registry.readText(pnHomeLabCharROM, buffer);
    check(buffer.data() == texts[1] && (found || texts[1].empty()));
    return 0;
}
