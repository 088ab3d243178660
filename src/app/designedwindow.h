#pragma once

#include "app/secondarywindow.h"

#include <memory>

namespace vanterel::gui {

// A window built from its Designer file: `ui` is its layout (the class that uic makes of
// src/resources/unitN.ui), set up on the window before the window's own constructor runs.
// The window's header only declares the layout's class; the window's destructor, defined next
// to its constructor, is where the layout is destroyed.
template <typename Layout, typename Base = SecondaryWindow> class DesignedWindow : public Base {
protected:
    DesignedWindow(QWidget *menu, Qt::WindowModality modality)
        : Base(menu, modality)
        , ui(std::make_unique<Layout>())
    {
        ui->setupUi(this);
    }

    const std::unique_ptr<Layout> ui;
};

} // namespace vanterel::gui
