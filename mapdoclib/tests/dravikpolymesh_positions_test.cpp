// Position writers: free and guided vertex moves, corner samples written back, and merging editor meshes.
#include "dravikpolymeshtestsupport.h"

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/dravikvertexbaseline.h>
#include <meshutils/polygonmeshedit.h>

#include <gtest/gtest.h>

using namespace DravikMeshTest;

TEST(DravikPolyMeshPositions, FreeMoveTranslatesListedVerticesAndMarksTheirFaces)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	// The outer edit stays open across the call, so the face marks made by TransformPositions can
	// be read from its record afterwards.
	CPolygonMeshScopedEdit edit(&mesh, "Outer");
	TransformPositions(mesh, List({built.m_Vertices[0], built.m_Vertices[1]}), Translation(Vector(0, 0, 10)), nullptr);
	EXPECT_EQ(Position(mesh, built.m_Vertices[0]), Vector(0, 0, 10));
	EXPECT_EQ(Position(mesh, built.m_Vertices[1]), Vector(0, 1, 10));
	// Vertex 2 lies on the edge shared by both quads but was not listed. Vertices 0 and 1 belong
	// to the first quad alone, so the second quad has no moved vertex and must stay unmarked.
	EXPECT_EQ(Position(mesh, built.m_Vertices[2]), Vector(1, 0, 0));
	EXPECT_TRUE(edit.GetRecord().GetFaceMask(built.m_Faces[0]) & POLYGONMESH_FACE_MOVED);
	EXPECT_FALSE(edit.GetRecord().GetFaceMask(built.m_Faces[1]) & POLYGONMESH_FACE_MOVED);
}

TEST(DravikPolyMeshPositions, GuidedMoveSlidesTowardsTheBestGuidePoint)
{
	// The vertex starts at the origin, so translating by m_vWanted makes that the wanted position.
	// It is projected onto the guide it reaches furthest along, and the result is held between
	// origin and guide point. (4, 3, 0) projects to 4 on the X guide; (15, 1, 0) projects to 15
	// and is cut to 10; (-4, 3, 0) gives -4 and 0, so nothing moves; (1, 0, -6) gives 1 on X
	// against 6 on -Z, so the second guide wins.
	struct Case_t
	{
		const char* m_pName;
		Vector m_vWanted;
		Vector m_vExpected;
	};
	// Origin (0,0,0), guide points (10,0,0) and (0,0,-10).
	const Case_t cases[] = {
	    {"projected onto the guide", {4, 3, 0}, {4, 0, 0}},
	    {"stops at the guide point", {15, 1, 0}, {10, 0, 0}},
	    {"no guide ahead", {-4, 3, 0}, {0, 0, 0}},
	    {"the better matching guide", {1, 0, -6}, {0, 0, -6}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CDravikPolyMesh mesh;
		const Built_t built = Build(mesh, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
		CDravikVertexBaseline baseline;
		const Vector guides[2] = {{10, 0, 0}, {0, 0, -10}};
		// Vertex 0 alone gets a record. Vertex 1 is listed in the move as well, to show that being
		// listed is not enough once a baseline is passed.
		baseline.Add(built.m_Vertices[0], Vector(0, 0, 0), guides, 2);
		TransformPositions(mesh, List({built.m_Vertices[0], built.m_Vertices[1]}), Translation(c.m_vWanted), &baseline);
		EXPECT_EQ(Position(mesh, built.m_Vertices[0]), c.m_vExpected);
		// A vertex without a record stays.
		EXPECT_EQ(Position(mesh, built.m_Vertices[1]), Vector(1, 0, 0));
	}

	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 1);
	// An empty baseline differs from a null one. Null means a free move, as in the test above,
	// while an empty baseline has no record for the listed vertex and so holds it in place.
	CDravikVertexBaseline empty;
	CPolygonMeshScopedEdit edit(&mesh, "Outer");
	TransformPositions(mesh, List({built.m_Vertices[0]}), Translation(Vector(5, 0, 0)), &empty);
	EXPECT_EQ(Position(mesh, built.m_Vertices[0]), Vector(0, 0, 0));
	// The face is marked as moved although its vertex kept its position: the mark follows the list
	// of vertices, not a comparison of old and new positions.
	EXPECT_TRUE(edit.GetRecord().GetFaceMask(built.m_Faces[0]) & POLYGONMESH_FACE_MOVED);
}

TEST(DravikPolyMeshPositions, CornerSamplesWriteEachVertexFromItsLastCorner)
{
	CDravikPolyMesh mesh;
	const Built_t built = QuadStrip(mesh, 2);
	// The two corners at vertex 2, one per quad, with different samples; the later one wins.
	const HalfEdgeHandle_t hFirst = mesh.FindFaceHalfEdgeToVertex(built.m_Vertices[2], built.m_Faces[0]);
	const HalfEdgeHandle_t hSecond = mesh.FindFaceHalfEdgeToVertex(built.m_Vertices[2], built.m_Faces[1]);
	const HalfEdgeHandle_t hOther = mesh.FindFaceHalfEdgeToVertex(built.m_Vertices[0], built.m_Faces[0]);
	// corners and samples run in parallel: corners[i] takes samples[i]. The two corners of vertex
	// 2 stand at 0 and 2 with another vertex between them, so the later one has to win even when
	// they are not adjacent.
	const HalfEdgeHandle_t corners[3] = {hFirst, hOther, hSecond};
	CUtlVector<Vector> samples;
	samples.AddToTail(Vector(5, 5, 5));
	samples.AddToTail(Vector(-1, -1, 0));
	samples.AddToTail(Vector(7, 7, 7));
	mesh.SetCornerPositions(corners, 3, Translation(Vector(0, 0, 1)), samples);
	// The transform is applied to the sample, not to the old position: the last sample (7, 7, 7)
	// plus (0, 0, 1) gives (7, 7, 8).
	EXPECT_EQ(Position(mesh, built.m_Vertices[2]), Vector(7, 7, 8));
	EXPECT_EQ(Position(mesh, built.m_Vertices[0]), Vector(-1, -1, 1));
	// Vertex 4 belongs to the second quad, but none of the listed corners is at it, so it stays.
	EXPECT_EQ(Position(mesh, built.m_Vertices[4]), Vector(2, 0, 0));
}

TEST(DravikPolyMeshPositions, MergeMapsTheNewFacesOntoThisMeshsMaterials)
{
	CDravikPolyMesh target;
	target.SetLoadMaterials(false);
	const Built_t own = QuadStrip(target, 1);
	target.AssignMaterialToFaces(own.m_Faces.data(), 1, "materials/a.zmat");

	CDravikPolyMesh other;
	other.SetLoadMaterials(false);
	const Built_t theirs = QuadStrip(other, 3);
	other.AssignMaterialToFaces(&theirs.m_Faces[0], 1, "materials/b.zmat");
	other.AssignMaterialToFaces(&theirs.m_Faces[1], 1, "materials/a.zmat");
	// Names that differ only in case are different materials.
	other.AssignMaterialToFaces(&theirs.m_Faces[2], 1, "MATERIALS/A.zmat");

	CRecordingListener listener;
	// The listener is attached after the target is set up, so the one finished edit expected below
	// is the merge itself.
	target.SetChangeListener(&listener);
	// The list works in both directions. It goes in with face handles of the other mesh and comes
	// back with the handles of the merged faces in this mesh, in the same order, which is why the
	// checks below pass its entries to target.
	PolygonMeshHandleList_t faces = List({theirs.m_Faces[0], theirs.m_Faces[1], theirs.m_Faces[2]});
	ASSERT_TRUE(target.MergeMesh(other, Translation(Vector(0, 0, 4)), nullptr, nullptr, nullptr, &faces));
	ASSERT_EQ(faces.Count(), 3);
	EXPECT_EQ(target.GetFaceCount(), 4);
	// The target's own a.zmat is shared with the second merged face; b.zmat and the upper-case
	// name are added, which makes three.
	EXPECT_EQ(target.GetMaterialCount(), 3);
	EXPECT_STREQ(target.GetFaceMaterialName(faces[0]), "materials/b.zmat");
	EXPECT_STREQ(target.GetFaceMaterialName(faces[1]), "materials/a.zmat");
	EXPECT_EQ(target.GetFaceMaterialIndex(faces[1]), target.GetFaceMaterialIndex(own.m_Faces[0]));
	EXPECT_STREQ(target.GetFaceMaterialName(faces[2]), "MATERIALS/A.zmat");
	EXPECT_STREQ(target.GetFaceMaterialName(own.m_Faces[0]), "materials/a.zmat");
	EXPECT_EQ(target.GetEffectiveMaterialNames().Count(), 3);

	// The new vertices sit where the transform put them; the old ones stay.
	Vector mins, maxs;
	// The old quad spans (0, 0, 0) to (1, 1, 0) and the merged strip (0, 0, 4) to (3, 1, 4). The
	// union shows both: z = 0 is left from the old quad, while x = 3 and z = 4 come from the new
	// faces.
	target.GetBounds(&mins, &maxs, nullptr, nullptr, nullptr);
	EXPECT_EQ(mins, Vector(0, 0, 0));
	EXPECT_EQ(maxs, Vector(3, 1, 4));
	ASSERT_EQ(listener.m_Finished.size(), 1u);
	EXPECT_EQ(listener.m_Finished[0].m_Name, "MergeMesh");
}

TEST(DravikPolyMeshPositions, MergeRefusesConflictingStreamLayouts)
{
	CDravikPolyMesh target;
	QuadStrip(target, 1);
	CDravikPolyMesh other;
	QuadStrip(other, 1);
	// The same stream name with another data type cannot be paired.
	const PolygonMeshStreamId_t a =
	    target.m_VertexData.AddStream(POLYGONMESH_DATA_FLOAT, "weight", 0, 0, 1, nullptr, -1);
	const PolygonMeshStreamId_t b = other.m_VertexData.AddStream(POLYGONMESH_DATA_VEC2, "weight", 0, 0, 1, nullptr, -1);
	ASSERT_TRUE(target.m_VertexData.SetStreamUsed(a, true));
	ASSERT_TRUE(other.m_VertexData.SetStreamUsed(b, true));
	// A refused merge must not leave part of the other mesh behind, so the face and vertex counts
	// are checked along with the return value.
	EXPECT_FALSE(target.MergeMesh(other, Identity(), nullptr, nullptr, nullptr, nullptr));
	EXPECT_EQ(target.GetFaceCount(), 1);
	EXPECT_EQ(target.GetVertexCount(), 4);
}

TEST(DravikPolyMeshPositions, EditedCopiedAndMergedMeshKeepsMaterialsStreamsAndSamples)
{
	CDravikPolyMesh source;
	source.SetLoadMaterials(false);
	const Built_t built = QuadStrip(source, 2);
	source.AssignMaterialToFaces(&built.m_Faces[1], 1, "materials/stone.zmat");
	// Level 1 is set on the first quad alone, so its four corners hold 4 samples each while the
	// remaining half-edges hold one. The sample total at the end depends on this difference.
	source.SetFaceSubdivisionLevel(built.m_Faces[0], 1);
	source.EnsureStandardStreams();
	const PolygonMeshStreamId_t paint = source.AddExtraAttributeStream(nullptr, 0, true);
	ASSERT_NE(paint, POLYGONMESH_INVALID_STREAM);
	source.ApplyTransform(Translation(Vector(0, 0, 2)));

	CDravikPolyMesh copy;
	copy.SetLoadMaterials(false);
	copy.CopyFrom(source);
	CDravikPolyMesh target;
	target.SetLoadMaterials(false);
	QuadStrip(target, 1);
	target.EnsureStandardStreams();
	// These handles come from source but are used on copy, so the test also relies on CopyFrom
	// keeping face handles valid and in place.
	PolygonMeshHandleList_t faces = List({built.m_Faces[0], built.m_Faces[1]});
	ASSERT_TRUE(target.MergeMesh(copy, Identity(), nullptr, nullptr, nullptr, &faces));
	EXPECT_STREQ(target.GetFaceMaterialName(faces[1]), "materials/stone.zmat");
	// The target never added this stream itself, so finding it shows that the merge brought it
	// over from the copy.
	EXPECT_NE(target.FindExtraAttributeStream(0), POLYGONMESH_INVALID_STREAM);
	EXPECT_EQ(target.GetFaceSubdivisionLevel(faces[0]), 1);
	// Every half-edge counts, open ones too: 8 of the first quad, 14 of the strip whose 4 level-1 corners hold 4 each.
	EXPECT_EQ(target.GetSubdivisionSampleTotal(), 8 + (14 - 4) + 4 * 4);
}

// Meshes with open edges, and a third face on an edge two faces share already, merged and welded as a merge of mesh
// nodes does: no face is lost, the welded mesh's queries run on it, and its normals are numbers.
TEST(DravikPolyMeshPositions, MergeAndWeldOfOpenAndNonManifoldMeshesKeepsEveryFace)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<Vector> m_Own;
		std::vector<std::vector<int>> m_OwnFaces;
		std::vector<Vector> m_Other;
		std::vector<std::vector<int>> m_OtherFaces;
		int m_nWeldedVertices; // -1: the weld may join or keep apart
	};
	// Two quads in the z = 0 plane that share the edge between vertices 0 and 1, running it in
	// opposite directions. The quad merged onto them stands upright on that same edge, so it would
	// be the third face there.
	const std::vector<Vector> fin = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {-1, 0, 0}, {-1, 1, 0}};
	// In the first case 4 + 4 vertices with two coincident pairs weld to 6. The shared edge runs
	// opposite ways in the two quads there, so they can join as neighbours. In the second case
	// both quads run it the same way, which is a winding conflict, and the vertex count is left
	// open.
	const Case_t cases[] = {
		{"open quads joined along an edge", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}},
			{{1, 0, 0}, {2, 0, 0}, {2, 1, 0}, {1, 1, 0}}, {{0, 1, 2, 3}}, 6},
		{"open quads facing apart joined along an edge", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}},
			{{1, 0, 0}, {1, 1, 0}, {2, 1, 0}, {2, 0, 0}}, {{0, 1, 2, 3}}, -1},
		{"third face on a shared edge", fin, {{0, 2, 3, 1}, {0, 1, 5, 4}}, {{0, 0, 0}, {0, 1, 0}, {0, 1, 1}, {0, 0, 1}},
			{{0, 1, 2, 3}}, -1},
		{"a face given again on top", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}},
			{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2, 3}}, -1},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CDravikPolyMesh own;
		own.SetLoadMaterials(false);
		Build(own, c.m_Own, c.m_OwnFaces);
		CDravikPolyMesh other;
		other.SetLoadMaterials(false);
		Build(other, c.m_Other, c.m_OtherFaces);
		const int nFaces = own.GetFaceCount() + other.GetFaceCount();
		ASSERT_TRUE(own.MergeMesh(other, Identity(), nullptr, nullptr, nullptr, nullptr));
		EXPECT_EQ(own.GetFaceCount(), nFaces);
		// The merge puts the other mesh's faces beside the existing ones; joining coincident
		// vertices is this separate step. The face count is compared after both, because a weld
		// that cannot join an edge must keep the faces apart instead of dropping one.
		own.MergeAllVerticesWithinDistance(0.001f);
		EXPECT_EQ(own.GetFaceCount(), nFaces);
		if (c.m_nWeldedVertices >= 0)
		{
			EXPECT_EQ(own.GetVertexCount(), c.m_nWeldedVertices);
		}
		own.ComputeAllNormals();
		PolygonMeshHandleList_t edges, loops;
		// A default handle starts the walk, and the first handle that is not a valid half-edge
		// ends it.
		for (EdgeHandle_t h = own.GetNextEdge(EdgeHandle_t{}); own.m_Topology.IsHalfEdgeValid(h); h = own.GetNextEdge(h))
			edges.AddToTail(h);
		// Passing all edges at once makes the loop search cross the welded seam as well as the
		// open borders.
		own.SelectLoopsBetweenEdges(edges, loops);
		EXPECT_FALSE(loops.IsEmpty());
	}
}

// The merged faces land on this mesh's entry of their name: the first entry of that name, a null name and "" being
// the same name here, and a face whose index lies outside the other's list on none.
TEST(DravikPolyMeshPositions, MergeMapsTheOtherMaterialsOntoTheFirstEntryOfTheirName)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<const char*> m_Own; // nullptr: a null name
		std::vector<const char*> m_Other;
		std::vector<int> m_OtherFaces;
		std::vector<int> m_Expected; // the merged faces' indices
		size_t m_nExpectedCount;	 // this mesh's list afterwards
	};
	// {"a"} merged with {"c", "c", "a"}: both c entries land on one new entry 1 and a on entry 0,
	// so faces with indices 1, 2, 0 become 1, 0, 1. {"", nullptr} merged with {nullptr, ""}: both
	// names match entry 0, the first of the two. {"A.zmat", "b.zmat"}: a.zmat and B.zmat are
	// appended as 2 and 3, while b.zmat meets entry 1. Index 5 in a list of one entry has no name
	// to look up and becomes -1.
	const Case_t cases[] = {
		{"repeated own names take the first", {"a", "b", "a", "b"}, {"b", "a"}, {0, 1}, {1, 0}, 4},
		{"repeated other names share one new entry", {"a"}, {"c", "c", "a"}, {1, 2, 0}, {1, 0, 1}, 2},
		{"null own entry takes the empty name", {nullptr, "x"}, {"", "x"}, {0, 1}, {0, 1}, 3},
		{"other's null name meets an empty entry", {"y", ""}, {nullptr, "y"}, {0, 1}, {1, 0}, 2},
		{"empty entry before a null one", {"", nullptr}, {nullptr, ""}, {0, 1}, {0, 0}, 2},
		{"null entry before an empty one", {"z", nullptr, ""}, {""}, {0}, {1}, 3},
		{"names differing in case stay apart", {"A.zmat", "b.zmat"}, {"a.zmat", "B.zmat", "b.zmat"}, {0, 1, 2},
			{2, 3, 1}, 4},
		{"index outside the other's list", {"a"}, {"a"}, {0, 5}, {0, -1}, 1},
		{"into a mesh without materials", {}, {"p", "q", "p"}, {2, 1, 0}, {0, 1, 0}, 2},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CDravikPolyMesh own;
		own.SetLoadMaterials(false);
		QuadStrip(own, 1);
		// Entries are appended directly to the list, which allows the repeated and null names
		// these cases need.
		for (const char* pszName : c.m_Own)
			own.m_Materials[own.m_Materials.AddToTail()].m_Name.Set(pszName);
		CDravikPolyMesh other;
		other.SetLoadMaterials(false);
		const Built_t built = QuadStrip(other, int(c.m_OtherFaces.size()));
		for (const char* pszName : c.m_Other)
			other.m_Materials[other.m_Materials.AddToTail()].m_Name.Set(pszName);
		// The indices are written straight into the face stream, so a face can also carry one that
		// lies outside the material list, such as 5.
		int* pIndices =
			other.m_FaceData.GetStreamValues<int>(other.m_FaceData.GetStreamTable().GetStandardStream(PMSA_MATERIALINDEX));
		ASSERT_NE(pIndices, nullptr);
		// The stream is addressed by a face's data index, which need not equal its position in
		// built.m_Faces.
		for (size_t f = 0; f < c.m_OtherFaces.size(); ++f)
			pIndices[other.GetFaceDataIndex(built.m_Faces[f])] = c.m_OtherFaces[f];

		// The refresh would drop unused entries; the indices the merge wrote are what is checked.
		own.SetMergeDefersMaterialRefresh(true);
		PolygonMeshHandleList_t faces;
		for (const FaceHandle_t& h : built.m_Faces)
			faces.AddToTail(h);
		ASSERT_TRUE(own.MergeMesh(other, Identity(), nullptr, nullptr, nullptr, &faces));
		std::vector<int> merged;
		// The list now holds this mesh's handles in the order of m_OtherFaces, so merged lines up
		// with m_Expected entry by entry.
		for (const ComponentHandleWithListPointer_t& h : faces)
			merged.push_back(own.GetFaceMaterialIndex(h));
		EXPECT_EQ(merged, c.m_Expected);
		EXPECT_EQ(size_t(own.GetMaterialCount()), c.m_nExpectedCount);
		// The merge may append entries but must leave the existing ones as they were. The second
		// bound keeps the loop inside the list should it come back shorter than it went in.
		for (size_t i = 0; i < c.m_Own.size() && i < size_t(own.GetMaterialCount()); ++i)
		{
			// A null name has to stay null even after it served as a match for "". GetMaterialName
			// reads as "" for both, so the null state needs its own check.
			EXPECT_EQ(own.m_Materials[int(i)].m_Name.IsNull(), c.m_Own[i] == nullptr) << "entry " << i;
			EXPECT_STREQ(own.GetMaterialName(int(i)), c.m_Own[i] ? c.m_Own[i] : "") << "entry " << i;
		}
	}
}
