// Names typed into the windows: a bare name lands where the user reads it, never in the
// program's own folder, and the password file is never written by a pass, whatever name leads
// to it.

#include "app/unit1.h"
#include "archive/archiveformat.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "testutil.h"

#include <QDir>
#include <QTest>

#include <filesystem>

namespace {

// One window: how to reach the step that names its output, and the boxes it uses.
struct Window {
    const char *menuButton;
    QWidget *form;
    const char *output; // the box naming what the window writes
    const char *start;
    qint64 written; // the size of what the work writes there
};

Window window(const QString &which)
{
    if (which == QLatin1String("Crypt file"))
        return { "Button1", Form7, "Edit4", "Button3", 4 };
    if (which == QLatin1String("Uncrypt file"))
        return { "Button2", Form8, "Edit4", "Button3", 4 };
    if (which == QLatin1String("Crypt archive"))
        return { "Button6", Form10, "Edit3", "Button3", 9 }; // a member and its marker
    return { "Button7", Form11, "Edit5", "Button4", 4 };
}

void addWindows()
{
    QTest::addColumn<QString>("which");
    for (const char *w : { "Crypt file", "Uncrypt file", "Crypt archive", "Uncrypt archive" })
        QTest::newRow(w) << QString::fromLatin1(w);
}

QString in(const QString &folder, const char *name)
{
    return QDir::toNativeSeparators(QDir(folder).filePath(QString::fromUtf8(name)));
}

// An archive is written at its path once finished.
void finishArchiveIn(const Window &w)
{
    if (w.form == Form10)
        click(Form10, "BitBtn4");
}

QByteArray archiveOf(const QByteArray &member)
{
    return member + vanterel::endMarker();
}

} // namespace

class TestGuiTypedNames : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void bareOutputGoesBesideItsSource_data() { addWindows(); }
    void bareOutputGoesBesideItsSource();
    void bareSourceIsReadFromHome_data() { addWindows(); }
    void tildeIsTheHomeFolder_data() { addWindows(); }
    void tildeIsTheHomeFolder();
    void bareSourceIsReadFromHome();
    void passwordFileIsNeverWritten_data();
    void passwordFileIsNeverWritten();
    void pastedQuotedPaths_data() { addWindows(); }
    void pastedQuotedPaths();

private:
    // Opens and unlocks the window, names `source` (the archive, for Uncrypt archive) and, for
    // Uncrypt archive, scans it; the output box is left to the test.
    bool reach(const Window &w, const QString &source);
    void passFromHome(const Window &w, const QString &prefix);
    std::unique_ptr<GuiFixture> m_fx;
    std::unique_ptr<QTemporaryDir> m_home; // the user's home folder
    std::unique_ptr<QTemporaryDir> m_work; // a folder of the user's files
    QByteArray m_oldHome;
};

void TestGuiTypedNames::init()
{
    m_fx = std::make_unique<GuiFixture>(); // works in a folder of its own, as the program does
    m_home = std::make_unique<QTemporaryDir>();
    m_work = std::make_unique<QTemporaryDir>();
    m_oldHome = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(m_home->path()));
    for (const QString &dir : { m_home->path(), m_work->path(), m_fx->dir() }) {
        QVERIFY(testutil::writeAll(in(dir, "source"), "1234"));
        QVERIFY(testutil::writeAll(in(dir, "arc"), archiveOf("abcd")));
    }
}

void TestGuiTypedNames::cleanup()
{
    qputenv("HOME", m_oldHome);
    m_fx.reset();
}

bool TestGuiTypedNames::reach(const Window &w, const QString &source)
{
    if (!click(Form1, w.menuButton) || !unlock(w.form))
        return false;
    if (w.form == Form11) {
        type(Form11, "Edit2", source);
        type(Form11, "Edit7", QStringLiteral("123"));
        return click(Form11, "Button3") && visible(Form11, "Edit5");
    }
    type(w.form, "Edit2", source);
    if (w.form == Form8)
        type(Form8, "Edit3", QStringLiteral("123"));
    return true;
}

void TestGuiTypedNames::bareOutputGoesBesideItsSource()
{
    QFETCH(QString, which);
    const Window w = window(which);
    const QString source = in(m_work->path(), w.form == Form11 ? "arc" : "source");
    const QString expected = in(m_work->path(), "out.bin");
    QVERIFY(testutil::writeAll(expected, "old contents"));
    QVERIFY(reach(w, source));
    type(w.form, w.output, QStringLiteral("out.bin"));

    // The question names the file by its full path; the answer keeps it.
    QVERIFY(click(w.form, w.start));
    QCOMPARE(m_fx->questions.size(), 1);
    QVERIFY2(m_fx->questions.first().contains(QStringLiteral("«") + expected + QStringLiteral("»")),
        qPrintable(m_fx->questions.first()));
    QCOMPARE(testutil::readAll(expected), QByteArray("old contents"));

    m_fx->agreeToReplace();
    QVERIFY(click(w.form, w.start));
    finishArchiveIn(w);
    QCOMPARE(m_fx->errors, QStringList());
    QCOMPARE(QFileInfo(expected).size(), w.written);
    QVERIFY(!QFileInfo::exists(m_fx->path(QStringLiteral("out.bin"))));
    QVERIFY(!QFileInfo::exists(in(m_home->path(), "out.bin")));
}

// Names the source (or archive) and the output with `prefix` before each, with only the home
// folder's source readable as what it is, and passes through the work: the output lands in the
// home folder.
void TestGuiTypedNames::passFromHome(const Window &w, const QString &prefix)
{
    QVERIFY(QFile::remove(m_fx->path(QStringLiteral("source"))));
    QVERIFY(QFile::remove(m_fx->path(QStringLiteral("arc"))));
    QVERIFY(
        reach(w, prefix + (w.form == Form11 ? QStringLiteral("arc") : QStringLiteral("source"))));
    type(w.form, w.output, prefix + QStringLiteral("out.bin"));
    QVERIFY(click(w.form, w.start));
    finishArchiveIn(w);
    QCOMPARE(m_fx->errors, QStringList());
    QCOMPARE(QFileInfo(in(m_home->path(), "out.bin")).size(), w.written);
}

void TestGuiTypedNames::bareSourceIsReadFromHome()
{
    QFETCH(QString, which);
    const Window w = window(which);
#ifdef Q_OS_WIN
    QSKIP("Qt takes the home folder from the user's profile there, which HOME does not move");
#endif
    passFromHome(w, QString());
    if (QTest::currentTestFailed())
        return;
    // What is written beside it goes to the home folder, not the program's.
    QVERIFY(!QFileInfo::exists(m_fx->path(QStringLiteral("out.bin"))));
}

// "~/name" read as a shell reads it, never as a folder named "~".
void TestGuiTypedNames::tildeIsTheHomeFolder()
{
    QFETCH(QString, which);
    const Window w = window(which);
#ifdef Q_OS_WIN
    QSKIP("Qt takes the home folder from the user's profile there, which HOME does not move");
#endif
    passFromHome(w, QStringLiteral("~/"));
    if (QTest::currentTestFailed())
        return;
    for (const QString &dir : { m_home->path(), m_fx->dir() })
        QVERIFY(!QFileInfo::exists(in(dir, "~")));
}

// Explorer's «Копировать как путь» puts a path in double quotes, which no Windows name can hold:
// there they are dropped. Elsewhere a quote is a character of the name like any other.
void TestGuiTypedNames::pastedQuotedPaths()
{
    QFETCH(QString, which);
    const Window w = window(which);
    const auto quoted = [](const QString &path) { return QStringLiteral("\"%1\"").arg(path); };
    const QString source = in(m_work->path(), w.form == Form11 ? "arc" : "source");
    const QString output = in(m_work->path(), "out.bin");
#ifdef Q_OS_WIN
    QVERIFY(reach(w, quoted(source)));
    type(w.form, w.output, quoted(output));
    QVERIFY(click(w.form, w.start));
    finishArchiveIn(w);
    QCOMPARE(m_fx->errors, QStringList());
    QCOMPARE(QFileInfo(output).size(), w.written);
#else
    // The source is refused by its name with the quotes, whether at the scan (Uncrypt archive)
    // or at the start.
    if (reach(w, quoted(source))) {
        type(w.form, w.output, quoted(output));
        QVERIFY(click(w.form, w.start));
    }
    QVERIFY(!m_fx->errors.isEmpty());
    QVERIFY2(m_fx->errors.first().contains(quoted(source)), qPrintable(m_fx->errors.first()));
    QVERIFY(!QFileInfo::exists(output));
#endif
}

void TestGuiTypedNames::passwordFileIsNeverWritten_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("name"); // how the output box names the password file
    for (const char *w : { "Crypt file", "Uncrypt file", "Crypt archive", "Uncrypt archive" }) {
        for (const char *name :
            { "bare name", "full path", "symbolic link", "hard link", "missing file's path" })
            QTest::addRow("%s, %s", w, name) << QString::fromLatin1(w) << QString::fromLatin1(name);
    }
}

void TestGuiTypedNames::passwordFileIsNeverWritten()
{
    QFETCH(QString, which);
    QFETCH(QString, name);
    const Window w = window(which);
    const QString passwordFile = m_fx->path(QStringLiteral("md5"));
    const QByteArray password = testutil::readAll(passwordFile);
    // A bare name is taken beside a source in the program's own folder.
    const QString folder = name == QLatin1String("bare name") ? m_fx->dir() : m_work->path();
    QVERIFY(reach(w, in(folder, w.form == Form11 ? "arc" : "source")));

    QString typed = passwordFile;
    if (name == QLatin1String("bare name")) {
        typed = QStringLiteral("md5");
    } else if (name == QLatin1String("symbolic link")) {
        typed = in(m_work->path(), "link");
        // A link the system follows: on Windows QFile::link() would make a shortcut, a file
        // of its own.
        std::error_code error;
        std::filesystem::create_symlink(
            passwordFile.toStdU16String(), typed.toStdU16String(), error);
        if (error)
            QSKIP("no symbolic links here");
    } else if (name == QLatin1String("hard link")) {
        typed = in(m_work->path(), "hard");
        std::error_code error;
        std::filesystem::create_hard_link(
            passwordFile.toStdU16String(), typed.toStdU16String(), error);
        if (error)
            QSKIP("no hard links here");
    } else if (name == QLatin1String("missing file's path")) {
        QVERIFY(QFile::remove(passwordFile)); // the window is open already
    }
    type(w.form, w.output, typed);
    m_fx->agreeToReplace(); // were it asked, the user would agree
    QVERIFY(click(w.form, w.start));

    QCOMPARE(m_fx->questions, QStringList());
    QCOMPARE(m_fx->errors.size(), 1);
    const QString full = QDir::toNativeSeparators(
        QDir::isAbsolutePath(typed) ? typed : QDir(folder).filePath(typed));
    QVERIFY2(m_fx->errors.first().contains(QStringLiteral("«") + full + QStringLiteral("»"))
            && m_fx->errors.first().contains(QStringLiteral("файл пароля")),
        qPrintable(m_fx->errors.first()));
    if (name == QLatin1String("missing file's path"))
        QVERIFY(!QFileInfo::exists(passwordFile));
    else
        QCOMPARE(testutil::readAll(passwordFile), password);
    QVERIFY(shows(w.form, "Edit6",
        w.form == Form11 ? QStringLiteral("Ожидание ответа") : QStringLiteral("Ожидание")));
    QVERIFY(visible(w.form, w.start));
}

QTEST_MAIN(TestGuiTypedNames)
#include "tst_gui_typed_names.moc"
