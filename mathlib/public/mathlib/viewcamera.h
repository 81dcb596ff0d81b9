// The camera of the tool renderer: placement, a perspective or orthographic lens, and the matrices and frustum
// derived from them. Camera axes: forward X, left Y, up Z; view space looks down -z with x right and y up.
#pragma once

#include <mathlib/matrix3x4.h>
#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <mathlib/vmatrix.h>
#include <plinth0/platform.h>

// The corners of the view window at distance in front of the camera, in view space (z = -distance), in the order
// (left, bottom), (right, bottom), (right, top), (left, top). The window spans tan(fov / 2) times its edges
// horizontally and that divided by aspect vertically; an aspect below 1/1024 counts as 1/1024.
void ComputeViewWindowCorners(float distance, float fovDegrees, float aspect, float left, float bottom, float right,
							  float top, Vector corners[4]);
// Projection of the window at zNear into clip space: depth 0 at z = -zNear, 1 at z = -zFar (zFar may be +infinity).
void BuildPerspectiveProjection(VMatrix& out, float zNear, float zFar, float fovDegrees, float aspect, float left,
								float bottom, float right, float top);

class CViewCamera
{
public:
	CViewCamera();

	// A copy of the camera built from the defaults.
	static CViewCamera GetDefault();

	void Setup(const Vector& origin, float zNear, float zFar, float fovDegrees, float aspect, const Vector& forward,
			   const Vector& left, const Vector& up);
	// Camera matrix, view matrix and axes from origin and angles, then the projection.
	void UpdateFromAngles();
	void UpdateProjection();
	void UpdateViewProjection();

	// Screen coordinates run from -1 to 1 across the window.
	void ScreenToWorldRay(float x, float y, Vector& origin, Vector& direction) const;
	void WorldToScreen(const Vector& world, float& x, float& y) const;

	static constexpr float kOrthographicFOV = -1.0f;

	Vec3D<float> m_vOrigin{0.0f, 0.0f, 0.0f};
	QAngle m_Angles;
	float m_flFOV = 90.0f; // full horizontal angle in degrees; kOrthographicFOV for an orthographic lens
	float m_flAspect = 1.0f;
	float m_flZNear = 10.0f;
	float m_flZFar = 100.0f;
	float m_flOrthoWidth = -1.0f;
	float m_flOrthoHeight = -1.0f;
	// The viewport in pixels, and the world size of one pixel in an orthographic view.
	int32 m_nViewportWidth = 0;
	int32 m_nViewportHeight = 0;
	float m_flPixelScale = 1.0f;
	// Relative to the origin: a point p is inside when normal . (p - origin) >= distance.
	VPlane m_Frustum[6];
	float m_flWindowLeft = -1.0f;
	float m_flWindowBottom = -1.0f;
	float m_flWindowRight = 1.0f;
	float m_flWindowTop = 1.0f;
	uint8 m_bZeroDepth = 0; // depth convention passed to FrustumPlanesFromMatrix
	uint8 m_bPerspectiveBuilt = 1;
	Vec3D<float> m_vForward{1.0f, 0.0f, 0.0f};
	Vec3D<float> m_vLeft{0.0f, 1.0f, 0.0f};
	Vec3D<float> m_vUp{0.0f, 0.0f, 1.0f};
	matrix3x4_t m_CameraToWorld;
	matrix3x4_t m_WorldToView;
	VMatrix m_Projection;
	VMatrix m_InvProjection;
	VMatrix m_ViewProjection;
	VMatrix m_InvViewProjection;
	// Depth reversed: near plane at 1, infinity at 0.
	VMatrix m_ReversedProjection;
	VMatrix m_InvReversedProjection;
	VMatrix m_ReversedViewProjection;
	VMatrix m_InvReversedViewProjection;
	uint8 m_bCustomProjection = 0;
	VMatrix m_CustomProjection;
	float m_flTanHalfFOV = 1.0f;
	float m_flInvTanHalfFOV = 1.0f;
	Vector2D m_vProjectionOffset{0.0f, 0.0f};

private:
	void BuildViewFromCamera();
};
