// Walks every window through its states and saves a picture of each into the folder given
// on the command line: window_shots OUTPUT_DIR. Run it under a real display (or Xvfb) to see
// the windows as a user does.

#include "app/dialogs.h"
#include "app/unit1.h"
#include "app/unit2.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "guifixture.h"
#include "security/unit9.h"
#include "testutil.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

namespace {

// Drives the windows in one fixed order, where later steps need what earlier ones left behind.
// Form7 writes отчёт.enc and its key is read from Edit5, then both go into Form8; Form10 builds
// архив.bin, and its key goes with it into Form11. Pictures go through shot into g_out, which main
// sets first, except the error box, which a timer grabs. The exit status is 2 without a folder, 1
// if fx.errors held anything before the provoked failure, otherwise 0.
QString g_out;

void shot(QWidget *w, const char *name)
{
    // Lets pending events and repaints run before the grab, so that the picture shows the result
    // of the last click or typing.
    QApplication::processEvents();
    QTest::qWait(50);
    w->grab().save(QDir(g_out).filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Checked after QApplication is built, because that takes Qt's own options such as -platform
    // out of argc and argv.
    if (argc < 2) {
        qWarning("usage: window_shots OUTPUT_DIR");
        return 2;
    }
    g_out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(g_out);
    GuiFixture fx;
    testutil::writeAll(fx.path(QStringLiteral("отчёт.txt")), "Квартальный отчёт");
    testutil::writeAll(fx.path(QStringLiteral("фото.jpg")), testutil::pattern(5000));

    shot(Form1, "01-menu");
    click(Form1, "Button3");
    shot(Form2, "02-about");
    click(Form2, "Button1");

    click(Form1, "Button1");
    shot(Form7, "03-crypt-file-locked");
    unlock(Form7);
    type(Form7, "Edit2", fx.path(QStringLiteral("отчёт.txt")));
    type(Form7, "Edit4", fx.path(QStringLiteral("отчёт.enc")));
    shot(Form7, "04-crypt-file-ready");

    // A long pass: the progress strip, pictured a moment after the start, then cancelled.
    {
        // Resizing gives a file of 1 << 30 bytes (1 GiB) without writing its content. The scope
        // closes it before Form7 is pointed at it.
        QFile big(fx.path(QStringLiteral("big.bin")));
        big.open(QIODevice::WriteOnly);
        big.resize(qint64(1) << 30);
    }
    type(Form7, "Edit2", fx.path(QStringLiteral("big.bin")));
    // Set before the click on Button3, since the big file is removed as soon as that click
    // returns.
    QTimer::singleShot(250, [] {
        shot(Form7, "04b-crypt-file-progress");
        click(Form7, "CancelButton");
    });
    click(Form7, "Button3");
    QFile::remove(fx.path(QStringLiteral("big.bin")));
    type(Form7, "Edit2", fx.path(QStringLiteral("отчёт.txt")));
    click(Form7, "Button3");
    click(Form7, "Button5");
    shot(Form7, "05-crypt-file-done");
    // Read before Button2 is clicked; Form8 needs this same key below.
    const QString key = text(Form7, "Edit5");
    click(Form7, "Button2");

    click(Form1, "Button2");
    shot(Form8, "06-uncrypt-file-locked");
    unlock(Form8);
    type(Form8, "Edit2", fx.path(QStringLiteral("отчёт.enc")));
    type(Form8, "Edit4", fx.path(QStringLiteral("отчёт-2.txt")));
    type(Form8, "Edit3", key);
    click(Form8, "Button3");
    shot(Form8, "07-uncrypt-file-done");
    click(Form8, "Button2");

    click(Form1, "Button5");
    shot(Form9, "08-password-old");
    type(Form9, "Edit1", QStringLiteral("1234"));
    click(Form9, "Button1");
    shot(Form9, "09-password-new");
    type(Form9, "Edit1", QStringLiteral("1234"));
    click(Form9, "Button3");
    shot(Form9, "10-password-done");
    click(Form9, "Button2");

    click(Form1, "Button6");
    shot(Form10, "11-crypt-archive-locked");
    unlock(Form10);
    type(Form10, "Edit2", fx.path(QStringLiteral("отчёт.txt")));
    type(Form10, "Edit3", fx.path(QStringLiteral("архив.bin")));
    shot(Form10, "12-crypt-archive-first");
    click(Form10, "Button3");
    shot(Form10, "13-crypt-archive-choice");
    click(Form10, "BitBtn1");
    type(Form10, "Edit2", fx.path(QStringLiteral("фото.jpg")));
    shot(Form10, "14-crypt-archive-adding");
    click(Form10, "Button4");
    click(Form10, "BitBtn4");
    shot(Form10, "15-crypt-archive-done");
    // Edit2 held the member's path a few steps earlier, so the key can be read from it only at
    // this point.
    const QString archiveKey = text(Form10, "Edit2");
    click(Form10, "Button2");

    click(Form1, "Button7");
    shot(Form11, "16-uncrypt-archive-locked");
    unlock(Form11);
    // The plain report holds no |end| marker, which gives the "not found" picture.
    type(Form11, "Edit2", fx.path(QStringLiteral("отчёт.txt")));
    click(Form11, "Button3");
    shot(Form11, "17-uncrypt-archive-not-found");
    type(Form11, "Edit2", fx.path(QStringLiteral("архив.bin")));
    click(Form11, "Button3");
    type(Form11, "Edit5", fx.path(QStringLiteral("1.txt")));
    type(Form11, "Edit7", archiveKey);
    shot(Form11, "18-uncrypt-archive-member");
    click(Form11, "Button4");
    type(Form11, "Edit5", fx.path(QStringLiteral("2.jpg")));
    click(Form11, "Button4");
    shot(Form11, "19-uncrypt-archive-done");
    // Taken before the deliberate failure below, so that the failure cannot change the exit
    // status.
    const bool clean = fx.errors.isEmpty();

    // The error dialog, as the user sees it after a failed start.
    vanterel::gui::stopAnsweringInAdvance();
    click(Form11, "Button2");
    click(Form1, "Button1");
    type(Form7, "Edit2", fx.path(QStringLiteral("нет такого файла.txt")));
    click(Form7, "Button4");
    // Armed before the click, because a modal box would hold that click until it is closed. With
    // no modal widget after 300 ms, no picture is saved.
    QTimer::singleShot(300, [] {
        if (QWidget *box = QApplication::activeModalWidget()) {
            box->grab().save(QDir(g_out).filePath(QStringLiteral("20-error.png")));
            box->close();
        }
    });
    click(Form7, "Button3");
    shot(Form7, "21-crypt-file-after-error");
    return clean ? 0 : 1;
}
