// Preloaded into a test to make the system refuse unnamed temporary files, as file systems
// without them do (vfat, exFAT, NTFS, many network shares): open() with O_TMPFILE fails with
// EOPNOTSUPP, everything else goes to the real call.

#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

// Defines open, open64, openat and openat64 ahead of the C library's own. Each wrapper gets the
// optional mode through modeOf, then asks refused about the flags, and either returns -1 with
// errno set or passes the call on through real. The lookup there uses RTLD_NEXT, which starts
// after this library; an ordinary lookup could find the wrapper itself and recurse without end.
template <typename Call> Call real(const char *name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

bool refused(int flags)
{
    // O_TMPFILE includes the O_DIRECTORY bit, so all its bits must match; testing for any of them
    // would also refuse the plain opening of a directory.
    if ((flags & O_TMPFILE) != O_TMPFILE)
        return false;
    errno = EOPNOTSUPP;
    return true;
}

mode_t modeOf(int flags, va_list args)
{
    // The caller passes a mode only with these flags, and reading an absent argument is undefined.
    // Otherwise 0 is handed on, which the real call ignores.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(args, int)) : 0;
}

} // namespace

extern "C" {

#define VANTEREL_WRAP_OPEN(name)                                                                   \
    int name(const char *path, int flags, ...)                                                     \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const mode_t mode = modeOf(flags, args);                                                   \
        va_end(args);                                                                              \
        if (refused(flags))                                                                        \
            return -1;                                                                             \
        return real<int (*)(const char *, int, ...)>(#name)(path, flags, mode);                    \
    }

#define VANTEREL_WRAP_OPENAT(name)                                                                 \
    int name(int dir, const char *path, int flags, ...)                                            \
    {                                                                                              \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const mode_t mode = modeOf(flags, args);                                                   \
        va_end(args);                                                                              \
        if (refused(flags))                                                                        \
            return -1;                                                                             \
        return real<int (*)(int, const char *, int, ...)>(#name)(dir, path, flags, mode);          \
    }

// Programs built for 64-bit file offsets call the 64 names, which are symbols of their own and
// need their own wrappers.
VANTEREL_WRAP_OPEN(open)
VANTEREL_WRAP_OPEN(open64)
VANTEREL_WRAP_OPENAT(openat)
VANTEREL_WRAP_OPENAT(openat64)
}
