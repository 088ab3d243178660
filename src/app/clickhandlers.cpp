#include "clickhandlers.h"

#include "app/dialogs.h"
#include "cipher/error.h"

namespace vanterel::gui {

void runHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Error &e) {
        reportError(e.message());
    } catch (const Cancelled &) {
        // The user or the program's end stopped the work; the window has tidied up.
    } catch (const std::exception &e) {
        reportError(QString::fromLocal8Bit(e.what()));
    }
}

} // namespace vanterel::gui
