#include "filedrops.h"

#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

namespace vanterel::gui {

namespace {

class FileDrops : public QObject {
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
        QLineEdit *box = target(watched);
        const QString path = droppedFile(drop->mimeData());
        if (!box || path.isEmpty()) {
            drop->ignore();
            return watched != m_window; // a box never takes a dropped file's URL as text
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (type == QEvent::Drop)
            box->setText(path);
        return true;
    }

private:
    QLineEdit *target(QObject *watched) const
    {
        QLineEdit *box
            = watched == m_window ? m_boxes.value(0) : qobject_cast<QLineEdit *>(watched);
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
    for (QLineEdit *box : boxes)
        box->installEventFilter(filter);
}

} // namespace vanterel::gui
