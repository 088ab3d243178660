#include "handedfilequeue.h"

#include "app/clickhandlers.h"
#include "app/operationwindow.h"
#include "app/startup.h"
#include "base/error.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>

namespace vanterel::gui {

HandedFileQueue::HandedFileQueue(const Windows &windows, QObject *parent)
    : QObject(parent)
    , m_windows(windows)
{
    m_again.setInterval(200);
    connect(&m_again, &QTimer::timeout, this, &HandedFileQueue::offerNext);
}

void HandedFileQueue::add(const QList<HandedFile> &files)
{
    settle();
    if (m_waiting.size() + files.size() > kMaxWaiting) {
        runHandler([] {
            throw Error(QStringLiteral("Программе передано слишком много файлов сразу: "
                                       "дождитесь, пока она обработает уже переданные"));
        });
        return;
    }
    m_waiting += files;
    if (QWidget *open = openWindow())
        bringToFront(open);
    offerNext();
    // Once the first file is in, the others wait in silence: the status box counts them.
    if (!files.isEmpty() && m_waiting.contains(files.constFirst()))
        tellWhyWaiting(files.constFirst());
}

void HandedFileQueue::tellWhyWaiting(const HandedFile &file) const
{
    QWidget *open = openWindow();
    if (!open)
        return;
    OperationWindow *target = windowOf(file.window);
    QString why;
    if (open != target && open != m_windows.menu) {
        const auto *label = open->findChild<QLabel *>(QStringLiteral("Label1"));
        why = QStringLiteral("он откроется в окне «%1», когда вы закончите работу в окне «%2» "
                             "и вернётесь в меню")
                  .arg(target->title(), label ? label->text() : open->windowTitle());
    } else {
        why = QStringLiteral("он откроется в окне «%1», когда закончится работа в нём")
                  .arg(target->title());
    }
    // Not modal: a pass running meanwhile goes on undisturbed.
    auto *note = new QMessageBox(QMessageBox::Information, QStringLiteral("Vanterel"),
        fileMessage(QStringLiteral("Файл"), file.path, QStringLiteral("ждёт: ") + why),
        QMessageBox::Ok, open);
    note->setObjectName(QStringLiteral("WaitingFileNote"));
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setWindowModality(Qt::NonModal);
    note->show();
}

OperationWindow *HandedFileQueue::windowOf(FileWindow window) const
{
    return window == FileWindow::CryptFile ? m_windows.cryptFile : m_windows.uncryptFile;
}

QWidget *HandedFileQueue::openWindow() const
{
    for (QWidget *w : windows())
        if (w->isVisible())
            return w;
    return nullptr;
}

void HandedFileQueue::bringToFront(QWidget *window) const
{
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void HandedFileQueue::settle()
{
    if (m_holder && m_holder->finishedRuns() != m_holderRuns) {
        m_holder = nullptr;
    } else if (m_holder && !m_holder->isVisible()) {
        OperationWindow *left = std::exchange(m_holder, nullptr);
        m_waiting.removeIf(
            [this, left](const HandedFile &file) { return windowOf(file.window) == left; });
    }
    if (!m_holder && m_waiting.isEmpty())
        m_taken = 0;
}

void HandedFileQueue::offerNext()
{
    settle();
    if (m_waiting.isEmpty()) {
        m_again.stop();
        return;
    }
    m_again.start();
    OperationWindow *target = windowOf(m_waiting.constFirst().window);
    QWidget *open = openWindow();
    // Not while the file before waits for its pass, a dialog waits for an answer, or the user
    // works in another window.
    if (m_holder || QApplication::activeModalWidget() || QApplication::activePopupWidget()
        || (open && open != target && open != m_windows.menu) || !target->takesHandedFile())
        return;
    const HandedFile file = m_waiting.takeFirst();
    ++m_taken;
    if (target->isHidden())
        target->showInsteadOfMenu();
    else
        bringToFront(target);
    try {
        checkHandedFile(file.path);
    } catch (const Error &e) {
        runHandler([&] { throw e; });
        return; // the next one, a moment later
    }
    const int total = m_taken + int(m_waiting.size());
    target->takeHandedFile(file.path,
        total == 1 ? QStringLiteral("Файл получен")
                   : QStringLiteral("Файл %1 из %2").arg(m_taken).arg(total));
    m_holder = target;
    m_holderRuns = target->finishedRuns();
}

} // namespace vanterel::gui
