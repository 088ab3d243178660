#include "announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace vanterel::gui {

namespace {

// A point of the window that shows nothing and takes no input: only a screen reader sees it.
class Announcement : public QWidget {
    Q_OBJECT
public:
    explicit Announcement(QWidget *window)
        : QWidget(window)
    {
        setGeometry(0, 0, 1, 1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        lower();
    }
};

QAccessibleInterface *notificationInterface(const QString &className, QObject *object)
{
    if (!object || className != QLatin1String(Announcement::staticMetaObject.className()))
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Notification);
}

} // namespace

void announce(QWidget *window, const QString &text)
{
    static const bool installed = [] {
        QAccessible::installFactory(notificationInterface);
        return true;
    }();
    Q_UNUSED(installed);
    auto *shown = window->findChild<Announcement *>(QString(), Qt::FindDirectChildrenOnly);
    if (!shown) {
        shown = new Announcement(window);
        shown->hide();
    }
    shown->hide();
    shown->setAccessibleName(text);
    shown->show();
}

QString digitByDigit(const QString &key)
{
    QStringList digits;
    for (const QChar digit : key)
        digits.append(digit);
    return digits.join(u' ');
}

} // namespace vanterel::gui

#include "announcer.moc"
