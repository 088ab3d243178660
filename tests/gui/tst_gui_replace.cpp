// Destinations that name an existing file: every window asks once before replacing it, however
// the path was named, and a "no" writes nothing. And where the file dialogs start.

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

namespace {

// One window's destination: how to reach the step that names it.
struct Destination {
    // The names are object names: menuButton is looked up in Form1, while box, start and browse
    // are looked up in the window held by form.
    const char *menuButton;
    QWidget *form;
    const char *box;
    const char *start;
    const char *browse; // the box's save dialog, or nullptr when it has none
    qint64 written; // the size of what the work writes there
};

// Turns a data row's window name into its controls. The last return catches whatever the tests
// above it don't match, so a misspelled name yields the uncrypt archive window instead of an
// error. The form pointers are copied at the time of the call, which is why the tests call this in
// their bodies, after init() has made the fixture.
Destination destination(const QString &which)
{
    // The source holds "1234", and the result has the same length: 4 bytes.
    if (which == QLatin1String("Crypt file"))
        return { "Button1", Form7, "Edit4", "Button3", "BitBtn2", 4 };
    if (which == QLatin1String("Uncrypt file"))
        return { "Button2", Form8, "Edit4", "Button3", "BitBtn1", 4 };
    if (which == QLatin1String("Crypt archive"))
        return { "Button6", Form10, "Edit3", "Button3", "BitBtn3", 9 }; // a member and its marker
    // The archive's single member is the 4 bytes "abcd"; its end marker is not part of what gets
    // extracted.
    return { "Button7", Form11, "Edit5", "Button4", nullptr, 4 };
}

// What the user sees of a window: its visible controls and their texts.
QStringList looks(QWidget *form)
{
    // Two calls on the same form can be compared as lists, because findChildren walks the children
    // in a fixed order. Children of a hidden window are not visible either, so a form that has
    // been left gives an empty list and no longer equals an earlier one.
    QStringList seen;
    for (QWidget *w : form->findChildren<QWidget *>())
        if (w->isVisible() && !w->objectName().isEmpty()) {
            // A line edit adds its text, as in "Edit4=/some/path"; other controls are recorded by
            // name alone, so for them a change means appearing or disappearing.
            auto *box = qobject_cast<QLineEdit *>(w);
            seen.append(w->objectName() + (box ? QLatin1Char('=') + box->text() : QString()));
        }
    return seen;
}

} // namespace

// Each test follows one path: destination() picks the controls, the window is opened and unlocked,
// the boxes are filled, and a click starts the work or opens a dialog. The fixture records
// questions, errors and dialog starts along the way, and these lists keep growing during a test,
// so the expected counts are running totals.
class TestGuiReplace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this before every test function and again for every data row, so each row
    // starts with fresh files and empty records.
    void init();
    // Destroys the old fixture before the next init(). Left to the assignment there, the new
    // fixture would be built while the old one was still alive.
    void cleanup() { m_fx.reset(); }

    void askedBeforeReplacing_data();
    void askedBeforeReplacing();
    void saveDialogAskedAlready_data();
    void saveDialogAskedAlready();
    void nothingToAskAbout();
    void dialogsStartWhereTheUserWorks_data();
    void dialogsStartWhereTheUserWorks();

private:
    // Opens and unlocks the window and fills in everything but the destination.
    bool reach(const Destination &d);
    QString file(const char *name) const { return m_fx->path(QString::fromUtf8(name)); }
    std::unique_ptr<GuiFixture> m_fx;
};

void TestGuiReplace::init()
{
    m_fx = std::make_unique<GuiFixture>();
    QVERIFY(testutil::writeAll(file("source"), "1234"));
    QVERIFY(testutil::writeAll(file("old"), "old contents"));
    // The smallest archive with content: one member of 4 bytes, closed by the end marker. The
    // bytes were not encrypted first; the tests look at the size of what comes out, not at its
    // contents.
    QByteArray archive("abcd");
    archive.append(vanterel::endMarker());
    QVERIFY(testutil::writeAll(file("arc"), archive));
}

bool TestGuiReplace::reach(const Destination &d)
{
    if (!click(Form1, d.menuButton) || !unlock(d.form))
        return false;
    // Here the destination belongs to a later step: the archive and key go in first, and Button3
    // must bring Edit5 into view before a path can be typed there.
    if (d.form == Form11) {
        type(Form11, "Edit2", file("arc"));
        type(Form11, "Edit7", QStringLiteral("123"));
        return click(Form11, "Button3") && visible(Form11, "Edit5");
    }
    type(d.form, "Edit2", file("source"));
    // Edit3 takes the key in this window, but in Form10 the same name is the destination box, so
    // this line must not be shared between them.
    if (d.form == Form8)
        type(Form8, "Edit3", QStringLiteral("123"));
    return true;
}

void TestGuiReplace::askedBeforeReplacing_data()
{
    QTest::addColumn<QString>("window");
    // These strings go to destination() unchanged and must match the names it compares with.
    for (const char *w : { "Crypt file", "Uncrypt file", "Crypt archive", "Uncrypt archive" })
        QTest::newRow(w) << QString::fromLatin1(w);
}

void TestGuiReplace::askedBeforeReplacing()
{
    QFETCH(QString, window);
    const Destination d = destination(window);
    QVERIFY(reach(d));
    type(d.form, d.box, file("old"));
    // Taken after the destination is typed, so that any difference found later comes from the
    // click on the start button.
    const QStringList before = looks(d.form);

    // "Отмена": nothing written, the window at the same step.
    QVERIFY(click(d.form, d.start));
    // No answer was set beforehand; the test relies on the fixture refusing in that case.
    QCOMPARE(m_fx->questions.size(), 1);
    QVERIFY2(m_fx->questions.first().contains(QDir::toNativeSeparators(file("old"))),
        qPrintable(m_fx->questions.first()));
    QCOMPARE(testutil::readAll(file("old")), QByteArray("old contents"));
    QCOMPARE(looks(d.form), before);
    QCOMPARE(QDir(m_fx->dir()).entryList(QDir::Files).size(), 4); // md5, source, old, arc

    // "Заменить": replaced, asked once more (the first answer was for that click only).
    m_fx->agreeToReplace();
    QVERIFY(click(d.form, d.start));
    QCOMPARE(m_fx->questions.size(), 2);
    QVERIFY(shows(d.form, "Edit6", QStringLiteral("Успешно")));
    if (d.form == Form10) { // the archive takes the file's place once its key is shown
        QCOMPARE(testutil::readAll(file("old")), QByteArray("old contents"));
        QVERIFY(click(Form10, "BitBtn4"));
    }
    // "old contents" is 12 bytes long and the results are 4 or 9, so the size alone tells a
    // replaced file from an untouched one.
    QCOMPARE(QFileInfo(file("old")).size(), d.written);
    QCOMPARE(m_fx->errors, QStringList());
}

void TestGuiReplace::saveDialogAskedAlready_data()
{
    QTest::addColumn<QString>("window");
    // The uncrypt archive window is left out because its destination has no save dialog: browse is
    // nullptr there.
    for (const char *w : { "Crypt file", "Uncrypt file", "Crypt archive" })
        QTest::newRow(w) << QString::fromLatin1(w);
}

void TestGuiReplace::saveDialogAskedAlready()
{
    QFETCH(QString, window);
    const Destination d = destination(window);
    QVERIFY(reach(d));
    m_fx->answerFileDialogs({ file("old") });
    QVERIFY(click(d.form, d.browse));
    QCOMPARE(text(d.form, d.box), file("old"));
    QVERIFY(click(d.form, d.start));
    QCOMPARE(m_fx->questions, QStringList());
    QVERIFY(shows(d.form, "Edit6", QStringLiteral("Успешно")));
    if (d.form == Form10)
        QVERIFY(click(Form10, "BitBtn4"));
    QCOMPARE(QFileInfo(file("old")).size(), d.written);

    // The dialog's answer covered that one replacement: a second one asks.
    if (d.form == Form7)
        QVERIFY(click(Form7, "Button4"));
    // Form7 has to go through Button4 before it can start again, while Form8 can start again at
    // once. Form10 is excluded, since its archive has just been finished with BitBtn4.
    if (d.form != Form10) {
        QVERIFY(click(d.form, d.start));
        QCOMPARE(m_fx->questions.size(), 1);
    }
}

void TestGuiReplace::nothingToAskAbout()
{
    // A new file, a device that is written through rather than replaced, and work that is
    // refused anyway need no question; nor does a picked path edited by hand escape one.
    const Destination d = destination(QStringLiteral("Crypt file"));
    QVERIFY(reach(d));
    type(Form7, "Edit2", file("missing"));
    type(Form7, "Edit4", file("old"));
    // The missing source is reported first, so the existing destination "old" raises no question.
    QVERIFY(click(Form7, "Button3"));
    QCOMPARE(m_fx->errors.size(), 1);
    // Drops the expected error, so that the check for no errors further down covers just the two
    // runs in between.
    m_fx->errors.clear();
    type(Form7, "Edit2", file("source"));
    type(Form7, "Edit4", file("new"));
    QVERIFY(click(Form7, "Button3"));
    QVERIFY(click(Form7, "Button4"));
    // The device that takes whatever is written to it; Windows has it under one name in every
    // folder.
#ifdef Q_OS_WIN
    type(Form7, "Edit4", QStringLiteral("NUL"));
#else
    type(Form7, "Edit4", QStringLiteral("/dev/null"));
#endif
    QVERIFY(click(Form7, "Button3"));
    QVERIFY(click(Form7, "Button4"));
    // Covers all three cases so far: the refused run, the new file and the device.
    QCOMPARE(m_fx->questions, QStringList());
    QCOMPARE(m_fx->errors, QStringList());

    m_fx->answerFileDialogs({ file("old") });
    QVERIFY(click(Form7, "BitBtn2"));
    QLineEdit *box = edit(Form7, "Edit4");
    box->setFocus();
    QTest::keyClick(box, Qt::Key_End);
    // Backspace turns "old" into "ol" and the next key restores it. The path ends up identical to
    // the picked one, yet the question must come: the dialog's consent ends with the edit, not
    // with a different text.
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, 'd');
    QCOMPARE(box->text(), file("old"));
    QVERIFY(click(Form7, "Button3"));
    QCOMPARE(m_fx->questions.size(), 1);
    QCOMPARE(testutil::readAll(file("old")), QByteArray("old contents"));
}

void TestGuiReplace::dialogsStartWhereTheUserWorks_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("browse");
    QTest::addColumn<QString>("source"); // in the window's source box
    QTest::addColumn<QString>("current"); // in the browsed box
    QTest::addColumn<QString>("start"); // "~" for the home folder
    const QString home = QStringLiteral("~");

    // Neither docs/a.txt nor the other files named in these rows are created; the test makes just
    // the folders docs and other. The box is empty here, so the suggestion is the source's path
    // with .enc added.
    QTest::newRow("crypt file: named after the source") << "Crypt file"
                                                        << "BitBtn2"
                                                        << "docs/a.txt"
                                                        << ""
                                                        << "docs/a.txt.enc";
    // The folder "other" exists, so the path in the box wins over a name made from the source.
    QTest::newRow("crypt file: the box's own path") << "Crypt file"
                                                    << "BitBtn2"
                                                    << "docs/a.txt"
                                                    << "other/x"
                                                    << "other/x";
    QTest::newRow("crypt file: a box in no folder that exists") << "Crypt file"
                                                                << "BitBtn2"
                                                                << "docs/a.txt"
                                                                << "nowhere/x"
                                                                << "docs/a.txt.enc";
    QTest::newRow("crypt file: no source yet") << "Crypt file"
                                               << "BitBtn2"
                                               << ""
                                               << "" << home;
    // When the browsed box is the source box itself, source and current must be equal, because the
    // test types both into Edit2 and the second replaces the first.
    QTest::newRow("crypt file: the source's own box") << "Crypt file"
                                                      << "BitBtn1"
                                                      << "docs/a.txt"
                                                      << "docs/a.txt"
                                                      << "docs/a.txt";
    QTest::newRow("crypt file: an empty source box") << "Crypt file"
                                                     << "BitBtn1"
                                                     << ""
                                                     << "" << home;
    QTest::newRow("uncrypt file: .enc taken off") << "Uncrypt file"
                                                  << "BitBtn1"
                                                  << "docs/a.txt.enc"
                                                  << ""
                                                  << "docs/a.txt";
    QTest::newRow("uncrypt file: .ENC taken off") << "Uncrypt file"
                                                  << "BitBtn1"
                                                  << "docs/b.ENC"
                                                  << ""
                                                  << "docs/b";
    QTest::newRow("uncrypt file: .dec added") << "Uncrypt file"
                                              << "BitBtn1"
                                              << "docs/a.bin"
                                              << ""
                                              << "docs/a.bin.dec";
    // Taking .enc off would leave no file name at all, so .dec is added instead.
    QTest::newRow("uncrypt file: .enc alone is a name") << "Uncrypt file"
                                                        << "BitBtn1"
                                                        << "docs/.enc"
                                                        << ""
                                                        << "docs/.enc.dec";
    QTest::newRow("crypt archive: named after the first source") << "Crypt archive"
                                                                 << "BitBtn3"
                                                                 << "docs/a.txt"
                                                                 << ""
                                                                 << "docs/a.txt.enc";
    QTest::newRow("uncrypt archive: the archive box") << "Uncrypt archive"
                                                      << "BitBtn2"
                                                      << ""
                                                      << "docs/arc"
                                                      << "docs/arc";
}

void TestGuiReplace::dialogsStartWhereTheUserWorks()
{
    QFETCH(QString, window);
    QFETCH(QString, browse);
    QFETCH(QString, source);
    QFETCH(QString, current);
    QFETCH(QString, start);
    QVERIFY(QDir(m_fx->dir()).mkpath(QStringLiteral("docs")));
    QVERIFY(QDir(m_fx->dir()).mkpath(QStringLiteral("other")));
    // An empty entry stays empty; otherwise it would turn into a path in the fixture's folder and
    // the box would no longer be blank.
    const auto inDir = [&](const QString &p) { return p.isEmpty() ? p : m_fx->path(p); };
    const Destination d = destination(window);
    // reach() is not used here because it would fill in its own source and, for an archive, move
    // on to the next step.
    QVERIFY(click(Form1, d.menuButton) && unlock(d.form));
    const QByteArray browseName = browse.toLatin1();
    // A button other than the destination's save dialog belongs to Edit2. Form11 has nullptr for
    // browse, which compares as an empty string, so its BitBtn2 also leads to Edit2.
    const char *box = browse == QLatin1String(d.browse) ? d.box : "Edit2";
    if (d.form != Form11)
        type(d.form, "Edit2", inDir(source));
    type(d.form, box, inDir(current));

    QVERIFY(click(d.form, browseName.constData())); // cancelled
    // Comparing the whole list also proves that the click opened exactly one dialog.
    QCOMPARE(m_fx->dialogStarts,
        QStringList{ start == QLatin1String("~") ? QDir::homePath() : inDir(start) });
    QCOMPARE(text(d.form, box), inDir(current)); // the suggestion stays in the dialog
}

QTEST_MAIN(TestGuiReplace)
#include "tst_gui_replace.moc"
