// Open edges of triangle lists, texture-coordinate recentring, the per-corner cache reset and overlay layer records.
#include "polygonmeshtestsupport.h"

#include <meshutils/meshoverlayutils.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

using namespace PolygonMeshTest;

namespace
{
std::set<std::pair<int, int>> OpenEdges(const std::vector<int32>& indices)
{
	CUtlVector<int32> out;
	FindOpenEdges(int(indices.size() / 3), indices.data(), out);
	EXPECT_EQ(out.Count() % 2, 0);
	std::set<std::pair<int, int>> edges;
	for (int i = 0; i + 1 < out.Count(); i += 2)
	{
		EXPECT_LT(out[i], out[i + 1]) << "smaller index first";
		edges.insert({out[i], out[i + 1]});
	}
	EXPECT_EQ(int(edges.size()) * 2, out.Count()) << "each open edge once";
	return edges;
}
} // namespace

TEST(MeshOverlayUtils, OpenEdgesAreThoseUsedOnce)
{
	using Edges = std::set<std::pair<int, int>>;
	EXPECT_EQ(OpenEdges({0, 1, 2, 2, 1, 3}), (Edges{{0, 1}, {0, 2}, {1, 3}, {2, 3}}));
	EXPECT_EQ(OpenEdges({0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0}), Edges{}) << "a closed tetrahedron";
	// An edge used three times is not open either; the other sides of the fan are.
	EXPECT_EQ(OpenEdges({0, 1, 2, 1, 0, 3, 0, 1, 4}), (Edges{{0, 2}, {1, 2}, {0, 3}, {1, 3}, {0, 4}, {1, 4}}));
	// Large indices keep their order inside the 64-bit key.
	EXPECT_EQ(OpenEdges({70000, 5, 0x7FFFFFF0}), (Edges{{5, 70000}, {5, 0x7FFFFFF0}, {70000, 0x7FFFFFF0}}));
	CUtlVector<int32> out;
	FindOpenEdges(0, nullptr, out);
	EXPECT_EQ(out.Count(), 0);
}

TEST(MeshOverlayUtils, RecentringMovesIslandsByWholeUnits)
{
	struct Case_t
	{
		std::vector<Vector2D> in;
		std::vector<Vector2D> out;
	};
	const Case_t cases[] = {
		{{{2.2f, -0.4f}, {2.8f, 0.4f}}, {{2.2f - 3.0f, -0.4f}, {2.8f - 3.0f, 0.4f}}}, // centre 2.5 rounds away to 3
		{{{0.5f, 0.2f}, {1.2f, 0.4f}}, {{0.5f - 1.0f, 0.2f}, {1.2f - 1.0f, 0.4f}}},   // centres 0.85 and 0.3
		{{{0.0f, 0.0f}, {1.0f, 1.0f}}, {{0.0f, 0.0f}, {1.0f, 1.0f}}},                 // inside the unit square
		{{{-0.2f, 0.1f}, {0.4f, 0.3f}}, {{-0.2f, 0.1f}, {0.4f, 0.3f}}},               // outside, but both offsets 0
		{{{-3.4f, -1.2f}, {-2.2f, -0.6f}}, {{-3.4f + 3.0f, -1.2f + 1.0f}, {-2.2f + 3.0f, -0.6f + 1.0f}}}, // -2.8, -0.9
		{{{-1.5f, 0.0f}}, {{0.5f, 0.0f}}},                                            // -1.5 rounds away to -2
	};
	for (const Case_t& c : cases)
	{
		std::vector<Vector2D> points = c.in;
		RecentreTextureCoordinates(int(points.size()), points.data());
		for (size_t i = 0; i < points.size(); ++i)
		{
			EXPECT_FLOAT_EQ(points[i].x, c.out[i].x) << c.in[0].x << " point " << i;
			EXPECT_FLOAT_EQ(points[i].y, c.out[i].y) << c.in[0].x << " point " << i;
		}
	}
	RecentreTextureCoordinates(0, nullptr);
}

// A damaged coordinate (no number, infinite, or so large that the centre overflows) must not spread into the rest
// of the island: the box is taken over the finite values, and the damaged value is only shifted like the others.
TEST(MeshOverlayUtils, RecentringKeepsAnIslandWithDamagedCoordinates)
{
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float inf = std::numeric_limits<float>::infinity();
	const float big = std::ldexp(1.0f, 127);
	struct Case_t
	{
		const char* what;
		std::vector<Vector2D> in;
		std::vector<Vector2D> out;
	};
	const Case_t cases[] = {
		{"no number first", {{nan, 0.5f}, {2.2f, 0.2f}, {2.8f, 0.4f}}, {{nan, 0.5f}, {2.2f - 3.0f, 0.2f}, {2.8f - 3.0f, 0.4f}}},
		{"no number later", {{2.2f, 0.2f}, {2.5f, nan}, {2.8f, 0.4f}}, {{2.2f - 3.0f, 0.2f}, {2.5f - 3.0f, nan}, {2.8f - 3.0f, 0.4f}}},
		{"infinite", {{inf, 0.5f}, {2.2f, 0.2f}, {2.8f, 0.4f}}, {{inf, 0.5f}, {2.2f - 3.0f, 0.2f}, {2.8f - 3.0f, 0.4f}}},
		{"minus infinite", {{0.2f, -inf}, {0.4f, 5.2f}, {0.6f, 5.6f}}, {{0.2f, -inf}, {0.4f, 5.2f - 5.0f}, {0.6f, 5.6f - 5.0f}}},
		{"all of an axis damaged", {{nan, 2.2f}, {inf, 2.8f}}, {{nan, 2.2f - 3.0f}, {inf, 2.8f - 3.0f}}},
		// 2^127 and 1.5 x 2^127: their sum overflows, their centre 1.25 x 2^127 does not.
		{"centre beyond the largest float", {{big, 0.0f}, {1.5f * big, 0.0f}}, {{-0.25f * big, 0.0f}, {0.25f * big, 0.0f}}},
	};
	for (const Case_t& c : cases)
	{
		std::vector<Vector2D> points = c.in;
		RecentreTextureCoordinates(int(points.size()), points.data());
		for (size_t i = 0; i < points.size(); ++i)
		{
			for (int axis = 0; axis < 2; ++axis)
			{
				const float got = axis ? points[i].y : points[i].x, want = axis ? c.out[i].y : c.out[i].x;
				if (std::isnan(want))
					EXPECT_TRUE(std::isnan(got)) << c.what << " point " << i << " axis " << axis;
				else
					EXPECT_FLOAT_EQ(got, want) << c.what << " point " << i << " axis " << axis;
			}
		}
	}
}

TEST(MeshOverlayUtils, PatchCacheFollowsTheFaceVertexRecords)
{
	struct Entry_t
	{
		int32 m_nA;
		float m_flB;
	};
	CPolygonMesh mesh;
	Quad(mesh);
	CUtlVector<Entry_t> cache;
	cache.AddToTail(Entry_t{5, 1.5f});
	ResetFaceVertexPatchCache(cache, mesh);
	ASSERT_EQ(cache.Count(), mesh.m_FaceVertexData.GetElementCount());
	for (const Entry_t& e : cache)
	{
		EXPECT_EQ(e.m_nA, 0);
		EXPECT_EQ(e.m_flB, 0.0f);
	}
}

TEST(MeshOverlayUtils, OverlayLayerRecords)
{
	StaticOverlayLayer_t layer;
	EXPECT_EQ(layer.m_nKind, 0);
	EXPECT_EQ(layer.m_flAngle, 90.0f);
	EXPECT_EQ(layer.m_Color[0], 255);
	EXPECT_EQ(layer.m_Color[3], 255);
	EXPECT_EQ(layer.m_vExtent, Vector(FLT_MAX, FLT_MAX, FLT_MAX));
	EXPECT_EQ(layer.m_NodeIds.Count(), 0);
	EXPECT_EQ(layer.m_Parts.Count(), 0);

	SetOverlayPartCount(layer, 2);
	const Vector positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
	const Vector2D uvs[3] = {{0, 0}, {1, 0}, {0, 1}};
	const Vector4D values[3] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}};
	SetOverlayPartVertices(layer, 1, 3, positions, uvs, values, values);
	EXPECT_EQ(layer.m_Parts[1].m_Positions.Count(), 3);
	EXPECT_EQ(layer.m_Parts[1].m_SecondValues[2], values[2]);
	// A null fourth stream empties the part's fourth list even when it held data.
	SetOverlayPartVertices(layer, 1, 2, positions, uvs, values, nullptr);
	EXPECT_EQ(layer.m_Parts[1].m_Positions.Count(), 2);
	EXPECT_EQ(layer.m_Parts[1].m_Values.Count(), 2);
	EXPECT_EQ(layer.m_Parts[1].m_SecondValues.Count(), 0);
	// Out of range or without positions: nothing.
	SetOverlayPartVertices(layer, 2, 3, positions, uvs, nullptr, nullptr);
	SetOverlayPartVertices(layer, 0, 3, nullptr, uvs, nullptr, nullptr);
	EXPECT_EQ(layer.m_Parts[0].m_Positions.Count(), 0);

	// Insertion moves the later parts up.
	EXPECT_EQ(InsertOverlayParts(layer.m_Parts, 1, 2), 1);
	ASSERT_EQ(layer.m_Parts.Count(), 4);
	EXPECT_EQ(layer.m_Parts[3].m_Positions.Count(), 2);
	EXPECT_EQ(layer.m_Parts[1].m_Positions.Count(), 0);
	EXPECT_EQ(InsertOverlayParts(layer.m_Parts, 0, 0), 0);
	EXPECT_EQ(layer.m_Parts.Count(), 4);
	SetOverlayPartCount(layer, 1);
	EXPECT_EQ(layer.m_Parts.Count(), 1);

	const int32 ids[] = {7, 3, 7, 9};
	SetOverlayNodeIds(layer, ids, 4);
	EXPECT_EQ(layer.m_NodeIds.Count(), 0) << "only kind 3 keeps node ids";
	layer.m_nKind = OVERLAY_LAYER_KIND_NODE_LIST;
	SetOverlayNodeIds(layer, ids, 4);
	EXPECT_EQ(layer.m_NodeIds.Count(), 3) << "duplicates once";
	SetOverlayNodeIds(layer, ids, 1);
	EXPECT_EQ(layer.m_NodeIds.Count(), 1);

	ConstructOverlayLayer(layer);
	EXPECT_EQ(layer.m_nKind, 0);
	EXPECT_EQ(layer.m_Parts.Count(), 0);
	EXPECT_EQ(layer.m_NodeIds.Count(), 0);
}
