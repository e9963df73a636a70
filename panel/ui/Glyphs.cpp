#include "panel/ui/Glyphs.h"

#include "platform/qt/text.h"

#include <QPainter>
#include <QPainterPath>

namespace panel {

namespace {

constexpr int kGlyph = 16;

QPixmap Blank() {
    QPixmap p(kGlyph, kGlyph);
    p.fill(Qt::transparent);
    return p;
}

QPixmap Tick() {
    QPixmap p = Blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0, 110, 0), 1));
    g.setBrush(QColor(220, 245, 220));
    g.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
    QPainterPath tick;
    tick.moveTo(4, 8.5);
    tick.lineTo(7, 11.5);
    tick.lineTo(12.5, 4.5);
    g.setPen(QPen(QColor(0, 128, 0), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    g.setBrush(Qt::NoBrush);
    g.drawPath(tick);
    return p;
}

QPixmap EmptyBox() {
    QPixmap p = Blank();
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(110, 110, 110), 1));
    g.setBrush(Qt::white);
    g.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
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
    g.end();
    return QIcon(p);
}

QPixmap KindGlyph(const std::string& file, bool down) {
    if (!file.empty()) {
        const QPixmap picture(platform::qtText(file));
        if (!picture.isNull())
            return picture;
    }
    return down ? Tick() : EmptyBox();
}

} // namespace panel
