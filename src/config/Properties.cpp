// Loading and saving of properties through the repository singleton, with the
// log line each load leaves behind.
#include "config/Properties.h"

#include "config/Repository.h"
#include "core/Log.h"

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
    loaded(held);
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
    // A failed read leaves the text empty; an empty one the store lacks is
    // written at the save all the same.
    static_cast<void>(repository->readText(name, characters()));
    loaded(std::string(current()));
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
    if (text == current())
        return true;
    std::copy_n(text.data(), text.size(), buffer.get());
    buffer[text.size()] = '\0';
    noteSet();
    return true;
}

Result saveAll()
{
    Repository* repository = Repository::instance();
    if (!repository)
        return Result::failure("there is no settings store");
    std::vector<Repository::Setting> settings;
    PropertiesInt::forEach([&](const std::string& name, int value, bool changed) {
        settings.push_back({ name, value, changed });
    });
    PropertiesString::forEach([&](const std::string& name, std::string_view text, bool changed) {
        settings.push_back({ name, text, changed });
    });
    if (repository->writeSettings(settings) != 0)
        return Result::failure(
            repository->lastFailure().empty() ? "the store refused it" : repository->lastFailure());
    PropertiesInt::takeAsStored();
    PropertiesString::takeAsStored();
    return {};
}

} // namespace tumo
