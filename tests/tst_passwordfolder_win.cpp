// Where the Windows program keeps its password file: beside itself when unpacked from the zip,
// in the user's own folder when installed; the default copied in only where there is none.

#include "security/passwordfolder.h"
#include "testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace vanterel;
using testutil::readAll;
using testutil::writeAll;

// The tests hand preparePasswordFolder a program folder and a user folder, then look at the
// returned path or warning and at the files on disk. The user folder is not created beforehand, so
// the installed case also relies on the call making it.
class TestPasswordFolderWin : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void defaultCopiedInOnceAndNeverReplaced_data();
    void defaultCopiedInOnceAndNeverReplaced();
    void missingDefaultIsNamed();
    void readOnlyProgramFolderSaysWhatToDo();

private:
    // With no name the path ends in a slash, as in program/; where the bare folder is needed,
    // chopped(1) cuts it off.
    QString program(const QString &name = {}) const
    {
        return m_dir->filePath(QStringLiteral("program/") + name);
    }
    QString user(const QString &name = {}) const
    {
        return m_dir->filePath(QStringLiteral("user/Vanterel/") + name);
    }
    std::optional<QTemporaryDir> m_dir;
};

const QByteArray kDefault = "81dc9bdb52d04dc20036dbd8313ed055abc";

void TestPasswordFolderWin::init()
{
    m_dir.emplace();
    QVERIFY(QDir().mkpath(program()));
    QVERIFY(writeAll(program(QLatin1String(kDefaultPasswordFileName)), kDefault));
}

void TestPasswordFolderWin::defaultCopiedInOnceAndNeverReplaced_data()
{
    QTest::addColumn<bool>("installed");
    QTest::newRow("unpacked from the zip") << false;
    QTest::newRow("installed") << true;
}

void TestPasswordFolderWin::defaultCopiedInOnceAndNeverReplaced()
{
    QFETCH(bool, installed);
    // The rows differ only in whether this file exists, so it alone must move the password file
    // from the program folder to the user's.
    if (installed)
        QVERIFY(writeAll(program(QLatin1String(kUninstallerName)), "MZ"));
    // The path must come back with native separators and no trailing slash, although program() is
    // passed in with one.
    const QString expected
        = QDir::toNativeSeparators(installed ? user().chopped(1) : program().chopped(1));

    PasswordFolder first = preparePasswordFolder(program(), user().chopped(1));
    QCOMPARE(first.warning, QString());
    QCOMPARE(first.path, expected);
    QCOMPARE(readAll(first.path + QStringLiteral("/md5")), kDefault);
    // The other place is left alone.
    QVERIFY(!QFile::exists((installed ? program() : user()) + QStringLiteral("md5")));

    // A changed password survives the next start and a new default unpacked over the old one.
    QVERIFY(writeAll(first.path + QStringLiteral("/md5"), "changed by the user"));
    // When unpacked from the zip, the default and md5 lie in the same folder, so this step relies
    // on the two names being different.
    QVERIFY(writeAll(program(QLatin1String(kDefaultPasswordFileName)), "a newer default"));
    const PasswordFolder again = preparePasswordFolder(program(), user().chopped(1));
    QCOMPARE(again.warning, QString());
    QCOMPARE(readAll(again.path + QStringLiteral("/md5")), QByteArray("changed by the user"));
}

void TestPasswordFolderWin::missingDefaultIsNamed()
{
    QVERIFY(QFile::remove(program(QLatin1String(kDefaultPasswordFileName))));
    const PasswordFolder folder = preparePasswordFolder(program(), user().chopped(1));
    QVERIFY2(folder.warning.contains(QLatin1String(kDefaultPasswordFileName)),
        qPrintable(folder.warning));
    // An empty md5 left here would count as an existing password file at the next start and keep
    // the default out.
    QVERIFY(!QFile::exists(program(QStringLiteral("md5"))));
}

void TestPasswordFolderWin::readOnlyProgramFolderSaysWhatToDo()
{
    QFile::setPermissions(program(), QFile::ReadOwner | QFile::ExeOwner);
    // A trial write decides whether the folder is really read-only, since the permissions set
    // above do not bind every user. QSKIP leaves the function, so the probe and the permissions
    // are undone before it.
    QFile probe(program(QStringLiteral("probe")));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QSKIP("the folder stays writable for this user (Wine run as the superuser)");
    }
    const PasswordFolder folder = preparePasswordFolder(program(), user().chopped(1));
    // Restored before the checks because a failing QVERIFY2 returns at once, and the temporary
    // folder might then not be removable.
    QFile::setPermissions(program(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY2(folder.warning.contains(QStringLiteral("«Документы»")), qPrintable(folder.warning));
    QVERIFY2(folder.warning.contains(QDir::toNativeSeparators(program(QStringLiteral("md5")))),
        qPrintable(folder.warning));
}

QTEST_GUILESS_MAIN(TestPasswordFolderWin)
#include "tst_passwordfolder_win.moc"
