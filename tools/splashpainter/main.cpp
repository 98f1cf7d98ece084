#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <cmath>

namespace {

// Three overlapping rounded "speech" discs: people talking in one meeting.
void paintMark(QPainter &p, QPointF centre, double r)
{
    const QColor colours[] = {QColor(0x1f, 0x6f, 0xd1), QColor(0x2b, 0xb6, 0x73),
                              QColor(0xf5, 0x9e, 0x0b)};
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 3; ++i) {
        const double angle = -pi / 2 + i * 2 * pi / 3;
        const QPointF c = centre + QPointF(std::cos(angle), std::sin(angle)) * r * 0.55;
        QColor fill = colours[i];
        fill.setAlphaF(0.85);
        p.setBrush(fill);
        p.setPen(Qt::NoPen);
        p.drawEllipse(c, r * 0.62, r * 0.62);
    }
    p.setBrush(Qt::white);
    p.drawEllipse(centre, r * 0.28, r * 0.28);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        QTextStream(stderr) << "usage: splashpainter <output.png> [width height]\n";
        return 2;
    }
    const int width = args.size() >= 4 ? args.at(2).toInt() : 720;
    const int height = args.size() >= 4 ? args.at(3).toInt() : 1280;
    if (width < 64 || height < 64 || width > 4096 || height > 4096) {
        QTextStream(stderr) << "size out of range\n";
        return 2;
    }

    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0xff, 0xff, 0xff));
    sky.setColorAt(1, QColor(0xe3, 0xee, 0xfb));
    p.fillRect(image.rect(), sky);

    const double unit = std::min(width, height) / 720.0;
    const QPointF centre(width / 2.0, height * 0.42);
    QRadialGradient glow(centre, 260 * unit);
    glow.setColorAt(0, QColor(0x1f, 0x6f, 0xd1, 40));
    glow.setColorAt(1, QColor(0x1f, 0x6f, 0xd1, 0));
    p.fillRect(image.rect(), glow);
    paintMark(p, centre, 150 * unit);

    QFont title(QStringLiteral("DejaVu Sans"));
    title.setPixelSize(int(64 * unit));
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0x12, 0x2b, 0x4a));
    const QRectF titleBox(0, centre.y() + 200 * unit, width, 90 * unit);
    p.drawText(titleBox, Qt::AlignCenter, QStringLiteral("Tivora"));

    QFont line(QStringLiteral("DejaVu Sans"));
    line.setPixelSize(int(30 * unit));
    p.setFont(line);
    p.setPen(QColor(0x4a, 0x5f, 0x7a));
    p.drawText(QRectF(0, titleBox.bottom(), width, 50 * unit), Qt::AlignCenter,
               QStringLiteral("Web meetings on the go"));
    p.end();

    if (!image.save(args.at(1), "PNG")) {
        QTextStream(stderr) << "cannot write " << args.at(1) << "\n";
        return 1;
    }
    return 0;
}
