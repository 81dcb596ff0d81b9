// Writing a polygon mesh into its element form: arrays in record order, one stream element per stream in use with
// its descriptor and values, subdivision patches corner by corner, and values that are not finite stored as zero.
// Each written mesh also reads back equal, through both file encodings.
#include "polymeshelementstest.h"
#include "polygonmeshtestsupport.h"

#include <polymeshelements/dmepolygonmesh.h>

#include <datamodel/dmarrayattributeop.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace PolyMeshElementsTest;
using namespace PolygonMeshTest;

namespace
{
// Fixture for writing meshes into CDmePolygonMesh elements. Most tests write a mesh with
// CopyFromPolygonMesh and check the element's arrays directly; ExpectRoundTrip goes further and
// compares the mesh with one read back after a save and load.
class ElementFormWrite : public ElementTest
{
protected:
	CDmePolygonMesh* NewElement()
	{
		return g_pDataModel->GetElement<CDmePolygonMesh>(g_pDataModel->CreateElement("CDmePolygonMesh", "meshData"));
	}
	// The element written from the mesh, saved in the encoding, loaded and read into a new mesh.
	void ExpectRoundTrip(const CPolygonMesh& mesh, const char* encoding)
	{
		// Each call writes into a new element, because a second write into the same one would
		// append its subdivision streams to those already there.
		CDmePolygonMesh* pElement = NewElement();
		pElement->CopyFromPolygonMesh(&mesh);
		CDmePolygonMesh* pLoaded = g_pDataModel->GetElement<CDmePolygonMesh>(RoundTrip(pElement, encoding)->GetHandle());
		// A failed assert returns from this helper only; the calling test goes on to its next
		// statement.
		ASSERT_NE(pLoaded, nullptr);
		CPolygonMesh back;
		pLoaded->CopyToPolygonMesh(&back);
		// Names the encoding in any mismatch reported below, since one test runs the same mesh
		// through both.
		SCOPED_TRACE(encoding);
		ExpectMeshesEqual(mesh, back);
	}
};

// Subdivision streams store no flags of their own: a standard one has its standard's, any other 0.
PolygonMeshStreamId_t AddSubdivisionStream(CPolygonMeshComponentData& corners, int nType, const char* pszName, int nStandard)
{
	// Standard 0, displacement here, gets flags 3; standard 1, texcoord, gets 1; the alpha stream
	// of PatchSizesFollowTheLevels passes -1 and gets 0. A test that adds another standard stream
	// has to extend this choice if that standard has flags.
	const int nFlags = nStandard == 0 ? 3 : nStandard == 1 ? 1 : 0;
	const PolygonMeshStreamId_t id = corners.m_SubdivisionTable.AddStream(nType, pszName, 0, 0, nFlags, nullptr, nStandard);
	// EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand in
	// a function that returns an id.
	EXPECT_NE(id, POLYGONMESH_INVALID_STREAM);
	// A subdivision stream is marked as used in the pool set of its data type, by slot, whereas
	// the plain streams of the component data go through SetStreamUsed.
	corners.GetPoolSet(nType)->SetSlotUsed(GetStreamSlot(id), true);
	return id;
}

// A cube carrying a stream of every data type across the four sets, two materials, a bound texture stream and one
// face subdivided at level 3 with displacement samples from a height function.
void BuildRichCube(CPolygonMesh& mesh)
{
	const Built_t cube = Cube(mesh);
	CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	// Two streams share the semantic "texcoord" and differ only in index and standard, so a writer
	// that told streams apart by semantic name alone would mix them up.
	const PolygonMeshStreamId_t texcoord = AddUsedStream(corners, POLYGONMESH_DATA_VEC2, "texcoord", 0, 1, PMSA_TEXCOORD);
	const PolygonMeshStreamId_t texcoord1 = AddUsedStream(corners, POLYGONMESH_DATA_VEC2, "texcoord", 1, 1, PMSA_TEXCOORD1);
	const PolygonMeshStreamId_t tangent = AddUsedStream(corners, POLYGONMESH_DATA_VEC4, "tangent", 0, 1, PMSA_TANGENT);
	// Not a standard stream (-1). Its semantic index 2, flags 8 and the buffer location set below
	// are the values StreamDescriptorsAndBindings looks for in the written descriptor.
	const PolygonMeshStreamId_t weight = AddUsedStream(mesh.m_VertexData, POLYGONMESH_DATA_FLOAT, "weight", 2, 8, -1);
	// The buffer location is not among the arguments of AddUsedStream, so it goes straight into
	// the table entry, which is found from the data type and the slot together.
	mesh.m_VertexData.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_FLOAT, GetStreamSlot(weight))]
		.m_nVertexBufferLocation = 7;
	const PolygonMeshStreamId_t flags = AddUsedStream(mesh.m_EdgeData, POLYGONMESH_DATA_INT, "flags", 0, 3, PMSA_FLAGS);
	const PolygonMeshStreamId_t material = AddUsedStream(mesh.m_FaceData, POLYGONMESH_DATA_INT, "materialindex", 0, 1, PMSA_MATERIALINDEX);
	for (int i = 0; i < corners.GetElementCount(); ++i)
	{
		corners.GetStreamValues<Vector2D>(texcoord)[i] = Vector2D(0.5f * float(i), -float(i));
		corners.GetStreamValues<Vector2D>(texcoord1)[i] = Vector2D(float(i), 0.25f);
		corners.GetStreamValues<Vector4D>(tangent)[i] = Vector4D(1, 0, 0, i % 2 ? -1.0f : 1.0f);
	}
	for (int i = 0; i < mesh.m_VertexData.GetElementCount(); ++i)
		mesh.m_VertexData.GetStreamValues<float>(weight)[i] = 0.125f * float(i);
	for (int i = 0; i < mesh.m_EdgeData.GetElementCount(); ++i)
		mesh.m_EdgeData.GetStreamValues<int>(flags)[i] = i % 3;
	mesh.FindOrAddMaterial("materials/stone.zmat");
	mesh.FindOrAddMaterial("materials/grass.zmat");
	// Materials alternate over the six faces, 0, 1, 0, 1, 0, 1, so both list entries are in use.
	for (int i = 0; i < mesh.m_FaceData.GetElementCount(); ++i)
		mesh.m_FaceData.GetStreamValues<int>(material)[i] = i % 2;

	// The texture stream reads its subdivided values from the subdivision texcoord stream.
	const PolygonMeshStreamId_t displacement = AddSubdivisionStream(corners, POLYGONMESH_DATA_VEC3, "displacement", 0);
	// Added after displacement but written before it, because the element form orders streams by
	// data type and 2-vectors precede 3-vectors.
	const PolygonMeshStreamId_t subTexcoord = AddSubdivisionStream(corners, POLYGONMESH_DATA_VEC2, "texcoord", 1);
	PolygonMeshStreamInfo_t& info =
		corners.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(POLYGONMESH_DATA_VEC2, GetStreamSlot(texcoord))];
	// The binding names its target by data type and slot. It is set on the first texcoord stream
	// only; the second stays unbound, and the descriptor test expects a null binding element
	// there.
	info.m_nSubdivisionBindingKind = 0;
	info.m_nBindingTargetDataType = uint8(GetStreamDataType(subTexcoord));
	info.m_nBindingTargetSlot = uint8(GetStreamSlot(subTexcoord));

	// The level comes after both subdivision streams exist and before the sample blocks are
	// fetched, as the loop below writes 25 samples into the block of each corner.
	mesh.SetFaceSubdivisionLevel(cube.m_Faces[1], 3);
	PolygonMeshHandleList_t halfEdges;
	mesh.GetFaceHalfEdges(cube.m_Faces[1], halfEdges);
	for (const HalfEdgeHandle_t& h : halfEdges)
	{
		Vector* pSamples = SubdivisionSampleBlock<Vector>(mesh, displacement, h);
		ASSERT_NE(pSamples, nullptr);
		// The term with the corner's data index makes the four patches differ: sample 0 is 0 for
		// corner 0 and 0.06 for corner 6. Patches written in the wrong corner order would
		// therefore not compare equal.
		for (int j = 0; j < 25; ++j)
			pSamples[j] = Vector(0, 0, std::sin(0.3f * float(j)) + 0.01f * float(mesh.GetFaceVertexDataIndex(h)));
	}
}

const CDmAttribute* StreamData(const CDmePolygonMeshDataArray* pArray, int i)
{
	// The values are looked up by attribute name because their array type varies with the stream:
	// int, float or vector arrays all sit under "data".
	return pArray->m_Streams[i]->FindAttribute("data");
}
} // namespace

TEST_F(ElementFormWrite, EmptyMeshWritesEmptyArraysAndItsStreams)
{
	CPolygonMesh mesh;
	// Three of the four sets get a stream though the mesh has no vertices, edges or faces, so the
	// test can tell a stream without values from a stream that was not written.
	mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);

	CDmePolygonMesh* pElement = NewElement();
	pElement->CopyFromPolygonMesh(&mesh);
	for (const CDmArrayVar<int>* pArray : {&pElement->m_VertexEdgeIndices, &pElement->m_VertexDataIndices, &pElement->m_EdgeVertexIndices,
			 &pElement->m_EdgeOppositeIndices, &pElement->m_EdgeNextIndices, &pElement->m_EdgeFaceIndices, &pElement->m_EdgeDataIndices,
			 &pElement->m_EdgeVertexDataIndices, &pElement->m_FaceEdgeIndices, &pElement->m_FaceDataIndices})
		EXPECT_EQ(pArray->Count(), 0);
	EXPECT_EQ(pElement->m_Materials.Count(), 0);
	// In the order of the arrays below: vertices, corners, edges, faces. No stream was added to
	// the edge data, hence the 0.
	const int expectedStreams[4] = {1, 1, 0, 1};
	const CDmePolygonMeshDataArray* arrays[4] = {pElement->m_VertexData, pElement->m_FaceVertexData, pElement->m_EdgeData, pElement->m_FaceData};
	for (int k = 0; k < 4; ++k)
	{
		ASSERT_NE(arrays[k], nullptr);
		EXPECT_EQ(arrays[k]->m_nSize.Get(), 0);
		ASSERT_EQ(arrays[k]->m_Streams.Count(), expectedStreams[k]) << "array " << k;
		for (int i = 0; i < arrays[k]->m_Streams.Count(); ++i)
		{
			ASSERT_NE(StreamData(arrays[k], i), nullptr);
			// The array has to exist even without values, since its type is what records the
			// stream's data type; the two type checks after the loop rely on that.
			EXPECT_EQ(StreamData(arrays[k], i)->GetArrayCount(), 0);
		}
	}
	EXPECT_EQ(StreamData(arrays[0], 0)->GetType(), AT_VECTOR3_ARRAY);
	EXPECT_EQ(StreamData(arrays[3], 0)->GetType(), AT_INT_ARRAY);
	ASSERT_NE(pElement->m_SubdivisionData.GetElement(), nullptr);
	EXPECT_EQ(pElement->m_SubdivisionData->m_SubdivisionLevels.Count(), 0);
	// Both lists of the subdivision data are written, empty or not.
	EXPECT_EQ(pElement->m_SubdivisionData->m_Streams.Count(), 0);
	// A count of 0 would also hold for a list the write never touched. The cleared flag shows that
	// the empty list was really set.
	EXPECT_FALSE(pElement->m_SubdivisionData->m_Streams.GetAttribute()->IsFlagSet(FATTRIB_NOT_YET_CHANGED));
	EXPECT_FALSE(pElement->m_SubdivisionData->m_SubdivisionLevels.GetAttribute()->IsFlagSet(FATTRIB_NOT_YET_CHANGED));

	CPolygonMesh back;
	// The target starts with a material the source lacks, so a read that added to the old contents
	// instead of replacing them would leave the meshes unequal.
	back.FindOrAddMaterial("left over");
	pElement->CopyToPolygonMesh(&back);
	ExpectMeshesEqual(mesh, back);
}

TEST_F(ElementFormWrite, StreamDescriptorsAndBindings)
{
	CPolygonMesh mesh;
	BuildRichCube(mesh);
	CDmePolygonMesh* pElement = NewElement();
	pElement->CopyFromPolygonMesh(&mesh);

	const CDmePolygonMeshDataArray* pCorners = pElement->m_FaceVertexData;
	// Six faces with four corners each. Corner data is counted per face corner, not per vertex, of
	// which the cube has eight.
	ASSERT_EQ(pCorners->m_nSize.Get(), 24);
	// Types in order (2-vector, then 4-vector), slots in order within a type.
	ASSERT_EQ(pCorners->m_Streams.Count(), 3);
	const CDmePolygonMeshDataStream* pTexcoord = pCorners->m_Streams[0];
	const CDmePolygonMeshDataStream* pTexcoord1 = pCorners->m_Streams[1];
	EXPECT_STREQ(pTexcoord1->GetName(), "texcoord:1");
	EXPECT_STREQ(pTexcoord1->m_StandardAttributeName.GetString(), "texcoord1");
	EXPECT_STREQ(pTexcoord1->m_SemanticName.GetString(), "texcoord");
	EXPECT_EQ(pTexcoord1->m_nSemanticIndex.Get(), 1);
	EXPECT_EQ(pTexcoord1->m_SubdivisionBinding.GetElement(), nullptr);
	EXPECT_STREQ(pCorners->m_Streams[2]->GetName(), "tangent:0");
	EXPECT_EQ(pCorners->m_Streams[2]->FindAttribute("data")->GetType(), AT_VECTOR4_ARRAY);

	const CDmePolygonMeshSubdivisiondataBinding* pBinding = pTexcoord->m_SubdivisionBinding.GetElement();
	ASSERT_NE(pBinding, nullptr);
	EXPECT_STREQ(pBinding->GetName(), "subdivisionBinding");
	EXPECT_EQ(pBinding->m_nTargetDataType.Get(), POLYGONMESH_DATA_VEC2);
	// The target index counts within the data type. The texcoord subdivision stream is the only
	// 2-vector one, so it has slot 0 although displacement was added first.
	EXPECT_EQ(pBinding->m_nTargetStreamIndex.Get(), 0);
	EXPECT_EQ(pBinding->m_nStreamSourceType.Get(), 0);

	// The float stream comes before the 3-vector positions, although the cube had its positions
	// before weight was added.
	const CDmePolygonMeshDataStream* pWeight = pElement->m_VertexData->m_Streams[0];
	EXPECT_STREQ(pWeight->GetName(), "weight:2");
	EXPECT_STREQ(pWeight->m_StandardAttributeName.GetString(), "");
	EXPECT_EQ(pWeight->m_nVertexBufferLocation.Get(), 7);
	EXPECT_EQ(pWeight->m_nDataStateFlags.Get(), 8);

	// Edge data has one record per full edge: the cube's 24 half-edges share 12.
	EXPECT_EQ(pElement->m_EdgeData->m_nSize.Get(), 12);
	ASSERT_EQ(pElement->m_Materials.Count(), 2);
	EXPECT_STREQ(pElement->m_Materials[1].String(), "materials/grass.zmat");
	// Four corners at level 3 hold 25 samples each; the subdivision streams keep their standard names.
	const CDmePolygonMeshSubdivisionData* pSubdivision = pElement->m_SubdivisionData;
	ASSERT_EQ(pSubdivision->m_Streams.Count(), 2);
	EXPECT_STREQ(pSubdivision->m_Streams[0]->m_StandardAttributeName.GetString(), "texcoord");
	EXPECT_STREQ(pSubdivision->m_Streams[1]->m_StandardAttributeName.GetString(), "displacement");
	// Only the four corners of the subdivided face contribute. The other 20 corners are at level 0
	// and add no samples, so the array is 4 * 25 long.
	EXPECT_EQ(pSubdivision->m_Streams[1]->FindAttribute("data")->GetArrayCount(), 100);
}

TEST_F(ElementFormWrite, MeshReadsBackEqualThroughBothEncodings)
{
	CPolygonMesh mesh;
	BuildRichCube(mesh);
	ExpectRoundTrip(mesh, "keyvalues2");
	ExpectRoundTrip(mesh, "binary");
}

TEST_F(ElementFormWrite, PatchSizesFollowTheLevels)
{
	// One corner at each level: 0, 4, 9 and 25 samples.
	CPolygonMesh mesh;
	Quad(mesh);
	CPolygonMeshComponentData& corners = mesh.m_FaceVertexData;
	// A float stream without a standard, so each sample is one number that can carry its level and
	// position.
	const PolygonMeshStreamId_t alpha = AddSubdivisionStream(corners, POLYGONMESH_DATA_FLOAT, "alpha", -1);
	CPolygonMeshDataPoolSet& pools = *corners.GetPoolSet(POLYGONMESH_DATA_FLOAT);
	PolygonMeshHandleList_t halfEdges;
	mesh.GetFaceHalfEdges(mesh.GetFaceByRecordIndex(0), halfEdges);
	ASSERT_EQ(halfEdges.Count(), 4);
	const int sizes[4] = {0, 4, 9, 25};
	for (int nLevel = 0; nLevel < 4; ++nLevel)
	{
		// Corner data is addressed by the half-edge's data index, which need not equal its place
		// in the face loop.
		const int e = mesh.GetFaceVertexDataIndex(halfEdges[nLevel]);
		// The level is set per corner, as one face here mixes all four levels. It is kept both in
		// the corner data and in the pool set of the type, and the two must agree before the block
		// is used.
		corners.SetSubdivisionLevel(e, nLevel);
		pools.SetElementLevel(e, nLevel);
		float* pBlock = static_cast<float*>(pools.m_Blocks[GetStreamSlot(alpha)][e]);
		// Each value encodes its origin: 207 is sample 7 of the level 2 patch. With at most 25
		// samples per patch the hundreds cannot overlap. At level 0 the loop does not run, so that
		// corner's block is not touched.
		for (int j = 0; j < sizes[nLevel]; ++j)
			pBlock[j] = float(100 * nLevel + j);
	}
	// The samples were written straight into the blocks, so the stream's changed mark is set by
	// hand.
	pools.m_bChanged[GetStreamSlot(alpha)] = 1;

	CDmePolygonMesh* pElement = NewElement();
	pElement->CopyFromPolygonMesh(&mesh);
	const CDmAttribute* pData = pElement->m_SubdivisionData->m_Streams[0]->FindAttribute("data");
	ASSERT_NE(pData, nullptr);
	ASSERT_EQ(pData->GetArrayCount(), 4 + 9 + 25);
	// The corners in half-edge record order, each patch in sample order.
	CDmArrayRef<float> values(const_cast<CDmAttribute*>(pData));
	// The data array is one run of patches without stored offsets, so a patch starts at the sum of
	// the sizes before it. Were the levels 0, 1, 2, 3 in record order, the patches would start at
	// 0, 0, 4 and 13.
	int nOffset = 0;
	for (int e = 0; e < corners.GetElementCount(); ++e)
	{
		const int nLevel = corners.GetSubdivisionLevel(e);
		EXPECT_EQ(pElement->m_SubdivisionData->m_SubdivisionLevels[e], nLevel);
		for (int j = 0; j < sizes[nLevel]; ++j)
			EXPECT_EQ(values[nOffset + j], float(100 * nLevel + j)) << "corner " << e << " sample " << j;
		// Advances by 0 for a level 0 corner, which leaves the next patch at the same offset.
		nOffset += sizes[nLevel];
	}
	ExpectRoundTrip(mesh, "keyvalues2");
}

TEST_F(ElementFormWrite, AWriteAppendsSubdivisionStreamsAndReplacesTheDataStreams)
{
	CPolygonMesh mesh;
	BuildRichCube(mesh);
	CDmePolygonMesh* pElement = NewElement();
	pElement->CopyFromPolygonMesh(&mesh);
	ASSERT_EQ(pElement->m_SubdivisionData->m_Streams.Count(), 2);
	// Counted before the second write, which changes these same lists.
	const int vertexStreams = pElement->m_VertexData->m_Streams.Count();
	const int cornerStreams = pElement->m_FaceVertexData->m_Streams.Count();
	// Written again into the same element: the data arrays hold this write's streams only, while the subdivision
	// data keeps the streams it held and takes this write's after them.
	pElement->CopyFromPolygonMesh(&mesh);
	EXPECT_EQ(pElement->m_VertexData->m_Streams.Count(), vertexStreams);
	EXPECT_EQ(pElement->m_FaceVertexData->m_Streams.Count(), cornerStreams);
	ASSERT_EQ(pElement->m_SubdivisionData->m_Streams.Count(), 4);
	// Pairs 0 with 2 and 1 with 3: the second batch stands behind the first in the same order.
	for (int i = 0; i < 2; ++i)
		EXPECT_STREQ(pElement->m_SubdivisionData->m_Streams[i]->m_SemanticName.GetString(),
			pElement->m_SubdivisionData->m_Streams[i + 2]->m_SemanticName.GetString())
			<< i;
}

TEST_F(ElementFormWrite, OpenBoundaryHalfEdgesHaveNoFace)
{
	CPolygonMesh mesh;
	Quad(mesh);
	CDmePolygonMesh* pElement = NewElement();
	pElement->CopyFromPolygonMesh(&mesh);
	// The four edges of the quad have two half-edges each, and the boundary ones are stored as
	// well.
	ASSERT_EQ(pElement->m_EdgeFaceIndices.Count(), 8);
	int nOpen = 0;
	for (int i = 0; i < 8; ++i)
	{
		// The element's arrays follow record order, so entry i is compared with the half-edge of
		// record i, not with one met while walking the face.
		const bool bOpen = !mesh.m_Topology.IsFaceHandleValid(mesh.GetHalfEdgeFace(mesh.m_Topology.m_HalfEdges.HandleOfRecord(i)));
		EXPECT_EQ(pElement->m_EdgeFaceIndices[i] == -1, bOpen) << "half-edge " << i;
		nOpen += pElement->m_EdgeFaceIndices[i] == -1 ? 1 : 0;
	}
	// The inner side of each edge has the face and the outer side has none. The fixed count keeps
	// the loop from passing when mesh and element agree on a wrong number.
	EXPECT_EQ(nOpen, 4);

	CPolygonMesh back;
	pElement->CopyToPolygonMesh(&back);
	ExpectMeshesEqual(mesh, back);
	// On reading, -1 has to turn into an invalid face handle again, so the boundary is counted
	// once more in the new mesh.
	int nOpenBack = 0;
	for (int i = 0; i < back.GetHalfEdgeCount(); ++i)
		nOpenBack += back.m_Topology.IsFaceHandleValid(back.GetHalfEdgeFace(back.m_Topology.m_HalfEdges.HandleOfRecord(i))) ? 0 : 1;
	EXPECT_EQ(nOpenBack, 4);
}

TEST_F(ElementFormWrite, ValuesThatAreNotFiniteAreStoredAsZero)
{
	constexpr float nan = std::numeric_limits<float>::quiet_NaN();
	constexpr float inf = std::numeric_limits<float>::infinity();
	CPolygonMesh mesh;
	Quad(mesh);
	const PolygonMeshStreamId_t position = mesh.m_VertexData.GetStreamTable().GetStandardStream(PMSA_POSITION);
	// Only y is not a number, yet the whole vector is expected as zero below: the 5 and the 1 are
	// dropped with it.
	mesh.m_VertexData.GetStreamValues<Vector>(position)[1] = Vector(5, nan, 1);
	const PolygonMeshStreamId_t weight = AddUsedStream(mesh.m_VertexData, POLYGONMESH_DATA_FLOAT, "weight", 0, 0, -1);
	float* pWeights = mesh.m_VertexData.GetStreamValues<float>(weight);
	// Both infinities and a NaN surround one ordinary value, which has to come through unchanged.
	pWeights[0] = inf;
	pWeights[1] = 2.5f;
	pWeights[2] = -inf;
	pWeights[3] = nan;

	CDmePolygonMesh* pElement = NewElement();
	pElement->CopyFromPolygonMesh(&mesh);
	// Positions are the second stream although weight was added later, because float streams are
	// written before 3-vector ones.
	CDmArrayRef<Vector> positions(pElement->m_VertexData->m_Streams[1]->FindAttribute("data"));
	CDmArrayRef<float> weights(pElement->m_VertexData->m_Streams[0]->FindAttribute("data"));
	ASSERT_EQ(positions.Count(), 4);
	ASSERT_EQ(weights.Count(), 4);
	EXPECT_EQ(positions[1], Vector(0, 0, 0));
	// The neighbouring vertex keeps its value: the replacement works value by value and does not
	// clear the stream.
	EXPECT_EQ(positions[2], Vector(1, 1, 0));
	EXPECT_EQ(weights[0], 0.0f);
	EXPECT_EQ(weights[1], 2.5f);
	EXPECT_EQ(weights[2], 0.0f);
	EXPECT_EQ(weights[3], 0.0f);
	// The mesh itself is left as it was.
	EXPECT_TRUE(std::isnan(mesh.m_VertexData.GetStreamValues<Vector>(position)[1].y));
}

TEST_F(ElementFormWrite, NullMeshLeavesTheElementAlone)
{
	CPolygonMesh mesh;
	Quad(mesh);
	CDmePolygonMesh* pElement = NewElement();
	// A full write first, so that a null mesh that cleared or resized anything would show in the
	// counts of one face and four vertices.
	pElement->CopyFromPolygonMesh(&mesh);
	pElement->CopyFromPolygonMesh(nullptr);
	EXPECT_EQ(pElement->m_FaceEdgeIndices.Count(), 1);
	EXPECT_EQ(pElement->m_VertexData->m_nSize.Get(), 4);
}

// Material names go in as the mesh lists them, mesh after mesh: names alike in length and ending, the empty name (the
// null symbol) and names that come again in a later mesh.
TEST_F(ElementFormWrite, MaterialNamesOfSeveralMeshes)
{
	// The second mesh swaps the first two names. A symbol remembered by position, or by length and
	// ending, would give "aa" at index 0, where "bb" belongs.
	const std::vector<std::vector<const char*>> meshes = {
		{"materials/aa/wall.zmat", "materials/bb/wall.zmat", ""},
		{"materials/bb/wall.zmat", "materials/aa/wall.zmat", "materials/cc/wall.zmat"},
		{"", "materials/aa/wall.zmat"},
	};
	for (size_t m = 0; m < meshes.size(); ++m)
	{
		CPolygonMesh mesh;
		for (const char* pszName : meshes[m])
			mesh.FindOrAddMaterial(pszName);
		CDmePolygonMesh* pElement = NewElement();
		pElement->CopyFromPolygonMesh(&mesh);
		// Checked before the loop, which reads the element's list by the mesh's material index.
		ASSERT_EQ(pElement->m_Materials.Count(), mesh.GetMaterialCount()) << m;
		for (int i = 0; i < mesh.GetMaterialCount(); ++i)
		{
			const char* pszName = mesh.GetMaterialName(i);
			// Symbols are compared, not text. The empty name is expected as a default-constructed
			// symbol and is not looked up in the data model.
			EXPECT_EQ(pElement->m_Materials[i], *pszName ? g_pDataModel->GetSymbol(pszName) : CUtlSymbolLarge())
				<< m << " " << i;
		}
	}
}
