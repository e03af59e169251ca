#pragma once
// The part of a stand-in space manager that the model's tests do not look
// at: the settings of a manager that nothing has changed (world size 11,
// spacing 1, the standard vector scales and colours, clipping and view
// fitting of the box around an empty world).

#include <algorithm>
#include <cmath>

#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "model/InteractionServices.h"

class DefaultSpaceServices : public SpaceManagerServices {
public:
    double GetWorldSize() override { return 11.0; }
    double GetGridSpacing() override { return 1.0; }
    void SnapPoint(double p[3], bool onlyIfSnapOn) override {
        for (int i = 0; i < 3; ++i) SnapValue(&p[i], onlyIfSnapOn);
    }
    // Half the spacing; 30 times the side of the box (-2.2 .. 11) on each axis.
    double GetFrontClip() override { return 0.5; }
    double GetBackClip() override { return 396.0; }
    void InvalidateSpace(bool /*announce*/) override {}
    void FitStandardView(int direction, double angle, CoordinateFrame& frame, double& extent) override {
        extent = kEmptyWorldSide;
        double toward[3] = {0.0, 0.0, 0.0};
        DirectionVector(direction, toward);
        const double d = extent / std::atan(2.0 * angle) + extent;
        const double eye[3] = {kCentre + d * toward[0], kCentre + d * toward[1], kCentre + d * toward[2]};
        frame = CoordinateFrame(eye);
        frame.SetStandardOrientation(direction);
    }
    void FitViewAlongAxis(const CoordinateFrame& camera, double angle, CoordinateFrame& frame,
                          double& extent) override {
        extent = kEmptyWorldSide;
        const double centre[3] = {kCentre, kCentre, kCentre};
        frame = CoordinateFrame(camera.GetOrientation(), centre);
        const double back[3] = {0.0, 0.0, extent / std::atan(2.0 * angle) + extent};
        frame.TranslateLocal(back);
    }
    double GetVelocityScale() override { return 0.05; }
    double GetAccelerationScale() override { return 0.03; }
    double GetForceScale() override { return 0.03; }
    double GetRotVelocityScale() override { return 0.01; }
    double GetRotAccelerationScale() override { return 0.001; }
    double GetTorqueScale() override { return 0.005; }
    const ColorRGB& GetVelocityColor() override { return velocity_; }
    const ColorRGB& GetAccelerationColor() override { return acceleration_; }
    const ColorRGB& GetForceColor() override { return force_; }
    const ColorRGB& GetRotVelocityColor() override { return rotVelocity_; }
    const ColorRGB& GetRotAccelerationColor() override { return rotAcceleration_; }
    const ColorRGB& GetTorqueColor() override { return torque_; }

private:
    static constexpr double kEmptyWorldSide = 13.2;
    static constexpr double kCentre = 4.4;
    ColorRGB velocity_{1, 0, 0};
    ColorRGB acceleration_{0, 1, 0};
    ColorRGB force_{0, 0, 1};
    ColorRGB rotVelocity_{1, 0.5, 0.5};
    ColorRGB rotAcceleration_{0.65, 0.85, 0.3};
    ColorRGB torque_{0.5, 0.5, 1};
};
