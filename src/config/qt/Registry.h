// The persistent per-user settings store, kept by QSettings as an INI file (the
// native form on Linux): "Tumo!.conf", after the program title, in the folder
// "Pellam" of the user's configuration folder. The program can name an INI file
// to use instead, and so can the environment variable TUMO_SETTINGS.
//
// Every operation reads the file afresh, and a write replaces the whole file only
// once the new contents are complete and checked, so a failed write leaves the
// old file as it was. Instances sharing the file take turns to change it. A file that cannot be read, or only
// in part, gives the defaults for what is missing and a line in the log.
#pragma once

#include "config/Repository.h"
#include "core/Result.h"

#include <string>

namespace tumo {

class Registry final : public Repository {
public:
    // file: the INI file to use; empty for the one TUMO_SETTINGS names, or else the user's.
    explicit Registry(std::string_view title, const std::string& file = {});
    ~Registry() override;

    // The settings file in use, as an absolute path.
    const std::string& fileName() const { return file; }
    // False for a file named by the program or TUMO_SETTINGS that holds none of the
    // program's settings: it belongs to something else, and no operation
    // reads or writes it.
    Result usable() const
    {
        return foreign ? Result::failure("it holds none of the program's settings") : Result();
    }

    // Paths other than keyPath() address a group in the same file, one level per
    // part between backslashes; a path with no such part addresses nothing.
    // The settings are written in one rewrite of the file.
    int writeSettings(std::span<const Setting> settings) override;
    int writeIntAt(std::string_view path, std::string_view name, int value) override;
    bool readIntAt(std::string_view path, std::string_view name, int& value) override;
    int writeTextAt(std::string_view path, std::string_view name, std::string_view text) override;
    bool readTextAt(std::string_view path, std::string_view name, std::span<char> buffer) override;

private:
    // A write that did not reach the file, and why.
    int refuse(bool keyed);
    int written(const Result& committed);

    std::string file;
    bool foreign = false;
};

} // namespace tumo
