// Conversions between Euler angles (degrees), direction vectors and 3x4 rotation matrices.
// R = Rz(yaw) * Ry(pitch) * Rx(roll): positive yaw turns +X towards +Y, positive pitch tips forward towards -Z,
// positive roll lifts +Y towards +Z.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>

void AnglesToMatrix(const QAngle& angles, matrix3x4_t& out);
void AnglesAndOriginToMatrix(const QAngle& angles, const Vector& origin, matrix3x4_t& out);
// The transposed rotation (rows forward, left, up): the inverse rotation.
void AnglesToMatrixTransposed(const QAngle& angles, matrix3x4_t& out);
// The inverse of AnglesAndOriginToMatrix.
void AnglesAndOriginToInverseMatrix(const QAngle& angles, const Vector& origin, matrix3x4_t& out);
// Columns 0, 1 and 2 of R; null outputs are skipped.
void AnglesToVectors(const QAngle& angles, Vector* forward, Vector* left, Vector* up);
// Column 0 of R; only pitch and yaw are read.
Vector AnglesToForward(const QAngle& angles);
// Rotation about a unit axis (used as given) by an angle in degrees.
void AxisAngleToMatrix(const Vector& axis, float degrees, matrix3x4_t& out);

// Angles of the rotation in columns 0-2, each in (-180, 180].
QAngle MatrixToAngles(const matrix3x4_t& m);
QAngle* MatrixToQAngle(const matrix3x4_t& m, QAngle& out);
// Pitch and yaw of a direction, each in [0, 360); roll 0.
QAngle VectorToAngles(const Vector& direction);
// Pitch, yaw and roll of the frame given by a forward direction (any length) and an up hint.
QAngle VectorsToAngles(const Vector& forward, const Vector& up);
