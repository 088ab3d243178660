#pragma once

class QLineEdit;
class QString;
class QWidget;

namespace vanterel::gui {

// Applies each control's designed font (the "designFont" property of the layout, "23px Ubuntu")
// and makes every label's and button's text fit its designed size: where the designed family
// is missing and the fallback is wider, a condensed family and then smaller sizes are used.
void applyDesignedLook(QWidget *window);

// Sets a status box's text, shown from its start, with the whole text as its tooltip.
void setStatus(QLineEdit *box, const QString &text);

} // namespace vanterel::gui
