// The language of the window's texts: Hungarian, the source texts, or the
// English translation.
#pragma once

namespace tumo {

// setting: the "Language" setting, "hu" or "en" to force either, anything else
// to follow the locale. The locale is the first set of LC_ALL, LC_MESSAGES and
// LANG; Hungarian when it starts with "hu", when none is set, and for the
// C and POSIX locales (which name no language); English otherwise.
bool wantsEnglish(const char* setting, const char* lcAll, const char* lcMessages, const char* lang);

} // namespace tumo
