#include "screenreader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace vanterel::gui {

namespace {

// The program's windows are plain widgets: without this the toolkit presents them with the
// role of a client area, which screen readers announce as a nameless filler rather than as a
// window. Widgets of any other class, dialogs among them, keep the toolkit's own interfaces.
QAccessibleInterface *windowInterface(const QString &className, QObject *object)
{
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (!widget->isWindow() || widget->metaObject() != &QWidget::staticMetaObject)
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

void describeForScreenReaders(QWidget *window, const QString &name)
{
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
    window->setAccessibleName(name);
    if (auto *picture = window->findChild<QLabel *>(QStringLiteral("Image1")))
        picture->setAccessibleName(QStringLiteral("Фоновый рисунок: замок"));
}

} // namespace vanterel::gui
