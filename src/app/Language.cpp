// The choice between the Hungarian texts and their English translation, and
// the translation hook.
#include "app/Language.h"

namespace tumo {

namespace {

// Picks the window's language from a setting and the locale, and hands out texts through one
// function pointer shared by the whole program, null until setTextTranslator sets it. windowText
// reads the pointer on every call, so a text fetched earlier is not translated afterwards.
// withArguments does not use it: it only fills in a finished pattern.
TextTranslator installed = nullptr;

} // namespace

bool wantsEnglish(const char* setting, const char* lcAll, const char* lcMessages, const char* lang)
{
    const std::string_view forced = setting ? setting : "";
    if (forced == "hu" || forced == "en")
        return forced == "en";
    std::string_view locale;
    // A variable set to an empty text counts as unset, so the next one decides.
    for (const char* value : { lcAll, lcMessages, lang })
        if (value && *value) {
            locale = value;
            break;
        }
    // "hu_HU.UTF-8" becomes "hu_HU", and "C.UTF-8" becomes "C", which the next test takes as
    // naming no language.
    const std::string_view name = locale.substr(0, locale.find_first_of("._@"));
    if (name.empty() || name == "C" || name == "POSIX")
        return false;
    return !name.starts_with("hu");
}

void setTextTranslator(TextTranslator translator)
{
    installed = translator;
}

std::string windowText(const char* context, const char* source, const char* disambiguation, int count)
{
    if (installed)
        return installed(context, source, disambiguation, count);
    std::string text = source;
    if (count >= 0)
        for (size_t at = text.find("%n"); at != std::string::npos; at = text.find("%n", at)) {
            const std::string figure = std::to_string(count);
            text.replace(at, 2, figure);
            // The search goes on behind the inserted figure.
            at += figure.size();
        }
    return text;
}

std::string withArguments(std::string_view pattern, std::initializer_list<std::string_view> arguments)
{
    std::string text;
    text.reserve(pattern.size());
    for (size_t at = 0; at < pattern.size(); ++at) {
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        // '1' gives index 0. A character below '1' wraps round to a huge index, which the range
        // test refuses; with two arguments, "%3" stays as written.
        const size_t index = static_cast<size_t>(next - '1');
        if (pattern[at] == '%' && next >= '1' && next <= '9' && index < arguments.size()) {
            text += arguments.begin()[index];
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

} // namespace tumo
