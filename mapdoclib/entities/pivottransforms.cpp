// Placement matrices about a pivot.
#include <mapdoclib/entities/pivottransforms.h>

#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>

#include <algorithm>
#include <cmath>

namespace
{
// Builds 3x4 placement matrices that rotate, scale or move about a chosen point, and composes a
// node's world placement from its instance path. Points are column vectors with the translation in
// column 3, and ConcatMatrices3x4(a, b, out) applies b first, so products read from right to left.
// The pivot functions bring the pivot into the frame's space and pick the translation that leaves
// it fixed. Some calls pass one matrix as both input and output, which ConcatMatrices3x4 has to
// allow.
constexpr float kDegreesToRadians = 0.017453292f;

void TranslationMatrix(const Vector& v, matrix3x4_t& out)
{
	SetIdentityMatrix3x4(out);
	out[0][3] = v.x;
	out[1][3] = v.y;
	out[2][3] = v.z;
}

void ScaleMatrix(const Vector& scale, matrix3x4_t& out)
{
	MatrixFromScale(scale.x, scale.y, scale.z, out);
}
} // namespace

// Angles are in degrees: x is pitch, y is yaw, z is roll, applied to a point as roll, pitch, then
// yaw. Yaw 90 alone turns the local x axis to (0,1,0); pitch 90 alone turns it to (0,0,-1).
void AngleMatrix(const QAngle& angles, const Vector& origin, matrix3x4_t& out)
{
	const float p = angles.x * kDegreesToRadians, y = angles.y * kDegreesToRadians, r = angles.z * kDegreesToRadians;
	const float sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y), sr = std::sin(r),
				cr = std::cos(r);
	out[0][0] = cp * cy;
	out[0][1] = sr * sp * cy - cr * sy;
	out[0][2] = cr * sp * cy + sr * sy;
	out[0][3] = origin.x;
	out[1][0] = cp * sy;
	out[1][1] = sr * sp * sy + cr * cy;
	out[1][2] = cr * sp * sy - sr * cy;
	out[1][3] = origin.y;
	out[2][0] = -sp;
	out[2][1] = sr * cp;
	out[2][2] = cr * cp;
	out[2][3] = origin.z;
}

void ComputeDeltaTransform(const Vector& origin1, const QAngle& angles1, const Vector& origin2, const QAngle& angles2,
	matrix3x4_t& out)
{
	matrix3x4_t first, second, firstInverse;
	AngleMatrix(angles1, origin1, first);
	AngleMatrix(angles2, origin2, second);
	// The rigid inverse is enough because AngleMatrix yields only rotation and translation. With
	// equal angles, origins (1,0,0) and (4,0,0) give a pure move by (3,0,0).
	InvertRigidMatrix3x4(first, firstInverse);
	ConcatMatrices3x4(second, firstInverse, out);
}

void ComputeScaleInFrame(const Vector& scale, const matrix3x4_t& frame, const Vector& pivot, matrix3x4_t& out)
{
	matrix3x4_t inverse;
	InvertMatrix3x4General(frame, inverse);
	const Vector a = Matrix3x4TransformPoint(inverse, pivot);
	ScaleMatrix(scale, out);
	// The translation of out is still zero here, so ka is the scaled pivot alone. With scale 2 and
	// a local pivot at x = 3, the translation becomes 3 - 6 = -3, and 2 * 3 - 3 puts the pivot
	// back at 3.
	const Vector ka = Matrix3x4TransformPoint(out, a);
	out[0][3] = a.x - ka.x;
	out[1][3] = a.y - ka.y;
	out[2][3] = a.z - ka.z;
}

void ComputeTransformAboutPivot(const Vector& scale, const matrix3x4_t& frame, const Vector& pivot, matrix3x4_t& out)
{
	matrix3x4_t inverse;
	InvertMatrix3x4General(frame, inverse);
	const Vector a = Matrix3x4TransformPoint(inverse, pivot);
	matrix3x4_t toPivot, fromPivot, k, m;
	TranslationMatrix(a, toPivot);
	TranslationMatrix(Vector(-a.x, -a.y, -a.z), fromPivot);
	ScaleMatrix(scale, k);
	ConcatMatrices3x4(k, fromPivot, m);
	ConcatMatrices3x4(toPivot, m, m);
	// Going into the frame first and back out last makes this a world-space transform, where
	// ComputeScaleInFrame stays in the frame's space.
	ConcatMatrices3x4(m, inverse, m);
	ConcatMatrices3x4(frame, m, out);
}

void ComputeScaledPlacement(const Vector& scale, const Vector& pivot, const matrix3x4_t& frame, matrix3x4_t& out)
{
	matrix3x4_t rotation = frame;
	rotation[0][3] = rotation[1][3] = rotation[2][3] = 0.0f;
	const Vector t = frame.GetOrigin();
	matrix3x4_t k, kr, rInverse, rk, rkr;
	ScaleMatrix(scale, k);
	ConcatMatrices3x4(k, rotation, kr);
	InvertMatrix3x4General(rotation, rInverse);
	ConcatMatrices3x4(rotation, k, rk);
	ConcatMatrices3x4(rk, rInverse, rkr);
	// rkr scales along the frame's own axes, kr along the outer axes after rotating. The last
	// column is chosen so that out sends t to moved + pivot: with no rotation, scale 2, pivot x =
	// 1 and t at x = 3, moved is 4, the column is 5 - 6 = -1, and t lands on 5.
	const Vector moved = Matrix3x4TransformPoint(rkr, t - pivot);
	const Vector krt = Matrix3x4TransformPoint(kr, t);
	out = kr;
	out.SetColumn(3, moved + pivot - krt);
}

void ComputeAxisScale(const Vector& from, const Vector& to, const matrix3x4_t& rotation, const matrix3x4_t& frame,
	Vector& out)
{
	matrix3x4_t inverse;
	InvertMatrix3x4General(frame, inverse);
	const Vector c = Matrix3x4RotateVector(inverse, Matrix3x4RotateVector(rotation, from));
	const Vector d = Matrix3x4RotateVector(inverse, Matrix3x4RotateVector(rotation, to));
	for (int axis = 0; axis < 3; ++axis)
	{
		// A component near zero would make the ratio explode, so that axis keeps 1. Going from 2
		// to 3 gives 1.5; going from 2 to -1 gives -0.5, which the clamp raises to 0.001, so an
		// axis can neither mirror nor vanish.
		const float factor = std::fabs(c[axis]) > 0.001f ? d[axis] / c[axis] : 1.0f;
		out[axis] = std::clamp(factor, 0.001f, 10000.0f);
	}
}

void TransformAboutPoint(const matrix3x4_t& matrix, const Vector& point, matrix3x4_t& out)
{
	matrix3x4_t to, from, m;
	TranslationMatrix(point, to);
	TranslationMatrix(Vector(-point.x, -point.y, -point.z), from);
	ConcatMatrices3x4(matrix, from, m);
	ConcatMatrices3x4(to, m, out);
}

void ComputeInstancePathTransform(const CMapInstancePath& path, matrix3x4_t& out)
{
	SetIdentityMatrix3x4(out);
	for (int i = 0; i < path.Count(); ++i)
	{
		const CMapNode* node = path[i];
		if (!node)
			continue;
		matrix3x4_t local;
		node->GetLocalMatrixScaled(local);
		// Multiplying on the right puts each entry inside the ones before it, so the path runs
		// from the outermost node inward. An empty path gives the identity.
		ConcatMatrices3x4(out, local, out);
	}
}

void ComputeNodeWorldTransform(const CMapNode* node, const CMapInstancePath& path, matrix3x4_t& out)
{
	ComputeInstancePathTransform(path, out);
	if (!node)
		return;
	matrix3x4_t local;
	node->GetLocalMatrixScaled(local);
	// The node's own matrix is added after the path, so a path that already contained the node
	// would apply it twice.
	ConcatMatrices3x4(out, local, out);
}
