// The editor mesh's construction, standard streams, copy and whole-mesh queries.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>

#include <gtest/gtest.h>

using namespace DravikMeshTest;

namespace
{
// Compares each component with EXPECT_FLOAT_EQ, which allows a few units of rounding. The checks
// are non-fatal, so one call can report all three components and the test goes on.
void ExpectVectorEq(const Vector& actual, const Vector& expected)
{
	EXPECT_FLOAT_EQ(actual.x, expected.x);
	EXPECT_FLOAT_EQ(actual.y, expected.y);
	EXPECT_FLOAT_EQ(actual.z, expected.z);
}
} // namespace

TEST(DravikPolyMeshCore, FreshMeshHasEmptyBoundsAndDefaultSwitches)
{
	CDravikPolyMesh mesh;
	EXPECT_TRUE(mesh.IsRayTraceDataEnabled());
	EXPECT_TRUE(mesh.GetLoadMaterials());
	EXPECT_FALSE(mesh.IsTextureAxisFitPending());
	EXPECT_EQ(mesh.GetChangeListener(), nullptr);
	EXPECT_EQ(mesh.GetOwnerNode(), nullptr);
	// Mins above maxs is how empty subdivision bounds are held. GetBounds below must still hand
	// out zeros, not an inverted box.
	EXPECT_GT(mesh.m_vSubdivisionMins.x, mesh.m_vSubdivisionMaxs.x);

	// The nines differ from the expected zeros, so an output that GetBounds left unwritten would
	// fail.
	Vector mins(9, 9, 9), maxs(9, 9, 9), tmins(9, 9, 9), tmaxs(9, 9, 9);
	// With nothing to bound, the shift must not show either: the transformed corners come back as
	// 0, not 5.
	const matrix3x4_t shift = Translation(Vector(5, 5, 5));
	mesh.GetBounds(&mins, &maxs, &tmins, &tmaxs, &shift);
	for (const Vector& v : {mins, maxs, tmins, tmaxs})
		ExpectVectorEq(v, Vector(0, 0, 0));
}

TEST(DravikPolyMeshCore, StandardStreamsAreAddedOnceWithTheirTypes)
{
	CDravikPolyMesh mesh;
	mesh.EnsureStandardStreams();
	struct Expected_t
	{
		// Points into the mesh of the test, so the rows see the tables as EnsureStandardStreams
		// left them.
		const CPolygonMeshComponentData* m_pData;
		int m_nAttribute;
		int m_nType;
	};
	const Expected_t expected[] = {
	    {&mesh.m_VertexData, PMSA_POSITION, POLYGONMESH_DATA_VEC3},
	    {&mesh.m_FaceVertexData, PMSA_NORMAL, POLYGONMESH_DATA_VEC3},
	    {&mesh.m_FaceVertexData, PMSA_TANGENT, POLYGONMESH_DATA_VEC4},
	    {&mesh.m_FaceVertexData, PMSA_TEXCOORD, POLYGONMESH_DATA_VEC2},
	    {&mesh.m_EdgeData, PMSA_FLAGS, POLYGONMESH_DATA_INT},
	    {&mesh.m_FaceData, PMSA_MATERIALINDEX, POLYGONMESH_DATA_INT},
	    {&mesh.m_FaceData, PMSA_TEXTUREAXISU, POLYGONMESH_DATA_VEC4},
	    {&mesh.m_FaceData, PMSA_TEXTUREAXISV, POLYGONMESH_DATA_VEC4},
	    {&mesh.m_FaceData, PMSA_TEXTURESCALE, POLYGONMESH_DATA_VEC2},
	    {&mesh.m_FaceData, PMSA_FLAGS, POLYGONMESH_DATA_INT},
	    {&mesh.m_FaceData, PMSA_LIGHTMAPSCALEBIAS, POLYGONMESH_DATA_INT},
	};
	for (const Expected_t& e : expected)
	{
		const PolygonMeshStreamId_t id = e.m_pData->GetStreamTable().GetStandardStream(e.m_nAttribute);
		// All rows fail on the same source lines, so the trace names the attribute. PMSA_FLAGS
		// occurs for both edges and faces, so its number alone doesn't tell those two rows apart.
		SCOPED_TRACE(e.m_nAttribute);
		// Fatal, because the id is used for the lookups that follow.
		ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
		EXPECT_EQ(GetStreamDataType(id), e.m_nType);
		EXPECT_TRUE(e.m_pData->IsStreamUsed(id));
	}
	// The second texture-coordinate set and subdivision streams are not standard.
	EXPECT_FALSE(mesh.HasTexcoordSet(1));
	EXPECT_EQ(mesh.m_FaceVertexData.m_SubdivisionTable.FindStream("displacement", 0), POLYGONMESH_INVALID_STREAM);
	const PolygonMeshStreamId_t material = mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX);
	EXPECT_EQ(mesh.m_FaceData.GetStreamInfo(material).m_nDataStateFlags, 8);

	// Taken after the first call, so the comparison below covers the second call alone: finding
	// every stream in place, it must leave all four revisions as they were.
	const uint64 revisions[4] = {mesh.m_VertexData.m_Table.m_nRevision, mesh.m_FaceVertexData.m_Table.m_nRevision,
	                             mesh.m_EdgeData.m_Table.m_nRevision, mesh.m_FaceData.m_Table.m_nRevision};
	mesh.EnsureStandardStreams();
	EXPECT_EQ(mesh.m_VertexData.m_Table.m_nRevision, revisions[0]);
	EXPECT_EQ(mesh.m_FaceVertexData.m_Table.m_nRevision, revisions[1]);
	EXPECT_EQ(mesh.m_EdgeData.m_Table.m_nRevision, revisions[2]);
	EXPECT_EQ(mesh.m_FaceData.m_Table.m_nRevision, revisions[3]);
}

TEST(DravikPolyMeshCore, StandardStreamsRepairStreamsReadFromFiles)
{
	// A mesh as a file may hold it: its own stream flags and values, an extra attribute with other settings.
	CDravikPolyMesh mesh;
	const float tint[4] = {0.5f, 0.5f, 0.5f, 1.0f};
	// Added before Build, so the face corners made there get values in this stream too. Neither 7
	// nor 0 outlasts the repair: the buffer location and the state flags both read 1 afterwards.
	const PolygonMeshStreamId_t tintId =
	    mesh.m_FaceVertexData.AddStream(POLYGONMESH_DATA_VEC4, "vertexpainttintcolor", 0, 7, 0, tint, -1);
	ASSERT_TRUE(mesh.m_FaceVertexData.SetStreamUsed(tintId, true));
	// A default other than zero makes its reset to 0 visible below.
	const int lightmapDefault = 42;
	const PolygonMeshStreamId_t lightmapId = mesh.m_FaceData.AddStream(POLYGONMESH_DATA_INT, "lightmapScaleBias", 0, 0,
	                                                                   1, &lightmapDefault, PMSA_LIGHTMAPSCALEBIAS);
	ASSERT_TRUE(mesh.m_FaceData.SetStreamUsed(lightmapId, true));
	Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
	// Fetched after Build, since the face whose value is written exists only from then on.
	int* pLightmap = mesh.m_FaceData.GetStreamValues<int>(lightmapId);
	ASSERT_NE(pLightmap, nullptr);
	pLightmap[0] = 7; // a value stored before the repair stays

	mesh.EnsureStandardStreams();
	const PolygonMeshStreamInfo_t& tintInfo = mesh.m_FaceVertexData.GetStreamInfo(tintId);
	EXPECT_EQ(tintInfo.m_nVertexBufferLocation, 1);
	EXPECT_EQ(tintInfo.m_nDataStateFlags, 1);
	// The same id shows that the existing stream was adopted as the standard one, not doubled by a
	// second.
	EXPECT_EQ(mesh.m_FaceData.GetStreamTable().GetStandardStream(PMSA_LIGHTMAPSCALEBIAS), lightmapId);
	// The values are fetched anew rather than through pLightmap, so the check does not depend on
	// the storage staying in place. 7 is neither the old default 42 nor the new 0, so only a kept
	// value passes.
	EXPECT_EQ(mesh.m_FaceData.GetStreamValues<int>(lightmapId)[0], 7);
	// The default is held twice, in the stream's info and in the typed array by slot; the repair
	// must reset both.
	EXPECT_EQ(mesh.m_FaceData.GetStreamInfo(lightmapId).m_DefaultValue[0], 0u);
	EXPECT_EQ(mesh.m_FaceData.m_Ints.m_Default[GetStreamSlot(lightmapId)], 0);
	// Without subdivision data no subdivision companion is made for the extra attribute.
	EXPECT_EQ(mesh.m_FaceVertexData.m_SubdivisionTable.FindStream("VertexPaintTintColor", 0),
	          POLYGONMESH_INVALID_STREAM);
}

// The corners average to ((0+3+0)/3, (0+0+3)/3, 0) = (1, 1, 0), and the translation then lifts z
// to 5. An invalid face gives false.
TEST(DravikPolyMeshCore, FaceCenterIsTheTransformedCornerAverage)
{
	CDravikPolyMesh mesh;
	const Built_t built = Build(mesh, {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, {{0, 1, 2}});
	Vector center;
	ASSERT_TRUE(mesh.GetFaceCenter(built.m_Faces[0], Identity(), center));
	ExpectVectorEq(center, Vector(1, 1, 0));
	ASSERT_TRUE(mesh.GetFaceCenter(built.m_Faces[0], Translation(Vector(0, 0, 5)), center));
	ExpectVectorEq(center, Vector(1, 1, 5));
	EXPECT_FALSE(mesh.GetFaceCenter(InvalidFaceHandle(), Identity(), center));
}

TEST(DravikPolyMeshCore, SubdivisionSampleTotalCountsPatchSamples)
{
	CDravikPolyMesh mesh;
	const Built_t built = Box(mesh);
	// Six undivided quads count one sample per corner: 6 * 4 = 24.
	EXPECT_EQ(mesh.GetSubdivisionSampleTotal(), 24);
	// The qualified name calls the base class's setter directly. At level 1 the quad's 4 samples
	// become 16, four per corner, for a total of 36.
	mesh.CPolygonMesh::SetFaceSubdivisionLevel(built.m_Faces[0], 1);
	EXPECT_EQ(mesh.GetSubdivisionSampleTotal(), 24 - 4 + 16);
	// Level 2 gives nine samples per corner, 36 for the quad, so the total is 68.
	mesh.CPolygonMesh::SetFaceSubdivisionLevel(built.m_Faces[1], 2);
	EXPECT_EQ(mesh.GetSubdivisionSampleTotal(), 24 - 8 + 16 + 36);
}

TEST(DravikPolyMeshCore, BoundsCoverPositionsInBothSpaces)
{
	CDravikPolyMesh mesh;
	Box(mesh, Vector(-1, -2, -3), Vector(4, 5, 6));
	Vector mins, maxs, tmins, tmaxs;
	// Without a transform the second pair of bounds repeats the first.
	mesh.GetBounds(&mins, &maxs, &tmins, &tmaxs, nullptr);
	ExpectVectorEq(mins, Vector(-1, -2, -3));
	ExpectVectorEq(maxs, Vector(4, 5, 6));
	ExpectVectorEq(tmins, mins);
	ExpectVectorEq(tmaxs, maxs);

	// A quarter turn about Z and a shift: x' = -y + 10, y' = x.
	matrix3x4_t turn = Identity();
	turn[0][0] = 0.0f;
	turn[0][1] = -1.0f;
	turn[1][0] = 1.0f;
	turn[1][1] = 0.0f;
	turn[0][3] = 10.0f;
	// Null outputs are skipped. The extremes swap under the turn: x' runs from -5 + 10 = 5 to 2 +
	// 10 = 12, y' takes the old x range -1 to 4, and z is unchanged.
	mesh.GetBounds(nullptr, nullptr, &tmins, &tmaxs, &turn);
	ExpectVectorEq(tmins, Vector(5, -1, -3));
	ExpectVectorEq(tmaxs, Vector(12, 4, 6));
}

TEST(DravikPolyMeshCore, CopyKeepsOwnSwitchesAndTakesTheOverride)
{
	CDravikPolyMesh source;
	Box(source);
	source.FindOrAddMaterial("materials/own.zmat");
	source.m_OverrideMaterialName.Set("materials/override.zmat");
	source.SetTextureAxisFitPending();
	source.SetLoadMaterials(false);
	// The copy leaves its own ray trace data enabled, so the two meshes differ here and the check
	// after CopyFrom shows whose switch won.
	source.DisableRayTraceData();

	CDravikPolyMesh copy;
	copy.SetLoadMaterials(false);
	CRecordingListener listener;
	copy.SetChangeListener(&listener);
	// Takes over the topology, materials, override name and pending axis fit, while the ray trace
	// switch and the listener stay those of the destination.
	copy.CopyFrom(source);

	EXPECT_EQ(copy.GetFaceCount(), 6);
	EXPECT_EQ(copy.GetVertexCount(), 8);
	EXPECT_STREQ(copy.GetWholeMeshOverrideMaterial(), "materials/override.zmat");
	EXPECT_TRUE(copy.IsTextureAxisFitPending());
	EXPECT_FALSE(copy.GetLoadMaterials());
	EXPECT_TRUE(copy.IsRayTraceDataEnabled());
	EXPECT_EQ(copy.GetChangeListener(), &listener);
	// The refresh names every material after the override.
	ASSERT_EQ(copy.GetMaterialCount(), 1);
	// The list runs parallel to the materials: the one entry, added as own.zmat, must read as the
	// override.
	ASSERT_EQ(copy.GetEffectiveMaterialNames().Count(), 1);
	for (const CUtlString& name : copy.GetEffectiveMaterialNames())
		EXPECT_STREQ(name.Get(), "materials/override.zmat");
}
