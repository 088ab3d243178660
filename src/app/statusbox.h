#pragma once

#include <QLineEdit>

namespace vanterel::gui {

// The read-only status box of an operation window. A text too long for one line at a legible
// size is shown whole on two lines instead of being cut off; the box is never typed into, so
// only its drawing differs from a one-line box.
class StatusBox : public QLineEdit {
    Q_OBJECT
public:
    explicit StatusBox(QWidget *parent = nullptr);

    // Whether the text needs the second line in the current font.
    bool wraps() const;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace vanterel::gui
