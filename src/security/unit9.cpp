#include "unit9.h"

#include "app/announcer.h"
#include "app/clickhandlers.h"
#include "app/designedlook.h"
#include "app/filedrops.h"
#include "app/screenreader.h"
#include "security/passwordfile.h"
#include "ui_unit9.h"

using namespace vanterel;
using namespace vanterel::gui;

TForm9::TForm9(QWidget *menu)
    : DesignedWindow(menu, Qt::ApplicationModal)
{
    applyDesignedLook(this);
    describeForScreenReaders(this, ui->Label1->text());
    ui->Button1->setAccessibleName(QStringLiteral("Проверить пароль"));
    ui->Edit1->setAccessibleName(QStringLiteral("Старый пароль"));
    acceptFileDrops(this, {}); // no path box: the password box refuses drops
    // The password box takes the typing first, whatever the tab order that follows.
    ui->Edit1->setFocus();
    onClicks(this,
        { { ui->Button1, &TForm9::Button1Click }, { ui->Button2, &TForm9::Button2Click },
            { ui->Button3, &TForm9::Button3Click } });
    pressButtonsOnEnter(this);
    // Enter applies whichever step is showing; an empty new password takes a click on
    // "Применить", so that a second Enter after the old password cannot set one by accident.
    pressOnEnter(this, { { ui->Button1 }, { ui->Button3, {}, true } });
}

TForm9::~TForm9() = default;

void TForm9::Button1Click()
{
    if (!verifyPassword(ui->Edit1->text())) {
        retypeIn(ui->Edit1);
        return;
    }
    hideAll({ ui->Label2, ui->Button1 });
    showAll({ ui->Label3, ui->Button3 });
    ui->Edit1->clear();
    ui->Edit1->setAccessibleName(QStringLiteral("Новый пароль"));
    announce(this, ui->Label3->text());
}

void TForm9::Button3Click()
{
    writePasswordFile(ui->Edit1->text());
    hideAll({ ui->Button3, ui->Edit1, ui->Label3 });
    ui->Label4->show();
    ui->Button2->setFocus();
    announce(this, ui->Label4->text());
}

void TForm9::Button2Click()
{
    close();
}
