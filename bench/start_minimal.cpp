// The smallest Qt Widgets program that shows a window of the menu's size: what the program's
// start is measured against (see run.sh). Prints the seconds from START to its first drawing.

#include "firstpaint.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(300, 400);
    new FirstPaint([&window] { return &window; });
    window.show();
    return QApplication::exec();
}
