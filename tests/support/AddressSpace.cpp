/*
 * Runs a function in a forked child process whose address space is capped at its current mapped
 * size plus a headroom, and returns the child's exit code. AddressSanitizer builds skip the cap. A
 * std::bad_alloc in the body becomes kOutOfMemory and any other exception becomes kOtherError. A
 * failed fork, statm read or setrlimit, or a child that does not exit normally, gives kCrashed.
 */
#include "support/AddressSpace.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace AddressSpace {

bool canLimit()
{
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

namespace {

// The bytes this process has mapped.
qint64 mappedBytes()
{
    std::FILE *f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return -1;
    long long pages = -1;
    const int read = std::fscanf(f, "%lld", &pages);
    std::fclose(f);
    // The first statm field is the total program size in pages, turned into bytes here; a file
    // that cannot be opened or read gives -1.
    return read == 1 ? qint64(pages) * sysconf(_SC_PAGESIZE) : -1;
}

} // namespace

int runLimited(qint64 headroom, const std::function<int()> &body)
{
    // Flushes stdio first so output still buffered is not written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0)
        return kCrashed;
    if (pid == 0) {
        if (canLimit()) {
            const qint64 mapped = mappedBytes();
            if (mapped < 0)
                ::_exit(kCrashed);
            const rlimit limit{rlim_t(mapped + headroom), rlim_t(mapped + headroom)};
            if (::setrlimit(RLIMIT_AS, &limit) != 0)
                ::_exit(kCrashed);
        }
        int result = kOtherError;
        try {
            result = body();
        } catch (const std::bad_alloc &) {
            result = kOutOfMemory;
        } catch (...) {
            result = kOtherError;
        }
        // No exit handlers: they belong to the test process.
        ::_exit(result);
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    return waited == pid && WIFEXITED(status) ? WEXITSTATUS(status) : kCrashed;
}

} // namespace AddressSpace
