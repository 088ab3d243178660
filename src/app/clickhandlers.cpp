#include "clickhandlers.h"

#include "app/dialogs.h"
#include "app/programend.h"
#include "base/error.h"

#include <QKeyEvent>

#include <algorithm>

namespace vanterel::gui {

void runHandler(const std::function<void()> &handler)
{
    QString message;
    QPointer<QLineEdit> atFault;
    try {
        handler();
        return;
    } catch (const BoxError &e) {
        message = e.message();
        atFault = e.box();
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
    // After the report, so that the box has the focus when the dialog hands it back.
    if (atFault)
        retypeIn(atFault);
}

void retypeIn(QLineEdit *box)
{
    if (!box->isVisible() || !box->isEnabled() || box->isReadOnly())
        return;
    box->setFocus();
    box->selectAll();
}

namespace {

// Enter in `box`: the first of `buttons` shown and enabled is pressed, unless a box its work
// needs is still empty (that box takes the focus) or the empty box wants a click.
void enterIn(QLineEdit *box, const QList<EnterPresses> &buttons)
{
    if (box->isReadOnly())
        return; // a status or a key shown: nothing is typed there
    const auto start = std::find_if(buttons.cbegin(), buttons.cend(),
        [](const EnterPresses &b) { return b.button->isVisible() && b.button->isEnabled(); });
    if (start == buttons.cend())
        return;
    for (QLineEdit *other : start->fillFirst) {
        if (other != box && other->isVisible() && other->text().isEmpty()) {
            other->setFocus();
            return;
        }
    }
    if (start->emptyNeedsClick && box->text().isEmpty())
        return;
    start->button->click();
}

} // namespace

void pressOnEnter(QWidget *window, const QList<EnterPresses> &buttons)
{
    for (QLineEdit *box : window->findChildren<QLineEdit *>())
        QObject::connect(
            box, &QLineEdit::returnPressed, window, [box, buttons] { enterIn(box, buttons); });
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
