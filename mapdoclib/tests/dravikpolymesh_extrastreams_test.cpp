// Extra attribute streams of the editor mesh: adding a vertex-paint stream with its default values, its subdivision
// companion and binding, finding an existing stream by name in any letter case, and full stream slots.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikmeshstreams.h>

#include <string>

using namespace DravikMeshTest;

namespace
{
const PolygonMeshStreamInfo_t& InfoOf(const CPolygonMeshComponentData& data, PolygonMeshStreamId_t id)
{
	return data.GetStreamTable().m_Info[PolygonMeshStreamTable_t::EntryIndex(GetStreamDataType(id), GetStreamSlot(id))];
}
} // namespace

TEST(DravikPolyMeshExtraStreams, VertexPaintStreamStartsAtItsDefault)
{
	struct Case_t
	{
		int m_nRow;
		int m_nType;
		Vector4D m_Default;
	} cases[] = {
	    {0, POLYGONMESH_DATA_VEC4, Vector4D(1, 1, 1, 1)},
	    {1, POLYGONMESH_DATA_VEC4, Vector4D(0, 0, 0, 0)},
	    {3, POLYGONMESH_DATA_VEC4, Vector4D(1, 1, 1, 0)},
	    {4, POLYGONMESH_DATA_FLOAT, Vector4D(1, 0, 0, 0)},
	};
	for (const Case_t& c : cases)
	{
		CDravikPolyMesh mesh;
		QuadStrip(mesh, 2);
		PolygonMeshStreamId_t written = 0x1234;
		const PolygonMeshStreamId_t id = mesh.AddExtraAttributeStream(&written, c.m_nRow, false);
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM) << "row " << c.m_nRow;
		EXPECT_EQ(written, id);
		EXPECT_EQ(GetStreamDataType(id), c.m_nType);
		const CPolygonMeshComponentData& data = mesh.m_FaceVertexData;
		EXPECT_STREQ(data.GetStreamTable().GetName(id), GetDravikExtraAttribute(c.m_nRow)->m_pszName);
		EXPECT_EQ(InfoOf(data, id).m_nVertexBufferLocation, 1);
		EXPECT_EQ(InfoOf(data, id).m_nDataStateFlags, 1);
		for (int i = 0; i < data.GetElementCount(); ++i)
		{
			if (c.m_nType == POLYGONMESH_DATA_VEC4)
			{
				EXPECT_EQ(data.GetStreamValues<Vector4D>(id)[i], c.m_Default) << "row " << c.m_nRow;
			}
			else
			{
				EXPECT_EQ(data.GetStreamValues<float>(id)[i], c.m_Default.x) << "row " << c.m_nRow;
			}
		}
		// Without subdivision data and without being asked, no companion.
		EXPECT_EQ(data.m_SubdivisionTable.FindStream(GetDravikExtraAttribute(c.m_nRow)->m_pszName, 0),
		          POLYGONMESH_INVALID_STREAM);
	}
}

TEST(DravikPolyMeshExtraStreams, CompanionIsAddedWithSamplesAndBoundWhenAsked)
{
	CDravikPolyMesh mesh;
	const Built_t strip = QuadStrip(mesh, 2);
	ASSERT_FALSE(mesh.HasSubdivisionData());
	const PolygonMeshStreamId_t id = mesh.AddExtraAttributeStream(nullptr, 0, true);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	const CPolygonMeshComponentData& data = mesh.m_FaceVertexData;
	const PolygonMeshStreamId_t companion = data.m_SubdivisionTable.FindStream("VertexPaintTintColor", 0);
	ASSERT_NE(companion, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(GetStreamDataType(companion), POLYGONMESH_DATA_VEC4);
	EXPECT_EQ(data.GetBoundSubdivisionStream(id), companion);
	// Samples are switched on; records without a subdivision level hold no block.
	const CPolygonMeshDataPoolSet* pPools = data.GetPoolSet(POLYGONMESH_DATA_VEC4);
	ASSERT_NE(pPools, nullptr);
	EXPECT_TRUE(pPools->m_bUsed[GetStreamSlot(companion)]);
	for (void* pBlock : pPools->m_Blocks[GetStreamSlot(companion)])
		EXPECT_EQ(pBlock, nullptr);

	// Asking again finds both and adds nothing.
	EXPECT_EQ(mesh.AddExtraAttributeStream(nullptr, 0, true), id);
	EXPECT_EQ(data.m_SubdivisionTable.FindStream("VertexPaintTintColor", 0), companion);
	(void)strip;
}

TEST(DravikPolyMeshExtraStreams, ExistingStreamTakesTheDefaultButKeepsItsValues)
{
	CDravikPolyMesh mesh;
	QuadStrip(mesh, 1);
	CPolygonMeshComponentData& data = mesh.m_FaceVertexData;
	// Read from a file under another letter case, with a default of its own.
	const float fileDefault[4] = {0.5f, 0.5f, 0.5f, 0.5f};
	const PolygonMeshStreamId_t existing =
	    data.AddStream(POLYGONMESH_DATA_VEC4, "vertexpainttintCOLOR", 0, 0, 0, fileDefault, -1);
	ASSERT_TRUE(data.SetStreamUsed(existing, true));
	data.GetStreamValues<Vector4D>(existing)[0] = Vector4D(0.25f, 0, 0, 1);

	EXPECT_EQ(mesh.AddExtraAttributeStream(nullptr, 0, false), existing);
	EXPECT_EQ(data.GetStreamValues<Vector4D>(existing)[0], Vector4D(0.25f, 0, 0, 1));
	EXPECT_EQ(data.GetStreamValues<Vector4D>(existing)[1], Vector4D(0.5f, 0.5f, 0.5f, 0.5f));
	EXPECT_EQ(data.m_Vec4.m_Default[GetStreamSlot(existing)], Vector4D(1, 1, 1, 1));

	// A record added later takes the row's default.
	QuadStrip(mesh, 1);
	const int nLast = data.GetElementCount() - 1;
	EXPECT_EQ(data.GetStreamValues<Vector4D>(existing)[nLast], Vector4D(1, 1, 1, 1));
}

TEST(DravikPolyMeshExtraStreams, FullSlotsOrBadRowsAddNothing)
{
	CDravikPolyMesh mesh;
	QuadStrip(mesh, 1);
	CPolygonMeshComponentData& data = mesh.m_FaceVertexData;
	// "tangent" holds one Vec4D slot; five more fill the type.
	for (int i = 0; i < 5; ++i)
	{
		const std::string name = "filler" + std::to_string(i);
		ASSERT_NE(data.AddStream(POLYGONMESH_DATA_VEC4, name.c_str(), 0, 0, 0, nullptr, -1),
		          POLYGONMESH_INVALID_STREAM);
	}
	PolygonMeshStreamId_t written = 0;
	EXPECT_EQ(mesh.AddExtraAttributeStream(&written, 0, true), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(written, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(data.m_SubdivisionTable.FindStream("VertexPaintTintColor", 0), POLYGONMESH_INVALID_STREAM);

	EXPECT_EQ(mesh.AddExtraAttributeStream(&written, 5, true), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(mesh.AddExtraAttributeStream(&written, -1, true), POLYGONMESH_INVALID_STREAM);
	// The float row still has room.
	EXPECT_NE(mesh.AddExtraAttributeStream(&written, 4, false), POLYGONMESH_INVALID_STREAM);
}

TEST(DravikPolyMeshExtraStreams, SubdivisionDescriptorsRefuseDuplicatesAndOtherArrays)
{
	CDravikPolyMesh mesh;
	PolygonMeshStreamId_t out = 0;
	const float zero[4] = {};
	const PolygonMeshStreamId_t id =
	    AddSubdivisionStream(mesh.m_FaceVertexData, &out, POLYGONMESH_DATA_VEC2, "Texcoord", 0, 0, 1, zero, -1);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(out, id);
	EXPECT_EQ(mesh.m_FaceVertexData.m_SubdivisionTable.m_Info[PolygonMeshStreamTable_t::EntryIndex(1, 0)]
	              .m_nInterleavedOffset,
	          0);
	// The same name in another letter case and data type is a duplicate.
	EXPECT_EQ(AddSubdivisionStream(mesh.m_FaceVertexData, &out, POLYGONMESH_DATA_VEC3, "TEXCOORD", 0, 0, 1, zero, -1),
	          POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(out, POLYGONMESH_INVALID_STREAM);
	// Only face-vertex data has subdivision descriptors.
	EXPECT_EQ(AddSubdivisionStream(mesh.m_VertexData, &out, POLYGONMESH_DATA_VEC3, "displacement", 0, 0, 3, zero, 0),
	          POLYGONMESH_INVALID_STREAM);
}
