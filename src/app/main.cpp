#include "app/startup.h"
#include "app/unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    vanterel::gui::setUpApplication();
    vanterel::gui::createWindows();
    Form1->show();
    const int status = QApplication::exec();
    vanterel::gui::destroyWindows();
    return status;
}
