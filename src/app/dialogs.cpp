#include "dialogs.h"

#include "app/programend.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace vanterel::gui {

namespace {

// The answers given in advance. One set for the process: the dialogs are application-modal,
// so at most one waits at any time, whichever window raised it.
struct Advance {
    bool active = false;
    std::function<void(const QString &)> errorShown;
    QList<ErrorChoice> choices;
    QStringList paths;
};

Advance &advance()
{
    static Advance answers;
    return answers;
}

} // namespace

void reportError(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Vanterel"), message,
        QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton *proceed = box.addButton(QStringLiteral("Продолжить"), QMessageBox::AcceptRole);
    QPushButton *stop
        = box.addButton(QStringLiteral("Завершить программу"), QMessageBox::DestructiveRole);
    box.setDefaultButton(proceed);
    box.setEscapeButton(proceed); // closing the dialog continues too
    Advance &answers = advance();
    if (answers.active) {
        if (answers.errorShown)
            answers.errorShown(message);
        const ErrorChoice choice
            = answers.choices.isEmpty() ? ErrorChoice::Continue : answers.choices.takeFirst();
        (choice == ErrorChoice::EndProgram ? stop : proceed)->click();
    } else {
        box.exec();
    }
    if (box.clickedButton() == stop) {
        requestQuit();
        QCoreApplication::exit(1);
    }
}

QString chooseFile(QWidget *parent, FileRole role, const QString &current)
{
    Advance &answers = advance();
    if (answers.active)
        return answers.paths.isEmpty() ? QString() : answers.paths.takeFirst();
    const QString title = role == FileRole::Open ? QStringLiteral("Открыть файл")
                                                 : QStringLiteral("Сохранить файл");
    // An empty box starts at the user's home, not in the program's own folder.
    const QString start = current.isEmpty() ? QDir::homePath() : current;
    return role == FileRole::Open ? QFileDialog::getOpenFileName(parent, title, start)
                                  : QFileDialog::getSaveFileName(parent, title, start);
}

void browseInto(QLineEdit *box, FileRole role)
{
    const QString path = chooseFile(box->window(), role, box->text());
    if (!path.isEmpty())
        box->setText(path);
}

void answerDialogsInAdvance(std::function<void(const QString &message)> errorShown)
{
    advance() = Advance{ true, std::move(errorShown), {}, {} };
}

void setNextAnswer(ErrorChoice choice)
{
    advance().choices.append(choice);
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
