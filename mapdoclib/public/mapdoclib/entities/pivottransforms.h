// Placement matrices of nodes moved, rotated or scaled about a pivot (entities, meshes, boxes, groups, prefabs). All
// matrices are affine 3x4 (rotation columns and a translation column); angles are pitch, yaw, roll in degrees.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>

// The rotation of the angles with the origin as translation.
void AngleMatrix(const QAngle& angles, const Vector& origin, matrix3x4_t& out);
// The transform that carries placement 1 onto placement 2: AngleMatrix(2) x inverse(AngleMatrix(1)).
void ComputeDeltaTransform(const Vector& origin1, const QAngle& angles1, const Vector& origin2, const QAngle& angles2,
	matrix3x4_t& out);
// The scale about the pivot expressed in the frame's local space.
void ComputeScaleInFrame(const Vector& scale, const matrix3x4_t& frame, const Vector& pivot, matrix3x4_t& out);
// The scale applied in the frame's axes about the pivot, given in world space.
void ComputeTransformAboutPivot(const Vector& scale, const matrix3x4_t& frame, const Vector& pivot, matrix3x4_t& out);
// The frame's placement after scaling about the pivot: rotation K x R, translation moved with the scale.
void ComputeScaledPlacement(const Vector& scale, const Vector& pivot, const matrix3x4_t& frame, matrix3x4_t& out);
// Per-axis ratio of two handle vectors in the frame's axes (1 where the start is within 0.001 of zero), each clamped
// to 0.001 .. 10000.
void ComputeAxisScale(const Vector& from, const Vector& to, const matrix3x4_t& rotation, const matrix3x4_t& frame,
	Vector& out);
// T(point) x matrix x T(-point).
void TransformAboutPoint(const matrix3x4_t& matrix, const Vector& point, matrix3x4_t& out);

class CMapInstancePath;
class CMapNode;
// The combined placement of the instances of a path (their scaled local matrices, outermost first); the identity for
// the empty path.
void ComputeInstancePathTransform(const CMapInstancePath& path, matrix3x4_t& out);
// A node's world transform seen through a path: the path's placement times the node's scaled local matrix.
void ComputeNodeWorldTransform(const CMapNode* node, const CMapInstancePath& path, matrix3x4_t& out);
