// Find and replace of face materials: the three match modes, the three scopes, the face restriction of the
// selected-faces scope and the counts.
#include "historytestsupport.h"
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/selection/meshmaterialreplace.h>

#include <map>
#include <string>
#include <vector>

TEST(SelectionMeshMaterials, MatchModesTestNamesWithoutCaseAndBuildTheNewName)
{
	struct Case_t
	{
		const char* m_pszName;
		const char* m_pszSearch;
		int m_nMode;
		const char* m_pszExpected; // null: no match
	};
	const Case_t cases[] = {
		{"walls/brick_red", "brick", MESH_MATERIAL_MATCH_REPLACE_TEXT, "walls/stone_red"},
		{"walls/brick_red", "BRICK", MESH_MATERIAL_MATCH_REPLACE_TEXT, "walls/stone_red"},
		// Only the first occurrence is replaced.
		{"brick/brick_red", "brick", MESH_MATERIAL_MATCH_REPLACE_TEXT, "stone/brick_red"},
		{"walls/brick_red", "brick", MESH_MATERIAL_MATCH_CONTAINS, "stone"},
		{"walls/brick_red", "brick", MESH_MATERIAL_MATCH_EQUAL, nullptr},
		{"walls/brick_red", "WALLS/BRICK_RED", MESH_MATERIAL_MATCH_EQUAL, "stone"},
		{"walls/plaster", "brick", MESH_MATERIAL_MATCH_CONTAINS, nullptr},
		{"walls/plaster", "brick", MESH_MATERIAL_MATCH_REPLACE_TEXT, nullptr},
		{"walls/brick_red", "brick", 3, nullptr},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(std::string(c.m_pszName) + " / " + c.m_pszSearch + " / mode " + std::to_string(c.m_nMode));
		CUtlString newName;
		const bool matched = MatchMeshMaterialName(c.m_pszName, c.m_pszSearch, "stone", c.m_nMode, newName);
		EXPECT_EQ(matched, c.m_pszExpected != nullptr);
		if (c.m_pszExpected)
		{
			EXPECT_STREQ(newName.Get(), c.m_pszExpected);
		}
	}
}

namespace
{
// Faces of the mesh whose material is the given name.
int CountFacesWithMaterial(const CMapMesh* node, const char* material)
{
	const CDravikPolyMesh& mesh = node->GetMesh();
	const int index = mesh.FindMaterial(material);
	if (index < 0)
		return 0;
	PolygonMeshHandleList_t faces;
	mesh.GetFacesWithMaterial(index, faces);
	return faces.Count();
}
} // namespace

class SelectionMeshMaterialsDocTest : public MapMeshDocTest
{
protected:
	// A box with brick on its first two faces and plaster on the rest.
	CMapMesh* AddBrickBox(const char* name)
	{
		CMapMesh* node = NewMesh(name);
		CDravikPolyMesh& mesh = node->GetMesh();
		const DravikMeshTest::Built_t built = DravikMeshTest::Box(mesh);
		mesh.AssignMaterialToFaces(built.m_Faces.data(), 6, "walls/plaster");
		mesh.AssignMaterialToFaces(built.m_Faces.data(), 2, "walls/brick_red");
		m_Faces[node] = built.m_Faces;
		m_pDoc->AddObject(node);
		return node;
	}
	std::map<CMapMesh*, std::vector<FaceHandle_t>> m_Faces;
};

TEST_F(SelectionMeshMaterialsDocTest, VisibleScopeChangesEveryMatchingFaceOfVisibleMeshes)
{
	NewDocument();
	CMapMesh* a = AddBrickBox("a");
	CMapMesh* b = AddBrickBox("b");
	int meshes = -1, faces = -1;
	ReplaceMeshMaterials(*m_pDoc, "brick", "stone", MESH_MATERIAL_MATCH_REPLACE_TEXT, MESH_MATERIAL_SCOPE_VISIBLE, false,
		nullptr, &meshes, &faces);

	EXPECT_EQ(meshes, 2);
	EXPECT_EQ(faces, 4);
	for (CMapMesh* node : {a, b})
	{
		EXPECT_EQ(CountFacesWithMaterial(node, "walls/stone_red"), 2);
		EXPECT_EQ(CountFacesWithMaterial(node, "walls/brick_red"), 0);
		EXPECT_EQ(CountFacesWithMaterial(node, "walls/plaster"), 4);
	}
}

TEST_F(SelectionMeshMaterialsDocTest, AHiddenMeshChangesOnlyWithTheWholeDocumentScope)
{
	NewDocument();
	CMapMesh* shown = AddBrickBox("shown");
	CMapMesh* hidden = AddBrickBox("hidden");
	hidden->SetVisible(false);
	ASSERT_FALSE(hidden->IsVisible());

	int meshes = -1, faces = -1;
	ReplaceMeshMaterials(*m_pDoc, "walls/brick_red", "walls/tile", MESH_MATERIAL_MATCH_EQUAL, MESH_MATERIAL_SCOPE_VISIBLE,
		false, nullptr, &meshes, &faces);
	EXPECT_EQ(meshes, 1);
	EXPECT_EQ(faces, 2);
	EXPECT_EQ(CountFacesWithMaterial(shown, "walls/tile"), 2);
	EXPECT_EQ(CountFacesWithMaterial(hidden, "walls/brick_red"), 2);

	ReplaceMeshMaterials(*m_pDoc, "walls/brick_red", "walls/tile", MESH_MATERIAL_MATCH_EQUAL, MESH_MATERIAL_SCOPE_ALL,
		false, nullptr, &meshes, &faces);
	EXPECT_EQ(meshes, 1);
	EXPECT_EQ(faces, 2);
	EXPECT_EQ(CountFacesWithMaterial(hidden, "walls/tile"), 2);
}

TEST_F(SelectionMeshMaterialsDocTest, SelectedFacesScopeTouchesOnlyTheSelectedFaces)
{
	NewDocument();
	CMapMesh* a = AddBrickBox("a");
	CMapMesh* b = AddBrickBox("b");

	// Nothing selected: nothing changes.
	int meshes = -1, faces = -1;
	ReplaceMeshMaterials(*m_pDoc, "brick", "stone", MESH_MATERIAL_MATCH_CONTAINS, MESH_MATERIAL_SCOPE_SELECTED_FACES,
		false, nullptr, &meshes, &faces);
	EXPECT_EQ(meshes, 0);
	EXPECT_EQ(faces, 0);
	EXPECT_EQ(CountFacesWithMaterial(a, "walls/brick_red"), 2);

	// One brick face and one plaster face of a selected: only the brick one changes; b is not selected.
	MeshMaterialReplaceRequest_t request;
	request.m_Search.Set("brick");
	request.m_Replacement.Set("stone");
	request.m_nMatchMode = MESH_MATERIAL_MATCH_CONTAINS;
	request.m_nScope = MESH_MATERIAL_SCOPE_SELECTED_FACES;
	request.m_pDoc = m_pDoc.get();
	request.m_SelectedMeshes.AddToTail(a);
	request.m_SelectedFaces.AddToTail(DravikMeshTest::List({m_Faces[a][1], m_Faces[a][4]}));
	ReplaceMaterialsOnMesh(request, a);
	ReplaceMaterialsOnMesh(request, b);

	EXPECT_EQ(request.m_nMeshesChanged, 1);
	EXPECT_EQ(request.m_nFacesChanged, 1);
	EXPECT_EQ(CountFacesWithMaterial(a, "stone"), 1);
	EXPECT_EQ(CountFacesWithMaterial(a, "walls/brick_red"), 1);
	EXPECT_EQ(CountFacesWithMaterial(b, "walls/brick_red"), 2);
	EXPECT_STREQ(a->GetMesh().GetFaceMaterialName(m_Faces[a][1]), "stone");
}

// The selected meshes of a request are found by hash; a mesh the caller appends after the first lookup is found too,
// and a mesh listed twice takes the faces of its first entry.
TEST_F(SelectionMeshMaterialsDocTest, SelectedMeshesAppendedBetweenMeshesAreFound)
{
	NewDocument();
	CMapMesh* a = AddBrickBox("a");
	CMapMesh* b = AddBrickBox("b");
	MeshMaterialReplaceRequest_t request;
	request.m_Search.Set("brick");
	request.m_Replacement.Set("stone");
	request.m_nMatchMode = MESH_MATERIAL_MATCH_CONTAINS;
	request.m_nScope = MESH_MATERIAL_SCOPE_SELECTED_FACES;
	request.m_pDoc = m_pDoc.get();
	request.m_SelectedMeshes.AddToTail(a);
	request.m_SelectedFaces.AddToTail(DravikMeshTest::List({m_Faces[a][1]}));
	request.m_SelectedMeshes.AddToTail(a);
	request.m_SelectedFaces.AddToTail(DravikMeshTest::List({m_Faces[a][1], m_Faces[a][4]}));
	EXPECT_EQ(request.FindSelectedMesh(b), -1);
	ReplaceMaterialsOnMesh(request, b);
	EXPECT_EQ(request.m_nMeshesChanged, 0);
	request.m_SelectedMeshes.AddToTail(b);
	request.m_SelectedFaces.AddToTail(DravikMeshTest::List({m_Faces[b][1]}));
	EXPECT_EQ(request.FindSelectedMesh(a), 0);
	EXPECT_EQ(request.FindSelectedMesh(b), 2);
	ReplaceMaterialsOnMesh(request, a);
	ReplaceMaterialsOnMesh(request, b);
	EXPECT_EQ(request.m_nMeshesChanged, 2);
	EXPECT_EQ(request.m_nFacesChanged, 2);
	EXPECT_EQ(CountFacesWithMaterial(a, "stone"), 1);
	EXPECT_EQ(CountFacesWithMaterial(b, "stone"), 1);
	EXPECT_STREQ(b->GetMesh().GetFaceMaterialName(m_Faces[b][1]), "stone");
}

TEST_F(SelectionMeshMaterialsDocTest, ANewNameThatMatchesAgainIsNotReplacedTwice)
{
	NewDocument();
	CMapMesh* a = AddBrickBox("a");
	int meshes = -1, faces = -1;
	// "brick" becomes "brickwork": the new material contains the search text too, but is met only once.
	ReplaceMeshMaterials(*m_pDoc, "brick", "brickwork", MESH_MATERIAL_MATCH_REPLACE_TEXT, MESH_MATERIAL_SCOPE_ALL, false,
		nullptr, &meshes, &faces);
	EXPECT_EQ(faces, 2);
	EXPECT_EQ(CountFacesWithMaterial(a, "walls/brickwork_red"), 2);
}

// A changed mesh is recorded with the document's history as any edited node is, children included; where that
// history does not record, the map is still marked changed so that the new materials are not left unsaved.
TEST_F(SelectionMeshMaterialsDocTest, AChangedMeshIsRecordedForUndoOrMarksTheMapChanged)
{
	for (const bool recording : {true, false})
	{
		SCOPED_TRACE(recording ? "recording" : "not recording");
		NewDocument(recording ? "materialsrecorded.zmap" : "materialsunrecorded.zmap");
		CMapMesh* box = AddBrickBox("box");
		CMapNode* child = AddNode("child", box);
		// A mesh without a matching material is not recorded.
		CMapMesh* plain = NewMesh("plain");
		const DravikMeshTest::Built_t built = DravikMeshTest::Box(plain->GetMesh());
		plain->GetMesh().AssignMaterialToFaces(built.m_Faces.data(), 6, "walls/plaster");
		m_pDoc->AddObject(plain);
		m_pDoc->Activate(recording ? 1 : 0);
		CHistory* history = m_pDoc->GetActiveHistoryForDocument();
		ASSERT_NE(history, nullptr);
		ASSERT_EQ(history->IsRecording(), recording);
		if (recording)
		{
			ASSERT_TRUE(history->BeginGroup("replace"));
		}
		const int groupsBefore = history->GetGroupCount();
		m_pDoc->ClearModified();

		int meshes = -1, faces = -1;
		ReplaceMeshMaterials(*m_pDoc, "brick", "stone", MESH_MATERIAL_MATCH_REPLACE_TEXT, MESH_MATERIAL_SCOPE_VISIBLE,
			false, nullptr, &meshes, &faces);
		EXPECT_EQ(meshes, 1);
		EXPECT_EQ(faces, 2);
		ExpectEditRecordedOrMapChanged(m_pDoc.get(), history, recording, groupsBefore, {box, child});
	}
}
