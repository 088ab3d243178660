// Preloaded into a test to make the disk fail a flush, as a failing disk or a lost network
// share does: fsync() and fdatasync() of a file named "fsync-fails", or of any file inside a
// folder of that name, fail with EIO after the real call; every other file is flushed as usual.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

template <typename Call> Call real(const char *name)
{
    return reinterpret_cast<Call>(::dlsym(RTLD_NEXT, name));
}

// Whether the open file is named "fsync-fails" or is in a folder of that name, as /proc names
// it (an unnamed file there too: "…/fsync-fails/#1234 (deleted)").
bool failing(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n < 0)
        return false;
    path[n] = '\0';
    constexpr char kName[] = "/fsync-fails";
    const size_t length = std::strlen(path);
    return std::strstr(path, "/fsync-fails/") != nullptr
        || (length >= sizeof kName - 1
            && std::strcmp(path + length - (sizeof kName - 1), kName) == 0);
}

int flushed(int fd, int result)
{
    if (result != 0 || !failing(fd))
        return result;
    errno = EIO;
    return -1;
}

} // namespace

extern "C" {

int fsync(int fd)
{
    return flushed(fd, real<int (*)(int)>("fsync")(fd));
}

int fdatasync(int fd)
{
    return flushed(fd, real<int (*)(int)>("fdatasync")(fd));
}
}
