#include "unit2.h"

#include "app/clickhandlers.h"
#include "app/designedlook.h"
#include "app/screenreader.h"
#include "installation.h"
#include "ui_unit2.h"

#include <QKeyEvent>
#include <QScrollBar>

using namespace vanterel::gui;

namespace {

// Left and Right scroll a list sideways by a step, as its scroll bar's arrows do.
class SidewaysKeys : public QObject {
    Q_OBJECT
public:
    explicit SidewaysKeys(QAbstractScrollArea *list)
        : QObject(list)
        , m_bar(list->horizontalScrollBar())
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Left || key == Qt::Key_Right) {
                m_bar->triggerAction(key == Qt::Key_Left ? QAbstractSlider::SliderSingleStepSub
                                                         : QAbstractSlider::SliderSingleStepAdd);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QScrollBar *m_bar;
};

} // namespace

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
    // Reached by the keyboard, the list stands on its first line, which a screen reader then
    // reads; Left and Right scroll its long lines sideways, which a one-column list would not.
    ui->ListBox1->setCurrentRow(0);
    ui->ListBox1->installEventFilter(new SidewaysKeys(ui->ListBox1));
    onClick(ui->Button1, this, &TForm2::Button1Click);
    pressButtonsOnEnter(this);
    ui->Button1->setFocus(); // the tab order begins with "Назад"
}

// Defined here because ui_unit2.h completes Ui::TForm2, which the header only declares.
TForm2::~TForm2() = default;

void TForm2::Button1Click()
{
    close();
}

#include "unit2.moc"
