#include "unit11.h"

#include "app/clickhandlers.h"
#include "app/designedlook.h"
#include "app/dialogs.h"
#include "archive/archivereader.h"
#include "cipher/error.h"
#include "cipher/fileio.h"
#include "ui_unit11.h"

#include <QFile>

using namespace vanterel;
using namespace vanterel::gui;

TForm11::TForm11(QWidget *menu)
    : OperationWindow(menu, Qt::ApplicationModal)
    , ui(std::make_unique<Ui::TForm11>())
{
    ui->setupUi(this);
    setUpOperation(*ui, { ui->Edit2, ui->Edit5 }, [this] { Button1Click(); });
    onClick(ui->Button3, this, &TForm11::Button3Click);
    onClick(ui->Button4, this, &TForm11::Button4Click);
    onClick(ui->BitBtn2, this, &TForm11::BitBtn2Click);
}

TForm11::~TForm11() = default;

void TForm11::Button1Click()
{
    DELTA = 1;
    openGate({ ui->Label5, ui->Edit2, ui->BitBtn2, ui->Button3, ui->Label7, ui->Edit6 });
}

void TForm11::BitBtn2Click()
{
    browseInto(ui->Edit2, FileRole::Open);
}

void TForm11::Button3Click()
{
    unlessBusy([this] {
        BoundaryTable A;
        // Nothing is opened for extraction when the scan fails: the user may pick another file.
        runFromStart(ui->Button3, [&] {
            showStatus(QStringLiteral("Подготовка"));
            PATHTO = ui->Edit2->text();
            if (PATHTO.isEmpty())
                throw Error(QStringLiteral("Не указан путь архива"));
            QFile archive(PATHTO);
            openForReading(archive, SourceKind::RegularOnly);
            const ProgressRun progress = showProgress(archive.size());
            A = scanArchive(archive, progress.hook());
        });
        if (A.isEmpty()) {
            showStatus(QStringLiteral("Архив не найден"));
            ui->Button3->show();
            return;
        }
        m_reader = std::make_unique<ArchiveReader>(PATHTO, std::move(A));
        DELTA = 1;
        setFittedText(ui->Edit4, QString::number(DELTA));
        showStatus(QStringLiteral("Ожидание ответа"));
        showAll({ ui->Label4, ui->Edit4, ui->Edit5, ui->Button4 });
        hideAll({ ui->Edit2, ui->BitBtn2 });
        showAll({ ui->Label8, ui->Edit7 });
    });
}

void TForm11::Button4Click()
{
    if (!m_reader)
        return;
    unlessBusy([this] {
        // An empty key has no schedule: refused before the member's file is created.
        const ShiftTable table(ui->Edit7->text().toUtf8(), Direction::Decrypt);
        ui->Button4->setEnabled(false);
        try {
            showStatus(QStringLiteral("Выполнение"));
            const ProgressRun progress = showProgress(m_reader->table().memberLength(DELTA));
            m_reader->extractMember(DELTA, ui->Edit5->text(), table, progress.hook());
        } catch (const Cancelled &) {
            // Cancelled: no member file was left behind; the same member comes next.
            ui->Button4->setEnabled(true);
            showStatus(QStringLiteral("Ожидание"));
            throw;
        } catch (...) {
            // The member's file was not written: the window waits for the same member again.
            ui->Button4->setEnabled(true);
            showStatus(QStringLiteral("Ожидание ответа"));
            throw;
        }
        ui->Button4->setEnabled(true);
        if (DELTA < m_reader->memberCount()) {
            ++DELTA;
            setFittedText(ui->Edit4, QString::number(DELTA));
            showStatus(QStringLiteral("Ожидание ответа"));
            return;
        }
        hideAll({ ui->Label4, ui->Edit4, ui->Edit5, ui->Button4, ui->Edit7, ui->Label8 });
        ui->Label9->show();
        showStatus(QStringLiteral("Успешно"));
        m_reader->close();
    });
}
