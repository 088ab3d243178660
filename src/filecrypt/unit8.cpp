#include "unit8.h"

#include "app/clickhandlers.h"
#include "app/dialogs.h"
#include "filecrypt/filecrypt.h"
#include "ui_unit8.h"

using namespace vanterel;
using namespace vanterel::gui;

TForm8::TForm8(QWidget *menu)
    : OperationWindow(menu, Qt::NonModal)
    , ui(std::make_unique<Ui::TForm8>())
{
    ui->setupUi(this);
    setUpOperation(*ui, { ui->Edit2, ui->Edit4 }, [this] { Button1Click(); });
    onClick(ui->Button3, this, &TForm8::Button3Click);
    onClick(ui->BitBtn1, this, &TForm8::BitBtn1Click);
    onClick(ui->BitBtn2, this, &TForm8::BitBtn2Click);
}

TForm8::~TForm8() = default;

void TForm8::Button1Click()
{
    openGate({ ui->Edit2, ui->Label5, ui->Label6, ui->BitBtn2, ui->Edit4, ui->Edit3, ui->BitBtn1,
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
    unlessBusy([this] {
        // An empty key has no schedule: refused before any file is touched.
        const ShiftTable table(ui->Edit3->text().toUtf8(), Direction::Decrypt);
        FileTransform job(ui->Edit2->text(), ui->Edit4->text());
        job.setSourceKind(SourceKind::RegularOnly);
        job.open();

        showStatus(QStringLiteral("Выполнение"));
        // The destination is left as it was when the pass fails: ready for another try.
        runFromStart(ui->Button3, [&] {
            const ProgressRun progress = showProgress(job.sourceSize());
            job.run(table, progress.hook());
        });
        showStatus(QStringLiteral("Успешно"));
        ui->Button3->show();
    });
}
