// The recent files' list in its five settings.
#include "app/RecentFiles.h"

namespace tumo {

namespace {

// The list has no copy in memory: both methods work straight on the five settings, add rewriting
// all of them and entries passing over what knownKind or the form refuses.
bool knownKind(char kind)
{
    return kind == 'a' || kind == 't' || kind == 's';
}

} // namespace

void RecentFiles::add(Kind kind, const std::string& path)
{
    const std::string text = std::string(1, static_cast<char>(kind)) + ":" + path;
    // A text that reaches the slot's capacity is dropped whole, leaving the list as it was.
    if (path.empty() || text.size() >= stored[0]->capacity())
        return;
    // Collected in full before the first slot is overwritten. Adding C to A, B, C gives C, A, B.
    std::vector<std::string> kept { text };
    for (const PropertiesString* slot : stored)
        if (*slot->text() && slot->text() != text && kept.size() < size)
            kept.emplace_back(slot->text());
    for (int index = 0; index < size; ++index)
        (void)stored[index]->setText(
            static_cast<size_t>(index) < kept.size() ? kept[static_cast<size_t>(index)] : "");
}

std::vector<RecentFiles::Entry> RecentFiles::entries() const
{
    std::vector<Entry> found;
    for (const PropertiesString* slot : stored) {
        const std::string text = slot->text();
        if (text.size() > 2 && knownKind(text[0]) && text[1] == ':')
            found.push_back({ static_cast<Kind>(text[0]), text.substr(2) });
    }
    return found;
}

} // namespace tumo
