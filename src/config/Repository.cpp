// The key path text keeps the doubled separators of its pattern; stores that are
// not the Windows registry only use it to tell their own path from others.
#include "config/Repository.h"

#include <algorithm>

namespace tumo {

// In the raw literal each backslash stands for itself, so both of every pair end up in the path.
Repository::Repository(std::string_view title)
    : ownPath(std::string(R"(Software\\Pellam\\)").append(title))
{
}

bool Repository::copyText(std::string_view text, std::span<char> buffer)
{
    if (buffer.empty())
        return false;
    // Equal sizes are refused too, since the terminator needs a byte: four characters need a
    // buffer of five.
    if (text.size() >= buffer.size()) {
        buffer[0] = '\0';
        return false;
    }
    std::copy_n(text.data(), text.size(), buffer.data());
    buffer[text.size()] = '\0';
    return true;
}

RepositoryMemory::RepositoryMemory(std::string_view title)
    : Repository(title)
{
}

bool RepositoryMemory::contains(std::string_view name) const
{
    // Either kind of value counts, integer or text.
    return values.find(Key(keyPath(), name)) != values.end();
}

int RepositoryMemory::writeSettings(std::span<const Setting> settings)
{
    int failed = 0;
    for (const Setting& setting : settings) {
        if (!setting.changed && contains(setting.name))
            continue;
        const int* number = std::get_if<int>(&setting.value);
        const int result = number
            ? writeIntAt(keyPath(), setting.name, *number)
            : writeTextAt(keyPath(), setting.name, std::get<std::string_view>(setting.value));
        if (result != 0)
            failed = result;
    }
    return failed;
}

int RepositoryMemory::writeIntAt(std::string_view path, std::string_view name, int value)
{
    // Replaces an earlier value of either kind, so a text can become an integer.
    values.insert_or_assign(Key(path, name), value);
    return 0;
}

bool RepositoryMemory::readIntAt(std::string_view path, std::string_view name, int& value)
{
    Key key(path, name);
    const auto found = values.find(key);
    if (found != values.end()) {
        // get_if gives null for a stored text, which then falls through and is overwritten by the
        // caller's value.
        if (const int* stored = std::get_if<int>(&found->second)) {
            value = *stored;
            return true;
        }
    }
    values.insert_or_assign(std::move(key), value);
    return false;
}

int RepositoryMemory::writeTextAt(std::string_view path, std::string_view name, std::string_view text)
{
    values.insert_or_assign(Key(path, name), std::string(text));
    return 0;
}

bool RepositoryMemory::readTextAt(std::string_view path, std::string_view name, std::span<char> buffer)
{
    const auto found = values.find(Key(path, name));
    // An integer under this name is treated like a missing text, but stays stored.
    const std::string* stored = found != values.end() ? std::get_if<std::string>(&found->second) : nullptr;
    if (!stored) {
        // Copying an empty text writes just the terminator, so earlier buffer contents do not pass
        // for a result.
        copyText({}, buffer);
        return false;
    }
    return copyText(*stored, buffer);
}

} // namespace tumo
