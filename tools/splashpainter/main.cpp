// Draws the service's logo and the splash picture the client carries as resources, so that the
// splash shows the very mark every screen shows:
//   splashpainter logo <Verdana-Bold.ttf> <logo_large.svg> <logo_medium.svg>
//   splashpainter splash <logo.svg> <Verdana-Regular.ttf> <splash.png> [width height]
// The logo's word is written as outlines of the shipped Verdana Bold, so that no machine draws
// it with another face, and its picture ends where the drawing does, so that a centred logo
// looks centred.
#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cmath>

namespace {

const char *const WORD = "Tivora";
const char *const TAGLINE = "Web meetings on the go";
const char *const INK = "#14508a";

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

QString loadFamily(const QString &file)
{
    const int id = QFontDatabase::addApplicationFont(file);
    const QStringList families =
        id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
    if (families.isEmpty()) {
        err() << "cannot load the font " << file << "\n";
        return {};
    }
    return families.first();
}

QString number(qreal value)
{
    return QString::number(std::round(value * 100) / 100, 'f', 2)
        .remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

QString svgPath(const QPainterPath &path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += (d.isEmpty() ? QStringLiteral("M%1 %2") : QStringLiteral("ZM%1 %2"))
                     .arg(number(e.x), number(e.y));
        } else if (e.isLineTo()) {
            d += QStringLiteral("L%1 %2").arg(number(e.x), number(e.y));
        } else if (e.isCurveTo()) {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x),
                          number(end.y));
            i += 2;
        }
    }
    return d + QLatin1Char('Z');
}

// The mark (a rounded square with a white "T" and an amber dot) of side `side`, a margin of an
// eighth of it, and the word beside it; the picture ends one margin after the word's last ink.
QString logoSvg(const QString &family, qreal side)
{
    const qreal margin = side / 8;
    const qreal height = side + 2 * margin;
    QFont font(family);
    font.setPixelSize(qRound(side * 2 / 3));
    font.setBold(true);
    QPainterPath word;
    word.addText(0, 0, font, QString::fromLatin1(WORD));
    const QRectF ink = word.boundingRect();
    // The word's ink is centred on the mark's height, and starts a fifth of the side after it.
    word.translate(margin + side * 1.1875 - ink.left(), height / 2 - ink.center().y());
    const qreal width = word.boundingRect().right() + margin;

    const auto n = [](qreal v) { return number(v); };
    QString svg;
    QTextStream out(&svg);
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << n(width) << "\" height=\""
        << n(height) << "\" viewBox=\"0 0 " << n(width) << ' ' << n(height) << "\">\n"
        << "  <!-- drawn by tools/splashpainter; the word is outlines of the shipped Verdana "
           "Bold -->\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"mark\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">\n"
        << "      <stop offset=\"0\" stop-color=\"#2f80c8\"/>\n"
        << "      <stop offset=\"1\" stop-color=\"#14508a\"/>\n"
        << "    </linearGradient>\n"
        << "  </defs>\n";
    const qreal s = side / 96;
    out << "  <rect x=\"" << n(margin) << "\" y=\"" << n(margin) << "\" width=\"" << n(side)
        << "\" height=\"" << n(side) << "\" rx=\"" << n(21.1 * s) << "\" fill=\"url(#mark)\"/>\n";
    out << "  <rect x=\"" << n(margin + 19.2 * s) << "\" y=\"" << n(margin + 19.2 * s)
        << "\" width=\"" << n(57.6 * s) << "\" height=\"" << n(13.4 * s) << "\" rx=\"" << n(4.8 * s)
        << "\" fill=\"#ffffff\"/>\n";
    out << "  <rect x=\"" << n(margin + 41.3 * s) << "\" y=\"" << n(margin + 19.2 * s)
        << "\" width=\"" << n(13.4 * s) << "\" height=\"" << n(57.6 * s) << "\" rx=\"" << n(4.8 * s)
        << "\" fill=\"#ffffff\"/>\n";
    out << "  <circle cx=\"" << n(margin + 76.8 * s) << "\" cy=\"" << n(margin + 76.8 * s)
        << "\" r=\"" << n(9.6 * s) << "\" fill=\"#f5a623\"/>\n";
    out << "  <path fill=\"" << INK << "\" d=\"" << svgPath(word) << "\"/>\n";
    out << "</svg>\n";
    return svg;
}

bool writeText(const QString &file, const QString &text)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(text.toUtf8()) < 0) {
        err() << "cannot write " << file << "\n";
        return false;
    }
    return true;
}

int paintLogos(const QStringList &args)
{
    const QString family = loadFamily(args.at(2));
    if (family.isEmpty()) {
        return 1;
    }
    return writeText(args.at(3), logoSvg(family, 96)) && writeText(args.at(4), logoSvg(family, 64))
               ? 0
               : 1;
}

int paintSplash(const QStringList &args)
{
    QSvgRenderer logo(args.at(2));
    if (!logo.isValid()) {
        err() << "cannot read the logo " << args.at(2) << "\n";
        return 1;
    }
    const QString family = loadFamily(args.at(3));
    if (family.isEmpty()) {
        return 1;
    }
    const int width = args.size() >= 7 ? args.at(5).toInt() : 720;
    const int height = args.size() >= 7 ? args.at(6).toInt() : 1280;
    if (width < 64 || height < 64 || width > 4096 || height > 4096) {
        err() << "size out of range\n";
        return 2;
    }

    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The login selection screen's own background, so that the splash gives way to it softly.
    QLinearGradient sky(0, 0, 0, height);
    sky.setColorAt(0, QColor(0xff, 0xff, 0xff));
    sky.setColorAt(1, QColor(0xdf, 0xea, 0xf6));
    p.fillRect(image.rect(), sky);

    // The logo at most 80 % of the narrower side wide, centred a little above the middle.
    const QSizeF natural = logo.viewBoxF().size();
    const qreal logoWidth = std::min<qreal>(std::min(width, height) * 0.8, natural.width() * 2);
    const QSizeF size(logoWidth, logoWidth * natural.height() / natural.width());
    const QRectF box(QPointF((width - size.width()) / 2, height * 0.42 - size.height() / 2), size);
    logo.render(&p, box);

    QFont line(family);
    line.setPixelSize(qRound(logoWidth / 16));
    line.setItalic(true);
    p.setFont(line);
    p.setPen(QColor(0x4a, 0x5a, 0x6b));
    p.drawText(QRectF(0, box.bottom() + logoWidth / 20, width, logoWidth / 8),
               Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(TAGLINE));
    p.end();

    if (!image.save(args.at(4), "PNG")) {
        err() << "cannot write " << args.at(4) << "\n";
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("logo")) {
        return paintLogos(args);
    }
    if ((args.size() == 5 || args.size() == 7) && args.at(1) == QLatin1String("splash")) {
        return paintSplash(args);
    }
    err() << "usage: splashpainter logo <Verdana-Bold.ttf> <logo_large.svg> <logo_medium.svg>\n"
             "       splashpainter splash <logo.svg> <Verdana-Regular.ttf> <splash.png> "
             "[width height]\n";
    return 2;
}
