#pragma once

class QWidget;

namespace vanterel::gui {

// One of the windows the menu opens: made the first time it is asked for, with the menu as its
// menu, marked for screen readers and put in the list of windows (see createWindows()), then
// kept with its state until the windows are destroyed at the program's end. A start that only
// shows the menu makes no window the user has not opened yet.
class WindowSlot {
public:
    WindowSlot(const WindowSlot &) = delete;
    WindowSlot &operator=(const WindowSlot &) = delete;

    // The window, made now if it was not yet; null before createWindows() and after
    // destroyWindows(), when there is no menu to make it for.
    QWidget *widget();
    bool made() const { return m_window != nullptr; }

protected:
    using Make = QWidget *(*)(QWidget *menu);
    explicit WindowSlot(Make make);
    ~WindowSlot() = default;

private:
    Make m_make;
    QWidget *m_window = nullptr;
};

// The window of class T, reached like a pointer to it: `Form7->...`, or wherever a `TForm7 *`
// or a `QWidget *` is expected.
template <typename T> class Window : public WindowSlot {
public:
    Window()
        : WindowSlot([](QWidget *menu) -> QWidget * { return new T(menu); })
    {
    }
    T *get() { return static_cast<T *>(widget()); }
    operator T *() { return get(); }
    T *operator->() { return get(); }
};

} // namespace vanterel::gui
