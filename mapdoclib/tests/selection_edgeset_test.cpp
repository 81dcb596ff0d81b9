// The edge selection of mesh nodes: its descriptions by shape, selection by mesh, and the stored form.
#include "mapmeshtestsupport.h"

#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/selection.h>

namespace
{
// Turns pairs of corner numbers into edge handles, in the order given. The lookup result is
// appended unchecked, so each pair must name two corners that share an edge of the box.
CUtlVector<EdgeHandle_t> Edges(const CDravikPolyMesh& mesh, const DravikMeshTest::Built_t& built,
	std::initializer_list<std::pair<int, int>> pairs)
{
	CUtlVector<EdgeHandle_t> out;
	for (const auto& [a, b] : pairs)
		out.AddToTail(mesh.FindEdgeBetweenVertices(built.m_Vertices[size_t(a)], built.m_Vertices[size_t(b)]));
	return out;
}
} // namespace

class SelectionEdgeSetTest : public MapMeshDocTest
{
};

TEST_F(SelectionEdgeSetTest, DescribesTheShapeOfTheSelection)
{
	NewDocument();
	CMapMesh* box = AddBox("box", Vector(0, 0, 0), Vector(1, 1, 1));
	CMapMesh* other = AddBox("other", Vector(5, 0, 0), Vector(6, 1, 1));
	// Corner i of the box is at (i & 1, i >> 1 & 1, i >> 2 & 1); rebuild the handles from positions.
	DravikMeshTest::Built_t built;
	PolygonMeshHandleList_t all;
	// The corner numbers used below are positions in this list, so they are right only as long as
	// the vertices come back in corner order, x changing fastest.
	box->GetMesh().GetTopology().GetAllVertices(all);
	for (const VertexHandle_t& v : all)
		built.m_Vertices.push_back(v);
	const CDravikPolyMesh& mesh = box->GetMesh();

	struct Case_t
	{
		const char* m_pszWhat;
		std::vector<std::pair<int, int>> m_Edges;
		const char* m_pszText;
	};
	// The suffix depends on how the edges join. 0-1-3 is a chain with two loose ends, 0-1-3-2-0
	// closes on itself, and three edges meeting at corner 0 branch. 0-1 and 6-7 share no corner,
	// so they get no suffix.
	const Case_t cases[] = {
		{"empty", {}, "0 edges"},
		{"one edge", {{0, 1}}, "1 edge"},
		{"open chain", {{0, 1}, {1, 3}}, "2 edges (list)"},
		{"bottom square", {{0, 1}, {1, 3}, {3, 2}, {2, 0}}, "4 edges (loop)"},
		{"three edges at a corner", {{0, 1}, {0, 2}, {0, 4}}, "3 edges (tree)"},
		{"two apart", {{0, 1}, {6, 7}}, "2 edges"},
	};
	CPolyEdgeSelectionSet set;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pszWhat);
		CUtlVector<EdgeHandle_t> edges;
		for (const auto& [a, b] : c.m_Edges)
			edges.AddToTail(mesh.FindEdgeBetweenVertices(built.m_Vertices[size_t(a)], built.m_Vertices[size_t(b)]));
		// One set serves every case and edges are added to it, so it must be emptied first or the
		// counts would pile up.
		set.RemoveAll();
		set.SelectEdgeHandles(box, edges, SELECTION_MODE_ADD);
		ASSERT_EQ(size_t(set.GetCount()), c.m_Edges.size());
		CUtlString text;
		set.Describe(&text);
		EXPECT_STREQ(text.Get(), c.m_pszText);
	}

	// A loop on one mesh and an edge on another read as plain edges.
	set.RemoveAll();
	// These four edges alone would read "4 edges (loop)". The fifth, on the other mesh, must
	// remove the suffix and leave the plain total.
	set.SelectEdgeHandles(box, Edges(mesh, built, {{0, 1}, {1, 3}, {3, 2}, {2, 0}}), SELECTION_MODE_ADD);
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(other);
	CPolyEdgeSelectionSet otherEdges;
	otherEdges.SelectObjects(nodes, SELECTION_MODE_REPLACE);
	EXPECT_EQ(otherEdges.GetCount(), 12);
	CUtlVector<EdgeHandle_t> one;
	one.AddToTail(otherEdges.GetItem(0).m_hComponent);
	set.SelectEdgeHandles(other, one, SELECTION_MODE_ADD);
	CUtlString text;
	set.Describe(&text);
	EXPECT_STREQ(text.Get(), "5 edges");
	// Ties the mode number to the set type: mode 4 of the document's selection is the edge set.
	EXPECT_EQ(*m_pDoc->GetSelection()->GetSelectionSetOfMode(4)->GetSelectionKind(), CPolyEdgeSelectionSet::s_nKind);
}

TEST_F(SelectionEdgeSetTest, StoredFormWritesEachEdgeWithItsMesh)
{
	NewDocument();
	CMapMesh* box = AddBox("box", Vector(0, 0, 0), Vector(1, 1, 1));
	CPolyEdgeSelectionSet set;
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(box);
	set.SelectObjects(nodes, SELECTION_MODE_REPLACE);
	CUtlVector<CMeshEdge> two;
	// Picks items 0 and 5 so that the stored order can be checked: the second loaded item must be
	// the old item 5, not its neighbour in the full list.
	two.AddToTail(set.GetItem(0));
	two.AddToTail(set.GetItem(5));
	set.AssignItems(two);

	auto* element = static_cast<CEdgeSelectionSetDataElement*>(set.CreateDataElement(m_pDoc->GetFileId()));
	ASSERT_NE(element, nullptr);
	EXPECT_STREQ(element->GetName(), "edgeSelectionSetData");
	// The two arrays run in parallel: entry i of m_Meshes is the mesh that owns entry i of
	// m_Edges, so a mesh is repeated for each of its edges.
	ASSERT_EQ(element->m_Edges.Count(), 2);
	EXPECT_EQ(element->m_Meshes[0], box->GetHandle());
	EXPECT_EQ(element->m_Meshes[1], box->GetHandle());

	// The created set belongs to the caller, so a unique_ptr takes it at once.
	std::unique_ptr<ISelectionSet> loaded(element->CreateSelectionSet());
	auto* edges = static_cast<CPolyEdgeSelectionSet*>(loaded.get());
	ASSERT_EQ(edges->GetCount(), 2);
	EXPECT_TRUE(edges->GetItem(1).IsValid());
	EXPECT_EQ(edges->GetItem(1).m_hComponent, two[1].m_hComponent);

	// Three edges and two meshes: the loaded set stays as it was.
	element->m_Edges.AddToTail(element->m_Edges[0]);
	edges->LoadFromDataElement(element);
	// The count alone shows that the mismatched lists were refused as a whole: neither the third
	// edge nor a partial load got in.
	EXPECT_EQ(edges->GetCount(), 2);
	// An empty selection writes empty arrays; loading them empties the set.
	CPolyEdgeSelectionSet empty;
	auto* none = static_cast<CEdgeSelectionSetDataElement*>(empty.CreateDataElement(m_pDoc->GetFileId()));
	// An empty selection still gives an element rather than null, which is what lets the load
	// below tell "store nothing" from a failure.
	ASSERT_NE(none, nullptr);
	EXPECT_EQ(none->m_Edges.Count(), 0);
	edges->LoadFromDataElement(none);
	EXPECT_EQ(edges->GetCount(), 0);
}
