#include "clickhandlers.h"

#include "app/dialogs.h"
#include "cipher/error.h"

#include <QKeyEvent>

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

namespace {

// Watches buttons: Enter on one of them clicks it. It sees the key before the button does, so
// that only the button the key was meant for is pressed: a box's Enter that another control
// answers (and that its window is passed on) never reaches a button that took the focus
// meanwhile.
class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // Held down, Enter presses once.
        if (!key->isAutoRepeat())
            static_cast<QAbstractButton *>(watched)->click();
        return true;
    }
};

} // namespace

void pressButtonsOnEnter(QWidget *window)
{
    auto *filter = new EnterPressesButton(window);
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        button->installEventFilter(filter);
}

} // namespace vanterel::gui
