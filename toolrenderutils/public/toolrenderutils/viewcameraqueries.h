// What screen-space primitives ask of a tool view's camera: its frustum planes and segment clipping, its reversed
// view direction, and the conversions between pixels and world lengths at a point.
#pragma once

#include <mathlib/vector.h>

class CViewCamera;
class IToolRenderViewHost;

// An inward normal and a distance: a point p is inside when normal . p >= distance.
struct ToolClipPlane_t
{
	Vector m_vNormal{0.0f, 0.0f, 0.0f};
	float m_flDistance = 0.0f;
};

// The four side planes through the eye, then the near and far planes, in world space.
void BuildViewFrustumPlanes(const CViewCamera& camera, ToolClipPlane_t planes[6]);
// Clips a to b by each plane in turn; false when the segment lies wholly outside one of them.
bool ClipSegmentToPlanes(const ToolClipPlane_t* planes, int count, const Vector& a, const Vector& b, Vector& aOut,
	Vector& bOut);
bool ClipSegmentToViewFrustum(const CViewCamera& camera, const Vector& a, const Vector& b, Vector& aOut,
	Vector& bOut);
// The camera's view direction, normalised and negated.
Vector GetReversedViewDirection(const CViewCamera& camera);
// The world length that the number of pixels spans across the view at the point; 0 without a camera.
float GetWorldSizeOfPixels(IToolRenderViewHost* host, const Vector& point, int pixels);
// The world vector that moves the point by the pixel step on screen, times the pixel scale (through the screen axes in
// an orthographic view); zero when the point projects with w = 0 or the viewport has no size.
Vector ScreenOffsetToWorld(const CViewCamera& camera, const Vector& point, const Vector2D& pixelStep,
	float pixelScale);
// The world vector of a size in normalised device units at the point.
Vector ScreenSizeToWorld(const CViewCamera& camera, const Vector& point, const Vector2D& deviceSize);
