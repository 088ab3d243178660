#include "app/startup.h"
#include "app/unit1.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vanterel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vanterel/icon.png")));
    // Leaving a secondary window shows the menu again; only closing the menu ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    vanterel::gui::createWindows();
    Form1->show();
    const int status = QApplication::exec();
    vanterel::gui::destroyWindows();
    return status;
}
