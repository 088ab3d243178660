#pragma once

namespace vanterel::gui {

// Keeps what is typed into a password box from screen readers: the toolkit's own interface
// for a line edit reports every insertion and deletion with its text, and answers questions
// about its text, even when the box shows only bullets. From this call on, a box whose echo
// is not the plain one reads as a password box whose text is the bullets it shows, and every
// change to it is reported in bullets (with tellBoxesAsSpoken). Called once, before any window
// is made.
void keepPasswordsFromScreenReaders();

} // namespace vanterel::gui
