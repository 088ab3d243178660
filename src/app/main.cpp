#include "app/displaycheck.h"
#include "app/startup.h"
#include "app/unit1.h"
#include "security/coredumps.h"
#include "security/passwordfolder.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>

#include <optional>

int main(int argc, char *argv[])
{
    vanterel::disableCoreDumps();
    std::optional<vanterel::gui::DisplayCheck> displayCheck(std::in_place);
    QApplication app(argc, argv);
    displayCheck.reset();
    vanterel::gui::setUpApplication();
    // The password file is found in the working folder, wherever the program was started from.
    const vanterel::PasswordFolder passwords = vanterel::preparePasswordFolder(
        QCoreApplication::applicationDirPath(), vanterel::userDataFolder());
    QDir::setCurrent(passwords.path);
    if (!passwords.warning.isEmpty())
        QMessageBox::warning(nullptr, QStringLiteral("Vanterel"), passwords.warning);
    vanterel::gui::createWindows();
    Form1->show();
    const int status = QApplication::exec();
    vanterel::gui::destroyWindows();
    return status;
}
