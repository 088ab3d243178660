#include "programstart.h"

#include "app/dialogs.h"
#include "app/displaycheck.h"
#include "app/handedfilequeue.h"
#include "app/handover.h"
#include "app/sessionbus.h"
#include "app/startup.h"
#include "app/unit1.h"
#include "base/error.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "fileio/fileio.h"
#include "security/coredumps.h"
#include "security/passwordfile.h"
#include "security/passwordfolder.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>
#include <optional>

namespace vanterel::gui {

int runProgram(const QList<HandedFile> &files, const QStringList &refusals)
{
    // Started from a terminal (or a script), the reasons show there too, not only in the
    // dialog, which may be on another screen or wait behind other windows.
    for (const QString &refusal : refusals)
        std::fputs(QString(QStringLiteral("vanterel: ") + refusal + QLatin1Char('\n'))
                       .toLocal8Bit()
                       .constData(),
            stderr);
    std::fflush(stderr);
    if (!refusals.isEmpty()
        && reportError(refusals.join(QLatin1Char('\n'))) == ErrorChoice::EndProgram)
        return 1;

    HandedFileQueue *queue = nullptr; // set once the windows exist
    StartRole role;
    try {
        role = handOverOrRun(
            files,
            [&queue](const QList<HandedFile> &later) {
                if (queue)
                    queue->add(later);
            },
            handOverPlace(), true);
    } catch (const Error &e) {
        reportError(e.message());
        return 1;
    }
    if (role.handedOver)
        return refusals.isEmpty() ? 0 : 1;

    createWindows();
    HandedFileQueue handed({ [] { return Form7.get(); }, [] { return Form8.get(); }, Form1 });
    queue = &handed;
    if (!files.isEmpty()) {
        // The window of the first file takes the menu's place, which is centred on the screen
        // until the window manager has placed the menu once.
        if (const QScreen *screen = QGuiApplication::primaryScreen()) {
            QRect place = Form1->frameGeometry();
            place.moveCenter(screen->availableGeometry().center());
            Form1->move(place.topLeft());
        }
    }
    Form1->show();
    // A later start waits for this one to listen, which it does once its window is drawn.
    if (role.running) {
        whenFirstDrawn(Form1, [&role] {
            if (!role.running->listen())
                role.running.reset();
        });
    }
    if (!files.isEmpty())
        handed.add(files);
    const int status = QApplication::exec();
    queue = nullptr;
    role.running.reset();
    destroyWindows();
    return status;
}

int desktopProgram(int argc, char *argv[], const std::function<void()> &toolkitReady)
{
    disableCoreDumps();
    // Every argument names a file: they are read before the toolkit sees them, and the toolkit
    // is shown the program's name alone, so that no file's name can become one of its options.
    const CommandLine commandLine = readCommandLine(argc, argv);
    int toolkitArgc = 1;
    std::optional<DisplayCheck> displayCheck(std::in_place);
    QApplication app(toolkitArgc, argv);
    displayCheck.reset();
    const SessionBusMeanwhile sessionBus;
    if (toolkitReady)
        toolkitReady();
    setUpApplication();
    // A file named relative to the folder the program was started in, before it moves on.
    QStringList refusals = commandLine.refusals;
    const QList<HandedFile> files = handedFiles(commandLine, refusals);
    // The password file is found in the working folder, wherever the program was started from.
    const PasswordFolder passwords
        = preparePasswordFolder(QCoreApplication::applicationDirPath(), userDataFolder());
    QDir::setCurrent(passwords.path);
    if (!passwords.checkedFile.isEmpty())
        setCheckedPasswordFile(passwords.checkedFile);
    if (!passwords.warning.isEmpty())
        QMessageBox::warning(nullptr, QStringLiteral("Vanterel"), passwords.warning);
    // A file whose copy in place a power cut or a kill cut short gets its old content back
    // when a window next reads or writes beside it, and the user is told once the click is
    // over; the program's own folder is looked at now.
    setRestoredNotice([](const QString &message) {
        QMetaObject::invokeMethod(
            qApp,
            [message] { QMessageBox::information(nullptr, QStringLiteral("Vanterel"), message); },
            Qt::QueuedConnection);
    });
    restoreInterruptedCopiesIn(passwords.path);
    return runProgram(files, refusals);
}

} // namespace vanterel::gui
