#include "app/dialogs.h"
#include "app/programend.h"
#include "app/unit1.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "cipher/key.h"
#include "guifixture.h"
#include "numberedarchive.h"
#include "testutil.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace gui = vanterel::gui;

class TestGuiArchive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup() { m_fx.reset(); }

    void threeMembersRoundTrip();
    void sameSourceTwiceAndFinishAtOnce();
    void writerRefusalsKeepTheArchive();
    void noMarkerMeansNoArchive();
    void readerRefusals();
    void stateAcrossBack();
    void clicksDuringAPass();
    void exitWritesNoArchive();
    void finishThatCannotSave_data();
    void finishThatCannotSave();
#ifdef Q_OS_LINUX
    void manyMembersUnderTightLimits();
#endif

private:
    // Builds an archive through Form10; `key` is the key it shows.
    bool pack(const QStringList &sources, const QString &archive, QString &key,
        const QString &length = QStringLiteral("6"));
    QString file(const QString &name) const
    {
        return m_fx->path(name);
    }
    std::unique_ptr<GuiFixture> m_fx;
};

// The sources have 4, 0 and 7 bytes, so as members they take 9, 5 and 12. The size checks in the
// tests below rest on these numbers.
void TestGuiArchive::init()
{
    m_fx = std::make_unique<GuiFixture>();
    QVERIFY(testutil::writeAll(file(QStringLiteral("a")), "1234"));
    QVERIFY(testutil::writeAll(file(QStringLiteral("b")), ""));
    QVERIFY(testutil::writeAll(file(QStringLiteral("c")), "1234567"));
}

// Takes the path through the browse buttons, where startArchive types the paths instead. On
// success Form10 is still open with the key in sight, so the caller must click its Button2 before
// using the menu. False means that a step could not be clicked.
bool TestGuiArchive::pack(
    const QStringList &sources, const QString &archive, QString &key, const QString &length)
{
    if (!click(Form1, "Button6") || !unlock(Form10))
        return false;
    // The answers are used up in order: BitBtn2 takes the source, then BitBtn3 the archive.
    m_fx->answerFileDialogs({ sources.first(), archive });
    if (!click(Form10, "BitBtn2") || !click(Form10, "BitBtn3"))
        return false;
    type(Form10, "Edit4", length);
    if (!click(Form10, "Button3"))
        return false;
    for (const QString &s : sources.mid(1)) {
        m_fx->answerFileDialogs({ s });
        if (!click(Form10, "BitBtn1") || !click(Form10, "BitBtn2") || !click(Form10, "Button4"))
            return false;
    }
    if (!click(Form10, "BitBtn4"))
        return false;
    // After the finish, Edit2 no longer holds a source path but the key.
    key = text(Form10, "Edit2");
    return true;
}

void TestGuiArchive::threeMembersRoundTrip()
{
    // Recording starts before the first click, because the texts pass by while pack runs and only
    // the last would be left to read.
    const auto status = recordStatus(Form10);
    QString key;
    QVERIFY(
        pack({ file(QStringLiteral("a")), file(QStringLiteral("b")), file(QStringLiteral("c")) },
            file(QStringLiteral("архив.bin")), key));
    QCOMPARE(m_fx->errors, QStringList());
    // The preparation shows once, before the first member; each member, the empty one too, then
    // adds its own pair. The finish itself adds no text.
    QCOMPARE(*status,
        (QStringList{ QStringLiteral("Подготовка"), QStringLiteral("Выполнение"),
            QStringLiteral("Успешно"), QStringLiteral("Выполнение"), QStringLiteral("Успешно"),
            QStringLiteral("Выполнение"), QStringLiteral("Успешно") }));
    QCOMPARE(key.size(), 6);
    // 4 + 5 for the first member, 0 + 5 for the empty one and 7 + 5 for the third make 26.
    QCOMPARE(QFileInfo(file(QStringLiteral("архив.bin"))).size(), 26);
    QVERIFY(visible(Form10, "Label8") && visible(Form10, "Button5") && !visible(Form10, "Edit6"));
    QVERIFY(click(Form10, "Button5"));
    QCOMPARE(QGuiApplication::clipboard()->text(), key);
    QVERIFY(click(Form10, "Button2"));

    QVERIFY(openArchive(file(QStringLiteral("архив.bin"))));
    QCOMPARE(text(Form11, "Edit6"), QStringLiteral("Ожидание ответа"));
    QVERIFY(visible(Form11, "Edit5") && visible(Form11, "Edit7") && !visible(Form11, "Edit2"));
    type(Form11, "Edit7", key);
    const QStringList expected{ QStringLiteral("1234"), QString(), QStringLiteral("1234567") };
    for (int i = 0; i < 3; ++i) {
        // The window moves on to the next member by itself after each extraction, while the key
        // typed once before the loop serves all three.
        QCOMPARE(text(Form11, "Edit4"), QString::number(i + 1));
        type(Form11, "Edit5", file(QStringLiteral("член%1").arg(i + 1)));
        QVERIFY(click(Form11, "Button4"));
        QCOMPARE(
            testutil::readAll(file(QStringLiteral("член%1").arg(i + 1))), expected[i].toLatin1());
    }
    // Member 2 is empty, so comparing contents says little about whether its file was made; its
    // existence is checked separately.
    QVERIFY(QFile::exists(file(QStringLiteral("член2"))));
    QCOMPARE(m_fx->errors, QStringList());
    QVERIFY(visible(Form11, "Label9") && !visible(Form11, "Button4") && !visible(Form11, "Edit7"));
    QCOMPARE(text(Form11, "Edit6"), QStringLiteral("Успешно"));
}

void TestGuiArchive::sameSourceTwiceAndFinishAtOnce()
{
    QString key;
    QVERIFY(pack({ file(QStringLiteral("c")), file(QStringLiteral("c")) },
        file(QStringLiteral("twice")), key, QStringLiteral("12")));
    QCOMPARE(key.size(), 12);
    QVERIFY(!visible(Form10, "Label9")); // nothing was corrected
    const QByteArray twice = testutil::readAll(file(QStringLiteral("twice")));
    QCOMPARE(twice.size(), 24);
    QCOMPARE(twice.left(12), twice.mid(12));

    // A fresh window run: one member, finished at once, its key length corrected.
    m_fx.reset();
    m_fx = std::make_unique<GuiFixture>();
    QVERIFY(testutil::writeAll(file(QStringLiteral("c")), "1234567"));
    QString key2;
    QVERIFY(pack(
        { file(QStringLiteral("c")) }, file(QStringLiteral("once")), key2, QStringLiteral("1")));
    QCOMPARE(text(Form10, "Edit4"), QStringLiteral("3"));
    QCOMPARE(key2.size(), 3);
    // Said where the key is shown, since the box went with the first file's form.
    QVERIFY(visible(Form10, "Label9"));
    QCOMPARE(control<QLabel>(Form10, "Label9")->text(),
        QStringLiteral("Длина ключа «1» исправлена на 3: ключ бывает от 3 до 200 цифр"));
    const QByteArray once = testutil::readAll(file(QStringLiteral("once")));
    QCOMPARE(once.size(), 12);
    QVERIFY(once.endsWith("|end|"));
    QCOMPARE(text(Form10, "Edit3"), file(QStringLiteral("once")));
}

void TestGuiArchive::writerRefusalsKeepTheArchive()
{
    QVERIFY(testutil::writeAll(file(QStringLiteral("existing")), "keep me"));
    QVERIFY(click(Form1, "Button6"));
    QVERIFY(unlock(Form10));
    // A source that cannot be opened leaves a file at the archive path untouched.
    type(Form10, "Edit2", file(QStringLiteral("нет")));
    type(Form10, "Edit3", file(QStringLiteral("existing")));
    QVERIFY(click(Form10, "Button3"));
    QCOMPARE(m_fx->errors.size(), 1);
    QVERIFY(m_fx->errors.last().contains(QStringLiteral("нет")));
    QCOMPARE(testutil::readAll(file(QStringLiteral("existing"))), QByteArray("keep me"));
    QVERIFY(visible(Form10, "Button3"));
    QCOMPARE(text(Form10, "Edit6"), QStringLiteral("Ожидание"));

    // Retry with a real source (the existing file to be replaced, as agreed), then try to add
    // the archive into itself. The existing file stays as it was until the key is shown.
    type(Form10, "Edit2", file(QStringLiteral("a")));
    m_fx->agreeToReplace();
    QVERIFY(click(Form10, "Button3"));
    QCOMPARE(m_fx->questions.size(), 1);
    QVERIFY(visible(Form10, "BitBtn1") && visible(Form10, "BitBtn4"));
    QCOMPARE(testutil::readAll(file(QStringLiteral("existing"))), QByteArray("keep me"));
    QVERIFY(click(Form10, "BitBtn1"));
    // The source box holds the last file added, selected: typing replaces it.
    QCOMPARE(edit(Form10, "Edit2")->selectedText(), file(QStringLiteral("a")));
    QVERIFY(edit(Form10, "Edit2")->hasFocus());
    type(Form10, "Edit2", file(QStringLiteral("existing")));
    QVERIFY(click(Form10, "Button4"));
    QCOMPARE(m_fx->errors.size(), 2);
    QVERIFY2(
        m_fx->errors.last().contains(QStringLiteral("сам архив")), qPrintable(m_fx->errors.last()));
    QCOMPARE(testutil::readAll(file(QStringLiteral("existing"))), QByteArray("keep me"));
    // The window waits for another file to add, with the first member in whole.
    QVERIFY(visible(Form10, "Edit2") && visible(Form10, "Button4") && !visible(Form10, "BitBtn4"));
    QCOMPARE(text(Form10, "Edit6"), QStringLiteral("Файл не добавлен"));
    type(Form10, "Edit2", file(QStringLiteral("c")));
    QVERIFY(click(Form10, "Button4"));
    QVERIFY(click(Form10, "BitBtn4"));
    QCOMPARE(QFileInfo(file(QStringLiteral("existing"))).size(), 9 + 12);
    QCOMPARE(m_fx->errors.size(), 2);
}

void TestGuiArchive::noMarkerMeansNoArchive()
{
    // The text comes within one byte of a marker: after "|end" stands a blank where the closing
    // bar should be.
    QVERIFY(testutil::writeAll(file(QStringLiteral("plain")), "no marker |end here"));
    QVERIFY(openArchive(file(QStringLiteral("plain"))));
    QCOMPARE(text(Form11, "Edit6"), QStringLiteral("Архив не найден"));
    QVERIFY(visible(Form11, "Button3") && visible(Form11, "Edit2") && !visible(Form11, "Button4"));
    type(Form11, "Edit2", file(QStringLiteral("missing")));
    QVERIFY(click(Form11, "Button3"));
    // The one error belongs to the missing file. A readable file without a marker is reported in
    // the status box, not by the error dialog.
    QCOMPARE(m_fx->errors.size(), 1);
    QVERIFY(visible(Form11, "Button3"));
}

void TestGuiArchive::readerRefusals()
{
    QString key;
    QVERIFY(pack({ file(QStringLiteral("a")), file(QStringLiteral("c")) },
        file(QStringLiteral("arc")), key));
    QVERIFY(click(Form10, "Button2"));
    const QByteArray archive = testutil::readAll(file(QStringLiteral("arc")));
    QVERIFY(openArchive(file(QStringLiteral("arc"))));

    // An empty key, or the archive as the member's file, are refused before anything is written.
    type(Form11, "Edit5", file(QStringLiteral("out")));
    QVERIFY(click(Form11, "Button4"));
    type(Form11, "Edit7", key);
    type(Form11, "Edit5", file(QStringLiteral("arc")));
    QVERIFY(click(Form11, "Button4"));
    QCOMPARE(m_fx->errors.size(), 2);
    QVERIFY(!QFile::exists(file(QStringLiteral("out"))));
    QCOMPARE(testutil::readAll(file(QStringLiteral("arc"))), archive);
    QCOMPARE(text(Form11, "Edit4"), QStringLiteral("1"));
    QCOMPARE(text(Form11, "Edit6"), QStringLiteral("Ожидание ответа"));

    // An unchanged name box: each member replaces the same file, asked each time.
    type(Form11, "Edit5", file(QStringLiteral("same")));
    QVERIFY(click(Form11, "Button4"));
    QCOMPARE(testutil::readAll(file(QStringLiteral("same"))), QByteArray("1234"));
    // The next member's name box holds the last name selected: typing replaces it.
    QCOMPARE(edit(Form11, "Edit5")->selectedText(), file(QStringLiteral("same")));
    QVERIFY(edit(Form11, "Edit5")->hasFocus());

    // The archive shrinks after the scan: an error, and the window waits for member 2 again.
    QVERIFY(testutil::writeAll(file(QStringLiteral("arc")), archive.left(12)));
    m_fx->agreeToReplace();
    QVERIFY(click(Form11, "Button4"));
    QCOMPARE(m_fx->errors.size(), 3);
    QCOMPARE(testutil::readAll(file(QStringLiteral("same"))), QByteArray("1234"));
    QCOMPARE(text(Form11, "Edit4"), QStringLiteral("2"));
    QVERIFY(testutil::writeAll(file(QStringLiteral("arc")), archive));
    m_fx->agreeToReplace();
    QVERIFY(click(Form11, "Button4"));
    QCOMPARE(m_fx->questions.size(), 2);
    QCOMPARE(testutil::readAll(file(QStringLiteral("same"))), QByteArray("1234567"));
    QVERIFY(visible(Form11, "Label9"));
}

void TestGuiArchive::stateAcrossBack()
{
    QVERIFY(startArchive(file(QStringLiteral("a")), file(QStringLiteral("arc"))));
    QVERIFY(click(Form10, "BitBtn1"));
    QVERIFY(click(Form10, "Button2"));
    QVERIFY(click(Form1, "Button6"));
    // The window comes back at the step where it was left, waiting for the next source, and needs
    // no second unlock.
    QVERIFY(visible(Form10, "Button4") && visible(Form10, "Edit2") && !visible(Form10, "BitBtn4"));
    type(Form10, "Edit2", file(QStringLiteral("c")));
    QVERIFY(click(Form10, "Button4"));
    QString key;
    QVERIFY(finishArchive(key));

    QVERIFY(openArchive(file(QStringLiteral("arc"))));
    type(Form11, "Edit7", key);
    type(Form11, "Edit5", file(QStringLiteral("m1")));
    QVERIFY(click(Form11, "Button4"));
    QVERIFY(click(Form11, "Button2"));
    QVERIFY(click(Form1, "Button7"));
    // The reader keeps its place as well: the next member's number and the typed key survive the
    // way through the menu.
    QCOMPARE(text(Form11, "Edit4"), QStringLiteral("2"));
    QCOMPARE(text(Form11, "Edit7"), key);
    type(Form11, "Edit5", file(QStringLiteral("m2")));
    QVERIFY(click(Form11, "Button4"));
    QCOMPARE(testutil::readAll(file(QStringLiteral("m1"))), QByteArray("1234"));
    QCOMPARE(testutil::readAll(file(QStringLiteral("m2"))), QByteArray("1234567"));
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiArchive::clicksDuringAPass()
{
    // The source is large so that the pass is still running when the queued clicks arrive.
    const QByteArray big = testutil::pattern(5 * 1024 * 1024);
    QVERIFY(testutil::writeAll(file(QStringLiteral("big")), big));
    QVERIFY(startArchive(file(QStringLiteral("a")), file(QStringLiteral("arc"))));
    QVERIFY(click(Form10, "BitBtn1"));
    type(Form10, "Edit2", file(QStringLiteral("big")));

    // While the member is written, a second "Продолжить шифрование" does nothing, and
    // "Назад" asks first: staying, the default, keeps the pass running in sight.
    bool clickedDuringPass = false;
    // The timer fires from inside the pass that the click below starts. Capturing locals by
    // reference works because that click returns only after the pass.
    QTimer::singleShot(0, Form10, [&] {
        clickedDuringPass = visible(Form10, "Button4")
            && !control<QAbstractButton>(Form10, "Button4")->isEnabled();
        // The button's own click() is used because the helper refuses a disabled button. On a
        // disabled button it does nothing.
        control<QAbstractButton>(Form10, "Button4")->click();
        click(Form10, "Button2");
    });
    QVERIFY(click(Form10, "Button4"));
    QVERIFY(clickedDuringPass);
    QCOMPARE(m_fx->questions.size(), 1);
    QVERIFY(Form10->isVisible() && !Form1->isVisible());
    QVERIFY(click(Form10, "Button2")); // nothing runs now: back at once
    QCOMPARE(m_fx->questions.size(), 1);
    QVERIFY(click(Form1, "Button6"));
    QVERIFY(visible(Form10, "BitBtn4"));
    QString key;
    QVERIFY(finishArchive(key));
    // A second click that got through would have added the large member twice and made the file
    // longer than this.
    QCOMPARE(QFileInfo(file(QStringLiteral("arc"))).size(), 4 + 5 + big.size() + 5);

    // The same for "Продолжить" while a member is extracted.
    QVERIFY(openArchive(file(QStringLiteral("arc"))));
    type(Form11, "Edit7", key);
    type(Form11, "Edit5", file(QStringLiteral("m1")));
    QVERIFY(click(Form11, "Button4"));
    type(Form11, "Edit5", file(QStringLiteral("m2")));
    clickedDuringPass = false;
    QTimer::singleShot(0, Form11, [&] {
        clickedDuringPass = !control<QAbstractButton>(Form11, "Button4")->isEnabled();
        control<QAbstractButton>(Form11, "Button4")->click();
    });
    QVERIFY(click(Form11, "Button4"));
    QVERIFY(clickedDuringPass);
    QVERIFY(testutil::readAll(file(QStringLiteral("m2"))) == big);
    QVERIFY(visible(Form11, "Label9"));
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiArchive::exitWritesNoArchive()
{
    QVERIFY(testutil::writeAll(file(QStringLiteral("big")), testutil::pattern(5 * 1024 * 1024)));
    QVERIFY(startArchive(file(QStringLiteral("a")), file(QStringLiteral("arc"))));
    QVERIFY(click(Form10, "BitBtn1"));
    type(Form10, "Edit2", file(QStringLiteral("big")));
    // The program ends while the second member is half-way, the user agreeing to lose the
    // archive: its key was never shown, so nothing is written.
    const auto closed = duringNextPass(Form10, [] {
        // The answer is set just before the close, so that it goes to the question which the close
        // raises.
        gui::setNextAnswer(gui::LeaveChoice::Leave);
        return Form1->close();
    });
    QVERIFY(click(Form10, "Button4"));
    // Without this check, a step that never ran or a close that was refused could pass unnoticed.
    QVERIFY(*closed);
    // The request outlives this test's windows; the fixture's destructor withdraws it.
    QVERIFY(gui::quitRequested());
    QCOMPARE(m_fx->questions.size(), 1);
    QVERIFY(!QFileInfo::exists(file(QStringLiteral("arc"))));
    QCOMPARE(m_fx->errors, QStringList());
}

// Qt Test runs finishThatCannotSave once for each row here, each time with a fresh fixture.
void TestGuiArchive::finishThatCannotSave_data()
{
    QTest::addColumn<bool>("existing"); // an older file at the archive's path
    QTest::newRow("new archive") << false;
    QTest::newRow("over an older file") << true;
}

void TestGuiArchive::finishThatCannotSave()
{
    QFETCH(bool, existing);
    QVERIFY(QDir(m_fx->dir()).mkdir(QStringLiteral("sub")));
    const QString archive = file(QStringLiteral("sub/arc"));
    if (existing) {
        QVERIFY(testutil::writeAll(archive, "an older archive"));
        m_fx->agreeToReplace();
    }
    QVERIFY(startArchive(file(QStringLiteral("a")), archive));
    QVERIFY(visible(Form10, "BitBtn4"));
    // The folder goes away before the finish: the archive cannot be put at its path.
    QVERIFY(QDir(m_fx->dir()).rename(QStringLiteral("sub"), QStringLiteral("moved")));
    QVERIFY(click(Form10, "BitBtn4"));

    QCOMPARE(m_fx->errors.size(), 1);
    const QString &error = m_fx->errors.first();
    QVERIFY2(error.contains(QStringLiteral("архив"))
            && error.contains(QDir::toNativeSeparators(archive))
            && error.contains(QStringLiteral("»: ")),
        qPrintable(error));
    // No key for an archive that is not there: the window starts over, with nothing at risk.
    QVERIFY(!visible(Form10, "Label8") && !visible(Form10, "Button5"));
    QVERIFY(visible(Form10, "Button3") && visible(Form10, "Edit3"));
    QCOMPARE(text(Form10, "Edit6"), QStringLiteral("Ожидание"));
    QVERIFY(Form10->lostOnEnd().isEmpty());
    const QString moved = file(QStringLiteral("moved/arc"));
    if (existing)
        QCOMPARE(testutil::readAll(moved), QByteArray("an older archive"));
    else
        QVERIFY(!QFileInfo::exists(moved));
}

#ifdef Q_OS_LINUX
namespace {

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKib(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field)) + 1)
                .trimmed()
                .split(' ')
                .value(0)
                .toLongLong();
    return -1;
}

// From here on the peak (VmHWM) counts from the size now: the suite's earlier tests, with
// other windows and passes, may have peaked higher than this one ever does.
void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

// The window extracts ten thousand members one click at a time with a few descriptors
// to spare, and what it keeps does not grow with the members.
void TestGuiArchive::manyMembersUnderTightLimits()
{
    // Ten thousand: a click takes some milliseconds, and the companion's test takes the hundred
    // thousand.
    constexpr int kMembers = 10'000;
    // In memory where the system has a file system there for everyone: each member's file is
    // flushed with its folder, and a disk busy with others' writes may take long for each.
    const QFileInfo memory(QStringLiteral("/dev/shm"));
    QTemporaryDir dir(memory.isDir() && memory.isWritable()
            ? QStringLiteral("/dev/shm/tst_gui_archive-XXXXXX")
            : m_fx->path(QStringLiteral("many-XXXXXX")));
    QVERIFY(dir.isValid());
    const QByteArray key = vanterel::generateKey(6);
    const QString archive = dir.filePath(QStringLiteral("many.arc"));
    testutil::writeNumberedArchive(archive, key, kMembers);
    rlimit before{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // A few more than the suite holds open now: each member must give back what it took.
    int open = 0;
    for (const QString &fd : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files))
        open = qMax(open, fd.toInt());
    const rlimit tight{ rlim_t(open + 16), before.rlim_max };
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    const auto restore = qScopeGuard([&before] { ::setrlimit(RLIMIT_NOFILE, &before); });

    QVERIFY(openArchive(archive));
    type(Form11, "Edit7", QString::fromLatin1(key));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("many")));
    qint64 settled = 0;
    for (int i = 0; i < kMembers; ++i) {
        if (i == 1000) {
            settled = statusKib("VmRSS");
            resetPeakMemory();
        }
        type(Form11, "Edit5", dir.filePath(QStringLiteral("many/%1").arg(i)));
        QVERIFY2(click(Form11, "Button4"), qPrintable(QString::number(i)));
        QVERIFY2(m_fx->errors.isEmpty(), qPrintable(m_fx->errors.value(0)));
    }
    QVERIFY(visible(Form11, "Label9"));
    for (int i = 0; i < kMembers; i += 997)
        QCOMPARE(testutil::readAll(dir.filePath(QStringLiteral("many/%1").arg(i))),
            QByteArray::number(i));
    if (testutil::kSanitized)
        QSKIP("a sanitizer's shadow memory is no measure of the window's own");
    const qint64 grown = statusKib("VmHWM") - settled;
    qInfo("window: %d members, the peak %lld KiB above the size after 1,000", kMembers, grown);
    QVERIFY2(grown < 4096, qPrintable(QStringLiteral("grew by %1 KiB").arg(grown)));
}
#endif

// The test class is declared in a .cpp file, so the moc output for its Q_OBJECT has to be included
// here, after the class.
QTEST_MAIN(TestGuiArchive)
#include "tst_gui_archive.moc"
