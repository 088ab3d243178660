#pragma once

class QLineEdit;

namespace vanterel::gui {

// Makes `box`, which shows a key from now on, read to a screen reader digit by digit wherever
// it is read (its text, its value, the reports of its changes and of its caret): a key read
// as one large number cannot be written down. The box shows the key as it is, and copies it
// so.
void readAsKey(QLineEdit *box);

} // namespace vanterel::gui
