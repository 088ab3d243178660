#pragma once

class QLineEdit;
class QString;

namespace vanterel::gui {

// Puts a key on the clipboard as plain text, marked so that clipboard managers keep no copy.
void copySecret(const QString &text);

// A box that shows or takes a key: whatever of its text reaches the clipboard or the primary
// selection by the toolkit's own ways (Ctrl+C, the box's menu, a selection made with the mouse
// or the keyboard) is put there again at once with the same mark, before any other program
// can ask for it.
void markCopiesAsSecret(QLineEdit *box);

} // namespace vanterel::gui
