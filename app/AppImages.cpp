/*
 * Finds a command's icon, theme name and tip through one index over the compiled-in picture table.
 * An id without a picture gives a null pointer in FindPicture, which the callers turn into a null
 * icon or an empty string.
 */
#include "app/AppImages.h"

#include <cstddef>
#include <map>

#include "resources/CommandTableData.h"

namespace app_images_cpp {

const std::map<uint32_t, const pd3res::CommandPictureData*>& Pictures() {
    // Built on first use and only read afterwards. The values point into the picture table itself,
    // so no record is copied.
    static const std::map<uint32_t, const pd3res::CommandPictureData*> pictures = [] {
        std::map<uint32_t, const pd3res::CommandPictureData*> byCommand;
        // emplace keeps the existing entry, so if a command were listed twice, its first picture
        // would win.
        for (std::size_t i = 0; i < pd3res::kCommandPictureCount; ++i)
            byCommand.emplace(pd3res::kCommandPictures[i].command, &pd3res::kCommandPictures[i]);
        return byCommand;
    }();
    return pictures;
}

const pd3res::CommandPictureData* FindPicture(uint32_t commandId) {
    auto found = Pictures().find(commandId);
    return found != Pictures().end() ? found->second : nullptr;
}

}  // namespace app_images_cpp

QIcon OwnCommandIcon(uint32_t commandId) {
    const auto* picture = app_images_cpp::FindPicture(commandId);
    if (!picture) return QIcon();
    // The table holds the bare file name: "open" would become ":/icons/open.svg".
    return QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(picture->file)));
}

QString CommandThemeName(uint32_t commandId) {
    const auto* picture = app_images_cpp::FindPicture(commandId);
    // A picture may have no theme name; the empty string then makes CommandIcon skip the theme
    // lookup.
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
