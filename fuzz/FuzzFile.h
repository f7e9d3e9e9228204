// The readers take file names: each fuzz input is written to one file of the
// process's own, made once and removed at exit. Targets that run a machine or
// name files themselves work in a folder of their own, so that nothing they
// write (a recording to the first free numbered tape name, say) lands where the
// fuzzer was started.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace tumo::fuzz {

class FuzzFile {
public:
    explicit FuzzFile(const char* name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
        const int descriptor = mkstemp(pattern.data());
        if (descriptor < 0)
            return;
        close(descriptor);
        filePath = pattern;
    }
    ~FuzzFile()
    {
        if (!filePath.empty())
            std::remove(filePath.c_str());
    }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    const std::string& path() const { return filePath; }

    bool write(const uint8_t* data, size_t size) const
    {
        if (filePath.empty())
            return false;
        std::FILE* out = std::fopen(filePath.c_str(), "wb");
        if (!out)
            return false;
        const bool written = size == 0 || std::fwrite(data, 1, size, out) == size;
        return std::fclose(out) == 0 && written;
    }

private:
    std::string filePath;
};

// A fresh folder, made the working directory while it exists.
class FuzzFolder {
public:
    explicit FuzzFolder(const char* name)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / name).string() + "-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        folder = pattern;
        std::filesystem::current_path(folder);
    }
    ~FuzzFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(folder, error);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

private:
    std::filesystem::path folder;
};

} // namespace tumo::fuzz
