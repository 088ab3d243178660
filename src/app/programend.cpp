#include "programend.h"

namespace vanterel::gui {

namespace {

bool g_quit = false;

} // namespace

void requestQuit()
{
    g_quit = true;
}

bool quitRequested()
{
    return g_quit;
}

void withdrawQuitRequest()
{
    g_quit = false;
}

} // namespace vanterel::gui
