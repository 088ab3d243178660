#pragma once

// Click handlers that report their errors: an error a handler throws ends the click, reaches
// the error dialog, and the event loop goes on. What Enter does in a window's boxes and on its
// buttons.

#include "base/error.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QList>
#include <QPointer>

#include <functional>
#include <initializer_list>

namespace vanterel::gui {

// Runs a click handler; an error it throws is reported, a cancelled pass ends it silently.
// Once an error about a box (BoxError) is reported, the box takes the focus for retyping.
void runHandler(const std::function<void()> &handler);

// An error about what a box holds: a path that leads to no file it may use, a key that is no
// key. The core knows nothing of boxes; the window that read the box says which it was.
class BoxError : public Error {
public:
    BoxError(const QString &message, QLineEdit *box)
        : Error(message)
        , m_box(box)
    {
    }
    QLineEdit *box() const { return m_box; }

private:
    QPointer<QLineEdit> m_box;
};

// Runs `step`, which works with what `box` holds: an Error it throws is about that box, with
// its message unchanged.
template <typename Step> decltype(auto) aboutBox(QLineEdit *box, Step &&step)
{
    try {
        return step();
    } catch (const BoxError &) {
        throw; // about the box that was read first
    } catch (const Error &e) {
        throw BoxError(e.message(), box);
    }
}

// Puts the focus in `box`, while it is there to type into, with its text selected: what the
// user types replaces what was refused.
void retypeIn(QLineEdit *box);

template <typename Form> void onClick(QAbstractButton *button, Form *form, void (Form::*handler)())
{
    QObject::connect(button, &QAbstractButton::clicked, form,
        [form, handler] { runHandler([form, handler] { (form->*handler)(); }); });
}

// A designed button and the window's handler of its click.
template <typename Form> struct Click {
    QAbstractButton *button;
    void (Form::*handler)();
};

// onClick for each button of a window.
template <typename Form> void onClicks(Form *form, std::initializer_list<Click<Form>> clicks)
{
    for (const Click<Form> &click : clicks)
        onClick(click.button, form, click.handler);
}

// A button that Enter in a box of its window presses, while the button is shown and enabled.
struct EnterPresses {
    QAbstractButton *button;
    // The boxes its work needs: Enter in another box while one of them is empty takes the
    // focus to the first such box instead, and presses nothing.
    QList<QLineEdit *> fillFirst = {};
    // Enter in an empty box presses nothing: the empty text is an answer of its own (an empty
    // password), given by a click, never by a second Enter meant for the step before.
    bool emptyNeedsClick = false;
};

// Enter in any box of `window` that may be typed into presses the first of `buttons` that is
// shown and enabled at that moment, and nothing while none is: each step of a form shows its
// own button, and every box of the step starts its work. Call it once the window has all its
// boxes.
void pressOnEnter(QWidget *window, const QList<EnterPresses> &buttons);

// Enter on any button of `window` presses it, as users of desktop programs expect; the
// toolkit does so only in dialogs. Call it once the window has all its buttons.
void pressButtonsOnEnter(QWidget *window);

} // namespace vanterel::gui
