#include "windowkit.h"

#include "app/unit1.h"
#include "cipher/error.h"
#include "installation.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

namespace vanterel::gui {

namespace {

ErrorSink &errorSink()
{
    static ErrorSink sink;
    return sink;
}

FileChooser &fileChooser()
{
    static FileChooser chooser;
    return chooser;
}

bool g_quit = false;

void showErrorDialog(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vanterel"), message,
        QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton *proceed = box.addButton(QStringLiteral("Продолжить"), QMessageBox::AcceptRole);
    QPushButton *stop
        = box.addButton(QStringLiteral("Завершить программу"), QMessageBox::DestructiveRole);
    box.setDefaultButton(proceed);
    box.setEscapeButton(proceed); // closing the dialog continues too
    box.exec();
    if (box.clickedButton() == stop) {
        requestQuit();
        QCoreApplication::exit(1);
    }
}

QString runFileDialog(QWidget *parent, FileRole role, const QString &current)
{
    const QString title = role == FileRole::Open ? QStringLiteral("Открыть файл")
                                                 : QStringLiteral("Сохранить файл");
    return role == FileRole::Open ? QFileDialog::getOpenFileName(parent, title, current)
                                  : QFileDialog::getSaveFileName(parent, title, current);
}

} // namespace

void setErrorSink(ErrorSink sink)
{
    errorSink() = std::move(sink);
}

void reportError(const QString &message)
{
    if (errorSink())
        errorSink()(message);
    else
        showErrorDialog(message);
}

void runHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Error &e) {
        reportError(e.message());
    } catch (const Cancelled &) {
        // The user or the program's end stopped the work; the window has tidied up.
    } catch (const std::exception &e) {
        reportError(QString::fromLocal8Bit(e.what()));
    }
}

void setFileChooser(FileChooser chooser)
{
    fileChooser() = std::move(chooser);
}

QString chooseFile(QWidget *parent, FileRole role, const QString &current)
{
    return fileChooser() ? fileChooser()(parent, role, current)
                         : runFileDialog(parent, role, current);
}

void browseInto(QLineEdit *box, FileRole role)
{
    const QString path = chooseFile(box->window(), role, box->text());
    if (!path.isEmpty())
        box->setText(path);
}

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

ProgressHook drainEvents()
{
    // Draining a few dozen times a second keeps the windows live; more often only costs time.
    auto timer = std::make_shared<QElapsedTimer>();
    return [timer](qint64) {
        if (!timer->isValid() || timer->elapsed() >= 15) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            timer->start();
        }
        return !g_quit;
    };
}

void requestQuit(bool quit)
{
    g_quit = quit;
}

bool quitRequested()
{
    return g_quit;
}

void copySecret(const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    // Password managers' convention on Linux desktops: clipboard managers skip such data.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#ifdef Q_OS_WIN
    // Windows: keep the key out of clipboard history and the cloud clipboard.
    data->setData(
        QStringLiteral(
            "application/x-qt-windows-mime;value=\"ExcludeClipboardContentFromMonitorProcessing\""),
        QByteArray(4, '\0'));
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""),
        QByteArray(4, '\0'));
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""),
        QByteArray(4, '\0'));
#endif
    QGuiApplication::clipboard()->setMimeData(data);
}

SecondaryWindow::SecondaryWindow(bool modal)
    : QWidget(nullptr, Qt::Window)
{
    if (modal)
        setWindowModality(Qt::ApplicationModal);
}

void SecondaryWindow::showEvent(QShowEvent *event)
{
    if (Form1 && !event->spontaneous()) {
        QRect frame = frameGeometry();
        frame.moveCenter(Form1->frameGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

void SecondaryWindow::closeEvent(QCloseEvent *event)
{
    if (Form1 && !quitRequested())
        Form1->show();
    QWidget::closeEvent(event);
}

namespace {

// Room for the text of a label or button at its designed size.
int roomFor(const QWidget *w)
{
    if (qobject_cast<const QLineEdit *>(w))
        return w->width() - 8;
    if (auto *button = qobject_cast<const QPushButton *>(w)) {
        const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
        return button->width() - icon - 10;
    }
    return w->contentsRect().width();
}

QString textOf(const QWidget *w)
{
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(w))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    return {};
}

bool fits(const QFont &font, const QString &text, int room)
{
    return QFontMetrics(font).horizontalAdvance(text) <= room;
}

void fitText(QWidget *w)
{
    const QString text = textOf(w);
    if (text.isEmpty())
        return;
    // Always start again from the window's own font, so that a short text after a long one
    // gets its full size back.
    QFont font = w->parentWidget() ? w->parentWidget()->font() : w->font();
    const QString designed = w->property("designFont").toString();
    if (!designed.isEmpty()) {
        const qsizetype space = designed.indexOf(u' ');
        font.setPixelSize(designed.left(space).chopped(2).toInt());
        font.setFamilies({ designed.mid(space + 1) });
    }
    const int room = roomFor(w);
    if (!fits(font, text, room)) {
        // The machine lacks the designed family or its stand-in is wider: narrower letters
        // first, then smaller ones.
        static const QString condensed = QStringLiteral("DejaVu Sans Condensed");
        if (QFontDatabase::families().contains(condensed))
            font.setFamilies({ condensed });
        int px = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
        const int smallest = qMax(9, px * 7 / 10);
        font.setPixelSize(px);
        while (!fits(font, text, room) && px > smallest)
            font.setPixelSize(--px);
    }
    w->setFont(font);
}

} // namespace

void applyDesignedLook(QWidget *window)
{
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (qobject_cast<QLabel *>(w) || qobject_cast<QPushButton *>(w))
            fitText(w);
    }
}

void setStatus(QLineEdit *box, const QString &text)
{
    box->setText(text);
    fitText(box);
    box->setCursorPosition(0);
    box->setToolTip(text);
}

QString gateHint()
{
    return QStringLiteral("По умолчанию ") + QString::fromUtf8(installation::defaultPassword);
}

void showAll(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets)
        w->show();
}

void hideAll(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets)
        w->hide();
}

} // namespace vanterel::gui
