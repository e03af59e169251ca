/*
 * Keeps the world, grid, snap, symbol and vector values a test chooses and tells observers about
 * them. Each setter stores first and announces a tag afterwards, so an observer that reads back
 * gets the new value; it announces even when the value is the same. Snapping rounds to multiples
 * of the stored grid spacing.
 */
#include "support/test_space_manager.h"

#include <cmath>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/TBoundingBox.h"

TestSpaceManager::TestSpaceManager() : TGroup(true, false) {}

const ClassTagEntry& TestSpaceManager::GetClassEntry() const {
    // The comma operator registers the core classes before the lookup, once, on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(FourCC("SMgr")));
    return entry;
}

void TestSpaceManager::SetWorldSize(double size) {
    worldSize_ = size;
    NotifyChange(FourCC("Grid"));
}

void TestSpaceManager::SetGridSpacing(double spacing) {
    gridSpacing_ = spacing;
    NotifyChange(FourCC("Grid"));
}

void TestSpaceManager::SetSymbolSize(double size) {
    symbolSize_ = size;
    NotifyChange(FourCC("Grid"));
}

void TestSpaceManager::SetVectorScale(int vector, double scale) {
    scales_[vector] = scale;
    NotifyChange(FourCC("Vecd"));
}

void TestSpaceManager::SetVectorColor(int vector, const ColorRGB& color) {
    colors_[vector] = color;
    NotifyChange(FourCC("Vecd"));
}

void TestSpaceManager::SetSnap(bool on) {
    snap_ = on;
    NotifyChange(FourCC("snap"));
}

// With a spacing of 0.5, 1.3 becomes round(2.6) * 0.5 = 1.5.
bool TestSpaceManager::SnapValue(double* value, bool onlyIfSnapOn) {
    if (onlyIfSnapOn && !snap_) return false;
    *value = std::round(*value / gridSpacing_) * gridSpacing_;
    return true;
}

void TestSpaceManager::SnapPoint(double p[3], bool onlyIfSnapOn) {
    for (int i = 0; i < 3; ++i) SnapValue(&p[i], onlyIfSnapOn);
}

void TestSpaceManager::GetWorkspaceExtent(TBoundingBox& out) { out.Reset(); }
