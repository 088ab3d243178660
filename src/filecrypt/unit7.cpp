#include "unit7.h"

#include "app/clickhandlers.h"
#include "app/clipboard.h"
#include "app/dialogs.h"
#include "cipher/key.h"
#include "filecrypt/transformboxes.h"
#include "ui_unit7.h"

using namespace vanterel;
using namespace vanterel::gui;

TForm7::TForm7(QWidget *menu)
    : DesignedWindow(menu, Qt::NonModal)
{
    setUpOperation(*ui,
        { { ui->Edit2, ui->BitBtn1, FileRole::Open },
            { ui->Edit4, ui->BitBtn2, FileRole::Save, Suggestion::Encrypted } },
        { ui->Edit2, ui->Label4, ui->Label5, ui->BitBtn1, ui->Edit3, ui->Label6, ui->BitBtn2,
            ui->Edit4, ui->Button3 },
        { { ui->Button3 } });
    markCopiesAsSecret(ui->Edit5); // the key
    // After a pass the key is shown once, and the next file waits until the user has it.
    acceptHandedFiles(
        ui->Button3, QStringLiteral("нажмите «Ok» рядом с ключом, когда сохраните его"));
    onClicks(this,
        { { ui->Button3, &TForm7::Button3Click }, { ui->Button4, &TForm7::Button4Click },
            { ui->Button5, &TForm7::Button5Click } });
    setUpKeyLength(ui->Edit3, ui->Label9);
}

TForm7::~TForm7() = default;

void TForm7::Button3Click()
{
    unlessBusy([this] {
        const QString source = typedSource();
        const std::optional<QString> destination = destinationToWrite(ui->Edit4, source);
        if (!destination)
            return;
        // Nothing is written before the pass ends: a failure leaves the window ready for a
        // corrected retry.
        runFromStart(ui->Button3, [&] {
            showStatus(QStringLiteral("Подготовка"));
            FileTransform job(source, *destination);
            job.setSourceKind(SourceKind::RegularOnly);
            job.setReadAhead(true); // the helper thread reads and transforms, nothing more
            openInBoxes(job, ui->Edit2, ui->Edit4);

            VMAX = readKeyLengthBox();
            K0 = generateKey(VMAX);

            showStatus(QStringLiteral("Выполнение"));
            const ProgressRun progress = showProgress(job.sourceSize());
            runBesideEvents(
                [&](const ProgressHook &hook) {
                    job.run(ShiftTable(K0, Direction::Encrypt), hook);
                },
                progress.hook());
        });
        showAll({ ui->Label8, ui->Edit5, ui->Button5 });
        showStatus(QStringLiteral("Успешно"));
        showNewKey(ui->Edit5, ui->Label8->text(), QString::fromLatin1(K0));
        ui->Button4->show();
        ui->Button5->setFocus(); // the key is shown once: copying it comes next
    });
}

void TForm7::Button4Click()
{
    hideAll({ ui->Edit5, ui->Button4, ui->Label8, ui->Button5 });
    showStatus(QStringLiteral("Ожидание"));
    ui->Button3->show();
    ui->Button3->setFocus();
}

void TForm7::Button5Click()
{
    copySecret(ui->Edit5->text());
    showStatus(QStringLiteral("Скопировано в буфер обмена"));
}
