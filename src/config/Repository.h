// The settings store: a flat set of named 32-bit integers and texts under one
// key path per program. Properties are its only clients; they read at start-up
// and write at shut-down, in one step, what the run changed. Registry (config/qt) is the persistent per-user
// store, RepositoryMemory a store that lives and dies with the process.
#pragma once

#include "core/Singleton.h"

#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tumo {

class Repository : public Singleton<Repository> {
public:
    virtual ~Repository() = default;

    // The path the operations without an explicit path use, formatted from the
    // program title.
    const std::string& keyPath() const { return ownPath; }

    // Writes return 0 on success and nonzero on failure.
    [[nodiscard]] int writeInt(std::string_view name, int value) { return writeIntAt(ownPath, name, value); }
    [[nodiscard]] int writeText(std::string_view name, std::string_view text)
    {
        return writeTextAt(ownPath, name, text);
    }
    // True when a stored value was read into value. When none is stored, or the
    // stored value is not an integer, value (the caller's default) is stored
    // under the name instead and stays unchanged.
    [[nodiscard]] bool readInt(std::string_view name, int& value) { return readIntAt(ownPath, name, value); }
    // True when a stored text was read into buffer, terminated. A missing text,
    // or one that does not fit together with its terminator, leaves the buffer
    // empty and is not written back.
    [[nodiscard]] bool readText(std::string_view name, std::span<char> buffer)
    {
        return readTextAt(ownPath, name, buffer);
    }

    // One setting for writeSettings: its name at the key path, its value, and
    // whether the run changed it since it was read.
    struct Setting {
        std::string_view name;
        std::variant<int, std::string_view> value;
        bool changed;
    };
    // Stores, in one step, the settings that changed and those not stored at
    // all; an unchanged setting that is stored keeps what is there, which
    // another process may have written meanwhile. A store shared by processes
    // then holds either all of this call's writes or none, never a mix of two
    // runs' values. Returns 0 on success.
    [[nodiscard]] virtual int writeSettings(std::span<const Setting> settings) = 0;

    [[nodiscard]] virtual int writeIntAt(std::string_view path, std::string_view name, int value) = 0;
    [[nodiscard]] virtual bool readIntAt(std::string_view path, std::string_view name, int& value) = 0;
    [[nodiscard]] virtual int writeTextAt(std::string_view path, std::string_view name, std::string_view text)
        = 0;
    [[nodiscard]] virtual bool readTextAt(
        std::string_view path, std::string_view name, std::span<char> buffer)
        = 0;

    // Why the last write that failed failed, in words the user is shown;
    // empty when the store gave no reason.
    const std::string& lastFailure() const { return failure; }

protected:
    explicit Repository(std::string_view title);
    // A write failed for reason.
    void noteFailure(std::string reason) { failure = std::move(reason); }

    // Copies text into buffer with its terminator when it fits; otherwise leaves
    // the buffer empty.
    static bool copyText(std::string_view text, std::span<char> buffer);

private:
    std::string ownPath;
    std::string failure;
};

// Keeps the values in memory only: for runs that must leave the user's settings
// alone, and for tests, which may derive from it to watch or fail operations.
class RepositoryMemory : public Repository {
public:
    explicit RepositoryMemory(std::string_view title);

    // Whether anything is stored under name at the key path.
    bool contains(std::string_view name) const;

    // One setting after the other, through the virtual writes; a failed one
    // does not stop the others.
    int writeSettings(std::span<const Setting> settings) override;
    int writeIntAt(std::string_view path, std::string_view name, int value) override;
    bool readIntAt(std::string_view path, std::string_view name, int& value) override;
    int writeTextAt(std::string_view path, std::string_view name, std::string_view text) override;
    bool readTextAt(std::string_view path, std::string_view name, std::span<char> buffer) override;

private:
    using Key = std::pair<std::string, std::string>;
    using Value = std::variant<int, std::string>;

    std::map<Key, Value, std::less<>> values;
};

} // namespace tumo
