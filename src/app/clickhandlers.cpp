#include "clickhandlers.h"

#include "app/dialogs.h"
#include "app/programend.h"
#include "base/error.h"

#include <QKeyEvent>

namespace vanterel::gui {

void runHandler(const std::function<void()> &handler)
{
    QString message;
    try {
        handler();
        return;
    } catch (const Error &e) {
        message = e.message();
    } catch (const Cancelled &) {
        // The user or the program's end stopped the work; the window has tidied up.
        return;
    } catch (const std::exception &e) {
        message = QString::fromLocal8Bit(e.what());
    }
    if (reportError(message) == ErrorChoice::EndProgram)
        endProgram(1);
}

namespace {

// Watches buttons: Enter on one of them clicks it. It sees the key before the button does, so
// that only the button the key was meant for is pressed: a box's Enter that another control
// answers (and that its window is passed on) never reaches a button that took the focus
// meanwhile.
class EnterPressesButton : public QObject {
    Q_OBJECT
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

#include "clickhandlers.moc"
