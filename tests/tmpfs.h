#pragma once

// Real file systems for fault tests: a small tmpfs, mounted only when the tests run as root,
// a way to fill one up to its last byte, and a file-size limit that any user can set to make
// writes fail as on a full disk.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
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

// A file system of `type` ("ext2", "ext4", "btrfs") made in an image file of `mebibytes` and
// mounted through a loop device, when the tests run as root and its mkfs is installed;
// unmounted when it goes. Otherwise isMounted() is false and whyNot() says why.
class LoopMount {
public:
    LoopMount(const QString &type, int mebibytes)
    {
        if (!m_dir.isValid() || !runsAsRoot()) {
            m_whyNot = QStringLiteral("only root mounts a loop image");
            return;
        }
        const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.") + type,
            { QStringLiteral("/usr/sbin"), QStringLiteral("/sbin"), QStringLiteral("/usr/bin") });
        const QString image = m_dir.filePath(QStringLiteral("image"));
        QFile file(image);
        if (mkfs.isEmpty() || !file.open(QIODevice::WriteOnly)
            || !file.resize(qint64(mebibytes) << 20)) {
            m_whyNot = QStringLiteral("mkfs.%1 is not installed").arg(type);
            return;
        }
        file.close();
        const QStringList quiet = type == u"btrfs"
            ? QStringList{ QStringLiteral("-q"), QStringLiteral("-f") }
            : QStringList{ QStringLiteral("-q"), QStringLiteral("-F") };
        // A loop device of its own, detached again when it goes: one that `mount -o loop`
        // attaches may outlive the unmount (btrfs lets go of its device late).
        QProcess attach;
        if (QDir(m_dir.path()).mkdir(QStringLiteral("mnt"))
            && QProcess::execute(mkfs, quiet + QStringList{ image }) == 0) {
            attach.start(QStringLiteral("losetup"),
                { QStringLiteral("--find"), QStringLiteral("--show"), image });
            if (attach.waitForFinished() && attach.exitCode() == 0)
                m_device = QString::fromLocal8Bit(attach.readAllStandardOutput()).trimmed();
        }
        m_mounted = !m_device.isEmpty()
            && QProcess::execute(QStringLiteral("mount"), { m_device, path() }) == 0;
        if (!m_mounted)
            m_whyNot = QStringLiteral("a %1 loop image could not be mounted").arg(type);
    }
    ~LoopMount()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), { path() });
        if (!m_device.isEmpty())
            QProcess::execute(QStringLiteral("losetup"), { QStringLiteral("-d"), m_device });
    }
    LoopMount(const LoopMount &) = delete;
    LoopMount &operator=(const LoopMount &) = delete;

    bool isMounted() const { return m_mounted; }
    const QString &whyNot() const { return m_whyNot; }
    QString path() const { return m_dir.filePath(QStringLiteral("mnt")); }
    QString filePath(const QString &name) const { return path() + u'/' + name; }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_device; // the loop device, once attached
    QString m_whyNot;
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
