// The plain loop that the many-file commands are measured against: the same bytes moved with
// read() and write() alone, each output on stable storage before the loop ends.
//
//   copy_loop join OUT FILE...          every FILE, in order, into the new file OUT, then one
//                                       flush of OUT and one of its folder (what a pack does)
//   copy_loop split IN SIZE OUT...      IN cut into pieces of SIZE bytes, one new file OUT each
//                                       (the last takes the rest), each file flushed, then the
//                                       folder once (what an unpack does)
//
// No transform, no checks beyond the system calls' results: the limit for this work on this
// machine's file system.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const char *what, const char *name)
{
    std::fprintf(stderr, "copy_loop: %s %s: %s\n", what, name, std::strerror(errno));
    std::exit(1);
}

void writeAll(int fd, const char *data, size_t size, const char *name)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail("write", name);
        data += n;
        size -= size_t(n);
    }
}

int create(const char *name)
{
    const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        fail("create", name);
    return fd;
}

void flushFolderOf(const char *name)
{
    std::string folder(name);
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
        fail("flush folder", folder.c_str());
    ::close(fd);
}

void closeFlushed(int fd, const char *name)
{
    if (::fdatasync(fd) != 0)
        fail("flush", name);
    if (::close(fd) != 0)
        fail("close", name);
}

} // namespace

int main(int argc, char *argv[])
{
    std::vector<char> buffer(256 * 1024);
    if (argc >= 3 && std::strcmp(argv[1], "join") == 0) {
        const int out = create(argv[2]);
        for (int i = 3; i < argc; ++i) {
            const int in = ::open(argv[i], O_RDONLY | O_CLOEXEC);
            if (in < 0)
                fail("open", argv[i]);
            for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) != 0;) {
                if (n < 0)
                    fail("read", argv[i]);
                writeAll(out, buffer.data(), size_t(n), argv[2]);
            }
            ::close(in);
        }
        closeFlushed(out, argv[2]);
        flushFolderOf(argv[2]);
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "split") == 0) {
        const int in = ::open(argv[2], O_RDONLY | O_CLOEXEC);
        if (in < 0)
            fail("open", argv[2]);
        const long long piece = std::atoll(argv[3]);
        for (int i = 4; i < argc; ++i) {
            const int out = create(argv[i]);
            const bool last = i == argc - 1;
            for (long long left = piece; last || left > 0;) {
                size_t want = buffer.size();
                if (!last && left < static_cast<long long>(want))
                    want = size_t(left);
                const ssize_t n = ::read(in, buffer.data(), want);
                if (n < 0)
                    fail("read", argv[2]);
                if (n == 0)
                    break;
                writeAll(out, buffer.data(), size_t(n), argv[i]);
                left -= n;
            }
            closeFlushed(out, argv[i]);
        }
        flushFolderOf(argv[argc - 1]);
        return 0;
    }
    std::fprintf(stderr,
        "usage: copy_loop join OUT FILE...\n"
        "       copy_loop split IN SIZE OUT...\n");
    return 2;
}
