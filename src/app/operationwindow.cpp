#include "operationwindow.h"

#include "app/announcer.h"
#include "app/clickhandlers.h"
#include "app/designedlook.h"
#include "app/filedrops.h"
#include "app/keybox.h"
#include "app/screenreader.h"
#include "app/typedpath.h"
#include "base/error.h"
#include "cipher/keylength.h"
#include "installation.h"
#include "security/passwordfile.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace vanterel::gui {

namespace {

// Why the key-length box now says `length` instead of `typed`.
QString keyLengthCorrection(const QString &typed, int length)
{
    const QString range
        = QStringLiteral("ключ бывает от %1 до %2 цифр").arg(kMinKeyLength).arg(kMaxKeyLength);
    if (typed.trimmed().isEmpty())
        return QStringLiteral("Длина ключа не указана, взята %1: %2").arg(length).arg(range);
    // A long text is told by its start: the box shows no more either.
    constexpr qsizetype kShown = 12;
    const QString shown = typed.size() > kShown ? typed.left(kShown - 1) + u'…' : typed;
    return QStringLiteral("Длина ключа «%1» исправлена на %2: %3")
        .arg(shown, QString::number(length), range);
}

} // namespace

OperationWindow::OperationWindow(QWidget *menu, Qt::WindowModality modality)
    : SecondaryWindow(menu, modality)
{
}

void OperationWindow::setUpOperation(const Controls &controls)
{
    m_controls = controls;
    m_progress = new ProgressStrip(this);
    QList<QLineEdit *> boxes;
    for (const PathBox &path : controls.paths) {
        boxes.append(path.box);
        if (path.browse) {
            const QLineEdit *source = controls.paths.constFirst().box;
            connect(path.browse, &QAbstractButton::clicked, this, [path, source] {
                runHandler([&] {
                    // The dialog starts where the typed paths lead.
                    const QString from = sourcePath(source->text());
                    const QString current
                        = path.box == source ? from : pathBeside(path.box->text(), source->text());
                    browseInto(path.box, path.role, dialogStart(current, from, path.suggestion));
                });
            });
        }
    }
    acceptFileDrops(this, boxes);
    controls.gateHint->setText(
        QStringLiteral("По умолчанию ") + QString::fromUtf8(installation::defaultPassword));
    // Read with the password box it belongs to: a screen reader tells it on reaching the box.
    controls.password->setAccessibleDescription(controls.gateHint->text());
    applyDesignedLook(this);
    describeForScreenReaders(this, title());
    // "Ok" says nothing of what it does to someone who cannot see the password box beside it.
    controls.gateOk->setAccessibleName(QStringLiteral("Проверить пароль"));
    // The password box takes the typing first, whatever the tab order that follows.
    controls.password->setFocus();
    onClick(controls.gateOk, this, &OperationWindow::Button1Click);
    onClick(controls.back, this, &OperationWindow::Button2Click);
    // The gate's "Ok" is shown only before the steps, and their buttons only after it.
    pressOnEnter(this, QList<EnterPresses>{ { controls.gateOk } } + controls.starts);
    pressButtonsOnEnter(this);
}

void OperationWindow::Button1Click()
{
    if (!verifyPassword(m_controls.password->text())) {
        retypeIn(m_controls.password);
        return;
    }
    hideAll({ m_controls.gatePrompt, m_controls.gateHint, m_controls.password, m_controls.gateOk });
    for (QWidget *w : m_controls.working)
        w->show();
    showAll({ m_controls.statusLabel, m_controls.status });
    // The focus sat in the password box, now hidden.
    focusNextBoxToFill();
}

void OperationWindow::focusNextBoxToFill()
{
    QList<QLineEdit *> boxes;
    for (QWidget *w : m_controls.working) {
        auto *box = qobject_cast<QLineEdit *>(w);
        if (box && !box->isReadOnly())
            boxes.append(box);
    }
    if (boxes.isEmpty())
        return;
    std::stable_sort(boxes.begin(), boxes.end(), [](const QLineEdit *a, const QLineEdit *b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    const auto empty = std::find_if(
        boxes.cbegin(), boxes.cend(), [](const QLineEdit *box) { return box->text().isEmpty(); });
    (empty != boxes.cend() ? *empty : boxes.constFirst())->setFocus();
}

bool OperationWindow::takesHandedFile() const
{
    if (!m_start || m_busy)
        return false;
    return isLocked() || !m_start->isHidden();
}

void OperationWindow::takeHandedFile(const QString &path, const QString &announcement)
{
    m_controls.paths.constFirst().box->setText(path);
    for (const PathBox &box : std::as_const(m_controls.paths).sliced(1))
        if (box.role == FileRole::Save)
            box.box->clear();
    showStatus(announcement);
    m_announcement = announcement;
    if (m_controls.password->isHidden())
        focusNextBoxToFill();
}

void OperationWindow::reannounce(const QString &announcement)
{
    if (m_controls.status->text() != m_announcement || m_announcement.isEmpty())
        return;
    showStatus(announcement);
    m_announcement = announcement;
}

bool OperationWindow::isLocked() const
{
    return !m_controls.password->isHidden();
}

void OperationWindow::Button2Click()
{
    close();
}

void OperationWindow::escapePressed()
{
    // Work that is busy but has not begun its strip falls to the other branch, where closeEvent()
    // asks first.
    if (m_progress->isRunning())
        m_progress->cancel();
    else
        Button2Click();
}

void OperationWindow::closeEvent(QCloseEvent *event)
{
    if (m_busy && !quitRequested()) {
        // Refused whatever the answer, since the pass lies below this call on the stack. If the
        // user leaves, unlessBusy() calls close() again once the work has unwound; further
        // requests until then return without a second question.
        event->ignore();
        if (m_closeWhenIdle)
            return;
        const QString question = QStringLiteral("В окне «%1» ещё идёт работа. Если закрыть окно, "
                                                "она будет прервана, и её результат не будет "
                                                "записан.\n\nПрервать работу и закрыть окно?")
                                     .arg(title());
        if (askBeforeLeaving(this, question, QStringLiteral("Прервать и закрыть"), false)
            == LeaveChoice::Leave) {
            // cancel() does nothing while no strip is running, so the flag covers that gap:
            // showProgress() throws on it before a pass begins.
            m_closeWhenIdle = true;
            m_progress->cancel();
        }
        return;
    }
    SecondaryWindow::closeEvent(event);
}

QString OperationWindow::title() const
{
    const auto *label = findChild<QLabel *>(QStringLiteral("Label1"));
    return label ? label->text() : windowTitle();
}

QStringList OperationWindow::lostOnEnd() const
{
    if (!m_busy)
        return {};
    return { QStringLiteral("«%1»: работа ещё идёт и будет прервана, её результат не будет "
                            "записан")
                 .arg(title()) };
}

void OperationWindow::showStatus(const QString &text)
{
    setStatus(m_controls.status, text);
    announce(this, toldWithNote(text));
}

void OperationWindow::showNewKey(QLineEdit *box, const QString &label, const QString &key)
{
    // Read digit by digit wherever it is read: told at once, and when the box is reached.
    readAsKey(box);
    box->setText(key);
    announce(this,
        toldWithNote(m_controls.status->text()) % QStringLiteral(". ") % label % u' '
            % digitByDigit(key));
}

QString OperationWindow::typedSource() const
{
    return sourcePath(m_controls.paths.constFirst().box->text());
}

QString OperationWindow::typedDestination(QLineEdit *box, const QString &besideFile)
{
    const QString path = pathBeside(box->text(), besideFile);
    aboutBox(box, [&] { refusePasswordFile(path); });
    return path;
}

std::optional<QString> OperationWindow::destinationToWrite(
    QLineEdit *box, const QString &besideFile, const QString &waiting)
{
    QString path;
    try {
        path = typedDestination(box, besideFile);
    } catch (...) {
        showStatus(waiting);
        throw;
    }
    if (!mayReplace(box, path, besideFile)) {
        showStatus(waiting);
        return std::nullopt;
    }
    return path;
}

void OperationWindow::unlessBusy(const std::function<void()> &work)
{
    if (m_busy)
        return;
    // However the work ends, the window closes afterwards if the user asked for that.
    const auto closeIfAsked = qScopeGuard([this] {
        if (std::exchange(m_closeWhenIdle, false))
            close();
    });
    // Set while the work runs, cleared again however it ends; so is a correction's turn to be
    // told.
    const QScopedValueRollback busy(m_busy, true);
    const QScopedValueRollback noteDue(m_keyLengthNoteDue, false);
    work();
}

void OperationWindow::runFromStart(
    QAbstractButton *start, const std::function<void()> &work, const std::function<void()> &undo)
{
    const bool hadFocus = start->hasFocus();
    start->hide();
    m_keyLengthCorrection.clear();
    if (m_keyLengthNote)
        m_keyLengthNote->hide();
    try {
        work();
        ++m_finishedRuns;
    } catch (...) {
        if (undo)
            undo();
        start->show();
        if (hadFocus)
            start->setFocus();
        explainKeyLength();
        showStatus(QStringLiteral("Ожидание"));
        throw;
    }
    explainKeyLength();
}

void OperationWindow::setUpKeyLength(QLineEdit *box, QLabel *note)
{
    m_keyLength = box;
    m_keyLengthNote = note;
    // What it explains is gone once the box is edited.
    connect(box, &QLineEdit::textEdited, note, &QWidget::hide);
}

int OperationWindow::readKeyLengthBox()
{
    const QString typed = m_keyLength->text();
    const KeyLength length = readKeyLength(typed);
    if (length.correction) {
        m_keyLength->setText(*length.correction);
        m_keyLengthCorrection = keyLengthCorrection(typed, length.value);
    }
    return length.value;
}

void OperationWindow::explainKeyLength()
{
    if (m_keyLengthCorrection.isEmpty() || !m_keyLengthNote)
        return;
    setFittedText(m_keyLengthNote, m_keyLengthCorrection);
    m_keyLengthNote->show();
    m_keyLengthNoteDue = true;
}

QString OperationWindow::toldWithNote(const QString &text) const
{
    if (!m_keyLengthNoteDue)
        return text;
    return text % QStringLiteral(". ") % m_keyLengthCorrection;
}

ProgressRun OperationWindow::showProgress(qint64 total)
{
    if (m_closeWhenIdle)
        throw Cancelled(); // cancelled before this part of the work began
    // The strip takes the place of the archive window's note, which a new pass makes stale.
    if (m_keyLengthNote)
        m_keyLengthNote->hide();
    return ProgressRun(m_progress, total);
}

} // namespace vanterel::gui
