#pragma once

// Every GUI test runs in a fresh working folder with its own password file ("1234"), with
// the windows created anew and every dialog answered in advance: the error dialog by
// "Продолжить" (its messages recorded), the question before replacing a file by "Отмена", file
// dialogs from the answers given, or cancelled.

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <type_traits>

class GuiFixture {
public:
    GuiFixture();
    ~GuiFixture();

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString dir() const { return m_dir.path(); }

    QStringList errors; // messages that reached the error dialog
    QStringList questions; // the questions asked before replacing a file
    QStringList dialogStarts; // where each file dialog started
    // The paths the next file dialogs choose, in order; "" cancels.
    void answerFileDialogs(const QStringList &paths);
    // The next question before replacing a file is answered by "Заменить".
    void agreeToReplace();

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
};

// Fails the running test: `form` has no control named `name` of the type asked for.
void missingControl(QWidget *form, const char *name);

// The control of `form` named `name`. A name the form lacks fails the running test and gives
// a hidden stand-in, so that a misspelt name fails that one test instead of the whole suite.
template <typename T = QWidget> T *control(QWidget *form, const char *name)
{
    if (T *found = form->findChild<T *>(QString::fromLatin1(name)))
        return found;
    missingControl(form, name);
    using Made = std::conditional_t<std::is_same_v<T, QAbstractButton>, QPushButton, T>;
    auto *standIn = new Made(form);
    standIn->hide();
    return standIn;
}

inline QLineEdit *edit(QWidget *form, const char *name)
{
    return control<QLineEdit>(form, name);
}
inline QString text(QWidget *form, const char *name)
{
    return edit(form, name)->text();
}
inline void type(QWidget *form, const char *name, const QString &t)
{
    edit(form, name)->setText(t);
}
inline bool visible(QWidget *form, const char *name)
{
    return control(form, name)->isVisible();
}

// Runs `step` from inside the next pass that `form` starts, once the pass has drained the
// event queue. The flag says afterwards whether the step ran and succeeded, for the test to
// check where a failure ends it.
std::shared_ptr<bool> duringNextPass(QWidget *form, std::function<bool()> step);

// Every window of the program, each made if it was not yet, in the order they were made, and
// one of them by name.
QList<QWidget *> allWindows();
QWidget *windowNamed(const QString &name);
// The menu's button that opens the window of that name.
const char *menuButtonOf(const QString &window);

// The steps of a helper return false, with a warning that names the step, so that a helper
// returns false at its first failed step and its caller's QVERIFY ends the test there.

// Clicks a control that the user can see and may use.
bool click(QWidget *form, const char *name);
// Whether a box shows `expected`.
bool shows(QWidget *form, const char *name, const QString &expected);
// Records every text the window's status box shows.
std::shared_ptr<QStringList> recordStatus(QWidget *form);
// Unlocks an operation window with the default password.
bool unlock(QWidget *form);
// From the menu: opens and unlocks the Crypt-archive window, names the first source and the
// archive, and starts.
bool startArchive(const QString &source, const QString &archive);
// In the Crypt-archive window: finishes the archive, takes the key it shows into `key`, and
// goes back to the menu.
bool finishArchive(QString &key);
// From the menu: opens and unlocks the Uncrypt-archive window, names the archive, and scans it.
bool openArchive(const QString &archive);
