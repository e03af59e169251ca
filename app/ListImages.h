#pragma once
// The pictures of the object and connection lists (bitmap 145), drawn by the
// program itself, 16 pixels square: 0 and 1 the two overlays (1 marks a
// hidden object), 2 joints, 3 to 6 box, cylinder, sphere and any other body,
// 7 to 10 the same anchored, 11 coord, 12 base coord, 13 spare, 14 meter,
// 15 input, 16 and 17 the marker rows of the connection list, 18 springs and
// other elements between two points, 19 any other constraint.

#include <QIcon>
#include <QPixmap>

inline constexpr int kListBitmap = 145;

// Picture `index`; a null pixmap outside 0..19.
QPixmap ListPicture(int index);

// A row's icon: the picture, drawn disabled for a cut row, with the overlay
// (1-based; 0 none) on top.
QIcon ListRowIcon(int image, int overlay, bool cut);
