// What writing an output does to the files around it on Windows: an existing destination
// keeps its other hard links and its attributes, one that may not be written or that another
// program holds open is refused before anything is written and stays as it was, a copy into
// it that fails half-way puts the old content back, and no temporary file is left behind
// either way.

#include "base/error.h"
#include "cipher/key.h"
#include "filecrypt/filecrypt.h"
#include "fileio/fileio.h"
#include "testutil.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

using namespace vanterel;
using testutil::errorOf;

namespace {

const wchar_t *native(const QString &path)
{
    return reinterpret_cast<const wchar_t *>(path.utf16());
}

BY_HANDLE_FILE_INFORMATION infoOf(const QString &path)
{
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE h = CreateFileW(native(QDir::toNativeSeparators(path)), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        GetFileInformationByHandle(h, &info);
        CloseHandle(h);
    }
    return info;
}

} // namespace

class TestOutputsWin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void existingDestinationKeepsItsLinksAndAttributes_data();
    void existingDestinationKeepsItsLinksAndAttributes();
    void refusedDestinationStaysAsItWas_data();
    void refusedDestinationStaysAsItWas();
    void deviceNamesAreWrittenThrough_data();
    void deviceNamesAreWrittenThrough();
    void copyInPlaceThatRunsOutOfRoom();
    void folderAsSourceIsNamedAsOne();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QStringList entries() const
    {
        return QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    }
    void encrypt(const QString &to) const
    {
        FileTransform job(path(QStringLiteral("source.bin")), to);
        job.open();
        job.run(ShiftTable(QByteArray("123"), Direction::Encrypt));
    }
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestOutputsWin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(testutil::writeAll(path(QStringLiteral("source.bin")), testutil::pattern(70000)));
    QVERIFY(testutil::writeAll(path(QStringLiteral("назначение.bin")), "old contents"));
}

void TestOutputsWin::existingDestinationKeepsItsLinksAndAttributes_data()
{
    QTest::addColumn<bool>("hardLink");
    QTest::newRow("replaced") << false;
    QTest::newRow("with a second hard link") << true;
}

void TestOutputsWin::existingDestinationKeepsItsLinksAndAttributes()
{
    QFETCH(bool, hardLink);
    const QString dest = path(QStringLiteral("назначение.bin"));
    const QString link = path(QStringLiteral("ссылка.bin"));
    if (hardLink)
        QVERIFY(CreateHardLinkW(native(QDir::toNativeSeparators(link)),
            native(QDir::toNativeSeparators(dest)), nullptr));
    QVERIFY(SetFileAttributesW(native(QDir::toNativeSeparators(dest)), FILE_ATTRIBUTE_HIDDEN));
    const QStringList before = entries();

    encrypt(dest);
    const QByteArray expected = testutil::readAll(dest);
    QCOMPARE(expected.size(), 70000);
    QVERIFY(expected != testutil::readAll(path(QStringLiteral("source.bin"))));
    const BY_HANDLE_FILE_INFORMATION info = infoOf(dest);
    QVERIFY(info.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN);
    if (hardLink) {
        QCOMPARE(info.nNumberOfLinks, DWORD(2));
        QVERIFY(testutil::readAll(link) == expected);
    }
    QCOMPARE(entries(), before);
}

void TestOutputsWin::refusedDestinationStaysAsItWas_data()
{
    QTest::addColumn<bool>("heldOpen");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only") << false << QString();
    QTest::newRow("held open without sharing")
        << true << QStringLiteral("файл открыт другой программой");
}

void TestOutputsWin::refusedDestinationStaysAsItWas()
{
    QFETCH(bool, heldOpen);
    QFETCH(QString, reason);
    const QString dest = path(QStringLiteral("назначение.bin"));
    const QString nativeDest = QDir::toNativeSeparators(dest);
    HANDLE holder = INVALID_HANDLE_VALUE;
    if (heldOpen) {
        holder
            = CreateFileW(native(nativeDest), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(holder != INVALID_HANDLE_VALUE);
    } else {
        QVERIFY(SetFileAttributesW(native(nativeDest), FILE_ATTRIBUTE_READONLY));
    }
    const QStringList before = entries();

    const QString message = errorOf([&] { encrypt(dest); });
    if (holder != INVALID_HANDLE_VALUE)
        CloseHandle(holder);
    SetFileAttributesW(native(nativeDest), FILE_ATTRIBUTE_NORMAL);
    QVERIFY2(message.contains(nativeDest), qPrintable(message));
    if (!reason.isEmpty())
        QVERIFY2(message.contains(reason), qPrintable(message));
    QVERIFY(testutil::readAll(dest) == "old contents");
    QCOMPARE(entries(), before);
}

void TestOutputsWin::deviceNamesAreWrittenThrough_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("NUL in a folder") << QStringLiteral("NUL");
    QTest::newRow("lower case, with an extension") << QStringLiteral("nul.txt");
}

// A name Windows keeps for a device in every folder is that device: written through, with no
// file made beside it.
void TestOutputsWin::deviceNamesAreWrittenThrough()
{
    QFETCH(QString, name);
    const QStringList before = entries();
    QCOMPARE(errorOf([&] { encrypt(path(name)); }), QString());
    QCOMPARE(entries(), before);
}

// A copy into a file with a second link that runs out of room half-way puts the old content
// back: both names read as before, and nothing else is left on the drive. It needs a drive
// of 8 MiB, whose empty folder VANTEREL_SMALL_FOLDER names.
void TestOutputsWin::copyInPlaceThatRunsOutOfRoom()
{
    const QString small = qEnvironmentVariable("VANTEREL_SMALL_FOLDER");
    if (small.isEmpty())
        QSKIP("needs VANTEREL_SMALL_FOLDER: an empty folder on a file system of 8 MiB");
    const QString dest = small + QStringLiteral("/назначение.bin");
    const QString link = small + QStringLiteral("/ссылка.bin");
    const auto removeBoth = qScopeGuard([&] {
        QFile::remove(dest);
        QFile::remove(link);
    });
    const QByteArray old = testutil::pattern(3 << 20);
    QVERIFY(testutil::writeAll(dest, old));
    QVERIFY(CreateHardLinkW(
        native(QDir::toNativeSeparators(link)), native(QDir::toNativeSeparators(dest)), nullptr));
    // The result fits beside it, but not the old content too, and the copy needs more room
    // than is left.
    const QString big = path(QStringLiteral("big.bin"));
    QVERIFY(testutil::writeAll(big, testutil::pattern(9 << 19)));

    const QString error = errorOf([&] {
        FileTransform job(big, dest);
        job.open();
        job.run(ShiftTable(QByteArray("123"), Direction::Encrypt));
    });
    QVERIFY2(error.contains(QDir::toNativeSeparators(dest)), qPrintable(error));
    QVERIFY2(testutil::readAll(dest) == old, qPrintable(error));
    QVERIFY(testutil::readAll(link) == old);
    QCOMPARE(QDir(small).entryList(QDir::Files | QDir::Hidden),
        QStringList({ QStringLiteral("назначение.bin"), QStringLiteral("ссылка.bin") }));
}

// A folder chosen as the source, by a window or the companion, is named as one: Windows alone
// would say that rights are missing.
void TestOutputsWin::folderAsSourceIsNamedAsOne()
{
    for (const SourceKind kind : { SourceKind::Any, SourceKind::RegularOnly }) {
        QFile folder(m_dir->path());
        const QString error = errorOf([&] { openForReading(folder, kind); });
        QVERIFY2(error.endsWith(QStringLiteral("это папка, а не файл")), qPrintable(error));
        QVERIFY(!folder.isOpen());
    }
}

QTEST_GUILESS_MAIN(TestOutputsWin)

#include "tst_outputs_win.moc"
