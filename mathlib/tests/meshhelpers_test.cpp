// Helpers the mesh code takes from the math library: turning vectors, triangle tangents, the base texture axis and
// lattice deformation of packed arrays.
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/textureaxes.h>
#include <mathlib/vectorbasis.h>

#include <gtest/gtest.h>

TEST(MeshMathHelpers, VectorRotateIgnoresTranslation)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	// 90 degrees about z, translated.
	m[0][0] = 0, m[0][1] = -1, m[1][0] = 1, m[1][1] = 0;
	m[0][3] = 10, m[1][3] = 20, m[2][3] = 30;
	EXPECT_EQ(VectorRotate(Vector(1, 0, 0), m), Vector(0, 1, 0));
	EXPECT_EQ(VectorRotate(Vector(0, 2, 5), m), Vector(-2, 0, 5));
}

TEST(MeshMathHelpers, TriangleTangentsFollowTheTextureDirections)
{
	struct Case_t
	{
		Vector2D t0, t1, t2;
		Vector u, v;
	};
	const Case_t cases[] = {
		{{0, 0}, {1, 0}, {0, 1}, {1, 0, 0}, {0, 1, 0}},
		{{0, 0}, {-2, 0}, {0, 1}, {-1, 0, 0}, {0, 1, 0}}, // mirrored u
		{{0, 0}, {0, 1}, {1, 0}, {0, 1, 0}, {1, 0, 0}},   // swapped axes
		{{0, 0}, {1, 1}, {2, 2}, {0, 0, 0}, {0, 0, 0}},   // degenerate mapping
	};
	for (const Case_t& c : cases)
	{
		Vector u(9, 9, 9), v(9, 9, 9);
		ComputeTriangleTangents(Vector(0, 0, 0), Vector(4, 0, 0), Vector(0, 4, 0), c.t0, c.t1, c.t2, u, v);
		EXPECT_NEAR((u - c.u).Length(), 0.0f, 1e-6f) << c.t1.x;
		EXPECT_NEAR((v - c.v).Length(), 0.0f, 1e-6f) << c.t1.x;
	}
}

TEST(MeshMathHelpers, BaseTextureAxisRows)
{
	struct Case_t
	{
		Vector normal;
		int32 axis;
	};
	const Case_t cases[] = {
		{{0, 0, 1}, 0}, {{0, 0, -1}, 1}, {{1, 0, 0}, 2}, {{-1, 0, 0}, 3}, {{0, 1, 0}, 4}, {{0, -1, 0}, 5},
		{{0, 0, 0}, kTextureAxisNone},
		{{1, 0, 1}, 2},    // +Z and +X tie: the later row wins
		{{0, 1, 1}, 4},    // +Z and +Y tie
		{{0, -3, 1}, 5},
		{{2, 0, -2}, 2},   // -Z and +X tie
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(PickBaseTextureAxis(c.normal), c.axis) << c.normal.x << " " << c.normal.y << " " << c.normal.z;
	// The row order is its own: +X is 2 here but 5 for the axis index of projections.
	EXPECT_NE(PickBaseTextureAxis(Vector(1, 0, 0)), GetBestAxisIndex(Vector(1, 0, 0)));
	Vector n, u, v;
	ASSERT_TRUE(GetBaseTextureAxisVectors(0, &n, &u, &v));
	EXPECT_EQ(u, Vector(1, 0, 0));
	EXPECT_EQ(v, Vector(0, -1, 0));
	ASSERT_TRUE(GetBaseTextureAxisVectors(3, &n, &u, &v));
	EXPECT_EQ(n, Vector(-1, 0, 0));
	EXPECT_EQ(v, Vector(0, 0, -1));
	EXPECT_FALSE(GetBaseTextureAxisVectors(6, &n, &u, &v));
}

TEST(MeshMathHelpers, DeformVertexArraysMovesPackedPositions)
{
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(10, 10, 10), false);
	lattice.SetNumDivisions(2, 2, 2);
	ASSERT_TRUE(lattice.IsValid());
	// Packed records of position and normal (six floats each); an undisturbed lattice leaves them in place.
	float records[2][6] = {{1, 2, 3, 0, 0, 1}, {-2, 0, 4, 1, 0, 0}};
	matrix3x4_t frame;
	SetIdentityMatrix3x4(frame);
	lattice.DeformVertexArrays(frame, sizeof(records[0]), 2, &records[0][0], &records[0][3], nullptr);
	EXPECT_NEAR(records[0][0], 1.0f, 1e-4f);
	EXPECT_NEAR(records[1][2], 4.0f, 1e-4f);
	EXPECT_NEAR(records[0][5], 1.0f, 1e-4f);

	// Moving every control point up by 1 moves the positions, not the directions.
	CUtlVector<Vector> points;
	lattice.GetControlPoints(points);
	for (Vector& p : points)
		p.z += 1.0f;
	lattice.SetControlPoints(points);
	lattice.DeformVertexArrays(frame, sizeof(records[0]), 2, &records[0][0], &records[0][3], nullptr);
	EXPECT_NEAR(records[0][2], 4.0f, 1e-3f);
	EXPECT_NEAR(records[1][2], 5.0f, 1e-3f);
	EXPECT_NEAR(records[1][3], 1.0f, 1e-3f);
}
