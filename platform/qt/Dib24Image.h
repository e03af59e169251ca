#pragma once
// Conversions between 24-bit images and QImage, for showing, printing and
// checking captured pictures with the toolkit.

#include <QImage>

#include "platform/Dib24.h"

// An RGB888 image of the same size and pixels (top row first, as QImage keeps it).
QImage Dib24ToQImage(const Dib24& image);
// The image's pixels in a 24-bit image; any alpha is dropped, not blended.
// Throws DibError when the image is too large for a 24-bit image.
Dib24 QImageToDib24(const QImage& image);
