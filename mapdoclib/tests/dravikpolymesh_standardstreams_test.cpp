// The standard streams' table after EnsureStandardStreams: laid out as a fresh layout of the same declarations.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>

namespace
{
// A copy of the table lays its streams out anew; the mesh's own layout must be that one.
void ExpectLayoutIsFresh(const CPolygonMeshComponentData& data)
{
	const PolygonMeshStreamTable_t& table = data.GetStreamTable();
	PolygonMeshStreamTable_t fresh;
	fresh.CopyFrom(table);
	EXPECT_EQ(table.m_nInterleavedSize, fresh.m_nInterleavedSize);
	for (int i = 0; i < POLYGONMESH_STREAM_ENTRIES; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(table.m_Info[i].m_bInUse, fresh.m_Info[i].m_bInUse);
		EXPECT_EQ(table.m_Info[i].m_nInterleavedOffset, fresh.m_Info[i].m_nInterleavedOffset);
	}
}

void ExpectAllLayoutsFresh(const CDravikPolyMesh& mesh)
{
	for (const CPolygonMeshComponentData* pData :
	     {&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData})
		ExpectLayoutIsFresh(*pData);
}
} // namespace

TEST(DravikPolyMeshStandardStreams, LayoutMatchesAFreshLayoutOfTheDeclaredStreams)
{
	// From nothing, and over a mesh that already carries some of the streams (as a built brush does).
	CDravikPolyMesh empty;
	empty.EnsureStandardStreams();
	ExpectAllLayoutsFresh(empty);
	EXPECT_GT(empty.m_FaceData.GetStreamTable().m_nInterleavedSize, 0);

	CDravikPolyMesh partial;
	partial.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	partial.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	partial.m_FaceData.AddStream(POLYGONMESH_DATA_FLOAT, "custom", 0, 0, 0, nullptr, -1);
	partial.EnsureStandardStreams();
	ExpectAllLayoutsFresh(partial);

	// The face table: material index, axes, scale, flags and lightmap bias, each used, at 4+16+16+8+4+4 bytes.
	const PolygonMeshStreamTable_t& faces = empty.m_FaceData.GetStreamTable();
	for (int nAttribute : {PMSA_MATERIALINDEX, PMSA_TEXTUREAXISU, PMSA_TEXTUREAXISV, PMSA_TEXTURESCALE, PMSA_FLAGS,
	                       PMSA_LIGHTMAPSCALEBIAS})
	{
		SCOPED_TRACE(nAttribute);
		const PolygonMeshStreamId_t id = faces.GetStandardStream(nAttribute);
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		EXPECT_TRUE(empty.m_FaceData.IsStreamUsed(id));
	}
	EXPECT_EQ(faces.m_nInterleavedSize, 4 + 16 + 16 + 8 + 4 + 4);
	EXPECT_EQ(empty.m_FaceVertexData.GetStreamTable().m_nInterleavedSize, 12 + 16 + 8);

	// A second call declares nothing and moves nothing.
	const uint64 nRevision = faces.m_nRevision;
	empty.EnsureStandardStreams();
	EXPECT_EQ(faces.m_nRevision, nRevision);
	ExpectAllLayoutsFresh(empty);
}

TEST(DravikPolyMeshStandardStreams, ExtraAttributeStreamsTakeTheirOwnLocationAndFlags)
{
	// Streams as a file may declare them: each its own location 7 and flags 0. Only a stream of an extra attribute's
	// name (ignoring case) and semantic index takes the attribute's location 1 and flags 1.
	struct Case_t
	{
		int m_nDataType;
		const char* m_pszName;
		int m_nSemanticIndex;
		bool m_bRepaired;
	};
	static constexpr Case_t s_Cases[] = {
	    {POLYGONMESH_DATA_VEC4, "VertexPaintBlendParams1", 0, true},
	    {POLYGONMESH_DATA_VEC4, "VertexPaintBlendParams", 1, false}, // another semantic index
	    {POLYGONMESH_DATA_FLOAT, "PERVERTEXLIGHTING", 0, true},      // any data type, any case
	    {POLYGONMESH_DATA_FLOAT, "VertexPaintDetailWeightX", 0, false}, // a longer name
	    {POLYGONMESH_DATA_FLOAT, "VertexPaintDetail", 0, false},        // a shorter one
	    {POLYGONMESH_DATA_VEC2, "custom", 0, false},
	};
	CDravikPolyMesh mesh;
	PolygonMeshStreamId_t ids[std::size(s_Cases)];
	for (size_t i = 0; i < std::size(s_Cases); ++i)
	{
		const Case_t& c = s_Cases[i];
		ids[i] = mesh.m_FaceVertexData.AddStream(c.m_nDataType, c.m_pszName, c.m_nSemanticIndex, 7, 0, nullptr, -1);
		ASSERT_NE(ids[i], POLYGONMESH_INVALID_STREAM);
	}
	mesh.EnsureStandardStreams();
	for (size_t i = 0; i < std::size(s_Cases); ++i)
	{
		SCOPED_TRACE(s_Cases[i].m_pszName);
		const PolygonMeshStreamInfo_t* pInfo = mesh.m_FaceVertexData.GetStreamTable().GetEntry(ids[i]);
		ASSERT_NE(pInfo, nullptr);
		EXPECT_EQ(pInfo->m_nVertexBufferLocation, s_Cases[i].m_bRepaired ? 1 : 7);
		EXPECT_EQ(pInfo->m_nDataStateFlags, s_Cases[i].m_bRepaired ? 1 : 0);
	}
}

namespace
{
// The standard streams added one at a time in the documented order, each through the data set's own EnsureStandardStream
// (a declaration with its own name search and layout, then the slot put in use).
void AddStandardStreamsOneByOne(CDravikPolyMesh& mesh)
{
	mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
	mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_NORMAL);
	mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_TANGENT);
	mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
	mesh.m_EdgeData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	CPolygonMeshComponentData& faces = mesh.m_FaceData;
	faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
	const PolygonMeshStreamId_t material = faces.m_Table.GetStandardStream(PMSA_MATERIALINDEX);
	if (material != POLYGONMESH_INVALID_STREAM)
		faces.m_Table.m_Info[PolygonMeshStreamTable_t::EntryIndex(GetStreamDataType(material), GetStreamSlot(material))]
		    .m_nDataStateFlags = 8;
	faces.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_TEXTUREAXISU);
	faces.EnsureStandardStream(POLYGONMESH_DATA_VEC4, PMSA_TEXTUREAXISV);
	faces.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXTURESCALE);
	faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_FLAGS);
	faces.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_LIGHTMAPSCALEBIAS);
	const PolygonMeshStreamId_t lightmap = faces.m_Table.GetStandardStream(PMSA_LIGHTMAPSCALEBIAS);
	if (lightmap != POLYGONMESH_INVALID_STREAM)
	{
		const int nEntry = PolygonMeshStreamTable_t::EntryIndex(GetStreamDataType(lightmap), GetStreamSlot(lightmap));
		for (uint32& word : faces.m_Table.m_Info[nEntry].m_DefaultValue)
			word = 0;
		faces.m_Ints.m_Default[GetStreamSlot(lightmap)] = 0;
	}
}

void ExpectSameDataSet(const CPolygonMeshComponentData& actual, const CPolygonMeshComponentData& expected)
{
	const PolygonMeshStreamTable_t& a = actual.m_Table;
	const PolygonMeshStreamTable_t& e = expected.m_Table;
	EXPECT_EQ(a.m_nRevision, e.m_nRevision);
	EXPECT_EQ(a.m_nInterleavedSize, e.m_nInterleavedSize);
	for (int i = 0; i < POLYGONMESH_STANDARD_ATTRIBUTE_COUNT; ++i)
		EXPECT_EQ(a.m_StandardIds[i], e.m_StandardIds[i]) << "standard attribute " << i;
	for (int i = 0; i < POLYGONMESH_STREAM_ENTRIES; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_STREQ(a.m_Names[i].Get(), e.m_Names[i].Get());
		const PolygonMeshStreamInfo_t& ai = a.m_Info[i];
		const PolygonMeshStreamInfo_t& ei = e.m_Info[i];
		EXPECT_EQ(ai.m_bInUse, ei.m_bInUse);
		EXPECT_EQ(ai.m_nSemanticIndex, ei.m_nSemanticIndex);
		EXPECT_EQ(ai.m_nVertexBufferLocation, ei.m_nVertexBufferLocation);
		EXPECT_EQ(ai.m_nDataStateFlags, ei.m_nDataStateFlags);
		EXPECT_EQ(ai.m_nInterleavedOffset, ei.m_nInterleavedOffset);
		EXPECT_EQ(ai.m_nSubdivisionBindingKind, ei.m_nSubdivisionBindingKind);
		for (int k = 0; k < 4; ++k)
			EXPECT_EQ(ai.m_DefaultValue[k], ei.m_DefaultValue[k]);
		const PolygonMeshStreamId_t id = MakePolygonMeshStreamId(i / POLYGONMESH_STREAM_SLOTS, i % POLYGONMESH_STREAM_SLOTS);
		ASSERT_EQ(actual.IsStreamUsed(id), expected.IsStreamUsed(id));
		void* pActual = nullptr;
		void* pExpected = nullptr;
		int nComponents = 0;
		if (actual.GetStreamData(&pActual, &nComponents, id) && expected.GetStreamData(&pExpected, nullptr, id))
		{
			EXPECT_EQ(std::memcmp(pActual, pExpected, sizeof(float) * size_t(nComponents) * size_t(actual.GetElementCount())), 0);
		}
	}
	for (int i = 0; i < 4; ++i)
		EXPECT_EQ(actual.GetChangeCounter(i), expected.GetChangeCounter(i)) << "change counter " << i;
}
} // namespace

TEST(DravikPolyMeshStandardStreams, RunsDeclareWhatOneDeclarationAtATimeWould)
{
	// Each case sets up a mesh's data sets as a build or a file may leave them; EnsureStandardStreams on one copy must
	// leave every table, id, revision, value and counter as the one-at-a-time additions do on the other.
	struct Case_t
	{
		const char* m_pszName;
		void (*m_pSetUp)(CDravikPolyMesh& mesh);
	};
	static const Case_t s_Cases[] = {
	    {"empty", [](CDravikPolyMesh&) {}},
	    {"a built brush's streams and records",
	     [](CDravikPolyMesh& mesh) {
		     mesh.m_VertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC3, PMSA_POSITION);
		     mesh.m_FaceVertexData.EnsureStandardStream(POLYGONMESH_DATA_VEC2, PMSA_TEXCOORD);
		     mesh.m_FaceData.EnsureStandardStream(POLYGONMESH_DATA_INT, PMSA_MATERIALINDEX);
		     mesh.m_VertexData.SetRecordCount(8);
		     mesh.m_FaceVertexData.SetRecordCount(24);
		     mesh.m_EdgeData.SetRecordCount(12);
		     mesh.m_FaceData.SetRecordCount(6);
	     }},
	    {"a name taken by another stream, in another case",
	     [](CDravikPolyMesh& mesh) {
		     mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_VEC3, "NORMAL", 0, 0, 0, nullptr, -1);
		     mesh.m_FaceData.AddStream(POLYGONMESH_DATA_FLOAT, "TextureScale", 0, 0, 0, nullptr, -1);
		     mesh.m_FaceData.SetRecordCount(3);
	     }},
	    {"a name under another semantic index",
	     [](CDravikPolyMesh& mesh) {
		     mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_VEC4, "tangent", 1, 0, 0, nullptr, -1);
		     mesh.m_FaceData.AddStream(POLYGONMESH_DATA_INT, "flags", 2, 0, 0, nullptr, -1);
	     }},
	    {"a data type whose slots are all taken",
	     [](CDravikPolyMesh& mesh) {
		     const char* names[] = {"c0", "c1", "c2", "c3", "c4", "c5"};
		     for (const char* pszName : names)
			     mesh.m_FaceData.AddStream(POLYGONMESH_DATA_VEC4, pszName, 0, 0, 0, nullptr, -1);
		     mesh.m_FaceData.SetRecordCount(2);
	     }},
	    {"standard streams declared with defaults but not in use",
	     [](CDravikPolyMesh& mesh) {
		     const int flags = 5;
		     mesh.m_EdgeData.AddStream(POLYGONMESH_DATA_INT, "flags", 0, 0, 3, &flags, PMSA_FLAGS);
		     const int bias = 42;
		     mesh.m_FaceData.AddStream(POLYGONMESH_DATA_INT, "lightmapScaleBias", 0, 0, 1, &bias, PMSA_LIGHTMAPSCALEBIAS);
		     mesh.m_EdgeData.SetRecordCount(4);
		     mesh.m_FaceData.SetRecordCount(2);
	     }},
	};
	for (const Case_t& c : s_Cases)
	{
		SCOPED_TRACE(c.m_pszName);
		CDravikPolyMesh actual;
		CDravikPolyMesh expected;
		c.m_pSetUp(actual);
		c.m_pSetUp(expected);
		actual.EnsureStandardStreams();
		AddStandardStreamsOneByOne(expected);
		const CPolygonMeshComponentData* pActual[] = {&actual.m_VertexData, &actual.m_FaceVertexData, &actual.m_EdgeData,
		                                              &actual.m_FaceData};
		const CPolygonMeshComponentData* pExpected[] = {&expected.m_VertexData, &expected.m_FaceVertexData,
		                                                &expected.m_EdgeData, &expected.m_FaceData};
		for (int i = 0; i < 4; ++i)
		{
			SCOPED_TRACE(i);
			ExpectSameDataSet(*pActual[i], *pExpected[i]);
		}
	}
}
