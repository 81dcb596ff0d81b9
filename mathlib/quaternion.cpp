/*
 * Converts rotations between quaternions, Euler angles, axes and 3x4 matrices, and multiplies,
 * averages and applies them. The matrix is the hub: angles are read from a quaternion through
 * QuaternionOriginToMatrix, while axes and scaled matrices become quaternions through
 * Matrix3x4ToQuaternion. Axes are matrix columns in the order forward (+X), left (+Y), up (+Z).
 * Rotating a vector and filling a matrix take the quaternion as given, so the caller must pass
 * unit length to get a pure rotation.
 */
#include <mathlib/angles.h>
#include <mathlib/mathconst.h>
#include <mathlib/quaternion.h>
#include <mathlib/vectorbasis.h>

#include <algorithm>
#include <cmath>

// Expands the product q v q* into two cross products: v + 2w(u x v) + 2u x (u x v). No length
// correction is made for a non-unit q.
Vector QuaternionRotate(const Quaternion& q, const Vector& v)
{
	const Vector u = q.Imaginary();
	const Vector t = u.Cross(v) * 2.0f;
	return v + t * q.w + u.Cross(t);
}

Quaternion AnglesToQuaternion(const QAngle& angles)
{
	// The factor is pi / 360, degrees to radians and halved in one step, because a quaternion
	// holds half angles. Angles (0, 90, 0) give hy = 0.7854 and the result (0, 0, 0.7071, 0.7071).
	// The turn about X (angles.z) is applied first, then Y (angles.x), then Z (angles.y).
	const float hp = angles.x * 0.008726646f, hy = angles.y * 0.008726646f, hr = angles.z * 0.008726646f;
	const float sp = std::sin(hp), cp = std::cos(hp);
	const float sy = std::sin(hy), cy = std::cos(hy);
	const float sr = std::sin(hr), cr = std::cos(hr);
	return {sr * cp * cy - cr * sp * sy, cr * sp * cy + sr * cp * sy, cr * cp * sy - sr * sp * cy,
			cr * cp * cy + sr * sp * sy};
}

// Each branch gets one component from a square root and divides by that root for the others, so
// the branch is chosen to keep the root at 1 or more for a pure rotation. A half turn about Z,
// diagonal (-1, -1, 1), has trace -1 and takes the second branch: s = 2, z = 1, the rest 0. Scale
// must be taken out first, as MatrixDecompose does.
Quaternion Matrix3x4ToQuaternion(const matrix3x4_t& m)
{
	Quaternion q;
	const float trace = m[0][0] + m[1][1] + m[2][2];
	if (trace >= 0.0f)
	{
		const float s = std::sqrt(trace + 1.0f);
		const float e = 0.5f / s;
		q.w = 0.5f * s;
		q.x = (m[2][1] - m[1][2]) * e;
		q.y = (m[0][2] - m[2][0]) * e;
		q.z = (m[1][0] - m[0][1]) * e;
	}
	else if (m[2][2] > m[0][0] && m[2][2] > m[1][1])
	{
		const float s = std::sqrt(m[2][2] - (m[0][0] + m[1][1]) + 1.0f);
		const float e = 0.5f / s;
		q.z = 0.5f * s;
		q.x = (m[2][0] + m[0][2]) * e;
		q.y = (m[2][1] + m[1][2]) * e;
		q.w = (m[1][0] - m[0][1]) * e;
	}
	else if (m[0][0] >= m[2][2] && m[0][0] >= m[1][1])
	{
		const float s = std::sqrt(m[0][0] - (m[2][2] + m[1][1]) + 1.0f);
		const float e = 0.5f / s;
		q.x = 0.5f * s;
		q.y = (m[1][0] + m[0][1]) * e;
		q.z = (m[2][0] + m[0][2]) * e;
		q.w = (m[2][1] - m[1][2]) * e;
	}
	else
	{
		const float s = std::sqrt(m[1][1] - (m[2][2] + m[0][0]) + 1.0f);
		const float e = 0.5f / s;
		q.y = 0.5f * s;
		q.x = (m[1][0] + m[0][1]) * e;
		q.z = (m[2][1] + m[1][2]) * e;
		q.w = (m[0][2] - m[2][0]) * e;
	}
	return q;
}

void Matrix3x4ToQuaternionStore(const matrix3x4_t& m, QuaternionStorage& out)
{
	out = Matrix3x4ToQuaternion(m);
}

void MatrixDecompose(const matrix3x4_t& m, Quaternion& rotation, Vector& position, Vector& scale)
{
	matrix3x4_t unit;
	scale = SplitMatrixScale(m, unit);
	rotation = Matrix3x4ToQuaternion(unit);
	position = m.GetColumn(3);
}

Quaternion AxesToQuaternion(const Vector& forward, const Vector& left, const Vector& up)
{
	matrix3x4_t m;
	MatrixFromAxesAndOrigin(Vector(0, 0, 0), forward, left, up, m);
	return Matrix3x4ToQuaternion(m);
}

Quaternion QuaternionFromXAxisAndUp(const Vector& forward, const Vector& up)
{
	const Vector f = NormalizedVector(forward);
	// Drops the part of up that lies along f, so up may lean but must not be parallel to forward.
	// For X and Z, f x u is (0, -1, 0), which points right; hence the negation below for the left
	// axis.
	const Vector u = NormalizedVector(up - f * f.Dot(up));
	const Vector r = NormalizedVector(f.Cross(u));
	return AxesToQuaternion(f, -r, u);
}

// With squared terms on the whole diagonal, a non-unit q scales the axes by its squared length:
// (0, 0, 0, 2) gives a diagonal of 4.
void QuaternionOriginToMatrix(const Quaternion& q, const Vector& origin, matrix3x4_t& out)
{
	const float x = q.x, y = q.y, z = q.z, w = q.w;
	out[0][0] = w * w + x * x - y * y - z * z;
	out[0][1] = 2.0f * (x * y - w * z);
	out[0][2] = 2.0f * (x * z + w * y);
	out[1][0] = 2.0f * (x * y + w * z);
	out[1][1] = w * w - x * x + y * y - z * z;
	out[1][2] = 2.0f * (y * z - w * x);
	out[2][0] = 2.0f * (x * z - w * y);
	out[2][1] = 2.0f * (y * z + w * x);
	out[2][2] = w * w - x * x - y * y + z * z;
	out.SetColumn(3, origin);
}

void QuaternionAndOriginToMatrix(const Quaternion& q, matrix3x4_t& out, fltx4 origin)
{
	QuaternionOriginToMatrix(q, Vector(SubFloat(origin, 0), SubFloat(origin, 1), SubFloat(origin, 2)), out);
}

void QuaternionOriginScale3ToMatrix(const Quaternion& q, const Vector& origin, const Vector& scale, matrix3x4_t& out)
{
	QuaternionOriginToMatrix(q, origin, out);
	ScaleMatrixAxes(scale, out);
}

void QuaternionOriginScaleToMatrix(const Quaternion& q, const Vector& origin, float scale, matrix3x4_t& out)
{
	if (scale == 1.0f)
		QuaternionOriginToMatrix(q, origin, out);
	else
		QuaternionOriginScale3ToMatrix(q, origin, Vector(scale, scale, scale), out);
}

QAngle QuaternionToAngles(const Quaternion& q)
{
	matrix3x4_t m;
	QuaternionOriginToMatrix(q, Vector(0, 0, 0), m);
	return MatrixToAngles(m);
}

void QuaternionToEulerRadians(const Quaternion& q, float out[3])
{
	const QAngle a = QuaternionToAngles(q);
	// Reordered by axis: the turns about X, Y and Z are a.z, a.x and a.y.
	out[0] = a.z * kDegToRad;
	out[1] = a.x * kDegToRad;
	out[2] = a.y * kDegToRad;
}

Vector QuaternionForwardAxis(const Quaternion& q)
{
	return QuaternionRotate(q, Vector(1, 0, 0));
}

Vector QuaternionUpAxis(const Quaternion& q)
{
	return QuaternionRotate(q, Vector(0, 0, 1));
}

void QuaternionToAxes(const Quaternion& q, Vector* forward, Vector* left, Vector* up)
{
	if (forward)
		*forward = QuaternionRotate(q, Vector(1, 0, 0));
	if (left)
		*left = QuaternionRotate(q, Vector(0, 1, 0));
	if (up)
		*up = QuaternionRotate(q, Vector(0, 0, 1));
}

// Rotating by the product applies q first, then p.
Quaternion QuaternionMultiply(const Quaternion& p, const Quaternion& q)
{
	return {p.x * q.w + p.y * q.z - p.z * q.y + p.w * q.x, -p.x * q.z + p.y * q.w + p.z * q.x + p.w * q.y,
			p.x * q.y - p.y * q.x + p.z * q.w + p.w * q.z, -p.x * q.x - p.y * q.y - p.z * q.z + p.w * q.w};
}

// Returns the length q had before scaling; a zero q becomes the identity and reports 1.
float QuaternionNormalize(Quaternion& q)
{
	const float len = std::sqrt(QuaternionDot(q, q));
	if (len == 0.0f)
	{
		q = Quaternion();
		return 1.0f;
	}
	const float inv = 1.0f / len;
	q = Quaternion(q.x * inv, q.y * inv, q.z * inv, q.w * inv);
	return len;
}

float QuaternionAngleBetween(const Quaternion& a, const Quaternion& b)
{
	const Vector d = QuaternionMultiply(a, QuaternionConjugate(b)).Imaginary();
	// Rounding can push the length just past 1, where asin gives NaN. The sign of the real part is
	// ignored, so q and -q count as the same rotation and the result stays within 0 to 180
	// degrees.
	return 2.0f * std::asin(std::min(d.Length(), 1.0f)) * kRadToDeg;
}

Quaternion QuaternionFromTo(const Vector& a, const Vector& b)
{
	// For unit inputs a x h and a . h stand in the ratio sin to cos of half the angle, so
	// normalising gives the rotation without trigonometry. X to Y: h = (0.5, 0.5, 0), q = (0, 0,
	// 0.5, 0.5) before normalising. Opposite vectors leave h near zero and take a half turn about
	// an axis perpendicular to a.
	const Vector h = (a + b) * 0.5f;
	Quaternion q;
	if (h.LengthSqr() > kFloatEpsilon)
	{
		const Vector c = a.Cross(h);
		q = Quaternion(c.x, c.y, c.z, a.Dot(h));
	}
	else if (std::fabs(a.x) > 0.5f)
		q = Quaternion(a.y, -a.x, 0.0f, 0.0f);
	else
		q = Quaternion(0.0f, a.z, -a.y, 0.0f);
	// A zero quaternion normalises to the identity.
	QuaternionNormalize(q);
	return q;
}

// Averages logarithms and takes the exponential of the mean. The identity and 90 degrees about Z,
// equally weighted, have half angles 0 and 0.7854, mean 0.3927, which is 45 degrees. A single
// input is copied whatever its weight. out is written last, so it may be one of the inputs.
void AverageQuaternions(Quaternion& out, int count, const Quaternion* qs, const float* weights)
{
	if (count <= 0)
	{
		out = Quaternion();
		return;
	}
	if (count == 1)
	{
		out = qs[0];
		return;
	}
	float weightSum = 0.0f;
	if (weights)
		for (int i = 0; i < count; ++i)
			weightSum += weights[i];

	float lx = 0.0f, ly = 0.0f, lz = 0.0f, lw = 0.0f;
	const Quaternion& q0 = qs[0];
	for (int i = 0; i < count; ++i)
	{
		float wt;
		if (weights)
			wt = weightSum > 0.0f ? weights[i] / weightSum : weights[i];
		else
			wt = 1.0f / static_cast<float>(count);

		Quaternion q = qs[i];
		const Quaternion diff(q0.x - q.x, q0.y - q.y, q0.z - q.z, q0.w - q.w);
		const Quaternion sum(q0.x + q.x, q0.y + q.y, q0.z + q.z, q0.w + q.w);
		// q and -q are the same rotation but have different logarithms, so each input takes the
		// sign nearer to the first one.
		if (QuaternionDot(diff, diff) > QuaternionDot(sum, sum))
			q = -q;

		const float n = q.Imaginary().Length();
		const float f = n >= 1e-5f ? std::atan2(n, q.w) / n : 0.0f;
		lx += q.x * f * wt;
		ly += q.y * f * wt;
		lz += q.z * f * wt;
		lw += 0.5f * std::log(QuaternionDot(q, q)) * wt;
	}
	const float m = std::exp(lw);
	const float n = std::sqrt(lx * lx + ly * ly + lz * lz);
	const float f = n >= 1e-5f ? std::sin(n) * m / n : 0.0f;
	out = Quaternion(lx * f, ly * f, lz * f, std::cos(n) * m);
}

Quaternion AverageQuaternionsValue(int count, const Quaternion* quaternions, const float* weights)
{
	Quaternion q;
	AverageQuaternions(q, count, quaternions, weights);
	return q;
}

void RotateAABB(const Quaternion& q, const Vector& mins, const Vector& maxs, Vector& outMins, Vector& outMaxs)
{
	const Vector c = (mins + maxs) * 0.5f;
	const Vector h = maxs - c;
	const Vector nc = QuaternionRotate(q, c);
	Quaternion u = q;
	QuaternionNormalize(u);
	matrix3x4_t r;
	QuaternionOriginToMatrix(u, Vector(0, 0, 0), r);
	Vector e;
	// Absolute entries add up the reach of all three half-sizes along each world axis: a cube with
	// half-size 1 turned 45 degrees about Z reaches 0.7071 + 0.7071 = 1.4142 in x.
	for (int i = 0; i < 3; ++i)
		e[i] = std::fabs(r[i][0]) * h.x + std::fabs(r[i][1]) * h.y + std::fabs(r[i][2]) * h.z;
	outMins = nc - e;
	outMaxs = nc + e;
}
