#include "filedrops.h"

#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace vanterel::gui {

namespace {

class FileDrops : public QObject {
    Q_OBJECT
public:
    FileDrops(QWidget *window, QList<QLineEdit *> boxes)
        : QObject(window)
        , m_window(window)
        , m_boxes(std::move(boxes))
    {
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto *drop = static_cast<QDropEvent *>(event);
        QLineEdit *box = target(watched, drop->position().toPoint());
        const QString path = droppedFile(drop->mimeData());
        if (!box || path.isEmpty()) {
            drop->ignore();
            return watched != m_window; // a path box never takes a drop as text
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (type == QEvent::Drop)
            box->setText(path);
        return true;
    }

private:
    // The path box that takes a drop at `at` (in the watched widget).
    QLineEdit *target(QObject *watched, QPoint at) const
    {
        QLineEdit *box = qobject_cast<QLineEdit *>(watched);
        if (watched == m_window) {
            // The other boxes take no drops, so a drop over one of them (a key, a password,
            // the key length, the status) comes to the window: refused there.
            if (qobject_cast<QLineEdit *>(m_window->childAt(at)))
                return nullptr;
            box = m_boxes.value(0);
        }
        if (!m_boxes.contains(box))
            return nullptr;
        return box && box->isVisible() && !box->isReadOnly() ? box : nullptr;
    }

    static QString droppedFile(const QMimeData *data)
    {
        if (!data || !data->hasUrls() || data->urls().isEmpty())
            return {};
        const QUrl url = data->urls().constFirst();
        return url.isLocalFile() ? QDir::toNativeSeparators(url.toLocalFile()) : QString();
    }

    QWidget *m_window;
    QList<QLineEdit *> m_boxes;
};

} // namespace

void acceptFileDrops(QWidget *window, QList<QLineEdit *> boxes)
{
    auto *filter = new FileDrops(window, boxes);
    window->setAcceptDrops(true);
    window->installEventFilter(filter);
    for (QLineEdit *box : window->findChildren<QLineEdit *>()) {
        if (boxes.contains(box))
            box->installEventFilter(filter);
        else
            box->setAcceptDrops(false);
    }
}

} // namespace vanterel::gui

#include "filedrops.moc"
