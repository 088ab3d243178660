// Not a test: draws the program's pictures at twice their designed size, in the look of the
// designed ones, for screens at 200 %: draw_pictures OUTPUT_DIR writes background@2x.png and
// browse@2x.png. The toolkit picks a name@2x.png beside name.png on its own.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int scale = 2;

QImage canvas(int width, int height)
{
    QImage image(width * scale, height * scale, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void begin(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    painter.setPen(Qt::NoPen);
}

// A light blue gradient with three thin diagonal lines and a padlock at the top.
QImage background()
{
    QImage image = canvas(302, 400);
    QPainter painter(&image);
    begin(painter);
    QLinearGradient sky(0, 0, 0, 400);
    sky.setColorAt(0, QColor(214, 228, 240));
    sky.setColorAt(1, QColor(251, 253, 255));
    painter.fillRect(QRectF(0, 0, 302, 400), sky);
    painter.setPen(QPen(QColor(197, 214, 230), 1.5));
    for (const qreal at : { 362.5, 402.5, 442.5 })
        painter.drawLine(QPointF(-2, at), QPointF(at, -2));

    const QColor lock(74, 111, 147);
    QPainterPath shackle;
    shackle.addEllipse(QPointF(150, 39), 20.5, 20.5);
    QPainterPath neck;
    neck.addRect(QRectF(129.5, 39, 41, 5));
    QPainterPath inside;
    inside.addEllipse(QPointF(150, 39), 12.5, 12.5);
    QPainterPath lower;
    lower.addRect(QRectF(100, 39, 100, 50));
    painter.fillPath(shackle.united(neck).subtracted(inside.subtracted(lower)), lock);
    QPainterPath body;
    body.addRoundedRect(QRectF(124, 42, 53, 45), 6, 6);
    painter.fillPath(body, lock);

    QPainterPath keyhole;
    keyhole.addEllipse(QPointF(150.5, 59.5), 6.5, 6.5);
    QPainterPath slot;
    slot.addPolygon(
        QPolygonF({ QPointF(147, 62), QPointF(154, 62), QPointF(156, 77), QPointF(145, 77) }));
    painter.fillPath(keyhole.united(slot), QColor(251, 253, 255));
    return image;
}

// A yellow folder: its tab, its back and its front leaning to the left.
QImage browse()
{
    QImage image = canvas(24, 24);
    QPainter painter(&image);
    begin(painter);
    painter.setBrush(QColor(201, 138, 27));
    painter.drawRoundedRect(QRectF(2.5, 5, 9, 4), 1.5, 1.5);
    painter.setBrush(QColor(232, 169, 48));
    painter.drawRoundedRect(QRectF(2, 7, 21, 14), 1.5, 1.5);
    painter.setBrush(QColor(246, 198, 91));
    painter.drawPolygon(
        QPolygonF({ QPointF(4, 11), QPointF(24, 11), QPointF(22, 21), QPointF(2, 21) }));
    return image;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: draw_pictures OUTPUT_DIR");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    const bool saved = background().save(out.filePath(QStringLiteral("background@2x.png")))
        && browse().save(out.filePath(QStringLiteral("browse@2x.png")));
    return saved ? 0 : 1;
}
