#pragma once
// A world's "SMgr" for the drawable tests: only the space manager's
// interface, with values the test sets. Setting the world size or the grid
// spacing announces "Grid", the snap switch "snap", as the real manager
// does; the symbol size "Grid" too, and the vectors' scales and colours
// "Vecd".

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
    // 0: 0.05 times the world size.
    void SetSymbolSize(double size);
    // Vectors in the order velocity, acceleration, force, rotational
    // velocity, rotational acceleration, torque.
    void SetVectorScale(int vector, double scale);
    void SetVectorColor(int vector, const ColorRGB& color);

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
    double GetVelocityScale() override { return scales_[0]; }
    double GetAccelerationScale() override { return scales_[1]; }
    double GetForceScale() override { return scales_[2]; }
    double GetRotVelocityScale() override { return scales_[3]; }
    double GetRotAccelerationScale() override { return scales_[4]; }
    double GetTorqueScale() override { return scales_[5]; }
    const ColorRGB& GetVelocityColor() override { return colors_[0]; }
    const ColorRGB& GetAccelerationColor() override { return colors_[1]; }
    const ColorRGB& GetForceColor() override { return colors_[2]; }
    const ColorRGB& GetRotVelocityColor() override { return colors_[3]; }
    const ColorRGB& GetRotAccelerationColor() override { return colors_[4]; }
    const ColorRGB& GetTorqueColor() override { return colors_[5]; }

private:
    double worldSize_ = 11.0;
    double gridSpacing_ = 1.0;
    double symbolSize_ = 0.0;
    bool snap_ = false;
    double scales_[6] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
    ColorRGB colors_[6];
};
