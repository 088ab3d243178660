#include "unit8.h"

#include "app/clickhandlers.h"
#include "app/clipboard.h"
#include "app/dialogs.h"
#include "app/keybox.h"
#include "filecrypt/transformboxes.h"
#include "ui_unit8.h"

using namespace vanterel;
using namespace vanterel::gui;

TForm8::TForm8(QWidget *menu)
    : DesignedWindow(menu, Qt::NonModal)
{
    setUpOperation(*ui,
        { { ui->Edit2, ui->BitBtn2, FileRole::Open },
            { ui->Edit4, ui->BitBtn1, FileRole::Save, Suggestion::Decrypted } },
        { ui->Edit2, ui->Label5, ui->Label6, ui->BitBtn2, ui->Edit4, ui->Edit3, ui->BitBtn1,
            ui->Button3, ui->Label4 },
        // The key box ends the tab order, the destination the window's layout: Enter in either
        // starts once the other is filled.
        { { ui->Button3, { ui->Edit4, ui->Edit3 } } });
    markCopiesAsSecret(ui->Edit3); // the key
    readAsKey(ui->Edit3);
    acceptHandedFiles(ui->Button3);
    onClick(ui->Button3, this, &TForm8::Button3Click);
}

TForm8::~TForm8() = default;

void TForm8::Button3Click()
{
    unlessBusy([this] {
        const bool startHadFocus = ui->Button3->hasFocus();
        // An empty key has no schedule: refused before any file is touched.
        const ShiftTable table = aboutBox(ui->Edit3,
            [this] { return ShiftTable(ui->Edit3->text().toUtf8(), Direction::Decrypt); });
        const QString source = typedSource();
        const std::optional<QString> destination = destinationToWrite(ui->Edit4, source);
        if (!destination)
            return;
        FileTransform job(source, *destination);
        job.setSourceKind(SourceKind::RegularOnly);
        job.setReadAhead(true); // the helper thread reads and transforms, nothing more
        openInBoxes(job, ui->Edit2, ui->Edit4);

        showStatus(QStringLiteral("Выполнение"));
        // The destination is left as it was when the pass fails: ready for another try.
        runFromStart(ui->Button3, [&] {
            const ProgressRun progress = showProgress(job.sourceSize());
            runBesideEvents(
                [&](const ProgressHook &hook) { job.run(table, hook); }, progress.hook());
        });
        showStatus(QStringLiteral("Успешно"));
        ui->Button3->show();
        if (startHadFocus)
            ui->Button3->setFocus();
    });
}
