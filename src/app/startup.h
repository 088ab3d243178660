#pragma once

namespace vanterel::gui {

// Creates every window once, in the fixed order, with the main menu first.
// The windows live until the program ends; destroyWindows() is for tests.
void createWindows();
void destroyWindows();

} // namespace vanterel::gui
