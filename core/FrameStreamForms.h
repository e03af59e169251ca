#pragma once
// The stream forms of rotations and frames. Each writer has its reader and
// the two must be used as a pair: nothing in the stream says which form
// follows. Every value is a real of the stream's number format.
//
// Written for any writer with WriteReal and any reader with ReadReal, so the
// object stream's writer and readers (and a text form) all serve.

#include "core/CoordinateFrame.h"
#include "core/Matrix34.h"
#include "core/Orientation.h"
#include "core/Quaternion.h"

// --- Quaternion: w, x, y, z; reading normalises.

template <class Writer>
void WriteQuaternion(Writer& writer, const Quaternion& q) {
    writer.WriteReal(q.W());
    writer.WriteReal(q.X());
    writer.WriteReal(q.Y());
    writer.WriteReal(q.Z());
}

template <class Reader>
void ReadQuaternion(Reader& reader, Quaternion& q) {
    const double w = reader.ReadReal();
    const double x = reader.ReadReal();
    const double y = reader.ReadReal();
    const double z = reader.ReadReal();
    q.Set(w, x, y, z);  // clears the caches
    q.Normalize();
}

// --- Orientation

// The three Euler angles; reading leaves the matrix to be built on first use.
template <class Writer>
void WriteOrientation(Writer& writer, const Orientation& r) {
    for (int i = 0; i < 3; ++i) writer.WriteReal(r.GetAngle(i));
}

template <class Reader>
void ReadOrientation(Reader& reader, Orientation& r) {
    double a[3];
    for (double& angle : a) angle = reader.ReadReal();
    r.SetAngles(a[0], a[1], a[2]);
}

// The angles, then the nine matrix entries row by row; reading trusts the
// matrix as stored, without checking it against the angles.
template <class Writer>
void WriteOrientationWithMatrix(Writer& writer, const Orientation& r) {
    const Matrix3& m = r.GetMatrix();
    WriteOrientation(writer, r);
    for (const auto& row : m.m)
        for (double entry : row) writer.WriteReal(entry);
}

template <class Reader>
void ReadOrientationWithMatrix(Reader& reader, Orientation& r) {
    double a[3];
    for (double& angle : a) angle = reader.ReadReal();
    Matrix3 m;
    for (auto& row : m.m)
        for (double& entry : row) entry = reader.ReadReal();
    r.SetAnglesAndMatrix(a, m);
}

// The rotation as a quaternion; reading derives angles and matrix from it.
template <class Writer>
void WriteOrientationAsQuaternion(Writer& writer, const Orientation& r) {
    Matrix34 m;
    r.GetMatrix34(m);
    WriteQuaternion(writer, Quaternion(m));
}

template <class Reader>
void ReadOrientationAsQuaternion(Reader& reader, Orientation& r) {
    Quaternion q;
    ReadQuaternion(reader, q);
    r.SetFromQuaternion(q);
}

// --- Frames: the origin x, y, z, then the rotation in the form named.

template <class Writer>
void WriteOrigin(Writer& writer, const CoordinateFrame& f) {
    writer.WriteReal(f.GetOrigin().X());
    writer.WriteReal(f.GetOrigin().Y());
    writer.WriteReal(f.GetOrigin().Z());
}

template <class Reader>
void ReadOrigin(Reader& reader, CoordinateFrame& f) {
    double o[3];
    for (double& v : o) v = reader.ReadReal();
    f.SetOrigin(o);
}

template <class Writer>
void WriteFrameAsQuaternion(Writer& writer, const CoordinateFrame& f) {
    WriteOrigin(writer, f);
    WriteOrientationAsQuaternion(writer, f.GetOrientation());
}

template <class Reader>
void ReadFrameAsQuaternion(Reader& reader, CoordinateFrame& f) {
    ReadOrigin(reader, f);
    ReadOrientationAsQuaternion(reader, f.GetOrientation());
}

template <class Writer>
void WriteFrameWithAngles(Writer& writer, const CoordinateFrame& f) {
    WriteOrigin(writer, f);
    WriteOrientation(writer, f.GetOrientation());
}

template <class Reader>
void ReadFrameWithAngles(Reader& reader, CoordinateFrame& f) {
    ReadOrigin(reader, f);
    ReadOrientation(reader, f.GetOrientation());
}

template <class Writer>
void WriteFrameWithAnglesAndMatrix(Writer& writer, const CoordinateFrame& f) {
    WriteOrigin(writer, f);
    WriteOrientationWithMatrix(writer, f.GetOrientation());
}

template <class Reader>
void ReadFrameWithAnglesAndMatrix(Reader& reader, CoordinateFrame& f) {
    ReadOrigin(reader, f);
    ReadOrientationWithMatrix(reader, f.GetOrientation());
}
