// Replays a fuzz target's corpus without libFuzzer: every regular file below the
// folders (or files) named on the command line is passed to the target once.
// -malloc_limit_mb=N, as libFuzzer has it, makes a single allocation of N MB or
// more end the run as a finding.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string_view>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

size_t mallocLimit = 0; // bytes; 0 for none

void* allocate(size_t size)
{
    if (mallocLimit != 0 && size >= mallocLimit) {
        std::fprintf(stderr,
            "==%d== ERROR: out-of-memory (malloc(%zu)): the allocation passes -malloc_limit_mb\n",
            static_cast<int>(getpid()), size);
        std::abort();
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

} // namespace

void* operator new(size_t size)
{
    return allocate(size);
}
void* operator new[](size_t size)
{
    return allocate(size);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, size_t) noexcept
{
    std::free(block);
}
// The nothrow forms too: a sanitizer would serve them itself otherwise.
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    std::free(block);
}

namespace {

bool runFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        constexpr std::string_view limitOption = "-malloc_limit_mb=";
        if (std::string_view(argv[i]).starts_with(limitOption)) {
            mallocLimit = std::strtoull(argv[i] + limitOption.size(), nullptr, 10) << 20;
            continue;
        }
        // Absolute, as a target may change the working directory.
        std::error_code error;
        const fs::path root = fs::absolute(argv[i], error);
        if (fs::is_regular_file(root, error)) {
            if (!runFile(root))
                return 1;
            ++files;
            continue;
        }
        for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
            if (!entry.is_regular_file())
                continue;
            if (!runFile(entry.path()))
                return 1;
            ++files;
        }
        if (error) {
            std::fprintf(stderr, "cannot read %s: %s\n", root.c_str(), error.message().c_str());
            return 1;
        }
    }
    if (files == 0) {
        std::fprintf(stderr, "no corpus files found\n");
        return 1;
    }
    std::printf("%d corpus files passed\n", files);
    return 0;
}
