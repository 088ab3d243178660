#include "startup.h"

#include "app/designedlook.h"
#include "app/passwordfield.h"
#include "app/programend.h"
#include "app/screenreader.h"
#include "app/spokenbox.h"
#include "app/unit1.h"
#include "app/unit2.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "security/unit9.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

#include <functional>
#include <vector>

// The pictures of resources.qrc, built into this static library: registered explicitly, as
// nothing else would make the linker keep them.
static void registerPictures()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(fonts);
}

// The menu, made by createWindows(); the other windows, each made the first time it is needed.
TForm1 *Form1 = nullptr;
vanterel::gui::Window<TForm2> Form2;
vanterel::gui::Window<TForm7> Form7;
vanterel::gui::Window<TForm8> Form8;
vanterel::gui::Window<TForm9> Form9;
vanterel::gui::Window<TForm10> Form10;
vanterel::gui::Window<TForm11> Form11;

namespace vanterel::gui {

namespace {

// Runs its work once the first window has been drawn and the program waits for the user.
class OnceDrawn : public QObject {
    Q_OBJECT
public:
    OnceDrawn(QObject *context, std::function<void()> work)
        : QObject(context)
        , m_work(std::move(work))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            qApp->removeEventFilter(this);
            // Once the events of the start are answered: the drawing is on the screen by then.
            connect(
                QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] {
                    m_work();
                    deleteLater();
                },
                Qt::SingleShotConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_work;
};

bool g_iconPending = false;

} // namespace

void setUpApplication()
{
    registerPictures();
    tellBoxesAsSpoken(); // first: the last to see what the other handlers hand on
    keepPasswordsFromScreenReaders();
    tellFocusBeforeCaret();
    useDesignedFont();
    QApplication::setApplicationName(QStringLiteral("Vanterel"));
    // Decoding the icon and handing it to the window system is a good part of the start: the
    // menu is on the screen before it has its icon.
    if (QApplication::windowIcon().isNull() && !std::exchange(g_iconPending, true)) {
        whenFirstDrawn(qApp, [] {
            QApplication::setWindowIcon(QIcon(QStringLiteral(":/vanterel/icon.png")));
            g_iconPending = false;
        });
    }
    // Leaving a secondary window shows the menu again; only closing the menu ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    askAtSessionEnd();
    // The program speaks Russian, so the toolkit's own dialogs (file dialogs, message boxes)
    // do too, where the installation has the toolkit's translations.
    auto *toolkit = new QTranslator(qApp);
    if (toolkit->load(
            QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(toolkit);
}

void whenFirstDrawn(QObject *context, std::function<void()> work)
{
    new OnceDrawn(context, std::move(work));
}

namespace {

// Every window made, in the order it was made, with what destroys it and forgets it. The one
// list of the windows: the tests go through it too.
struct Made {
    QWidget *window;
    std::function<void()> destroy;
};

std::vector<Made> &made()
{
    static std::vector<Made> list;
    return list;
}

// The windows the menu opens, in the order of their definitions above, which is the order
// makeEveryWindow() makes them in.
std::vector<WindowSlot *> &slots()
{
    static std::vector<WindowSlot *> list;
    return list;
}

void add(QWidget *window, std::function<void()> destroy)
{
    presentAsWindow(window);
    made().push_back({ window, std::move(destroy) });
}

} // namespace

WindowSlot::WindowSlot(Make make)
    : m_make(make)
{
    slots().push_back(this);
}

QWidget *WindowSlot::widget()
{
    if (!m_window && Form1) {
        m_window = m_make(Form1);
        add(m_window, [this] {
            delete m_window;
            m_window = nullptr;
        });
    }
    return m_window;
}

void createWindows()
{
    Form1 = new TForm1;
    add(Form1, [] {
        delete Form1;
        Form1 = nullptr;
    });
    Form1->setWindows({ .cryptFile = &Form7,
        .uncryptFile = &Form8,
        .about = &Form2,
        .password = &Form9,
        .cryptArchive = &Form10,
        .uncryptArchive = &Form11 });
}

void makeEveryWindow()
{
    for (WindowSlot *slot : slots())
        slot->widget();
}

QList<QWidget *> windows()
{
    QList<QWidget *> list;
    for (const Made &entry : made())
        list.append(entry.window);
    return list;
}

void destroyWindows()
{
    // The menu last: the others were made for it.
    while (!made().empty()) {
        const std::function<void()> destroy = std::move(made().back().destroy);
        made().pop_back();
        destroy();
    }
}

} // namespace vanterel::gui

#include "startup.moc"
