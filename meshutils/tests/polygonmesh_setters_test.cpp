// Stream setters, the open/close bracket of stream writes, smoothing and blending component data.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshedit.h>

#include <cmath>
#include <cstring>

using namespace PolygonMeshTest;

// Writes component data by several routes and reads it back from the streams: the begin/end
// bracket, the bulk setters, transformed vertex positions, and blends of two records by a factor
// t. The bulk setters need the stream for themselves, so they fail while someone else has it open.
// Refused writes must leave values and change counters alone, and tests preload or count to prove
// it. The smoothing test covers the edge rule, which combines the angle between faces with
// per-edge flags.
TEST(PolygonMeshStreamWrite, BracketRefusesASecondWriter)
{
	CPolygonMesh mesh;
	Quad(mesh);
	const PolygonMeshStreamId_t id = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	void* pFirst = nullptr;
	// A non-null start value that is never dereferenced; it shows that the refused call resets the
	// pointer to null.
	void* pSecond = reinterpret_cast<void*>(1);
	ASSERT_TRUE(mesh.BeginStreamWrite(mesh.m_VertexData, id, &pFirst));
	EXPECT_NE(pFirst, nullptr);
	EXPECT_FALSE(mesh.BeginStreamWrite(mesh.m_VertexData, id, &pSecond));
	EXPECT_EQ(pSecond, nullptr);
	// Read while the stream is open, so the single step checked below comes from closing it.
	const uint64 nBefore = mesh.m_VertexData.GetChangeCounter(1);
	EXPECT_TRUE(mesh.EndStreamWrite(mesh.m_VertexData, id));
	EXPECT_EQ(mesh.m_VertexData.GetChangeCounter(1), nBefore + 1); // position flags select counters 0 and 1
	// Closing frees the stream for the next writer.
	EXPECT_TRUE(mesh.BeginStreamWrite(mesh.m_VertexData, id, &pSecond));
	EXPECT_TRUE(mesh.EndStreamWrite(mesh.m_VertexData, id));

	for (const PolygonMeshStreamId_t bad : {PolygonMeshStreamId_t(0xFF02), PolygonMeshStreamId_t(0x0602), PolygonMeshStreamId_t(0x0005),
			 PolygonMeshStreamId_t(0x0102)})
		EXPECT_FALSE(mesh.BeginStreamWrite(mesh.m_VertexData, bad, &pFirst)) << bad;
}

TEST(PolygonMeshSetters, FaceVertexStreamValueCount)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	Quad(mesh);
	const int nRecords = mesh.m_FaceVertexData.GetElementCount();
	// The quad has four edges of two half-edges each, and the outer halves have face-vertex
	// records too, hence 8.
	ASSERT_EQ(nRecords, 8);
	// Three floats per record for a stream of two: x is the record number, y is 1, and 99 is
	// filler that must not reach the stream.
	std::vector<float> values(size_t(nRecords) * 3);
	for (int i = 0; i < nRecords; ++i)
		values[size_t(3 * i)] = float(i), values[size_t(3 * i + 1)] = 1.0f, values[size_t(3 * i + 2)] = 99.0f;
	// One value short is refused before anything is written; otherwise record 0 would have y = 1.
	EXPECT_FALSE(mesh.SetFaceVertexStreamData(uv, nRecords - 1, values.data(), 3));
	EXPECT_EQ(mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[0], Vector2D(0, 0));
	// The stride counts floats, so record 5 reads entries 15 and 16, which are 5 and 1.
	EXPECT_TRUE(mesh.SetFaceVertexStreamData(uv, nRecords, values.data(), 3)); // stride 3 over a 2-component stream
	EXPECT_EQ(mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[5], Vector2D(5, 1));
	EXPECT_FALSE(mesh.SetFaceVertexStreamData(uv, nRecords, values.data(), 1)); // stride below the components

	// A stream that cannot be opened reports it: the values did not arrive.
	void* pOpen;
	ASSERT_TRUE(mesh.BeginStreamWrite(mesh.m_FaceVertexData, uv, &pOpen));
	values[0] = 42.0f;
	EXPECT_FALSE(mesh.SetFaceVertexStreamData(uv, nRecords, values.data(), 3));
	EXPECT_EQ(mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[0].x, 0.0f);
	// Closing still succeeds, so the setter that failed did not end a bracket it had not opened.
	EXPECT_TRUE(mesh.EndStreamWrite(mesh.m_FaceVertexData, uv)); // left open for its own writer
}

TEST(PolygonMeshSetters, VertexStreamFromCornerValues)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t color = mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_COLOR);
	const Built_t quad = Quad(mesh);
	const int nRecords = mesh.m_FaceVertexData.GetElementCount();
	std::vector<float> values(size_t(nRecords) * 3);
	// x holds the record number, so a vertex value tells which corner it came from.
	for (int i = 0; i < nRecords; ++i)
		values[size_t(3 * i)] = float(i);
	ASSERT_TRUE(mesh.SetVertexStreamDataFromPerFacePerVertexData(color, nRecords, values.data(), 3));
	for (const VertexHandle_t& h : quad.m_Vertices)
	{
		// Several half-edges end at each vertex, but only one can supply its value: the one
		// GetVertexIncomingHalfEdge returns.
		const int p = mesh.GetFaceVertexDataIndex(mesh.GetVertexIncomingHalfEdge(h));
		EXPECT_EQ(mesh.m_VertexData.GetStreamValues<Vector>(color)[mesh.GetVertexDataIndex(h)].x, float(p));
	}
	// The count must match the corner records, not the vertices; 7 for 8 records is refused.
	EXPECT_FALSE(mesh.SetVertexStreamDataFromPerFacePerVertexData(color, nRecords - 1, values.data(), 3));
}

TEST(PolygonMeshSetters, VertexPositionsMarkFaces)
{
	CPolygonMesh mesh;
	const Built_t quad = Quad(mesh);
	PolygonMeshHandleList_t vertices;
	vertices.AddToTail(quad.m_Vertices[2]);
	// Handles and positions pair up by index. This handle resolves to nothing, so its (7, 7, 7) is
	// passed over and the first pair still applies.
	vertices.AddToTail(VertexHandle_t{});
	CUtlVector<Vector> positions;
	positions.AddToTail(Vector(5, 5, 0));
	positions.AddToTail(Vector(7, 7, 7));
	matrix3x4_t shift = Identity();
	shift[2][3] = 1.0f;
	CPolygonMeshEditRecord record("Outer", false, true);
	ASSERT_TRUE(mesh.BeginEdit(&record));
	// Runs inside the open outer edit, so its face marks end up in that record.
	mesh.SetVertexPositions(vertices, shift, positions);
	mesh.EndEdit(&record);
	// The given position goes through the transform before it is stored: z = 0 becomes 1.
	EXPECT_EQ(Position(mesh, quad.m_Vertices[2]), Vector(5, 5, 1));
	// Only vertices were passed in, yet the face that uses the moved one carries the mark.
	EXPECT_TRUE(record.HasFaceWithFlags(4));
}

TEST(PolygonMeshSmoothing, AngleAndEdgeRule)
{
	CPolygonMesh mesh;
	// Two quads folded by 90 degrees along their shared edge, plus the flat strip's open edges.
	const Built_t folded = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 0, 1}, {1, 1, 1}}, {{0, 1, 2, 3}, {1, 4, 5, 2}});
	const HalfEdgeHandle_t hFold = mesh.m_Topology.FindHalfEdgeBetweenVertices(folded.m_Vertices[1], folded.m_Vertices[2]);
	const HalfEdgeHandle_t hOpen = mesh.m_Topology.FindHalfEdgeBetweenVertices(folded.m_Vertices[0], folded.m_Vertices[1]);
	ASSERT_TRUE(hFold.HasIndex());

	// The initial cosine 0: every closed edge without flags is smooth, open edges never are.
	EXPECT_TRUE(mesh.IsEdgeSmooth(hFold, nullptr));
	EXPECT_FALSE(mesh.IsEdgeSmooth(hOpen, nullptr));

	// One entry per edge record, because IsEdgeSmooth looks flags up by edge data index; a null
	// pointer stands for no flags.
	std::vector<int> flags(size_t(mesh.m_EdgeData.GetElementCount()), 0);
	const int e = mesh.GetEdgeDataIndex(hFold);
	struct Case_t
	{
		float m_flAngle;
		int m_nFlags;
		bool m_bSmooth;
	};
	// Without flags the 90 degree fold is sharp at 60 and smooth at 120. Flag 2 makes it smooth at
	// 60, flag 1 makes it sharp at 120, and with both set flag 1 wins. The last row shows that
	// flag 2 has no effect at an angle close to zero.
	const Case_t cases[] = {
		{60.0f, 0, false}, {120.0f, 0, true}, {60.0f, 2, true}, {120.0f, 1, false}, {120.0f, 3, false}, {0.1f, 2, false},
	};
	for (const Case_t& c : cases)
	{
		mesh.SetSmoothingAngle(c.m_flAngle, false);
		flags[size_t(e)] = c.m_nFlags;
		EXPECT_EQ(mesh.IsEdgeSmooth(hFold, flags.data()), c.m_bSmooth) << c.m_flAngle << " " << c.m_nFlags;
	}

	// 200 degrees is taken as 180: cosine -1; again 180 changes nothing and marks no face.
	mesh.SetSmoothingAngle(200.0f, true);
	// Without the limit the cosine of 200 degrees would be about -0.94.
	EXPECT_EQ(mesh.GetSmoothingAngleCosine(), -1.0f);
	const uint64 nCounter = mesh.GetSettingsCounter();
	CPolygonMeshEditRecord record("Outer", false, true);
	ASSERT_TRUE(mesh.BeginEdit(&record));
	// Equal to the limited value already stored, so neither the settings counter nor the face
	// marks may move, even with true passed.
	mesh.SetSmoothingAngle(180.0f, true);
	mesh.EndEdit(&record);
	EXPECT_EQ(mesh.GetSettingsCounter(), nCounter);
	EXPECT_FALSE(record.HasFaceWithFlags(8));
}

TEST(PolygonMeshInterpolate, BlendByT)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t flagsId = mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	// Loose vertices without faces are enough here: the first two are the sources and the third
	// receives each blend.
	const Built_t pair = Build(mesh, {{0, 0, 0}, {2, 4, 6}, {9, 9, 9}}, {});
	int* pFlags = mesh.m_VertexData.GetStreamValues<int>(flagsId);
	pFlags[mesh.GetVertexDataIndex(pair.m_Vertices[0])] = 3;
	pFlags[mesh.GetVertexDataIndex(pair.m_Vertices[1])] = 7;

	struct Case_t
	{
		float m_t;
		Vector m_vPosition;
		int m_nFlags;
	};
	// Floats are blended linearly and t is not clamped: 0.25 of (2, 4, 6) is (0.5, 1, 1.5), and
	// 1.5 runs past the second vertex to (3, 6, 9). Integers are picked, not blended: the first
	// source up to and including t = 0.5, the second above it, so 0.51 gives 7.
	const Case_t cases[] = {{0.25f, {0.5f, 1, 1.5f}, 3}, {1.5f, {3, 6, 9}, 7}, {0.5f, {1, 2, 3}, 3}, {0.51f, {1.02f, 2.04f, 3.06f}, 7}};
	for (const Case_t& c : cases)
	{
		CPolygonMeshPackedValues packed;
		// Binds the packed record to the vertex layout as well as filling it, which the write into
		// the third vertex depends on.
		mesh.InterpolateVertexData(packed, pair.m_Vertices[0], pair.m_Vertices[1], c.m_t);
		ASSERT_TRUE(mesh.SetVertexDataFromPacked(pair.m_Vertices[2], packed));
		const Vector p = Position(mesh, pair.m_Vertices[2]);
		EXPECT_NEAR(p.x, c.m_vPosition.x, 1e-5f);
		EXPECT_NEAR(p.z, c.m_vPosition.z, 1e-5f);
		EXPECT_EQ(mesh.m_VertexData.GetStreamValues<int>(flagsId)[mesh.GetVertexDataIndex(pair.m_Vertices[2])], c.m_nFlags);
	}

	// The direct form writes into the record; an invalid handle changes nothing, counters included.
	mesh.InterpolateVertexRecord(pair.m_Vertices[2], pair.m_Vertices[0], pair.m_Vertices[1], 0.5f);
	EXPECT_EQ(Position(mesh, pair.m_Vertices[2]), Vector(1, 2, 3));
	// Taken after the successful blend, as the base for both counter checks below.
	const uint64 nCounter = mesh.m_VertexData.GetChangeCounter(0);
	mesh.InterpolateVertexRecord(pair.m_Vertices[2], VertexHandle_t{}, pair.m_Vertices[1], 0.5f);
	EXPECT_EQ(mesh.m_VertexData.GetChangeCounter(0), nCounter);
	EXPECT_EQ(Position(mesh, pair.m_Vertices[2]), Vector(1, 2, 3));
	CPolygonMeshPackedValues unbound;
	mesh.InterpolateVertexData(unbound, pair.m_Vertices[0], VertexHandle_t{}, 0.5f);
	// A source that does not resolve leaves the record without a layout, which is how a caller can
	// tell that nothing was packed.
	EXPECT_EQ(unbound.GetLayout(), nullptr);
	// A record blended with itself keeps its values and still counts as a change.
	mesh.InterpolateVertexRecord(pair.m_Vertices[1], pair.m_Vertices[1], pair.m_Vertices[1], 0.3f);
	EXPECT_EQ(Position(mesh, pair.m_Vertices[1]), Vector(2, 4, 6));
	// Exactly one step since the base: the self-blend counts, while the failed record blend and
	// the packed attempt add nothing.
	EXPECT_EQ(mesh.m_VertexData.GetChangeCounter(0), nCounter + 1);
}

// The corner forms blend face-vertex records of two half-edges, with the same rules as the vertex forms.
TEST(PolygonMeshInterpolate, CornerRecordsBlendByT)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t uvId = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t tagId = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	const Built_t quad = Quad(mesh);
	PolygonMeshHandleList_t corners;
	// Corners 0 and 1 become the sources, 2 the target, and 3 stays aside for the refused write at
	// the end.
	ASSERT_TRUE(mesh.GetFaceHalfEdges(quad.m_Faces[0], corners));
	ASSERT_EQ(corners.Count(), 4);
	// Looks the stream up on each call instead of keeping a pointer, so it stays right if the
	// storage moves. It returns a reference, so the same helper reads and writes.
	const auto uv = [&](const HalfEdgeHandle_t& h) -> Vector2D& {
		return mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uvId)[mesh.GetFaceVertexDataIndex(h)];
	};
	const auto tag = [&](const HalfEdgeHandle_t& h) -> int& {
		return mesh.m_FaceVertexData.GetStreamValues<int>(tagId)[mesh.GetFaceVertexDataIndex(h)];
	};
	uv(corners[0]) = Vector2D(0, 0);
	uv(corners[1]) = Vector2D(2, 4);
	tag(corners[0]) = 3;
	tag(corners[1]) = 7;

	struct Case_t
	{
		float m_t;
		Vector2D m_vUV;
		int m_nTag;
	};
	// Same factors as for vertices: 0.25 of (2, 4) is (0.5, 1), and the integer switches to the
	// second corner only above 0.5.
	const Case_t cases[] = {{0.25f, {0.5f, 1}, 3}, {1.5f, {3, 6}, 7}, {0.5f, {1, 2}, 3}, {0.51f, {1.02f, 2.04f}, 7}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_t);
		// The packed form, read back at the places its bound layout gives the two streams.
		CPolygonMeshPackedValues packed;
		mesh.InterpolateFaceVertexData(packed, corners[0], corners[1], c.m_t);
		const void* pUV = packed.GetValue(POLYGONMESH_DATA_VEC2, GetStreamSlot(uvId));
		const void* pTag = packed.GetValue(POLYGONMESH_DATA_INT, GetStreamSlot(tagId));
		ASSERT_NE(pUV, nullptr);
		ASSERT_NE(pTag, nullptr);
		Vector2D packedUV;
		int nPackedTag;
		// Copied out bytewise, which makes no assumption about the alignment of values inside the
		// packed record.
		memcpy(&packedUV, pUV, sizeof(packedUV));
		memcpy(&nPackedTag, pTag, sizeof(nPackedTag));
		EXPECT_NEAR(packedUV.x, c.m_vUV.x, 1e-5f);
		EXPECT_NEAR(packedUV.y, c.m_vUV.y, 1e-5f);
		EXPECT_EQ(nPackedTag, c.m_nTag);

		// The direct form writes the blend into a third corner.
		mesh.InterpolateFaceVertexRecord(corners[2], corners[0], corners[1], c.m_t);
		EXPECT_NEAR(uv(corners[2]).x, c.m_vUV.x, 1e-5f);
		EXPECT_NEAR(uv(corners[2]).y, c.m_vUV.y, 1e-5f);
		EXPECT_EQ(tag(corners[2]), c.m_nTag);
	}

	// A half-edge that does not resolve leaves the packed record unbound and the corner record (and counters) as they were.
	CPolygonMeshPackedValues unbound;
	mesh.InterpolateFaceVertexData(unbound, corners[0], HalfEdgeHandle_t{}, 0.5f);
	EXPECT_EQ(unbound.GetLayout(), nullptr);
	// A copy, not a reference into the stream; otherwise the check below would compare the value
	// with itself.
	const Vector2D kept = uv(corners[3]);
	const uint64 nCounter = mesh.m_FaceVertexData.GetChangeCounter(0);
	mesh.InterpolateFaceVertexRecord(corners[3], HalfEdgeHandle_t{}, corners[1], 0.5f);
	EXPECT_EQ(uv(corners[3]), kept);
	EXPECT_EQ(mesh.m_FaceVertexData.GetChangeCounter(0), nCounter);
}

TEST(PolygonMeshInterpolate, WideLayoutsLoseNoStream)
{
	// Vec4D streams in all six slots plus six Vec3D ones: 168 bytes, past what a signed byte offset can hold.
	CPolygonMesh mesh;
	for (int i = 0; i < 6; ++i)
	{
		// Six Vec4D streams take 6 * 16 = 96 bytes and six Vec3D ones 6 * 12 = 72, together 168.
		const PolygonMeshStreamId_t a = mesh.m_VertexData.AddStream(POLYGONMESH_DATA_VEC4, "wide", i, 0, 1, nullptr, -1);
		const PolygonMeshStreamId_t b = mesh.m_VertexData.AddStream(POLYGONMESH_DATA_VEC3, i == 0 ? "position" : "extra", i, 0, 3, nullptr,
			i == 0 ? PMSA_POSITION : -1);
		mesh.m_VertexData.SetStreamUsed(a, true);
		mesh.m_VertexData.SetStreamUsed(b, true);
	}
	const Built_t built = Build(mesh, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {});
	// Slots count from 0, so 5 is the sixth and last Vec4D stream added above.
	const PolygonMeshStreamId_t last = MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC4, 5);
	Vector4D* pWide = mesh.m_VertexData.GetStreamValues<Vector4D>(last);
	pWide[mesh.GetVertexDataIndex(built.m_Vertices[0])] = Vector4D(2, 2, 2, 2);
	pWide[mesh.GetVertexDataIndex(built.m_Vertices[1])] = Vector4D(4, 4, 4, 4);
	CPolygonMeshPackedValues packed;
	mesh.InterpolateVertexData(packed, built.m_Vertices[0], built.m_Vertices[1], 0.5f);
	ASSERT_TRUE(mesh.SetVertexDataFromPacked(built.m_Vertices[2], packed));
	// Halfway between 2 and 4 is 3 in each component. The target vertex was never given a value
	// here, so a stream dropped from the packed layout would show.
	EXPECT_EQ(mesh.m_VertexData.GetStreamValues<Vector4D>(last)[mesh.GetVertexDataIndex(built.m_Vertices[2])], Vector4D(3, 3, 3, 3));
}

TEST(PolygonMeshSetters, SubdividedCornersTakeTheirSamples)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	// Samples live in a table of their own beside the corner streams, so this id is valid only for
	// the subdivision side and its pool set.
	const PolygonMeshStreamId_t samples = mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC2, "texcoord", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC2)->SetSlotUsed(GetStreamSlot(samples), true);
	const Built_t triangle = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
	// At level 2 each corner of this face holds a block of nine samples; the slot was put in use
	// beforehand.
	mesh.SetFaceSubdivisionLevel(triangle.m_Faces[0], 2);
	ASSERT_TRUE(mesh.HasSubdivisionData());

	// Records in order: the three corners take 9 values each, the three open half-edges one each.
	const int nRecords = mesh.m_FaceVertexData.GetElementCount();
	// x is the record and y the sample number, so a misplaced value shows where it came from.
	// Records follow each other without gaps, so where one starts depends on the levels of those
	// before it.
	std::vector<Vector2D> values;
	for (int r = 0; r < nRecords; ++r)
	{
		const int n = mesh.m_FaceVertexData.GetSubdivisionLevel(r) == 2 ? 9 : 1;
		for (int s = 0; s < n; ++s)
			values.push_back(Vector2D(float(r), float(s)));
	}
	// Three corners with nine values and three open half-edges with one make 30 values for only
	// six records.
	ASSERT_EQ(values.size(), size_t(3 * 9 + 3));

	// Without a bound subdivision stream the corner values are written and the samples skipped over.
	ASSERT_TRUE(mesh.SetFaceVertexStreamData(uv, int(values.size()), values.data(), 2));
	// Each record takes the first value of its group, hence y = 0. The matching x proves that nine
	// values were skipped after a subdivided corner and one after the others.
	for (int r = 0; r < nRecords; ++r)
		EXPECT_EQ(mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv)[r], Vector2D(float(r), 0));
	const CPolygonMeshDataPoolSet* pPools = mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC2);
	const int nCorner = mesh.GetFaceVertexDataIndex(mesh.GetFaceFirstHalfEdge(triangle.m_Faces[0]));
	const Vector2D* pBlock = static_cast<const Vector2D*>(pPools->m_Blocks[GetStreamSlot(samples)][nCorner]);
	ASSERT_NE(pBlock, nullptr);
	// With no binding the samples have no source, so even the last of the nine is still at zero.
	EXPECT_EQ(pBlock[8], Vector2D(0, 0));

	// Bound: each corner's nine samples are its nine values.
	PolygonMeshStreamInfo_t& info = mesh.m_FaceVertexData.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC2, GetStreamSlot(uv))];
	// The binding names its target by data type and slot. Once both are set, the same setter call
	// feeds the corner stream and the sample stream together.
	info.m_nBindingTargetDataType = uint8(GetStreamDataType(samples));
	info.m_nBindingTargetSlot = uint8(GetStreamSlot(samples));
	ASSERT_TRUE(mesh.SetFaceVertexStreamData(uv, int(values.size()), values.data(), 2));
	// The block pointer from before the call is used again: the write fills the existing block in
	// place. Sample s receives (nCorner, s), so sample 0 equals the corner value itself.
	for (int s = 0; s < 9; ++s)
		EXPECT_EQ(pBlock[s], Vector2D(float(nCorner), float(s)));
	// Too few values for the last corner's samples: the corner value is still written, its samples are not.
	EXPECT_TRUE(mesh.SetFaceVertexStreamData(uv, 1, values.data(), 2));
}
