/*
 * Keeps a camera's view and projection matrices, their inverses and its frustum planes in step,
 * and converts between screen and world positions. Setup takes ready-made axes, while
 * UpdateFromAngles derives them from the angles; both build camera-to-world first, then
 * world-to-view, the projections, and finally the combined matrices and planes. Each later stage
 * reads members written by an earlier one, so the order matters. A reversed-depth projection is
 * maintained beside the normal one.
 */
#include <mathlib/angles.h>
#include <mathlib/mathconst.h>
#include <mathlib/vectorbasis.h>
#include <mathlib/viewcamera.h>

#include <plinth0/strtools_math.h>

#include <cmath>
#include <limits>

namespace
{
// Clip depth z becomes w - z: the near plane lands on 1 and infinity on 0.
VMatrix ReverseDepthMatrix()
{
	VMatrix r;
	SetIdentityVMatrix(r);
	r.m[2][2] = -1.0f;
	r.m[2][3] = 1.0f;
	return r;
}

// From view space (x right, y up, looking down -z) to camera space (x forward, y left, z up).
matrix3x4_t ViewToCameraAxes()
{
	matrix3x4_t m;
	// The columns show where the view axes land: view right is -Y because camera Y points left,
	// and view z is -X because the view looks down -z.
	MatrixFromAxesAndOrigin(Vector(0, 0, 0), Vector(0, -1, 0), Vector(0, 0, 1), Vector(-1, 0, 0), m);
	return m;
}

void InvertOrKeep(const VMatrix& in, VMatrix& out)
{
	// A singular matrix leaves the previous inverse in place.
	MatrixInverseGeneral(in, out);
}
} // namespace

void ComputeViewWindowCorners(float distance, float fovDegrees, float aspect, float left, float bottom, float right,
							  float top, Vector corners[4])
{
	// Keeps the division below away from zero and negative aspects.
	if (aspect < 1.0f / 1024.0f)
		aspect = 1.0f / 1024.0f;
	const float t = Z_tanf(fovDegrees * 0.5f * kDegToRad);
	// The field of view is horizontal; the height follows from the aspect. At 90 degrees, distance
	// 1 and aspect 2, the full -1 to 1 window reaches 1 sideways and 0.5 up.
	const float sx = distance * t, sy = distance * t / aspect;
	corners[0] = Vector(sx * left, sy * bottom, -distance);
	corners[1] = Vector(sx * right, sy * bottom, -distance);
	corners[2] = Vector(sx * right, sy * top, -distance);
	corners[3] = Vector(sx * left, sy * top, -distance);
}

void BuildPerspectiveProjection(VMatrix& out, float zNear, float zFar, float fovDegrees, float aspect, float left,
								float bottom, float right, float top)
{
	Vector corners[4];
	ComputeViewWindowCorners(zNear, fovDegrees, aspect, left, bottom, right, top, corners);
	// Corners 0 and 2 are bottom left and top right, so this depends on the corner order of
	// ComputeViewWindowCorners.
	const float x0 = corners[0].x, x1 = corners[2].x, y0 = corners[0].y, y1 = corners[2].y;
	for (auto& row : out.m)
		for (float& v : row)
			v = 0.0f;
	out.m[0][0] = 2.0f * zNear / (x1 - x0);
	// Zero for a symmetric window; otherwise it shifts the view off centre.
	out.m[0][2] = (x1 + x0) / (x1 - x0);
	out.m[1][1] = 2.0f * zNear / (y1 - y0);
	out.m[1][2] = (y1 + y0) / (y1 - y0);
	out.m[3][2] = -1.0f;
	if (std::isinf(zFar) && zFar > 0.0f)
	{
		// These are the limits of the finite terms below, which would turn into infinity over
		// infinity. Either way depth is 0 at the near plane and rises towards 1.
		out.m[2][2] = -1.0f;
		out.m[2][3] = -zNear;
	}
	else
	{
		out.m[2][2] = zFar / (zNear - zFar);
		out.m[2][3] = zNear * zFar / (zNear - zFar);
	}
}

CViewCamera::CViewCamera()
{
	SetIdentityVMatrix(m_CustomProjection);
	UpdateFromAngles();
}

CViewCamera CViewCamera::GetDefault()
{
	// Built once (thread-safe local static), copied afterwards.
	static const CViewCamera s_Default;
	return s_Default;
}

// Reads m_CameraToWorld, which must be up to date before the call.
void CViewCamera::BuildViewFromCamera()
{
	matrix3x4_t viewToWorld;
	ConcatMatrices3x4(m_CameraToWorld, ViewToCameraAxes(), viewToWorld);
	InvertMatrix3x4General(viewToWorld, m_WorldToView);
}

void CViewCamera::Setup(const Vector& origin, float zNear, float zFar, float fovDegrees, float aspect,
						const Vector& forward, const Vector& left, const Vector& up)
{
	m_vOrigin = origin;
	m_flZNear = zNear;
	m_flZFar = zFar;
	m_flFOV = fovDegrees;
	m_flAspect = aspect;
	// The angles are reset, not derived from the given axes, so a later UpdateFromAngles replaces
	// those axes.
	m_Angles = QAngle(0, 0, 0);
	m_flWindowLeft = m_flWindowBottom = -1.0f;
	m_flWindowRight = m_flWindowTop = 1.0f;
	m_flOrthoWidth = m_flOrthoHeight = -1.0f;
	m_vForward = forward;
	m_vLeft = left;
	m_vUp = up;
	MatrixFromAxesAndOrigin(origin, forward, left, up, m_CameraToWorld);
	BuildViewFromCamera();

	BuildPerspectiveProjection(m_Projection, zNear, zFar, fovDegrees, aspect, -1.0f, -1.0f, 1.0f, 1.0f);
	// The reversed matrix keeps the finite zFar here, whereas UpdateProjection uses an infinite
	// far plane for it.
	m_ReversedProjection = ReverseDepthMatrix() * m_Projection;
	m_bPerspectiveBuilt = 1;
	UpdateViewProjection();
	FrustumPlanesFromMatrix(m_ViewProjection, m_bZeroDepth != 0, m_Frustum);
	// Makes the plane distances relative to the camera position: normal (1, 0, 0) at distance 10
	// with the origin at x = 7 becomes 3.
	for (VPlane& plane : m_Frustum)
		plane.m_Dist -= plane.m_Normal.Dot(m_vOrigin);
	m_flTanHalfFOV = Z_tanf(fovDegrees * 0.5f * kDegToRad);
	m_flInvTanHalfFOV = 1.0f / m_flTanHalfFOV;
}

void CViewCamera::UpdateFromAngles()
{
	AnglesAndOriginToMatrix(m_Angles, m_vOrigin, m_CameraToWorld);
	BuildViewFromCamera();
	MatrixGetAxes(m_CameraToWorld, &m_vForward, &m_vLeft, &m_vUp);
	UpdateProjection();
}

void CViewCamera::UpdateProjection()
{
	// Stays 0 for custom and orthographic projections; a custom one takes precedence over both
	// others.
	m_bPerspectiveBuilt = 0;
	const VMatrix reverse = ReverseDepthMatrix();
	if (m_bCustomProjection)
	{
		m_Projection = m_CustomProjection;
		m_ReversedProjection = reverse * m_CustomProjection;
	}
	else if (m_flFOV == kOrthographicFOV)
	{
		const float w = m_flOrthoWidth, h = m_flOrthoHeight, n = m_flZNear, f = m_flZFar;
		VMatrix& m = m_Projection;
		SetIdentityVMatrix(m);
		// Maps the window edges to -1 and 1. Width 200 with window -1 to 1 gives scale 0.01 and
		// shift 0.
		m.m[0][0] = 2.0f / (w * m_flWindowRight * 0.5f - w * m_flWindowLeft * 0.5f);
		m.m[0][3] = -m.m[0][0] * (w * m_flWindowLeft * 0.5f) - 1.0f;
		m.m[1][1] = 2.0f / (h * m_flWindowTop * 0.5f - h * m_flWindowBottom * 0.5f);
		m.m[1][3] = -m.m[1][1] * (h * m_flWindowBottom * 0.5f) - 1.0f;
		m.m[2][2] = 1.0f / (n - f);
		m.m[2][3] = n / (n - f);
		m_ReversedProjection = reverse * m;
	}
	else
	{
		BuildPerspectiveProjection(m_Projection, m_flZNear, m_flZFar, m_flFOV, m_flAspect, m_flWindowLeft,
								   m_flWindowBottom, m_flWindowRight, m_flWindowTop);
		VMatrix infinite;
		BuildPerspectiveProjection(infinite, m_flZNear, std::numeric_limits<float>::infinity(), m_flFOV, m_flAspect,
								   m_flWindowLeft, m_flWindowBottom, m_flWindowRight, m_flWindowTop);
		m_ReversedProjection = reverse * infinite;
		m_bPerspectiveBuilt = 1;
	}

	VMatrix offset;
	SetIdentityVMatrix(offset);
	offset.m[0][3] = m_vProjectionOffset.x;
	offset.m[1][3] = m_vProjectionOffset.y;
	// Multiplying from the left adds the offset times w, so after the perspective divide the shift
	// is the same at every depth. It applies to all three projection kinds and must come before
	// UpdateViewProjection.
	m_Projection = offset * m_Projection;
	m_ReversedProjection = offset * m_ReversedProjection;

	UpdateViewProjection();
	FrustumPlanesFromMatrix(m_ViewProjection, m_bZeroDepth != 0, m_Frustum);
	for (VPlane& plane : m_Frustum)
		plane.m_Dist -= plane.m_Normal.Dot(m_vOrigin);
	m_flTanHalfFOV = Z_tanf(m_flFOV * 0.5f * kDegToRad);
	m_flInvTanHalfFOV = 1.0f / m_flTanHalfFOV;
}

// Call after m_WorldToView and both projections are set, since the products and all four inverses
// are taken from them.
void CViewCamera::UpdateViewProjection()
{
	VMatrix view;
	VMatrixFromMatrix3x4(m_WorldToView, view);
	m_ViewProjection = m_Projection * view;
	m_ReversedViewProjection = m_ReversedProjection * view;
	InvertOrKeep(m_Projection, m_InvProjection);
	InvertOrKeep(m_ViewProjection, m_InvViewProjection);
	InvertOrKeep(m_ReversedProjection, m_InvReversedProjection);
	InvertOrKeep(m_ReversedViewProjection, m_InvReversedViewProjection);
}

void CViewCamera::ScreenToWorldRay(float x, float y, Vector& origin, Vector& direction) const
{
	Vector p;
	// Depth 0 is the near plane in the perspective and orthographic projections built above.
	VMatrixTransformPointProjective(m_InvViewProjection, Vector(x, y, 0.0f), p);
	if (m_flFOV != kOrthographicFOV)
	{
		origin = m_vOrigin;
		direction = NormalizedVector(p - m_vOrigin);
		return;
	}
	origin = p;
	// Orthographic rays are parallel: each starts at its own near-plane point and follows the
	// view's -z, read from the third row of world-to-view.
	direction = -NormalizedVector(Vector(m_WorldToView[2][0], m_WorldToView[2][1], m_WorldToView[2][2]));
}

// The result is in projection units, -1 to 1 across the window, not pixels, and isn't clamped.
void CViewCamera::WorldToScreen(const Vector& world, float& x, float& y) const
{
	Vector p;
	VMatrixTransformPointProjective(m_ViewProjection, world, p);
	x = p.x;
	y = p.y;
}
