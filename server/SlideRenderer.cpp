/*
 * Paints the demo pictures with QPainter on an in-memory QImage and encodes them as JPEG at
 * quality 85. Slides go to a file, while captioned pictures come back as a byte string. Both paths
 * end the painter before encoding and throw when the encoding fails.
 */
#include "SlideRenderer.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>

#include <stdexcept>

namespace {

// QImage reports failure only by its return value, which becomes an exception here. Naming the
// format makes the file extension irrelevant.
void save(const QImage &image, const std::filesystem::path &path)
{
    if (!image.save(QString::fromStdString(path.string()), "JPEG", 85)) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// Sizes are in pixels, not points, so the text fits its fixed rectangles whatever the resolution
// of the image.
QFont font(int pixelSize, bool bold)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

} // namespace

void SlideRenderer::renderSlide(const std::filesystem::path &path, const std::string &deckName,
                                int number, int total, int hue)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Each slide moves the hue by 17 degrees, wrapped at 360: hue 200 and slide 10 give 370, so
    // 10. Both ends of the gradient share the hue; the bottom is more saturated and darker.
    const QColor top = QColor::fromHsv((hue + number * 17) % 360, 150, 235);
    const QColor bottom = QColor::fromHsv((hue + number * 17) % 360, 220, 140);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 0, height);
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(image.rect(), gradient);

    // An alpha of 60 out of 255 leaves the 64-pixel grid faint over the gradient.
    painter.setPen(QColor(255, 255, 255, 60));
    for (int x = 0; x < width; x += 64) {
        painter.drawLine(x, 0, x, height);
    }
    for (int y = 0; y < height; y += 64) {
        painter.drawLine(0, y, width, y);
    }

    painter.setPen(Qt::white);
    painter.setFont(font(44, true));
    painter.drawText(QRect(48, 40, width - 96, 70), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromStdString(deckName));
    painter.setFont(font(360, true));
    painter.drawText(QRect(0, 120, width, 480), Qt::AlignCenter, QString::number(number));
    painter.setFont(font(36, false));
    painter.drawText(QRect(48, height - 110, width - 96, 60), Qt::AlignRight | Qt::AlignVCenter,
                     QStringLiteral("Slide %1 of %2").arg(number).arg(total));
    // The painter must let go of the image before it is saved.
    painter.end();
    save(image, path);
}

std::string SlideRenderer::renderPicture(const std::string &caption, int hue)
{
    QImage image(width / 2, height / 2, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(hue % 360, 120, 220));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Centres run from x = 60 to 460 with a horizontal radius of 40, so the last ellipse ends at
    // 500, inside the 512-pixel width. The vertical radius grows from 40 to 70.
    for (int i = 0; i < 6; ++i) {
        painter.setBrush(QColor::fromHsv((hue + 40 * i) % 360, 200, 200));
        painter.drawEllipse(QPoint(60 + i * 80, 200), 40, 40 + i * 6);
    }
    painter.setPen(Qt::black);
    painter.setFont(font(30, true));
    painter.drawText(image.rect().adjusted(0, 20, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                     QString::fromStdString(caption));
    painter.end();
    QByteArray bytes;
    // The buffer writes straight into bytes, which therefore has to outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPEG", 85)) {
        throw std::runtime_error("cannot encode a JPEG picture");
    }
    return bytes.toStdString();
}
