#include "app/programstart.h"

int main(int argc, char *argv[])
{
    return vanterel::gui::desktopProgram(argc, argv);
}
