// What writing an output does to the files around it: a new output is no more readable than
// its source, an existing destination keeps what it is (links, owner, mode, extended
// attributes, a device or a pipe), a failure or a cancel leaves it exactly as it was and
// nothing behind, and every failure gives its reason in Russian. ctest runs this suite a
// second time with unnamed temporary files refused, as on file systems that lack them.

#include "archive/archivereader.h"
#include "archive/archivewriter.h"
#include "base/cancel.h"
#include "base/crew.h"
#include "base/error.h"
#include "filecrypt/filecrypt.h"
#include "fileio/backgroundcommit.h"
#include "fileio/outputfile.h"
#include "fileio/posix/extensions.h"
#include "fileio/posix/temporaryfiles.h"
#include "fileio/posix/writeback.h"
#include "fileio/temporarynames.h"
#include "security/passwordfile.h"
#include "testutil.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <linux/fs.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string_view>
#include <thread>

using namespace vanterel;
using testutil::errorOf;

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

struct stat statOf(const QString &path)
{
    struct stat st { };
    ::lstat(native(path).constData(), &st);
    return st;
}

mode_t modeOf(const QString &path)
{
    return statOf(path).st_mode & 07777;
}

class Umask {
public:
    explicit Umask(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    ~Umask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

// An access control list that also lets user 65534 read, as the kernel stores it: a version,
// then (tag, permissions, id) entries in little-endian order.
const QByteArray kAccessList = QByteArray::fromHex("02000000"
                                                   "01000600ffffffff" // the owner: rw
                                                   "02000400feff0000" // user 65534: r
                                                   "04000600ffffffff" // the group: rw
                                                   "10000600ffffffff" // the mask: rw
                                                   "20000000ffffffff"); // others: none

bool setAccessList(const QString &path)
{
    return ::setxattr(native(path).constData(), "system.posix_acl_access", kAccessList.constData(),
               size_t(kAccessList.size()), 0)
        == 0;
}

QByteArray accessList(const QString &path)
{
    QByteArray value(256, Qt::Uninitialized);
    const ssize_t n = ::getxattr(
        native(path).constData(), "system.posix_acl_access", value.data(), size_t(value.size()));
    return n < 0 ? QByteArray() : value.left(n);
}

const ShiftTable kEncrypt(QByteArray("1234"), Direction::Encrypt);

void transform(const QString &source, const QString &destination, const ProgressHook &hook = {})
{
    FileTransform job(source, destination);
    job.open();
    job.run(kEncrypt, hook);
}

} // namespace

class TestOutputs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();

    void newOutputTakesTheSourceMode_data();
    void newOutputTakesTheSourceMode();
    void newFileInAFolderWithADefaultAccessList();
    void existingDestinationKeepsItsIdentity_data();
    void existingDestinationKeepsItsIdentity();
    void failureLeavesEverythingAsItWas_data();
    void failureLeavesEverythingAsItWas();
    void folderMovedDuringThePass_data();
    void folderMovedDuringThePass();
    void flushThatFailsFailsTheCommit_data();
    void flushThatFailsFailsTheCommit();
    void flushThatFailsEndsABatch();
    void writableFileInAFolderThatIsNot();
    void nothingStaysOpen_data();
    void nothingStaysOpen();
    void devicesAndPipesAreWrittenThrough();
    void symbolicLinks();
    void anothersFileInASharedFolder();
    void linkSwappedInAfterTheCheck();
    void leftoversOfAKilledRunAreRemoved();
    void newFileAppearedMeanwhileIsKept();
    void reasonsAreRussian_data();
    void reasonsAreRussian();
    void pathsNearTheLongestThereIs_data();
    void pathsNearTheLongestThereIs();
    void impossibleNamesAreRefusedAtOnce_data();
    void impossibleNamesAreRefusedAtOnce();
    void commitsOnAHelperThread();
    void crewRunsEachJobOnceSideBySide();
    void flushesEachFolderOnceForABatch();
    void flushesAlongTheWay_data();
    void flushesAlongTheWay();
    void temporaryNamesFromManyThreads();
    // Last: the request stays for the rest of the run.
    void cancelRequestStopsAPass();
    void cancelEndsAWriteThatWaits();

private:
    QString path(const char *name) const { return m_dir->filePath(QString::fromUtf8(name)); }
    // An output with `bytes` written, not committed yet.
    static std::unique_ptr<OutputFile> written(const QString &path, const QByteArray &bytes)
    {
        auto file = std::make_unique<OutputFile>(path);
        file->open(QStringLiteral("Не удалось создать файл"));
        file->device().write(bytes);
        return file;
    }
    QStringList entries() const
    {
        return QDir(m_dir->path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden);
    }
    // What the process still has open in the test's folder, as Linux lists its descriptors.
    QStringList openInTheFolder() const
    {
        QStringList open;
        const QDir descriptors(QStringLiteral("/proc/self/fd"));
        for (const QString &fd : descriptors.entryList(QDir::AllEntries | QDir::System)) {
            const QString target = QFile::symLinkTarget(descriptors.filePath(fd));
            if (target.startsWith(m_dir->path() + u'/'))
                open.append(target);
        }
        return open;
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOutputs::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(testutil::writeAll(path("source"), testutil::pattern(3 * kBlockSize + 11)));
}

void TestOutputs::newOutputTakesTheSourceMode_data()
{
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("umask");
    QTest::addColumn<int>("expected");
    QTest::newRow("private source") << 0600 << 022 << 0600;
    QTest::newRow("group-readable source") << 0640 << 022 << 0640;
    QTest::newRow("umask narrows it") << 0666 << 027 << 0640;
    QTest::newRow("no execute bits added") << 0700 << 022 << 0700;
}

void TestOutputs::newOutputTakesTheSourceMode()
{
    QFETCH(int, sourceMode);
    QFETCH(int, umask);
    QFETCH(int, expected);
    const Umask mask(mode_t(umask & 0777));
    QVERIFY(::chmod(native(path("source")).constData(), mode_t(sourceMode)) == 0);

    // A single file, both ways.
    transform(path("source"), path("encrypted"));
    QCOMPARE(int(modeOf(path("encrypted"))), expected);
    transform(path("encrypted"), path("decrypted"));
    QCOMPARE(int(modeOf(path("decrypted"))), expected);

    // An archive takes its most private member's mode, a member the archive's.
    QVERIFY(testutil::writeAll(path("open"), "readable by all"));
    QVERIFY(::chmod(native(path("open")).constData(), 0644) == 0);
    {
        OutputFile archive(path("archive"));
        archive.open(QStringLiteral("create"));
        ArchiveWriter writer(archive);
        for (const char *member : { "open", "source" }) {
            QFile file(path(member));
            QVERIFY(file.open(QIODevice::ReadOnly));
            writer.appendMember(file, kEncrypt);
        }
        archive.commit(QStringLiteral("commit"));
    }
    QCOMPARE(int(modeOf(path("archive"))), expected & 0644);
    ArchiveReader reader(path("archive"));
    QVERIFY(reader.findNext());
    reader.extractMember(
        reader.member(), path("member"), ShiftTable(QByteArray("1234"), Direction::Decrypt));
    QCOMPARE(int(modeOf(path("member"))), expected & 0644);

    // An existing destination keeps its own mode, and the password file is private.
    QVERIFY(testutil::writeAll(path("existing"), "old"));
    QVERIFY(::chmod(native(path("existing")).constData(), 0604) == 0);
    transform(path("source"), path("existing"));
    QCOMPARE(int(modeOf(path("existing"))), 0604);
    writePasswordFile(QStringLiteral("1"), path("md5"));
    QCOMPARE(int(modeOf(path("md5"))), 0600);
    QVERIFY(::chmod(native(path("md5")).constData(), 0644) == 0);
    writePasswordFile(QStringLiteral("2"), path("md5"));
    QCOMPARE(int(modeOf(path("md5"))), 0600);
}

// A folder that hands an ACL down: its entries narrow a new file's mode, not the umask, as the
// kernel does for a file created there.
void TestOutputs::newFileInAFolderWithADefaultAccessList()
{
    // user::rw- user:65534:rw- group::r-- mask::rw- other::---
    const QByteArray handedDown = QByteArray::fromHex("02000000"
                                                      "01000600ffffffff"
                                                      "02000600feff0000"
                                                      "04000400ffffffff"
                                                      "10000600ffffffff"
                                                      "20000000ffffffff");
    if (testutil::kPortableFileLayer)
        QSKIP("the portable back end cannot read the ACL a folder hands down");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("shared")));
    if (::setxattr(native(path("shared")).constData(), "system.posix_acl_default",
            handedDown.constData(), size_t(handedDown.size()), 0)
        != 0)
        QSKIP("no access control lists on this file system");
    const Umask mask(022);
    QVERIFY(::chmod(native(path("source")).constData(), 0666) == 0);
    transform(path("source"), path("shared/new"));
    QCOMPARE(int(modeOf(path("shared/new"))), 0660);
    QCOMPARE(accessList(path("shared/new")), handedDown);
}

void TestOutputs::existingDestinationKeepsItsIdentity_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("plain file") << QStringLiteral("plain");
    QTest::newRow("hard link") << QStringLiteral("hard link");
    QTest::newRow("extended attribute") << QStringLiteral("xattr");
    QTest::newRow("access control list") << QStringLiteral("acl");
    QTest::newRow("another owner") << QStringLiteral("owner");
}

void TestOutputs::existingDestinationKeepsItsIdentity()
{
    QFETCH(QString, kind);
    const QString dest = path("dest");
    QVERIFY(testutil::writeAll(dest, "old contents"));
    QVERIFY(::chmod(native(dest).constData(), 0660) == 0);
    if (kind == u"hard link")
        QVERIFY(::link(native(dest).constData(), native(path("other name")).constData()) == 0);
    if (kind == u"xattr"
        && ::setxattr(native(dest).constData(), "user.vanterel", "kept", 4, 0) != 0)
        QSKIP("no extended attributes on this file system");
    if (kind == u"acl" && !setAccessList(dest))
        QSKIP("no access control lists on this file system");
    if (kind == u"owner") {
        if (::geteuid() != 0)
            QSKIP("only root can give a file to another owner");
        QVERIFY(::chown(native(dest).constData(), 65534, 65534) == 0);
    }
    const struct stat before = statOf(dest);

    transform(path("source"), dest);
    FileTransform check(dest, path("check"));
    check.open();
    check.run(ShiftTable(QByteArray("1234"), Direction::Decrypt));
    QVERIFY(testutil::readAll(path("check")) == testutil::readAll(path("source")));

    const struct stat after = statOf(dest);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_gid, before.st_gid);
    // Only another link needs the copy in place; attributes are carried over to a new file
    // where the back end can see them.
    if (kind == u"hard link" || testutil::kPortableFileLayer) {
        QCOMPARE(after.st_ino, before.st_ino);
        if (kind == u"hard link")
            QVERIFY(testutil::readAll(path("other name")) == testutil::readAll(dest));
    } else {
        QVERIFY(after.st_ino != before.st_ino);
    }
    if (kind == u"xattr") {
        char value[8] = {};
        QCOMPARE(::getxattr(native(dest).constData(), "user.vanterel", value, sizeof value), 4);
        QCOMPARE(QByteArray(value), QByteArray("kept"));
    }
    if (kind == u"acl")
        QCOMPARE(accessList(dest), kAccessList);
    QCOMPARE(entries().size(), kind == u"hard link" ? 4 : 3); // nothing else left
}

void TestOutputs::failureLeavesEverythingAsItWas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("cancel"); // else a source that ends early
    for (const bool cancel : { true, false }) {
        const char *how = cancel ? "cancelled" : "failed";
        for (const char *kind : { "new", "plain", "hard link", "password" })
            if (!cancel || kind != std::string_view("password")) // see cancelRequestStopsAPass
                QTest::addRow("%s, %s", kind, how) << QString::fromLatin1(kind) << cancel;
    }
}

void TestOutputs::failureLeavesEverythingAsItWas()
{
    QFETCH(QString, kind);
    QFETCH(bool, cancel);
    const QString dest = path("dest");
    if (kind != u"new")
        QVERIFY(testutil::writeAll(dest, "old contents"));
    if (kind == u"hard link")
        QVERIFY(::link(native(dest).constData(), native(path("other name")).constData()) == 0);
    const QStringList before = entries();

    QString error;
    if (kind == u"password") {
        // The pass of the password file is one write: a folder in the way makes it fail.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("md5")));
        error = errorOf([&] { writePasswordFile(QStringLiteral("x"), path("md5")); });
        QVERIFY(QDir(m_dir->path()).rmdir(QStringLiteral("md5")));
    } else if (cancel) {
        QVERIFY_THROWS_EXCEPTION(Cancelled,
            transform(path("source"), dest, [](qint64 done) { return done < 2 * kBlockSize; }));
    } else {
        // A member whose archive was cut short: the pass ends before its length.
        QVERIFY(testutil::writeAll(path("arc"), testutil::pattern(3 * kBlockSize) + "|end|"));
        ArchiveReader reader(path("arc"));
        QVERIFY(reader.findNext());
        QVERIFY(QFile::resize(path("arc"), 2 * kBlockSize));
        error = errorOf([&] { reader.extractMember(reader.member(), dest, kEncrypt); });
        QVERIFY(QFile::remove(path("arc")));
    }
    if (!cancel || kind == u"password")
        QVERIFY2(error.contains(QStringLiteral("«")), qPrintable(error));
    QCOMPARE(entries(), before);
    if (kind != u"new")
        QCOMPARE(testutil::readAll(dest), QByteArray("old contents"));
}

void TestOutputs::folderMovedDuringThePass_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("replaced"); // another folder made in its place
    QTest::newRow("new file, folder moved away") << QStringLiteral("new") << false;
    QTest::newRow("existing file, folder moved away") << QStringLiteral("existing") << false;
    QTest::newRow("hard link, folder moved away") << QStringLiteral("hard link") << false;
    QTest::newRow("new file, another folder in its place") << QStringLiteral("new") << true;
}

// A result is not put into a folder moved away during the pass, nor into another that took
// its name, whether it would be renamed there or copied into the file that moved with it:
// the commit is refused, and both folders hold what they held.
void TestOutputs::folderMovedDuringThePass()
{
    QFETCH(QString, kind);
    QFETCH(bool, replaced);
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("a")));
    if (kind != u"new")
        QVERIFY(testutil::writeAll(path("a/dest"), "old contents"));
    if (kind == u"hard link")
        QVERIFY(
            ::link(native(path("a/dest")).constData(), native(path("a/other")).constData()) == 0);
    const QStringList before = QDir(path("a")).entryList(QDir::Files | QDir::Hidden);
    OutputFile out(path("a/dest"));
    out.open(QStringLiteral("Не удалось сохранить файл"));
    QCOMPARE(out.device().write("new contents"), 12);
    QVERIFY(QDir(m_dir->path()).rename(QStringLiteral("a"), QStringLiteral("b")));
    if (replaced)
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("a")));

    const QString error = errorOf([&] { out.commit(QStringLiteral("Не удалось сохранить файл")); });

    QVERIFY2(error.contains(QStringLiteral("«")) && error.contains(u"его папку переместили"),
        qPrintable(error));
    QCOMPARE(QDir(path("b")).entryList(QDir::Files | QDir::Hidden), before);
    if (kind != u"new")
        QCOMPARE(testutil::readAll(path("b/dest")), QByteArray("old contents"));
    QVERIFY(!QFileInfo::exists(path("a/dest")));
}

void TestOutputs::flushThatFailsFailsTheCommit_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("dest"); // whose flushes fail: the folder's files, or the file's
    QTest::newRow("new file") << QStringLiteral("new") << QStringLiteral("fsync-fails/dest");
    QTest::newRow("existing file, replaced")
        << QStringLiteral("existing") << QStringLiteral("fsync-fails/dest");
    // The temporary file flushes; the copy into the file does not.
    QTest::newRow("hard link, copied in place")
        << QStringLiteral("hard link") << QStringLiteral("fsync-fails");
}

// A flush that the disk fails (EIO) fails the commit: the result may not be on the disk, and
// a file that seems saved must be. The file named keeps its old content. Run as
// tst_outputs_failing_fsync, under failingfsync.cpp.
void TestOutputs::flushThatFailsFailsTheCommit()
{
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("failingfsync")))
        QSKIP("runs under the preloaded failing flush (tst_outputs_failing_fsync)");
    QFETCH(QString, kind);
    QFETCH(QString, dest);
    if (dest.contains(u'/'))
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("fsync-fails")));
    dest = m_dir->filePath(dest);
    if (kind != u"new")
        QVERIFY(testutil::writeAll(dest, "old contents"));
    if (kind == u"hard link")
        QVERIFY(::link(native(dest).constData(), native(path("other")).constData()) == 0);
    const QStringList before = entries() + QDir(path("fsync-fails")).entryList(QDir::Files);

    const QString error = errorOf([&] { transform(path("source"), dest); });

    QVERIFY2(error.contains(QStringLiteral("«")) && error.contains(u"ошибка ввода-вывода"),
        qPrintable(error));
    QStringList after = entries() + QDir(path("fsync-fails")).entryList(QDir::Files);
    // The old content put back could not be flushed either: it stays kept beside the file
    // too, for the next run to put back.
    if (kind == u"hard link")
        QCOMPARE(after.removeIf([](const QString &name) {
            return name.startsWith(QStringLiteral("fsync-fails.vanterel-old-"));
        }),
            1);
    QCOMPARE(after, before);
    if (kind != u"new")
        QCOMPARE(testutil::readAll(dest), QByteArray("old contents"));
}

// In a batch, whose files are flushed side by side before they are named one after another, a
// flush that fails ends the batch where it fails: the files before it are saved, the file is
// named in the error, and it and the files after it leave nothing behind.
void TestOutputs::flushThatFailsEndsABatch()
{
    if (!qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("failingfsync")))
        QSKIP("runs under the preloaded failing flush (tst_outputs_failing_fsync)");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("fsync-fails")));
    const QString error = errorOf([&] {
        BackgroundCommit commits(QStringLiteral("Не удалось сохранить файл"));
        for (const char *name : { "1", "2", "fsync-fails/3", "4", "5" })
            commits.add(written(path(name), name));
        commits.finish();
    });
    QVERIFY2(error.contains(QStringLiteral("«%1»").arg(path("fsync-fails/3")))
            && error.contains(u"ошибка ввода-вывода"),
        qPrintable(error));
    QCOMPARE(testutil::readAll(path("2")), QByteArray("2"));
    QCOMPARE(entries(),
        (QStringList{ QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("fsync-fails"),
            QStringLiteral("source") }));
    QVERIFY(QDir(path("fsync-fails")).isEmpty());
    QVERIFY(openInTheFolder().isEmpty());
}

void TestOutputs::writableFileInAFolderThatIsNot()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("locked")));
    const QString dest = path("locked/dest");
    QVERIFY(testutil::writeAll(dest, "old contents"));
    const QByteArray folder = native(path("locked"));
    // Root passes folder permissions by: an immutable folder keeps even root out.
    int flags = 0;
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    const bool immutable = ::geteuid() == 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (::geteuid() == 0 && !immutable) {
        ::close(fd);
        QSKIP("this file system cannot make a folder immutable");
    }
    if (!immutable)
        QVERIFY(::chmod(folder.constData(), 0500) == 0);

    const QString error = errorOf([&] { transform(path("source"), dest); });
    const QString created = errorOf([&] { transform(path("source"), path("locked/new")); });
    // The same file named bare, from inside its folder.
    const QString here = QDir::currentPath();
    QDir::setCurrent(path("locked"));
    const QString bare = errorOf([&] { transform(path("source"), QStringLiteral("dest")); });
    QDir::setCurrent(here);

    if (immutable) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
    ::chmod(folder.constData(), 0700);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(bare.isEmpty(), qPrintable(bare));
    QCOMPARE(testutil::readAll(dest).size(), testutil::readAll(path("source")).size());
    QVERIFY2(created.contains(QStringLiteral("нет прав доступа"))
            || created.contains(QStringLiteral("операция не разрешена")),
        qPrintable(created));
    QCOMPARE(QDir(QString::fromUtf8(folder)).entryList(QDir::Files),
        QStringList{ QStringLiteral("dest") });
}

void TestOutputs::nothingStaysOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("new file") << QStringLiteral("new");
    QTest::newRow("existing file, replaced") << QStringLiteral("existing");
    QTest::newRow("hard link, copied in place") << QStringLiteral("hard link");
    QTest::newRow("password file, replaced") << QStringLiteral("md5");
}

// An output leaves no descriptor behind once it is committed: one on a replaced file would
// keep that file's space taken on the disk as long as the program runs, and a program that
// replaces file after file would run out of descriptors.
void TestOutputs::nothingStaysOpen()
{
    QFETCH(QString, kind);
    const QString dest = path("dest");
    if (kind != u"new")
        QVERIFY(testutil::writeAll(dest, "old contents"));
    if (kind == u"hard link")
        QVERIFY(::link(native(dest).constData(), native(path("other name")).constData()) == 0);
    if (kind == u"md5")
        writePasswordFile(QStringLiteral("1234"), dest);
    else
        transform(path("source"), dest);
    const QStringList open = openInTheFolder();
    QVERIFY2(open.isEmpty(), qPrintable(open.join(u", ")));
}

void TestOutputs::devicesAndPipesAreWrittenThrough()
{
    // A private copy of the null device, so that the system's own is never at stake.
    const QString null = path("null");
    if (::mknod(native(null).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        transform(path("source"), null);
        QVERIFY(S_ISCHR(statOf(null).st_mode));
        QCOMPARE(statOf(null).st_rdev, makedev(1, 3));
    } else {
        transform(path("source"), QStringLiteral("/dev/null"));
        QVERIFY(S_ISCHR(statOf(QStringLiteral("/dev/null")).st_mode));
    }

    const QString fifo = path("fifo");
    QVERIFY(::mkfifo(native(fifo).constData(), 0600) == 0);
    QByteArray received;
    std::thread reader([&] {
        QFile in(fifo);
        if (in.open(QIODevice::ReadOnly))
            received = in.readAll();
    });
    transform(path("source"), fifo);
    reader.join();
    QCOMPARE(received.size(), testutil::readAll(path("source")).size());
    QVERIFY(S_ISFIFO(statOf(fifo).st_mode));

    // A pipe without a name, reached through its descriptor as /dev/stdout reaches a shell's.
    int ends[2];
    QVERIFY(::pipe(ends) == 0);
    qint64 drained = 0;
    std::thread drain([&] {
        char buffer[65536];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            drained += n;
    });
    const QString error
        = errorOf([&] { transform(path("source"), QStringLiteral("/dev/fd/%1").arg(ends[1])); });
    ::close(ends[1]);
    drain.join();
    ::close(ends[0]);
    QCOMPARE(error, QString());
    QCOMPARE(drained, QFileInfo(path("source")).size());
}

void TestOutputs::symbolicLinks()
{
    // A link is followed: the file it names gets the result, the link stays a link.
    QVERIFY(testutil::writeAll(path("target"), "old"));
    QVERIFY(QFile::link(QStringLiteral("target"), path("link")));
    transform(path("source"), path("link"));
    QVERIFY(S_ISLNK(statOf(path("link")).st_mode));
    QCOMPARE(QFileInfo(path("target")).size(), QFileInfo(path("source")).size());

    // A link in a shared sticky folder, owned by someone else: refused, as the kernel does.
    if (::geteuid() != 0)
        QSKIP("only root can give a link to another owner");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("shared")));
    QVERIFY(::chmod(native(path("shared")).constData(), 01777) == 0);
    QVERIFY(QFile::link(path("target"), path("shared/planted")));
    QVERIFY(::lchown(native(path("shared/planted")).constData(), 65534, 65534) == 0);
    const QByteArray target = testutil::readAll(path("target"));
    const QString error = errorOf([&] { transform(path("source"), path("shared/planted")); });
    QVERIFY2(error.contains(QStringLiteral("символическая ссылка")), qPrintable(error));
    QCOMPARE(testutil::readAll(path("target")), target);

    // The folder's owner's own link is followed.
    QVERIFY(::lchown(native(path("shared/planted")).constData(), 0, 0) == 0);
    transform(path("source"), path("shared/planted"));
}

// In a world-writable sticky folder (as /tmp), another user's file or pipe is not written,
// as the kernel's protected-regular and protected-fifos rules would have it.
void TestOutputs::anothersFileInASharedFolder()
{
    if (::geteuid() != 0)
        QSKIP("only root can give a file to another user");
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("shared")));
    QVERIFY(::chmod(native(path("shared")).constData(), 01777) == 0);
    QVERIFY(testutil::writeAll(path("shared/theirs"), "theirs"));
    QVERIFY(::mkfifo(native(path("shared/their pipe")).constData(), 0666) == 0);
    for (const char *name : { "shared/theirs", "shared/their pipe" }) {
        QVERIFY(::chmod(native(path(name)).constData(), 0666) == 0);
        QVERIFY(::chown(native(path(name)).constData(), 65534, 65534) == 0);
        const QString error = errorOf([&] { transform(path("source"), path(name)); });
        QVERIFY2(error.contains(QStringLiteral("другого пользователя в общей папке")),
            qPrintable(error));
        QCOMPARE(statOf(path(name)).st_uid, uid_t(65534));
    }
    QCOMPARE(testutil::readAll(path("shared/theirs")), QByteArray("theirs"));
    // The user's own file there is written.
    QVERIFY(testutil::writeAll(path("shared/mine"), "mine"));
    transform(path("source"), path("shared/mine"));
    QCOMPARE(testutil::readAll(path("shared/mine")).size(), 3 * kBlockSize + 11);
}

// In a world-writable sticky folder whose owner does not follow another's links, a racer
// keeps exchanging the destination with such a link to the user's other file. Whichever
// name the output checked, the file it writes is the one it checked: the other file is never
// written. The kernel's own rule is switched off, as on systems without it.
void TestOutputs::linkSwappedInAfterTheCheck()
{
    if (::geteuid() != 0)
        QSKIP("only root can switch off fs.protected_symlinks and own a link as another user");
    const QString rule = QStringLiteral("/proc/sys/fs/protected_symlinks");
    const QByteArray saved = testutil::readAll(rule);
    const auto setRule = [&](const QByteArray &value) {
        QFile file(rule);
        return file.open(QIODevice::WriteOnly) && file.write(value) == value.size();
    };
    if (saved.isEmpty() || !setRule("0"))
        QSKIP("fs.protected_symlinks cannot be switched off here");
    const auto restore = qScopeGuard([&] { setRule(saved); });

    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("shared")));
    QVERIFY(::chmod(native(path("shared")).constData(), 01777) == 0);
    // A second link, so that a result reaching it would be copied into it in place.
    QVERIFY(testutil::writeAll(path("other"), "the user's other file"));
    QVERIFY(::link(native(path("other")).constData(), native(path("other link")).constData()) == 0);
    const QByteArray destination = native(path("shared/out"));
    const QByteArray link = native(path("shared/link"));
    int swappedIn = 0;
    for (int run = 0; run < 200; ++run) {
        ::unlink(destination.constData());
        ::unlink(link.constData());
        QVERIFY(testutil::writeAll(path("shared/out"), "old"));
        QVERIFY(::symlink(native(path("other")).constData(), link.constData()) == 0);
        QVERIFY(::lchown(link.constData(), 65534, 65534) == 0);
        std::atomic<bool> stop = false;
        std::atomic<bool> racing = false;
        std::thread racer([&] {
            while (!stop) {
                ::renameat2(
                    AT_FDCWD, destination.constData(), AT_FDCWD, link.constData(), RENAME_EXCHANGE);
                racing = true;
            }
        });
        while (!racing)
            std::this_thread::yield();
        const QString error = errorOf([&] { transform(path("source"), path("shared/out")); });
        stop = true;
        racer.join();
        swappedIn += error.contains(QStringLiteral("подменили")) ? 1 : 0;
        QVERIFY2(
            error.isEmpty() || error.contains(QStringLiteral("символическ")), qPrintable(error));
        QCOMPARE(testutil::readAll(path("other")), QByteArray("the user's other file"));
    }
    qInfo("a link was swapped in after the check in %d of 200 runs", swappedIn);
}

// A named temporary file that a process killed outright left behind is removed by the next
// run that writes into its folder, as is one of an earlier boot whatever its number; one of a
// live process, one still locked by its pass, one of another machine or process-number space
// (whose numbers mean nothing here) or of another kind is kept.
void TestOutputs::leftoversOfAKilledRunAreRemoved()
{
    // A name made by a process that is gone: "dest.vanterel-<system>-<boot>-<pid>-<letters>".
    int names[2];
    QVERIFY(::pipe(names) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const QByteArray name = temporaryName("dest");
        ::_exit(::write(names[1], name.constData(), size_t(name.size())) == name.size() ? 0 : 1);
    }
    ::close(names[1]);
    char buffer[256] = {};
    const ssize_t got = ::read(names[0], buffer, sizeof buffer - 1);
    ::close(names[0]);
    QVERIFY(child > 0 && ::waitpid(child, nullptr, 0) == child && got > 0);
    const QString left = QString::fromLatin1(buffer, int(got));
    const QStringList parts = left.mid(left.indexOf(QStringLiteral(".vanterel-")) + 10).split(u'-');
    QCOMPARE(parts.size(), 4);
    const QString system = parts[0], boot = parts[1], gone = parts[2];
    QCOMPARE(gone, QString::number(child));
    const auto name = [](const QString &of, const QString &since, const QString &pid,
                          const char *letters = "AbC123") {
        return QStringLiteral("dest.vanterel-%1-%2-%3-%4")
            .arg(of, since, pid, QLatin1String(letters));
    };
    const QString otherBoot = name(system, QStringLiteral("0badb007"), QStringLiteral("1"));
    const QString locked = name(system, boot, gone, "L0cked");
    const QStringList kept = { name(system, boot, QStringLiteral("1")),
        name(QStringLiteral("0e15e0e1"), boot, gone), name(system, boot, gone, "abc"), locked };
    for (const QString &file : kept + QStringList{ left, otherBoot })
        QVERIFY(testutil::writeAll(m_dir->filePath(file), "partial"));
    // A pass still at work on it, in a process of its own, holds the back end's lock on it
    // until told to end.
    int held[2], done[2];
    QVERIFY(::pipe(held) == 0 && ::pipe(done) == 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(held[0]);
        ::close(done[1]);
        const int fd = ::open(native(m_dir->filePath(locked)).constData(), O_RDWR);
        const char ok = fd >= 0 && posix::tryLock(fd) == 0 ? 'y' : 'n';
        char end;
        ::_exit(::write(held[1], &ok, 1) == 1 && ::read(done[0], &end, 1) >= 0 ? 0 : 1);
    }
    ::close(held[1]);
    ::close(done[0]);
    const auto release = qScopeGuard([&] {
        ::close(done[1]);
        ::waitpid(holder, nullptr, 0);
    });
    char ok = 0;
    QVERIFY(::read(held[0], &ok, 1) == 1 && ok == 'y');
    ::close(held[0]);

    transform(path("source"), path("dest"));

    QVERIFY(!QFileInfo::exists(m_dir->filePath(left)));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(otherBoot)));
    for (const QString &file : kept)
        QVERIFY2(QFileInfo::exists(m_dir->filePath(file)), qPrintable(file));
}

// A file that appears under a new destination's name during the pass is someone else's: the
// commit refuses to take its place, and leaves nothing of its own.
void TestOutputs::newFileAppearedMeanwhileIsKept()
{
    OutputFile out(path("new"));
    out.open(QStringLiteral("Не удалось записать"));
    QCOMPARE(out.device().write("ours"), 4);
    QVERIFY(testutil::writeAll(path("new"), "theirs"));
    const QString error = errorOf([&] { out.commit(QStringLiteral("Не удалось сохранить")); });
    QVERIFY2(error.contains(QStringLiteral("появился")), qPrintable(error));
    QVERIFY(!out.isCommitted());
    QCOMPARE(testutil::readAll(path("new")), QByteArray("theirs"));
    QCOMPARE(entries(), QStringList({ QStringLiteral("new"), QStringLiteral("source") }));
}

void TestOutputs::reasonsAreRussian_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("reason");
    QTest::newRow("not found") << "missing"
                               << "out"
                               << "нет такого файла или папки";
    QTest::newRow("source is a folder") << "folder"
                                        << "out"
                                        << "это папка";
    QTest::newRow("destination is a folder") << "source"
                                             << "folder"
                                             << "это папка";
    QTest::newRow("no such folder") << "source"
                                    << "nowhere/out"
                                    << "нет такого файла или папки";
    QTest::newRow("name too long") << "source" << QString(300, u'я') << "слишком длинное имя";
    QTest::newRow("a file as a folder") << "source"
                                        << "source/out"
                                        << "не является папкой";
}

void TestOutputs::reasonsAreRussian()
{
    QFETCH(QString, source);
    QFETCH(QString, destination);
    QFETCH(QString, reason);
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("folder")));
    const QString error
        = errorOf([&] { transform(m_dir->filePath(source), m_dir->filePath(destination)); });
    QVERIFY2(error.contains(reason), qPrintable(error));
}

// A folder so deep inside the test's folder that a file in it named `name` has a path of
// PATH_MAX - `spare` bytes with its terminating zero. Each folder is made relative to the one
// before it; "" when the test's folder is too deep for that.
QString deepFolderFor(const QString &top, int nameLength, int spare)
{
    QByteArray folder = QFile::encodeName(top);
    int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    qsizetype left = PATH_MAX - spare - 1 - folder.size() - 1 - nameLength;
    while (fd >= 0 && left > 1) {
        const QByteArray step(qMin<qsizetype>(left - 1, 200), 'd');
        const int next = ::mkdirat(fd, step.constData(), 0700) == 0
            ? ::openat(fd, step.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
            : -1;
        ::close(fd);
        fd = next;
        folder += '/' + step;
        left -= step.size() + 1;
    }
    if (fd >= 0)
        ::close(fd);
    return fd >= 0 && left == 0 ? QFile::decodeName(folder) : QString();
}

void TestOutputs::pathsNearTheLongestThereIs_data()
{
    QTest::addColumn<QString>("existing"); // "", "single" or "linked"
    QTest::newRow("new file") << "";
    QTest::newRow("file replaced") << "single";
    QTest::newRow("file with a second link copied into") << "linked";
}

void TestOutputs::pathsNearTheLongestThereIs()
{
    QFETCH(QString, existing);
    const QString name(40, u'f');
    const QString folder = deepFolderFor(m_dir->path(), int(name.size()), 3);
    if (folder.isEmpty())
        QSKIP("the test's folder is too deep for a path near PATH_MAX");
    const QString destination = folder + u'/' + name;
    QCOMPARE(native(destination).size(), qsizetype(PATH_MAX - 4));
    if (!existing.isEmpty())
        QVERIFY(testutil::writeAll(destination, QByteArray(5000, 'o')));
    if (existing == u"linked")
        QVERIFY(::link(native(destination).constData(), native(path("link")).constData()) == 0);
    transform(path("source"), path("expected"));
    const QString error = errorOf([&] { transform(path("source"), destination); });
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(testutil::readAll(destination), testutil::readAll(path("expected")));
    if (existing == u"linked")
        QCOMPARE(testutil::readAll(path("link")), testutil::readAll(path("expected")));
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
        QStringList{ name });
}

void TestOutputs::impossibleNamesAreRefusedAtOnce_data()
{
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a name longer than a name may be")
        << QString(NAME_MAX + 1, u'n') << "слишком длинное имя";
    QTest::newRow("a path as long as a path may be")
        << QString(QString(200, u'p') + u'/').repeated(PATH_MAX / 201 + 1) + u"out"
        << "слишком длинное имя";
    QTest::newRow("a folder that is not there") << "nowhere/out"
                                                << "нет такого файла или папки";
}

// An output that could never be committed is refused when it is opened, before the pass has
// read a byte of the source.
void TestOutputs::impossibleNamesAreRefusedAtOnce()
{
    QFETCH(QString, destination);
    QFETCH(QString, reason);
    FileTransform job(path("source"), m_dir->filePath(destination));
    const QString error = errorOf([&] { job.open(); });
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(error.contains(destination.left(100)), qPrintable(error));
    QCOMPARE(entries(), QStringList{ QStringLiteral("source") });
}

void TestOutputs::commitsOnAHelperThread()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("gone")));
    {
        // In the order handed over; the first failure is reported and what follows it is
        // discarded.
        BackgroundCommit commits(QStringLiteral("Не удалось сохранить файл"));
        commits.add(written(path("1"), "one"));
        auto lost = written(path("gone/2"), "two");
        QVERIFY(QDir(path("gone")).removeRecursively());
        commits.add(std::move(lost));
        // The helper may have failed on it already: the next add then says so.
        const QString error = testutil::errorOf([&] {
            commits.add(written(path("3"), "three"));
            commits.finish();
        });
        QVERIFY2(error.contains(QStringLiteral("Не удалось сохранить файл"))
                && error.contains(QStringLiteral("«%1»").arg(path("gone/2"))),
            qPrintable(error));
    }
    QCOMPARE(testutil::readAll(path("1")), QByteArray("one"));
    QCOMPARE(entries(), (QStringList{ QStringLiteral("1"), QStringLiteral("source") }));
    {
        // finish() returns once the names are flushed: the batch keeps nothing open then.
        BackgroundCommit commits(QStringLiteral("Не удалось сохранить файл"));
        commits.add(written(path("4"), "four"));
        commits.finish();
        QVERIFY(openInTheFolder().isEmpty());
        // Left without finish(), as when the caller fails: what was handed over is whole and
        // is committed.
        commits.add(written(path("5"), "five"));
        commits.add(written(path("6"), "six"));
    }
    QCOMPARE(testutil::readAll(path("4")), QByteArray("four"));
    QCOMPARE(testutil::readAll(path("6")), QByteArray("six"));
    QCOMPARE(entries().size(), 5);
    QVERIFY(openInTheFolder().isEmpty());
}

// The jobs of a wave run side by side: four jobs that each wait for all four to have begun end
// only when four threads ran them at once. Each job runs once, wave after wave.
void TestOutputs::crewRunsEachJobOnceSideBySide()
{
    Crew crew(3);
    std::mutex lock;
    std::condition_variable changed;
    int begun = 0;
    std::atomic<bool> together = true;
    crew.run(4, [&](size_t) {
        std::unique_lock held(lock);
        ++begun;
        changed.notify_all();
        if (!changed.wait_for(held, std::chrono::seconds(30), [&] { return begun == 4; }))
            together = false;
    });
    QVERIFY(together);
    for (const size_t jobs : { 1U, 7U, 1000U }) {
        std::vector<std::atomic<int>> runs(jobs);
        crew.run(jobs, [&](size_t i) { ++runs[i]; });
        QVERIFY(std::all_of(runs.begin(), runs.end(), [](const auto &n) { return n == 1; }));
    }
}

// A batch of names in two folders: each name is given at its commit, each file linked straight
// to its name and each folder (once) are kept for the flush that follows, and nothing stays
// open after it. (A named temporary file was flushed with its name already: only its folder.)
void TestOutputs::flushesEachFolderOnceForABatch()
{
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("a")));
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("b")));
    {
        FolderFlushes folders;
        for (const char *name : { "a/1", "b/2", "a/3" }) {
            OutputFile file(path(name));
            file.open(QStringLiteral("Не удалось создать файл"));
            file.device().write(name);
            file.commit(QStringLiteral("Не удалось сохранить файл"), folders);
            QCOMPARE(testutil::readAll(path(name)), QByteArray(name));
        }
        const QStringList kept = openInTheFolder();
        const bool named = testutil::kPortableFileLayer
            || qEnvironmentVariable("LD_PRELOAD").contains(QStringLiteral("notmpfile"));
        QCOMPARE(kept.size(), named ? 2 : 5); // the three files, and the two folders
        QCOMPARE(kept.count(path("a")), 1);
        QCOMPARE(kept.count(path("b")), 1);
        folders.flush();
        QVERIFY(openInTheFolder().isEmpty());
    }
    QVERIFY(openInTheFolder().isEmpty());
}

void TestOutputs::flushesAlongTheWay_data()
{
    QTest::addColumn<qint64>("flushStride");
    QTest::addColumn<bool>("helperEarly");
    QTest::newRow("a flush after every start") << WriteBack::kStride << false;
    QTest::newRow("starts only, from the first") << WriteBack::kFlushStride << true;
}

// The write-back works on a helper thread through a descriptor of its own: each file is
// closed while its last start or flush may still run, and the next one is followed
// meanwhile. Every file ends whole, and once finished the helper keeps nothing open.
void TestOutputs::flushesAlongTheWay()
{
    QFETCH(qint64, flushStride);
    QFETCH(bool, helperEarly);
    const QByteArray block = testutil::pattern(256 * 1024);
    constexpr int kBlocks = 3 * int(WriteBack::kStride / (256 * 1024)) + 1;
    const auto name
        = [this](int file) { return m_dir->filePath(QStringLiteral("flushed%1").arg(file)); };
    WriteBack writeBack(flushStride);
    if (helperEarly)
        writeBack.startHelperEarly();
    for (int file = 0; file < 3; ++file) {
        QFile out(name(file));
        QVERIFY(out.open(QIODevice::WriteOnly));
        writeBack.attach(out.handle());
        for (int i = 0; i < kBlocks; ++i) {
            QCOMPARE(::write(out.handle(), block.constData(), size_t(block.size())),
                ssize_t(block.size()));
            writeBack.written(block.size());
        }
    }
    QCOMPARE(writeBack.finish(), 0);
    const QStringList open = openInTheFolder();
    QVERIFY2(open.isEmpty(), qPrintable(open.join(u", ")));
    for (int file = 0; file < 3; ++file)
        QVERIFY(testutil::readAll(name(file)) == block.repeated(kBlocks));
}

// Names are remembered and forgotten on many threads at once, more than a few slots' worth,
// while a signal handler may walk them; the removal then takes exactly the names still
// remembered.
void TestOutputs::temporaryNamesFromManyThreads()
{
    constexpr int kThreads = 4;
    constexpr int kEach = 40; // several chunks of slots in all
    const auto nameOf = [this](int thread, int i) {
        return native(m_dir->filePath(QStringLiteral("t%1-%2").arg(thread).arg(i)));
    };
    std::vector<std::vector<int>> slots(kThreads);
    std::atomic<bool> remembering{ true };
    // The names' files do not exist yet: this walk unlinks nothing, it only reads.
    std::thread walker([&] {
        while (remembering.load())
            removeUncommittedTemporaryFiles();
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                slots[size_t(t)].push_back(TemporaryNames::remember(nameOf(t, i)));
                if (i % 2 == 1) // every other one is committed, or discarded, at once
                    TemporaryNames::forget(std::exchange(slots[size_t(t)].back(), -1));
            }
        });
    for (std::thread &thread : threads)
        thread.join();
    remembering.store(false);
    walker.join();

    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            QVERIFY(testutil::writeAll(QFile::decodeName(nameOf(t, i)), "x"));
    removeUncommittedTemporaryFiles();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            QVERIFY2(QFile::exists(QFile::decodeName(nameOf(t, i))) == (i % 2 == 1),
                nameOf(t, i).constData());
    for (const std::vector<int> &remembered : slots)
        for (const int slot : remembered)
            TemporaryNames::forget(slot);
}

void TestOutputs::cancelRequestStopsAPass()
{
    // As a signal handler asks it: the pass stops at its next block and leaves nothing.
    QVERIFY(testutil::writeAll(path("dest"), "old contents"));
    const QStringList before = entries();
    QVERIFY_THROWS_EXCEPTION(Cancelled, transform(path("source"), path("dest"), [](qint64) {
        requestCancel();
        return true;
    }));
    QVERIFY_THROWS_EXCEPTION(Cancelled, transform(path("source"), path("new")));
    // The password file too: the old one stays.
    QCOMPARE(entries(), before);
    QVERIFY(testutil::writeAll(path("md5"), "old password"));
    const QStringList withPassword = entries();
    QVERIFY_THROWS_EXCEPTION(Cancelled, writePasswordFile(QStringLiteral("x"), path("md5")));
    QCOMPARE(entries(), withPassword);
    QCOMPARE(testutil::readAll(path("md5")), QByteArray("old password"));
    QCOMPARE(testutil::readAll(path("dest")), QByteArray("old contents"));
}

// A write that waits on a pipe nobody reads is interrupted by the signal that cancels (here
// SIGUSR1, sent to the writing thread), and the pass ends with the cancel instead of waiting on.
void TestOutputs::cancelEndsAWriteThatWaits()
{
    requestCancel();
    struct sigaction action { };
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: the write returns to its caller
    struct sigaction before { };
    QCOMPARE(::sigaction(SIGUSR1, &action, &before), 0);
    const auto restore = qScopeGuard([&before] { ::sigaction(SIGUSR1, &before, nullptr); });

    const QString fifo = path("fifo");
    QCOMPARE(::mkfifo(native(fifo).constData(), 0600), 0);
    const int reader = ::open(native(fifo).constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    const auto closeReader = qScopeGuard([reader] { ::close(reader); });
    std::atomic<bool> finished{ false };
    bool cancelled = false;
    std::thread writer([&] {
        try {
            transform(path("source"), fifo); // blocks far sooner than its end
        } catch (const Cancelled &) {
            cancelled = true;
        } catch (const Error &) {
        }
        finished.store(true);
    });
    // Signalled again and again: a signal that comes before the write waits is lost.
    QElapsedTimer waited;
    waited.start();
    while (!finished.load() && waited.elapsed() < 10'000) {
        ::pthread_kill(writer.native_handle(), SIGUSR1);
        QTest::qSleep(20);
    }
    const bool endedUnread = finished.load();
    // A writer that did not stop is let go, so that the test can fail instead of hanging.
    ::fcntl(reader, F_SETFL, 0);
    char sink[65536];
    while (!finished.load() && ::read(reader, sink, sizeof sink) > 0) { }
    writer.join();
    QVERIFY(endedUnread);
    QVERIFY(cancelled);
    QCOMPARE(entries(), (QStringList{ QStringLiteral("fifo"), QStringLiteral("source") }));
}

QTEST_APPLESS_MAIN(TestOutputs)
#include "tst_outputs.moc"
