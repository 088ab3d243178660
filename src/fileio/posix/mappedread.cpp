#include "fileio/mappedread.h"

#include "base/error.h"

#include <QFile>
#include <QScopeGuard>

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>

namespace vanterel {

namespace {

// The window a thread is reading. Touching a page of it that the file no longer reaches, or
// that the disk fails, raises SIGBUS, which would otherwise end the program.
struct Window {
    char *start = nullptr;
    size_t size = 0;
    volatile sig_atomic_t failed = 0;
};

// Only the thread that touches a page gets its signal, so each thread keeps its own.
thread_local Window *t_window = nullptr;
struct sigaction g_previous;
uintptr_t g_pageMask = 0;

void onBusError(int signal, siginfo_t *info, void *context)
{
    const int saved = errno;
    Window *const window = t_window;
    char *const at = static_cast<char *>(info->si_addr);
    if (window && at >= window->start && at < window->start + window->size) {
        // The rest of the window, from the failed page on, becomes zeros: the instruction
        // that touched it runs again and reads them, and the reader says that it failed.
        char *const page = reinterpret_cast<char *>(uintptr_t(at) & g_pageMask);
        const size_t rest = size_t(window->start + window->size - page);
        if (::mmap(page, rest, PROT_READ, MAP_FIXED | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
            != MAP_FAILED) {
            window->failed = 1;
            errno = saved;
            return;
        }
    }
    errno = saved;
    // Not a window's: what was there before decides, as if this handler were not.
    if (g_previous.sa_flags & SA_SIGINFO) {
        g_previous.sa_sigaction(signal, info, context);
    } else if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN) {
        g_previous.sa_handler(signal);
    } else {
        // The fault comes again once this returns, and ends the program as it would have.
        ::signal(SIGBUS, SIG_DFL);
    }
}

void guardWindows()
{
    static std::once_flag once;
    std::call_once(once, [] {
        g_pageMask = ~uintptr_t(::sysconf(_SC_PAGESIZE) - 1);
        struct sigaction action { };
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &g_previous);
    });
}

QString failureReason(int fd, qint64 end)
{
    struct stat st { };
    if (::fstat(fd, &st) == 0 && st.st_size < end)
        return QStringLiteral("файл стал короче, пока его читали");
    return systemReason(EIO);
}

} // namespace

bool readMapped(QFile &file, const QString &what, const std::function<void(QByteArrayView)> &use)
{
    const int fd = file.handle();
    struct stat st { };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return false;
    guardWindows();
    for (qint64 offset = 0;;) {
        // Looked at anew; the toolkit then maps what it knows to be there.
        const qint64 end = file.size();
        if (offset >= end)
            return true;
        const qint64 size = qMin(kMappedWindow, end - offset);
        uchar *const mapped = file.map(offset, size, QFileDevice::MapPrivateOption);
        if (!mapped) {
            if (offset == 0)
                return false;
            throw Error(fileMessage(what, deviceName(file), file.errorString()));
        }
        // Read once from start to end: the system reads ahead of it as it does for read().
        ::posix_madvise(mapped, size_t(size), POSIX_MADV_SEQUENTIAL);
        Window window{ reinterpret_cast<char *>(mapped), size_t(size) };
        {
            t_window = &window;
            const auto unmap = qScopeGuard([&] {
                t_window = nullptr;
                file.unmap(mapped);
            });
            use(QByteArrayView(mapped, size));
        }
        if (window.failed)
            throw Error(fileMessage(what, deviceName(file), failureReason(fd, offset + size)));
        offset += size;
    }
}

} // namespace vanterel
