// Subdivision samples of the editor mesh: typed sample blocks (allocation, resampling between levels, resizing),
// switching a subdivision stream's blocks on and off, displacement made to agree along a shared edge, and the
// texture coordinates of corner patches.
#include "dravikmeshsubdivisiontestsupport.h"

#include <mapdoclib/meshes/dravikmeshstreams.h>
#include <mapdoclib/meshes/dravikmeshsubdivisionsamples.h>

#include <cmath>
#include <cstring>

using namespace DravikMeshTest;

namespace
{
// A block of level n has 2^(n-1) + 1 samples a side, so levels 1, 2 and 3 hold 4, 9 and 25. A null
// fill pointer gives zeroes, and a level outside 1 to 5 gives no block at all, so callers have to
// check the result.
TEST(DravikSubdivisionSampleBlocks, AllocateFillsOrZeroesAndStoresTheLevel)
{
	CPolygonMeshDataPoolSet pools(POLYGONMESH_DATA_VEC3);
	const Vector fill(1, 2, 3);
	for (int nLevel = 1; nLevel <= 5; ++nLevel)
	{
		Vector* pFilled = AllocateSubdivisionSampleBlock<Vector>(pools, nLevel, &fill);
		Vector* pZero = AllocateSubdivisionSampleBlock<Vector>(pools, nLevel, nullptr);
		ASSERT_NE(pFilled, nullptr);
		ASSERT_NE(pZero, nullptr);
		EXPECT_EQ(CPolygonMeshDataPoolSet::GetBlockLevel(pFilled), nLevel);
		const int nSamples = GetSubdivisionBlockValueCount(nLevel);
		for (int s = 0; s < nSamples; ++s)
		{
			EXPECT_EQ(pFilled[s], fill);
			EXPECT_EQ(pZero[s], Vector(0, 0, 0));
		}
		// Blocks are counted per level; both are freed before the next level is tried.
		EXPECT_EQ(pools.GetAllocatedBlockCount(nLevel), 2);
		pools.FreeBlock(pFilled);
		pools.FreeBlock(pZero);
	}
	EXPECT_EQ(AllocateSubdivisionSampleBlock<Vector>(pools, 0, &fill), nullptr);
	EXPECT_EQ(AllocateSubdivisionSampleBlock<Vector>(pools, 6, &fill), nullptr);
}

TEST(DravikSubdivisionSampleBlocks, ResamplingBetweenLevels)
{
	CPolygonMeshDataPoolSet pools(POLYGONMESH_DATA_FLOAT);
	// Level 1 (2 x 2) up to level 2 (3 x 3): corners kept, edges halfway, the centre the mean.
	float* pCoarse = AllocateSubdivisionSampleBlock<float>(pools, 1, nullptr);
	const float coarse[4] = {1, 3, 5, 11};
	for (int s = 0; s < 4; ++s)
		pCoarse[s] = coarse[s];
	float* pFine = AllocateSubdivisionSampleBlock<float>(pools, 2, nullptr);
	ResampleSubdivisionSampleBlock<float>(pFine, pCoarse);
	// Samples run row by row: 2 lies between 1 and 3, 8 between 5 and 11, and the centre is (1 + 3
	// + 5 + 11) / 4 = 5.
	const float expected[9] = {1, 2, 3, 3, 5, 7, 5, 8, 11};
	for (int s = 0; s < 9; ++s)
		EXPECT_FLOAT_EQ(pFine[s], expected[s]) << s;

	// Level 2 up to 3 and back returns the same 9 samples.
	float* pFiner = AllocateSubdivisionSampleBlock<float>(pools, 3, nullptr);
	ResampleSubdivisionSampleBlock<float>(pFiner, pFine);
	// The centre of the 5 x 5 block falls on the centre of the 3 x 3 one. Old samples land on
	// every second row and column, which is why going back down loses nothing.
	EXPECT_FLOAT_EQ(pFiner[2 * 5 + 2], 5.0f);
	float* pBack = AllocateSubdivisionSampleBlock<float>(pools, 2, nullptr);
	ResampleSubdivisionSampleBlock<float>(pBack, pFiner);
	for (int s = 0; s < 9; ++s)
		EXPECT_FLOAT_EQ(pBack[s], expected[s]) << s;

	// A stored level outside 1..5 on either side: nothing happens.
	for (int nBad : {0, 6})
	{
		float* pTarget = AllocateSubdivisionSampleBlock<float>(pools, 2, nullptr);
		// The level is stored as an int32 directly in front of the first sample. Resampling takes
		// both block sizes from there, so a bad value must stop it before it reads or writes a
		// sample.
		reinterpret_cast<int32*>(pCoarse)[-1] = nBad;
		ResampleSubdivisionSampleBlock<float>(pTarget, pCoarse);
		for (int s = 0; s < 9; ++s)
			EXPECT_EQ(pTarget[s], 0.0f) << nBad;
		// Puts the source right again, so that in the second call the target's level alone is bad.
		reinterpret_cast<int32*>(pCoarse)[-1] = 1;
		reinterpret_cast<int32*>(pTarget)[-1] = nBad;
		ResampleSubdivisionSampleBlock<float>(pTarget, pCoarse);
		for (int s = 0; s < 9; ++s)
			EXPECT_EQ(pTarget[s], 0.0f) << nBad;
		reinterpret_cast<int32*>(pTarget)[-1] = 2;
	}

	// Ints truncate each product: 0 and 3 meet at 1 halfway.
	CPolygonMeshDataPoolSet intPools(POLYGONMESH_DATA_INT);
	int* pIntCoarse = AllocateSubdivisionSampleBlock<int>(intPools, 1, nullptr);
	pIntCoarse[0] = 0, pIntCoarse[1] = 3, pIntCoarse[2] = 3, pIntCoarse[3] = 3;
	int* pIntFine = AllocateSubdivisionSampleBlock<int>(intPools, 2, nullptr);
	ResampleSubdivisionSampleBlock<int>(pIntFine, pIntCoarse);
	// The step from one sample to the next is truncated, not rounded: 0 + int(0.5 * 3) = 1.
	EXPECT_EQ(pIntFine[1], 1);
	EXPECT_EQ(pIntFine[3], 1);
	// The expected value is 2: the left sample 1 plus half the distance to the right sample 3.
	EXPECT_EQ(pIntFine[4], 1 + int(0.5f * 2)) << "left 1, right 3: truncated halves added";
}

TEST(DravikSubdivisionSampleBlocks, IntResamplingOfValuesSpanningMoreThanAnInt)
{
	// Int samples read from a damaged file may lie further apart than an int can count: the finer block still runs
	// from one corner value to the other, its halfway samples at the true midpoint, every sample between the two.
	struct SpanCase_t
	{
		int m_nLow;
		int m_nHigh;
		int m_nMiddle;
	};
	const SpanCase_t cases[] = {
	    {-2000000000, 2000000000, 0},
	    {INT32_MIN, INT32_MAX, 0},
	    {-7, 9, 1},
	};
	CPolygonMeshDataPoolSet pools(POLYGONMESH_DATA_INT);
	for (const SpanCase_t& c : cases)
	{
		int* pCoarse = AllocateSubdivisionSampleBlock<int>(pools, 1, nullptr);
		// Both coarse rows are the same, so the three fine rows must come out equal and the values
		// change along the second index alone.
		pCoarse[0] = c.m_nLow, pCoarse[1] = c.m_nHigh, pCoarse[2] = c.m_nLow, pCoarse[3] = c.m_nHigh;
		int* pFine = AllocateSubdivisionSampleBlock<int>(pools, 2, nullptr);
		ResampleSubdivisionSampleBlock<int>(pFine, pCoarse);
		// Rows run low, middle, high along the second index.
		for (int i = 0; i < 3; ++i)
		{
			EXPECT_EQ(pFine[i * 3 + 0], c.m_nLow) << c.m_nLow << " row " << i;
			EXPECT_EQ(pFine[i * 3 + 1], c.m_nMiddle) << c.m_nLow << " row " << i;
			EXPECT_EQ(pFine[i * 3 + 2], c.m_nHigh) << c.m_nLow << " row " << i;
		}
	}
}

// One function covers the whole life of a block: null in and a level above 0 allocates and fills,
// another level resamples into a new block, and level 0 frees. The old pointer is dead after a
// change of level, so the caller has to keep the returned one in its place.
TEST(DravikSubdivisionSampleBlocks, ResizeKeepsSamplesAndReturnsTheOldBlock)
{
	CPolygonMeshDataPoolSet pools(POLYGONMESH_DATA_VEC2);
	const Vector2D fill(4, 5);
	Vector2D* pBlock = ResizeSubdivisionSampleBlock<Vector2D>(pools, nullptr, 1, &fill);
	ASSERT_NE(pBlock, nullptr);
	for (int s = 0; s < 4; ++s)
		EXPECT_EQ(pBlock[s], fill);
	EXPECT_EQ(ResizeSubdivisionSampleBlock<Vector2D>(pools, pBlock, 1, &fill), pBlock) << "same level: unchanged";

	// Makes one sample differ from the fill value, so that resampled contents can be told from a
	// freshly filled block.
	pBlock[3] = Vector2D(8, 9);
	Vector2D* pResized = ResizeSubdivisionSampleBlock<Vector2D>(pools, pBlock, 2, &fill);
	ASSERT_NE(pResized, nullptr);
	EXPECT_EQ(CPolygonMeshDataPoolSet::GetBlockLevel(pResized), 2);
	EXPECT_EQ(pResized[0], fill) << "resampled, not refilled";
	EXPECT_EQ(pResized[8], Vector2D(8, 9));
	// The mean of three samples (4, 5) and one (8, 9): (12 + 8) / 4 = 5 and (15 + 9) / 4 = 6.
	EXPECT_EQ(pResized[4], Vector2D(5, 6));
	EXPECT_EQ(pools.GetAllocatedBlockCount(1), 0) << "the old block went back to its pool";
	EXPECT_EQ(pools.GetAllocatedBlockCount(2), 1);

	// Level 0 gives the block back to its pool and returns null, which the count below confirms;
	// with no block to start from, it simply returns null.
	EXPECT_EQ(ResizeSubdivisionSampleBlock<Vector2D>(pools, pResized, 0, &fill), nullptr);
	EXPECT_EQ(pools.GetAllocatedBlockCount(2), 0);
	EXPECT_EQ(ResizeSubdivisionSampleBlock<Vector2D>(pools, nullptr, 0, &fill), nullptr);
}

TEST(DravikSubdivisionSampleBlocks, EnableSubdivisionSamples)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	CPolygonMeshComponentData& data = mesh.m_FaceVertexData;
	const Vector4D defaultValue(1, 2, 3, 4);
	PolygonMeshStreamId_t id = POLYGONMESH_INVALID_STREAM;
	// Adds the stream to the table; its sample blocks come later, when the stream is switched on.
	AddSubdivisionStream(data, &id, POLYGONMESH_DATA_VEC4, "paint", 0, 0, 3, &defaultValue, -1);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	// Face 0 at level 1 before the stream's blocks exist.
	mesh.CPolygonMesh::SetFaceSubdivisionLevel(built.m_Faces[0], 1);
	// Taken before switching on, to show that the switch counts as a change of the data.
	const uint64 nChanges = data.GetChangeCounter(0);

	// The return value tells whether anything changed. Switching on gives a block to corners that
	// already have a level, each sample set to the stream's default value, so earlier levels need
	// not be set again.
	EXPECT_TRUE(EnableSubdivisionSamples(data, id, true));
	EXPECT_FALSE(EnableSubdivisionSamples(data, id, true)) << "already on";
	EXPECT_GT(data.GetChangeCounter(0), nChanges);
	for (const HalfEdgeHandle_t& hCorner : Corners(mesh, built.m_Faces[0]))
	{
		const Vector4D* pBlock = SampleBlock<Vector4D>(mesh, hCorner, "paint");
		ASSERT_NE(pBlock, nullptr);
		for (int s = 0; s < 4; ++s)
			EXPECT_EQ(pBlock[s], defaultValue);
	}
	for (const HalfEdgeHandle_t& hCorner : Corners(mesh, built.m_Faces[1]))
		EXPECT_EQ(SampleBlock<Vector4D>(mesh, hCorner, "paint"), nullptr) << "a corner without a level has no block";

	EXPECT_TRUE(EnableSubdivisionSamples(data, id, false));
	EXPECT_FALSE(EnableSubdivisionSamples(data, id, false));
	// Switching off returns the blocks to the pool, while the corners keep their level.
	EXPECT_EQ(data.GetPoolSet(POLYGONMESH_DATA_VEC4)->GetAllocatedBlockCount(1), 0);
	EXPECT_EQ(SampleBlock<Vector4D>(mesh, Corners(mesh, built.m_Faces[0])[0], "paint"), nullptr);

	// An id that does not name a subdivision stream is answered with false.
	for (PolygonMeshStreamId_t bad : {PolygonMeshStreamId_t(0xFF03), PolygonMeshStreamId_t(0x0603), PolygonMeshStreamId_t(0x0105)})
		EXPECT_FALSE(EnableSubdivisionSamples(data, bad, true)) << bad;
}

// Two unit quads facing +Z that share the edge x = 1; the corners on either side at (1, 0, 0).
struct SharedEdge_t
{
	CDravikPolyMesh m_Mesh;
	Built_t m_Built;
	HalfEdgeHandle_t m_hA; // face 0, corner at (1, 0, 0): its row 0 runs up the shared edge
	HalfEdgeHandle_t m_hB; // face 1, corner at (1, 0, 0): its column 0 runs up the shared edge

	// Vertex 2 of the strip is (1, 0, 0), so both handles name corners at the same point, one in
	// each face. Level 0 leaves a face flat. The base class's level method is called so that no
	// repair touches the samples before a test sets them.
	SharedEdge_t(int nLevel0, int nLevel1)
	{
		m_Built = QuadStrip(m_Mesh, 2);
		m_Mesh.EnsureSubdivisionStreams();
		m_Mesh.CPolygonMesh::SetFaceSubdivisionLevel(m_Built.m_Faces[0], nLevel0);
		m_Mesh.CPolygonMesh::SetFaceSubdivisionLevel(m_Built.m_Faces[1], nLevel1);
		m_hA = m_Mesh.FindFaceHalfEdgeToVertex(m_Built.m_Vertices[2], m_Built.m_Faces[0]);
		m_hB = m_Mesh.FindFaceHalfEdgeToVertex(m_Built.m_Vertices[2], m_Built.m_Faces[1]);
	}
	std::vector<Vector> Line(const HalfEdgeHandle_t& hCorner, bool bColumn)
	{
		// 17 is the number of points on one side of a level 5 patch, so a line of any level fits.
		Vector points[17];
		const int n = m_Mesh.GetPatchLinePositions(hCorner, bColumn, 0, points, 17);
		return std::vector<Vector>(points, points + n);
	}
};

TEST(DravikEdgeDisplacement, EqualLevelsMeetHalfway)
{
	SharedEdge_t edge(2, 2);
	Vector* pA = Displacement(edge.m_Mesh, edge.m_hA);
	Vector* pB = Displacement(edge.m_Mesh, edge.m_hB);
	ASSERT_TRUE(pA && pB);
	// 2 units off the edge on one side, 4 on the other (the normal is the frames' third axis).
	for (int m = 0; m < 3; ++m)
	{
		// Row 0 of A is samples 0, 1, 2 and column 0 of B is samples 0, 3, 6, hence the factor 3.
		// The two lines follow the shared edge from the same vertex, so equal m means the same
		// point.
		pA[m] = Vector(0, 0, 2);
		pB[m * 3] = Vector(0, 0, 4);
	}
	edge.m_Mesh.ReconcileEdgeDisplacement(edge.m_hA, edge.m_hB);
	const std::vector<Vector> a = edge.Line(edge.m_hA, false);
	const std::vector<Vector> b = edge.Line(edge.m_hB, true);
	ASSERT_EQ(a.size(), 3u);
	ASSERT_EQ(b.size(), 3u);
	for (int m = 0; m < 3; ++m)
	{
		// A corner patch reaches to the middle of the unit edge, so its three points lie 0.25
		// apart, at y = 0, 0.25 and 0.5. The height is (2 + 4) / 2 = 3.
		ExpectNear(a[size_t(m)], Vector(1, 0.25f * float(m), 3), "row 0 of A");
		ExpectNear(b[size_t(m)], Vector(1, 0.25f * float(m), 3), "column 0 of B");
	}
}

TEST(DravikEdgeDisplacement, FinerSideFollowsTheCoarserOneBetweenItsPoints)
{
	SharedEdge_t edge(1, 2);
	Vector* pA = Displacement(edge.m_Mesh, edge.m_hA);
	Vector* pB = Displacement(edge.m_Mesh, edge.m_hB);
	ASSERT_TRUE(pA && pB);
	// A (level 1, 2 points) lifts its far end by 2; B (level 2, 3 points) lifts its middle by 6.
	pA[1] = Vector(0, 0, 2);
	// Sample 3 is the middle of B's column 0. A has no point there, so this lift has no partner to
	// be averaged with and must be dropped.
	pB[3] = Vector(0, 0, 6);
	edge.m_Mesh.ReconcileEdgeDisplacement(edge.m_hA, edge.m_hB);
	const std::vector<Vector> a = edge.Line(edge.m_hA, false);
	const std::vector<Vector> b = edge.Line(edge.m_hB, true);
	ASSERT_EQ(a.size(), 2u);
	ASSERT_EQ(b.size(), 3u);
	ExpectNear(a[0], Vector(1, 0, 0), "shared start");
	ExpectNear(b[0], Vector(1, 0, 0), "shared start");
	ExpectNear(a[1], Vector(1, 0.5f, 1), "shared end: the average of 2 and 0");
	ExpectNear(b[2], Vector(1, 0.5f, 1), "shared end");
	// Halfway between the shared ends at heights 0 and 1 gives 0.5; the old lift of 6 plays no
	// part. Any other height would leave a gap, as A's side is a straight line here.
	ExpectNear(b[1], Vector(1, 0.25f, 0.5f), "the fine point between lies on the straight line");
}

TEST(DravikEdgeDisplacement, PatchNextToAFlatFaceStaysOnTheEdge)
{
	for (const bool bFlatFirst : {false, true})
	{
		// Runs with the flat face on either side, because the two arguments are not alike: the
		// edge is a row in the first block and a column in the second.
		SharedEdge_t edge(bFlatFirst ? 0 : 2, bFlatFirst ? 2 : 0);
		Vector* pPatch = Displacement(edge.m_Mesh, bFlatFirst ? edge.m_hB : edge.m_hA);
		ASSERT_NE(pPatch, nullptr);
		for (int s = 0; s < 9; ++s)
			pPatch[s] = Vector(0.5f, 0.5f, 3);
		edge.m_Mesh.ReconcileEdgeDisplacement(edge.m_hA, edge.m_hB);
		for (int s = 0; s < 9; ++s)
		{
			// A's row 0 is samples 0..2, B's column 0 samples 0, 3, 6.
			const bool bOnEdge = bFlatFirst ? s % 3 == 0 : s < 3;
			// A flat face cannot follow a displaced edge, so the edge samples go to zero, sideways
			// parts included. The six other samples must keep their exact values.
			EXPECT_EQ(pPatch[s], bOnEdge ? Vector(0, 0, 0) : Vector(0.5f, 0.5f, 3)) << bFlatFirst << " sample " << s;
		}
	}
	// Neither side subdivided: nothing to do.
	SharedEdge_t flat(0, 0);
	flat.m_Mesh.ReconcileEdgeDisplacement(flat.m_hA, flat.m_hB);
	EXPECT_EQ(Displacement(flat.m_Mesh, flat.m_hA), nullptr);
}

// Texture coordinates are set equal to x and y at the four vertices. The face is flat and
// undisplaced, so every sample in between must also get its own position as its coordinate, which
// makes the expected values easy to read off.
TEST(DravikPatchTextureCoordinates, SquareFaceReproducesItsPositions)
{
	CDravikPolyMesh mesh;
	const Built_t built = Build(mesh, {Vector(0, 0, 0), Vector(2, 0, 0), Vector(2, 2, 0), Vector(0, 2, 0)}, {{0, 1, 2, 3}});
	const FaceHandle_t hFace = built.m_Faces[0];
	Vector2D* pTexcoords = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(mesh.GetTexcoordStreamId(0));
	ASSERT_NE(pTexcoords, nullptr);
	for (const HalfEdgeHandle_t& hCorner : Corners(mesh, hFace))
	{
		const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(hCorner));
		pTexcoords[mesh.GetFaceVertexDataIndex(hCorner)] = Vector2D(p.x, p.y);
	}
	Subdivide(mesh, {hFace}, 3);

	const HalfEdgeHandle_t hFirst = Corners(mesh, hFace)[0];
	Vector2D quad[4];
	// Fills the four corners of the patch: entry 0 is the vertex's own coordinate and entry 3 the
	// face centre, the mean of the four vertices, (0 + 2 + 2 + 0) / 4 = 1 on each axis.
	mesh.GetCornerPatchTextureCoordinates(hFirst, quad);
	const Vector p0 = Position(mesh, mesh.GetHalfEdgeVertex(hFirst));
	EXPECT_EQ(quad[0], Vector2D(p0.x, p0.y));
	EXPECT_NEAR(quad[3].x, 1.0f, 1e-5f) << "the centre";
	EXPECT_NEAR(quad[3].y, 1.0f, 1e-5f);

	mesh.ComputeSubdivisionTextureCoordinates(&hFace, 1);
	for (const HalfEdgeHandle_t& hCorner : Corners(mesh, hFace))
	{
		const Vector2D* pBlock = SampleBlock<Vector2D>(mesh, hCorner, "texcoord");
		ASSERT_NE(pBlock, nullptr);
		Vector positions[25];
		// Level 3 is 5 x 5 samples; the count has to match, since the loop below reads all 25.
		ASSERT_EQ(mesh.GetPatchPositions(hCorner, nullptr, positions, 25), 25);
		for (int s = 0; s < 25; ++s)
		{
			EXPECT_NEAR(pBlock[s].x, positions[s].x, 1e-5f) << s;
			EXPECT_NEAR(pBlock[s].y, positions[s].y, 1e-5f) << s;
		}
	}

	// A corner without a level leaves the output alone.
	CDravikPolyMesh flat;
	const Built_t flatBuilt = QuadStrip(flat, 1);
	// Marker values that show whether the call wrote anything.
	Vector2D untouched[4] = {Vector2D(7, 7), Vector2D(7, 7), Vector2D(7, 7), Vector2D(7, 7)};
	flat.GetCornerPatchTextureCoordinates(Corners(flat, flatBuilt.m_Faces[0])[0], untouched);
	EXPECT_EQ(untouched[0], Vector2D(7, 7));
}

// The coordinates written for a whole face are those each of its corners gets when computed on its own, bit for bit:
// an irregular displaced face, a face whose points all coincide (every line of no length), and a face one of whose
// corners sits at another level than the face.
TEST(DravikPatchTextureCoordinates, WholeFaceMatchesEachCornerOnItsOwn)
{
	enum Shape_t
	{
		IRREGULAR,
		COLLAPSED,
		MIXED_LEVELS
	};
	for (const Shape_t shape : {IRREGULAR, COLLAPSED, MIXED_LEVELS})
	{
		SCOPED_TRACE(shape);
		CDravikPolyMesh mesh;
		std::vector<Vector> points;
		std::vector<int> loop;
		const int n = 7;
		for (int i = 0; i < n; ++i)
		{
			const float a = float(i) * 6.2831853f / float(n);
			// The radius runs through 3, 5, 4 and repeats, and the height alternates between 0 and
			// 0.3, so the seven-sided outline is neither regular nor planar.
			const float r = 3.0f + float((i * 5) % 3);
			points.push_back(shape == COLLAPSED ? Vector(1, 2, 3) : Vector(r * std::cos(a), r * std::sin(a), 0.3f * float(i % 2)));
			loop.push_back(i);
		}
		const Built_t built = Build(mesh, points, {loop});
		const FaceHandle_t hFace = built.m_Faces[0];
		const std::vector<HalfEdgeHandle_t> corners = Corners(mesh, hFace);
		Vector2D* pTexcoords = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(mesh.GetTexcoordStreamId(0));
		ASSERT_NE(pTexcoords, nullptr);
		for (int i = 0; i < n; ++i)
			pTexcoords[mesh.GetFaceVertexDataIndex(corners[size_t(i)])] = Vector2D(0.1f * float(i * i), 1.0f - 0.37f * float(i));
		Subdivide(mesh, {hFace}, 3);
		if (shape == MIXED_LEVELS)
		{
			// Lowers one corner from level 3 to 2 in the record and then in each pool set that
			// exists. Both have to change together, or the stored level would disagree with the
			// size of the blocks.
			const int nRecord = mesh.GetFaceVertexDataIndex(corners[3]);
			mesh.m_FaceVertexData.SetSubdivisionLevel(nRecord, 2);
			for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
				if (CPolygonMeshDataPoolSet* pPools = mesh.m_FaceVertexData.GetPoolSet(t))
					pPools->SetElementLevel(nRecord, 2);
		}
		for (int i = 0; i < n; ++i)
		{
			int nSamples = 0;
			Vector* pDisplacement = Displacement(mesh, corners[size_t(i)]);
			ASSERT_NE(pDisplacement, nullptr);
			// Takes the count from the block itself, not from the face: in the mixed case corner 3
			// holds 9 samples and the others 25.
			nSamples = GetSubdivisionBlockValueCount(CPolygonMeshDataPoolSet::GetBlockLevel(pDisplacement));
			// Zero in the collapsed case, so that all points stay together and the lines keep no
			// length. Otherwise the offsets vary with the sample and the corner.
			for (int s = 0; s < nSamples; ++s)
				pDisplacement[s] = shape == COLLAPSED ? Vector(0, 0, 0) : Vector(0.01f * float(s % 5), -0.02f * float(i), 0.05f * float((s * 7 + i) % 11));
		}

		std::vector<std::vector<Vector2D>> alone(static_cast<size_t>(n));
		for (int i = 0; i < n; ++i)
		{
			mesh.ComputeCornerPatchTextureCoordinates(corners[size_t(i)]);
			const Vector2D* pBlock = SampleBlock<Vector2D>(mesh, corners[size_t(i)], "texcoord");
			ASSERT_NE(pBlock, nullptr);
			const int nSamples = GetSubdivisionBlockValueCount(CPolygonMeshDataPoolSet::GetBlockLevel(pBlock));
			// Copied out, because the whole-face call writes to the same blocks.
			alone[size_t(i)].assign(pBlock, pBlock + nSamples);
		}
		for (int i = 0; i < n; ++i)
		{
			Vector2D* pBlock = SampleBlock<Vector2D>(mesh, corners[size_t(i)], "texcoord");
			// Overwrites the first results, so that a corner skipped by the whole-face call cannot
			// pass on values left over from the single calls.
			for (size_t s = 0; s < alone[size_t(i)].size(); ++s)
				pBlock[s] = Vector2D(-99, -99);
		}
		mesh.ComputeSubdivisionTextureCoordinates(&hFace, 1);
		for (int i = 0; i < n; ++i)
		{
			const Vector2D* pBlock = SampleBlock<Vector2D>(mesh, corners[size_t(i)], "texcoord");
			const std::vector<Vector2D>& expected = alone[size_t(i)];
			// A byte comparison, so the two ways must agree in each bit, and a NaN from a line of
			// no length would still compare equal if both produced the same one.
			EXPECT_EQ(std::memcmp(pBlock, expected.data(), expected.size() * sizeof(Vector2D)), 0) << "corner " << i;
			EXPECT_NE(pBlock[expected.size() - 1].x, -99.0f) << "corner " << i << " was written";
		}
	}
}
} // namespace
