#include "app/AppImages.h"

#include <map>

namespace app_images_cpp {

struct CommandPicture {
    const char* tip;
    const char* file;   // under ":/icons/", without ".svg"
    const char* theme;  // freedesktop name, or null
};

const std::map<uint32_t, CommandPicture>& Pictures() {
    static const std::map<uint32_t, CommandPicture> pictures = {
        // Standard
        {57600, {"New", "file-new", "document-new"}},
        {57601, {"Open", "file-open", "document-open"}},
        {57603, {"Save", "file-save", "document-save"}},
        {57607, {"Print", "file-print", "document-print"}},
        {57635, {"Cut", "edit-cut", "edit-cut"}},
        {57634, {"Copy", "edit-copy", "edit-copy"}},
        {57637, {"Paste", "edit-paste", "edit-paste"}},
        {57643, {"Undo", "edit-undo", "edit-undo"}},
        {57644, {"Redo", "edit-redo", "edit-redo"}},
        // Run and the run-control bar
        {32800, {"Reset", "run-reset", nullptr}},
        {32856, {"Run Backwards", "run-backwards", nullptr}},
        {32874, {"Step Backwards", "run-step-backwards", nullptr}},
        {32801, {"Stop", "run-stop", nullptr}},
        {32876, {"Step", "run-step", nullptr}},
        {32804, {"Run", "run-run", nullptr}},
        // Edit
        {32903, {"Select", "tool-select", nullptr}},
        {32870, {"Drag", "tool-drag", nullptr}},
        {32872, {"Drag Z", "tool-drag-z", nullptr}},
        {32899, {"Rotate", "tool-rotate", nullptr}},
        {32964, {"Move", "tool-move", nullptr}},
        {32905, {"Resize", "tool-resize", nullptr}},
        {32923, {"Join / Create Constraint", "tool-join", nullptr}},
        {32838, {"Split", "tool-split", nullptr}},
        // Sketch
        {32772, {"Box", "sketch-box", nullptr}},
        {32774, {"Extruded Polygon", "sketch-extrusion", nullptr}},
        {32775, {"Sphere", "sketch-sphere", nullptr}},
        {32779, {"Cylinder", "sketch-cylinder", nullptr}},
        {32866, {"Coord", "sketch-coord", nullptr}},
        {32867, {"Force", "sketch-force", nullptr}},
        {32868, {"Torque", "sketch-torque", nullptr}},
        // Fly
        {32897, {"Walk", "fly-walk", nullptr}},
        {32898, {"Pivot", "fly-pivot", nullptr}},
        // View and the CAD systems' bars
        {32860, {"Pan", "view-pan", nullptr}},
        {32922, {"Zoom In/Out", "view-zoom", nullptr}},
        {32862, {"Rotate around", "view-orbit", nullptr}},
        {32892, {"Box Zoom", "view-zoom-box", nullptr}},
        {32883, {"View All", "view-all", nullptr}},
        {32928, {"Toggle Wireframe", "view-toggle-wireframe", nullptr}},
        {32924, {"Toggle Isometric", "view-toggle-isometric", nullptr}},
        {32805, {"Wire Frame", "view-wireframe", nullptr}},
        {32807, {"Shaded", "view-shaded", nullptr}},
        {32893, {"Toggle Perspective", "view-toggle-perspective", nullptr}},
        {32921, {"Toggle Shaded", "view-toggle-shaded", nullptr}},
        // MDE
        {32935, {"MDE", "mde-link", nullptr}},
    };
    return pictures;
}

const CommandPicture* FindPicture(uint32_t commandId) {
    auto found = Pictures().find(commandId);
    return found != Pictures().end() ? &found->second : nullptr;
}

}  // namespace app_images_cpp

QIcon OwnCommandIcon(uint32_t commandId) {
    const auto* picture = app_images_cpp::FindPicture(commandId);
    if (!picture) return QIcon();
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(picture->file)));
}

QString CommandThemeName(uint32_t commandId) {
    const auto* picture = app_images_cpp::FindPicture(commandId);
    return picture && picture->theme ? QString::fromLatin1(picture->theme) : QString();
}

QIcon CommandIcon(uint32_t commandId) {
    const QString themeName = CommandThemeName(commandId);
    // fromTheme hands back the fallback when no theme is set or the theme
    // has no picture of that name.
    if (!themeName.isEmpty()) return QIcon::fromTheme(themeName, OwnCommandIcon(commandId));
    return OwnCommandIcon(commandId);
}

QString CommandTip(uint32_t commandId) {
    const auto* picture = app_images_cpp::FindPicture(commandId);
    return picture ? QString::fromLatin1(picture->tip) : QString();
}

QIcon ProgramIcon() { return QIcon(QStringLiteral(":/icons/pendula3d.svg")); }
