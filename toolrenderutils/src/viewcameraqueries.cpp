/*
 * Converts between world space and the screen of a camera, and clips segments to its view volume.
 * The clipping path turns the camera's planes into world-space ones and cuts the segment by them
 * in turn. The offset and size queries project the point to device coordinates, shift it there and
 * project it back, with separate branches for orthographic cameras, whose screen axes are fixed
 * world directions. Nothing is kept between calls, and degenerate cameras or points give zero
 * results.
 */
#include <toolrenderutils/viewcameraqueries.h>

#include <toolrenderutils/toolrendercontext.h>

#include <mathlib/vectorbasis.h>
#include <mathlib/viewcamera.h>
#include <mathlib/vmatrix.h>

#include <cmath>

namespace
{
bool IsOrthographic(const CViewCamera& camera)
{
	return camera.m_flFOV == CViewCamera::kOrthographicFOV;
}

Vector ScreenRight(const CViewCamera& camera)
{
	return Vector(-camera.m_vLeft.x, -camera.m_vLeft.y, -camera.m_vLeft.z);
}

Vector ScreenUp(const CViewCamera& camera)
{
	return Vector(camera.m_vUp.x, camera.m_vUp.y, camera.m_vUp.z);
}

// The point in normalised device coordinates; false when it projects with w = 0.
bool ToDevice(const CViewCamera& camera, const Vector& point, Vector& device)
{
	Vector4D clip;
	VMatrixTransformPointTo4D(camera.m_ViewProjection, point, clip);
	if (clip.w == 0.0f)
		return false;
	device = Vector(clip.x / clip.w, clip.y / clip.w, clip.z / clip.w);
	return true;
}

Vector FromDevice(const CViewCamera& camera, const Vector& device)
{
	Vector world;
	VMatrixTransformPointProjective(camera.m_InvViewProjection, device, world);
	return world;
}
} // namespace

void BuildViewFrustumPlanes(const CViewCamera& camera, ToolClipPlane_t planes[6])
{
	const Vector origin(camera.m_vOrigin.x, camera.m_vOrigin.y, camera.m_vOrigin.z);
	for (int i = 0; i < 6; ++i)
	{
		// The camera keeps its planes relative to its origin.
		planes[i].m_vNormal = camera.m_Frustum[i].m_Normal;
		// A point p is on the plane when normal.(p - origin) = dist, so normal.p = dist +
		// normal.origin. With normal (1, 0, 0), dist 5 and an origin at x = 100, the world
		// distance is 105.
		planes[i].m_flDistance = camera.m_Frustum[i].m_Dist + camera.m_Frustum[i].m_Normal.Dot(origin);
	}
}

// Keeps the part of the segment on the side the normals point to. On false, aOut and bOut may hold
// a partly clipped segment.
bool ClipSegmentToPlanes(const ToolClipPlane_t* planes, int count, const Vector& a, const Vector& b, Vector& aOut,
	Vector& bOut)
{
	aOut = a;
	bOut = b;
	for (int i = 0; i < count; ++i)
	{
		// Measured from the ends as already cut by earlier planes, so the cuts add up.
		const float da = planes[i].m_vNormal.Dot(aOut) - planes[i].m_flDistance;
		const float db = planes[i].m_vNormal.Dot(bOut) - planes[i].m_flDistance;
		if (da < 0.0f && db < 0.0f)
			return false;
		if (std::fabs(da - db) < 0.001f)
		{
			// Parallel to the plane.
			if (std::fabs(da) >= 0.001f)
				continue;
		}
		// Fraction of the way from aOut to bOut where the distance is zero: da = -2 and db = 6
		// give 2 / 8 = 0.25. Equal distances would divide by zero, hence the 0.
		const float t = db != da ? -da / (db - da) : 0.0f;
		// With both ends inside, the crossing lies beyond the segment: da = 2 and db = 6 give
		// -0.5, and nothing is cut.
		if (t < 0.0f || t > 1.0f)
			continue;
		const Vector crossing = aOut + (bOut - aOut) * t;
		if (da < 0.0f)
			aOut = crossing;
		else if (db < 0.0f)
			bOut = crossing;
	}
	return true;
}

bool ClipSegmentToViewFrustum(const CViewCamera& camera, const Vector& a, const Vector& b, Vector& aOut,
	Vector& bOut)
{
	ToolClipPlane_t planes[6];
	BuildViewFrustumPlanes(camera, planes);
	return ClipSegmentToPlanes(planes, 6, a, b, aOut, bOut);
}

Vector GetReversedViewDirection(const CViewCamera& camera)
{
	Vector direction(camera.m_vForward.x, camera.m_vForward.y, camera.m_vForward.z);
	NormalizeVectorInPlace(direction);
	return -direction;
}

float GetWorldSizeOfPixels(IToolRenderViewHost* host, const Vector& point, int pixels)
{
	const CViewCamera* camera = host ? host->GetViewCamera() : nullptr;
	// Callers get 0 when there is no host, camera or viewport width.
	if (!camera || camera->m_nViewportWidth <= 0)
		return 0.0f;
	float x = 0.0f, y = 0.0f;
	camera->WorldToScreen(point, x, y);
	// Half the pixels left and right of the point, in device units (the viewport spans 2).
	const float half = float(pixels) / float(camera->m_nViewportWidth);
	Vector originA, directionA, originB, directionB;
	camera->ScreenToWorldRay(x - half, y, originA, directionA);
	camera->ScreenToWorldRay(x + half, y, originB, directionB);
	const Vector eye(camera->m_vOrigin.x, camera->m_vOrigin.y, camera->m_vOrigin.z);
	Vector onA, onB;
	if (IsOrthographic(*camera))
	{
		// Parallel rays: take the spot on each ray nearest to the point.
		onA = originA + directionA * directionA.Dot(point - originA);
		onB = originB + directionB * directionB.Dot(point - originB);
	}
	else
	{
		// Rays spread from the eye, so both are followed as far as the point is away.
		const float distance = (point - eye).Length();
		onA = originA + directionA * distance;
		onB = originB + directionB * distance;
	}
	return (onB - onA).Length();
}

Vector ScreenOffsetToWorld(const CViewCamera& camera, const Vector& point, const Vector2D& pixelStep,
	float pixelScale)
{
	// Here pixelStep counts directly as world units times pixelScale; point and viewport play no
	// part.
	if (IsOrthographic(camera))
		return (ScreenRight(camera) * pixelStep.x + ScreenUp(camera) * pixelStep.y) * pixelScale;
	if (camera.m_nViewportWidth <= 0 || camera.m_nViewportHeight <= 0)
		return Vector(0.0f, 0.0f, 0.0f);
	Vector device;
	if (!ToDevice(camera, point, device))
		return Vector(0.0f, 0.0f, 0.0f);
	// Device z is kept, so the shift stays at the point's depth. A step of 8 pixels on a 1600 wide
	// viewport moves x by 0.01.
	const Vector moved(device.x + 2.0f * pixelStep.x / float(camera.m_nViewportWidth),
		device.y + 2.0f * pixelStep.y / float(camera.m_nViewportHeight), device.z);
	return (FromDevice(camera, moved) - point) * pixelScale;
}

Vector ScreenSizeToWorld(const CViewCamera& camera, const Vector& point, const Vector2D& deviceSize)
{
	if (IsOrthographic(camera))
	{
		// How far 1024 world units along each screen axis reach in device units.
		const Vector right = ScreenRight(camera);
		const Vector up = ScreenUp(camera);
		Vector base, alongRight, alongUp;
		if (!ToDevice(camera, point, base) || !ToDevice(camera, point + right * 1024.0f, alongRight) ||
			!ToDevice(camera, point + up * 1024.0f, alongUp))
			return Vector(0.0f, 0.0f, 0.0f);
		const float spanX = std::fabs(alongRight.x - base.x);
		const float spanY = std::fabs(alongUp.y - base.y);
		Vector out(0.0f, 0.0f, 0.0f);
		// If 1024 units span 0.5, a size of 0.25 becomes 512 units. An axis without span adds
		// nothing.
		if (spanX > 0.0f)
			out += right * (deviceSize.x * 1024.0f / spanX);
		if (spanY > 0.0f)
			out += up * (deviceSize.y * 1024.0f / spanY);
		return out;
	}
	Vector device;
	if (!ToDevice(camera, point, device))
		return Vector(0.0f, 0.0f, 0.0f);
	return FromDevice(camera, Vector(device.x + deviceSize.x, device.y + deviceSize.y, device.z)) - point;
}
