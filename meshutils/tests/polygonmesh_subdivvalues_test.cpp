// Stream values over subdivided patches: bilinear and bound components, displaced positions as a binding, the
// first samples of a newly subdivided face (ints included), resampling on a level change, and the gathering of
// one corner stream over plain and subdivided corners.
#include "polygonmeshtestsupport.h"

#include <meshutils/polygonmeshsubdivvalues.h>

#include <cmath>

using namespace PolygonMeshTest;

namespace
{
// Without binding, m_Samples stays POLYGONMESH_INVALID_STREAM, so only tests that call
// MakeTexcoordQuad with bBind set may look up sample blocks through it.
struct TexcoordMesh_t
{
	CPolygonMesh m_Mesh;
	Built_t m_Built;
	PolygonMeshStreamId_t m_Uv = POLYGONMESH_INVALID_STREAM;
	PolygonMeshStreamId_t m_Samples = POLYGONMESH_INVALID_STREAM;
};

// A unit quad whose corners carry texture coordinates equal to their positions, optionally bound to a
// subdivision stream of samples.
void MakeTexcoordQuad(TexcoordMesh_t& m, bool bBind)
{
	CPolygonMesh& mesh = m.m_Mesh;
	m.m_Uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	m.m_Built = Quad(mesh);
	// The value pointer is taken only now that the quad exists, because its corners have no
	// records to write before that.
	Vector2D* pUv = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(m.m_Uv);
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(m.m_Built.m_Faces[0], corners);
	for (const HalfEdgeHandle_t& h : corners)
	{
		const Vector p = Position(mesh, mesh.GetHalfEdgeVertex(h));
		// Values sit at the corner's face-vertex record index, which need not match the order in
		// which the loop visits the corners.
		pUv[mesh.GetFaceVertexDataIndex(h)] = Vector2D(p.x, p.y);
	}
	// Binding happens while the face is still unsubdivided and after the corner values are
	// written, so a later SetFaceSubdivisionLevel can fill the first samples from them.
	if (bBind)
		m.m_Samples = BindToNewSubdivisionStream(mesh, m.m_Uv, "texcoord");
}

// The tolerance is for interpolated values; samples that are stored and read back are compared
// with exact equality in the tests below.
void ExpectNear(const Vector2D& a, const Vector2D& b)
{
	EXPECT_NEAR(a.x, b.x, 1e-5f);
	EXPECT_NEAR(a.y, b.y, 1e-5f);
}
} // namespace

TEST(PolygonMeshSubdivisionValues, UnboundStreamIsTheBilinearOfItsCornerValues)
{
	TexcoordMesh_t m;
	MakeTexcoordQuad(m, false);
	// A corner's grid has 2^(level-1) + 1 samples on a side: 2 x 2 at level 1, 3 x 3 at level 2, 5
	// x 5 at level 3 and 17 x 17 at level 5.
	m.m_Mesh.SetFaceSubdivisionLevel(m.m_Built.m_Faces[0], 2);
	CUtlVector<float> values;
	// The return value is the number of floats per sample, not of samples. Here it is 2, and the
	// list holds 4 corners x 9 samples x 2 = 72 floats.
	ASSERT_EQ(m.m_Mesh.EvaluateFaceSubdivisionFaceVertexData(m.m_Built.m_Faces[0], values), 2);
	ASSERT_EQ(values.Count(), 4 * 9 * 2);
	// Texture coordinates equal positions, so each sample's value is its base grid position.
	PolygonMeshHandleList_t corners;
	m.m_Mesh.GetFaceHalfEdges(m.m_Built.m_Faces[0], corners);
	for (int c = 0; c < 4; ++c)
	{
		Vector grid[9];
		ASSERT_EQ(m.m_Mesh.GetPatchPositions(corners[c], grid, nullptr, 9), 9);
		// Samples are laid out corner by corner with their components together. Sample 4 of corner
		// 1 starts at (1 * 9 + 4) * 2 = 26, with y at 27.
		for (int s = 0; s < 9; ++s)
			ExpectNear(Vector2D(values[(c * 9 + s) * 2], values[(c * 9 + s) * 2 + 1]), Vector2D(grid[s].x, grid[s].y));
	}
	// A face without subdivision evaluates to nothing.
	m.m_Mesh.SetFaceSubdivisionLevel(m.m_Built.m_Faces[0], 0);
	// The list still holds 72 floats from the first evaluation, so a count of 0 shows that it is
	// emptied, not just left alone.
	EXPECT_EQ(m.m_Mesh.EvaluateFaceSubdivisionFaceVertexData(m.m_Built.m_Faces[0], values), 0);
	EXPECT_EQ(values.Count(), 0);
}

TEST(PolygonMeshSubdivisionValues, BoundStreamIsItsStoredSamplesExactly)
{
	TexcoordMesh_t m;
	MakeTexcoordQuad(m, true);
	m.m_Mesh.SetFaceSubdivisionLevel(m.m_Built.m_Faces[0], 1);
	const HalfEdgeHandle_t h = m.m_Mesh.GetFaceFirstHalfEdge(m.m_Built.m_Faces[0]);
	// The block is looked up after the level is set, since it is the level that gives the corner
	// its four samples.
	Vector2D* pBlock = SubdivisionSampleBlock<Vector2D>(m.m_Mesh, m.m_Samples, h);
	ASSERT_NE(pBlock, nullptr);
	// None of these equals a position on the unit quad, so an answer interpolated from the corner
	// values could not pass for the stored samples.
	const Vector2D stored[4] = {{9, 8}, {7, 6}, {5, 4}, {3, 2}};
	for (int s = 0; s < 4; ++s)
		pBlock[s] = stored[s];
	CUtlVector<float> values;
	// h is the face's first half-edge, so its four samples lead the evaluated list and need no
	// corner offset.
	ASSERT_EQ(m.m_Mesh.EvaluateFaceSubdivisionFaceVertexData(m.m_Built.m_Faces[0], values), 2);
	for (int s = 0; s < 4; ++s)
		EXPECT_EQ(Vector2D(values[s * 2], values[s * 2 + 1]), stored[s]);

	// The gathered corner stream: the bilinear values, plus the stored samples only when asked.
	PolygonMeshHandleList_t corners;
	m.m_Mesh.GetFaceHalfEdges(m.m_Built.m_Faces[0], corners);
	CUtlVector<Vector4D> gathered;
	ASSERT_TRUE(m.m_Mesh.GatherFaceVertexStreamValues(corners.Base(), corners.Count(), m.m_Uv, true, gathered));
	// Four corners with 2 x 2 samples each give 16 entries. Gathering widens every value to four
	// components, and the two that a texture coordinate lacks are zero.
	ASSERT_EQ(gathered.Count(), 16);
	for (int s = 0; s < 4; ++s)
		EXPECT_EQ(gathered[s], Vector4D(stored[s].x, stored[s].y, 0, 0));
	ASSERT_TRUE(m.m_Mesh.GatherFaceVertexStreamValues(corners.Base(), corners.Count(), m.m_Uv, false, gathered));
	const Vector corner = Position(m.m_Mesh, m.m_Mesh.GetHalfEdgeVertex(h));
	// With the flag false the stored {9, 8} is passed over. Sample 0 of a grid is the corner's own
	// value, and the last sample lies at the opposite end of the grid.
	EXPECT_EQ(gathered[0], Vector4D(corner.x, corner.y, 0, 0));
	EXPECT_EQ(gathered[3], Vector4D(0.5f, 0.5f, 0, 0)); // the face centre
}

TEST(PolygonMeshSubdivisionValues, PositionBindingGivesTheDisplacedSurface)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t displacement =
		mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_VEC3)->SetSlotUsed(GetStreamSlot(displacement), true);
	const Built_t quad = Quad(mesh);
	const PolygonMeshStreamId_t position = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	// The binding is set on the entry of the vertex position stream, not on the displacement
	// stream. It is what makes evaluating that stream yield the displaced surface.
	mesh.m_VertexData.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC3, GetStreamSlot(position))]
		.m_nSubdivisionBindingKind = SUBDIVISION_BINDING_POSITIONS;
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 2);
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(quad.m_Faces[0], corners);
	for (const HalfEdgeHandle_t& h : corners)
	{
		Vector wanted[9];
		ASSERT_EQ(mesh.GetPatchPositions(h, wanted, nullptr, 9), 9);
		// Only z is changed, and each sample gets a different height, so samples returned in the
		// wrong order would show up.
		for (int s = 0; s < 9; ++s)
			wanted[s].z = float(s);
		mesh.SetPatchDisplacementFromPositions(h, wanted, 9);
	}
	CUtlVector<float> values;
	ASSERT_EQ(mesh.EvaluateFaceSubdivisionVertexData(quad.m_Faces[0], values), 3);
	for (int c = 0; c < 4; ++c)
	{
		Vector displaced[9];
		ASSERT_EQ(mesh.GetPatchPositions(corners[c], nullptr, displaced, 9), 9);
		for (int s = 0; s < 9; ++s)
		{
			const float* p = &values[(c * 9 + s) * 3];
			// Both paths must agree to the bit on the displaced position. The height is compared
			// with a tolerance because it has been turned into a displacement and added back.
			EXPECT_EQ(Vector(p[0], p[1], p[2]), displaced[s]);
			EXPECT_NEAR(p[2], float(s), 1e-5f);
		}
	}
}

TEST(PolygonMeshSubdivisionValues, NewlySubdividedFaceStartsFromItsCornerValues)
{
	TexcoordMesh_t m;
	MakeTexcoordQuad(m, true);
	CPolygonMesh& mesh = m.m_Mesh;
	// An int corner stream bound to int samples: never blended, each sample is the corner's value.
	const PolygonMeshStreamId_t ids = mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_INT, "paint", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.SetStreamUsed(ids, true);
	const PolygonMeshStreamId_t intSamples = mesh.m_FaceVertexData.m_SubdivisionTable.AddStream(POLYGONMESH_DATA_INT, "paint", 0, 0, 1, nullptr, -1);
	mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_INT)->SetSlotUsed(GetStreamSlot(intSamples), true);
	PolygonMeshStreamInfo_t& info = mesh.m_FaceVertexData.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_INT, GetStreamSlot(ids))];
	// A binding is the target's data type and slot, written into the corner stream's entry. Both
	// must name the sample stream before the face is subdivided.
	info.m_nBindingTargetDataType = uint8(POLYGONMESH_DATA_INT);
	info.m_nBindingTargetSlot = uint8(GetStreamSlot(intSamples));
	PolygonMeshHandleList_t corners;
	mesh.GetFaceHalfEdges(m.m_Built.m_Faces[0], corners);
	for (int c = 0; c < 4; ++c)
		mesh.m_FaceVertexData.GetStreamValues<int>(ids)[mesh.GetFaceVertexDataIndex(corners[c])] = 100 + c;

	mesh.SetFaceSubdivisionLevel(m.m_Built.m_Faces[0], 2);
	for (int c = 0; c < 4; ++c)
	{
		Vector grid[9];
		ASSERT_EQ(mesh.GetPatchPositions(corners[c], grid, nullptr, 9), 9);
		const Vector2D* pBlock = SubdivisionSampleBlock<Vector2D>(mesh, m.m_Samples, corners[c]);
		const int* pInts =
			static_cast<const int*>(mesh.m_FaceVertexData.GetPoolSet(POLYGONMESH_DATA_INT)->m_Blocks[GetStreamSlot(intSamples)][mesh.GetFaceVertexDataIndex(corners[c])]);
		ASSERT_NE(pBlock, nullptr);
		ASSERT_NE(pInts, nullptr);
		for (int s = 0; s < 9; ++s)
		{
			ExpectNear(pBlock[s], Vector2D(grid[s].x, grid[s].y));
			// All nine samples carry the corner's number, even those on edges towards the next
			// corner, where blending 100 and 101 would give a value that belongs to neither.
			EXPECT_EQ(pInts[s], 100 + c);
		}
	}

	// A face already subdivided keeps its samples through a level change: resampled, not started again.
	Vector2D* pBlock = SubdivisionSampleBlock<Vector2D>(mesh, m.m_Samples, corners[0]);
	// The x value is 3 * row + column, which is linear across the grid, so the samples that the
	// finer level inserts have predictable values.
	for (int s = 0; s < 9; ++s)
		pBlock[s] = Vector2D(float(s), 0);
	mesh.SetFaceSubdivisionLevel(m.m_Built.m_Faces[0], 3);
	// The block is looked up again after each level change, because the earlier pointer was to a
	// block of 9 samples and this level has 25.
	pBlock = SubdivisionSampleBlock<Vector2D>(mesh, m.m_Samples, corners[0]);
	ASSERT_EQ(CPolygonMeshDataPoolSet::GetBlockLevel(pBlock), 3);
	EXPECT_EQ(pBlock[0], Vector2D(0, 0));
	// Going up a level doubles row and column: old (1,1), holding 4, moves to (2,2), which is
	// index 12 in rows of five. The new (1,1) lies between 0 and 4 and so gets 2.
	EXPECT_EQ(pBlock[2 * 5 + 2], Vector2D(4, 0));  // old (1,1)
	EXPECT_EQ(pBlock[4 * 5 + 4], Vector2D(8, 0));  // old (2,2)
	EXPECT_EQ(pBlock[1 * 5 + 1], Vector2D(2, 0));  // midway between old (0,0) and (1,1)
	// Going back down keeps every second row and column, which are the original samples, so they
	// return exactly.
	mesh.SetFaceSubdivisionLevel(m.m_Built.m_Faces[0], 2);
	pBlock = SubdivisionSampleBlock<Vector2D>(mesh, m.m_Samples, corners[0]);
	for (int s = 0; s < 9; ++s)
		EXPECT_EQ(pBlock[s], Vector2D(float(s), 0));
}

TEST(PolygonMeshSubdivisionValues, GatherCountsOneValuePerPlainCornerAndAGridPerSubdividedOne)
{
	CPolygonMesh mesh;
	const PolygonMeshStreamId_t uv = mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {2, 0, 0}, {2, 1, 0}}, {{0, 1, 2, 3}, {1, 4, 5, 2}});
	Vector2D* pUv = mesh.m_FaceVertexData.GetStreamValues<Vector2D>(uv);
	// Each record stores its own index in x, so a gathered value tells which record it came from.
	for (int r = 0; r < mesh.m_FaceVertexData.GetElementCount(); ++r)
		pUv[r] = Vector2D(float(r), -1.0f);
	mesh.SetFaceSubdivisionLevel(built.m_Faces[0], 2);
	PolygonMeshHandleList_t corners, second;
	// The plain face's corners go first, although it is the second face built. Single values
	// therefore fill entries 0 to 3, and the first 3 x 3 grid starts at entry 4.
	mesh.GetFaceHalfEdges(built.m_Faces[1], corners);
	mesh.GetFaceHalfEdges(built.m_Faces[0], second);
	for (const HalfEdgeHandle_t& h : second)
		corners.AddToTail(h);
	CUtlVector<Vector4D> values;
	ASSERT_TRUE(mesh.GatherFaceVertexStreamValues(corners.Base(), corners.Count(), uv, false, values));
	ASSERT_EQ(values.Count(), 4 + 4 * 9);
	for (int c = 0; c < 4; ++c)
		EXPECT_EQ(values[c], Vector4D(float(mesh.GetFaceVertexDataIndex(corners[c])), -1, 0, 0));
	EXPECT_EQ(values[4], Vector4D(float(mesh.GetFaceVertexDataIndex(corners[4])), -1, 0, 0));
	// A stream that is not in use gathers nothing.
	EXPECT_FALSE(mesh.GatherFaceVertexStreamValues(corners.Base(), corners.Count(), MakePolygonMeshStreamId(POLYGONMESH_DATA_VEC3, 5), false, values));
	// The list held 40 values from the gather above, so a refused stream must also clear the
	// output.
	EXPECT_EQ(values.Count(), 0);
	// Over the whole mesh with subdivision: every record in order.
	ASSERT_TRUE(mesh.GetFaceVertexStreamValues(uv, false, values));
	// The four subdivided corners each give nine values in place of one, hence the 4 taken off and
	// the 4 * 9 added.
	EXPECT_EQ(values.Count(), (mesh.m_FaceVertexData.GetElementCount() - 4) + 4 * 9);
}

TEST(PolygonMeshSubdivisionValues, AFaceWhoseSamplesAnIntCannotNumberGivesNone)
{
	// 130,000 level-5 corners of 289 samples, with every corner slot in use (66 components), would take about 2.5
	// billion floats: more than a list holds. The face gives no values instead of writing past a wrapped size.
	CPolygonMesh mesh;
	// All the streams are named "extra", so each also gets a different number, built from its type
	// and slot.
	for (int t = 0; t < POLYGONMESH_DATA_TYPE_COUNT; ++t)
		for (int s = 0; s < POLYGONMESH_STREAM_SLOTS; ++s)
			AddUsedStream(mesh.m_FaceVertexData, t, "extra", t * POLYGONMESH_STREAM_SLOTS + s, 0, -1);
	constexpr int nCorners = 130000;
	std::vector<Vector> positions;
	std::vector<int> ring;
	for (int i = 0; i < nCorners; ++i)
	{
		// At radius 4096 neighbouring corners are about 0.2 apart, so all the positions stay
		// distinct in single precision.
		const float a = 6.2831853f * float(i) / float(nCorners);
		positions.push_back(Vector(std::cos(a) * 4096.0f, std::sin(a) * 4096.0f, 0.0f));
		ring.push_back(i);
	}
	const Built_t built = Build(mesh, positions, {ring});
	ASSERT_EQ(built.m_Faces.size(), 1u);
	mesh.SetFaceSubdivisionLevel(built.m_Faces[0], 5);
	// If the level had not been set, the evaluation below would give 0 for a plain face and prove
	// nothing about the size limit.
	ASSERT_EQ(mesh.GetFaceSubdivisionLevel(built.m_Faces[0]), 5);
	CUtlVector<float> values;
	// The seeded value makes the later count of 0 show that a refused face clears the list. The
	// 37,570,000 samples alone fit an int; only multiplying by the 66 components exceeds it.
	values.AddToTail(1.0f);
	EXPECT_EQ(mesh.EvaluateFaceSubdivisionFaceVertexData(built.m_Faces[0], values), 0);
	EXPECT_EQ(values.Count(), 0);

	// A face of a few corners still gives its values.
	const Built_t quad = Quad(mesh, 1.0f);
	mesh.SetFaceSubdivisionLevel(quad.m_Faces[0], 5);
	const int nComponents = mesh.EvaluateFaceSubdivisionFaceVertexData(quad.m_Faces[0], values);
	EXPECT_GT(nComponents, 0);
	EXPECT_EQ(values.Count(), 4 * 289 * nComponents);
}
