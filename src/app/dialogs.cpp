#include "dialogs.h"

#include "fileio/fileio.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vanterel::gui {

namespace {

// The answers given in advance. One set for the process: the dialogs are application-modal,
// so at most one waits at any time, whichever window raised it.
struct Advance {
    bool active = false;
    DialogWatch watch;
    QList<ErrorChoice> choices;
    QList<ReplaceChoice> replaces;
    QList<LeaveChoice> leaves;
    QStringList paths;
};

Advance &advance()
{
    static Advance answers;
    return answers;
}

// The folder of the file chosen last in any file dialog of this run.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

// The path that the save dialog confirmed for a box, kept on the box itself.
constexpr char kConfirmedPath[] = "vanterelConfirmedPath";

// A message box as a screen reader presents it: named by what it is about rather than by the
// program's name in its title, its picture by what the picture says, and its row of answers.
void describeForScreenReaders(QMessageBox &box, const QString &name, const QString &picture)
{
    box.setAccessibleName(name);
    for (QLabel *label : box.findChildren<QLabel *>())
        if (label->text().isEmpty())
            label->setAccessibleName(picture);
    if (auto *answers = box.findChild<QDialogButtonBox *>())
        answers->setAccessibleName(QStringLiteral("Ответы"));
}

bool askReplace(QWidget *parent, const QString &path)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Vanterel"),
        QStringLiteral("Файл «%1» уже существует. Заменить его?")
            .arg(QDir::toNativeSeparators(path)),
        QMessageBox::NoButton, parent);
    QPushButton *replace = box.addButton(QStringLiteral("Заменить"), QMessageBox::AcceptRole);
    QPushButton *keep = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    describeForScreenReaders(
        box, QStringLiteral("Файл уже существует"), QStringLiteral("Предупреждение"));
    // A replaced file is gone for good: Enter and Esc both keep it.
    box.setDefaultButton(keep);
    box.setEscapeButton(keep);
    Advance &answers = advance();
    if (answers.active) {
        if (answers.watch.questionAsked)
            answers.watch.questionAsked(box.text());
        const ReplaceChoice choice
            = answers.replaces.isEmpty() ? ReplaceChoice::Keep : answers.replaces.takeFirst();
        (choice == ReplaceChoice::Replace ? replace : keep)->click();
    } else {
        box.exec();
    }
    return box.clickedButton() == replace;
}

// A start path whose folder exists, or an empty string.
QString inExistingFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return info.absoluteFilePath();
    return QFileInfo(info.absolutePath()).isDir() ? info.absoluteFilePath() : QString();
}

} // namespace

ErrorChoice reportError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vanterel"), message,
        QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton *proceed = box.addButton(QStringLiteral("Продолжить"), QMessageBox::AcceptRole);
    QPushButton *stop
        = box.addButton(QStringLiteral("Завершить программу"), QMessageBox::DestructiveRole);
    describeForScreenReaders(box, QStringLiteral("Ошибка"), QStringLiteral("Ошибка"));
    box.setDefaultButton(proceed);
    box.setEscapeButton(proceed); // closing the dialog continues too
    Advance &answers = advance();
    if (answers.active) {
        if (answers.watch.errorShown)
            answers.watch.errorShown(message);
        const ErrorChoice choice
            = answers.choices.isEmpty() ? ErrorChoice::Continue : answers.choices.takeFirst();
        (choice == ErrorChoice::EndProgram ? stop : proceed)->click();
    } else {
        box.exec();
    }
    return box.clickedButton() == stop ? ErrorChoice::EndProgram : ErrorChoice::Continue;
}

QMessageBox *showNotice(QWidget *parent, const QString &message, const QString &name)
{
    auto *box = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("Vanterel"), message, QMessageBox::Ok, parent);
    describeForScreenReaders(*box, name, QStringLiteral("Предупреждение"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (Advance &answers = advance(); answers.active && answers.watch.errorShown)
        answers.watch.errorShown(message);
    box->show();
    return box;
}

LeaveChoice askBeforeLeaving(
    QWidget *parent, const QString &question, const QString &leave, bool offerKey)
{
    QMessageBox box(
        QMessageBox::Warning, QStringLiteral("Vanterel"), question, QMessageBox::NoButton, parent);
    QPushButton *stay = box.addButton(QStringLiteral("Остаться"), QMessageBox::RejectRole);
    QPushButton *key = offerKey
        ? box.addButton(QStringLiteral("Показать ключ"), QMessageBox::ActionRole)
        : nullptr;
    QPushButton *go = box.addButton(leave, QMessageBox::DestructiveRole);
    describeForScreenReaders(
        box, QStringLiteral("Работа будет потеряна"), QStringLiteral("Предупреждение"));
    // Work thrown away is gone for good: Enter and Esc both stay.
    box.setDefaultButton(stay);
    box.setEscapeButton(stay);
    Advance &answers = advance();
    if (answers.active) {
        if (answers.watch.questionAsked)
            answers.watch.questionAsked(box.text());
        const LeaveChoice choice
            = answers.leaves.isEmpty() ? LeaveChoice::Stay : answers.leaves.takeFirst();
        QPushButton *answer = choice == LeaveChoice::Leave ? go
            : choice == LeaveChoice::ShowKey && key        ? key
                                                           : stay;
        answer->click();
    } else {
        box.exec();
    }
    if (box.clickedButton() == go)
        return LeaveChoice::Leave;
    if (key && box.clickedButton() == key)
        return LeaveChoice::ShowKey;
    return LeaveChoice::Stay;
}

bool mayReplace(QLineEdit *box, const QString &destination, const QString &source)
{
    const QString &path = destination;
    // isFile() follows links: a link to a regular file is asked about as that file.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return true;
    const QFileInfo from(source);
    if (source.isEmpty() || !from.isFile() || !from.isReadable() || isSameFile(source, path))
        return true;
    const bool confirmed
        = !box->isModified() && box->property(kConfirmedPath).toString() == box->text();
    box->setProperty(kConfirmedPath, QVariant());
    return confirmed || askReplace(box->window(), path);
}

QString suggestedName(const QString &source, Suggestion suggestion)
{
    const QString name = QFileInfo(source).fileName();
    if (name.isEmpty() || suggestion == Suggestion::None)
        return {};
    const QString enc = QStringLiteral(".enc");
    if (suggestion == Suggestion::Encrypted)
        return name + enc;
    if (name.size() > enc.size() && name.endsWith(enc, Qt::CaseInsensitive))
        return name.chopped(enc.size());
    return name + QStringLiteral(".dec");
}

QString dialogStart(const QString &current, const QString &source, Suggestion suggestion)
{
    if (!current.isEmpty()) {
        const QString start = inExistingFolder(current);
        if (!start.isEmpty())
            return start;
    }
    if (!source.isEmpty()) {
        const QFileInfo from(source);
        const QString name = suggestedName(source, suggestion);
        const QString start
            = inExistingFolder(name.isEmpty() ? from.absolutePath() : from.dir().filePath(name));
        if (!start.isEmpty())
            return start;
    }
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir())
        return lastFolder();
    return QDir::homePath();
}

QString chooseFile(QWidget *parent, FileRole role, const QString &start)
{
    Advance &answers = advance();
    if (answers.active) {
        if (answers.watch.fileDialogStarts)
            answers.watch.fileDialogStarts(start);
        return answers.paths.isEmpty() ? QString() : answers.paths.takeFirst();
    }
    const bool open = role == FileRole::Open;
    QFileDialog dialog(
        parent, open ? QStringLiteral("Открыть файл") : QStringLiteral("Сохранить файл"));
    dialog.setAcceptMode(open ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    dialog.setFileMode(open ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    // Names only: the toolkit's type and date columns follow the system's language, which
    // need not be the program's.
    dialog.setViewMode(QFileDialog::List);
    const QFileInfo info(start);
    if (info.isDir()) {
        dialog.setDirectory(start);
    } else {
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().constFirst());
}

void browseInto(QLineEdit *box, FileRole role, const QString &start)
{
    const QString path = chooseFile(box->window(), role, start);
    if (path.isEmpty())
        return;
    lastFolder() = QFileInfo(path).absolutePath();
    box->setText(path);
    // The save dialog asked before it let an existing file be chosen: not to be asked again.
    if (role == FileRole::Save && QFileInfo::exists(path))
        box->setProperty(kConfirmedPath, path);
}

void answerDialogsInAdvance(DialogWatch watch)
{
    advance() = Advance{ true, std::move(watch), {}, {}, {}, {} };
    lastFolder().clear(); // a run of its own
}

void answerDialogsInAdvance(std::function<void(const QString &message)> errorShown)
{
    answerDialogsInAdvance(DialogWatch{ std::move(errorShown), {}, {} });
}

void setNextAnswer(ErrorChoice choice)
{
    advance().choices.append(choice);
}

void setNextAnswer(ReplaceChoice choice)
{
    advance().replaces.append(choice);
}

void setNextAnswer(LeaveChoice choice)
{
    advance().leaves.append(choice);
}

void setNextAnswer(const QString &chosenPath)
{
    advance().paths.append(chosenPath);
}

void stopAnsweringInAdvance()
{
    advance() = Advance{};
}

} // namespace vanterel::gui
