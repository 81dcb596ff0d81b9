// Cleaning, face flags, lightmap scale, extra attribute removal and the per-face queries of the editor mesh.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <meshutils/polygonmeshedit.h>

#include <gtest/gtest.h>

#include <vector>

using namespace DravikMeshTest;

namespace
{
// Value array of a standard integer attribute of the faces. It is indexed by a face's data index,
// not by its handle, and the one user below takes it afresh for each write instead of keeping the
// pointer.
int* FaceInts(CDravikPolyMesh& mesh, int nAttribute)
{
	return mesh.m_FaceData.GetStreamValues<int>(mesh.m_FaceData.GetStreamTable().GetStandardStream(nAttribute));
}

// Writes straight into the stream, with no scoped edit and no range check, so a test can plant
// values the mesh's own setters might not store. The face must be valid, because its data index is
// used unchecked.
void SetFaceInt(CDravikPolyMesh& mesh, const FaceHandle_t& hFace, int nAttribute, int nValue)
{
	FaceInts(mesh, nAttribute)[mesh.GetFaceDataIndex(hFace)] = nValue;
}
} // namespace

TEST(DravikPolyMeshFaceQueries, RemoveBadFacesKeepsOnlyFacesThatTriangulate)
{
	CDravikPolyMesh mesh;
	// The triangle has area, while the five corners of the second face all lie on the x axis, so
	// no triangle cut from it has any. The two loops share no vertex, which is why removing the
	// second leaves 8 - 5 = 3 vertices.
	const Built_t built =
	    Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {7, 0, 0}, {8, 0, 0}, {9, 0, 0}},
	          {{0, 1, 2}, {3, 4, 5, 6, 7}});
	RemoveBadFaces(mesh);
	EXPECT_EQ(mesh.GetFaceCount(), 1);
	EXPECT_TRUE(mesh.m_Topology.IsFaceHandleValid(built.m_Faces[0]));
	EXPECT_FALSE(mesh.m_Topology.IsFaceHandleValid(built.m_Faces[1]));
	EXPECT_EQ(mesh.GetVertexCount(), 3); // the removed face's corners go with it

	CDravikPolyMesh good;
	Box(good);
	// A mesh without bad faces must come through with the same topology version, so the call may
	// not count as a change when it removes nothing.
	const uint64 nTopology = good.GetTopologyVersion();
	RemoveBadFaces(good);
	EXPECT_EQ(good.GetFaceCount(), 6);
	EXPECT_EQ(good.GetTopologyVersion(), nTopology);
}

TEST(DravikPolyMeshFaceQueries, FaceFlagsAreSetAndClearedBitwise)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 3);
	// 7 is 1 | 2 | 4, so clearing 4 in the first two faces leaves 3 there and 7 in the third.
	for (const FaceHandle_t& h : built.m_Faces)
		SetFaceInt(mesh, h, PMSA_FLAGS, 7);
	{
		// This edit stays open around the call so that its record can still be read afterwards.
		// The record must name the change on a face that was passed in and hold nothing for the
		// third face, which was not.
		CPolygonMeshScopedEdit edit(&mesh, "Outer");
		SetFaceFlags(mesh, &built.m_Faces[0], 2, 4, false);
		EXPECT_EQ(edit.GetRecord().GetFaceMask(built.m_Faces[0]) & DRAVIK_FACE_CHANGE_FLAGS, DRAVIK_FACE_CHANGE_FLAGS);
		EXPECT_EQ(edit.GetRecord().GetFaceMask(built.m_Faces[2]), 0u);
	}
	EXPECT_EQ(mesh.GetFaceFlags(built.m_Faces[0]), 3);
	EXPECT_EQ(mesh.GetFaceFlags(built.m_Faces[1]), 3);
	EXPECT_EQ(mesh.GetFaceFlags(built.m_Faces[2]), 7);

	// Setting 9 keeps the bits already there: 3 | 9 = 11 and 7 | 9 = 15. Clearing 5 next takes out
	// bits 1 and 4 only, which brings both 11 and 15 to 10.
	SetFlagsOnAllFaces(mesh, 8 | 1, true);
	EXPECT_EQ(mesh.GetFaceFlags(built.m_Faces[0]), 11);
	EXPECT_EQ(mesh.GetFaceFlags(built.m_Faces[2]), 15);
	SetFlagsOnAllFaces(mesh, 1 | 4, false);
	EXPECT_EQ(mesh.GetFaceFlags(built.m_Faces[0]), 10);
	EXPECT_EQ(mesh.GetFaceFlags(built.m_Faces[2]), 10);

	PolygonMeshHandleList_t flagged;
	// All faces hold 10 here, so bit 1 is clear everywhere and the search can find only the face
	// that gets it now.
	SetFaceFlags(mesh, &built.m_Faces[1], 1, 1, true);
	mesh.GetFacesWithFlags(1, flagged);
	ASSERT_EQ(flagged.Count(), 1);
	EXPECT_EQ(flagged[0], built.m_Faces[1]);
}

TEST(DravikPolyMeshFaceQueries, FaceFlagsWithoutCountOpenNoEdit)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	// The pointer is valid and only the count is zero, so it is the count that must stop the call
	// before it opens an edit. The same call with a count of one then shows that the listener does
	// hear of edits.
	SetFaceFlags(mesh, built.m_Faces.data(), 0, 4, true);
	EXPECT_TRUE(listener.m_Started.empty());
	SetFaceFlags(mesh, built.m_Faces.data(), 1, 4, true);
	ASSERT_EQ(listener.m_Started.size(), 1u);
	EXPECT_EQ(listener.m_Started[0], "SetFaceFlags");
}

TEST(DravikPolyMeshFaceQueries, CommonLightmapScale)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 3);
	SetLightmapScaleBias(mesh, List({built.m_Faces[0], built.m_Faces[1]}), 16);
	SetLightmapScaleBias(mesh, List({built.m_Faces[2]}), 32);
	int nValue = 0;
	EXPECT_FALSE(
	    mesh.GetCommonLightmapScaleBias(List({built.m_Faces[0], built.m_Faces[1], built.m_Faces[2]}), nValue, false));
	EXPECT_TRUE(mesh.GetCommonLightmapScaleBias(List({built.m_Faces[0], built.m_Faces[1]}), nValue, false));
	EXPECT_EQ(nValue, 16);
	// With the last argument true, the value already in nValue is the one to match. It is still 16
	// from the call before, so the face with 16 agrees and the face with 32 does not. The order of
	// these calls therefore matters.
	EXPECT_TRUE(mesh.GetCommonLightmapScaleBias(List({built.m_Faces[1]}), nValue, true));
	EXPECT_FALSE(mesh.GetCommonLightmapScaleBias(List({built.m_Faces[2]}), nValue, true));
	// An empty list leaves "no value yet".
	EXPECT_TRUE(mesh.GetCommonLightmapScaleBias(PolygonMeshHandleList_t(), nValue, false));
	// The call succeeds on an empty list and replaces the old 16 with the largest int, so a caller
	// has to tell this marker from a real scale by itself.
	EXPECT_EQ(nValue, 2147483647);
}

TEST(DravikPolyMeshFaceQueries, InclusionByFlagsAndMaterial)
{
	struct Case_t
	{
		int m_nFlags;
		int m_nMask;
		bool m_bIncluded;
	};
	// A face counts as included when its flags share no bit with the mask: 4 & 3 is 0 and passes,
	// while 2 & 3 is 2 and does not. Flags of 0 pass every mask.
	const Case_t cases[] = {{2, 3, false}, {4, 3, true}, {2, 7, false}, {4, 7, false}, {0, 7, true}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nFlags * 10 + c.m_nMask);
		CDravikPolyMesh mesh;
		mesh.SetLoadMaterials(false);
		const Built_t built = QuadStrip(mesh, 2);
		mesh.AssignMaterialToFaces(built.m_Faces.data(), 2, "materials/a.zmat");
		SetFaceInt(mesh, built.m_Faces[0], PMSA_FLAGS, c.m_nFlags);
		// Flag 1 is in both masks used, 3 and 7, so this neighbour is excluded in every case. The
		// answer for the shared edge and its vertex then depends on the first face alone.
		SetFaceInt(mesh, built.m_Faces[1], PMSA_FLAGS, 1);
		EXPECT_EQ(mesh.IsFaceIncluded(built.m_Faces[0], c.m_nMask, false), c.m_bIncluded);
		EXPECT_EQ(mesh.IsFaceIncluded(built.m_Faces[0], c.m_nMask, true), c.m_bIncluded);
		// The shared edge and its vertices count while either side does.
		const EdgeHandle_t hShared = mesh.FindEdgeBetweenFaces(built.m_Faces[0], built.m_Faces[1]);
		EXPECT_EQ(mesh.IsEdgeIncluded(hShared, c.m_nMask), c.m_bIncluded);
		VertexHandle_t a, b;
		mesh.GetEdgeVertices(hShared, &a, &b);
		EXPECT_EQ(mesh.IsVertexIncluded(a, c.m_nMask), c.m_bIncluded);
	}

	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	const Built_t built = QuadStrip(mesh, 1);
	mesh.AssignMaterialToFaces(built.m_Faces.data(), 1, "materials/a.zmat");
	mesh.SetMaterialFlags(0, 1);
	EXPECT_TRUE(mesh.IsFaceIncluded(built.m_Faces[0], 0, false));
	// Compared with the mesh's own answer for the material, not with a fixed value: the last
	// argument adds the material's test to that of the face flags, and flags alone let this face
	// pass.
	EXPECT_EQ(mesh.IsFaceIncluded(built.m_Faces[0], 0, true), mesh.IsMaterialIncluded(0));
	EXPECT_FALSE(mesh.IsFaceIncluded(InvalidFaceHandle(), 0, false));
	EXPECT_FALSE(mesh.IsEdgeIncluded(InvalidEdgeHandle(), 0));
	EXPECT_FALSE(mesh.IsVertexIncluded(InvalidVertexHandle(), 0));
}

TEST(DravikPolyMeshFaceQueries, MaterialOfAFaceStaysInsideTheList)
{
	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	const Built_t built = QuadStrip(mesh, 3);
	mesh.AssignMaterialToFaces(&built.m_Faces[0], 1, "materials/a.zmat");
	mesh.AssignMaterialToFaces(&built.m_Faces[1], 1, "materials/b.zmat");
	// The list holds a and b at indices 0 and 1. The index is written directly, since assigning a
	// material by name would extend the list instead.
	SetFaceInt(mesh, built.m_Faces[2], PMSA_MATERIALINDEX, 2); // one past the list
	EXPECT_EQ(mesh.GetFaceMaterialIndex(built.m_Faces[0]), 0);
	EXPECT_EQ(mesh.GetFaceMaterialIndex(built.m_Faces[1]), 1);
	EXPECT_EQ(mesh.GetFaceMaterialIndex(built.m_Faces[2]), -1);
	EXPECT_STREQ(mesh.GetFaceMaterialName(built.m_Faces[1]), "materials/b.zmat");
	EXPECT_EQ(mesh.GetFaceMaterialName(built.m_Faces[2]), nullptr);
	EXPECT_EQ(mesh.GetFaceMaterialIndex(InvalidFaceHandle()), -1);

	PolygonMeshHandleList_t faces;
	mesh.GetFacesWithMaterial(1, faces);
	ASSERT_EQ(faces.Count(), 1);
	EXPECT_EQ(faces[0], built.m_Faces[1]);
	// The search compares the stored index, so it finds the third face under 2 although
	// GetFaceMaterialIndex answers -1 for it. The earlier result stays in the list, giving two
	// entries.
	mesh.GetFacesWithMaterial(2, faces); // appends
	EXPECT_EQ(faces.Count(), 2);
}

TEST(DravikPolyMeshFaceQueries, TextureParametersOfAbsentSetsWriteNothing)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	// The nines stand for "not written". No stored value here is 9, so an output that still holds
	// it was left alone, as must happen for an absent set and for an invalid face.
	Vector4D u(9, 9, 9, 9), v(9, 9, 9, 9);
	Vector2D scale(9, 9);
	mesh.GetFaceTextureParameters(built.m_Faces[0], 1, &u, &v, &scale);
	mesh.GetFaceTextureParameters(InvalidFaceHandle(), 0, &u, &v, &scale);
	EXPECT_EQ(u, Vector4D(9, 9, 9, 9));
	EXPECT_EQ(scale, Vector2D(9, 9));
	// Set 0 exists and overwrites the nines with its zeros, which shows that the two calls above
	// left them by refusing and not because nothing is ever written.
	mesh.GetFaceTextureParameters(built.m_Faces[0], 0, &u, &v, &scale);
	EXPECT_EQ(u, Vector4D(0, 0, 0, 0));
}

TEST(DravikPolyMeshFaceQueries, ExtraAttributeStreamIsRemovedWithItsSubdivisionCompanion)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	// Absent: nothing changes.
	const uint64 nRevision = mesh.m_FaceVertexData.m_Table.m_nRevision;
	RemoveExtraAttributeStream(mesh, DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING);
	EXPECT_EQ(mesh.m_FaceVertexData.m_Table.m_nRevision, nRevision);
	// No attribute has this row. The call only has to return.
	RemoveExtraAttributeStream(mesh, 17);

	// The qualified name picks the base class's version of this call. The level goes in before the
	// streams are ensured, so the mesh has subdivision data when the attribute is added.
	mesh.CPolygonMesh::SetFaceSubdivisionLevel(built.m_Faces[0], 1);
	mesh.EnsureStandardStreams();
	const PolygonMeshStreamId_t id =
	    mesh.AddExtraAttributeStream(nullptr, DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING, true);
	ASSERT_NE(id, POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(mesh.FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING), id);
	ASSERT_NE(mesh.m_FaceVertexData.m_SubdivisionTable.FindStream("PerVertexLighting", 0), POLYGONMESH_INVALID_STREAM);
	// Taken after the stream was added, so the later difference is that stream's own share of the
	// interleaved vertex: 16 bytes, the size of four floats.
	const int nSize = mesh.m_FaceVertexData.m_Table.m_nInterleavedSize;

	mesh.RemovePerVertexLighting();
	EXPECT_EQ(mesh.FindExtraAttributeStream(DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING), POLYGONMESH_INVALID_STREAM);
	EXPECT_FALSE(mesh.m_FaceVertexData.IsStreamUsed(id));
	EXPECT_EQ(mesh.m_FaceVertexData.m_Table.m_nInterleavedSize, nSize - 16);
	EXPECT_EQ(mesh.m_FaceVertexData.m_SubdivisionTable.FindStream("PerVertexLighting", 0), POLYGONMESH_INVALID_STREAM);
	// The other streams and the freed slot's neighbours are untouched; the slot can take a new stream.
	EXPECT_NE(mesh.m_FaceVertexData.GetStreamTable().GetStandardStream(PMSA_TANGENT), POLYGONMESH_INVALID_STREAM);
	// The freed slot is handed out again with the same id. An id kept across a removal can
	// therefore name a newer stream.
	EXPECT_EQ(mesh.AddExtraAttributeStream(nullptr, DRAVIK_EXTRA_ATTRIBUTE_PER_VERTEX_LIGHTING, false), id);
}
