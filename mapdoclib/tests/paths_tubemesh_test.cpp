// The tube sweep: vertex and index counts of the plain and full forms, seams, inversion, caps, the centre line, a
// closed loop, a vertical segment, radii all 0 and side counts past the inline angle table.
#include "pathtestsupport.h"

#include <mapdoclib/paths/tubemesh.h>

#include <cmath>
#include <vector>

namespace
{
struct TubeFixtureLists_t
{
	CUtlVector<int32> indices;
	CUtlVector<Vector> positions, normals, extraVectors;
	CUtlVector<float> tangents, texCoords, extraFloats;

	TubeMeshOutput_t Plain()
	{
		TubeMeshOutput_t out;
		out.m_pIndices = &indices;
		out.m_pPositions = &positions;
		out.m_pNormals = &normals;
		return out;
	}
	TubeMeshOutput_t Full()
	{
		TubeMeshOutput_t out = Plain();
		out.m_pTangents = &tangents;
		out.m_pTexCoords = &texCoords;
		out.m_pExtraVectors = &extraVectors;
		out.m_pExtraFloats = &extraFloats;
		return out;
	}
};

TubeMeshInput_t TubeInput(const std::vector<Vector>& points, const std::vector<float>& radii, int sides)
{
	TubeMeshInput_t input;
	input.m_pPoints = points.data();
	input.m_pRadii = radii.data();
	input.m_nPoints = int(points.size());
	input.m_nSides = sides;
	return input;
}

void ExpectTubeVectorNear(const Vector& a, const Vector& b, const char* label)
{
	pathtest::ExpectPathVectorNear(a, b, label, 1e-5f);
}
} // namespace

TEST(TubeMesh, PlainFormCountsAndTheSeamVertex)
{
	const std::vector<Vector> points = {Vector(0, 0, 0), Vector(10, 0, 0)};
	const std::vector<float> radii = {1.0f, 1.0f};
	TubeFixtureLists_t lists;
	BuildTubeMesh(TubeInput(points, radii, 6), lists.Plain());
	EXPECT_EQ(lists.positions.Count(), 14);
	EXPECT_EQ(lists.normals.Count(), 14);
	ASSERT_EQ(lists.indices.Count(), 36);
	EXPECT_EQ(lists.tangents.Count(), 0) << "the plain form fills only what it is given";
	ExpectTubeVectorNear(lists.positions[6], lists.positions[0], "the seam repeats the first angle");
	// Every ring vertex sits at the radius from its point, with the normal pointing outwards.
	for (int v = 0; v < 14; ++v)
	{
		const Vector& centre = points[size_t(v / 7)];
		EXPECT_NEAR((lists.positions[v] - centre).Length(), 1.0f, 1e-5f) << v;
		ExpectTubeVectorNear(lists.positions[v] - centre, lists.normals[v], "normal");
	}
	EXPECT_EQ(lists.indices[0], 0);
	EXPECT_EQ(lists.indices[1], 7);
	EXPECT_EQ(lists.indices[2], 1);

	// Fewer than two points or three sides make nothing, and the lists are emptied.
	BuildTubeMesh(TubeInput(points, radii, 2), lists.Plain());
	EXPECT_EQ(lists.positions.Count(), 0);
	EXPECT_EQ(lists.indices.Count(), 0);
}

TEST(TubeMesh, SideCountsBeyondTheVertexLimitMakeNothing)
{
	const std::vector<Vector> points = {Vector(0, 0, 0), Vector(10, 0, 0)};
	const std::vector<float> radii = {1.0f, 1.0f};
	// Under the limit a tube is made; a count whose vertices pass it, or whose product passes 32 bits, makes none.
	const struct
	{
		int m_nSides;
		bool m_bMade;
	} cases[] = {{64, true}, {kMaxTubeMeshVertices / 2, false}, {0x40000000, false}, {0x7ffffffe, false}};
	for (const auto& c : cases)
	{
		TubeFixtureLists_t lists;
		BuildTubeMesh(TubeInput(points, radii, c.m_nSides), lists.Full());
		EXPECT_EQ(lists.positions.Count() > 0, c.m_bMade) << c.m_nSides;
		if (!c.m_bMade)
		{
			EXPECT_EQ(lists.indices.Count(), 0) << c.m_nSides;
		}
	}
}

TEST(TubeMesh, InvertReversesTrianglesNormalsAndTangentSign)
{
	const std::vector<Vector> points = {Vector(0, 0, 0), Vector(0, 10, 0), Vector(0, 20, 5)};
	const std::vector<float> radii = {1.0f, 2.0f, 1.0f};
	TubeFixtureLists_t outside, inside;
	TubeMeshInput_t input = TubeInput(points, radii, 5);
	BuildTubeMesh(input, outside.Full());
	input.m_bInvert = true;
	BuildTubeMesh(input, inside.Full());
	const int ringVertices = 6 * 3;
	ASSERT_EQ(outside.indices.Count(), inside.indices.Count());
	for (int t = 0; t < 2 * 2 * 5; ++t)
	{
		// (a, b, c) becomes (c, b, a).
		EXPECT_EQ(inside.indices[3 * t], outside.indices[3 * t + 2]) << t;
		EXPECT_EQ(inside.indices[3 * t + 1], outside.indices[3 * t + 1]) << t;
	}
	for (int v = 0; v < ringVertices; ++v)
	{
		ExpectTubeVectorNear(inside.normals[v], -outside.normals[v], "normal");
		EXPECT_EQ(inside.tangents[4 * v + 3], -outside.tangents[4 * v + 3]) << v;
	}
	// Caps and centre line keep their winding.
	for (int i = 3 * 2 * 2 * 5; i < outside.indices.Count(); ++i)
		EXPECT_EQ(inside.indices[i], outside.indices[i]) << i;
}

TEST(TubeMesh, FullFormCountsCapsAndCentreLine)
{
	for (int n = 2; n <= 5; ++n)
	{
		std::vector<Vector> points;
		std::vector<float> radii;
		for (int j = 0; j < n; ++j)
		{
			points.emplace_back(float(j) * 10.0f, float(j % 2), 0.0f);
			radii.push_back(float(j + 1));
		}
		TubeFixtureLists_t lists;
		BuildTubeMesh(TubeInput(points, radii, 6), lists.Full());
		const int vertices = 7 * n + 12 + 2 * n;
		EXPECT_EQ(lists.positions.Count(), vertices) << n;
		EXPECT_EQ(lists.tangents.Count(), 4 * vertices) << n;
		EXPECT_EQ(lists.texCoords.Count(), 2 * vertices) << n;
		EXPECT_EQ(lists.extraVectors.Count(), vertices) << n;
		EXPECT_EQ(lists.extraFloats.Count(), vertices) << n;
		EXPECT_EQ(lists.indices.Count(), 3 * ((2 * n - 2) * 6 + 2 * 6 - 4 + 2 * n - 2)) << n;

		// Shader data: r / rmax in z, the centre line marked in x and y.
		const float rmax = float(n);
		EXPECT_FLOAT_EQ(lists.extraVectors[0].z, 1.0f / rmax);
		const int centre = 7 * n + 12;
		EXPECT_EQ(lists.extraVectors[centre], Vector(1, 0, 1.0f / rmax));
		EXPECT_EQ(lists.extraVectors[centre + 1], Vector(1, 1, 1.0f / rmax));
		EXPECT_EQ(lists.positions[centre + 2 * (n - 1)], points.back());
		EXPECT_EQ(lists.extraFloats[centre], 0.0f);
		// The start cap faces back along the tube, the end cap forwards.
		EXPECT_LT(lists.normals[7 * n].x, 0.0f);
		EXPECT_GT(lists.normals[7 * n + 6].x, 0.0f);
	}
}

TEST(TubeMesh, AClosedLoopHasNoCapsAndAContinuousSeam)
{
	const std::vector<Vector> points = {Vector(0, 0, 0), Vector(10, 0, 0), Vector(10, 10, 0), Vector(0, 0, 0)};
	const std::vector<float> radii = {1.0f, 1.0f, 1.0f, 1.0f};
	TubeFixtureLists_t lists;
	TubeMeshInput_t input = TubeInput(points, radii, 4);
	input.m_bClosed = true;
	BuildTubeMesh(input, lists.Full());
	EXPECT_EQ(lists.positions.Count(), 5 * 4 + 2 * 4);
	EXPECT_EQ(lists.indices.Count(), 3 * ((2 * 4 - 2) * 4 + 2 * 4 - 2));
	// The last ring uses the first ring's frame, so the two rings coincide.
	for (int k = 0; k <= 4; ++k)
		ExpectTubeVectorNear(lists.positions[15 + k], lists.positions[k], "seam");
}

TEST(TubeMesh, AVerticalSegmentCollapsesTheFullFormRings)
{
	const std::vector<Vector> points = {Vector(0, 0, 0), Vector(0, 0, 10)};
	const std::vector<float> radii = {2.0f, 2.0f};
	TubeFixtureLists_t lists;
	BuildTubeMesh(TubeInput(points, radii, 3), lists.Full());
	for (int v = 0; v < 4; ++v)
		EXPECT_EQ(lists.positions[v], points[0]) << v;
	// The plain form keeps its rings round.
	TubeFixtureLists_t plain;
	BuildTubeMesh(TubeInput(points, radii, 3), plain.Plain());
	EXPECT_NEAR((plain.positions[0] - points[0]).Length(), 2.0f, 1e-5f);
}

TEST(TubeMesh, RadiiAllZeroGiveZeroShaderFractions)
{
	const std::vector<Vector> points = {Vector(0, 0, 0), Vector(10, 0, 0)};
	const std::vector<float> radii = {0.0f, 0.0f};
	TubeFixtureLists_t lists;
	BuildTubeMesh(TubeInput(points, radii, 3), lists.Full());
	ASSERT_GT(lists.extraVectors.Count(), 0);
	for (const Vector& extra : lists.extraVectors)
	{
		EXPECT_FALSE(std::isnan(extra.z));
		EXPECT_EQ(extra.z, 0.0f);
	}
}

TEST(TubeMesh, SideCountsPastTheInlineTableSweepWholeCircles)
{
	const std::vector<Vector> points = {Vector(0, 0, 0), Vector(10, 0, 0)};
	const std::vector<float> radii = {3.0f, 3.0f};
	for (int sides : {64, 65, 500})
	{
		TubeFixtureLists_t lists;
		BuildTubeMesh(TubeInput(points, radii, sides), lists.Plain());
		ASSERT_EQ(lists.positions.Count(), 2 * (sides + 1)) << sides;
		EXPECT_EQ(lists.indices.Count(), 3 * 2 * sides) << sides;
		for (int k = 0; k < sides; ++k)
			EXPECT_NEAR(lists.positions[k].Length(), 3.0f, 1e-4f) << sides << " " << k;
		// Half way round the ring sits opposite its start (the angle is accumulated, so allow its drift).
		if (sides % 2 == 0)
		{
			EXPECT_NEAR((lists.positions[sides / 2] + lists.positions[0]).Length(), 0.0f, 1e-4f) << sides;
		}
	}
}

TEST(TubeMesh, TextureCoordinatesAndTangentSignsFollowTheFlags)
{
	const std::vector<Vector> points = {Vector(0, 0, 0), Vector(10, 0, 0)};
	const std::vector<float> radii = {1.0f, 1.0f};
	const float along[] = {2.0f, 6.0f};
	struct Case_t
	{
		bool swap, flip;
		float scale;
		float q, w; // tangent direction factor along the tube and sign, at ring vertex 0
	};
	const Case_t cases[] = {
		{false, false, 1.0f, 1.0f, 1.0f},
		{false, false, -1.0f, 1.0f, -1.0f},
		{false, true, 1.0f, -1.0f, -1.0f},
		{false, true, -1.0f, -1.0f, 1.0f},
		{true, false, 1.0f, 1.0f, -1.0f},
		{true, true, -1.0f, -1.0f, -1.0f},
	};
	for (const Case_t& c : cases)
	{
		TubeFixtureLists_t lists;
		TubeMeshInput_t input = TubeInput(points, radii, 4);
		input.m_pAlong = along;
		input.m_bSwap = c.swap;
		input.m_bFlip = c.flip;
		input.m_flAroundScale = c.scale;
		input.m_flAlongOffset = 0.5f;
		BuildTubeMesh(input, lists.Full());
		EXPECT_EQ(lists.tangents[3], c.w) << c.swap << c.flip << c.scale;
		if (!c.swap)
		{
			EXPECT_EQ(lists.tangents[0], c.q) << c.flip << c.scale; // along the tube (+x)
			// (v, u): vertex 1 of ring 1 has v = 6 + 0.5 and u = 1/4 of the around scale.
			EXPECT_FLOAT_EQ(lists.texCoords[2 * 6], 6.5f);
			EXPECT_FLOAT_EQ(lists.texCoords[2 * 6 + 1], 0.25f * c.scale);
		}
		else
		{
			// Around the tube: radial x direction, a unit vector perpendicular to the axis.
			EXPECT_EQ(lists.tangents[0], 0.0f);
			EXPECT_NEAR(std::fabs(lists.tangents[1]) + std::fabs(lists.tangents[2]), 1.0f, 1e-5f);
			EXPECT_FLOAT_EQ(lists.texCoords[2 * 6], 0.25f * c.scale);
			EXPECT_FLOAT_EQ(lists.texCoords[2 * 6 + 1], 6.5f);
		}
	}
}
