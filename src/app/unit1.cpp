#include "unit1.h"

#include "app/clickhandlers.h"
#include "app/designedlook.h"
#include "app/programend.h"
#include "app/screenreader.h"
#include "installation.h"
#include "ui_unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHideEvent>
#include <QShowEvent>
#include <QWindow>

using namespace vanterel::gui;

TForm1::TForm1(QWidget *parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ui(std::make_unique<Ui::TForm1>())
{
    ui->setupUi(this);
    // The title carries the version the build was configured with.
    setWindowTitle(
        windowTitle() + QLatin1Char(' ') + QString::fromLatin1(vanterel::installation::version));
    applyDesignedLook(this);
    describeForScreenReaders(this, QStringLiteral("Главное меню Vanterel"));
    setFixedSize(300, 400);
    onClick(ui->Button1, this, &TForm1::Button1Click);
    onClick(ui->Button2, this, &TForm1::Button2Click);
    onClick(ui->Button3, this, &TForm1::Button3Click);
    onClick(ui->Button4, this, &TForm1::Button4Click);
    onClick(ui->Button5, this, &TForm1::Button5Click);
    onClick(ui->Button6, this, &TForm1::Button6Click);
    onClick(ui->Button7, this, &TForm1::Button7Click);
    pressButtonsOnEnter(this);
    ui->Button1->setFocus();
}

TForm1::~TForm1() = default;

void TForm1::open(WindowSlot *slot)
{
    // Made before the menu goes, so that it is centred on the menu where the user sees it.
    QWidget *window = slot->widget();
    hide();
    window->show();
    window->activateWindow();
}

void TForm1::Button1Click()
{
    open(m_windows.cryptFile);
}
void TForm1::Button2Click()
{
    open(m_windows.uncryptFile);
}
void TForm1::Button3Click()
{
    open(m_windows.about);
}
void TForm1::Button5Click()
{
    open(m_windows.password);
}
void TForm1::Button6Click()
{
    open(m_windows.cryptArchive);
}
void TForm1::Button7Click()
{
    open(m_windows.uncryptArchive);
}

void TForm1::Button4Click()
{
    close();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Closing the menu ends the program, once the user agrees to lose what would be lost; a
    // pass still running then stops at its next block.
    if (!quitRequested() && !mayEndProgram()) {
        event->ignore();
        return;
    }
    requestQuit();
    QCoreApplication::quit();
    QWidget::closeEvent(event);
}

void TForm1::hideEvent(QHideEvent *event)
{
    if (!event->spontaneous())
        m_place = geometry().topLeft(); // the client area: frames differ between managers
    QWidget::hideEvent(event);
}

void TForm1::showEvent(QShowEvent *event)
{
    // Named through the window itself, which tells the window manager the place is the
    // program's; a widget's move() to where it already is says nothing.
    if (m_place && !event->spontaneous() && windowHandle())
        windowHandle()->setPosition(*m_place);
    QWidget::showEvent(event);
}
