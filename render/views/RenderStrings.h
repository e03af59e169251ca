#pragma once
// String-table ids of the render layer (resources/strings/render.txt).

#include <cstdint>

namespace strings {
inline constexpr uint32_t kElsaDriverTooOld = 1855;
inline constexpr uint32_t kScreenDepthChanged = 1891;
inline constexpr uint32_t k3DlabsDriverTooOld = 1937;
inline constexpr uint32_t kNoWindowDeviceContext = 24101;
inline constexpr uint32_t kNoRenderingContext = 24102;
inline constexpr uint32_t kCannotInitializeOpenGL = 24103;
// Between the descriptions of the objects under the mouse.
inline constexpr uint32_t kHoverSeparator = 24104;
// A GL error while pixels were read back: the first, then before each
// error's text.
inline constexpr uint32_t kAfterReadPixels = 24105;
inline constexpr uint32_t kGLErrorPrefix = 24106;
// A printed picture that could not be put on the page, and the title it is
// shown under.
inline constexpr uint32_t kPictureNotPrinted = 24107;
inline constexpr uint32_t kPrintingTitle = 24108;
}  // namespace strings
