// The arithmetic of the pose-constraint solver: aiming, bases, normalisation by refined estimates, and the Jacobi
// eigen-decomposition of symmetric 3x3 matrices by approximate Givens rotations.
#include <toolrenderutils/modellib/poseconstraintset.h>

#include <cmath>
#include <xmmintrin.h>

namespace
{
const Vector kNodeAxis(1.0f, 0.0f, 0.0f);

// 3 + 2 sqrt(2): below this ratio of ch^2 to sh^2 the rotation angle is capped at pi/4.
constexpr float kGivensGamma = 5.8284273f;
// Cosine and sine of pi/8.
constexpr float kGivensCosine = 0.9238795f;
constexpr float kGivensSine = 0.38268343f;

float ReciprocalSqrtEstimate(float x)
{
	return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
}

} // namespace

PoseTransform_t AimNodeAlong(const PoseTransform_t& node, const Vector& direction, const Vector& target)
{
	const float length = direction.Length();
	if (!(length > kPoseConstraintMinAimLength))
		return node;
	const Vector axis = QuaternionRotate(node.m_orientation, kNodeAxis);
	const Quaternion turn = QuaternionFromTo(axis, direction * (1.0f / length));
	return PoseTransform_t(target, node.m_flScale, QuaternionMultiply(turn, node.m_orientation));
}

Quaternion QuaternionFromBasis(const Vector& r0, const Vector& r1, const Vector& r2)
{
	// The matrix whose columns are the images of the axes: m[i][j] = component i of the image of axis j.
	const float m00 = r0.x, m10 = r0.y, m20 = r0.z;
	const float m01 = r1.x, m11 = r1.y, m21 = r1.z;
	const float m02 = r2.x, m12 = r2.y, m22 = r2.z;
	const float trace = m00 + m11 + m22;
	Quaternion q;
	if (trace >= 0.0f)
	{
		const float w = std::sqrt(trace + 1.0f) * 0.5f;
		const float f = 0.25f / w;
		q = Quaternion((m21 - m12) * f, (m02 - m20) * f, (m10 - m01) * f, w);
	}
	else if (m00 >= m11 && m00 >= m22)
	{
		const float x = std::sqrt(1.0f + 2.0f * m00 - trace) * 0.5f;
		const float f = 0.25f / x;
		q = Quaternion(x, (m01 + m10) * f, (m02 + m20) * f, (m21 - m12) * f);
	}
	else if (m11 >= m22)
	{
		const float y = std::sqrt(1.0f + 2.0f * m11 - trace) * 0.5f;
		const float f = 0.25f / y;
		q = Quaternion((m01 + m10) * f, y, (m12 + m21) * f, (m02 - m20) * f);
	}
	else
	{
		const float z = std::sqrt(1.0f + 2.0f * m22 - trace) * 0.5f;
		const float f = 0.25f / z;
		q = Quaternion((m02 + m20) * f, (m12 + m21) * f, z, (m10 - m01) * f);
	}
	return q;
}

void QuaternionToMatrix3x3(const Quaternion& in, float out[3][3])
{
	Quaternion q = in;
	QuaternionNormalize(q);
	const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
	const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
	const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
	out[0][0] = 1.0f - 2.0f * (yy + zz);
	out[0][1] = 2.0f * (xy - wz);
	out[0][2] = 2.0f * (xz + wy);
	out[1][0] = 2.0f * (xy + wz);
	out[1][1] = 1.0f - 2.0f * (xx + zz);
	out[1][2] = 2.0f * (yz - wx);
	out[2][0] = 2.0f * (xz - wy);
	out[2][1] = 2.0f * (yz + wx);
	out[2][2] = 1.0f - 2.0f * (xx + yy);
}

void Matrix3x3Multiply(const float a[3][3], const float b[3][3], float out[3][3])
{
	float result[3][3];
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			result[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
	}
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			out[r][c] = result[r][c];
	}
}

Vector AnyPerpendicularVector(const Vector& v)
{
	// Crossed with the axis it is least aligned with, so the result never degenerates.
	const float ax = std::fabs(v.x), ay = std::fabs(v.y), az = std::fabs(v.z);
	const Vector axis = ax <= ay && ax <= az ? Vector(1.0f, 0.0f, 0.0f)
		: ay <= az							 ? Vector(0.0f, 1.0f, 0.0f)
											 : Vector(0.0f, 0.0f, 1.0f);
	Vector perpendicular = v.Cross(axis);
	const float length = perpendicular.Length();
	return length > 0.0f ? perpendicular * (1.0f / length) : Vector(0.0f, 0.0f, 1.0f);
}

Quaternion NormalizeQuaternionOr(const Quaternion& q, const Quaternion& fallback)
{
	const float lengthSqr = QuaternionDot(q, q);
	float y = ReciprocalSqrtEstimate(lengthSqr);
	y = y * (3.0f - lengthSqr * y * y) * 0.5f;
	if (!(y < 255.0f))
		return fallback;
	return Quaternion(q.x * y, q.y * y, q.z * y, q.w * y);
}

void CSymmetricEigen3x3::Init(const float a[3][3])
{
	m_Rotation = Quaternion();
	float s[3][3];
	for (int r = 0; r < 3; ++r)
	{
		for (int c = 0; c < 3; ++c)
			s[r][c] = a[0][r] * a[0][c] + a[1][r] * a[1][c] + a[2][r] * a[2][c];
	}
	m_a11 = s[0][0];
	m_a21 = s[1][0];
	m_a22 = s[1][1];
	m_a31 = s[2][0];
	m_a32 = s[2][1];
	m_a33 = s[2][2];
}

int32 CSymmetricEigen3x3::JacobiSweeps(int32 maxSweeps, float tolerance)
{
	float s[3][3] = {{m_a11, m_a21, m_a31}, {m_a21, m_a22, m_a32}, {m_a31, m_a32, m_a33}};
	// The pairs (p, q) and the axis k about which their rotation turns.
	static constexpr int kPairs[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
	int32 sweeps = 0;
	while (sweeps < maxSweeps)
	{
		++sweeps;
		float sineSum = 0.0f;
		for (const auto& pair : kPairs)
		{
			const int p = pair[0], q = pair[1], k = pair[2];
			float ch = 2.0f * (s[p][p] - s[q][q]);
			float sh = s[p][q];
			if (ch * ch > kGivensGamma * sh * sh)
			{
				const float r = ReciprocalSqrtEstimate(ch * ch + sh * sh);
				ch *= r;
				sh *= r;
			}
			else
			{
				ch = kGivensCosine;
				sh = kGivensSine;
			}
			// The rotation by the full angle, made exact by the quaternion's length.
			const float scale = ch * ch + sh * sh;
			const float c = (ch * ch - sh * sh) / scale;
			const float sn = 2.0f * sh * ch / scale;
			sineSum += sn * sn;

			// S = Q^T S Q, with Q the identity but for [p][p] = [q][q] = c, [q][p] = sn, [p][q] = -sn.
			float rotated[3][3];
			for (int r = 0; r < 3; ++r)
			{
				// Column p and q of S Q.
				const float sp = s[r][p] * c + s[r][q] * sn;
				const float sq = -s[r][p] * sn + s[r][q] * c;
				rotated[r][p] = sp;
				rotated[r][q] = sq;
				rotated[r][k] = s[r][k];
			}
			for (int col = 0; col < 3; ++col)
			{
				const float tp = rotated[p][col] * c + rotated[q][col] * sn;
				const float tq = -rotated[p][col] * sn + rotated[q][col] * c;
				s[p][col] = tp;
				s[q][col] = tq;
				s[k][col] = rotated[k][col];
			}

			// Accumulated on the right: V = V Q, Q the quaternion (sh about axis k, ch).
			Quaternion turn(0.0f, 0.0f, 0.0f, ch);
			turn[k] = sh;
			m_Rotation = QuaternionMultiply(m_Rotation, turn);
		}
		if (sineSum <= tolerance)
			break;
	}
	m_a11 = s[0][0];
	m_a21 = s[1][0];
	m_a22 = s[1][1];
	m_a31 = s[2][0];
	m_a32 = s[2][1];
	m_a33 = s[2][2];
	return sweeps;
}
