// The last files opened (autostarted, attached as the tape, loaded as a
// snapshot), newest first, kept in the settings as "kind:path" so that each
// opens again the way it was opened.
#pragma once

#include "config/Properties.h"

#include <string>
#include <vector>

namespace tumo {

class RecentFiles {
public:
    static constexpr int size = 5;
    enum class Kind : char { autostart = 'a', tape = 't', snapshot = 's' };
    struct Entry {
        Kind kind;
        std::string path;
    };

    // Puts path first; an earlier entry of the same file and kind goes, and
    // the oldest falls off the end.
    void add(Kind kind, const std::string& path);
    // The entries, newest first; stored texts of no known kind are left out.
    std::vector<Entry> entries() const;

private:
    PropString<pnRecentFile1> file1;
    PropString<pnRecentFile2> file2;
    PropString<pnRecentFile3> file3;
    PropString<pnRecentFile4> file4;
    PropString<pnRecentFile5> file5;
    PropertiesString* const stored[size] = { &file1, &file2, &file3, &file4, &file5 };
};

} // namespace tumo
