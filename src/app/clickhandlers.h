#pragma once

// Click handlers that report their errors: an error a handler throws ends the click, reaches
// the error dialog, and the event loop goes on.

#include <QAbstractButton>
#include <QLineEdit>

#include <functional>
#include <initializer_list>

namespace vanterel::gui {

// Runs a click handler; an error it throws is reported, a cancelled pass ends it silently.
void runHandler(const std::function<void()> &handler);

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

// Enter in a line edit acts like a click on its window's button.
template <typename Form> void onReturn(QLineEdit *edit, Form *form, void (Form::*handler)())
{
    QObject::connect(edit, &QLineEdit::returnPressed, form,
        [form, handler] { runHandler([form, handler] { (form->*handler)(); }); });
}

// Enter on any button of `window` presses it, as users of desktop programs expect; the
// toolkit does so only in dialogs. Call it once the window has all its buttons.
void pressButtonsOnEnter(QWidget *window);

} // namespace vanterel::gui
