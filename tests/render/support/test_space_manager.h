#pragma once
// A world's "SMgr" for the drawable tests: only the space manager's
// interface, with values the test sets. Setting the world size or the grid
// spacing announces "Grid", the snap switch "snap", as the real manager
// does.

#include "core/ColorRGB.h"
#include "core/TGroup.h"
#include "model/InteractionServices.h"

class TestSpaceManager : public TGroup, public SpaceManagerServices {
public:
    TestSpaceManager();
    const ClassTagEntry& GetClassEntry() const override;

    void SetWorldSize(double size);
    void SetGridSpacing(double spacing);
    void SetSnap(bool on);
    void SetSymbolSize(double size) { symbolSize_ = size; }

    double GetWorldSize() override { return worldSize_; }
    double GetGridSpacing() override { return gridSpacing_; }
    double GetSymbolSize() override { return symbolSize_ > 0.0 ? symbolSize_ : 0.05 * worldSize_; }
    bool IsSnapOn() override { return snap_; }
    bool SnapValue(double* value, bool onlyIfSnapOn) override;
    void SnapPoint(double p[3], bool onlyIfSnapOn) override;
    double GetFrontClip() override { return 0.01; }
    double GetBackClip() override { return 1000.0; }
    void InvalidateSpace(bool) override {}
    void PublishWorldExtentSize() override {}
    void GetWorkspaceExtent(TBoundingBox& out) override;
    void FitStandardView(int, double, CoordinateFrame&, double&) override {}
    void FitViewAlongAxis(const CoordinateFrame&, double, CoordinateFrame&, double&) override {}
    double GetVelocityScale() override { return 1.0; }
    double GetAccelerationScale() override { return 1.0; }
    double GetForceScale() override { return 1.0; }
    double GetRotVelocityScale() override { return 1.0; }
    double GetRotAccelerationScale() override { return 1.0; }
    double GetTorqueScale() override { return 1.0; }
    const ColorRGB& GetVelocityColor() override { return color_; }
    const ColorRGB& GetAccelerationColor() override { return color_; }
    const ColorRGB& GetForceColor() override { return color_; }
    const ColorRGB& GetRotVelocityColor() override { return color_; }
    const ColorRGB& GetRotAccelerationColor() override { return color_; }
    const ColorRGB& GetTorqueColor() override { return color_; }

private:
    double worldSize_ = 11.0;
    double gridSpacing_ = 1.0;
    double symbolSize_ = 0.0;
    bool snap_ = false;
    ColorRGB color_;
};
