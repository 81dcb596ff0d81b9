// The face selection of mesh nodes: selecting by mesh and by handle, growing and shrinking, hiding, the stored form,
// and the quick-hidden faces a mesh merge keeps.
#include "historytestsupport.h"
#include "mapmeshtestsupport.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/selection/meshmerge.h>
#include <mapdoclib/selection/meshmaterialreplace.h>
#include <mapdoclib/selection/meshtransformationbaseline.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/selection.h>

#include <string>
#include <vector>

namespace
{
// A 3 x 3 grid of unit quads; face (x, y) is index y * 3 + x.
DravikMeshTest::Built_t FillGrid3(CMapMesh* node)
{
	// Points are pushed row by row, so the point at (x, y) has index y * 4 + x. A row holds one
	// more point than it has quads, hence 4 here against 3 in the face index.
	std::vector<Vector> p;
	for (int y = 0; y < 4; ++y)
	{
		for (int x = 0; x < 4; ++x)
			p.push_back(Vector(float(x), float(y), 0.0f));
	}
	std::vector<std::vector<int>> faces;
	for (int y = 0; y < 3; ++y)
	{
		// The corners run round the quad, counter-clockwise seen from +z. Face 4, at (1, 1), takes
		// points 5, 6, 10 and 9. Swapping the last two would give a crossed quad.
		for (int x = 0; x < 3; ++x)
			faces.push_back({y * 4 + x, y * 4 + x + 1, (y + 1) * 4 + x + 1, (y + 1) * 4 + x});
	}
	DravikMeshTest::Built_t built = DravikMeshTest::Build(node->GetMesh(), p, faces);
	// Every face starts with the same material, which is what the material replacement test
	// searches for and later finds untouched on the faces outside the selection.
	node->GetMesh().AssignMaterialToFaces(built.m_Faces.data(), int(built.m_Faces.size()), "materials/dev/a.zmat");
	return built;
}

// Turns the selected items back into grid indices. The result is sorted, so comparisons ignore the
// order of selection, but a face held twice shows up twice. An item that matches no built face
// adds nothing, so a foreign or stale item can only be noticed through the set's own count.
std::vector<int> SelectedFaceIndices(const CPolyFaceSelectionSet& set, const DravikMeshTest::Built_t& built)
{
	std::vector<int> out;
	for (const CMeshFace& item : set.GetItems())
	{
		for (size_t i = 0; i < built.m_Faces.size(); ++i)
		{
			if (built.m_Faces[i] == item.m_hComponent)
				out.push_back(int(i));
		}
	}
	std::sort(out.begin(), out.end());
	return out;
}

// Keeps the order given. The indices are not checked, so each must be below the number of built
// faces.
PolygonMeshHandleList_t Faces(const DravikMeshTest::Built_t& built, std::initializer_list<int> indices)
{
	PolygonMeshHandleList_t out;
	for (int i : indices)
		out.AddToTail(built.m_Faces[size_t(i)]);
	return out;
}
} // namespace

TEST(SelectionFaceSet, DescribesItsCountAndKind)
{
	CPolyFaceSelectionSet set;
	EXPECT_EQ(*set.GetSelectionKind(), int(MakeStringToken("CPolyFaceSelectionSet").GetHashCode()));
	EXPECT_STREQ(set.GetKindName(), "Mesh Faces");
	EXPECT_EQ(set.GetElementType(), SELECTION_ELEMENT_FACES);
	struct Case_t
	{
		int m_nCount;
		const char* m_pszText;
	};
	const Case_t cases[] = {{0, "0 faces"}, {1, "1 face"}, {3, "3 faces"}};
	for (const Case_t& c : cases)
	{
		CUtlVector<CMeshFace> items;
		for (int i = 0; i < c.m_nCount; ++i)
		{
			ComponentHandleWithListPointer_t h;
			// Each item gets its own handle value, so the items differ although all have a null
			// node. Only their number matters for the text.
			h.m_nHandle = uint32(i);
			items.AddToTail(CMeshFace(nullptr, h));
		}
		// The cases share one set, so this call has to replace the items. If it appended, the last
		// case would describe 1 + 3 = 4 faces.
		set.AssignItems(items);
		CUtlString text;
		set.Describe(&text);
		EXPECT_STREQ(text.Get(), c.m_pszText);
	}
}

// Adds 3 x 3 grids to a real document, which selecting by visibility, hiding, storing and merging
// work on. Each test calls NewDocument before AddGrid, as AddGrid uses m_pDoc.
class SelectionFaceSetDocTest : public MapMeshDocTest
{
protected:
	// Fills built with the handles of the new node's mesh. They stay good after the node joins the
	// document, and the tests name faces through them from then on.
	CMapMesh* AddGrid(const char* name, DravikMeshTest::Built_t* built)
	{
		CMapMesh* node = NewMesh(name);
		*built = FillGrid3(node);
		m_pDoc->AddObject(node);
		return node;
	}
};

TEST_F(SelectionFaceSetDocTest, SelectsLiveVisibleFacesOfVisibleMeshes)
{
	NewDocument();
	DravikMeshTest::Built_t built;
	CMapMesh* mesh = AddGrid("grid", &built);
	SetFaceFlags(mesh->GetMesh(), &built.m_Faces[4], 1, 2, true); // the middle face is hidden

	CPolyFaceSelectionSet set;
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(mesh);
	EXPECT_TRUE(set.SelectObjects(nodes, SELECTION_MODE_REPLACE));
	EXPECT_EQ(SelectedFaceIndices(set, built), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8}));

	// By handle: a stale handle is skipped, a hidden face only when hidden faces are included.
	FaceHandle_t stale = built.m_Faces[0];
	// Adding 1 << 22 leaves the low 22 bits alone, so the handle still points at the place of face
	// 0 but no longer matches the serial of the face living there.
	stale.m_nHandle += 1u << 22; // another serial
	PolygonMeshHandleList_t handles = Faces(built, {4, 8});
	handles.AddToTail(stale);
	EXPECT_TRUE(set.SelectFaceHandles(mesh, handles, SELECTION_MODE_REPLACE, false));
	// Of 4, 8 and the stale handle only 8 is left: 4 is hidden and the last argument was false.
	EXPECT_EQ(SelectedFaceIndices(set, built), (std::vector<int>{8}));
	EXPECT_TRUE(set.SelectFaceHandles(mesh, handles, SELECTION_MODE_ADD, true));
	// Face 8 was selected already and is not added a second time, or the list would read 4, 8, 8.
	// The stale handle stays out even with hidden faces included.
	EXPECT_EQ(SelectedFaceIndices(set, built), (std::vector<int>{4, 8}));
	// Mode 5 with everything already selected changes nothing.
	EXPECT_FALSE(set.SelectFaceHandles(mesh, Faces(built, {4}), SELECTION_MODE_REPLACE_UNLESS_SELECTED, true));
	EXPECT_EQ(set.GetCount(), 2);

	// A hidden mesh takes no part.
	mesh->SetVisible(false);
	// The last argument lets in hidden faces of a visible mesh. It does not let in a hidden mesh,
	// so even the visible face 0 is refused.
	EXPECT_FALSE(set.SelectFaceHandles(mesh, Faces(built, {0}), SELECTION_MODE_ADD, true));
	EXPECT_EQ(set.GetCount(), 2);
}

TEST_F(SelectionFaceSetDocTest, GrowsAroundVerticesAndShrinksFromTheBorder)
{
	NewDocument();
	DravikMeshTest::Built_t built;
	CMapMesh* mesh = AddGrid("grid", &built);
	CPolyFaceSelectionSet set;

	set.SelectFaceHandles(mesh, Faces(built, {0}), SELECTION_MODE_REPLACE, false);
	set.GrowSelection();
	// Growth goes through shared vertices, not just shared edges. Face 0 has point 5 in common
	// with faces 1, 3 and 4, so the diagonal neighbour 4 comes in as well.
	EXPECT_EQ(SelectedFaceIndices(set, built), (std::vector<int>{0, 1, 3, 4}));

	// Every face selected: the border ring goes, the middle stays.
	set.SelectObject(mesh, SELECTION_MODE_REPLACE);
	// No face is unselected here, so it is the open rim of the mesh that counts as the border.
	// Only face 4 has no corner on it.
	set.ShrinkSelection();
	EXPECT_EQ(SelectedFaceIndices(set, built), (std::vector<int>{4}));

	// A selection made only of border faces is left as it is.
	set.SelectFaceHandles(mesh, Faces(built, {0, 1}), SELECTION_MODE_REPLACE, false);
	set.ShrinkSelection();
	EXPECT_EQ(SelectedFaceIndices(set, built), (std::vector<int>{0, 1}));
}

TEST_F(SelectionFaceSetDocTest, HidingSetsTheFaceFlagsOfTheMode)
{
	NewDocument();
	DravikMeshTest::Built_t built;
	CMapMesh* mesh = AddGrid("grid", &built);
	CPolyFaceSelectionSet set;
	set.SelectFaceHandles(mesh, Faces(built, {2, 6}), SELECTION_MODE_REPLACE, false);

	EXPECT_FALSE(set.HideItems(nullptr, 1, false, false)); // no item in that world
	EXPECT_TRUE(set.HideItems(m_pDoc->GetWorld(), 4, false, false));
	// Mode 4 sets bit 1. The value being exactly 1 also shows that the refused call above set
	// nothing, since its mode 1 would have left bit 2.
	EXPECT_EQ(mesh->GetMesh().GetFaceFlags(built.m_Faces[2]), 1);
	// With bit 1 set neither face matches filter 4 any longer, while both still match filter 1,
	// whose bit 2 is clear. The count of 2 also shows that hiding with a false last argument keeps
	// the items selected.
	EXPECT_EQ(set.CountItemsMatchingFilter(4), 0);
	EXPECT_EQ(set.CountItemsMatchingFilter(1), 2);
	EXPECT_TRUE(set.HideItems(m_pDoc->GetWorld(), 1, false, true));
	// Mode 1 adds bit 2 to the bit 1 already there, giving 3. The modes add up and do not
	// overwrite each other.
	EXPECT_EQ(mesh->GetMesh().GetFaceFlags(built.m_Faces[6]), 3);
	// The last argument of HideItems was true this time, which empties the set after its faces are
	// hidden.
	EXPECT_TRUE(set.IsEmpty());
}

// Hiding faces changes the mesh: it is recorded with the document's history as any edited node is, children
// included; where that history does not record, the map is still marked changed so that the hidden faces are saved.
TEST_F(SelectionFaceSetDocTest, HidingFacesRecordsTheMeshOrMarksTheMapChanged)
{
	for (const bool recording : {true, false})
	{
		SCOPED_TRACE(recording ? "recording" : "not recording");
		NewDocument(recording ? "hiderecorded.zmap" : "hideunrecorded.zmap");
		DravikMeshTest::Built_t built;
		CMapMesh* mesh = AddGrid("grid", &built);
		CMapNode* child = AddNode("child", mesh);
		CPolyFaceSelectionSet set;
		set.SelectFaceHandles(mesh, Faces(built, {2, 6}), SELECTION_MODE_REPLACE, false);
		// The argument decides whether the document's history records, and the assertions below
		// confirm it before the pass relies on it.
		m_pDoc->Activate(recording ? 1 : 0);
		CHistory* history = m_pDoc->GetActiveHistoryForDocument();
		ASSERT_NE(history, nullptr);
		ASSERT_EQ(history->IsRecording(), recording);
		if (recording)
		{
			ASSERT_TRUE(history->BeginGroup("hide"));
		}
		// Read after the group is opened, so that nothing BeginGroup does to the count is put down
		// to the hiding.
		const int groupsBefore = history->GetGroupCount();
		// Must come after all the setup. Adding the mesh and its child may mark the map changed,
		// and the pass without recording would then succeed even if HideItems marked nothing.
		m_pDoc->ClearModified();

		EXPECT_TRUE(set.HideItems(m_pDoc->GetWorld(), 1, false, false));
		EXPECT_EQ(mesh->GetMesh().GetFaceFlags(built.m_Faces[2]), 2);
		ExpectEditRecordedOrMapChanged(m_pDoc.get(), history, recording, groupsBefore, {mesh, child});
	}
}

TEST_F(SelectionFaceSetDocTest, StoredFormKeepsValidFacesAndLoadsWhatStillExists)
{
	NewDocument();
	DravikMeshTest::Built_t builtA, builtB;
	CMapMesh* a = AddGrid("a", &builtA);
	CMapMesh* b = AddGrid("b", &builtB);
	CPolyFaceSelectionSet set;
	set.SelectFaceHandles(a, Faces(builtA, {1, 5}), SELECTION_MODE_ADD, false);
	set.SelectFaceHandles(b, Faces(builtB, {7}), SELECTION_MODE_ADD, false);
	// A face deleted from the mesh is not written.
	CUtlVector<CMeshFace> items(set.GetItems());
	// SelectFaceHandles skips stale handles, so this one is put in through AssignItems. The set
	// then holds four items, of which three may be written.
	ComponentHandleWithListPointer_t gone = builtA.m_Faces[0];
	gone.m_nHandle += 1u << 22;
	items.AddToTail(CMeshFace(a, gone));
	set.AssignItems(items);

	auto* element = static_cast<CFaceSelectionSetDataElement*>(set.CreateDataElement(m_pDoc->GetFileId()));
	ASSERT_NE(element, nullptr);
	EXPECT_STREQ(element->GetName(), "faceSelectionSetData");
	// The two arrays run in parallel: entry i of m_Meshes is the mesh of entry i of m_Faces. A
	// mesh is therefore repeated for each of its faces, here a, a, b.
	ASSERT_EQ(element->m_Faces.Count(), 3);
	ASSERT_EQ(element->m_Meshes.Count(), 3);
	EXPECT_EQ(uint32(element->m_Faces[0]), builtA.m_Faces[1].m_nHandle);
	EXPECT_EQ(element->m_Meshes[0], a->GetHandle());
	EXPECT_EQ(element->m_Meshes[1], a->GetHandle());
	EXPECT_EQ(element->m_Meshes[2], b->GetHandle());

	std::unique_ptr<ISelectionSet> loaded(element->CreateSelectionSet());
	ASSERT_NE(loaded, nullptr);
	EXPECT_EQ(loaded->GetCount(), 3);
	auto* faces = static_cast<CPolyFaceSelectionSet*>(loaded.get());
	EXPECT_TRUE(faces->GetItem(0).IsValid());
	// The stored face is compared as a bare 32-bit value, so loading has to tie the handle to the
	// live mesh's list again.
	EXPECT_EQ(faces->GetItem(0).m_hComponent.m_pList, builtA.m_Faces[1].m_pList);

	// Unequal arrays load nothing: the set keeps its items.
	element->m_Meshes.RemoveMultipleFromTail(1);
	faces->LoadFromDataElement(element);
	EXPECT_EQ(faces->GetCount(), 3);

	// The entries of a deleted mesh are dropped.
	element->m_Meshes.AddToTail(b->GetHandle());
	// The arrays match in length again, so the next load is not refused. Its count of 2 tells the
	// outcomes apart: a refused load would leave 3 items, and one that appended would give 5.
	m_pDoc->RemoveObject(b, MAPDOC_REMOVE_DEFAULT);
	faces->LoadFromDataElement(element);
	EXPECT_EQ(faces->GetCount(), 2);
}

TEST_F(SelectionFaceSetDocTest, TheDocumentFaceSelectionLimitsMaterialReplacement)
{
	NewDocument();
	DravikMeshTest::Built_t built;
	CMapMesh* mesh = AddGrid("grid", &built);
	// The selected-faces scope reads the document's own set, so the faces must be selected in this
	// one. A local set would have no effect on the replacement.
	auto* set = dynamic_cast<CPolyFaceSelectionSet*>(m_pDoc->GetSelection()->GetSelectionSetOfMode(5));
	ASSERT_NE(set, nullptr);
	set->SelectFaceHandles(mesh, Faces(built, {3, 4}), SELECTION_MODE_REPLACE, false);

	// Starting at -1 keeps a count that was never written from passing as a result.
	int meshes = -1, faces = -1;
	ReplaceMeshMaterials(*m_pDoc, "dev/a", "dev/b", MESH_MATERIAL_MATCH_REPLACE_TEXT, MESH_MATERIAL_SCOPE_SELECTED_FACES,
		false, nullptr, &meshes, &faces);
	EXPECT_EQ(meshes, 1);
	EXPECT_EQ(faces, 2);
	// The search text is only part of the name: "dev/a" inside "materials/dev/a.zmat" becomes
	// "dev/b" and the rest is kept.
	EXPECT_STREQ(mesh->GetMesh().GetFaceMaterialName(built.m_Faces[4]), "materials/dev/b.zmat");
	EXPECT_STREQ(mesh->GetMesh().GetFaceMaterialName(built.m_Faces[0]), "materials/dev/a.zmat");
}

TEST_F(SelectionFaceSetDocTest, AMergedMeshKeepsItsQuickHiddenFacesRecorded)
{
	NewDocument();
	DravikMeshTest::Built_t builtA, builtB;
	CMapMesh* a = AddGrid("a", &builtA);
	CMapMesh* b = AddGrid("b", &builtB);
	// Each grid spans 0 to 3 in x, so b now lies at 10 to 13, clear of a.
	b->SetOrigin(Vector(10, 0, 0));
	SetFaceFlags(b->GetMesh(), &builtB.m_Faces[2], 1, 1, true);

	ASSERT_TRUE(MergeMeshInto(*m_pDoc, a, b, 0, true));
	CSelection* selection = m_pDoc->GetSelection();
	ASSERT_EQ(selection->GetQuickHiddenSets().Count(), 1);
	ISelectionSet* hidden = selection->GetQuickHiddenSets()[0];
	// The kind is checked before the static_cast below, which does no check of its own.
	EXPECT_EQ(*hidden->GetSelectionKind(), CPolyFaceSelectionSet::s_nKind);
	ASSERT_EQ(hidden->GetCount(), 1);
	const CMeshFace& face = static_cast<CPolyFaceSelectionSet*>(hidden)->GetItem(0);
	// The recorded face belongs to a, although it was hidden on b. The record has to follow the
	// face into the mesh that took it over.
	EXPECT_EQ(static_cast<CMapNode*>(face.m_pNode), static_cast<CMapNode*>(a));
	EXPECT_EQ(a->GetMesh().GetFaceFlags(face.m_hComponent) & 1, 1);
}

TEST_F(SelectionFaceSetDocTest, ABaselinePutsBackTheMeshesOfItsOwnSet)
{
	NewDocument();
	DravikMeshTest::Built_t builtA, builtB;
	CMapMesh* a = AddGrid("a", &builtA);
	CMapMesh* b = AddGrid("b", &builtB);
	CPolyFaceSelectionSet set;
	// Five faces over two meshes, b first.
	set.SelectFaceHandles(b, Faces(builtB, {0, 1}), SELECTION_MODE_ADD, false);
	set.SelectFaceHandles(a, Faces(builtA, {2, 3, 4}), SELECTION_MODE_ADD, false);
	const std::vector<Vector> beforeA = MapMeshTest::ParentSpacePositions(a);
	const std::vector<Vector> beforeB = MapMeshTest::ParentSpacePositions(b);
	set.SetPivot(Vector(1, 2, 3));
	// Taken after the pivot is set and before anything moves, as it has to hold both the pivot and
	// the positions to return to.
	std::unique_ptr<ITransformationBaseline> baseline(set.CreateTransformationBaseline());

	// The meshes move along different axes and the pivot changes too, so each has to be put back
	// for the checks below to hold.
	a->GetMesh().ApplyTransform(DravikMeshTest::Translation(Vector(5, 0, 0)));
	b->GetMesh().ApplyTransform(DravikMeshTest::Translation(Vector(0, 5, 0)));
	set.SetPivot(Vector(0, 0, 0));

	// Another set's baseline only sets the pivot.
	CPolyFaceSelectionSet other;
	// This runs while the meshes are still displaced. After the real restore, a would be in place
	// anyway and the check that it has not moved back would fail.
	other.RestoreTransformationBaseline(baseline.get());
	EXPECT_EQ(other.GetPivot()->z, 3.0f);
	EXPECT_NE(MapMeshTest::ParentSpacePositions(a)[0].x, beforeA[0].x);

	set.RestoreTransformationBaseline(baseline.get());
	MapMeshTest::ExpectAllNear(MapMeshTest::ParentSpacePositions(a), beforeA);
	MapMeshTest::ExpectAllNear(MapMeshTest::ParentSpacePositions(b), beforeB);
	EXPECT_EQ(set.GetPivot()->y, 2.0f);

	// An empty selection's baseline holds no meshes and restores only the pivot.
	CPolyFaceSelectionSet empty;
	std::unique_ptr<ITransformationBaseline> none(empty.CreateTransformationBaseline());
	EXPECT_EQ(static_cast<CMeshTransformationBaseline*>(none.get())->GetMeshCount(), 0);
}

TEST_F(SelectionFaceSetDocTest, NextInLoopContinuesAnOpenStripByTheSameStep)
{
	NewDocument();
	CMapMesh* strip = NewMesh("strip");
	DravikMeshTest::Built_t built = DravikMeshTest::QuadStrip(strip->GetMesh(), 6);
	strip->GetMesh().AssignMaterialToFaces(built.m_Faces.data(), 6, "materials/dev/a.zmat");
	m_pDoc->AddObject(strip);

	CUtlVector<FaceHandle_t> loop;
	// The edge is rung 3, vertices 6 and 7, between faces 2 and 3. The result is false for this
	// open strip, yet loop holds all six faces from one end to the other, so false does not mean
	// that nothing was found.
	EXPECT_FALSE(CPolyFaceSelectionSet::FindFaceLoop(strip->GetMesh(), built.m_Faces[2],
		strip->GetMesh().FindEdgeBetweenVertices(built.m_Vertices[6], built.m_Vertices[7]), loop));
	ASSERT_EQ(loop.Count(), 6);
	EXPECT_EQ(loop[0], built.m_Faces[0]);
	EXPECT_EQ(loop[5], built.m_Faces[5]);

	CPolyFaceSelectionSet set;
	// Two separate calls fix the order of the items, which gives the step its direction: from 0 to
	// 2 is +2, so the next face is 4.
	set.SelectFaceHandles(strip, Faces(built, {0}), SELECTION_MODE_ADD, false);
	set.SelectFaceHandles(strip, Faces(built, {2}), SELECTION_MODE_ADD, false);
	set.SelectNextInLoop();
	EXPECT_EQ(SelectedFaceIndices(set, built), (std::vector<int>{0, 2, 4}));
	// The next step would be face 6, past the end: nothing is added.
	set.SelectNextInLoop();
	EXPECT_EQ(SelectedFaceIndices(set, built), (std::vector<int>{0, 2, 4}));
}
