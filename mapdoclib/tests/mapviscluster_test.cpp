// Vis clusters and vis data: identity, the table kept with the children, highlight following selection, colours and
// draw styles, picking, and the segments joining two selected clusters. The tests fill the nodes as a loader would.
#include "docrenderview.h"
#include "mapdoctestsupport.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/instances/mapviscluster.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolmatsysutils.h>
#include <toolrenderutils/toolrendercontext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Builds a fresh document with a render view on it for each test, then fills it with vis data and
// unit-box clusters through small helpers. The order matters: the vis data gets its cluster count
// before clusters join it, and a cluster gets its index before it is added, because joining is
// what files it in the parent's table. From there the tests change selection, visibility bits or
// geometry. They read the outcome from the parent's table and highlight set, the view's dirty
// bits, the recorded draw lists or the hit lists. A cluster that is never added to the document is
// destroyed by hand through its handle.
class MapVisClusterTest : public MapDocTest
{
protected:
	// The base set-up runs first, and the view comes last because it is built on the document that
	// NewDocument leaves in m_pDoc.
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument("vis.zmap");
		m_pView = std::make_unique<CDocumentRenderView>(m_pDoc.get());
	}
	void TearDown() override
	{
		// The view goes before the base tears down, since it was built on a raw pointer to the
		// document.
		m_pView.reset();
		MapDocTest::TearDown();
	}

	// The count fixes which indices the table accepts: with a count of 3, clusters 0 to 2 get a
	// slot. The null parent puts the vis data directly below the world.
	CMapVisData* AddVisData(int32 clusterCount)
	{
		auto* visData = static_cast<CMapVisData*>(CreateMapVisData(m_pDoc->GetFileId(), "vis", __FILE__, __LINE__));
		EXPECT_NE(visData, nullptr);
		visData->SetClusterCount(clusterCount);
		m_pDoc->AddObject(visData, nullptr);
		return visData;
	}
	// A cluster of one unit box at (x, 0, 0) .. (x + 1, 1, 1).
	CMapVisCluster* MakeCluster(int32 index, float x)
	{
		auto* cluster = static_cast<CMapVisCluster*>(
			CreateMapVisCluster(m_pDoc->GetFileId(), ("cluster" + std::to_string(index)).c_str(), __FILE__, __LINE__));
		EXPECT_NE(cluster, nullptr);
		// The index must be in place before the cluster is added to a vis data, which reads it on
		// arrival to choose the slot.
		cluster->SetClusterIndex(index);
		// Bounds and boxes are set separately and nothing here derives one from the other. The
		// picking tests rely on this by widening the bounds past the boxes.
		cluster->SetBounds(Vector(x, 0, 0), Vector(x + 1, 1, 1));
		cluster->AddBox(Vector(x, 0, 0), Vector(x + 1, 1, 1));
		return cluster;
	}
	CMapVisCluster* AddCluster(CMapVisData* visData, int32 index, float x)
	{
		CMapVisCluster* cluster = MakeCluster(index, x);
		m_pDoc->AddObject(cluster, visData);
		return cluster;
	}
	// Looks at the lowest dirty bit alone, so a node marked for some other reason does not count
	// as needing a redraw.
	bool IsRenderDirty(CMapNode* node) const { return (m_pView->DirtyBits(node->GetToolRenderable()) & 1) != 0; }
	// Draws every marked node, which leaves the nodes clean.
	void ClearRenderDirty(std::initializer_list<CMapNode*> nodes)
	{
		// One update serves the whole view. The loop then demands that every bit is clear, not
		// just the one IsRenderDirty reads, so that later marks come from the step under test.
		m_pView->Update();
		for (CMapNode* node : nodes)
			EXPECT_EQ(m_pView->DirtyBits(node->GetToolRenderable()), 0u);
	}
	// Keeps the order of the list, so comparing the result checks the sequence as well as the
	// members.
	static std::vector<int32> Indices(const CUtlVector<CMapVisCluster*>& clusters)
	{
		std::vector<int32> out;
		for (const CMapVisCluster* cluster : clusters)
			out.push_back(cluster->GetClusterIndex());
		return out;
	}

	std::unique_ptr<CDocumentRenderView> m_pView;
};

struct ClusterColorCase_t
{
	int32 m_nIndex;
	// Passed on as it stands, so a case may lie outside 0 to 255 to exercise the clamp.
	int32 m_nOpacity;
	Color m_Expected;
};
} // namespace

// Expected values worked out apart from the code (MurmurHash2 of the index bytes, seed 0x3501A674).
TEST(MapVisClusterColor, HashOfTheIndexSpreadOverTheMiddleOfEachChannelWithTheOpacityClamped)
{
	// Index 7 appears three times with the same red, green and blue: the opacity reaches the alpha
	// alone, where 300 becomes 255 and -5 becomes 0.
	const ClusterColorCase_t cases[] = {
		{0, 32, Color(61, 198, 58, 32)},
		{1, 32, Color(183, 86, 171, 32)},
		{7, 32, Color(180, 187, 90, 32)},
		{-1, 32, Color(173, 144, 60, 32)},
		{1000, 32, Color(184, 63, 109, 32)},
		{7, 300, Color(180, 187, 90, 255)},
		{7, -5, Color(180, 187, 90, 0)},
	};
	for (const ClusterColorCase_t& c : cases)
		EXPECT_EQ(CMapVisCluster::ComputeClusterColor(c.m_nIndex, c.m_nOpacity), c.m_Expected) << c.m_nIndex;

	// Starting at the opposite ends lets the first channel read replace both values. The limits
	// checked below, 51 and 204, are one fifth and four fifths of 255.
	int lowest = 255, highest = 0;
	for (int32 index = 0; index < 4096; ++index)
	{
		const Color color = CMapVisCluster::ComputeClusterColor(index, 32);
		// Stops before channel 3, the alpha, which is 32 for each of these colours and would pull
		// the lowest value below 51.
		for (int channel = 0; channel < 3; ++channel)
		{
			lowest = std::min(lowest, int(color[channel]));
			highest = std::max(highest, int(color[channel]));
		}
	}
	EXPECT_GE(lowest, 51);
	EXPECT_LE(highest, 204);
}

TEST_F(MapVisClusterTest, ClassesAnswerOnlyTheirOwnKindAndDescribeThemselves)
{
	CMapVisData* visData = AddVisData(2);
	CMapVisCluster* cluster = MakeCluster(-1, 0);
	EXPECT_STREQ(cluster->GetDescription(), "Vis Cluster -1");
	cluster->SetClusterIndex(12);
	EXPECT_STREQ(cluster->GetDescription(), "Vis Cluster 12");
	EXPECT_STREQ(visData->GetDescription(), "Compiled Vis Data");

	EXPECT_TRUE(cluster->IsKindOfMapClass("CMapVisCluster"));
	// The class info below names CMapNode as the base, yet the kind test refuses it: a vis class
	// does not answer for its base class.
	EXPECT_FALSE(cluster->IsKindOfMapClass("CMapNode"));
	// The lookup by name ignores case, as the all-lower and all-upper spellings show.
	EXPECT_TRUE(cluster->IsKindOfMapClassByName("cmapviscluster"));
	EXPECT_FALSE(cluster->IsKindOfMapClassByName("CMapVisData"));
	EXPECT_TRUE(visData->IsKindOfMapClassByName("CMAPVISDATA"));
	EXPECT_FALSE(visData->IsKindOfMapClass("CMapNode"));

	const CMapClassInfo& info = CMapVisCluster::GetClassInfo();
	EXPECT_STREQ(info.GetClassName(), "CMapVisCluster");
	EXPECT_STREQ(info.GetBaseClassName(), "CMapNode");
	EXPECT_STREQ(info.GetDisplayName(), "");
	EXPECT_STREQ(CMapVisData::GetClassInfo().GetClassName(), "CMapVisData");

	// The file and line given here are stored with the node as its place of creation. A node made
	// this way starts with index -1, which fits no slot.
	CMapNode* made = info.CreateNode(m_pDoc->GetFileId(), "made.cpp", 17);
	ASSERT_NE(made, nullptr);
	EXPECT_TRUE(made->IsMapClass("CMapVisCluster"));
	EXPECT_STREQ(made->GetCreationFile(), "made.cpp");
	EXPECT_EQ(static_cast<CMapVisCluster*>(made)->GetClusterIndex(), -1);
	// The depth counts steps up the inheritance chain: 0 for the class itself, 1 for its direct
	// base, 4 for CDmElement at the far end, and -1 for a class that is not on the chain.
	EXPECT_EQ(made->GetInheritanceDepth(CMapVisCluster::GetStaticTypeSymbol()), 0);
	EXPECT_EQ(made->GetInheritanceDepth(CMapNode::GetStaticTypeSymbol()), 1);
	EXPECT_EQ(made->GetInheritanceDepth(CDmElement::GetStaticTypeSymbol()), 4);
	EXPECT_EQ(made->GetInheritanceDepth(CMapVisData::GetStaticTypeSymbol()), -1);
	g_pDataModel->DestroyElement(made->GetHandle());
}

TEST_F(MapVisClusterTest, TheTableTakesClustersWithIndicesInsideItAndForgetsOnlyTheClusterItHolds)
{
	CMapVisData* visData = AddVisData(3);
	CMapVisCluster* c0 = AddCluster(visData, 0, 0);
	CMapVisCluster* c2 = AddCluster(visData, 2, 2);
	// Index 3 is the first one past a table of three. The cluster still becomes a child, but no
	// slot points at it; the same goes for index -1 below.
	CMapVisCluster* outside = AddCluster(visData, 3, 3);
	CMapVisCluster* unnumbered = AddCluster(visData, -1, 4);
	AddNode("plain", visData);

	EXPECT_EQ(visData->GetCluster(0), c0);
	EXPECT_EQ(visData->GetCluster(1), nullptr);
	EXPECT_EQ(visData->GetCluster(2), c2);
	EXPECT_EQ(visData->GetCluster(3), nullptr);
	EXPECT_EQ(visData->GetCluster(-1), nullptr);
	// The count is the size of the table, not the number of clusters: it stays 3 with five
	// children present and slot 1 empty.
	EXPECT_EQ(visData->GetClusterCount(), 3);
	EXPECT_EQ(outside->GetParent(), visData);
	EXPECT_EQ(unnumbered->GetParent(), visData);

	// A second cluster of index 2 takes the slot; removing the first one then leaves the slot to the second.
	CMapVisCluster* second = AddCluster(visData, 2, 5);
	EXPECT_EQ(visData->GetCluster(2), second);
	m_pDoc->RemoveObject(c2, MAPDOC_REMOVE_DEFAULT);
	EXPECT_EQ(visData->GetCluster(2), second);
	m_pDoc->RemoveObject(second, MAPDOC_REMOVE_DEFAULT);
	EXPECT_EQ(visData->GetCluster(2), nullptr);

	// A cluster element destroyed while still listed resolves to nothing rather than to freed memory.
	g_pDataModel->DestroyElement(c0->GetHandle());
	EXPECT_EQ(visData->GetCluster(0), nullptr);
	BoundingBox_t world, local;
	// Two clusters, at x = 3 and x = 4, are still children here but have no slot. The bounds come
	// out empty all the same, because they are gathered from the table and not from the children.
	visData->ComputeOwnBounds(world, local);
	EXPECT_FALSE(world.IsValid());
}

TEST_F(MapVisClusterTest, HighlightFollowsSelectionAndRedrawsEveryClusterWhenTheSetChanges)
{
	CMapVisData* visData = AddVisData(3);
	CMapVisCluster* c0 = AddCluster(visData, 0, 0);
	CMapVisCluster* c1 = AddCluster(visData, 1, 1);
	// Adding nodes marks them too, so they are drawn once here to make the marks below come from
	// the selection alone.
	ClearRenderDirty({visData, c0, c1});

	// Selecting the cluster reports to its parent's highlight set. Cluster 0 is marked although
	// its own state is unchanged, because its colours depend on what else is selected.
	c1->SetSelected(1);
	EXPECT_TRUE(visData->HasHighlightedClusters());
	EXPECT_TRUE(visData->IsClusterHighlighted(1));
	EXPECT_TRUE(IsRenderDirty(c0));
	EXPECT_TRUE(IsRenderDirty(visData));

	// The same state again changes nothing.
	ClearRenderDirty({visData, c0, c1});
	visData->SetClusterHighlighted(c1, true);
	EXPECT_FALSE(IsRenderDirty(c0));
	// A null cluster is ignored, so index 1 stays highlighted.
	visData->SetClusterHighlighted(nullptr, false);
	EXPECT_TRUE(visData->HasHighlightedClusters());

	c1->SetSelected(0);
	EXPECT_FALSE(visData->HasHighlightedClusters());
	EXPECT_TRUE(IsRenderDirty(c0));

	// A selected cluster arriving is highlighted; one leaving takes its index along even when the slot holds
	// another node.
	CMapVisCluster* arriving = MakeCluster(2, 2);
	// Selected before it has a parent, so the highlight has to be picked up when the cluster is
	// added.
	arriving->SetSelected(1);
	m_pDoc->AddObject(arriving, visData);
	EXPECT_TRUE(visData->IsClusterHighlighted(2));
	// Another selected cluster of the same index changes no set but still redraws the clusters.
	ClearRenderDirty({visData, c0});
	CMapVisCluster* twin = MakeCluster(2, 2);
	twin->SetSelected(1);
	m_pDoc->AddObject(twin, visData);
	EXPECT_TRUE(IsRenderDirty(c0));
	// The set holds indices and keeps no count per index. Removing the twin therefore clears index
	// 2 even though the other cluster of that index is still selected.
	m_pDoc->RemoveObject(twin, MAPDOC_REMOVE_DEFAULT);
	EXPECT_FALSE(visData->IsClusterHighlighted(2));
	// Deselecting and selecting again enters index 2 anew after the twin took it away.
	arriving->SetSelected(0);
	arriving->SetSelected(1);
	EXPECT_TRUE(visData->IsClusterHighlighted(2));
	// This unselected cluster takes over slot 2. Removing the selected one must then drop the
	// highlighted index but leave the slot alone.
	CMapVisCluster* impostor = AddCluster(visData, 2, 3);
	ASSERT_EQ(visData->GetCluster(2), impostor);
	m_pDoc->RemoveObject(arriving, MAPDOC_REMOVE_DEFAULT);
	EXPECT_FALSE(visData->IsClusterHighlighted(2));
	EXPECT_EQ(visData->GetCluster(2), impostor);
}

TEST_F(MapVisClusterTest, VisibleClustersComeInIndexOrderAndOnlyUnderAVisData)
{
	// Forty clusters allow index 33, which would not fit in a single 32-bit word of flags.
	CMapVisData* visData = AddVisData(40);
	CMapVisCluster* c0 = AddCluster(visData, 0, 0);
	AddCluster(visData, 3, 3);
	AddCluster(visData, 33, 33);
	// The order is mixed on purpose to show that the result is sorted by index. Index 7 has no
	// cluster in the table and so drops out, leaving 0, 3 and 33.
	for (int32 index : {33, 3, 7, 0})
		c0->SetClusterVisible(index, true);
	// A negative index is accepted without effect: the list below is the same as without it.
	c0->SetClusterVisible(-4, true);

	CUtlVector<CMapVisCluster*> visible;
	c0->CollectVisibleClusters(&visible);
	EXPECT_EQ(Indices(visible), (std::vector<int32>{0, 3, 33}));

	// The selection grows through either slot; both append to what the caller has.
	CUtlVector<CMapNode*> neighbours;
	// An entry already in the list shows that the call appends: the vis data keeps position 0, and
	// clusters 0, 3 and 33 follow at 1 to 3.
	neighbours.AddToTail(visData);
	c0->GetNeighborNodes(&neighbours);
	ASSERT_EQ(neighbours.Count(), 4);
	EXPECT_EQ(neighbours[3], visData->GetCluster(33));
	CUtlVector<void*> data;
	c0->CollectVisClusterData(&data, nullptr);
	ASSERT_EQ(data.Count(), 3);
	EXPECT_EQ(data[0], static_cast<void*>(c0));

	EXPECT_FALSE(c0->IsAnyVisibleClusterSelected());
	visData->GetCluster(33)->SetSelected(1);
	EXPECT_TRUE(c0->IsAnyVisibleClusterSelected());

	c0->SetClusterVisible(33, false);
	// The list still holds three clusters from the first call. Getting exactly two back shows that
	// this call replaces the contents, unlike the two appending ones above.
	c0->CollectVisibleClusters(&visible);
	EXPECT_EQ(Indices(visible), (std::vector<int32>{0, 3}));

	CMapVisCluster* loose = MakeCluster(5, 0);
	// The bit is set, but without a parent there is no table to turn index 0 into a cluster.
	loose->SetClusterVisible(0, true);
	// Seeds the list so that the zero below proves it was emptied and not merely left alone.
	visible.AddToTail(c0);
	loose->CollectVisibleClusters(&visible);
	EXPECT_EQ(visible.Count(), 0);
	EXPECT_FALSE(loose->IsAnyVisibleClusterSelected());
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(MapVisClusterTest, DrawStyleFollowsTheSelectionAroundTheCluster)
{
	CMapVisData* visData = AddVisData(3);
	CMapVisCluster* c0 = AddCluster(visData, 0, 0);
	CMapVisCluster* c1 = AddCluster(visData, 1, 1);
	CMapVisCluster* c2 = AddCluster(visData, 2, 2);
	// Visibility is stored per cluster and in one direction: cluster 1 now sees cluster 0, while
	// cluster 2 sees nobody.
	c1->SetClusterVisible(0, true);
	// A value above 255 separates the two ways the opacity is used: a cluster's own colour clamps
	// it to 255, while the grey fill keeps the low byte, 300 - 256 = 44.
	const int32 opacity = 300;
	const Color own1 = CMapVisCluster::ComputeClusterColor(1, opacity);

	// Nothing selected: every cluster in its own colour.
	VisClusterDrawStyle_t style = c1->GetDrawStyle(opacity);
	EXPECT_EQ(style.m_FillColor, own1);
	EXPECT_EQ(style.m_OutlineColor, own1);
	EXPECT_EQ(style.m_nFillLayer, 0);
	EXPECT_EQ(style.m_nOutlineLayer, 0);
	EXPECT_EQ(style.m_nOutlineRenderMode, 5);

	c0->SetSelected(1);
	Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	// Only the scheme's red, green and blue are used. The alpha is fixed at 128, whatever the
	// opacity setting says.
	selection.SetColor(selection.r(), selection.g(), selection.b(), 128);
	style = c0->GetDrawStyle(opacity);
	EXPECT_EQ(style.m_FillColor, selection);
	EXPECT_EQ(style.m_OutlineColor, selection);
	EXPECT_EQ(style.m_nFillLayer, 12);
	EXPECT_EQ(style.m_nOutlineLayer, 12);
	EXPECT_EQ(style.m_nOutlineRenderMode, 5);

	// c1 sees the selected cluster: own fill, cyan outline.
	style = c1->GetDrawStyle(opacity);
	EXPECT_EQ(style.m_FillColor, own1);
	EXPECT_EQ(style.m_OutlineColor, Color(16, 224, 224, 128));
	EXPECT_EQ(style.m_nOutlineLayer, 11);
	EXPECT_EQ(style.m_nOutlineRenderMode, 6);

	// c2 does not: grey, the fill's alpha the setting's low byte (300 -> 44).
	style = c2->GetDrawStyle(opacity);
	EXPECT_EQ(style.m_FillColor, Color(96, 96, 96, 44));
	EXPECT_EQ(style.m_OutlineColor, Color(64, 64, 64, 128));
	EXPECT_EQ(style.m_nOutlineLayer, 0);
	EXPECT_EQ(style.m_nOutlineRenderMode, 6);

	// Outside a vis data a cluster always shows its own colour.
	CMapVisCluster* loose = MakeCluster(1, 0);
	// Cluster 0 is still selected, so a cluster of the vis data that does not see it would be
	// grey. Having no parent, this one has no selection to follow.
	EXPECT_EQ(loose->GetDrawStyle(opacity).m_FillColor, own1);
	g_pDataModel->DestroyElement(loose->GetHandle());
}

TEST_F(MapVisClusterTest, RenderDrawsTheFillAndTheOutlineInTheirModesAndResetsTheLineThickness)
{
	CMapVisData* visData = AddVisData(1);
	CMapVisCluster* cluster = AddCluster(visData, 0, 0);
	VisClusterGeometry_t& fill = cluster->GetFillGeometry();
	fill.m_Vertices.AddToTail(Vector(0, 0, 0));
	fill.m_Vertices.AddToTail(Vector(1, 0, 0));
	fill.m_Vertices.AddToTail(Vector(1, 1, 0));
	// The second triangle names vertex 9 of three. It is dropped whole, which leaves one list of
	// three corners.
	for (uint32 index : {0u, 1u, 2u, 0u, 2u, 9u})
		fill.m_Indices.AddToTail(index);
	VisClusterGeometry_t& outline = cluster->GetOutlineGeometry();
	outline.m_Vertices.AddToTail(Vector(0, 0, 0));
	outline.m_Vertices.AddToTail(Vector(0, 0, 1));
	outline.m_Indices.AddToTail(0);
	outline.m_Indices.AddToTail(1);

	rendertest::CTestDrawing drawing;
	// Noted before drawing so that the last check can show that each render mode pushed was popped
	// again.
	const int modes = drawing->GetRenderModeDepth();
	cluster->Render(&drawing.Context());
	// The triangle naming a vertex that does not exist is skipped.
	const Color own = CMapVisCluster::ComputeClusterColor(0, CMapVisCluster::GetOpacitySetting());
	const std::vector<CVertexListSceneObject*> triangles =
		rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES);
	ASSERT_EQ(triangles.size(), 1u);
	EXPECT_TRUE(rendertest::IsListOfRenderMode(triangles[0], 19));
	const std::vector<ColoredVertex_t> corners = rendertest::VerticesOf(triangles[0]);
	ASSERT_EQ(corners.size(), 3u);
	EXPECT_EQ(corners[0].m_vPosition, Vector(0, 0, 0));
	EXPECT_EQ(corners[2].m_vPosition, Vector(1, 1, 0));
	EXPECT_EQ(rendertest::ColorOf(corners[0]), own.GetRawColor());
	const std::vector<CVertexListSceneObject*> lines = rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_TRUE(rendertest::IsListOfRenderMode(lines[0], 5, false, true));
	EXPECT_EQ(lines[0]->GetLineThickness(), 2.0f);
	const std::vector<rendertest::DrawnLine_t> drawn = rendertest::LinesOf(lines);
	ASSERT_EQ(drawn.size(), 1u);
	EXPECT_EQ(drawn[0].m_vStart, Vector(0, 0, 0));
	EXPECT_EQ(drawn[0].m_vEnd, Vector(0, 0, 1));
	EXPECT_EQ(drawn[0].m_nColor, own.GetRawColor());
	// The outline is drawn 2 thick. The context must be back at 0 afterwards, or later lines drawn
	// through it would inherit the thickness.
	EXPECT_EQ(drawing->GetLineThickness(), 0.0f);
	EXPECT_EQ(drawing->GetRenderModeDepth(), modes);
}

TEST_F(MapVisClusterTest, SelectedClustersTheOutlinesOfTheirViewersAndTheSegmentsDrawOnTheirOwnLayers)
{
	CMapVisData* visData = AddVisData(3);
	CMapVisCluster* clusters[3] = {AddCluster(visData, 0, 0), AddCluster(visData, 1, 2), AddCluster(visData, 2, 4)};
	// One triangle and one line each, so that a single Render call gives exactly one list of
	// either kind to inspect.
	for (CMapVisCluster* cluster : clusters)
	{
		VisClusterGeometry_t& fill = cluster->GetFillGeometry();
		fill.m_Vertices.AddToTail(Vector(0, 0, 0));
		fill.m_Vertices.AddToTail(Vector(1, 0, 0));
		fill.m_Vertices.AddToTail(Vector(1, 1, 0));
		for (uint32 index : {0u, 1u, 2u})
			fill.m_Indices.AddToTail(index);
		VisClusterGeometry_t& outline = cluster->GetOutlineGeometry();
		outline.m_Vertices.AddToTail(Vector(0, 0, 0));
		outline.m_Vertices.AddToTail(Vector(0, 0, 1));
		outline.m_Indices.AddToTail(0);
		outline.m_Indices.AddToTail(1);
	}
	// Cluster 1 sees cluster 0; cluster 2 sees nothing. Clusters 0 and 1 are selected in the segment case.
	clusters[1]->SetClusterVisible(0, true);
	clusters[0]->SetSelected(1);
	// Each call starts from a token of zero, so nothing from one layer is carried into the next.
	const auto layerToken = [](int layer) {
		uint32 token = 0;
		return GetToolLayerToken(token, layer);
	};
	struct LayerCase_t
	{
		int m_nCluster;
		int m_nFillLayer;
		int m_nOutlineLayer;
	};
	// The selected cluster has both parts on layer 12. Its viewer keeps the fill at 0 and lifts
	// just the outline to 11, beneath the selection.
	const LayerCase_t cases[] = {{0, 12, 12}, {1, 0, 11}};
	for (const LayerCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_nCluster);
		rendertest::CTestDrawing drawing;
		clusters[c.m_nCluster]->Render(&drawing.Context());
		const std::vector<CVertexListSceneObject*> fills = rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES);
		const std::vector<CVertexListSceneObject*> outlines = rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES);
		ASSERT_EQ(fills.size(), 1u);
		ASSERT_EQ(outlines.size(), 1u);
		// For a fill left on layer 0 the test asks only that it is not on the selection's layer
		// 12.
		if (c.m_nFillLayer != 0)
			EXPECT_EQ(fills[0]->m_nLayerToken, layerToken(c.m_nFillLayer));
		else
			EXPECT_NE(fills[0]->m_nLayerToken, layerToken(12));
		EXPECT_EQ(outlines[0]->m_nLayerToken, layerToken(c.m_nOutlineLayer));
	}

	// Runs from the middle of cluster 0 (x from 0 to 1) to the middle of cluster 1 (x from 2 to
	// 3), so it touches both once they are selected.
	visData->AddSegment(Vector(0.5f, 0.5f, 0.5f), Vector(2.5f, 0.5f, 0.5f));
	clusters[1]->SetSelected(1);
	rendertest::CTestDrawing segments;
	visData->Render(&segments.Context());
	const std::vector<CVertexListSceneObject*> lines = rendertest::VertexListsOf(segments.List(), RENDER_PRIM_LINES);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0]->m_nLayerToken, layerToken(11));
	EXPECT_EQ(segments->GetLayer(), 0);
}

TEST_F(MapVisClusterTest, PickingHitsTheBoxesInsideTheBoundsOfAVisibleCluster)
{
	CMapVisData* visData = AddVisData(2);
	CMapVisCluster* cluster = AddCluster(visData, 0, 0);
	// The bounds now span x = 0 to 10 while the boxes cover 0 to 1 and 5 to 6, which leaves a gap
	// inside the bounds.
	cluster->SetBounds(Vector(0, 0, 0), Vector(10, 1, 1));
	cluster->AddBox(Vector(5, 0, 0), Vector(6, 1, 1));

	// Along x through both boxes: two hits in box order.
	CHitTestContext along(Vector(-10, 0.5f, 0.5f), Vector(20, 0, 0));
	cluster->HitTest(&along);
	ASSERT_EQ(along.GetHits().Count(), 2);
	EXPECT_EQ(along.GetHits()[0].m_pObject, static_cast<IHitTestable*>(cluster));
	EXPECT_FLOAT_EQ(along.GetHits()[0].m_flDistance, 0.5f);
	EXPECT_FLOAT_EQ(along.GetHits()[1].m_flDistance, 0.75f);

	// Through the bounds between the boxes: nothing.
	CHitTestContext between(Vector(3, 0.5f, -5), Vector(0, 0, 10));
	cluster->HitTest(&between);
	EXPECT_EQ(between.GetHits().Count(), 0);

	// A cluster without boxes is never hit.
	auto* bare = static_cast<CMapVisCluster*>(CreateMapVisCluster(m_pDoc->GetFileId(), "bare", __FILE__, __LINE__));
	bare->SetBounds(Vector(0, 0, 0), Vector(1, 1, 1));
	CHitTestContext through(Vector(-1, 0.5f, 0.5f), Vector(3, 0, 0));
	bare->HitTest(&through);
	EXPECT_EQ(through.GetHits().Count(), 0);
	g_pDataModel->DestroyElement(bare->GetHandle());

	cluster->SetVisible(false);
	// The same ray that hit twice above, so the hidden state is the only thing that can account
	// for the empty result.
	CHitTestContext hidden(Vector(-10, 0.5f, 0.5f), Vector(20, 0, 0));
	cluster->HitTest(&hidden);
	EXPECT_EQ(hidden.GetHits().Count(), 0);
}

TEST_F(MapVisClusterTest, PickingWithSeveralRaysGoesBoxByBoxAndAOneHitQueryTakesOneRayPerBox)
{
	CMapVisData* visData = AddVisData(1);
	CMapVisCluster* cluster = AddCluster(visData, 0, 0);
	cluster->SetBounds(Vector(0, 0, 0), Vector(10, 1, 1));
	cluster->AddBox(Vector(5, 0, 0), Vector(6, 1, 1));

	// Ray 0 crosses only the second box, ray 1 only the first, ray 2 both.
	SweptRay rays[3];
	// Init takes a start and an end point, unlike the start and travel given to the single-ray
	// context in the previous test.
	rays[0].Init(Vector(5.5f, 0.5f, -5), Vector(5.5f, 0.5f, 5));
	rays[1].Init(Vector(0.5f, 0.5f, -5), Vector(0.5f, 0.5f, 5));
	rays[2].Init(Vector(-10, 0.5f, 0.5f), Vector(10, 0.5f, 0.5f));
	struct PickCase_t
	{
		uint32 m_nFlags;
		std::vector<Vector> m_Positions;
	};
	// The expected order shows boxes outside and rays inside: the first box is hit by rays 1 and
	// 2, then the second by rays 0 and 2. With one hit asked for, each box stops at its first ray
	// that hits, so two boxes still give two hits. Positions are entry points, such as z = 0 for a
	// ray rising from z = -5.
	const PickCase_t cases[] = {
		{0, {Vector(0.5f, 0.5f, 0), Vector(0, 0.5f, 0.5f), Vector(5.5f, 0.5f, 0), Vector(5, 0.5f, 0.5f)}},
		{HITTEST_FIRST_HIT_ONLY, {Vector(0.5f, 0.5f, 0), Vector(5.5f, 0.5f, 0)}},
	};
	for (const PickCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_nFlags);
		CHitTestContext context(nullptr, 3, rays, nullptr, c.m_nFlags);
		cluster->HitTest(&context);
		ASSERT_EQ(context.GetHitCount(), int(c.m_Positions.size()));
		for (int i = 0; i < context.GetHitCount(); ++i)
		{
			EXPECT_EQ(context.GetHits()[i].m_pObject, static_cast<IHitTestable*>(cluster));
			EXPECT_NEAR(context.GetHits()[i].m_vPosition.x, c.m_Positions[i].x, 1e-4f) << i;
			EXPECT_NEAR(context.GetHits()[i].m_vPosition.y, c.m_Positions[i].y, 1e-4f) << i;
			EXPECT_NEAR(context.GetHits()[i].m_vPosition.z, c.m_Positions[i].z, 1e-4f) << i;
		}
	}
}

TEST_F(MapVisClusterTest, SegmentsAreDrawnOnlyBetweenExactlyTwoSelectedClustersThatTheyBothTouch)
{
	CMapVisData* visData = AddVisData(3);
	CMapVisCluster* c0 = AddCluster(visData, 0, 0);
	CMapVisCluster* c1 = AddCluster(visData, 1, 2);
	CMapVisCluster* c2 = AddCluster(visData, 2, 4);
	visData->AddSegment(Vector(0.5f, 0.5f, 0.5f), Vector(2.5f, 0.5f, 0.5f)); // c0 to c1
	visData->AddSegment(Vector(0.5f, 0.5f, 0.5f), Vector(0.8f, 0.5f, 0.5f)); // inside c0 only
	visData->AddSegment(Vector(-1, 0.5f, 0.5f), Vector(5, 0.5f, 0.5f));     // through all three
	visData->AddSegment(Vector(0.5f, 5, 0.5f), Vector(2.5f, 5, 0.5f));       // beside both

	CUtlVector<VisSegment_t> segments;
	c0->SetSelected(1);
	// One selected cluster has no partner, so even the segment lying wholly inside it is not
	// collected.
	visData->CollectConnectingSegments(&segments);
	EXPECT_EQ(segments.Count(), 0);

	c1->SetSelected(1);
	// Of the four segments, the first and third touch both boxes and come back in the order they
	// were added. The third need not end in either cluster; passing through is enough.
	visData->CollectConnectingSegments(&segments);
	ASSERT_EQ(segments.Count(), 2);
	EXPECT_EQ(segments[0].m_vEnd, Vector(2.5f, 0.5f, 0.5f));
	EXPECT_EQ(segments[1].m_vEnd, Vector(5, 0.5f, 0.5f));

	rendertest::CTestDrawing drawing;
	const int modes = drawing->GetRenderModeDepth();
	visData->Render(&drawing.Context());
	const std::vector<rendertest::DrawnLine_t> drawn =
		rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES));
	ASSERT_EQ(drawn.size(), 2u);
	EXPECT_EQ(drawn[0].m_nColor, Color(32, 255, 32, 255).GetRawColor());
	EXPECT_EQ(drawn[0].m_vEnd, Vector(2.5f, 0.5f, 0.5f));
	EXPECT_EQ(drawing->GetRenderModeDepth(), modes);

	c2->SetSelected(1);
	// The list held two segments before this call. With three clusters selected it comes back
	// empty, so it is cleared even when nothing qualifies.
	visData->CollectConnectingSegments(&segments);
	EXPECT_EQ(segments.Count(), 0);
	rendertest::CTestDrawing three;
	visData->Render(&three.Context());
	EXPECT_TRUE(rendertest::VertexListsOf(three.List(), RENDER_PRIM_LINES).empty());
}

TEST_F(MapVisClusterTest, BoundsOfTheVisDataAreTheUnionOfItsClustersOrEmpty)
{
	CMapVisData* visData = AddVisData(3);
	BoundingBox_t world, local;
	// With no cluster to add, the box stays inverted, its minimum at the largest float and its
	// maximum at the most negative one, so it counts as invalid.
	visData->ComputeOwnBounds(world, local);
	EXPECT_FALSE(world.IsValid());
	EXPECT_EQ(world.m_vMinBounds, Vector(FLT_MAX, FLT_MAX, FLT_MAX));
	EXPECT_EQ(local.m_vMaxBounds, Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX));

	AddCluster(visData, 0, 0);
	// Slot 1 stays empty and is passed over: the union of x from 0 to 1 and x from 5 to 6 gives 0
	// to 6.
	AddCluster(visData, 2, 5);
	visData->ComputeOwnBounds(world, local);
	EXPECT_EQ(world.m_vMinBounds, Vector(0, 0, 0));
	EXPECT_EQ(world.m_vMaxBounds, Vector(6, 1, 1));
	EXPECT_EQ(local.m_vMaxBounds, Vector(6, 1, 1));

	CMapVisCluster* cluster = visData->GetCluster(2);
	// The same two boxes are used again, and the minimum goes from 0 to 5: the call overwrites
	// what they held and does not extend it.
	cluster->ComputeOwnBounds(world, local);
	EXPECT_EQ(world.m_vMinBounds, Vector(5, 0, 0));
	EXPECT_EQ(local.m_vMaxBounds, Vector(6, 1, 1));
}

TEST_F(MapVisClusterTest, TheMapFileKeepsNoVisNodes)
{
	CMapVisData* visData = AddVisData(1);
	AddCluster(visData, 0, 0);
	AddNode("kept");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	// The live document keeps them.
	EXPECT_EQ(visData->GetChildCount(), 1);
	EXPECT_EQ(visData->GetParent(), m_pDoc->GetWorld());

	// The copy gives the second document a path of its own while the first one is still open on
	// vis.zmap.
	std::filesystem::copy_file(MapPath("vis.zmap"), MapPath("copy.zmap"));
	CMapDoc loaded(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(&loaded, MapPath("copy.zmap").c_str()));
	CUtlVector<CMapNode*> nodes;
	// Collects without a filter at any depth, so a vis node written anywhere in the tree would
	// raise the count above the one plain node.
	loaded.GetWorld()->CollectDescendants(&nodes, nullptr, MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(nodes.Count(), 1);
	EXPECT_STREQ(nodes[0]->GetName(), "kept");
}
