#pragma once
// What a view asks of every drawable for one pass: four words handed by
// value.

#include <cstdint>

struct RenderRequest {
    // Shading: 0 wire frame, 1 shaded, 2 the mode only an automation render
    // call asks for.
    int32_t shadingMode = 0;
    // 0 draw; 1 the selection pass; 2 the selection pass that also names the
    // parts of an object.
    int32_t purpose = 0;
    // Carried to every drawable; the view's background clear and lights
    // honour it, drawables do not read it.
    int32_t lineStyle = 0;
    // Colour-index drawing. Always 0 here: the GL surfaces are RGBA.
    int32_t paletteMode = 0;

    bool IsShaded() const { return shadingMode == 1; }
    bool IsWireFrame() const { return shadingMode == 0; }
    bool IsPicking() const { return purpose != 0; }
    bool IsRefinedPick() const { return purpose == 2; }
    bool IsPaletteMode() const { return paletteMode != 0; }
};
