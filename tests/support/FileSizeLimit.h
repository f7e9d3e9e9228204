// A file-size limit for the test process, and the programs it starts, while
// the object lives: a write past it fails with EFBIG instead of raising
// SIGXFSZ, as on a file system that refuses large files.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace tumo::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        active = ::getrlimit(RLIMIT_FSIZE, &before) == 0;
        handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limited = before;
        limited.rlim_cur = bytes;
        active = active && ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    ~FileSizeLimit() { lift(); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit was set.
    bool ok() const { return active; }
    // Puts the earlier limit back before the object goes.
    void lift()
    {
        if (active)
            ::setrlimit(RLIMIT_FSIZE, &before);
        if (handler != SIG_ERR)
            std::signal(SIGXFSZ, handler);
        active = false;
        handler = SIG_ERR;
    }

private:
    rlimit before {};
    void (*handler)(int) = SIG_ERR;
    bool active = false;
};

} // namespace tumo::test
