// The desktop program's own start, as main() makes it, up to the menu's first drawing: prints
// the seconds from START to it and ends there (see run.sh).

#include "app/programstart.h"
#include "app/unit1.h"
#include "firstpaint.h"

int main(int argc, char *argv[])
{
    return vanterel::gui::desktopProgram(
        argc, argv, [] { new FirstPaint([] { return static_cast<QWidget *>(Form1); }); });
}
