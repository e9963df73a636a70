/*
 * Paints small pictures in memory with QPainter, on transparent pixmaps so that the button shows
 * around them. A kind glyph comes from a picture file if one loads, otherwise from the drawings
 * here.
 */
#include "panel/ui/Glyphs.h"

#include "platform/qt/text.h"

#include <QPainter>
#include <QPainterPath>

namespace panel {

namespace {

constexpr int kGlyph = 16;

// A rounded box with a frame, the ground of both kind glyphs.
QPixmap Box(const QColor& frame, const QColor& fill) {
    QPixmap p(kGlyph, kGlyph);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(frame, 1));
    g.setBrush(fill);
    // A pen 1 wide centred on 1.5 covers exactly the pixel from 1 to 2, so straight edges stay
    // sharp under antialiasing. The far edge lies at 14.5, leaving one clear pixel on each side.
    g.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    return p;
}

QPixmap Tick() {
    QPixmap p = Box(QColor(0, 110, 0), QColor(220, 245, 220));
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QPainterPath tick;
    tick.moveTo(4, 8.5);
    tick.lineTo(7, 11.5);
    tick.lineTo(12.5, 4.5);
    g.setPen(QPen(QColor(0, 128, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.drawPath(tick);
    return p;
}

} // namespace

QIcon LampIcon() {
    QPixmap p(12, 12);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    QRadialGradient glow(QPointF(4.5, 4.5), 6);
    glow.setColorAt(0, QColor(255, 200, 190));
    glow.setColorAt(1, QColor(220, 20, 20));
    g.setPen(QPen(QColor(120, 0, 0), 1));
    g.setBrush(glow);
    g.drawEllipse(QRectF(1, 1, 10, 10));
    // Painting is ended before the icon takes the pixmap.
    g.end();
    return QIcon(p);
}

QPixmap KindGlyph(const std::string& file, bool down) {
    if (!file.empty()) {
        const QPixmap picture(platform::qtText(file));
        if (!picture.isNull())
            return picture;
    }
    return down ? Tick() : Box(QColor(110, 110, 110), Qt::white);
}

} // namespace panel
