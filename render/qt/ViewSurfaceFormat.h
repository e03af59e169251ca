#pragma once
// The surface format of the 3D views on Qt: a compatibility-profile context
// (the views draw in fixed-function GL) with the colour and depth the view
// format asks for.

#include <QSurfaceFormat>

#include "render/views/ViewPixelFormat.h"

QSurfaceFormat ToSurfaceFormat(const ViewPixelFormat& format);

// Makes the views' format the default of every GL context, and switches to
// Mesa's software renderer when the settings ask for it. Must run before the
// application object is made (the toolkit's own contexts share with the
// views'), after the settings store was installed.
void ApplyViewSurfaceFormat();
