#include "app/displaycheck.h"
#include "app/startup.h"
#include "app/unit1.h"
#include "security/coredumps.h"

#include <QApplication>

#include <optional>

int main(int argc, char *argv[])
{
    vanterel::disableCoreDumps();
    std::optional<vanterel::gui::DisplayCheck> displayCheck(std::in_place);
    QApplication app(argc, argv);
    displayCheck.reset();
    vanterel::gui::setUpApplication();
    vanterel::gui::createWindows();
    Form1->show();
    const int status = QApplication::exec();
    vanterel::gui::destroyWindows();
    return status;
}
