#include "unit8.h"

#include "app/clickhandlers.h"
#include "app/designedlook.h"
#include "app/dialogs.h"
#include "app/filedrops.h"
#include "app/operationwindow.h"
#include "filecrypt/filecrypt.h"
#include "security/passwordfile.h"
#include "ui_unit8.h"

using namespace vanterel;
using namespace vanterel::gui;

TForm8 *Form8 = nullptr;

TForm8::TForm8(QWidget *menu)
    : SecondaryWindow(menu, Qt::NonModal)
    , ui(std::make_unique<Ui::TForm8>())
{
    ui->setupUi(this);
    m_progress = new ProgressStrip(this);
    acceptFileDrops(this, { ui->Edit2, ui->Edit4 });
    ui->Label3->setText(gateHint());
    applyDesignedLook(this);
    // The password box takes the typing first, whatever the tab order that follows.
    ui->Edit1->setFocus();
    onClick(ui->Button1, this, &TForm8::Button1Click);
    onReturn(ui->Edit1, this, &TForm8::Button1Click);
    onClick(ui->Button2, this, &TForm8::Button2Click);
    onClick(ui->Button3, this, &TForm8::Button3Click);
    onClick(ui->BitBtn1, this, &TForm8::BitBtn1Click);
    onClick(ui->BitBtn2, this, &TForm8::BitBtn2Click);
}

TForm8::~TForm8() = default;

void TForm8::Button1Click()
{
    if (!verifyPassword(ui->Edit1->text()))
        return;
    hideAll({ ui->Label2, ui->Label3, ui->Edit1, ui->Button1 });
    showAll({ ui->Edit2, ui->Label5, ui->Label6, ui->BitBtn2, ui->Edit4, ui->Edit3, ui->BitBtn1,
        ui->Button3, ui->Label7, ui->Edit6, ui->Label4 });
}

void TForm8::BitBtn2Click()
{
    browseInto(ui->Edit2, FileRole::Open);
}

void TForm8::BitBtn1Click()
{
    browseInto(ui->Edit4, FileRole::Save);
}

void TForm8::Button3Click()
{
    if (m_busy)
        return;
    BusyGuard busy(m_busy);
    // An empty key has no schedule: refused before any file is touched.
    const ShiftTable table(ui->Edit3->text().toUtf8(), Direction::Decrypt);
    FileTransform job(ui->Edit2->text(), ui->Edit4->text());
    job.open();

    setStatus(ui->Edit6, QStringLiteral("Выполнение"));
    ui->Button3->hide();
    try {
        const ProgressRun progress(m_progress, job.sourceSize());
        job.run(table, progress.hook());
    } catch (...) {
        // The destination was left as it was: ready for another try.
        setStatus(ui->Edit6, QStringLiteral("Ожидание"));
        ui->Button3->show();
        throw;
    }
    setStatus(ui->Edit6, QStringLiteral("Успешно"));
    ui->Button3->show();
}

void TForm8::Button2Click()
{
    close();
}
