#pragma once

namespace vanterel::gui {

// Held while the application object is made. When Qt finds no window system to show the
// windows on (no DISPLAY or WAYLAND_DISPLAY, or one that cannot be reached), it would abort
// with its own English advice to reinstall the program; instead the program says in Russian
// that there is no display and ends with status 1. Qt's warnings of that time are held back
// and passed on only when the application object was made.
class DisplayCheck {
public:
    DisplayCheck();
    ~DisplayCheck();
    DisplayCheck(const DisplayCheck &) = delete;
    DisplayCheck &operator=(const DisplayCheck &) = delete;
};

} // namespace vanterel::gui
