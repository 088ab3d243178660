#pragma once

class QColor;
class QLabel;
class QLineEdit;
class QString;
class QWidget;

namespace vanterel::gui {

// Registers the font the windows are drawn with, shipped inside the program, and makes it the
// application's font, whatever fonts the system has. Called once, before any window is made.
void useDesignedFont();
// The family of that font ("DejaVu Sans"), and of its condensed cut for long texts, also
// shipped inside the program and registered the first time it is asked for.
QString designedFamily();
QString condensedFamily();

// Applies each control's designed font (the "designFont" property of the layout, "23px Ubuntu":
// the size, and a family that the shipped font stands for) and makes every label's and
// button's text fit its designed size: where the text is too wide, the condensed cut and then
// smaller sizes are used, never below 8 pt. The labels, drawn over the light background
// picture, keep its dark text colour whatever the system's palette.
void applyDesignedLook(QWidget *window);

// The colour of the labels' text, drawn over the light background picture.
QColor designedTextColour();

// Sets a read-only box's text (a status, a member number) in the largest legible font that
// shows it whole, from its start; a status box may use its second line.
void setFittedText(QLineEdit *box, const QString &text);
// The same for a label; one that wraps its text may use its second line.
void setFittedText(QLabel *label, const QString &text);

// Sets a status box's text, fitted whole, with the whole text as its tooltip.
void setStatus(QLineEdit *box, const QString &text);

// The smallest letters the windows draw: 8 pt at the designed scale.
int smallestPixelSize(const QWidget *w);

// Whether a control shows its whole text in its current font.
bool showsWholeText(const QWidget *w);

} // namespace vanterel::gui
