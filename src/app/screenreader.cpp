#include "screenreader.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace vanterel::gui {

namespace {

// The mark presentAsWindow() sets on a window.
constexpr const char *kPresentedAsWindow = "vanterelPresentedAsWindow";

// Asked for every class of an object's hierarchy, most derived first: the marked windows get
// the role of a window, whatever their class; everything else keeps the toolkit's interfaces.
QAccessibleInterface *windowInterface(const QString &, QObject *object)
{
    if (!object || !object->isWidgetType() || !object->property(kPresentedAsWindow).toBool())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Window);
}

} // namespace

void presentAsWindow(QWidget *window)
{
    static const bool installed = [] {
        QAccessible::installFactory(windowInterface);
        return true;
    }();
    Q_UNUSED(installed);
    window->setProperty(kPresentedAsWindow, true);
    // The toolkit may have made the window's interface while the window was being made, before
    // the mark (a name set in a constructor does): that one goes, and the next question gets
    // the window's.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(window);
    if (made && made->role() != QAccessible::Window)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void describeForScreenReaders(QWidget *window, const QString &name)
{
    window->setAccessibleName(name);
    if (auto *picture = window->findChild<QLabel *>(QStringLiteral("Image1")))
        picture->setAccessibleName(QStringLiteral("Фоновый рисунок: замок"));
}

} // namespace vanterel::gui
