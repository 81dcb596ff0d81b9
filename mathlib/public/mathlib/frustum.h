// View frustums as six planes, and their four-lane form for testing one box against four planes at once.
#pragma once

#include <mathlib/fltx4.h>
#include <mathlib/vmatrix.h>

enum FrustumPlaneIndex_t
{
	FRUSTUM_AWAY_FROM_SIDE = 0, // bounds the side opposite the side axis
	FRUSTUM_TOWARDS_SIDE = 1,
	FRUSTUM_TOP = 2,
	FRUSTUM_BOTTOM = 3,
	FRUSTUM_NEAR = 4,
	FRUSTUM_FAR = 5,
	FRUSTUM_NUMPLANES = 6,
};

// A point p is inside when normal . p >= distance for every plane.
struct FrustumPlanes
{
	VPlane m_Planes[FRUSTUM_NUMPLANES];
};

// Four planes side by side in lanes, with their sign masks (all bits set where a normal component is negative) and
// absolute normal components precomputed.
struct FourPlanesSimd_t
{
	fltx4 m_NormalX, m_NormalY, m_NormalZ, m_Dist;
	fltx4 m_SignX, m_SignY, m_SignZ;
	fltx4 m_AbsX, m_AbsY, m_AbsZ;
};

// Group 0 holds planes 0-3; group 1 planes 4 and 5 then two empty planes (all zero), which accept every point.
struct FrustumSimd
{
	FourPlanesSimd_t m_Groups[2];
};

// forward, side and up must be unit length and mutually perpendicular; fov is the full horizontal angle in degrees,
// aspect width / height.
void BuildFrustumPlanes(const Vector& origin, const Vector& forward, const Vector& side, const Vector& up, float zNear,
						float zFar, float fovDegrees, float aspect, FrustumPlanes& out);
void BuildFrustumSimd(const Vector& origin, const Vector& forward, const Vector& side, const Vector& up, float zNear,
					  float zFar, float fovDegrees, float aspect, FrustumSimd& out);
void FrustumSimdFromPlanes(const FrustumPlanes& planes, FrustumSimd& out);
void SimdFrustumToPlanes(const FrustumSimd& simd, FrustumPlanes& out);
