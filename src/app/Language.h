// The language of the window's texts: Hungarian, the source texts, or the
// English translation; and the hook through which the platform-free shell code
// has its texts translated without knowing the toolkit that translates them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Marks a text that is translated where it is shown (the menu table, the file
// dialogs' titles and filters): the text itself. The translation tools read it
// as Qt's QT_TRANSLATE_NOOP, and windowText as Qt's translate.
#define TUMO_TEXT(context, source) source

namespace tumo {

// setting: the "Language" setting, "hu" or "en" to force either, anything else
// to follow the locale. The locale is the first set of LC_ALL, LC_MESSAGES and
// LANG; Hungarian when it starts with "hu", when none is set, and for the
// C and POSIX locales (which name no language); English otherwise.
bool wantsEnglish(const char* setting, const char* lcAll, const char* lcMessages, const char* lang);

// Turns a source text of a context into the window's language (UTF-8), with
// Qt's meaning of the arguments: disambiguation tells apart equal texts of one
// context, and count, when not negative, picks the plural form and fills in
// "%n". The desktop front end installs one; without it every text is its
// source text.
using TextTranslator
    = std::string (*)(const char* context, const char* source, const char* disambiguation, int count);
void setTextTranslator(TextTranslator translator);

// The source text in the window's language.
std::string windowText(
    const char* context, const char* source, const char* disambiguation = nullptr, int count = -1);

// pattern with %1 to %9 replaced by the arguments, in one pass (an argument's
// own "%1" stays). A text composed at run time is translated as its pattern,
// so a translation can move the arguments, then filled in.
std::string withArguments(std::string_view pattern, std::initializer_list<std::string_view> arguments);

} // namespace tumo
