// The choice between the Hungarian texts and their English translation.
#include "app/Language.h"

#include <string_view>

namespace tumo {

bool wantsEnglish(const char* setting, const char* lcAll, const char* lcMessages, const char* lang)
{
    const std::string_view forced = setting ? setting : "";
    if (forced == "hu" || forced == "en")
        return forced == "en";
    std::string_view locale;
    for (const char* value : { lcAll, lcMessages, lang })
        if (value && *value) {
            locale = value;
            break;
        }
    const std::string_view name = locale.substr(0, locale.find_first_of("._@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return false;
    return !name.starts_with("hu");
}

} // namespace tumo
