#pragma once

// A disk that refuses to sync, for the test program that includes this
// header (in one source file only): its fsync is the system call, or the
// error a failing disk gives while a FailingSyncScope lives.

#include <cerrno>

#include <sys/syscall.h>
#include <unistd.h>

namespace failing_sync_detail {

/// When not 0, the disk refuses to sync with this error.
inline int gError = 0;

}  // namespace failing_sync_detail

extern "C" int fsync(int Fd)
{
    if (failing_sync_detail::gError != 0) {
        errno = failing_sync_detail::gError;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsync, Fd));
}

/// Every fsync of the program fails with Error for the scope (0: none).
class FailingSyncScope {
public:
    explicit FailingSyncScope(int Error) { failing_sync_detail::gError = Error; }
    ~FailingSyncScope() { failing_sync_detail::gError = 0; }
    FailingSyncScope(const FailingSyncScope&) = delete;
    FailingSyncScope& operator=(const FailingSyncScope&) = delete;
};
