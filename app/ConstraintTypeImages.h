#pragma once
// The pictures of the thirteen constraint kinds (bitmap 146), drawn by the
// program itself, 16 pixels square, in the order of the kind list's rows:
// rigid, revolute and spherical joints, the same on a slot, linear actuator,
// revolute motor, rod, rope, separator, linear and revolute spring/damper.

#include <QIcon>
#include <QPixmap>

// Picture `index` (0..12); a null pixmap for any other index.
QPixmap ConstraintTypePicture(int index);

// The images of the dialogs' list controls, by image list: the pictures of
// the kinds for bitmap 146, nothing for other lists.
QIcon DialogListImage(int imageList, int index);

// Hands the images to the dialog views (once, at start-up): the list
// controls' pictures and the icons of static controls (128, the program's).
void InstallDialogListImages();
