/*
 * Keeps byte blocks on the Qt clipboard, each under a MIME type taken from its format's name.
 * Without an application object there is no clipboard, and each call returns false.
 */
#include "platform/qt/QtClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <memory>

namespace ui {
namespace {

QClipboard* SystemClipboard() { return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr; }

QString MimeOf(uint32_t format) { return QString::fromStdString(Clipboard::FormatName(format)); }

}  // namespace

bool QtClipboard::Put(uint32_t format, const std::vector<uint8_t>& bytes) {
    QClipboard* clipboard = SystemClipboard();
    QString mime = MimeOf(format);
    if (!clipboard || mime.isEmpty()) return false;
    // setMimeData replaces everything: carry over what is there already.
    auto data = std::make_unique<QMimeData>();
    // current belongs to the clipboard and goes away when it is replaced, so its data is copied
    // first. The format being put is left out, as its new bytes follow.
    if (const QMimeData* current = clipboard->mimeData()) {
        for (const QString& type : current->formats()) {
            if (type != mime) data->setData(type, current->data(type));
        }
    }
    data->setData(mime, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    // The clipboard takes ownership, hence the release.
    clipboard->setMimeData(data.release());
    return true;
}

bool QtClipboard::Get(uint32_t format, std::optional<std::vector<uint8_t>>& bytes) {
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard) return false;
    // From here on the result is true: an absent format leaves bytes without a value, while one
    // present with no data gives an empty vector.
    bytes.reset();
    QString mime = MimeOf(format);
    const QMimeData* current = clipboard->mimeData();
    if (mime.isEmpty() || !current || !current->hasFormat(mime)) return true;
    QByteArray data = current->data(mime);
    bytes.emplace(reinterpret_cast<const uint8_t*>(data.constData()),
                  reinterpret_cast<const uint8_t*>(data.constData()) + data.size());
    return true;
}

bool QtClipboard::HasFormat(uint32_t format) {
    QClipboard* clipboard = SystemClipboard();
    QString mime = MimeOf(format);
    const QMimeData* current = clipboard ? clipboard->mimeData() : nullptr;
    return current && !mime.isEmpty() && current->hasFormat(mime);
}

}  // namespace ui
