#include "unit10.h"

#include "app/clickhandlers.h"
#include "app/clipboard.h"
#include "app/dialogs.h"
#include "archive/archivewriter.h"
#include "cipher/key.h"
#include "fileio/fileio.h"
#include "fileio/outputfile.h"
#include "ui_unit10.h"

#include <QDir>

using namespace vanterel;
using namespace vanterel::gui;

TForm10::TForm10(QWidget *menu)
    : DesignedWindow(menu, Qt::ApplicationModal)
{
    setUpOperation(*ui,
        { { ui->Edit2, ui->BitBtn2, FileRole::Open },
            { ui->Edit3, ui->BitBtn3, FileRole::Save, Suggestion::Encrypted } },
        { ui->Edit2, ui->Edit3, ui->Edit4, ui->Label4, ui->Label5, ui->Label6, ui->Button3,
            ui->BitBtn2, ui->BitBtn3 },
        { { ui->Button3 }, { ui->Button4 } });
    markCopiesAsSecret(ui->Edit2); // the key
    onClicks(this,
        { { ui->Button3, &TForm10::Button3Click }, { ui->BitBtn1, &TForm10::BitBtn1Click },
            { ui->Button4, &TForm10::Button4Click }, { ui->BitBtn4, &TForm10::BitBtn4Click },
            { ui->Button5, &TForm10::Button5Click } });
    setUpKeyLength(ui->Edit4, ui->Label9);
}

TForm10::~TForm10() = default;

std::unique_ptr<QFile> TForm10::openSource()
{
    return aboutBox(ui->Edit2, [this] {
        const QString source = typedSource();
        refuseSameFile(PATHTO, source, QStringLiteral("Исходный файл — это сам архив"));
        auto file = std::make_unique<QFile>(source);
        openForReading(*file, SourceKind::RegularOnly);
        return file;
    });
}

void TForm10::appendMember(QFile &source)
{
    showStatus(QStringLiteral("Выполнение"));
    const ProgressRun progress = showProgress(source.size());
    runBesideEvents(
        [&](const ProgressHook &hook) {
            m_writer->appendMember(source, ShiftTable(K0, Direction::Encrypt), hook);
        },
        progress.hook());
}

void TForm10::showChoice()
{
    hideAll({ ui->Edit2, ui->Edit3, ui->Edit4, ui->Label4, ui->Label5, ui->Label6, ui->Button3,
        ui->Button4 });
    ui->BitBtn1->show();
    hideAll({ ui->BitBtn2, ui->BitBtn3 });
    ui->BitBtn4->show();
    ui->BitBtn1->setFocus();
}

void TForm10::Button3Click()
{
    unlessBusy([this] {
        const std::optional<QString> archivePath = destinationToWrite(ui->Edit3, typedSource());
        if (!archivePath)
            return;
        const auto start = [this, &archivePath] {
            showStatus(QStringLiteral("Подготовка"));
            VMAX = readKeyLengthBox();
            K0 = generateKey(VMAX);

            PATHTO = *archivePath;
            if (PATHTO.isEmpty())
                throw BoxError(QStringLiteral("Не указан путь архива"), ui->Edit3);
            // The source is opened first, so that a missing source leaves a file at the
            // archive path untouched.
            const std::unique_ptr<QFile> source = openSource();

            // The archive grows in its temporary file until it is finished: a file already at
            // the archive path stays as it was until the key is shown.
            auto archive = std::make_unique<OutputFile>(PATHTO);
            aboutBox(ui->Edit3, [&] { archive->open(QStringLiteral("Не удалось создать архив")); });
            m_archive = std::move(archive);
            m_writer = std::make_unique<ArchiveWriter>(*m_archive);
            m_writer->setReadAhead(true); // the helper thread reads and transforms, nothing more
            appendMember(*source);
        };
        runFromStart(ui->Button3, start, [this] {
            m_writer.reset();
            m_archive.reset();
        });
        showStatus(QStringLiteral("Успешно"));
        showChoice();
    });
}

void TForm10::BitBtn1Click()
{
    ui->BitBtn4->hide();
    showAll({ ui->Edit2, ui->Label4, ui->BitBtn2, ui->Button4 });
    ui->BitBtn1->hide();
    ui->Button4->setEnabled(true);
    // The box still holds the last file added: selected, the next name typed replaces it.
    retypeIn(ui->Edit2);
}

void TForm10::Button4Click()
{
    if (!m_writer)
        return;
    unlessBusy([this] {
        // Stays visible while its pass runs, but cannot start a second one.
        ui->Button4->setEnabled(false);
        try {
            appendMember(*openSource());
        } catch (const BoxError &) {
            // The file named cannot be added: the step waits for another name.
            ui->Button4->setEnabled(true);
            showStatus(QStringLiteral("Файл не добавлен"));
            throw;
        } catch (...) {
            // The archive was cut back to its last whole member, which is in whole: add
            // another file or finish. The status names what failed; the error says why.
            ui->Button4->setEnabled(true);
            showStatus(QStringLiteral("Файл не добавлен"));
            showChoice();
            throw;
        }
        ui->Button4->setEnabled(true);
        showStatus(QStringLiteral("Успешно"));
        ui->Button4->hide();
        showAll({ ui->BitBtn1, ui->BitBtn4 });
        hideAll({ ui->BitBtn2, ui->Edit2, ui->Label4 });
        ui->BitBtn1->setFocus();
    });
}

void TForm10::BitBtn4Click()
{
    if (!m_writer)
        return;
    unlessBusy([this] {
        try {
            // The key is shown only for an archive that stands at its path.
            runBesideEvents(
                [this](const ProgressHook &) {
                    m_archive->commit(QStringLiteral("Не удалось сохранить архив"));
                },
                drainingEvents());
        } catch (...) {
            // The archive is gone with its temporary file: the window starts over, and the
            // key that would open it goes too.
            m_writer.reset();
            m_archive.reset();
            K0.clear();
            hideAll({ ui->BitBtn1, ui->BitBtn4 });
            showAll({ ui->Edit2, ui->Edit3, ui->Edit4, ui->Label4, ui->Label5, ui->Label6,
                ui->Button3, ui->BitBtn2, ui->BitBtn3 });
            showStatus(QStringLiteral("Ожидание"));
            ui->Button3->setFocus();
            throw;
        }
        showFinished();
    });
}

void TForm10::showFinished()
{
    hideAll({ ui->BitBtn4, ui->BitBtn1, ui->Label7, ui->Edit6 });
    showAll({ ui->Label8, ui->Edit2 });
    ui->Edit2->setReadOnly(true); // the only copy of the key: not to be edited by accident
    ui->Edit2->setAccessibleName(QStringLiteral("Ваш ключ")); // no longer the source's path
    showNewKey(ui->Edit2, ui->Label8->text(), QString::fromLatin1(K0));
    ui->Button5->show();
    ui->Button5->setFocus();
    m_writer.reset();
    m_archive.reset();
}

QStringList TForm10::lostOnEnd() const
{
    QStringList lost = OperationWindow::lostOnEnd();
    if (m_writer)
        lost.append(QStringLiteral("«%1»: архив «%2» не закончен, и его ключ ещё не показан; "
                                   "архив не будет записан")
                        .arg(title(), QDir::toNativeSeparators(PATHTO)));
    return lost;
}

bool TForm10::canShowKey() const
{
    return m_writer && !isBusy();
}

void TForm10::showKey()
{
    showInsteadOfMenu();
    runHandler([this] { BitBtn4Click(); });
}

void TForm10::Button5Click()
{
    copySecret(ui->Edit2->text());
}
