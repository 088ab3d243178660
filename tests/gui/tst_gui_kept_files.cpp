// What the windows do with the files around the ones they write: they read regular files
// only, so that a named pipe or a device never keeps a window (or its password gate)
// waiting, and a file named as a new archive stays as it was until the archive is finished and
// its key shown; the archive is flushed to disk before it takes that file's place.

#include "app/unit1.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "security/unit9.h"
#include "testutil.h"
#include "tmpfs.h"

#include <QDir>
#include <QScopeGuard>
#include <QTest>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <mutex>
#include <utility>

namespace {

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

// The files the program has forced onto the disk, as (device, inode) pairs: a descriptor's
// name may be that of the unnamed temporary file it once was.
using FileId = std::pair<dev_t, ino_t>;
std::mutex g_syncedLock;
QList<FileId> g_synced;

QList<FileId> takeSynced()
{
    const std::lock_guard lock(g_syncedLock);
    return std::exchange(g_synced, {});
}

FileId idOf(const QString &path)
{
    struct stat st { };
    ::stat(native(path).constData(), &st);
    return { st.st_dev, st.st_ino };
}

} // namespace

// Stands in for the C library's fsync() in this program, noting what is flushed.
extern "C" int fsync(int fd)
{
    struct stat st { };
    if (::fstat(fd, &st) == 0) {
        const std::lock_guard lock(g_syncedLock);
        g_synced.append({ st.st_dev, st.st_ino });
    }
    return int(::syscall(SYS_fsync, fd));
}

class TestGuiKeptFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_fx.reset(); }

    void onlyRegularSourcesAreRead_data();
    void onlyRegularSourcesAreRead();
    void passwordFileMustBeRegular();
    void existingArchiveOutlivesTheBuild_data();
    void existingArchiveOutlivesTheBuild();
    void archiveIsAsPrivateAsItsMostPrivateMember();

private:
    QString file(const char *name) const { return m_fx->path(QString::fromUtf8(name)); }
    QStringList entries() const
    {
        return QDir(m_fx->dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }
    std::unique_ptr<GuiFixture> m_fx;
};

void TestGuiKeptFiles::init()
{
    m_fx = std::make_unique<GuiFixture>();
    QVERIFY(testutil::writeAll(file("small"), "1234"));
    QVERIFY(::mkfifo(native(file("pipe")).constData(), 0600) == 0);
}

void TestGuiKeptFiles::onlyRegularSourcesAreRead_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("pipe"); // else a device that never ends
    for (const char *window :
        { "Crypt file", "Uncrypt file", "Crypt archive", "Further member", "Uncrypt archive" })
        for (const bool pipe : { true, false })
            QTest::addRow("%s, %s", window, pipe ? "named pipe" : "device")
                << QString::fromLatin1(window) << pipe;
}

void TestGuiKeptFiles::onlyRegularSourcesAreRead()
{
    QFETCH(QString, window);
    QFETCH(bool, pipe);
    // No writer ever opens the pipe: a window that tried to read it would wait forever.
    const QString source = pipe ? file("pipe") : QStringLiteral("/dev/zero");
    const QString out = file("out");
    QWidget *form = nullptr;
    if (window == u"Crypt file") {
        form = Form7;
        QVERIFY(click(Form1, "Button1") && unlock(Form7));
        type(Form7, "Edit2", source);
        type(Form7, "Edit4", out);
        QVERIFY(click(Form7, "Button3"));
    } else if (window == u"Uncrypt file") {
        form = Form8;
        QVERIFY(click(Form1, "Button2") && unlock(Form8));
        type(Form8, "Edit2", source);
        type(Form8, "Edit3", QStringLiteral("123"));
        type(Form8, "Edit4", out);
        QVERIFY(click(Form8, "Button3"));
    } else if (window == u"Crypt archive") {
        form = Form10;
        QVERIFY(startArchive(source, out));
    } else if (window == u"Further member") {
        form = Form10;
        QVERIFY(startArchive(file("small"), out));
        QVERIFY(click(Form10, "BitBtn1"));
        type(Form10, "Edit2", source);
        QVERIFY(click(Form10, "Button4"));
    } else {
        form = Form11;
        QVERIFY(click(Form1, "Button7") && unlock(Form11));
        type(Form11, "Edit2", source);
        QVERIFY(click(Form11, "Button3"));
    }

    QCOMPARE(m_fx->errors.size(), 1);
    const QString &error = m_fx->errors.first();
    QVERIFY2(error.contains(source) && error.contains(QStringLiteral("не обычный файл")),
        qPrintable(error));
    if (window == u"Further member") {
        // The window waits for another file to add, with the first member whole.
        QCOMPARE(text(form, "Edit6"), QStringLiteral("Файл не добавлен"));
        type(Form10, "Edit2", file("small"));
        QVERIFY(click(Form10, "Button4"));
        QVERIFY(click(Form10, "BitBtn4"));
        QCOMPARE(QFileInfo(out).size(), 9 + 9);
    } else {
        QCOMPARE(text(form, "Edit6"), QStringLiteral("Ожидание"));
        QVERIFY(!QFileInfo::exists(out));
    }
}

void TestGuiKeptFiles::passwordFileMustBeRegular()
{
    QVERIFY(QFile::remove(file("md5")));
    QVERIFY(QFile::rename(file("pipe"), file("md5")));
    for (QWidget *form : std::initializer_list<QWidget *>{ Form7, Form9 }) {
        m_fx->errors.clear();
        QVERIFY(click(Form1, form == Form7 ? "Button1" : "Button5"));
        QVERIFY(!unlock(form)); // neither frozen nor open
        QCOMPARE(m_fx->errors.size(), 1);
        QVERIFY2(m_fx->errors.first().contains(QStringLiteral("md5"))
                && m_fx->errors.first().contains(QStringLiteral("не обычный файл")),
            qPrintable(m_fx->errors.first()));
        QVERIFY(visible(form, "Button1"));
        QVERIFY(click(form, "Button2"));
    }
}

void TestGuiKeptFiles::existingArchiveOutlivesTheBuild_data()
{
    QTest::addColumn<bool>("cancel"); // else the disk fills up during the first member
    QTest::newRow("cancelled") << true;
    QTest::newRow("failed") << false;
}

void TestGuiKeptFiles::existingArchiveOutlivesTheBuild()
{
    QFETCH(bool, cancel);
    QVERIFY(testutil::writeAll(file("big"), testutil::pattern(8 * 1024 * 1024)));
    const QString archive = file("old.arc");
    QVERIFY(testutil::writeAll(archive, "an older archive"));
    QVERIFY(::chmod(native(archive).constData(), 0640) == 0);
    const QStringList before = entries();

    m_fx->agreeToReplace(); // the older archive may go, once the new one stands
    if (cancel) {
        // Pressed from inside the pass, once it has drained the event queue.
        const auto cancelled = duringNextPass(Form10, [] { return click(Form10, "CancelButton"); });
        QVERIFY(startArchive(file("big"), archive));
        QVERIFY(*cancelled);
        QCOMPARE(m_fx->errors, QStringList());
    } else {
        const testutil::FileSizeLimit full(1024 * 1024);
        QVERIFY(startArchive(file("big"), archive));
        QCOMPARE(m_fx->errors.size(), 1);
        QVERIFY2(m_fx->errors.first().contains(archive), qPrintable(m_fx->errors.first()));
    }
    QCOMPARE(testutil::readAll(archive), QByteArray("an older archive"));
    QCOMPARE(entries(), before);
    QCOMPARE(text(Form10, "Edit6"), QStringLiteral("Ожидание"));
    QVERIFY(visible(Form10, "Button3"));

    // Started again, the archive replaces the older one only when it is finished and its key
    // is shown, flushed to the disk first.
    type(Form10, "Edit2", file("small"));
    m_fx->agreeToReplace();
    QVERIFY(click(Form10, "Button3"));
    QVERIFY(click(Form10, "BitBtn1"));
    QVERIFY(click(Form10, "Button4"));
    QCOMPARE(testutil::readAll(archive), QByteArray("an older archive"));
    takeSynced();
    QVERIFY(click(Form10, "BitBtn4"));
    QVERIFY(visible(Form10, "Button5"));
    QVERIFY(takeSynced().contains(idOf(archive)));
    QCOMPARE(QFileInfo(archive).size(), 18);
    struct stat st { };
    QVERIFY(::stat(native(archive).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0640); // the older file's own mode
    QCOMPARE(entries(), before);
}

void TestGuiKeptFiles::archiveIsAsPrivateAsItsMostPrivateMember()
{
    const mode_t savedMask = ::umask(022);
    const auto restoreMask = qScopeGuard([savedMask] { ::umask(savedMask); });
    for (const char *member : { "open1", "private", "open2" })
        QVERIFY(testutil::writeAll(file(member), member));
    QVERIFY(::chmod(native(file("private")).constData(), 0600) == 0);
    const QString archive = file("new.arc");
    QVERIFY(startArchive(file("open1"), archive));
    for (const char *member : { "private", "open2" }) {
        QVERIFY(click(Form10, "BitBtn1"));
        type(Form10, "Edit2", file(member));
        QVERIFY(click(Form10, "Button4"));
    }
    QVERIFY(click(Form10, "BitBtn4"));
    QCOMPARE(m_fx->errors, QStringList());
    struct stat st { };
    QVERIFY(::stat(native(archive).constData(), &st) == 0);
    QCOMPARE(int(st.st_mode & 07777), 0600);
}

QTEST_MAIN(TestGuiKeptFiles)
#include "tst_gui_kept_files.moc"
