/*
 * Gives the windows their common behaviour around one quit flag. Clicks run through runHandler(),
 * which turns exceptions into a report; errors and file choices go to an installed function if
 * there is one, else to a real dialog. Long work calls the hook from drainEvents(), which keeps
 * events flowing and returns false while the flag is set. The same flag keeps a closing secondary
 * window from bringing the menu back.
 */
#include "windowkit.h"

#include "app/unit1.h"
#include "cipher/error.h"
#include "installation.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>

namespace vanterel::gui {

namespace {

// Built on first use and kept for the whole run; an empty function means the built-in dialog.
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
        // The flag goes up before exit(): a pass still on the stack stops at its next hook call,
        // and a secondary window closed from now on leaves the menu hidden.
        requestQuit();
        QCoreApplication::exit(1);
    }
}

QString runFileDialog(QWidget *parent, FileRole role, const QString &current)
{
    const QString title = role == FileRole::Open ? QStringLiteral("Открыть файл")
                                                 : QStringLiteral("Сохранить файл");
    // An empty box starts at the user's home, not in the program's own folder.
    const QString start = current.isEmpty() ? QDir::homePath() : current;
    return role == FileRole::Open ? QFileDialog::getOpenFileName(parent, title, start)
                                  : QFileDialog::getSaveFileName(parent, title, start);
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

// An exception must not travel out through Qt's event loop, so an Error, a Cancelled or a
// std::exception from the handler ends here.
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

ProgressHook drainEvents()
{
    // Draining a few dozen times a second keeps the windows live; more often only costs time.
    auto timer = std::make_shared<QElapsedTimer>();
    // Copies of the hook share one timer, so the interval holds across them. The first call drains
    // at once, as the timer is not yet valid; a call 10 ms after a drain skips it, one at 15 ms
    // drains again.
    return [timer](qint64) {
        if (!timer->isValid() || timer->elapsed() >= 15) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            timer->start();
        }
        // Read after the draining, so a close handled during this very call already stops the
        // pass.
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
    // The clipboard takes ownership of the data object.
    QGuiApplication::clipboard()->setMimeData(data);
}

// Has no Qt parent, so its creator must see to deleting it.
SecondaryWindow::SecondaryWindow(bool modal)
    : QWidget(nullptr, Qt::Window)
{
    if (modal)
        setWindowModality(Qt::ApplicationModal);
}

void SecondaryWindow::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, such as a restore after minimising;
    // skipping them leaves the window where the user moved it.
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
