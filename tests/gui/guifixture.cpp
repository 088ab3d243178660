/*
 * Builds the program's windows for one test and drives them by control name, with mouse clicks for
 * buttons and text set straight into boxes. The constructor enters a temporary folder and puts the
 * dialog answers in place before it creates the windows; the destructor takes all this down again.
 * The archive helpers act on the global Form1, Form10 and Form11, so a GuiFixture must be alive
 * while they run. They chain click and unlock, and stop at the first that returns false.
 */
#include "guifixture.h"

#include "app/dialogs.h"
#include "app/programend.h"
#include "app/startup.h"
#include "app/unit1.h"
#include "app/unit2.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "security/passwordfile.h"
#include "security/unit9.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTimer>

using namespace vanterel::gui;

GuiFixture::GuiFixture()
    : m_previousDir(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
    vanterel::writePasswordFile(QStringLiteral("1234"));
    answerDialogsInAdvance({ [this](const QString &message) { errors.append(message); },
        [this](const QString &question) { questions.append(question); },
        [this](const QString &start) { dialogStarts.append(start); } });
    setUpApplication();
    createWindows();
    Form1->show();
}

GuiFixture::~GuiFixture()
{
    // The windows go while the callbacks that capture this object are still installed. The working
    // folder is left last, because m_dir removes it right after this body.
    destroyWindows();
    withdrawQuitRequest();
    stopAnsweringInAdvance();
    QDir::setCurrent(m_previousDir);
}

void GuiFixture::answerFileDialogs(const QStringList &paths)
{
    for (const QString &path : paths)
        setNextAnswer(path);
}

void GuiFixture::agreeToReplace()
{
    setNextAnswer(ReplaceChoice::Replace);
}

QList<QWidget *> allWindows()
{
    makeEveryWindow();
    return windows();
}

QWidget *windowNamed(const QString &name)
{
    for (QWidget *w : allWindows())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

const char *menuButtonOf(const QString &window)
{
    static const QHash<QString, const char *> buttons
        = { { QStringLiteral("Form2"), "Button3" }, { QStringLiteral("Form7"), "Button1" },
              { QStringLiteral("Form8"), "Button2" }, { QStringLiteral("Form9"), "Button5" },
              { QStringLiteral("Form10"), "Button6" }, { QStringLiteral("Form11"), "Button7" } };
    // A name outside the table, such as "Form1", gives nullptr.
    return buttons.value(window);
}

void missingControl(QWidget *form, const char *name)
{
    const QByteArray message
        = "no control named " + QByteArray(name) + " in " + form->objectName().toUtf8();
    QTest::qFail(message.constData(), __FILE__, __LINE__);
}

std::shared_ptr<bool> duringNextPass(QWidget *form, std::function<bool()> step)
{
    auto done = std::make_shared<bool>(false);
    // With `form` as the context, the timer is dropped if the form dies first, and the flag stays
    // false. The lambda shares ownership of the flag, so it may outlive the caller's copy.
    QTimer::singleShot(0, form, [done, step = std::move(step)] { *done = step(); });
    return done;
}

bool click(QWidget *form, const char *name)
{
    auto *button = control<QAbstractButton>(form, name);
    if (!button->isVisible() || !button->isEnabled()) {
        qWarning("%s of %s cannot be clicked", name, qPrintable(form->objectName()));
        return false;
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

bool shows(QWidget *form, const char *name, const QString &expected)
{
    const QString shown = text(form, name);
    if (shown == expected)
        return true;
    qWarning("%s of %s shows \"%s\", not \"%s\"", name, qPrintable(form->objectName()),
        qPrintable(shown), qPrintable(expected));
    return false;
}

std::shared_ptr<QStringList> recordStatus(QWidget *form)
{
    auto seen = std::make_shared<QStringList>();
    // textChanged fires only on a change, so the same text set twice running is recorded once.
    QObject::connect(edit(form, "Edit6"), &QLineEdit::textChanged, form,
        [seen](const QString &t) { seen->append(t); });
    return seen;
}

bool unlock(QWidget *form)
{
    type(form, "Edit1", QStringLiteral("1234"));
    // A click alone proves nothing: Button1 goes out of sight only once the password is accepted.
    return click(form, "Button1") && !visible(form, "Button1");
}

bool startArchive(const QString &source, const QString &archive)
{
    if (!click(Form1, "Button6") || !unlock(Form10))
        return false;
    type(Form10, "Edit2", source);
    type(Form10, "Edit3", archive);
    // True means that the button was clicked, not that the archive was started; callers check the
    // controls or the recorded errors.
    return click(Form10, "Button3");
}

bool finishArchive(QString &key)
{
    if (!click(Form10, "BitBtn4"))
        return false;
    // BitBtn4 leaves the key in Edit2, the box that held the source path, so it is read before
    // going back.
    key = text(Form10, "Edit2");
    return click(Form10, "Button2");
}

bool openArchive(const QString &archive)
{
    if (!click(Form1, "Button7") || !unlock(Form11))
        return false;
    type(Form11, "Edit2", archive);
    return click(Form11, "Button3");
}
