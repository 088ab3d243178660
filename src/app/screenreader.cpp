#include "screenreader.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <vector>

namespace vanterel::gui {

namespace {

// The mark presentAsWindow() sets on a window.
constexpr const char *kPresentedAsWindow = "vanterelPresentedAsWindow";

// Asked for every class of an object's hierarchy, most derived first: the marked windows get
// the role of a window, whatever their class; everything else keeps the toolkit's interfaces.
QAccessibleInterface *windowInterface(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType() || !object->property(kPresentedAsWindow).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}

// What a screen reader says after the name of a text box that holds nothing: it says nothing of
// its own for one, and a user who cannot see the box would take it for a filled one.
QString emptyBox()
{
    return QStringLiteral("пусто");
}

// Where a control that takes the focus reports its caret before the focus, the caret's
// reports wait for the focus. A line edit reached by Tab (or given the focus because the
// control that had it was hidden) places its caret on taking the focus, and an empty one that
// never had it reports that caret before the toolkit reports the focus: Orca then moves to the
// box on the caret's report, silently, and takes the focus report for the box it is on
// already, so the box is never named. Told first, the focus is spoken as it is for any other
// control. What waits goes on at the next turn of the event loop at the latest.
struct CaretBeforeFocus {
    QPointer<QObject> focusTold; // the control whose focus was reported last
    QPointer<QObject> waiting; // the control whose caret reports wait
    std::vector<std::unique_ptr<QAccessibleEvent>> reports;
};

CaretBeforeFocus &caretBeforeFocus()
{
    static CaretBeforeFocus state;
    return state;
}

QAccessible::UpdateHandler passedOnTo = nullptr;

void releaseCaretReports()
{
    CaretBeforeFocus &state = caretBeforeFocus();
    const bool alive = state.waiting;
    state.waiting = nullptr;
    const auto reports = std::move(state.reports);
    state.reports.clear();
    if (alive)
        for (const auto &report : reports)
            passOnToScreenReader(passedOnTo, report.get());
}

void focusBeforeCaret(QAccessibleEvent *event)
{
    CaretBeforeFocus &state = caretBeforeFocus();
    QObject *object = event->object();
    if (event->type() == QAccessible::Focus) {
        state.focusTold = object;
        passOnToScreenReader(passedOnTo, event);
        if (object == state.waiting)
            releaseCaretReports();
        return;
    }
    const auto *widget = qobject_cast<const QWidget *>(object);
    if (widget && widget->hasFocus() && object != state.focusTold
        && (state.waiting == nullptr || state.waiting == object)) {
        if (event->type() == QAccessible::TextCaretMoved) {
            if (!state.waiting) {
                state.waiting = object;
                QTimer::singleShot(0, qApp, releaseCaretReports);
            }
            state.reports.push_back(std::make_unique<QAccessibleTextCursorEvent>(
                object, static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition()));
            return;
        }
    }
    passOnToScreenReader(passedOnTo, event);
}

// An empty box is described as empty, as long as it has no description of its own (the gate's
// hint).
void describeWhenEmpty(QLineEdit *box)
{
    const auto describe = [box] {
        const QString description = box->accessibleDescription();
        if (!description.isEmpty() && description != emptyBox())
            return;
        const QString now = box->text().isEmpty() ? emptyBox() : QString();
        if (now != description)
            box->setAccessibleDescription(now);
    };
    describe();
    QObject::connect(box, &QLineEdit::textChanged, box, describe);
}

} // namespace

void presentAsWindow(QWidget *window)
{
    giveOwnInterface(window, kPresentedAsWindow, windowInterface,
        [](QAccessibleInterface *made) { return made->role() == QAccessible::Window; });
}

void giveOwnInterface(QObject *object, const char *mark, QAccessible::InterfaceFactory factory,
    bool (*isOwn)(QAccessibleInterface *))
{
    static std::vector<QAccessible::InterfaceFactory> installed;
    if (std::find(installed.begin(), installed.end(), factory) == installed.end()) {
        QAccessible::installFactory(factory);
        installed.push_back(factory);
    }
    object->setProperty(mark, true);
    // The toolkit may have made the object's interface before the mark (a name set in a
    // constructor does, and so does a screen reader that asked already): that one goes, and the
    // next question gets the factory's.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(object);
    if (made && !isOwn(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void describeForScreenReaders(QWidget *window, const QString &name)
{
    window->setAccessibleName(name);
    if (auto *picture = window->findChild<QLabel *>(QStringLiteral("Image1")))
        picture->setAccessibleName(QStringLiteral("Фоновый рисунок: замок"));
    for (QLineEdit *box : window->findChildren<QLineEdit *>())
        describeWhenEmpty(box);
}

void tellFocusBeforeCaret()
{
    static const bool installed = [] {
        passedOnTo = QAccessible::installUpdateHandler(focusBeforeCaret);
        return true;
    }();
    Q_UNUSED(installed);
}

void passOnToScreenReader(QAccessible::UpdateHandler next, QAccessibleEvent *event)
{
    if (next) {
        next(event);
        return;
    }
    // The toolkit hands an event to the screen reader itself only while no handler is
    // installed: it does so for this one with the handlers taken away for the moment.
    const QAccessible::UpdateHandler installed = QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(installed);
}

} // namespace vanterel::gui
