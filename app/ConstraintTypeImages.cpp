/*
 * Paints small pictures by index with QPainter and supplies them to the dialog views as icons.
 * ConstraintTypePicture checks the index, prepares a transparent pixmap and lets Draw compose the
 * picture from shared pieces such as links, joints, end dots and arrow heads. DialogListImage
 * wraps the result for one image list, and InstallDialogListImages registers it as a callback. The
 * pieces set their own pens and brushes and leave them changed, and later strokes cover earlier
 * ones, so the order of calls within a picture matters.
 */
#include "app/ConstraintTypeImages.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/AppImages.h"
#include "document/dialogs/ConstraintTypeListener.h"
#include "platform/qt/QtDialogView.h"

namespace constraint_type_images_cpp {

constexpr int kSize = ConstraintTypeImages::kImageWidth;

const QColor kLink(110, 110, 120);
const QColor kJoint(30, 80, 170);
const QColor kSlot(120, 80, 30);
const QColor kElement(170, 40, 40);
const QColor kEnd(40, 40, 40);

// Two links meeting at the middle (above a slot: higher up).
void Links(QPainter& p, double y) {
    p.setPen(QPen(kLink, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, y + 4.5), QPointF(8, y));
    p.drawLine(QPointF(8, y), QPointF(14.5, y - 4.5));
}

void Slot(QPainter& p) {
    p.setPen(QPen(kSlot, 1.2));
    p.setBrush(Qt::NoBrush);
    // The slot starts at y = 11. Links drawn for y = 6 have their lowest end point at 10.5, so
    // their centre line stays above it.
    p.drawRoundedRect(QRectF(1.5, 11, 13, 3.5), 1.7, 1.7);
}

// The joint symbol at (8, y): 0 welded, 1 pin, 2 ball.
void Joint(QPainter& p, int kind, double y) {
    switch (kind) {
        case 0:
            p.setPen(QPen(kJoint.darker(130), 1.0));
            p.setBrush(kJoint);
            p.drawRect(QRectF(5, y - 3, 6, 6));
            break;
        case 1:
            p.setPen(QPen(kJoint, 1.6));
            // The white fill hides the links' bend behind the ring, which is why the joint is
            // drawn after the links.
            p.setBrush(Qt::white);
            p.drawEllipse(QPointF(8, y), 3.2, 3.2);
            p.setPen(Qt::NoPen);
            p.setBrush(kJoint);
            p.drawEllipse(QPointF(8, y), 1.1, 1.1);
            break;
        default: {
            // The gradient's centre lies up and to the left of the ball's, which puts the
            // highlight there.
            QRadialGradient shade(QPointF(7, y - 1.2), 4.0);
            shade.setColorAt(0, kJoint.lighter(190));
            shade.setColorAt(1, kJoint);
            p.setPen(QPen(kJoint.darker(140), 0.8));
            p.setBrush(shade);
            p.drawEllipse(QPointF(8, y), 3.6, 3.6);
            break;
        }
    }
}

// Called after the connecting line, so that the dots cover its ends.
void Ends(QPainter& p, QPointF a, QPointF b) {
    p.setPen(Qt::NoPen);
    p.setBrush(kEnd);
    p.drawEllipse(a, 1.8, 1.8);
    p.drawEllipse(b, 1.8, 1.8);
}

// Fills a triangle whose base lies 3 back from the tip and reaches 2 to either side; (dx, dy) must
// be a unit vector for these sizes to hold. Tip (15, 8) with direction (1, 0) gives the corners
// (12, 6) and (12, 10). The colour is that of the current pen, so the caller sets the pen first.
void Arrow(QPainter& p, QPointF tip, double dx, double dy) {
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip.x() - 3 * dx + 2 * dy, tip.y() - 3 * dy - 2 * dx);
    head.lineTo(tip.x() - 3 * dx - 2 * dy, tip.y() - 3 * dy + 2 * dx);
    head.closeSubpath();
    p.fillPath(head, p.pen().color());
}

void Draw(QPainter& p, int index) {
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF left(2.5, 8), right(13.5, 8);
    switch (index) {
        case 0: case 1: case 2:
            Links(p, 8);
            Joint(p, index, 8);
            break;
        case 3: case 4: case 5:
            Slot(p);
            Links(p, 6);
            // Indexes 3 to 5 repeat the joints 0 to 2: index 5 draws kind 2, the ball.
            Joint(p, index - 3, 6);
            break;
        case 6: {  // linear actuator: a cylinder, its rod and the stroke
            p.setPen(QPen(kEnd, 1.0));
            p.setBrush(kLink.lighter(140));
            p.drawRect(QRectF(1.5, 5, 7, 6));
            p.setPen(QPen(kElement, 2.0, Qt::SolidLine, Qt::FlatCap));
            p.drawLine(QPointF(8.5, 8), QPointF(12.5, 8));
            p.setPen(QPen(kElement, 1.0));
            Arrow(p, QPointF(15, 8), 1, 0);
            break;
        }
        case 7: {  // revolute motor: a hub turned by an arrow
            p.setPen(Qt::NoPen);
            p.setBrush(kJoint);
            p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
            p.setPen(QPen(kElement, 1.5));
            p.setBrush(Qt::NoBrush);
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. The arc runs from the top round the left and bottom to the right, leaving
            // the upper right quarter open for the arrow head at the top.
            p.drawArc(QRectF(2, 2, 12, 12), 90 * 16, 270 * 16);
            Arrow(p, QPointF(8, 2), 1, 0);
            break;
        }
        case 8:  // rod: a straight bar between two points
            p.setPen(QPen(kLink.darker(120), 2.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(left, right);
            Ends(p, left, right);
            break;
        case 9: {  // rope: a slack line between two points
            QPainterPath rope(left);
            // Both control points lie at y = 14, but the curve itself sinks only to 12.5 at its
            // middle.
            rope.cubicTo(QPointF(6, 14), QPointF(10, 14), right);
            p.setPen(QPen(kSlot, 1.4));
            p.setBrush(Qt::NoBrush);
            p.drawPath(rope);
            Ends(p, left, right);
            break;
        }
        case 10: {  // separator: two points kept apart
            p.setPen(QPen(kElement, 1.2));
            p.drawLine(QPointF(5, 8), QPointF(11, 8));
            // Both heads take the pen's colour, so they come before the pen changes for the end
            // posts.
            Arrow(p, QPointF(4.5, 8), -1, 0);
            Arrow(p, QPointF(11.5, 8), 1, 0);
            p.setPen(QPen(kEnd, 1.4));
            p.drawLine(QPointF(2, 3), QPointF(2, 13));
            p.drawLine(QPointF(14, 3), QPointF(14, 13));
            break;
        }
        case 11: {  // linear spring/damper: a coil between two points
            QPainterPath coil(left);
            // The corners run from x = 4.5 to 12 and alternate between y = 5 and 11, starting at
            // (4.5, 5) and (6, 11).
            for (int i = 0; i < 6; ++i) coil.lineTo(QPointF(4.5 + i * 1.5, i % 2 ? 11 : 5));
            coil.lineTo(right);
            p.setPen(QPen(kElement, 1.2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(coil);
            Ends(p, left, right);
            break;
        }
        case 12: {  // revolute spring/damper: a spiral about a hub
            QPainterPath spiral;
            // The last step has angle 14.4, about 2.3 turns, and radius 7.26, which keeps the
            // line's centre inside the 16-pixel square.
            for (int step = 0; step <= 48; ++step) {
                const double angle = step * 0.3;
                const double radius = 1.5 + step * 0.12;
                const QPointF point(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
                if (step == 0) spiral.moveTo(point);
                else spiral.lineTo(point);
            }
            p.setPen(QPen(kElement, 1.1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(spiral);
            p.setPen(Qt::NoPen);
            p.setBrush(kJoint);
            p.drawEllipse(QPointF(8, 8), 1.5, 1.5);
            break;
        }
        default:
            break;
    }
}

}  // namespace constraint_type_images_cpp

QPixmap ConstraintTypePicture(int index) {
    // The null pixmap returned here becomes an empty icon in DialogListImage.
    if (index < 0 || index >= ConstraintTypeImages::kImageCount) return QPixmap();
    QPixmap picture(constraint_type_images_cpp::kSize, constraint_type_images_cpp::kSize);
    // A new QPixmap holds undefined pixels, so it is cleared before painting; the transparent fill
    // lets the list's background show through.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    constraint_type_images_cpp::Draw(p, index);
    return picture;
}

QIcon DialogListImage(int imageList, int index) {
    if (imageList != ConstraintTypeImages::kBitmap) return QIcon();
    const QPixmap picture = ConstraintTypePicture(index);
    return picture.isNull() ? QIcon() : QIcon(picture);
}

void InstallDialogListImages() {
    ui::QtDialogView::SetImageSource(&DialogListImage);
    // Icon 128 is the program's, as the main window shows it.
    ui::QtDialogView::SetIconSource([](const std::string& name) { return name == "128" ? ProgramIcon() : QIcon(); });
}
