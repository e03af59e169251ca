#pragma once
// Axis-aligned bounding box used for extents and view fitting.

class CoordinateFrame;

class TBoundingBox {
public:
    // The empty box: min = +infinity, max = -infinity on every axis.
    TBoundingBox();
    // The box spanned by two corners given in any order.
    TBoundingBox(const double a[3], const double b[3]);

    void Reset();
    void SetZero();
    // A NaN coordinate leaves its axis unchanged.
    void AddPoint(const double p[3]);
    // A reset (inverted) box adds nothing.
    void AddBox(const TBoundingBox& other);
    // Replaces the box by the axis-aligned box around its eight corners moved
    // through the frame.
    void Transform(const CoordinateFrame& frame);

    void GetCenter(double out[3]) const;
    void GetSize(double out[3]) const;
    double MaxExtent() const;
    double MinExtent() const;
    bool IsFinite() const;
    // True unless min < max on some axis: a reset box and a box around one
    // point are empty, a flat box is not.
    bool IsEmpty() const;
    // Bounds included.
    bool Contains(const double p[3]) const;

    const double* Min() const { return min_; }
    const double* Max() const { return max_; }
    double* Min() { return min_; }
    double* Max() { return max_; }

private:
    double min_[3];
    double max_[3];
};
