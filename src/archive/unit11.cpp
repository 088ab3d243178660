#include "unit11.h"

#include "app/announcer.h"
#include "app/clickhandlers.h"
#include "app/clipboard.h"
#include "app/designedlook.h"
#include "app/dialogs.h"
#include "app/keybox.h"
#include "archive/archivereader.h"
#include "fileio/fileio.h"
#include "ui_unit11.h"

using namespace vanterel;
using namespace vanterel::gui;

TForm11::TForm11(QWidget *menu)
    : DesignedWindow(menu, Qt::ApplicationModal)
{
    setUpOperation(*ui,
        { { ui->Edit2, ui->BitBtn2, FileRole::Open }, { ui->Edit5, nullptr, FileRole::Save } },
        { ui->Label5, ui->Edit2, ui->BitBtn2, ui->Button3 },
        // The name box is all there is to fill for the members after the first.
        { { ui->Button3 }, { ui->Button4, { ui->Edit5, ui->Edit7 } } });
    markCopiesAsSecret(ui->Edit7); // the key
    readAsKey(ui->Edit7);
    onClicks(
        this, { { ui->Button3, &TForm11::Button3Click }, { ui->Button4, &TForm11::Button4Click } });
}

TForm11::~TForm11() = default;

void TForm11::Button3Click()
{
    unlessBusy([this] {
        // Only the first member is looked for now; each further one is found when the one
        // before it has been extracted, so that no archive needs more memory than another.
        std::unique_ptr<ArchiveReader> reader;
        bool found = false;
        // Nothing is opened for extraction when the scan fails: the user may pick another file.
        runFromStart(ui->Button3, [&] {
            showStatus(QStringLiteral("Подготовка"));
            PATHTO = typedSource();
            if (PATHTO.isEmpty())
                throw BoxError(QStringLiteral("Не указан путь архива"), ui->Edit2);
            reader = std::make_unique<ArchiveReader>(PATHTO, SourceKind::RegularOnly);
            reader->setReadAhead(true); // the helper thread reads and transforms, nothing more
            aboutBox(ui->Edit2, [&] { reader->open(); });
            const ProgressRun progress = showProgress(reader->size());
            runBesideEvents(
                [&](const ProgressHook &hook) { found = reader->findNext(hook); }, progress.hook());
            reader->close();
        });
        if (!found) {
            showStatus(QStringLiteral("Архив не найден"));
            ui->Button3->show();
            retypeIn(ui->Edit2);
            return;
        }
        m_reader = std::move(reader);
        m_written = false;
        DELTA = 1;
        setFittedText(ui->Edit4, QString::number(DELTA));
        showStatus(QStringLiteral("Ожидание ответа"));
        announce(this, ui->Label4->text() + u' ' + ui->Edit4->text());
        showAll({ ui->Label4, ui->Edit4, ui->Edit5, ui->Button4 });
        hideAll({ ui->Edit2, ui->BitBtn2 });
        showAll({ ui->Label8, ui->Edit7 });
        ui->Edit7->setFocus();
    });
}

void TForm11::Button4Click()
{
    if (!m_reader)
        return;
    unlessBusy([this] {
        if (!m_written) {
            if (!extractMember())
                return;
            m_written = true;
        }
        // Whether another member follows: the archive is scanned on to the next marker. A
        // failed or cancelled look leaves the member written; the next click only looks again.
        bool another = false;
        try {
            m_reader->open();
            const ProgressRun progress
                = showProgress(m_reader->size() - m_reader->member().markerEnd);
            runBesideEvents([&](const ProgressHook &hook) { another = m_reader->findNext(hook); },
                progress.hook());
        } catch (...) {
            showStatus(QStringLiteral("Ожидание ответа"));
            throw;
        }
        m_written = false;
        if (another) {
            ++DELTA;
            setFittedText(ui->Edit4, QString::number(DELTA));
            showStatus(QStringLiteral("Ожидание ответа"));
            announce(this, ui->Label4->text() + u' ' + ui->Edit4->text());
            // The last member's name, selected: typing replaces it, Enter keeps it.
            retypeIn(ui->Edit5);
            return;
        }
        hideAll({ ui->Label4, ui->Edit4, ui->Edit5, ui->Button4, ui->Edit7, ui->Label8 });
        ui->Label9->show();
        ui->Button2->setFocus();
        showStatus(QStringLiteral("Успешно"));
        m_reader->close();
    });
}

bool TForm11::extractMember()
{
    // An empty key has no schedule: refused before the member's file is created.
    const ShiftTable table = aboutBox(
        ui->Edit7, [this] { return ShiftTable(ui->Edit7->text().toUtf8(), Direction::Decrypt); });
    const std::optional<QString> path
        = destinationToWrite(ui->Edit5, PATHTO, QStringLiteral("Ожидание ответа"));
    if (!path)
        return false;
    ui->Button4->setEnabled(false);
    try {
        showStatus(QStringLiteral("Выполнение"));
        const ArchiveMember &member = m_reader->member();
        const qint64 length = member.checkedLength(m_reader->path());
        const std::unique_ptr<OutputFile> file
            = aboutBox(ui->Edit5, [&] { return m_reader->memberFile(member, *path); });
        const ProgressRun progress = showProgress(length);
        runBesideEvents(
            [&](const ProgressHook &hook) { m_reader->extractMember(member, *file, table, hook); },
            progress.hook());
    } catch (...) {
        // Failed or cancelled, the member's file was not written: the window waits for the
        // same member again.
        ui->Button4->setEnabled(true);
        showStatus(QStringLiteral("Ожидание ответа"));
        throw;
    }
    ui->Button4->setEnabled(true);
    return true;
}
