#include "mathtest.h"

#include <mathlib/viewcamera.h>

#include <limits>

TEST(ViewCamera, DefaultProjection)
{
	const CViewCamera cam = CViewCamera::GetDefault();
	const VMatrix& p = cam.m_Projection;
	EXPECT_FLOAT_EQ(p.m[0][0], 1.0f);
	EXPECT_FLOAT_EQ(p.m[1][1], 1.0f);
	EXPECT_FLOAT_EQ(p.m[2][2], -1.1111112f);
	EXPECT_FLOAT_EQ(p.m[2][3], -11.111112f);
	EXPECT_EQ(p.m[3][2], -1.0f);
	EXPECT_EQ(p.m[0][2], 0.0f);
	EXPECT_EQ(p.m[3][3], 0.0f);
	EXPECT_EQ(cam.m_bPerspectiveBuilt, 1);
	EXPECT_FLOAT_EQ(cam.m_flTanHalfFOV, 1.0f);
	EXPECT_VEC_NEAR(cam.m_vForward, Vector(1, 0, 0), 1e-6f);
	// The default camera looks along +X: world (x, y, z) is view (-y, z, -x).
	EXPECT_VEC_NEAR(Matrix3x4TransformPoint(cam.m_WorldToView, {10, 2, 3}), Vector(-2, 3, -10), 1e-6f);
}

TEST(ViewCamera, PerspectiveFormula)
{
	VMatrix p;
	BuildPerspectiveProjection(p, 2.0f, std::numeric_limits<float>::infinity(), 90.0f, 2.0f, -1, -1, 1, 1);
	EXPECT_FLOAT_EQ(p.m[0][0], 1.0f);
	EXPECT_FLOAT_EQ(p.m[1][1], 2.0f); // aspect / tan(fov / 2)
	EXPECT_EQ(p.m[2][2], -1.0f);
	EXPECT_EQ(p.m[2][3], -2.0f);

	// An off-centre window: x from 0 to n t, y from -n t / a to n t / a.
	BuildPerspectiveProjection(p, 1.0f, 10.0f, 90.0f, 1.0f, 0, -1, 1, 1);
	EXPECT_FLOAT_EQ(p.m[0][0], 2.0f);
	EXPECT_FLOAT_EQ(p.m[0][2], 1.0f);
	EXPECT_FLOAT_EQ(p.m[1][2], 0.0f);

	Vector corners[4];
	ComputeViewWindowCorners(4.0f, 90.0f, 2.0f, -1, -1, 1, 1, corners);
	EXPECT_VEC_NEAR(corners[0], Vector(-4, -2, -4), 1e-5f);
	EXPECT_VEC_NEAR(corners[2], Vector(4, 2, -4), 1e-5f);
}

TEST(ViewCamera, DepthConventions)
{
	CViewCamera cam = CViewCamera::GetDefault();
	Vector p;
	// Standard depth: near (distance 10) at 0, far (100) at 1.
	VMatrixTransformPointProjective(cam.m_ViewProjection, {10, 0, 0}, p);
	EXPECT_NEAR(p.z, 0.0f, 1e-6f);
	VMatrixTransformPointProjective(cam.m_ViewProjection, {100, 0, 0}, p);
	EXPECT_NEAR(p.z, 1.0f, 1e-6f);
	// Reversed depth: near at 1, far away towards 0.
	VMatrixTransformPointProjective(cam.m_ReversedViewProjection, {10, 0, 0}, p);
	EXPECT_NEAR(p.z, 1.0f, 1e-6f);
	VMatrixTransformPointProjective(cam.m_ReversedViewProjection, {1e6f, 0, 0}, p);
	EXPECT_NEAR(p.z, 0.0f, 1e-4f);

	// The stored inverses undo the matrices.
	const VMatrix id = cam.m_ViewProjection * cam.m_InvViewProjection;
	for (int r = 0; r < 4; ++r)
		for (int c = 0; c < 4; ++c)
			EXPECT_NEAR(id.m[r][c], r == c ? 1.0f : 0.0f, 1e-5f);
}

TEST(ViewCamera, ScreenRaysAndProjection)
{
	CViewCamera cam = CViewCamera::GetDefault();
	cam.m_vOrigin = Vector(1, 2, 3);
	cam.m_Angles = QAngle(0, 90, 0);
	cam.UpdateFromAngles();
	const float h = 0.70710677f;
	struct Case
	{
		float x, y;
		Vector dir;
	};
	// Looking along +Y the left axis is -X, so screen right is +X and screen up +Z; the window edges are 45
	// degrees off.
	const Case cases[] = {
		{0, 0, {0, 1, 0}}, {1, 0, {h, h, 0}}, {0, 1, {0, h, h}}, {-1, -1, {-0.57735f, 0.57735f, -0.57735f}}};
	for (const Case& c : cases)
	{
		Vector o, d;
		cam.ScreenToWorldRay(c.x, c.y, o, d);
		EXPECT_VEC_NEAR(o, cam.m_vOrigin, 1e-5f);
		EXPECT_VEC_NEAR(d, c.dir, 1e-5f) << c.x << "," << c.y;
	}
	float sx, sy;
	cam.WorldToScreen(Vector(1 + 10, 2 + 10, 3), sx, sy);
	EXPECT_NEAR(sx, 1.0f, 1e-5f);
	EXPECT_NEAR(sy, 0.0f, 1e-5f);
	cam.WorldToScreen(Vector(1, 2 + 20, 3 + 10), sx, sy);
	EXPECT_NEAR(sx, 0.0f, 1e-5f);
	EXPECT_NEAR(sy, 0.5f, 1e-5f);
}

TEST(ViewCamera, OrthographicRaysAreParallel)
{
	CViewCamera cam = CViewCamera::GetDefault();
	cam.m_flFOV = CViewCamera::kOrthographicFOV;
	cam.m_flOrthoWidth = 20;
	cam.m_flOrthoHeight = 10;
	cam.UpdateProjection();
	EXPECT_EQ(cam.m_bPerspectiveBuilt, 0);
	struct Case
	{
		float x, y;
		Vector origin;
	};
	// Rays start on the near plane (x = 10), spread over 20 x 10 units; screen right is -Y.
	const Case cases[] = {{0, 0, {10, 0, 0}}, {1, 0, {10, -10, 0}}, {-1, 1, {10, 10, 5}}};
	for (const Case& c : cases)
	{
		Vector o, d;
		cam.ScreenToWorldRay(c.x, c.y, o, d);
		EXPECT_VEC_NEAR(o, c.origin, 1e-4f);
		EXPECT_VEC_NEAR(d, Vector(1, 0, 0), 1e-6f);
	}
}

TEST(ViewCamera, SetupFromAxesAndRelativeFrustum)
{
	CViewCamera cam;
	cam.Setup({0, 0, 0}, 1.0f, 50.0f, 90.0f, 1.0f, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
	Vector o, d;
	cam.ScreenToWorldRay(0, 0, o, d);
	EXPECT_VEC_NEAR(d, Vector(0, 1, 0), 1e-6f);
	float sx, sy;
	cam.WorldToScreen({1, 10, 0}, sx, sy);
	EXPECT_NEAR(sx, 0.1f, 1e-6f);
	EXPECT_NEAR(sy, 0.0f, 1e-6f);

	// Frustum planes are relative to the origin; zero-based depth puts the near plane at the near distance.
	CViewCamera moved = CViewCamera::GetDefault();
	moved.m_vOrigin = Vector(100, 0, 0);
	moved.m_bZeroDepth = 1;
	moved.UpdateFromAngles();
	auto inside = [&](const Vector& world) {
		const Vector rel = world - moved.m_vOrigin;
		for (const VPlane& plane : moved.m_Frustum)
			if (plane.m_Normal.Dot(rel) < plane.m_Dist - 1e-4f)
				return false;
		return true;
	};
	EXPECT_TRUE(inside({150, 0, 0}));
	EXPECT_TRUE(inside({110.01f, 0, 0}));
	EXPECT_FALSE(inside({109.9f, 0, 0}));
	EXPECT_FALSE(inside({201, 0, 0}));
	EXPECT_TRUE(inside({150, 49, 49}));
	EXPECT_FALSE(inside({150, 51, 0}));
	EXPECT_FALSE(inside({150, 0, -51}));
}

TEST(ViewCamera, ProjectionOffsetShiftsTheScreen)
{
	CViewCamera cam = CViewCamera::GetDefault();
	cam.m_vProjectionOffset = Vector2D(0.25f, -0.5f);
	cam.UpdateProjection();
	float sx, sy;
	cam.WorldToScreen({50, 0, 0}, sx, sy);
	EXPECT_NEAR(sx, 0.25f, 1e-6f);
	EXPECT_NEAR(sy, -0.5f, 1e-6f);
}
