// The triangulated polygon's point queries and the texture-space helpers.
#include <meshutils/triangulatedpolygon.h>

#include <mathlib/vectorbasis.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// A 2 by 2 square in the z = 0 plane, wound counterclockwise seen from +z. Its texture coordinates
// are half the position, so an expected value is x / 2, y / 2. Passing false hands Init a null
// pointer for them, which gives a polygon without texture coordinates.
CTriangulatedPolygon Square(bool withUVs = true)
{
	const Vector points[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
	const Vector2D uvs[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
	CTriangulatedPolygon polygon;
	polygon.Init(points, withUVs ? uvs : nullptr, nullptr, nullptr, 4);
	return polygon;
}

// Six points with an inward corner at (1, 1), leaving the quarter with x and y above 1 outside the
// polygon. Texture coordinates equal the positions, so a correct query returns the point's own x
// and y whichever triangle answers it.
CTriangulatedPolygon LShape()
{
	const Vector points[6] = {{0, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}, {1, 2, 0}, {0, 2, 0}};
	const Vector2D uvs[6] = {{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
	CTriangulatedPolygon polygon;
	polygon.Init(points, uvs, nullptr, nullptr, 6);
	return polygon;
}

void ExpectUV(const Vector2D& got, float u, float v)
{
	EXPECT_NEAR(got.x, u, 1e-5f);
	EXPECT_NEAR(got.y, v, 1e-5f);
}
} // namespace

TEST(TriangulatedPolygon, InitTriangulatesAndBounds)
{
	CTriangulatedPolygon square = Square();
	// A polygon of n points makes n - 2 triangles of three indices: 2 * 3 = 6 here and 4 * 3 = 12
	// for the L shape.
	EXPECT_EQ(square.m_TriangleIndices.Count(), 6);
	EXPECT_EQ(square.m_vMins, Vector(0, 0, 0));
	EXPECT_EQ(square.m_vMaxs, Vector(2, 2, 0));
	EXPECT_NEAR(square.m_vNormal.z, 1.0f, 1e-5f);
	EXPECT_TRUE(square.IsConvex());
	CTriangulatedPolygon l = LShape();
	EXPECT_EQ(l.m_TriangleIndices.Count(), 12);
	EXPECT_FALSE(l.IsConvex());

	// Two points make no triangle. The value list still matches the point count, so it is the lack
	// of triangles, not of values, that makes the interpolation return the caller's default.
	CTriangulatedPolygon two;
	const Vector points[2] = {{0, 0, 0}, {1, 0, 0}};
	two.Init(points, nullptr, nullptr, nullptr, 2);
	EXPECT_EQ(two.m_TriangleIndices.Count(), 0);
	CUtlVector<Vector4D> values;
	values.AddToTail(Vector4D(1, 1, 1, 1));
	values.AddToTail(Vector4D(1, 1, 1, 1));
	EXPECT_EQ(two.InterpolatePointData(Vector(0, 0, 0), values, Vector4D(7, 7, 7, 7)), Vector4D(7, 7, 7, 7));
}

TEST(TriangulatedPolygon, UVQueries)
{
	CTriangulatedPolygon square = Square();
	ExpectUV(square.GetUVAtPoint(Vector(2, 2, 0)), 1, 1);
	ExpectUV(square.GetUVAtPoint(Vector(1, 1, 0)), 0.5f, 0.5f); // bilinear centre
	// Outside: extrapolated linearly.
	ExpectUV(square.GetUVAtPoint(Vector(4, 1, 0)), 2.0f, 0.5f);

	// The notch point (1.5, 1.5) lies in no triangle. The mapping is the same linear one across
	// the whole shape, so extending it from a triangle gives the point's own coordinates.
	CTriangulatedPolygon l = LShape();
	ExpectUV(l.GetUVAtPoint(Vector(0.5f, 1.5f, 0)), 0.5f, 1.5f);
	ExpectUV(l.GetUVAtPoint(Vector(1.5f, 1.5f, 0)), 1.5f, 1.5f); // in the notch: extrapolated

	// Without texture coordinates the query answers zero instead of reading an empty array.
	CTriangulatedPolygon bare = Square(false);
	ExpectUV(bare.GetUVAtPoint(Vector(1, 1, 0)), 0, 0);
}

TEST(TriangulatedPolygon, InterpolatePointDataInsideAndAlongTheNearestEdge)
{
	CTriangulatedPolygon square = Square();
	// One value per corner, in point order. As with the square's texture coordinates, x and y of
	// the value are half the position, so (0.5, 0.5) gives 0.25 + 0.25.
	CUtlVector<Vector4D> values;
	values.AddToTail(Vector4D(0, 0, 0, 0));
	values.AddToTail(Vector4D(1, 0, 0, 0));
	values.AddToTail(Vector4D(1, 1, 0, 0));
	values.AddToTail(Vector4D(0, 1, 0, 0));
	const Vector4D inside = square.InterpolatePointData(Vector(0.5f, 0.5f, 0), values, Vector4D());
	EXPECT_NEAR(inside.x + inside.y, 0.5f, 1e-5f); // on the diagonal-side triangle, linear in x and y
	// Beyond the edge from corner 1 to corner 2, clamped at its end.
	const Vector4D outside = square.InterpolatePointData(Vector(3, 5, 0), values, Vector4D());
	// Unlike the texture query, this one does not extrapolate: the nearest boundary point to (3,
	// 5) is corner 2, whose value is (1, 1). Extending the mapping would have given 1.5 and 2.5.
	EXPECT_NEAR(outside.x, 1.0f, 1e-5f);
	EXPECT_NEAR(outside.y, 1.0f, 1e-5f);
	// With no values to blend, the default comes back even for a point inside the polygon.
	CUtlVector<Vector4D> empty;
	EXPECT_EQ(square.InterpolatePointData(Vector(1, 1, 0), empty, Vector4D(1, 2, 3, 4)), Vector4D(1, 2, 3, 4));
}

TEST(TriangulatedPolygon, RecentreAndSnap)
{
	struct Case_t
	{
		float m_flLo, m_flHi, m_flShift;
	};
	// The shift is the middle of the range with its fraction dropped toward zero: 11.5 gives 11,
	// -0.4 gives 0 and -2.25 gives -2. Rounding down would fail the two negative cases, and
	// rounding to nearest would turn 11.5 into 12. A whole shift leaves a repeating texture
	// looking the same.
	const Case_t cases[] = {{10.2f, 12.8f, 11.0f}, {-0.6f, -0.2f, 0.0f}, {-3.5f, -1.0f, -2.0f}};
	for (const Case_t& c : cases)
	{
		const Vector points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
		const Vector2D uvs[3] = {{c.m_flLo, 0}, {c.m_flHi, 0}, {c.m_flLo, 0}};
		CTriangulatedPolygon polygon;
		polygon.Init(points, uvs, nullptr, nullptr, 3);
		polygon.RecenterUVs();
		EXPECT_FLOAT_EQ(polygon.m_UVs[0].x, c.m_flLo - c.m_flShift) << c.m_flLo;
		EXPECT_FLOAT_EQ(polygon.m_UVs[1].x, c.m_flHi - c.m_flShift) << c.m_flLo;
	}
	// In grid steps the first point is 0.48, 0.5 and -0.56, so it snaps to 0, 1 and -1 steps. The
	// middle value pins the tie, which goes up.
	const Vector points[3] = {{0.06f, 0.0625f, -0.07f}, {1, 0, 0}, {0, 1, 0}};
	CTriangulatedPolygon polygon;
	polygon.Init(points, nullptr, nullptr, nullptr, 3);
	polygon.SnapPointsToGrid(0.125f);
	EXPECT_EQ(polygon.m_Points[0], Vector(0.0f, 0.125f, -0.125f));
}

// One damaged texture coordinate must not spread over the polygon: the centre comes from the finite values, and an
// axis with none of them is not moved.
TEST(TriangulatedPolygon, RecentreKeepsDamagedCoordinatesToThemselves)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const float big = std::ldexp(1.0f, 127); // twice it overflows
	struct Case_t
	{
		const char* what;
		Vector2D in[3];
		Vector2D out[3];
	};
	// Each axis is handled alone. In the second case the finite v values 3.5 and 5.5 have their
	// middle at 4.5, so v moves by 4 while u moves by 11. In the last, the sum of the extremes
	// overflows although their middle, 1.25 * big, still fits a float, so the middle can't be
	// computed by adding first.
	const Case_t cases[] = {
		{"no number first", {{nan, 0.5f}, {10.2f, 0.2f}, {12.8f, 0.4f}}, {{nan, 0.5f}, {-0.8f, 0.2f}, {1.8f, 0.4f}}},
		{"infinite", {{10.2f, -inf}, {12.8f, 3.5f}, {11.0f, 5.5f}}, {{-0.8f, -inf}, {1.8f, -0.5f}, {0.0f, 1.5f}}},
		{"an axis of no numbers", {{nan, 2.2f}, {nan, 2.8f}, {inf, 2.5f}}, {{nan, 0.2f}, {nan, 0.8f}, {inf, 0.5f}}},
		{"centre beyond the largest float", {{big, 0.0f}, {1.5f * big, 0.0f}, {big, 0.0f}},
			{{-0.25f * big, 0.0f}, {0.25f * big, 0.0f}, {-0.25f * big, 0.0f}}},
	};
	const Vector points[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	for (const Case_t& c : cases)
	{
		CTriangulatedPolygon polygon;
		polygon.Init(points, c.in, nullptr, nullptr, 3);
		polygon.RecenterUVs();
		for (int i = 0; i < 3; ++i)
		{
			for (int axis = 0; axis < 2; ++axis)
			{
				// NaN equals nothing, itself included, and the difference of two equal infinities
				// is NaN, so neither can go through a tolerance check. For finite values the
				// tolerance grows with the size, since the last case has numbers near the top of
				// the float range.
				const float got = polygon.m_UVs[i][axis], want = c.out[i][axis];
				if (std::isnan(want))
					EXPECT_TRUE(std::isnan(got)) << c.what << " point " << i << " axis " << axis;
				else if (std::isinf(want))
					EXPECT_EQ(got, want) << c.what << " point " << i << " axis " << axis;
				else
					EXPECT_NEAR(got, want, 1e-5f * std::max(1.0f, std::fabs(want))) << c.what << " point " << i << " axis " << axis;
			}
		}
	}
}

TEST(TextureSpace, GradientsAxesAndTangents)
{
	// Moving 4 units along x raises u by 1, and moving 2 units along y raises v by 1, hence
	// gradients of 0.25 and 0.5 per unit.
	const Vector corners[3] = {{0, 0, 0}, {4, 0, 0}, {0, 2, 0}};
	const Vector2D uvs[3] = {{0.25f, 0}, {1.25f, 0}, {0.25f, 1}};
	Vector gradU, gradV;
	ASSERT_TRUE(ComputeUVGradients(corners, uvs, &gradU, &gradV));
	EXPECT_NEAR(gradU.x, 0.25f, 1e-6f);
	EXPECT_NEAR(gradV.y, 0.5f, 1e-6f);

	// Equal coordinates at all corners give no direction to solve for. The call reports failure
	// but still fills both outputs with the x and y axes.
	const Vector2D same[3] = {{1, 1}, {1, 1}, {1, 1}};
	EXPECT_FALSE(ComputeUVGradients(corners, same, &gradU, &gradV));
	EXPECT_EQ(gradU, Vector(1, 0, 0));
	EXPECT_EQ(gradV, Vector(0, 1, 0));

	// The axes come back as unit directions, with the offset in w measured in texels: 0.25 * 256 =
	// 64. The scale is world units per texel, so the 4 unit edge spread over 256 texels gives 4 /
	// 256.
	Vector4D axisU, axisV;
	Vector2D scale;
	ASSERT_TRUE(ComputeTextureAxesFromUVs(corners, uvs, Vector2D(256, 128), &axisU, &axisV, &scale));
	EXPECT_NEAR(axisU.x, 1.0f, 1e-6f);
	EXPECT_NEAR(axisU.w, 64.0f, 1e-3f); // a quarter of the width
	EXPECT_NEAR(scale.x, 4.0f / 256.0f, 1e-7f);
	EXPECT_NEAR(scale.y, 2.0f / 128.0f, 1e-7f);

	// The w component is the handedness: 1 when gradU cross gradV points to the normal's side, -1
	// when the mapping is mirrored, as in the second call.
	Vector4D tangent;
	ComputeTangentFromUVGradients(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1), &tangent);
	EXPECT_NEAR(tangent.x, 1.0f, 1e-6f);
	EXPECT_EQ(tangent.w, 1.0f);
	ComputeTangentFromUVGradients(Vector(1, 0, 0), Vector(0, -1, 0), Vector(0, 0, 1), &tangent);
	EXPECT_NEAR(tangent.x, 1.0f, 1e-6f); // still along increasing u
	EXPECT_EQ(tangent.w, -1.0f);

	EXPECT_EQ(ComputeTriangleNormal(Vector(0, 0, 0), Vector(0, 3, 0), Vector(0, 0, 3)), Vector(1, 0, 0));
}

TEST(TextureSpace, BestCornerAndEquivalentUVs)
{
	// The right angle at corner 1 of a long thin triangle is the most reliable corner.
	const Vector points[3] = {{0, 0, 0}, {10, 0, 0}, {10, 1, 0}};
	// By the score of ReferenceBestUVCorner, corner 1 gets 1 * 100 * 1 = 100, corner 2 about 91
	// and corner 0 about 50. The results are ordered as the chosen corner, the one before it and
	// the one after it.
	const Vector2D uvs[3] = {{0, 0}, {1, 0}, {1, 1}};
	Vector corners[3];
	Vector2D cornerUVs[3];
	FindBestUVCorner(points, uvs, 3, corners, cornerUVs);
	EXPECT_EQ(corners[0], points[1]);
	EXPECT_EQ(corners[1], points[0]);
	EXPECT_EQ(cornerUVs[2], uvs[2]);
	// Fewer than three points have no corner to choose; the output is reset, so the (10, 0, 0)
	// from the call above does not survive.
	FindBestUVCorner(points, uvs, 2, corners, cornerUVs);
	EXPECT_EQ(corners[0], Vector());

	// Whole steps are ignored, but the fraction keeps its sign: 0.75 and -0.25 lie exactly one
	// apart and still count as different.
	EXPECT_TRUE(AreUVsEquivalent(Vector2D(1.25f, 0), Vector2D(0.25f, 0)));
	EXPECT_FALSE(AreUVsEquivalent(Vector2D(0.75f, 0), Vector2D(-0.25f, 0)));
	EXPECT_FALSE(AreUVsEquivalent(Vector2D(0.25f, 0.5f), Vector2D(0.25f, 0)));
}

namespace
{
// The corner score as first written, both edges of every corner normalised: the reference the shared-edge form must
// match bit for bit.
int ReferenceBestUVCorner(const Vector* pPoints, int nCount)
{
	// Starting below zero lets corner 0 win when every score is 0. A NaN score fails the
	// comparison and is never chosen, so a polygon with only NaN scores also yields corner 0. The
	// strict comparison keeps the first of equal scores.
	int best = 0;
	float bestScore = -1.0f;
	for (int i = 0; i < nCount; ++i)
	{
		Vector a = pPoints[(i + nCount - 1) % nCount] - pPoints[i];
		Vector b = pPoints[(i + 1) % nCount] - pPoints[i];
		// The squared lengths must be taken before the edges are normalised in place, or they
		// would no longer tell the edges' sizes.
		const float aLengthSqr = a.LengthSqr(), bLengthSqr = b.LengthSqr();
		NormalizeVectorInPlace(a);
		NormalizeVectorInPlace(b);
		// The first factor is 1 for a right angle and falls to 0 as the edges become parallel or
		// opposite; the squared lengths favour corners with long edges.
		const float m = (1.0f - std::fabs(a.Dot(b))) * aLengthSqr * bLengthSqr;
		if (m > bestScore)
		{
			bestScore = m;
			best = i;
		}
	}
	return best;
}

void ExpectSameCornerAsReference(const std::vector<Vector>& points, int nCase)
{
	const int n = static_cast<int>(points.size());
	std::vector<Vector2D> uvs;
	for (int k = 0; k < n; ++k)
		uvs.emplace_back(static_cast<float>(k), 0.0f); // the texture coordinate names the corner
	Vector corners[3];
	Vector2D cornerUVs[3];
	FindBestUVCorner(points.data(), uvs.data(), n, corners, cornerUVs);
	const int best = ReferenceBestUVCorner(points.data(), n);
	const int order[3] = {best, (best + n - 1) % n, (best + 1) % n};
	for (int k = 0; k < 3; ++k)
	{
		EXPECT_EQ(cornerUVs[k].x, static_cast<float>(order[k])) << "case " << nCase << " slot " << k;
		// Bytes are compared because a NaN corner would never equal itself, and because == would
		// accept 0 for -0.
		EXPECT_EQ(std::memcmp(&corners[k], &points[order[k]], sizeof(Vector)), 0) << "case " << nCase;
	}
}
} // namespace

TEST(TextureSpace, BestCornerMatchesTheReferenceScoreOnUnusualCoordinates)
{
	constexpr float kInf = std::numeric_limits<float>::infinity();
	const float kNaN = std::numeric_limits<float>::quiet_NaN();
	constexpr float kDenorm = std::numeric_limits<float>::denorm_min();
	const std::vector<std::vector<Vector>> polygons = {
		{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}},                           // all one point
		{{-0.0f, 0, 0}, {0, -0.0f, 0}, {0, 0, -0.0f}, {-0.0f, -0.0f, -0.0f}}, // signed zeros
		{{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}},                 // a repeated point
		{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}},                 // collinear
		{{0, 0, 0}, {kDenorm, 0, 0}, {kDenorm, kDenorm, 0}, {0, 4 * kDenorm, 0}},
		{{0, 0, 0}, {1e-20f, 0, 0}, {1e-20f, 3e-20f, 0}, {0, 1e-20f, 0}}, // squares underflow
		{{0, 0, 0}, {1e30f, 0, 0}, {1e30f, 2e30f, 0}, {0, 1e30f, 0}},     // squares overflow
		{{0, 0, 0}, {3e19f, 1, 0}, {3e19f, 3e19f, 0}, {1, 2e19f, 0}},
		{{0, 0, 0}, {kInf, 0, 0}, {1, 1, 0}, {0, 1, 0}},
		{{0, 0, 0}, {-kInf, 0, 0}, {kInf, 1, 0}, {0, 1, 0}},
		{{0, 0, 0}, {kNaN, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0.5f, 0}},
		{{kNaN, kNaN, kNaN}, {kNaN, 0, 0}, {kNaN, 1, 0}},
		{{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 0}},                 // four equal scores: the first wins
		{{1, 2, 3}, {-4, 5, -6}, {7, -8, 9}, {-0.0f, 0, 1e-38f}, {1e-45f, -1e-45f, 0}},
	};
	for (size_t c = 0; c < polygons.size(); ++c)
		ExpectSameCornerAsReference(polygons[c], static_cast<int>(c));
}

TEST(TextureSpace, BestCornerMatchesTheReferenceScoreOnNearTies)
{
	// Nearly regular polygons: the corner scores differ in their last bits, so any change to a rounding step of the
	// score moves the chosen corner on some of them.
	uint32_t state = 12345u;
	// A linear congruential generator with a fixed seed, wrapping at 32 bits. The top 24 bits
	// divided by 2^24 give a value from 0 up to but not including 1, which a float holds exactly.
	auto next = [&state] {
		state = state * 1664525u + 1013904223u;
		return static_cast<float>(state >> 8) / 16777216.0f;
	};
	for (int c = 0; c < 3000; ++c)
	{
		// Three to eight points. Since 6 is a multiple of 3, the smaller jitter below always falls
		// on the triangles and hexagons.
		const int n = 3 + c % 6;
		const float radius = 1.0f + 1000.0f * next();
		const float jitter = (c % 3 == 0 ? 1e-6f : 1e-4f) * radius;
		std::vector<Vector> points;
		for (int k = 0; k < n; ++k)
		{
			const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(n);
			points.emplace_back(radius * std::cos(angle) + jitter * next(), radius * std::sin(angle) + jitter * next(),
				jitter * next());
		}
		ExpectSameCornerAsReference(points, c);
	}
}

namespace
{
// The tangent as first written, the gradient lengths compared through their square roots: the reference for the
// squared-length test, with the same fallback basis for too short gradients.
Vector4D ReferenceTangent(const Vector& gradUIn, const Vector& gradVIn, const Vector& normal)
{
	auto unit = [](Vector v) {
		NormalizeVectorInPlace(v);
		return v;
	};
	Vector gradU = gradUIn, gradV = gradVIn;
	// One short gradient is enough to replace both, so the fallback pair is always built together
	// from the normal. A NaN length fails the test and goes on with the gradients as given.
	if (gradU.Length() < 1e-12f || gradV.Length() < 1e-12f)
	{
		Vector dir = normal;
		if (dir.Length() > 1e-5f)
			NormalizeVectorInPlace(dir);
		// For a normal along z, (-y, x, 0) would be almost zero, so fixed axes are used. With (0,
		// 0, 1) they are (0, 1, 0) and (-1, 0, 0), whose cross product is the normal again: not
		// mirrored. A normal too short to normalise above also lands here.
		if (std::fabs(dir.x) < 0.001f && std::fabs(dir.y) < 0.001f)
		{
			gradU = Vector(0, 1, 0);
			gradV = Vector(-dir.z, 0, 0);
		}
		else
		{
			gradU = unit(Vector(-dir.y, dir.x, 0));
			gradV = unit(dir.Cross(gradU));
		}
	}
	// t1 is gradU flattened into the surface plane; t2 is the in-plane direction at right angles
	// to gradV. Their sum shares out the skew when the gradients are not perpendicular. Swapping
	// the cross product's operands for a mirrored mapping keeps t2 pointing along increasing u.
	const Vector t1 = unit(normal.Cross(gradU).Cross(normal));
	const bool mirrored = gradU.Cross(gradV).Dot(normal) < 0.0f;
	const Vector t2 = mirrored ? unit(normal.Cross(gradV)) : unit(gradV.Cross(normal));
	const Vector t = unit(t1 + t2);
	return Vector4D(t.x, t.y, t.z, mirrored ? -1.0f : 1.0f);
}

// Bit for bit, except that any NaN matches any NaN: which operand's NaN an instruction passes on (and so its sign)
// follows the compiler's operand order, which differs between builds even for the same source.
bool SameBitsOrBothNaN(float a, float b)
{
	return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof(float)) == 0;
}

void ExpectSameTangentAsReference(const Vector& gradU, const Vector& gradV, const Vector& normal, int nCase)
{
	Vector4D tangent;
	ComputeTangentFromUVGradients(gradU, gradV, normal, &tangent);
	const Vector4D expected = ReferenceTangent(gradU, gradV, normal);
	for (int k = 0; k < 4; ++k)
	{
		EXPECT_TRUE(SameBitsOrBothNaN(tangent[k], expected[k]))
			<< "case " << nCase << " component " << k << ": " << tangent[k] << " against " << expected[k];
	}
}
} // namespace

TEST(TextureSpace, TangentMatchesTheReferenceOnUnusualGradients)
{
	constexpr float kInf = std::numeric_limits<float>::infinity();
	const float kNaN = std::numeric_limits<float>::quiet_NaN();
	constexpr float kDenorm = std::numeric_limits<float>::denorm_min();
	const Vector normal(0.36f, -0.48f, 0.8f);
	const Vector gradients[] = {{0, 0, 0}, {-0.0f, -0.0f, -0.0f}, {kDenorm, 0, 0}, {1e-13f, 0, 0}, {1e-12f, 0, 0},
		{0, -1e-12f, 0}, {7.0710678e-13f, 7.0710678e-13f, 0}, {1e-20f, 1e-20f, 1e-20f}, {3e19f, 0, 0},
		{1e30f, -1e30f, 1e30f}, {kInf, 0, 0}, {0, -kInf, 1}, {kNaN, 0, 0}, {1, kNaN, 0}, {0.25f, 0.5f, -1},
		{-3, 0.001f, 7}};
	const Vector normals[] = {normal, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}, {1e-6f, 0, 0}, {kNaN, 0, 0}, {0, kInf, 0}};
	int nCase = 0;
	// Each gradient is tried as U and as V beside an ordinary partner, then against every gradient
	// in the list, so a bad value is seen alone and in combination.
	for (const Vector& n : normals)
	{
		for (const Vector& u : gradients)
		{
			ExpectSameTangentAsReference(u, Vector(0.1f, 0.9f, -0.2f), n, nCase++);
			ExpectSameTangentAsReference(Vector(0.7f, -0.1f, 0.3f), u, n, nCase++);
			for (const Vector& v : gradients)
				ExpectSameTangentAsReference(u, v, n, nCase++);
		}
	}
}

TEST(TextureSpace, TangentMatchesTheReferenceAcrossTheShortGradientLength)
{
	// Every gradient length in a span of ulps around the 1e-12 limit, on one and on two axes, so the squared
	// lengths land on and beside the last square whose root is below the limit.
	const Vector normal(0, 0, 1);
	const Vector other(0.3f, 0.8f, 0);
	int nCase = 0;
	// The second start is 1e-12 divided by the square root of 2, so two such components together
	// have a length at the limit.
	for (const float start : {1e-12f, 7.0710678e-13f})
	{
		float x = start;
		for (int k = 0; k < 64; ++k)
			x = std::nextafter(x, 0.0f);
		// The walk starts 64 steps below the starting value and takes 128 steps upward, covering
		// both sides of the limit.
		for (int k = 0; k < 128; ++k, x = std::nextafter(x, 1.0f))
		{
			const float y = start == 1e-12f ? 0.0f : std::nextafter(x, 1.0f);
			ExpectSameTangentAsReference(Vector(x, y, 0), other, normal, nCase++);
			ExpectSameTangentAsReference(other, Vector(0, x, y), normal, nCase++);
			// In the one-axis pass y is 0, so this gradient runs along the normal and has no part
			// in the surface plane.
			ExpectSameTangentAsReference(Vector(y, 0, x), other, normal, nCase++);
		}
	}
}
