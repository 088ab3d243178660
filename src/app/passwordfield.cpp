#include "passwordfield.h"

#include "app/screenreader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLineEdit>

#include <memory>

namespace vanterel::gui {

namespace {

bool hidesItsText(const QObject *object)
{
    const auto *box = qobject_cast<const QLineEdit *>(object);
    return box && box->echoMode() != QLineEdit::Normal;
}

// `count` characters as the box shows them: bullets, or nothing for a box that echoes nothing.
QString shownAs(const QLineEdit *box, qsizetype count)
{
    const QString shown = box->displayText();
    if (shown.isEmpty())
        return {};
    return QString(count, shown.front());
}

// A password box as a screen reader sees it: its text is what the box shows.
class PasswordFieldInterface : public QAccessibleWidget,
                               public QAccessibleTextInterface,
                               public QAccessibleEditableTextInterface {
public:
    explicit PasswordFieldInterface(QLineEdit *box)
        : QAccessibleWidget(box, QAccessible::EditableText)
    {
    }

    QLineEdit *box() const { return static_cast<QLineEdit *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.passwordEdit = true;
        state.editable = !box()->isReadOnly();
        state.readOnly = box()->isReadOnly();
        state.selectableText = true;
        return state;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value)
            return box()->displayText();
        return QAccessibleWidget::text(kind);
    }
    void setText(QAccessible::Text kind, const QString &text) override
    {
        if (kind == QAccessible::Value)
            box()->setText(text);
        else
            QAccessibleWidget::setText(kind, text);
    }

    // The text interface, in what the box shows.
    QString text(int startOffset, int endOffset) const override
    {
        return box()->displayText().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(box()->displayText().size()); }
    int cursorPosition() const override { return box()->cursorPosition(); }
    void setCursorPosition(int position) override { box()->setCursorPosition(position); }
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        if (selectionIndex == 0 && box()->hasSelectedText()) {
            *startOffset = box()->selectionStart();
            *endOffset = box()->selectionEnd();
        }
    }
    int selectionCount() const override { return box()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int) override { box()->deselect(); }
    void setSelection(int, int startOffset, int endOffset) override
    {
        box()->setSelection(startOffset, endOffset - startOffset);
    }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

    // Editing, as typing would: a screen reader's user may fill the box through it.
    void deleteText(int startOffset, int endOffset) override
    {
        QString text = box()->text();
        box()->setText(text.remove(startOffset, endOffset - startOffset));
    }
    void insertText(int offset, const QString &text) override
    {
        box()->setText(box()->text().insert(offset, text));
    }
    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        box()->setText(box()->text().replace(startOffset, endOffset - startOffset, text));
    }
};

QAccessibleInterface *passwordFieldInterface(const QString &, QObject *object)
{
    if (!hidesItsText(object))
        return nullptr;
    return new PasswordFieldInterface(static_cast<QLineEdit *>(object));
}

// The same change, its texts in bullets; nullptr for a change that carries no text.
std::unique_ptr<QAccessibleEvent> inBullets(QAccessibleEvent *event)
{
    const auto *box = static_cast<const QLineEdit *>(event->object());
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto *inserted = static_cast<QAccessibleTextInsertEvent *>(event);
        return std::make_unique<QAccessibleTextInsertEvent>(event->object(),
            inserted->changePosition(), shownAs(box, inserted->textInserted().size()));
    }
    case QAccessible::TextRemoved: {
        const auto *removed = static_cast<QAccessibleTextRemoveEvent *>(event);
        return std::make_unique<QAccessibleTextRemoveEvent>(event->object(),
            removed->changePosition(), shownAs(box, removed->textRemoved().size()));
    }
    case QAccessible::TextUpdated: {
        const auto *updated = static_cast<QAccessibleTextUpdateEvent *>(event);
        return std::make_unique<QAccessibleTextUpdateEvent>(event->object(),
            updated->changePosition(), shownAs(box, updated->textRemoved().size()),
            shownAs(box, updated->textInserted().size()));
    }
    case QAccessible::ValueChanged:
        return std::make_unique<QAccessibleValueChangeEvent>(event->object(), box->displayText());
    default:
        return nullptr;
    }
}

QAccessible::UpdateHandler passedOnTo = nullptr;

// Every accessibility event passes here on its way to the screen reader.
void passOnInBullets(QAccessibleEvent *event)
{
    std::unique_ptr<QAccessibleEvent> replaced;
    if (hidesItsText(event->object()))
        replaced = inBullets(event);
    passOnToScreenReader(passedOnTo, replaced ? replaced.get() : event);
}

} // namespace

void keepPasswordsFromScreenReaders()
{
    static const bool installed = [] {
        QAccessible::installFactory(passwordFieldInterface);
        passedOnTo = QAccessible::installUpdateHandler(passOnInBullets);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace vanterel::gui
