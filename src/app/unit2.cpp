#include "unit2.h"

#include "app/clickhandlers.h"
#include "app/designedlook.h"
#include "app/screenreader.h"
#include "installation.h"
#include "ui_unit2.h"

using namespace vanterel::gui;

TForm2::TForm2(QWidget *menu)
    : DesignedWindow(menu, Qt::ApplicationModal)
{
    applyDesignedLook(this);
    describeForScreenReaders(this, ui->Label1->text());
    const QString product
        = QStringLiteral("Vanterel ") + QString::fromLatin1(vanterel::installation::version);
    ui->ListBox1->addItems({
        product,
        QStringLiteral("Изменения:"),
        QStringLiteral("-Добавлено Архивное шифрование в режиме тестирования"),
        QStringLiteral(
            "Архивное шифрование создает архив с зашифрованными кодами файлов одним ключом"),
        QStringLiteral("Обратите внимание: Кодами, т.е. архив хранит только коды файлов, формат и "
                       "название запоминайте или храните в другом месте"),
        QStringLiteral("Вопросы и предложения: ")
            + QString::fromUtf8(vanterel::installation::contact),
        QStringLiteral("---2015---"),
        // Who may pass the program on, and how.
        QStringLiteral("© 2026 the Vanterel developers"),
        QStringLiteral("Лицензия: GNU GPL версии 3 или более поздней (GPL-3.0-or-later), "
                       "без каких-либо гарантий"),
    });
    for (int i = 0; i < ui->ListBox1->count(); ++i)
        ui->ListBox1->item(i)->setSizeHint(QSize(899, 23));
    ui->ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    onClick(ui->Button1, this, &TForm2::Button1Click);
    pressButtonsOnEnter(this);
    ui->Button1->setFocus(); // the tab order begins with "Назад"
}

TForm2::~TForm2() = default;

void TForm2::Button1Click()
{
    close();
}
