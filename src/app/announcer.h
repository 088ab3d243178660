#pragma once

#include <QString>

class QWidget;

namespace vanterel::gui {

// Tells a screen reader `text` now, wherever the focus is: a result, a step, a key. The status
// box that shows it has not the focus, and a screen reader follows the focus; what it does
// speak at once is a notification that appears, so `window` shows one anew under that name.
void announce(QWidget *window, const QString &text);

// A key as a screen reader should read it: digit by digit, not as one large number.
QString digitByDigit(const QString &key);

} // namespace vanterel::gui
