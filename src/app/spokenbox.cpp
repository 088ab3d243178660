/*
 * Answers a screen reader's questions about a line edit in a spoken form of its text, and rewrites
 * the reports of changes to match. Text goes out through spoken(), offsets go out through
 * toSpoken() and come back through fromSpoken(), so a subclass sets the whole mapping with these
 * three. No converted text is kept: answers are worked out from what the box holds at that moment.
 * The update handler at the end finds the box's interface, has toldAs() build a replacement event,
 * and passes on that or the original.
 */
#include "spokenbox.h"

#include "app/screenreader.h"

#include <QLineEdit>

namespace vanterel::gui {

SpokenBox::SpokenBox(QLineEdit *box)
    : QAccessibleWidget(box, QAccessible::EditableText)
{
}

QLineEdit *SpokenBox::box() const
{
    // The constructor takes nothing but a QLineEdit, so this downcast holds.
    return static_cast<QLineEdit *>(widget());
}

// Builds a new event, owned by the caller, and leaves the given one as it was. Inserted and
// removed pieces are converted on their own, so spoken() must cope with a fragment.
std::unique_ptr<QAccessibleEvent> SpokenBox::toldAs(QAccessibleEvent *event) const
{
    QObject *object = event->object();
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        return std::make_unique<QAccessibleTextInsertEvent>(
            object, toSpoken(inserted->changePosition()), spoken(inserted->textInserted()));
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        return std::make_unique<QAccessibleTextRemoveEvent>(
            object, toSpoken(removed->changePosition()), spoken(removed->textRemoved()));
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        return std::make_unique<QAccessibleTextUpdateEvent>(object,
            toSpoken(updated->changePosition()), spoken(updated->textRemoved()),
            spoken(updated->textInserted()));
    }
    case QAccessible::ValueChanged:
        // Read from the box, not from the event, so that the report agrees with
        // text(QAccessible::Value).
        return std::make_unique<QAccessibleValueChangeEvent>(object, spoken(box()->text()));
    case QAccessible::TextCaretMoved:
        return std::make_unique<QAccessibleTextCursorEvent>(
            object, toSpoken(static_cast<QAccessibleTextCursorEvent *>(event)->cursorPosition()));
    case QAccessible::TextSelectionChanged: {
        const auto *selected = static_cast<QAccessibleTextSelectionEvent *>(event);
        auto told = std::make_unique<QAccessibleTextSelectionEvent>(
            object, toSpoken(selected->selectionStart()), toSpoken(selected->selectionEnd()));
        // The event's constructor puts the cursor at the selection's end; one selected backwards
        // has it at the start.
        told->setCursorPosition(toSpoken(selected->cursorPosition()));
        return told;
    }
    default:
        return nullptr;
    }
}

void *SpokenBox::interface_cast(QAccessible::InterfaceType type)
{
    // Each base has its own address within the object, so the cast to the interface must come
    // before the pointer turns into void *.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State SpokenBox::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.editable = !box()->isReadOnly();
    state.readOnly = box()->isReadOnly();
    state.selectableText = true;
    return state;
}

QString SpokenBox::text(QAccessible::Text kind) const
{
    if (kind == QAccessible::Value)
        return spoken(box()->text());
    return QAccessibleWidget::text(kind);
}

void SpokenBox::setText(QAccessible::Text kind, const QString &text)
{
    if (kind != QAccessible::Value)
        QAccessibleWidget::setText(kind, text);
    else if (!box()->isReadOnly())
        box()->setText(text);
}

QString SpokenBox::text(int startOffset, int endOffset) const
{
    return spoken(box()->text()).mid(startOffset, endOffset - startOffset);
}

int SpokenBox::characterCount() const
{
    return int(spoken(box()->text()).size());
}

int SpokenBox::cursorPosition() const
{
    return toSpoken(box()->cursorPosition());
}

void SpokenBox::setCursorPosition(int position)
{
    box()->setCursorPosition(fromSpoken(position));
}

void SpokenBox::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    // Without a selection the box gives -1 as its start, which must not reach toSpoken(); both
    // offsets then stay 0.
    if (selectionIndex == 0 && box()->hasSelectedText()) {
        *startOffset = toSpoken(box()->selectionStart());
        *endOffset = toSpoken(box()->selectionEnd());
    }
}

int SpokenBox::selectionCount() const
{
    return box()->hasSelectedText() ? 1 : 0;
}

void SpokenBox::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void SpokenBox::removeSelection(int)
{
    box()->deselect();
}

void SpokenBox::setSelection(int, int startOffset, int endOffset)
{
    // The box wants a start and a length. Both ends are converted before subtracting, as the
    // mapping may change distances; with the default one, 2 to 5 becomes start 2, length 3.
    const int start = fromSpoken(startOffset);
    box()->setSelection(start, fromSpoken(endOffset) - start);
}

QRect SpokenBox::characterRect(int) const
{
    return {};
}

int SpokenBox::offsetAtPoint(const QPoint &) const
{
    return -1;
}

void SpokenBox::scrollToSubstring(int, int)
{
}

QString SpokenBox::attributes(int offset, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = offset;
    return {};
}

// Editing, as typing would: a screen reader's user may fill the box through it, unless it is
// read-only.
void SpokenBox::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, {});
}

void SpokenBox::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

// Deleting and inserting both end here, so this one read-only check covers them. An insertion at 4
// replaces the empty range from 4 to 4.
void SpokenBox::replaceText(int startOffset, int endOffset, const QString &text)
{
    if (box()->isReadOnly())
        return;
    const int start = fromSpoken(startOffset);
    box()->setText(box()->text().replace(start, fromSpoken(endOffset) - start, text));
}

namespace {

QAccessible::UpdateHandler passedOnTo = nullptr;

void passOnAsSpoken(QAccessibleEvent *event)
{
    std::unique_ptr<QAccessibleEvent> told;
    QObject *object = event->object();
    // Other widgets are ruled out before any interface is queried. A line edit with another kind
    // of interface leaves told null, and its event goes on unchanged.
    if (qobject_cast<QLineEdit *>(object))
        if (const auto *box
            = dynamic_cast<const SpokenBox *>(QAccessible::queryAccessibleInterface(object)))
            told = box->toldAs(event);
    passOnToScreenReader(passedOnTo, told ? told.get() : event);
}

} // namespace

void tellBoxesAsSpoken()
{
    // The static runs the installation once: a repeat could store this handler as its own
    // successor, and it would call itself without end.
    static const bool installed = [] {
        passedOnTo = QAccessible::installUpdateHandler(passOnAsSpoken);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vanterel::gui
