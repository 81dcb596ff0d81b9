// The vertex selection of mesh nodes: selection by mesh, growing, shrinking, connected vertices, per-vertex
// transforms, bounds and the stored form.
#include "componentselectiontestsupport.h"

#include <mapdoclib/selection/polyvertexselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mathlib/vmatrix.h>

#include <cmath>

using ComponentSelectionTest::TranslationVMatrix;

namespace
{
CUtlVector<VertexHandle_t> Vertices(const DravikMeshTest::Built_t& built, std::initializer_list<int> indices)
{
	CUtlVector<VertexHandle_t> out;
	for (int i : indices)
		out.AddToTail(built.m_Vertices[size_t(i)]);
	return out;
}

std::vector<int> Selected(const CPolyVertexSelectionSet& set, const DravikMeshTest::Built_t& built)
{
	std::vector<int> out;
	for (const CMeshVertex& item : set.GetItems())
	{
		for (size_t i = 0; i < built.m_Vertices.size(); ++i)
		{
			if (built.m_Vertices[i] == item.m_hComponent)
				out.push_back(int(i));
		}
	}
	std::sort(out.begin(), out.end());
	return out;
}
} // namespace

class SelectionVertexSetTest : public MapMeshDocTest
{
protected:
	CMapMesh* AddStrip(int quads, DravikMeshTest::Built_t* built)
	{
		CMapMesh* node = NewMesh("strip");
		*built = DravikMeshTest::QuadStrip(node->GetMesh(), quads);
		m_pDoc->AddObject(node);
		return node;
	}
};

TEST_F(SelectionVertexSetTest, KindDescriptionAndDocumentMode)
{
	NewDocument();
	CPolyVertexSelectionSet set;
	EXPECT_STREQ(set.GetKindName(), "Mesh Vertices");
	EXPECT_EQ(set.GetElementType(), SELECTION_ELEMENT_VERTICES);
	CUtlString text;
	set.Describe(&text);
	EXPECT_STREQ(text.Get(), "0 vertices");
	DravikMeshTest::Built_t built;
	CMapMesh* mesh = AddStrip(1, &built);
	set.SelectVertexHandles(mesh, Vertices(built, {0}), SELECTION_MODE_ADD);
	set.Describe(&text);
	EXPECT_STREQ(text.Get(), "1 vertex");
	EXPECT_EQ(*m_pDoc->GetSelection()->GetSelectionSetOfMode(3)->GetSelectionKind(), CPolyVertexSelectionSet::s_nKind);
}

TEST_F(SelectionVertexSetTest, GrowShrinkAndConnectedFollowTheEdges)
{
	NewDocument();
	DravikMeshTest::Built_t built;
	// Vertex 2i at (i, 0), 2i + 1 at (i, 1).
	CMapMesh* mesh = AddStrip(3, &built);
	CPolyVertexSelectionSet set;
	set.SelectVertexHandles(mesh, Vertices(built, {0}), SELECTION_MODE_REPLACE);
	set.GrowSelection();
	EXPECT_EQ(Selected(set, built), (std::vector<int>{0, 1, 2}));
	set.GrowSelection();
	EXPECT_EQ(Selected(set, built), (std::vector<int>{0, 1, 2, 3, 4}));

	// One vertex alone, or a selection whose every vertex has an unselected neighbour, stays.
	set.SelectVertexHandles(mesh, Vertices(built, {4}), SELECTION_MODE_REPLACE);
	set.ShrinkSelection();
	EXPECT_EQ(Selected(set, built), (std::vector<int>{4}));
	// The first two columns: the second column borders the unselected third, the first does not.
	set.SelectVertexHandles(mesh, Vertices(built, {0, 1, 2, 3}), SELECTION_MODE_REPLACE);
	set.ShrinkSelection();
	EXPECT_EQ(Selected(set, built), (std::vector<int>{0, 1}));

	set.SelectVertexHandles(mesh, Vertices(built, {7}), SELECTION_MODE_REPLACE);
	set.SelectConnected();
	EXPECT_EQ(set.GetCount(), 8);
}

TEST_F(SelectionVertexSetTest, PerVertexMatricesMoveOnlyTheVerticesThatHaveOne)
{
	NewDocument();
	DravikMeshTest::Built_t built;
	CMapMesh* mesh = AddStrip(1, &built);
	CPolyVertexSelectionSet set;
	set.SelectVertexHandles(mesh, Vertices(built, {0, 1, 2}), SELECTION_MODE_REPLACE);

	// Two matrices for three items: the third vertex has none and stays where it is.
	CUtlVector<VMatrix> matrices;
	matrices.AddToTail(TranslationVMatrix(Vector(0, 0, 1)));
	matrices.AddToTail(TranslationVMatrix(Vector(0, 0, 2)));
	set.TransformItemsEach(matrices, 0);
	const CDravikPolyMesh& polyMesh = mesh->GetMesh();
	MapMeshTest::ExpectNear(DravikMeshTest::Position(polyMesh, built.m_Vertices[0]), Vector(0, 0, 1));
	MapMeshTest::ExpectNear(DravikMeshTest::Position(polyMesh, built.m_Vertices[1]), Vector(0, 1, 2));
	MapMeshTest::ExpectNear(DravikMeshTest::Position(polyMesh, built.m_Vertices[2]), Vector(1, 0, 0));
	MapMeshTest::ExpectNear(DravikMeshTest::Position(polyMesh, built.m_Vertices[3]), Vector(1, 1, 0));
}

TEST_F(SelectionVertexSetTest, BoundsWidenTheBoxTheCallerPasses)
{
	NewDocument();
	DravikMeshTest::Built_t built;
	CMapMesh* mesh = AddStrip(2, &built);
	mesh->SetOrigin(Vector(10, 0, 0));
	CPolyVertexSelectionSet set;
	set.SelectVertexHandles(mesh, Vertices(built, {0, 3}), SELECTION_MODE_REPLACE);
	Vector mins(-5, 0, 0), maxs(0, 0, 7);
	set.GetBounds(nullptr, &mins, &maxs);
	MapMeshTest::ExpectNear(mins, Vector(-5, 0, 0));
	MapMeshTest::ExpectNear(maxs, Vector(11, 1, 7));
	Vector pivot;
	set.GetDefaultPivot(&pivot);
	MapMeshTest::ExpectNear(pivot, Vector(10.5f, 0.5f, 0));
}

TEST_F(SelectionVertexSetTest, StoredFormRoundTripsAndIgnoresUnequalArrays)
{
	NewDocument();
	DravikMeshTest::Built_t built;
	CMapMesh* mesh = AddStrip(1, &built);
	CPolyVertexSelectionSet set;
	set.SelectVertexHandles(mesh, Vertices(built, {3, 1}), SELECTION_MODE_REPLACE);
	auto* element = static_cast<CVertexSelectionSetDataElement*>(set.CreateDataElement(m_pDoc->GetFileId()));
	ASSERT_NE(element, nullptr);
	EXPECT_STREQ(element->GetName(), "vertexSelectionSetData");
	ASSERT_EQ(element->m_Vertices.Count(), 2);
	EXPECT_EQ(uint32(element->m_Vertices[0]), built.m_Vertices[3].m_nHandle);
	EXPECT_EQ(element->m_Meshes[1], mesh->GetHandle());

	std::unique_ptr<ISelectionSet> loaded(element->CreateSelectionSet());
	auto* vertices = static_cast<CPolyVertexSelectionSet*>(loaded.get());
	ASSERT_EQ(vertices->GetCount(), 2);
	EXPECT_TRUE(vertices->GetItem(0).IsValid());
	EXPECT_EQ(vertices->GetItem(1).m_hComponent, built.m_Vertices[1]);

	element->m_Vertices.AddToTail(0);
	vertices->SelectVertexHandles(mesh, Vertices(built, {0}), SELECTION_MODE_REPLACE);
	vertices->LoadFromDataElement(element);
	EXPECT_EQ(Selected(*vertices, built), (std::vector<int>{0}));
}

TEST_F(SelectionVertexSetTest, NextInLoopRepeatsTheStepAlongAClosedLoop)
{
	NewDocument();
	// A tube of two bands of eight quads; vertex r * 8 + k lies on ring r. The middle ring is a closed loop of 8.
	CMapMesh* tube = NewMesh("tube");
	std::vector<Vector> p;
	for (int r = 0; r < 3; ++r)
	{
		for (int k = 0; k < 8; ++k)
		{
			const float angle = float(k) * 0.785398f;
			p.push_back(Vector(std::cos(angle), std::sin(angle), float(r)));
		}
	}
	std::vector<std::vector<int>> faces;
	for (int r = 0; r < 2; ++r)
	{
		for (int k = 0; k < 8; ++k)
			faces.push_back({r * 8 + k, r * 8 + (k + 1) % 8, (r + 1) * 8 + (k + 1) % 8, (r + 1) * 8 + k});
	}
	const DravikMeshTest::Built_t built = DravikMeshTest::Build(tube->GetMesh(), p, faces);
	m_pDoc->AddObject(tube);

	struct Case_t
	{
		int m_nB, m_nExpected;
	};
	// A at ring index 0; B at 3 gives 6 (2 * 3), B at 5 gives 2 (2 * 5 - 8); either way round the loop.
	for (const Case_t& c : {Case_t{3, 6}, Case_t{5, 2}})
	{
		CPolyVertexSelectionSet set;
		set.SelectVertexHandles(tube, Vertices(built, {8}), SELECTION_MODE_ADD);
		set.SelectVertexHandles(tube, Vertices(built, {8 + c.m_nB}), SELECTION_MODE_ADD);
		set.SelectNextInLoop();
		EXPECT_EQ(Selected(set, built), (std::vector<int>{8, 8 + std::min(c.m_nB, c.m_nExpected), 8 + std::max(c.m_nB, c.m_nExpected)}))
			<< "B at " << c.m_nB;
	}

	// Fewer than two items: nothing.
	CPolyVertexSelectionSet one;
	one.SelectVertexHandles(tube, Vertices(built, {8}), SELECTION_MODE_ADD);
	one.SelectNextInLoop();
	EXPECT_EQ(one.GetCount(), 1);
}

// Two triangles that meet only at vertex 0 (a vertex with two separate fans of faces, on the border of both):
// the walks reach across the shared vertex to both fans.
TEST_F(SelectionVertexSetTest, WalksReachBothFansOfAVertexWhereTwoPiecesMeet)
{
	NewDocument();
	CMapMesh* mesh = NewMesh("bowtie");
	const std::vector<Vector> p = {Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(-1, 0, 0),
		Vector(-1, -1, 0)};
	const DravikMeshTest::Built_t built = DravikMeshTest::Build(mesh->GetMesh(), p, {{0, 1, 2}, {0, 3, 4}});
	m_pDoc->AddObject(mesh);
	ASSERT_EQ(built.m_Faces.size(), 2u);

	CPolyVertexSelectionSet set;
	set.SelectVertexHandles(mesh, Vertices(built, {0}), SELECTION_MODE_REPLACE);
	set.GrowSelection();
	EXPECT_EQ(Selected(set, built), (std::vector<int>{0, 1, 2, 3, 4}));

	set.SelectVertexHandles(mesh, Vertices(built, {1}), SELECTION_MODE_REPLACE);
	set.SelectConnected();
	EXPECT_EQ(Selected(set, built), (std::vector<int>{0, 1, 2, 3, 4}));

	// Every vertex but 4: the shared vertex and 3 border the unselected 4, the other fan's vertices do not.
	set.SelectVertexHandles(mesh, Vertices(built, {0, 1, 2, 3}), SELECTION_MODE_REPLACE);
	set.ShrinkSelection();
	EXPECT_EQ(Selected(set, built), (std::vector<int>{1, 2}));
}

// Undo of a selection change: the saved state brings back the items in their order and the pivot as it was, even
// on the document's own set, whose replacement of the items recentres the pivot first.
TEST_F(SelectionVertexSetTest, SavedStateRestoresItemsInOrderAndTheSavedPivot)
{
	NewDocument();
	DravikMeshTest::Built_t built;
	CMapMesh* mesh = AddStrip(3, &built);
	auto* set = static_cast<CPolyVertexSelectionSet*>(m_pDoc->GetSelection()->GetSelectionSetOfMode(3));
	ASSERT_NE(set, nullptr);
	set->SelectVertexHandles(mesh, Vertices(built, {5, 0, 3}), SELECTION_MODE_REPLACE);
	const Vector pivot(7.0f, -2.0f, 0.5f);
	set->SetPivot(pivot);
	ISelectionState* state = set->CreateSelectionState();
	ASSERT_NE(state, nullptr);

	set->SelectVertexHandles(mesh, Vertices(built, {7}), SELECTION_MODE_REPLACE);
	set->RestoreSelectionState(nullptr); // nothing to restore
	ASSERT_EQ(set->GetCount(), 1);

	set->RestoreSelectionState(state);
	ASSERT_EQ(set->GetCount(), 3);
	EXPECT_EQ(set->GetItem(0).m_hComponent, built.m_Vertices[5]);
	EXPECT_EQ(set->GetItem(1).m_hComponent, built.m_Vertices[0]);
	EXPECT_EQ(set->GetItem(2).m_hComponent, built.m_Vertices[3]);
	EXPECT_EQ(*set->GetPivot(), pivot);
	delete state;
}
