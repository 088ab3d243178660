#include "app/displaycheck.h"
#include "app/handedfiles.h"
#include "app/programstart.h"
#include "app/startup.h"
#include "security/coredumps.h"
#include "security/passwordfolder.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <optional>

int main(int argc, char *argv[])
{
    vanterel::disableCoreDumps();
    // Every argument names a file: they are read before the toolkit sees them, and the toolkit
    // is shown the program's name alone, so that no file's name can become one of its options.
    const vanterel::gui::CommandLine commandLine = vanterel::gui::readCommandLine(argc, argv);
    int toolkitArgc = 1;
    std::optional<vanterel::gui::DisplayCheck> displayCheck(std::in_place);
    QApplication app(toolkitArgc, argv);
    displayCheck.reset();
    vanterel::gui::setUpApplication();
    // A file named relative to the folder the program was started in, before it moves on.
    QStringList refusals = commandLine.refusals;
    const QList<vanterel::gui::HandedFile> files
        = vanterel::gui::handedFiles(commandLine, refusals);
    // The password file is found in the working folder, wherever the program was started from.
    const vanterel::PasswordFolder passwords = vanterel::preparePasswordFolder(
        QCoreApplication::applicationDirPath(), vanterel::userDataFolder());
    QDir::setCurrent(passwords.path);
    if (!passwords.warning.isEmpty())
        QMessageBox::warning(nullptr, QStringLiteral("Vanterel"), passwords.warning);
    return vanterel::gui::runProgram(files, refusals);
}
