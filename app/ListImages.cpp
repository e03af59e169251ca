/*
 * Paints small pictures with QPainter and puts row icons together from them. ListPicture draws a
 * picture at its first request and keeps it; ListRowIcon takes a picture from there, greys it for
 * a cut row and lays the overlay on last. The cache has no lock and Qt's pixmaps belong to the GUI
 * thread, so both functions are for that thread.
 */
#include "app/ListImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <array>

namespace list_images_cpp {

constexpr int kSize = 16;
// Size of the cache and end of the valid indexes, 0 to 19. A further picture needs both a higher
// count and its own case in DrawPicture, or it comes out transparent.
constexpr int kCount = 20;

const QColor kBodyFill(90, 140, 215);
const QColor kAnchoredFill(150, 150, 150);
const QColor kOutline(30, 40, 60);

void DrawAnchor(QPainter& p) {
    // A ground hatch under the body.
    p.setPen(QPen(QColor(20, 20, 20), 1));
    // Coordinates at .5 are pixel centres, so a one-pixel line stays sharp under antialiasing:
    // 15.5 is the middle of the bottom row.
    p.drawLine(QPointF(2, 15.5), QPointF(14, 15.5));
    for (int x = 3; x < 14; x += 3) p.drawLine(QPointF(x, 15.5), QPointF(x - 2, 13.5));
}

void DrawBody(QPainter& p, int shape, bool anchored) {
    p.setPen(QPen(kOutline, 1));
    p.setBrush(anchored ? kAnchoredFill : kBodyFill);
    // An anchored body ends 2 pixels higher to leave room for the hatch between 13.5 and 15.5; the
    // box is then 9 high instead of 11.
    const double bottom = anchored ? 12.5 : 14.5;
    switch (shape) {
        case 0:  // box
            p.drawRect(QRectF(2.5, 3.5, 11, bottom - 3.5));
            p.drawLine(QPointF(2.5, 3.5), QPointF(5.5, 1.5));
            p.drawLine(QPointF(13.5, 3.5), QPointF(15.5, 1.5));
            break;
        case 1:  // cylinder
            p.drawRect(QRectF(3.5, 3.5, 9, bottom - 4.5));
            // Painted after the wall, so that its fill covers the wall's top edge at 3.5 and
            // leaves the rim.
            p.drawEllipse(QRectF(3.5, 1.5, 9, 4));
            break;
        case 2:  // sphere
            // The size stays 11 and only the place moves: the top is at 2.5, or at 0.5 when
            // anchored.
            p.drawEllipse(QRectF(2.5, bottom - 12, 11, 11));
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 150));
            p.drawEllipse(QRectF(5, bottom - 10, 3, 3));
            break;
        default: {  // extruded polygon or mesh
            QPolygonF polygon;
            polygon << QPointF(8, 1.5) << QPointF(14.5, 6) << QPointF(12, bottom) << QPointF(4, bottom)
                    << QPointF(1.5, 6);
            p.drawPolygon(polygon);
            break;
        }
    }
    if (anchored) DrawAnchor(p);
}

void DrawCoord(QPainter& p, bool base) {
    p.setPen(QPen(QColor(200, 40, 40), 1.5));
    p.drawLine(QPointF(8, 1), QPointF(8, 15));
    p.drawLine(QPointF(1, 8), QPointF(15, 8));
    // The disc comes after the axes and hides their crossing.
    p.setBrush(base ? QColor(200, 40, 40) : QColor(255, 255, 255));
    p.setPen(QPen(QColor(120, 20, 20), 1));
    p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
}

void DrawPicture(QPainter& p, int index) {
    switch (index) {
        case 0:  // overlay 1: a small arrow in the corner
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(0.5, 9.5, 6, 6));
            p.drawLine(QPointF(2, 14), QPointF(5, 11));
            break;
        case 1:  // overlay 2: hidden, a struck-out eye
            p.setPen(QPen(QColor(180, 0, 0), 1.5));
            p.setBrush(QColor(255, 255, 255, 220));
            p.drawEllipse(QRectF(8.5, 9.5, 7, 5));
            p.drawLine(QPointF(8, 15.5), QPointF(15.5, 8.5));
            break;
        case 2: {  // joint: two links on a pin
            p.setPen(QPen(kOutline, 1));
            p.setBrush(QColor(230, 180, 60));
            p.drawRoundedRect(QRectF(1.5, 6.5, 8, 4), 2, 2);
            p.drawRoundedRect(QRectF(6.5, 3.5, 4, 10), 2, 2);
            p.setBrush(Qt::black);
            p.drawEllipse(QRectF(7, 7, 2.5, 2.5));
            break;
        }
        case 3: case 4: case 5: case 6:
            // Pictures 3 to 6 become shapes 0 to 3; 5 is the sphere, shape 2. The anchored set
            // below does the same from 7.
            DrawBody(p, index - 3, false);
            break;
        case 7: case 8: case 9: case 10:
            DrawBody(p, index - 7, true);
            break;
        case 11:
        case 12:
            DrawCoord(p, index == 12);
            break;
        case 13:
            p.setPen(QPen(kOutline, 1));
            p.setBrush(QColor(200, 200, 120));
            p.drawEllipse(QRectF(3.5, 3.5, 9, 9));
            break;
        case 14: {  // meter: a small graph
            p.setPen(QPen(kOutline, 1));
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, 1.5, 13, 13));
            p.setPen(QPen(QColor(0, 130, 0), 1.5));
            QPainterPath path(QPointF(3, 11));
            path.cubicTo(QPointF(6, 1), QPointF(9, 15), QPointF(13, 4));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            break;
        }
        case 15:  // input: a slider
            p.setPen(QPen(kOutline, 1));
            p.drawLine(QPointF(2, 8.5), QPointF(14, 8.5));
            p.setBrush(QColor(90, 90, 200));
            p.drawRect(QRectF(8.5, 3.5, 3, 10));
            break;
        case 16:  // marker: collides by exception
        case 17:
            p.setPen(QPen(index == 16 ? QColor(220, 120, 0) : QColor(0, 120, 200), 2));
            p.drawLine(QPointF(3, 3), QPointF(13, 13));
            p.drawLine(QPointF(13, 3), QPointF(3, 13));
            break;
        case 18: {  // an element between two points: a spring
            p.setPen(QPen(kOutline, 1.2));
            QPolygonF zigzag;
            zigzag << QPointF(1, 8) << QPointF(3, 8) << QPointF(4.5, 3) << QPointF(7, 13) << QPointF(9.5, 3)
                   << QPointF(12, 13) << QPointF(13, 8) << QPointF(15, 8);
            p.drawPolyline(zigzag);
            break;
        }
        case 19:  // any other constraint: a chain link
            p.setPen(QPen(QColor(120, 60, 160), 2));
            // No fill, so that both links stay visible where they overlap, from 6.5 to 9.5.
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(QRectF(1.5, 5.5, 8, 5), 2.5, 2.5);
            p.drawRoundedRect(QRectF(6.5, 5.5, 8, 5), 2.5, 2.5);
            break;
        default:
            break;
    }
}

}  // namespace list_images_cpp

QPixmap ListPicture(int index) {
    using namespace list_images_cpp;
    if (index < 0 || index >= kCount) return QPixmap();
    static std::array<QPixmap, kCount> cache;
    QPixmap& picture = cache[static_cast<size_t>(index)];
    // A null pixmap marks a picture not drawn yet.
    if (picture.isNull()) {
        QPixmap made(kSize, kSize);
        // A new pixmap's contents are undefined until filled.
        made.fill(Qt::transparent);
        QPainter painter(&made);
        painter.setRenderHint(QPainter::Antialiasing);
        DrawPicture(painter, index);
        // Painting has to end before the pixmap is shared with the cache.
        painter.end();
        picture = made;
    }
    return picture;
}

QIcon ListRowIcon(int image, int overlay, bool cut) {
    QPixmap base = ListPicture(image);
    // Without a picture there is no icon, even if an overlay is given.
    if (base.isNull()) return QIcon();
    if (cut) {
        // A ghost of the picture, as a disabled item shows it.
        base = QIcon(base).pixmap(list_images_cpp::kSize, list_images_cpp::kSize, QIcon::Disabled);
    }
    if (overlay > 0) {
        // Overlay 2 is picture 1. It goes on after the greying and so keeps its full colours.
        QPixmap top = ListPicture(overlay - 1);
        if (!top.isNull()) {
            // A copy with pixels of its own keeps the overlay out of the cached picture.
            QPixmap composed = base.copy();
            QPainter painter(&composed);
            painter.drawPixmap(0, 0, top);
            painter.end();
            base = composed;
        }
    }
    return QIcon(base);
}
