// Subdivision remapping during edits: the snapshot store (streams, patches, compaction, sample lookup), the
// timing line, and a displaced face cut in two keeping its surface and its int samples.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshedit.h>
#include <meshutils/polygonmeshremap.h>

#include <cmath>
#include <set>
#include <string>

using namespace PolygonMeshTest;

namespace
{
// A level-1 patch over the square [x0, x0+1] x [0, 1] in z = 0: corner, next, previous, centre order.
void AddSquarePatch(CPolygonMeshSubdivisionRemappingData& store, float x0, const float* pValues)
{
	const Vector positions[4] = {{x0, 0, 0}, {x0 + 1, 0, 0}, {x0, 1, 0}, {x0 + 1, 1, 0}};
	const int nPatch = store.AddPatch(1, positions);
	ASSERT_GE(nPatch, 0);
	if (pValues)
	{
		EXPECT_TRUE(store.SetPatchStreamValues(nPatch, 0, pValues));
	}
}
} // namespace

TEST(PolygonMeshSubdivisionRemap, TimingLineCountsEveryFaceHandedIn)
{
	struct Case_t
	{
		uint64 m_nTicks;
		uint64 m_nFrequency;
		int m_nFaces;
		const char* m_pszExpected;
	};
	const Case_t cases[] = {
		{1520, 1000000, 12, "1520us(1ms) to remap 12 faces\n"},
		{1520000, 1000000000, 12, "1520us(1ms) to remap 12 faces\n"},
		{2500000, 1000000, 0, "2500000us(2500ms) to remap 0 faces\n"},
	};
	for (const Case_t& c : cases)
	{
		char szLine[96];
		FormatSubdivisionRemapTiming(c.m_nTicks, c.m_nFrequency, c.m_nFaces, szLine, sizeof(szLine));
		EXPECT_STREQ(szLine, c.m_pszExpected);
	}
}

TEST(PolygonMeshSubdivisionRemap, StreamListHoldsAtMostSix)
{
	CPolygonMeshSubdivisionRemappingData store;
	const PolygonMeshStreamId_t ids[7] = {0, 1, 2, 3, 4, 0x100, 0x101};
	store.SetStreams(ids, 2);
	EXPECT_EQ(store.GetStreamCount(), 2);
	EXPECT_EQ(store.GetStreamId(1), 1);
	EXPECT_EQ(store.GetStreamId(2), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(store.GetStreamValues(2), nullptr);
	EXPECT_EQ(store.GetStreamValueCount(-1), 0);
	store.SetStreams(ids, 6);
	EXPECT_EQ(store.GetStreamCount(), 6);
	// Seven: no stream is followed, only positions are snapshotted.
	store.SetStreams(ids, 7);
	EXPECT_EQ(store.GetStreamCount(), 0);
	const float values[4] = {};
	AddSquarePatch(store, 0, nullptr);
	EXPECT_FALSE(store.SetPatchStreamValues(0, 0, values));
	EXPECT_EQ(store.GetPatchCount(), 1);
}

TEST(PolygonMeshSubdivisionRemap, CompactionPlacesEveryPatchInOneSampleSpace)
{
	CPolygonMeshSubdivisionRemappingData store;
	const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(POLYGONMESH_DATA_FLOAT, 0);
	store.SetStreams(&id, 1);
	const float first[4] = {1, 2, 3, 4}, third[4] = {9, 10, 11, 12};
	AddSquarePatch(store, 0, first);
	AddSquarePatch(store, 1, nullptr); // no samples: zeros
	AddSquarePatch(store, 2, third);
	store.Compact();
	ASSERT_EQ(store.GetStreamValueCount(0), 12);
	const float expected[12] = {1, 2, 3, 4, 0, 0, 0, 0, 9, 10, 11, 12};
	for (int i = 0; i < 12; ++i)
		EXPECT_EQ(store.GetStreamValues(0)[i], expected[i]) << i;
	EXPECT_EQ(store.GetPatch(2).m_nValueOffset, 8);
	EXPECT_EQ(store.GetPatch(2).m_pValues[0], nullptr);
}

TEST(PolygonMeshSubdivisionRemap, SampleLookup)
{
	CPolygonMeshSubdivisionRemappingData store;
	AddSquarePatch(store, 0, nullptr);
	AddSquarePatch(store, 1, nullptr); // shares its left column with the first patch's right one
	store.Compact();
	int indices[12];
	float weights[12];

	// Samples on stored ones take them with weight 1.
	const Vector onSamples[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 1, 0}};
	ASSERT_TRUE(store.FindSampleWeights(1, onSamples, indices, weights));
	const int expectedFirst[4] = {0, 1, 2, 7};
	for (int q = 0; q < 4; ++q)
	{
		EXPECT_EQ(indices[3 * q], expectedFirst[q]) << q;
		EXPECT_EQ(weights[3 * q], 1.0f);
		EXPECT_EQ(weights[3 * q + 1], 0.0f);
	}

	// Samples between stored ones get barycentric weights that rebuild their position.
	const Vector inside[4] = {{0.25f, 0.25f, 0}, {1.5f, 0.25f, 0}, {0.25f, 0.75f, 0}, {1.5f, 0.75f, 0}};
	ASSERT_TRUE(store.FindSampleWeights(1, inside, indices, weights));
	const auto storedPosition = [&](int nIndex) {
		const int nPatch = nIndex / 4;
		return store.GetPatch(nPatch).m_pPositions[nIndex % 4];
	};
	for (int q = 0; q < 4; ++q)
	{
		Vector rebuilt(0, 0, 0);
		float flSum = 0.0f;
		for (int m = 0; m < 3; ++m)
		{
			rebuilt += storedPosition(indices[3 * q + m]) * weights[3 * q + m];
			flSum += weights[3 * q + m];
		}
		EXPECT_NEAR(flSum, 1.0f, 1e-3f);
		EXPECT_NEAR(rebuilt.x, inside[q].x, 1e-4f);
		EXPECT_NEAR(rebuilt.y, inside[q].y, 1e-4f);
	}

	// Far from every stored patch: no candidates, the corner is left alone.
	const Vector far[4] = {{10, 10, 0}, {11, 10, 0}, {10, 11, 0}, {11, 11, 0}};
	EXPECT_FALSE(store.FindSampleWeights(1, far, indices, weights));

	// A collapsed patch offers one distinct sample only.
	CPolygonMeshSubdivisionRemappingData collapsed;
	const Vector point[4] = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
	collapsed.AddPatch(1, point);
	collapsed.Compact();
	const Vector near[4] = {{0, 0, 0}, {0.001f, 0, 0}, {0, 0.001f, 0}, {0.001f, 0.001f, 0}};
	EXPECT_FALSE(collapsed.FindSampleWeights(1, near, indices, weights));
}

TEST(PolygonMeshSubdivisionRemap, FaceCutInTwoKeepsItsSurfaceAndItsInts)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t displacement =
		mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(GetStreamSlot(displacement), true);
	const PolygonMeshStreamId_t paint = mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_INT, "paint", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_INT)->SetSlotUsed(GetStreamSlot(paint), true);
	const Built_t quad = Build(mesh, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, {{0, 1, 2, 3}});
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 3);

	// The displaced surface is the plane z = 0.25 + 0.5 x; each corner paints its samples with its own number.
	const auto surfaceZ = [](const Vector& p) { return 0.25f + 0.5f * p.x; };
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(quad.m_Faces[0], corners);
	std::set<int> painted;
	for (int c = 0; c < corners.Count(); ++c)
	{
		Vector wanted[25];
		ASSERT_EQ(mesh.GetPatchPositions(corners[c], wanted, nullptr, 25), 25);
		for (Vector& p : wanted)
			p.z = surfaceZ(p);
		mesh.SetPatchDisplacementFromPositions(corners[c], wanted, 25);
		int* pPaint = static_cast<int*>(
			mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_INT)->m_Blocks[GetStreamSlot(paint)][mesh.GetFaceVertexDataIndex(corners[c])]);
		for (int s = 0; s < 25; ++s)
			pPaint[s] = 1000 * (c + 1) + s;
		for (int s = 0; s < 25; ++s)
			painted.insert(1000 * (c + 1) + s);
	}

	EdgeHandle_t hEdge;
	ASSERT_TRUE(mesh.AddEdgeToFace(quad.m_Faces[0], quad.m_Vertices[0], quad.m_Vertices[2], &hEdge));
	EXPECT_EQ(mesh.GetFaceCount(), 2);
	PolygonMeshHandleList_t faces;
	mesh.m_Topology.GetAllFaces(faces);
	for (const FaceHandle_t& hFace : faces)
	{
		ASSERT_EQ(mesh.GetFaceSubdivisionLevel(hFace), 3);
		mesh.GetFaceHalfEdges(hFace, corners);
		for (const HalfEdgeHandle_t& h : corners)
		{
			Vector displaced[25];
			ASSERT_EQ(mesh.GetPatchPositions(h, nullptr, displaced, 25), 25);
			for (int s = 0; s < 25; ++s)
			{
				SCOPED_TRACE(s);
				EXPECT_NEAR(displaced[s].z, surfaceZ(displaced[s]), 2e-3f);
			}
			const int* pPaint = static_cast<const int*>(
				mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_INT)->m_Blocks[GetStreamSlot(paint)][mesh.GetFaceVertexDataIndex(h)]);
			for (int s = 0; s < 25; ++s)
				EXPECT_TRUE(painted.count(pPaint[s])) << pPaint[s] << " was never painted";
		}
	}
	ExpectConsistent(mesh);
}

// The lookup after compaction reads the patches near the new corner through an index of the patch boxes; it must
// give what trying every stored patch gives. A patch added after compaction is outside the index, so the same
// store then answers by trying every patch: the two answers are compared for corners all over and around the
// stored patches, beside a patch far larger than the rest and one whose box reaches to infinity.
TEST(PolygonMeshSubdivisionRemap, IndexedLookupAnswersAsTryingEveryPatch)
{
	CPolygonMeshSubdivisionRemappingData store;
	constexpr int kSide = 12;
	// Level-2 patches (3 x 3 samples) on a gently folded sheet, each a unit square.
	const auto height = [](float x, float y) { return 0.3f * std::sin(x * 0.7f) + 0.2f * std::cos(y * 0.9f); };
	const auto addGridPatch = [&](float x0, float y0, float flSize) {
		Vector positions[9];
		for (int i = 0; i < 3; ++i)
		{
			for (int j = 0; j < 3; ++j)
			{
				const float x = x0 + flSize * 0.5f * float(j), y = y0 + flSize * 0.5f * float(i);
				positions[i * 3 + j] = Vector(x, y, height(x, y));
			}
		}
		return store.AddPatch(2, positions);
	};
	for (int y = 0; y < kSide; ++y)
	{
		for (int x = 0; x < kSide; ++x)
			ASSERT_GE(addGridPatch(float(x), float(y), 1.0f), 0);
	}
	ASSERT_GE(addGridPatch(-3.0f, -3.0f, 9.0f), 0);
	Vector endless[9];
	for (int s = 0; s < 9; ++s)
		endless[s] = Vector(5.5f + 0.1f * float(s % 3), 5.5f + 0.1f * float(s / 3), 0);
	endless[8] = Vector(INFINITY, 5.7f, 0);
	ASSERT_GE(store.AddPatch(2, endless), 0);
	store.Compact();

	struct Query_t
	{
		float m_x0, m_y0, m_flSize;
	};
	std::vector<Query_t> queries;
	for (int y = -2; y <= kSide + 1; ++y)
	{
		for (int x = -2; x <= kSide + 1; ++x)
			queries.push_back({float(x) + 0.37f, float(y) + 0.21f, 0.8f});
	}
	queries.push_back({-50.0f, -50.0f, 120.0f}); // over everything
	queries.push_back({4.0f, 4.0f, 0.0f});       // a point

	const auto corner = [&](const Query_t& q, Vector (&out)[9]) {
		for (int i = 0; i < 3; ++i)
		{
			for (int j = 0; j < 3; ++j)
			{
				const float x = q.m_x0 + q.m_flSize * 0.5f * float(j), y = q.m_y0 + q.m_flSize * 0.5f * float(i);
				out[i * 3 + j] = Vector(x, y, height(x, y) + 0.05f);
			}
		}
	};
	struct Answer_t
	{
		bool m_bFound;
		int m_Indices[27];
		float m_Weights[27];
	};
	std::vector<Answer_t> indexed(queries.size());
	int nFound = 0;
	for (size_t k = 0; k < queries.size(); ++k)
	{
		Vector positions[9];
		corner(queries[k], positions);
		indexed[k].m_bFound = store.FindSampleWeights(2, positions, indexed[k].m_Indices, indexed[k].m_Weights);
		nFound += indexed[k].m_bFound ? 1 : 0;
	}
	EXPECT_GT(nFound, kSide * kSide / 2);

	Vector farAway[9];
	for (int s = 0; s < 9; ++s)
		farAway[s] = Vector(1000.0f + float(s % 3), 1000.0f + float(s / 3), 0);
	ASSERT_GE(store.AddPatch(2, farAway), 0);
	for (size_t k = 0; k < queries.size(); ++k)
	{
		Vector positions[9];
		corner(queries[k], positions);
		Answer_t scanned{};
		scanned.m_bFound = store.FindSampleWeights(2, positions, scanned.m_Indices, scanned.m_Weights);
		ASSERT_EQ(scanned.m_bFound, indexed[k].m_bFound) << k;
		for (int i = 0; i < 27; ++i)
		{
			EXPECT_EQ(scanned.m_Indices[i], indexed[k].m_Indices[i]) << k << " " << i;
			EXPECT_EQ(scanned.m_Weights[i], indexed[k].m_Weights[i]) << k << " " << i;
		}
	}
}
