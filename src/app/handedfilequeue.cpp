/*
 * Queues files passed to the program and hands them one at a time to the encrypting or decrypting
 * window, polling until that window can take the next. add() appends files and makes the first
 * attempt at once; offerNext() repeats it on a timer until the queue is empty. The window given
 * the latest file is the holder, and nothing more is handed over until settle() sees that it has
 * finished a run or been hidden. settle() therefore runs before the queue or the counters are used
 * to admit a file. Two non-modal boxes report what is waiting and what was refused.
 */
#include "handedfilequeue.h"

#include "app/dialogs.h"
#include "app/operationwindow.h"
#include "app/startup.h"
#include "base/error.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScopeGuard>

namespace vanterel::gui {

HandedFileQueue::HandedFileQueue(const Windows &windows, QObject *parent)
    : QObject(parent)
    , m_windows(windows)
{
    // The timer is only set up here; offerNext() starts it while files wait and stops it once it
    // finds none.
    m_again.setInterval(200);
    connect(&m_again, &QTimer::timeout, this, &HandedFileQueue::offerNext);
}

void HandedFileQueue::add(const QList<HandedFile> &files)
{
    // Settling first frees the room of dropped files and resets a finished batch's count;
    // otherwise one new file after three finished ones would be announced as 4 of 4.
    settle();
    // The files are admitted all together or not at all, and a queue of exactly kMaxWaiting is
    // allowed. The file already in its window does not count.
    if (m_waiting.size() + files.size() > kMaxWaiting) {
        tellRefused(QStringLiteral("Программе передано слишком много файлов сразу (%1): "
                                   "дождитесь, пока она обработает уже переданные")
                        .arg(files.size()));
        return;
    }
    m_waiting += files;
    if (QWidget *open = openWindow())
        bringToFront(open);
    offerNext();
    // The file in its window counts the later ones too.
    if (m_holder)
        m_holder->reannounce(announcement());
    // Once the first file is in, the others of the same start wait in silence: the status box
    // counts them. A file of a later start waits for what the user has not done yet.
    if (!files.isEmpty() && m_waiting.contains(files.constFirst())) {
        tellWhyWaiting();
        // Over the window just brought to the front, which would hide it.
        if (m_note)
            m_note->raise();
    }
}

// Changes nothing, so it can be called on every tick. The order of the branches matters: several
// conditions can hold at once, and the first that matches is the one the user reads about.
QString HandedFileQueue::whyWaiting() const
{
    QWidget *open = openWindow();
    if (!open || m_waiting.isEmpty())
        return {};
    const HandedFile &first = m_waiting.constFirst();
    OperationWindow *target = windowOf(first.window);
    const QString verb = first.window == FileWindow::CryptFile ? QStringLiteral("зашифруете")
                                                               : QStringLiteral("расшифруете");
    // What frees the window, after the words of where the file opens.
    QString when;
    if (open != target && open != m_windows.menu) {
        const auto *label = open->findChild<QLabel *>(QStringLiteral("Label1"));
        when = QStringLiteral(", когда вы закончите работу в окне «%1» и вернётесь в меню")
                   .arg(label ? label->text() : open->windowTitle());
    } else if (target->isBusy()) {
        when = QStringLiteral(", когда закончится идущая в нём работа");
    } else if (QApplication::activeModalWidget()) {
        when = QStringLiteral(", когда вы ответите на открытое сообщение");
    } else if (m_holder == target && target->isLocked()) {
        when = QStringLiteral(", когда вы введёте в нём пароль и %1 файл, уже открытый в нём")
                   .arg(verb);
    } else if (!target->takesHandedFile() && !target->startHiddenHint().isEmpty()) {
        when = QStringLiteral(": ") + target->startHiddenHint();
    } else if (m_holder == target) {
        when = QStringLiteral(", когда вы %1 файл, уже открытый в нём").arg(verb);
    } else {
        when = QStringLiteral(", когда окно освободится");
    }
    const QString opens = QStringLiteral("откроется в окне «%1»").arg(target->title()) + when;
    // The full stop added below closes both forms of the sentence, for one file and for several.
    QString text = m_waiting.size() == 1
        ? fileMessage(QStringLiteral("Файл"), first.path, QStringLiteral("ждёт: он ") + opens)
        : QStringLiteral("Файлов ждёт: %1. ").arg(m_waiting.size())
            + fileMessage(QStringLiteral("Первый из них,"), first.path) + QStringLiteral(", ")
            + opens + QStringLiteral("; остальные — за ним по одному");
    text += u'.';
    if (m_holder) {
        text += QStringLiteral(" «Назад» в окне «%1» отменит %2.")
                    .arg(m_holder->title(),
                        m_waiting.size() == 1 ? QStringLiteral("ждущий файл")
                                              : QStringLiteral("все ждущие файлы"));
    }
    return text;
}

// Keeps at most one note: it creates, rewrites or closes it to match whyWaiting(). offerNext()
// calls this only while a note exists, so one the user has closed comes back only through add().
void HandedFileQueue::tellWhyWaiting()
{
    const QString text = whyWaiting();
    if (text.isEmpty()) {
        if (m_note)
            m_note->close();
        return;
    }
    if (m_note) {
        // This runs on each tick while the note is open, so an unchanged text is left alone.
        if (m_note->text() != text)
            m_note->setText(text);
        return;
    }
    // Not modal: a pass running meanwhile goes on undisturbed.
    m_note = new QMessageBox(
        QMessageBox::Information, QStringLiteral("Vanterel"), text, QMessageBox::Ok, openWindow());
    m_note->setObjectName(QStringLiteral("WaitingFileNote"));
    m_note->setAttribute(Qt::WA_DeleteOnClose);
    m_note->setWindowModality(Qt::NonModal);
    m_note->show();
}

void HandedFileQueue::tellRefused(const QString &message)
{
    // Later refusals reuse the open box: the newest message replaces the last and the total grows,
    // so a second one ends with 2. Once the box is gone, counting restarts at 1.
    if (!m_refusal) {
        m_refusals = 1;
        m_refusal = showNotice(openWindow(), message, QStringLiteral("Файл не принят"));
        m_refusal->setObjectName(QStringLiteral("HandedFileRefusal"));
        return;
    }
    ++m_refusals;
    m_refusal->setText(message + QStringLiteral("\n\nВсего отказов: %1").arg(m_refusals));
}

QString HandedFileQueue::announcement() const
{
    // With three files added and the first just taken, m_taken is 1 and two wait, giving "1 из 3".
    const int total = m_taken + int(m_waiting.size());
    return total == 1 ? QStringLiteral("Файл получен")
                      : QStringLiteral("Файл %1 из %2").arg(m_taken).arg(total);
}

OperationWindow *HandedFileQueue::windowOf(FileWindow window) const
{
    return window == FileWindow::CryptFile ? m_windows.cryptFile() : m_windows.uncryptFile();
}

QWidget *HandedFileQueue::openWindow() const
{
    // A minimised window still counts as visible; if several are, the order of windows() decides.
    for (QWidget *w : windows())
        if (w->isVisible())
            return w;
    return nullptr;
}

void HandedFileQueue::bringToFront(QWidget *window) const
{
    // raise() alone would leave a minimised window minimised. showNormal() also ends a maximised
    // or full-screen state.
    window->showNormal();
    window->raise();
    window->activateWindow();
}

void HandedFileQueue::settle()
{
    // A changed run count is tested before visibility, so hiding the window after its run has
    // finished drops nothing. Hiding it before that cancels the files waiting for the same window,
    // while those for the other one stay.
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
    // Whatever happens below, the note shown says what holds the files then.
    const auto updateNote = qScopeGuard([this] {
        if (m_note)
            tellWhyWaiting();
    });
    if (m_waiting.isEmpty()) {
        m_again.stop();
        return;
    }
    // start() on a running timer restarts its interval, so the next attempt comes 200 ms after the
    // latest one, whoever made it.
    m_again.start();
    OperationWindow *target = windowOf(m_waiting.constFirst().window);
    QWidget *open = openWindow();
    // Not while the file before waits for its pass, a dialog waits for an answer, or the user
    // works in another window.
    if (m_holder || QApplication::activeModalWidget() || QApplication::activePopupWidget()
        || (open && open != target && open != m_windows.menu) || !target->takesHandedFile())
        return;
    const HandedFile file = m_waiting.takeFirst();
    // Counted before the check, so a refused file keeps its number: if the first of three is
    // refused, the next is announced as 2 of 3.
    ++m_taken;
    if (target->isHidden())
        target->showInsteadOfMenu();
    else
        bringToFront(target);
    try {
        checkHandedFile(file.path);
    } catch (const Error &e) {
        tellRefused(e.message());
        return; // the next one, a moment later
    }
    target->takeHandedFile(file.path, announcement());
    m_holder = target;
    // settle() compares against this count, so only a run that finishes after the handover
    // releases the holder.
    m_holderRuns = target->finishedRuns();
}

} // namespace vanterel::gui
