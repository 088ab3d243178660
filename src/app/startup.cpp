#include "startup.h"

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

// The pictures of resources.qrc, built into this static library: registered explicitly, as
// nothing else would make the linker keep them.
static void registerPictures()
{
    Q_INIT_RESOURCE(resources);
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
    QApplication::setApplicationName(QStringLiteral("Vanterel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/vanterel/icon.png")));
    // Leaving a secondary window shows the menu again; only closing the menu ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    // The program speaks Russian, so the toolkit's own dialogs (file dialogs, message boxes)
    // do too, where the installation has the toolkit's translations.
    auto *toolkit = new QTranslator(qApp);
    if (toolkit->load(
            QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(toolkit);
}

void createWindows()
{
    Form1 = new TForm1;
    Form2 = new TForm2(Form1);
    Form7 = new TForm7(Form1);
    Form8 = new TForm8(Form1);
    Form9 = new TForm9(Form1);
    Form10 = new TForm10(Form1);
    Form11 = new TForm11(Form1);
}

template <typename T> static void destroy(T *&form)
{
    delete form;
    form = nullptr;
}

void destroyWindows()
{
    destroy(Form11);
    destroy(Form10);
    destroy(Form9);
    destroy(Form8);
    destroy(Form7);
    destroy(Form2);
    destroy(Form1);
}

} // namespace vanterel::gui
