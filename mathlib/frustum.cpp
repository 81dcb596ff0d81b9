/*
 * Builds view frustum planes from a camera and converts them to and from a four-lane SIMD layout.
 * A plane is a normal and a distance, with the inside where normal.Dot(x) >= distance.
 * BuildFrustumSimd goes through the scalar planes, so both layouts come from the same arithmetic.
 * SimdFrustumToPlanes reads the normals and distances back out of the lanes.
 */
#include <mathlib/frustum.h>
#include <mathlib/mathconst.h>
#include <mathlib/vectorbasis.h>

#include <plinth0/strtools_math.h>

void BuildFrustumPlanes(const Vector& origin, const Vector& forward, const Vector& side, const Vector& up, float zNear,
						float zFar, float fovDegrees, float aspect, FrustumPlanes& out)
{
	const float base = origin.Dot(forward);
	out.m_Planes[FRUSTUM_NEAR] = {forward, base + zNear};
	// The far plane faces backwards, so both terms change sign: with the eye at 0 and zFar 100 the
	// distance is -100, and -depth >= -100 means depth <= 100.
	out.m_Planes[FRUSTUM_FAR] = {-forward, -zFar - base};

	// The angle is the full one across side: 90 degrees gives t of about 1, and an aspect of 2
	// then gives tv of about 0.5. aspect must not be zero.
	const float t = Z_tanf(fovDegrees * 0.5f * kDegToRad);
	const float tv = t / aspect;
	// With orthonormal axes, forward * t + side accepts points whose side offset is at least -t
	// times their depth; the other three mirror this.
	const Vector normals[4] = {forward * t + side, forward * t - side, forward * tv - up, forward * tv + up};
	for (int i = 0; i < 4; ++i)
	{
		Vector n = normals[i];
		NormalizeVectorInPlace(n);
		// The side planes pass through the eye.
		out.m_Planes[i] = {n, n.Dot(origin)};
	}
}

void BuildFrustumSimd(const Vector& origin, const Vector& forward, const Vector& side, const Vector& up, float zNear,
					  float zFar, float fovDegrees, float aspect, FrustumSimd& out)
{
	FrustumPlanes planes;
	BuildFrustumPlanes(origin, forward, side, up, zNear, zFar, fovDegrees, aspect, planes);
	FrustumSimdFromPlanes(planes, out);
}

void FrustumSimdFromPlanes(const FrustumPlanes& planes, FrustumSimd& out)
{
	const fltx4 zero = _mm_setzero_ps();
	const fltx4 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
	for (int g = 0; g < 2; ++g)
	{
		// Two groups offer eight lanes; lanes at or past FRUSTUM_NUMPLANES keep this initial
		// plane.
		VPlane p[4] = {};
		for (int lane = 0; lane < 4; ++lane)
		{
			const int index = g * 4 + lane;
			if (index < FRUSTUM_NUMPLANES)
				p[lane] = planes.m_Planes[index];
		}
		FourPlanesSimd_t& group = out.m_Groups[g];
		group.m_NormalX = _mm_setr_ps(p[0].m_Normal.x, p[1].m_Normal.x, p[2].m_Normal.x, p[3].m_Normal.x);
		group.m_NormalY = _mm_setr_ps(p[0].m_Normal.y, p[1].m_Normal.y, p[2].m_Normal.y, p[3].m_Normal.y);
		group.m_NormalZ = _mm_setr_ps(p[0].m_Normal.z, p[1].m_Normal.z, p[2].m_Normal.z, p[3].m_Normal.z);
		group.m_Dist = _mm_setr_ps(p[0].m_Dist, p[1].m_Dist, p[2].m_Dist, p[3].m_Dist);
		// The masks have all bits set where a component is negative. They and the absolute values
		// derive from the normals, so a changed normal needs them rebuilt.
		group.m_SignX = _mm_cmplt_ps(group.m_NormalX, zero);
		group.m_SignY = _mm_cmplt_ps(group.m_NormalY, zero);
		group.m_SignZ = _mm_cmplt_ps(group.m_NormalZ, zero);
		group.m_AbsX = _mm_and_ps(group.m_NormalX, absMask);
		group.m_AbsY = _mm_and_ps(group.m_NormalY, absMask);
		group.m_AbsZ = _mm_and_ps(group.m_NormalZ, absMask);
	}
}

void SimdFrustumToPlanes(const FrustumSimd& simd, FrustumPlanes& out)
{
	for (int index = 0; index < FRUSTUM_NUMPLANES; ++index)
	{
		// Undoes the packing above: plane 5 is lane 1 of group 1.
		const FourPlanesSimd_t& group = simd.m_Groups[index / 4];
		const int lane = index % 4;
		out.m_Planes[index].m_Normal =
			Vector(SubFloat(group.m_NormalX, lane), SubFloat(group.m_NormalY, lane), SubFloat(group.m_NormalZ, lane));
		out.m_Planes[index].m_Dist = SubFloat(group.m_Dist, lane);
	}
}
