#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vanterel"));
    QWidget form;
    form.setWindowTitle(QStringLiteral("Vanterel 1.5"));
    form.setFixedSize(300, 400);
    form.show();
    return app.exec();
}
