#pragma once

// Real file systems for fault tests: a small tmpfs, mounted only when the tests run as root,
// a way to fill one up to its last byte, and a file-size limit that any user can set to make
// writes fail as on a full disk.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#ifndef Q_OS_WIN
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

namespace testutil {

inline bool runsAsRoot()
{
#ifdef Q_OS_WIN
    return false;
#else
    return ::geteuid() == 0;
#endif
}

// A tmpfs mounted with `options` ("size=1M", "ro,size=1M") on a fresh temporary folder when
// the tests run as root, and unmounted when it goes. Otherwise the folder is an ordinary one
// and isMounted() says so.
class TmpfsMount {
public:
    explicit TmpfsMount(const QString &options)
    {
        if (m_dir.isValid() && runsAsRoot())
            m_mounted = QProcess::execute(QStringLiteral("mount"),
                            { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                options, QStringLiteral("tmpfs"), m_dir.path() })
                == 0;
    }
    ~TmpfsMount()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), { m_dir.path() });
    }
    TmpfsMount(const TmpfsMount &) = delete;
    TmpfsMount &operator=(const TmpfsMount &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    bool isMounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

    // Removes every file in it, for the next test to start on an empty file system.
    void clear() const
    {
        QDir dir(m_dir.path());
        for (const QString &name :
            dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            if (!dir.remove(name))
                QDir(dir.filePath(name)).removeRecursively();
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

// Fills the file system that holds `dir` to its last byte with one file, and returns that
// file's path: removing it gives the space back.
inline QString fillUp(const QString &dir)
{
    const QString path = QDir(dir).filePath(QStringLiteral("filler"));
    QFile filler(path);
    if (filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QByteArray chunk(4096, 'f');
        while (filler.write(chunk) == chunk.size()) { }
        const QByteArray one(1, 'f');
        while (filler.write(one) == 1) { }
    }
    return path;
}

// Writes beyond `limit` bytes in any file fail (EFBIG) while this lives, as on a disk that
// fills up: the file-size limit, with its signal ignored. Nothing on Windows.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 limit)
    {
#ifndef Q_OS_WIN
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lower = m_saved;
        lower.rlim_cur = rlim_t(limit);
        ::setrlimit(RLIMIT_FSIZE, &lower);
#else
        Q_UNUSED(limit);
#endif
    }
    ~FileSizeLimit()
    {
#ifndef Q_OS_WIN
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
#endif
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
#ifndef Q_OS_WIN
    rlimit m_saved{};
    void (*m_signal)(int) = nullptr;
#endif
};

} // namespace testutil
