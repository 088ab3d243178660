#pragma once

#include <QAccessibleWidget>

#include <memory>

class QLineEdit;

namespace vanterel::gui {

// A line edit as a screen reader is to read it: its text in a spoken form of its own (the
// bullets of a password, a key digit by digit), whatever the box shows. Every question about
// the text, and every report of a change to it or of the caret, is answered in that form; the
// box itself, and what it hands the clipboard, keep its text as it is.
class SpokenBox : public QAccessibleWidget,
                  public QAccessibleTextInterface,
                  public QAccessibleEditableTextInterface {
public:
    explicit SpokenBox(QLineEdit *box);

    QLineEdit *box() const;

    // The spoken form of `text`, the box's text or a piece of it.
    virtual QString spoken(const QString &text) const = 0;
    // Where `offset`, an offset into the box's text, falls in the spoken form, and back.
    virtual int toSpoken(int offset) const { return offset; }
    virtual int fromSpoken(int offset) const { return offset; }

    // `event`, about this box, in the spoken form; nullptr for an event that carries neither
    // text nor offset.
    std::unique_ptr<QAccessibleEvent> toldAs(QAccessibleEvent *event) const;

    void *interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;
    void setText(QAccessible::Text kind, const QString &text) override;

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString &text) override;
    void replaceText(int startOffset, int endOffset, const QString &text) override;
};

// From this call on, every report about a box whose interface is a SpokenBox reaches the
// screen reader in its spoken form. Called once, before any window is made, and before any
// other accessibility handler is installed: what those hand on passes here last.
void tellBoxesAsSpoken();

} // namespace vanterel::gui
