#include "unit7.h"

#include "app/clickhandlers.h"
#include "app/clipboard.h"
#include "app/designedlook.h"
#include "app/dialogs.h"
#include "app/filedrops.h"
#include "app/operationwindow.h"
#include "cipher/key.h"
#include "cipher/keylength.h"
#include "filecrypt/filecrypt.h"
#include "security/passwordfile.h"
#include "ui_unit7.h"

using namespace vanterel;
using namespace vanterel::gui;

TForm7 *Form7 = nullptr;

TForm7::TForm7(QWidget *menu)
    : SecondaryWindow(menu, Qt::NonModal)
    , ui(std::make_unique<Ui::TForm7>())
{
    ui->setupUi(this);
    m_progress = new ProgressStrip(this);
    acceptFileDrops(this, { ui->Edit2, ui->Edit4 });
    ui->Label3->setText(gateHint());
    applyDesignedLook(this);
    // The password box takes the typing first, whatever the tab order that follows.
    ui->Edit1->setFocus();
    onClick(ui->Button1, this, &TForm7::Button1Click);
    onReturn(ui->Edit1, this, &TForm7::Button1Click);
    onClick(ui->Button2, this, &TForm7::Button2Click);
    onClick(ui->Button3, this, &TForm7::Button3Click);
    onClick(ui->Button4, this, &TForm7::Button4Click);
    onClick(ui->Button5, this, &TForm7::Button5Click);
    onClick(ui->BitBtn1, this, &TForm7::BitBtn1Click);
    onClick(ui->BitBtn2, this, &TForm7::BitBtn2Click);
}

TForm7::~TForm7() = default;

void TForm7::Button1Click()
{
    if (!verifyPassword(ui->Edit1->text()))
        return;
    hideAll({ ui->Label2, ui->Label3, ui->Edit1, ui->Button1 });
    showAll({ ui->Edit2, ui->Label4, ui->Label5, ui->BitBtn1, ui->Edit3, ui->Label6, ui->BitBtn2,
        ui->Edit4, ui->Button3, ui->Label7, ui->Edit6 });
}

void TForm7::BitBtn1Click()
{
    browseInto(ui->Edit2, FileRole::Open);
}

void TForm7::BitBtn2Click()
{
    browseInto(ui->Edit4, FileRole::Save);
}

void TForm7::Button3Click()
{
    if (m_busy)
        return;
    BusyGuard busy(m_busy);
    ui->Button3->hide();
    setStatus(ui->Edit6, QStringLiteral("Подготовка"));
    try {
        const QString destination = ui->Edit4->text();
        const QString source = ui->Edit2->text();
        FileTransform job(source, destination);
        job.open();

        const KeyLength length = readKeyLength(ui->Edit3->text());
        if (length.correction)
            ui->Edit3->setText(*length.correction);
        VMAX = length.value;
        K0 = generateKey(VMAX);

        setStatus(ui->Edit6, QStringLiteral("Выполнение"));
        const ProgressRun progress(m_progress, job.sourceSize());
        job.run(ShiftTable(K0, Direction::Encrypt), progress.hook());
    } catch (...) {
        // Nothing was written: the window is ready for a corrected retry.
        ui->Button3->show();
        setStatus(ui->Edit6, QStringLiteral("Ожидание"));
        throw;
    }
    showAll({ ui->Label8, ui->Edit5, ui->Button5 });
    ui->Edit5->setText(QString::fromLatin1(K0));
    setStatus(ui->Edit6, QStringLiteral("Успешно"));
    ui->Button4->show();
}

void TForm7::Button4Click()
{
    hideAll({ ui->Edit5, ui->Button4, ui->Label8, ui->Button5 });
    ui->Button3->show();
}

void TForm7::Button5Click()
{
    copySecret(ui->Edit5->text());
    setStatus(ui->Edit6, QStringLiteral("Скопировано в буфер обмена"));
}

void TForm7::Button2Click()
{
    close();
}
