#include "app/AppImages.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <map>

namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 15;

QPixmap Blank() {
    QPixmap pixmap(kWidth, kHeight);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void Triangle(QPainter& p, double x0, double x1, bool pointsRight) {
    QPainterPath path;
    if (pointsRight) {
        path.moveTo(x0, 3);
        path.lineTo(x1, 7.5);
        path.lineTo(x0, 12);
    } else {
        path.moveTo(x1, 3);
        path.lineTo(x0, 7.5);
        path.lineTo(x1, 12);
    }
    path.closeSubpath();
    p.fillPath(path, p.brush());
}

// The run-control pictures, by their place in the strip.
void DrawRunImage(QPainter& p, int index) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    switch (index) {
        case 0:  // Reset: a bar and two left triangles
            p.setBrush(QColor(30, 30, 120));
            p.drawRect(2, 3, 2, 9);
            Triangle(p, 4, 9, false);
            Triangle(p, 9, 14, false);
            break;
        case 1:  // Run Backwards
            p.setBrush(QColor(0, 120, 0));
            Triangle(p, 3, 12, false);
            break;
        case 2:  // Step Backwards: a left triangle and a bar
            p.setBrush(QColor(0, 90, 0));
            p.drawRect(2, 3, 2, 9);
            Triangle(p, 5, 13, false);
            break;
        case 3:  // Stop
            p.setBrush(QColor(170, 0, 0));
            p.drawRect(3, 3, 9, 9);
            break;
        case 4:  // Step: a right triangle and a bar
            p.setBrush(QColor(0, 90, 0));
            Triangle(p, 3, 11, true);
            p.drawRect(12, 3, 2, 9);
            break;
        default:  // Run
            p.setBrush(QColor(0, 150, 0));
            Triangle(p, 4, 13, true);
            break;
    }
}

struct Lettered {
    const char* letters;
    QColor colour;
};

const std::map<uint32_t, const char*>& Tips() {
    static const std::map<uint32_t, const char*> tips = {
        {57600, "New"},        {57601, "Open"},          {57603, "Save"},          {57635, "Cut"},
        {57634, "Copy"},       {57637, "Paste"},         {57643, "Undo"},          {57644, "Redo"},
        {32800, "Reset"},      {32801, "Stop"},          {32804, "Run"},           {32903, "Select"},
        {32870, "Drag"},       {32872, "Drag Z"},        {32899, "Rotate"},        {32964, "Move"},
        {32905, "Resize"},     {32923, "Join / Create Constraint"}, {32838, "Split"}, {32772, "Box"},
        {32774, "Extruded Polygon"}, {32775, "Sphere"},  {32779, "Cylinder"},      {32866, "Coord"},
        {32867, "Force"},      {32868, "Torque"},        {32897, "Walk"},          {32898, "Pivot"},
        {32860, "Pan"},        {32922, "Zoom In/Out"},   {32862, "Rotate around"}, {32892, "Box Zoom"},
        {32883, "View All"},   {32928, "Toggle Wireframe"}, {32924, "Toggle Isometric"}, {32805, "Wire Frame"},
        {32807, "Shaded"},     {32893, "Toggle Perspective"}, {32921, "Toggle Shaded"}, {32935, "MDE"},
    };
    return tips;
}

const std::map<uint32_t, Lettered>& Letters() {
    const QColor file(40, 70, 140), edit(120, 70, 20), sketch(20, 110, 60), view(90, 40, 120), tool(60, 60, 60);
    static const std::map<uint32_t, Lettered> letters = {
        {57600, {"N", file}},     {57601, {"O", file}},     {57603, {"S", file}},    {57635, {"X", edit}},
        {57634, {"C", edit}},     {57637, {"P", edit}},     {57643, {"U", edit}},    {57644, {"R", edit}},
        {32903, {"Se", tool}},    {32870, {"Dr", tool}},    {32872, {"Dz", tool}},   {32899, {"Ro", tool}},
        {32964, {"Mv", tool}},    {32905, {"Rs", tool}},    {32923, {"J", tool}},    {32838, {"Sp", tool}},
        {32772, {"Bx", sketch}},  {32774, {"Ex", sketch}},  {32775, {"Sh", sketch}}, {32779, {"Cy", sketch}},
        {32866, {"Co", sketch}},  {32867, {"F", sketch}},   {32868, {"T", sketch}},  {32897, {"Wk", view}},
        {32898, {"Pv", view}},    {32860, {"Pn", view}},    {32922, {"Zm", view}},   {32862, {"Ra", view}},
        {32892, {"Bz", view}},    {32883, {"VA", view}},    {32928, {"Wf", view}},   {32924, {"Is", view}},
        {32805, {"W", view}},     {32807, {"Sd", view}},    {32893, {"Pe", view}},   {32921, {"Sh", view}},
        {32935, {"M", tool}},
    };
    return letters;
}

}  // namespace

QIcon CommandIcon(uint32_t commandId) {
    QPixmap pixmap = Blank();
    QPainter p(&pixmap);
    switch (commandId) {
        case 32800: DrawRunImage(p, 0); return QIcon(pixmap);
        case 32801: DrawRunImage(p, 3); return QIcon(pixmap);
        case 32804: DrawRunImage(p, 5); return QIcon(pixmap);
        default: break;
    }
    auto found = Letters().find(commandId);
    Lettered tile = found != Letters().end() ? found->second : Lettered{"?", QColor(100, 100, 100)};
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(tile.colour);
    p.drawRoundedRect(QRectF(0.5, 0.5, kWidth - 1, kHeight - 1), 3, 3);
    QFont font = p.font();
    font.setPixelSize(std::char_traits<char>::length(tile.letters) > 1 ? 8 : 11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignCenter, QString::fromLatin1(tile.letters));
    return QIcon(pixmap);
}

QString CommandTip(uint32_t commandId) {
    auto found = Tips().find(commandId);
    return found != Tips().end() ? QString::fromLatin1(found->second) : QString();
}

QPixmap RunControlStrip() {
    QPixmap strip(6 * kWidth, kHeight);
    strip.fill(QColor(192, 192, 192));
    QPainter p(&strip);
    for (int i = 0; i < 6; ++i) {
        p.save();
        p.translate(i * kWidth, 0);
        DrawRunImage(p, i);
        p.restore();
    }
    return strip;
}
