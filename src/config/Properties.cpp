// Loading and saving of properties through the repository singleton, with the
// log line each load leaves behind.
#include "config/Properties.h"

#include "core/Log.h"
#include "config/Repository.h"

#include <algorithm>

namespace tumo {

PropertiesInt::PropertiesInt(std::string_view name, int defaultValue)
    : Properties(name)
    , held(defaultValue)
{
    Repository* repository = Repository::instance();
    if (!repository)
        return;
    // A failed read leaves the default, which the repository has stored by then.
    static_cast<void>(repository->readInt(name, held));
    Log::write("PropertyInt(%s) = %i", this->name().c_str(), held);
}

PropertiesInt::~PropertiesInt()
{
    retire(held);
}

PropertiesString::PropertiesString(std::string_view name, std::size_t capacity)
    : Properties(name)
    , buffer(new char[capacity]())
    , bufferSize(capacity)
{
    Repository* repository = Repository::instance();
    if (!repository)
        return;
    // A failed read leaves the text empty.
    static_cast<void>(repository->readText(name, characters()));
    Log::write("PropertyString(%s) = '%s'", this->name().c_str(), buffer.get());
}

PropertiesString::~PropertiesString()
{
    retire(std::string(current()));
}

bool PropertiesString::setText(std::string_view text)
{
    if (text.size() >= bufferSize)
        return false;
    std::copy_n(text.data(), text.size(), buffer.get());
    buffer[text.size()] = '\0';
    return true;
}

Result saveAll()
{
    Repository* repository = Repository::instance();
    if (!repository)
        return Result::failure("there is no settings store");
    Result saved;
    auto check = [&](int written) {
        if (written != 0 && saved)
            saved = Result::failure(
                repository->lastFailure().empty() ? "the store refused it" : repository->lastFailure());
    };
    PropertiesInt::forEach(
        [&](const std::string& name, int value) { check(repository->writeInt(name, value)); });
    PropertiesString::forEach(
        [&](const std::string& name, std::string_view text) { check(repository->writeText(name, text)); });
    return saved;
}

} // namespace tumo
