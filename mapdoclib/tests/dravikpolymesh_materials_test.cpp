// Per-face materials, the whole-mesh override baked into faces and the hard or soft mode of edges.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <meshutils/polygonmeshedit.h>

#include <gtest/gtest.h>

using namespace DravikMeshTest;

namespace
{
// Gives the values of the edge flag stream, indexed by edge data index and not by half-edge
// handle. Writes through the pointer go straight into the stream.
int* EdgeFlags(CDravikPolyMesh& mesh)
{
	return mesh.m_EdgeData.GetStreamValues<int>(mesh.m_EdgeData.GetStreamTable().GetStandardStream(PMSA_FLAGS));
}
} // namespace

TEST(DravikPolyMeshMaterials, AssigningANewNameAppendsOneEntry)
{
	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	// Three quads, assigned as two and then one, so the second call has to find the name that the
	// first one added.
	const Built_t built = QuadStrip(mesh, 3);
	CRecordingListener listener;
	mesh.SetChangeListener(&listener);
	mesh.AssignMaterialToFaces(&built.m_Faces[0], 2, "materials/brick.zmat");
	EXPECT_EQ(mesh.GetMaterialCount(), 1);
	mesh.AssignMaterialToFaces(&built.m_Faces[2], 1, "materials/brick.zmat");
	EXPECT_EQ(mesh.GetMaterialCount(), 1);
	for (const FaceHandle_t& h : built.m_Faces)
		EXPECT_STREQ(mesh.GetFaceMaterialName(h), "materials/brick.zmat");
	// Each assignment closes one edit of its own, and the first record lists just the two faces
	// given to that call.
	ASSERT_EQ(listener.m_Finished.size(), 2u);
	EXPECT_EQ(listener.m_Finished[0].m_Name, "AssignMaterialToFaces");
	ASSERT_EQ(listener.m_Finished[0].m_Faces.size(), 2u);
	for (uint32 nMask : listener.m_Finished[0].m_Masks)
		EXPECT_TRUE(nMask & DRAVIK_FACE_CHANGE_MATERIAL);
	// The refresh keeps one effective name per material.
	ASSERT_EQ(mesh.GetEffectiveMaterialNames().Count(), 1);
	EXPECT_STREQ(mesh.GetEffectiveMaterialNames()[0].Get(), "materials/brick.zmat");
}

TEST(DravikPolyMeshMaterials, OverrideIsBakedIntoEveryFace)
{
	CDravikPolyMesh mesh;
	mesh.SetLoadMaterials(false);
	const Built_t built = QuadStrip(mesh, 2);
	mesh.AssignMaterialToFaces(&built.m_Faces[0], 1, "materials/a.zmat");
	mesh.AssignMaterialToFaces(&built.m_Faces[1], 1, "materials/b.zmat");

	// Without an override the bake changes nothing but is one edit.
	CRecordingListener listener;
	// Attached only after the two assignments, so the counts below start with the bake.
	mesh.SetChangeListener(&listener);
	mesh.BakeWholeMeshOverrideMaterial();
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	EXPECT_EQ(listener.m_Finished[0].m_Name, "BakeWholeMeshOverrideMaterial");
	EXPECT_TRUE(listener.m_Finished[0].m_Faces.empty());
	EXPECT_STREQ(mesh.GetFaceMaterialName(built.m_Faces[0]), "materials/a.zmat");

	// The name is set on the member itself, so the second finished edit below can only come from
	// the bake.
	mesh.m_OverrideMaterialName.Set("materials/over.zmat");
	mesh.BakeWholeMeshOverrideMaterial();
	EXPECT_STREQ(mesh.GetFaceMaterialName(built.m_Faces[0]), "materials/over.zmat");
	EXPECT_STREQ(mesh.GetFaceMaterialName(built.m_Faces[1]), "materials/over.zmat");
	// Baking copies the override into the faces but does not clear it.
	EXPECT_STREQ(mesh.GetWholeMeshOverrideMaterial(), "materials/over.zmat");
	ASSERT_EQ(listener.m_Finished.size(), 2u); // the inner assignment is not a second edit
	EXPECT_EQ(listener.m_Finished[1].m_Name, "BakeWholeMeshOverrideMaterial");
}

TEST(DravikPolyMeshMaterials, SmoothingModeRewritesOnlyTheTwoSmoothingBits)
{
	struct Case_t
	{
		int m_nBefore;
		int m_nMode;
		int m_nAfter;
	};
	// Bit 1 is mode 1, bit 2 is mode 2, and bit 4 stands for flags that must survive. Flags 6 with
	// mode 1 become 5: the smoothing bits are cleared first, then the new one is set. Mode 7 is
	// out of range and leaves both bits clear, as mode 0 does.
	const Case_t cases[] = {
	    {2, 1, 1}, {1, 2, 2}, {3, 0, 0}, {2, 7, 0}, {4 | 2, 1, 4 | 1}, {4, 2, 4 | 2}, {4 | 1, 0, 4},
	};
	for (const Case_t& c : cases)
	{
		// Flags and mode in one number: flags 6 with mode 1 show as 601.
		SCOPED_TRACE(c.m_nBefore * 100 + c.m_nMode);
		CDravikPolyMesh mesh;
		const Built_t built = QuadStrip(mesh, 2);
		const EdgeHandle_t hShared = mesh.FindEdgeBetweenFaces(built.m_Faces[0], built.m_Faces[1]);
		const int nData = mesh.GetEdgeDataIndex(hShared);
		ASSERT_GE(nData, 0);
		EdgeFlags(mesh)[nData] = c.m_nBefore;
		// Both half-edges of the edge name the same record.
		CPolygonMeshScopedEdit edit(&mesh, "Outer");
		// The outer edit is still open, so its record takes in the faces this call marks and can
		// be read below.
		mesh.AssignSmoothingModeToEdges(List({hShared, mesh.GetHalfEdgeOpposite(hShared)}), c.m_nMode);
		EXPECT_EQ(EdgeFlags(mesh)[nData], c.m_nAfter);
		// The expected mode comes from the low two bits: 5 gives 1, 6 gives 2 and 4 gives 0.
		EXPECT_EQ(mesh.GetEdgeSmoothingMode(hShared), c.m_nAfter & 3 ? (c.m_nAfter & 1 ? 1 : 2) : 0);
		// The faces round the edge's vertices hear of it.
		EXPECT_TRUE(edit.GetRecord().GetFaceMask(built.m_Faces[0]) & POLYGONMESH_FACE_SMOOTHING);
		EXPECT_TRUE(edit.GetRecord().GetFaceMask(built.m_Faces[1]) & POLYGONMESH_FACE_SMOOTHING);
	}
}

TEST(DravikPolyMeshMaterials, BakedSubdivisionGivesWeldedFacesWithSoftNewEdges)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	mesh.SetFaceSubdivisionLevel(built.m_Faces[0], 2);
	mesh.EnsureStandardStreams();
	PolygonMeshHandleList_t faces;
	mesh.BakeSubdivisionForFaces(&built.m_Faces[0], 1, false, &faces);
	// Level 2: four corner patches of 2 x 2 quads.
	EXPECT_EQ(faces.Count(), 16);
	// The 16 new quads replace the baked one, and the untouched quad makes 17.
	EXPECT_EQ(mesh.GetFaceCount(), 17);
	EXPECT_FALSE(mesh.HasSubdivisionData());

	// Every corner position is held by one vertex only.
	PolygonMeshHandleList_t vertices;
	mesh.m_Topology.GetAllVertices(vertices);
	for (int i = 0; i < vertices.Count(); ++i)
	{
		// Positions are compared exactly and each pair once, so a point left double on a seam
		// between patches fails here.
		for (int j = i + 1; j < vertices.Count(); ++j)
			EXPECT_FALSE(Position(mesh, vertices[i]) == Position(mesh, vertices[j])) << i << " " << j;
	}
	// The edges inside the baked quad are soft; its outline and the untouched quad's edges are not.
	PolygonMeshHandleList_t edges;
	mesh.GetAllEdges(edges);
	int nSoft = 0;
	for (const EdgeHandle_t& h : edges)
	{
		VertexHandle_t a, b;
		mesh.GetEdgeVertices(h, &a, &b);
		const Vector pa = Position(mesh, a), pb = Position(mesh, b);
		// The first quad lies between x = 0 and x = 1. Both ends must stay below 1, and edges
		// along x = 0, y = 0 or y = 1 are ruled out. An edge running from x = 0.5 to x = 1 matches
		// neither branch and is not checked.
		const bool bInside = pa.x < 1.0f && pb.x < 1.0f && !(pa.x == 0.0f && pb.x == 0.0f) &&
		                     !(pa.y == pb.y && (pa.y == 0.0f || pa.y == 1.0f));
		if (bInside)
		{
			EXPECT_EQ(mesh.GetEdgeSmoothingMode(h), DRAVIK_EDGE_SOFT);
			++nSoft;
		}
		else if (pa.x >= 1.0f && pb.x >= 1.0f)
		{
			// This also covers the side at x = 1 that both quads share.
			EXPECT_EQ(mesh.GetEdgeSmoothingMode(h), DRAVIK_EDGE_SMOOTHING_NONE);
		}
	}
	// Without this the loop would pass even if no edge had counted as inside.
	EXPECT_GT(nSoft, 0);
}
