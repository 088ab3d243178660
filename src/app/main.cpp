#include "app/startup.h"
#include "app/unit1.h"
#include "security/coredumps.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    vanterel::disableCoreDumps();
    QApplication app(argc, argv);
    vanterel::gui::setUpApplication();
    vanterel::gui::createWindows();
    Form1->show();
    const int status = QApplication::exec();
    vanterel::gui::destroyWindows();
    return status;
}
