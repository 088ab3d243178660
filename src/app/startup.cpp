#include "startup.h"

#include "app/designedlook.h"
#include "app/passwordfield.h"
#include "app/programend.h"
#include "app/screenreader.h"
#include "app/unit1.h"
#include "app/unit2.h"
#include "archive/unit10.h"
#include "archive/unit11.h"
#include "filecrypt/unit7.h"
#include "filecrypt/unit8.h"
#include "security/unit9.h"

#include <QApplication>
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

// The windows, created once by createWindows().
TForm1 *Form1 = nullptr;
TForm2 *Form2 = nullptr;
TForm7 *Form7 = nullptr;
TForm8 *Form8 = nullptr;
TForm9 *Form9 = nullptr;
TForm10 *Form10 = nullptr;
TForm11 *Form11 = nullptr;

namespace vanterel::gui {

void setUpApplication()
{
    registerPictures();
    keepPasswordsFromScreenReaders();
    useDesignedFont();
    QApplication::setApplicationName(QStringLiteral("Vanterel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vanterel/icon.png")));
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

namespace {

// Every window created, in the order of creation, with what destroys it and forgets its
// pointer. The one list of the windows: the tests go through it too.
struct Created {
    QWidget *window;
    std::function<void()> destroy;
};

std::vector<Created> &created()
{
    static std::vector<Created> list;
    return list;
}

template <typename T, typename... Parent> T *create(T *&form, Parent... parent)
{
    form = new T(parent...);
    presentAsWindow(form);
    created().push_back({ form, [&form] {
                             delete form;
                             form = nullptr;
                         } });
    return form;
}

} // namespace

void createWindows()
{
    create(Form1);
    create(Form2, Form1);
    create(Form7, Form1);
    create(Form8, Form1);
    create(Form9, Form1);
    create(Form10, Form1);
    create(Form11, Form1);
    Form1->setWindows({ .cryptFile = Form7,
        .uncryptFile = Form8,
        .about = Form2,
        .password = Form9,
        .cryptArchive = Form10,
        .uncryptArchive = Form11 });
}

QList<QWidget *> windows()
{
    QList<QWidget *> list;
    for (const Created &entry : created())
        list.append(entry.window);
    return list;
}

void destroyWindows()
{
    // The menu last: the others were created with it as their parent.
    while (!created().empty()) {
        const std::function<void()> destroy = std::move(created().back().destroy);
        created().pop_back();
        destroy();
    }
}

} // namespace vanterel::gui
