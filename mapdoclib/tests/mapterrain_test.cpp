// The terrain node: its grid of line blocks, the update pass in waves (sources first, cycles cut), the frame step
// with its event and block marking, frame-update membership, grid drawing and the collapse of features.
#include "terraintestsupport.h"

#include <appframework/interfaces.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <plinth2/rendersystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace
{
struct TerrainGridBlockCase_t
{
	int32 m_nIndex;
	float m_flX, m_flY, m_flWidth, m_flHeight;
	int32 m_nCellsX, m_nCellsY, m_nBorderX, m_nBorderY, m_nInnerX, m_nInnerY;
};

void TerrainGridExpectBlock(const CGridRenderBlock& block, const TerrainGridBlockCase_t& c)
{
	EXPECT_EQ(block.m_flX, c.m_flX) << c.m_nIndex;
	EXPECT_EQ(block.m_flY, c.m_flY) << c.m_nIndex;
	EXPECT_EQ(block.m_flWidth, c.m_flWidth) << c.m_nIndex;
	EXPECT_EQ(block.m_flHeight, c.m_flHeight) << c.m_nIndex;
	EXPECT_EQ(block.m_nCellsX, c.m_nCellsX) << c.m_nIndex;
	EXPECT_EQ(block.m_nCellsY, c.m_nCellsY) << c.m_nIndex;
	EXPECT_EQ(block.m_nBorderLinesX, c.m_nBorderX) << c.m_nIndex;
	EXPECT_EQ(block.m_nBorderLinesY, c.m_nBorderY) << c.m_nIndex;
	EXPECT_EQ(block.m_nInnerLinesX, c.m_nInnerX) << c.m_nIndex;
	EXPECT_EQ(block.m_nInnerLinesY, c.m_nInnerY) << c.m_nIndex;
}

TerrainRegion_t TerrainRegion(float x0, float y0, float x1, float y1)
{
	TerrainRegion_t region;
	region.m_vMins = Vector(x0, y0, 0.0f);
	region.m_vMaxs = Vector(x1, y1, 0.0f);
	return region;
}
} // namespace

// Grid -----------------------------------------------------------------------------------------------------------------

TEST_F(TerrainTest, ANewTerrainHasOneBlockWithBorderAndInnerLines)
{
	CMapTerrain* terrain = AddTerrain();
	EXPECT_EQ(terrain->GetScales(), Vector(1024, 1024, 1024));
	CBlockGrid<CGridRenderBlock>& grid = terrain->GetGrid();
	ASSERT_EQ(grid.GetBlockCount(), 1);
	TerrainGridExpectBlock(grid.GetBlock(0), {0, -512, -512, 1024, 1024, 64, 64, 2, 2, 3, 3});
	CGridRenderBlock& block = grid.GetBlock(0);
	// The block draws through the document's binding list, the one the terrain is bound to.
	EXPECT_TRUE(block.m_RenderBinding.IsBound());
	EXPECT_EQ(block.m_RenderBinding.GetContext(), terrain->GetRenderBinding().GetContext());
	block.UpdateVertices();
	// Inner lines along y at 256, 512 and 768 from the minimum corner, 65 points each, flat without a surface.
	ASSERT_EQ(block.m_InnerLines.m_nVertexCount, 6 * 65);
	const TerrainGridVertex_t* alongY = block.m_InnerLines.m_Vertices.Base() + 3 * 65;
	for (int line = 0; line < 3; ++line)
	{
		EXPECT_EQ(alongY[line * 65].m_vPosition, Vector(-512.0f + 256.0f * float(line + 1), -512.0f, 0.0f));
		EXPECT_EQ(alongY[line * 65 + 64].m_vPosition, Vector(-512.0f + 256.0f * float(line + 1), 512.0f, 0.0f));
	}
	// Border lines along x at both edges.
	EXPECT_EQ(block.m_BorderLines.m_Vertices[0].m_vPosition, Vector(-512, -512, 0));
	EXPECT_EQ(block.m_BorderLines.m_Vertices[65].m_vPosition, Vector(-512, 512, 0));
	EXPECT_EQ(block.m_BorderLines.m_Vertices[64].m_vPosition, Vector(512, -512, 0));
	EXPECT_FALSE(block.m_bVerticesDirty);
}

TEST_F(TerrainTest, AWideTerrainEndsInANarrowLastColumn)
{
	CMapTerrain* terrain = AddTerrain();
	terrain->SetScales(Vector(2500, 1024, 512));
	CBlockGrid<CGridRenderBlock>& grid = terrain->GetGrid();
	ASSERT_EQ(grid.GetCountX(), 3);
	ASSERT_EQ(grid.GetCountY(), 1);
	const TerrainGridBlockCase_t cases[] = {
		{0, -1250, -512, 1024, 1024, 64, 64, 2, 1, 3, 3},
		{1, -226, -512, 1024, 1024, 64, 64, 2, 1, 3, 3},
		{2, 798, -512, 452, 1024, 29, 64, 2, 2, 3, 1},
	};
	for (const TerrainGridBlockCase_t& c : cases)
		TerrainGridExpectBlock(grid.GetBlock(c.m_nIndex), c);
	CGridRenderBlock& last = grid.GetBlock(2);
	last.UpdateVertices();
	// The last point of a line along x is clamped to the terrain's edge.
	EXPECT_EQ(last.m_BorderLines.m_Vertices[29].m_vPosition.x, 1250.0f);
	EXPECT_EQ(last.m_BorderLines.m_Vertices[28].m_vPosition.x, 798.0f + 16.0f * 28.0f);
}

TEST_F(TerrainTest, LineBuffersPairConsecutivePointsOfEachLine)
{
	GridLineBuffers buffers;
	CreateBufferForLines(2, 1, 3, 2, &buffers);
	EXPECT_EQ(buffers.m_nVertexCount, 2 * 4 + 1 * 3);
	EXPECT_EQ(buffers.m_nIndexCount, 2 * (2 * 3 + 1 * 2));
	const uint32 expected[] = {0, 1, 1, 2, 2, 3, 4, 5, 5, 6, 6, 7, 8, 9, 9, 10};
	ASSERT_EQ(buffers.m_Indices.Count(), int(sizeof(expected) / sizeof(expected[0])));
	for (int i = 0; i < buffers.m_Indices.Count(); ++i)
		EXPECT_EQ(buffers.m_Indices[i], expected[i]) << i;
	CreateBufferForLines(0, 0, 64, 64, &buffers);
	EXPECT_EQ(buffers.m_nVertexCount, 0);
	EXPECT_EQ(buffers.m_Indices.Count(), 0);
	// Lines of no segments have points but nothing to draw.
	CreateBufferForLines(2, 0, 0, 5, &buffers);
	EXPECT_EQ(buffers.m_nVertexCount, 0);
	EXPECT_EQ(buffers.m_Vertices.Count(), 0);
}

TEST_F(TerrainTest, OversizedOrBrokenSizesLeaveTheGridEmpty)
{
	CMapTerrain* terrain = AddTerrain();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const Vector sizes[] = {Vector(1024.0f * 16385.0f, 1024, 1024), Vector(nan, 1024, 1024), Vector(-50, 1024, 1024),
		Vector(1e38f, 1e38f, 1)};
	for (const Vector& size : sizes)
	{
		terrain->SetScales(size);
		EXPECT_EQ(terrain->GetGrid().GetBlockCount(), 0) << size.x;
	}
	terrain->SetScales(Vector(2048, 2048, 10));
	EXPECT_EQ(terrain->GetGrid().GetBlockCount(), 4);
}

TEST_F(TerrainTest, BlocksTouchedByRegionsAreClampedAndListedOnce)
{
	CMapTerrain* terrain = AddTerrain();
	terrain->SetScales(Vector(3072, 2048, 100));
	CBlockGrid<CGridRenderBlock>& grid = terrain->GetGrid();
	const float nan = std::numeric_limits<float>::quiet_NaN();
	struct Case_t
	{
		const char* m_pWhat;
		std::vector<TerrainRegion_t> m_Regions;
		std::vector<int32> m_Blocks;
	};
	const Case_t cases[] = {
		{"inside the first block", {TerrainRegion(-1500, -1000, -1200, -800)}, {0}},
		{"the margin reaches the next column", {TerrainRegion(-1500, -1000, -512.5f, -800)}, {0, 1}},
		{"far outside clamps to the edges", {TerrainRegion(-1e9f, -1e9f, 1e9f, -1e9f)}, {0, 1, 2}},
		{"two overlapping regions", {TerrainRegion(0, 10, 10, 20), TerrainRegion(5, 10, 600, 20)}, {4, 5}},
		{"a NaN region clamps instead of indexing", {TerrainRegion(nan, nan, nan, nan)}, {0}},
	};
	for (const Case_t& c : cases)
	{
		TerrainUpdateRecord record;
		for (const TerrainRegion_t& region : c.m_Regions)
			record.m_ChangedRegions.AddToTail(region);
		CUtlVector<TerrainUpdateRecord*> records;
		records.AddToTail(&record);
		CUtlVector<int32> blocks;
		grid.GetBlocksTouchingRegions(records, 1.0f, &blocks);
		EXPECT_EQ(std::vector<int32>(blocks.begin(), blocks.end()), c.m_Blocks) << c.m_pWhat;
	}
}

TEST_F(TerrainTest, GridLinesGoToTheConnectedRenderDevice)
{
	IRenderDevice* device = TerrainEmptyRenderDevice();
	ASSERT_NE(device, nullptr);
	void** slot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
	ASSERT_NE(slot, nullptr);
	void* saved = *slot;
	*slot = device;
	{
		CMapTerrain* terrain = AddTerrain();
		CGridRenderBlock& block = terrain->GetGrid().GetBlock(0);
		// Border and inner lines: a vertex and an index buffer each, all named for the grid.
		const RenderBufferHandle_t buffers[4] = {block.m_BorderLines.m_hVertexBuffer, block.m_BorderLines.m_hIndexBuffer,
			block.m_InnerLines.m_hVertexBuffer, block.m_InnerLines.m_hIndexBuffer};
		for (int i = 0; i < 4; ++i)
		{
			RenderBufferDesc_t desc;
			ASSERT_TRUE(device->GetBufferDesc(buffers[i], desc)) << i;
			EXPECT_STREQ(desc.m_pName, "TerrainGrid") << i;
			EXPECT_EQ(desc.m_bIndexBuffer, i % 2 == 1) << i;
			EXPECT_EQ(desc.m_nElementSize, i % 2 == 1 ? 4 : 56) << i;
		}
		// The indices are in place at once; the vertices once the block refills them.
		std::vector<uint32> indices(size_t(block.m_BorderLines.m_nIndexCount));
		ASSERT_TRUE(device->ReadBuffer(block.m_BorderLines.m_hIndexBuffer, 0, indices.data(), indices.size() * 4));
		EXPECT_EQ(std::memcmp(indices.data(), block.m_BorderLines.m_Indices.Base(), indices.size() * 4), 0);
		block.UpdateVertices();
		TerrainGridVertex_t last;
		ASSERT_TRUE(device->ReadBuffer(block.m_InnerLines.m_hVertexBuffer,
			uint64(block.m_InnerLines.m_nVertexCount - 1) * 56, &last, sizeof(last)));
		EXPECT_EQ(last.m_vPosition, Vector(256, 512, 0));
		EXPECT_EQ(last.m_vNormal, Vector(0, 0, 1));
		EXPECT_EQ(last.m_Color[3], 255);
		// Resizing releases the old block's buffers.
		terrain->SetScales(Vector(512, 512, 512));
		for (int i = 0; i < 4; ++i)
		{
			RenderBufferDesc_t desc;
			EXPECT_FALSE(device->GetBufferDesc(buffers[i], desc)) << i;
		}
		m_pDoc->RemoveObject(terrain, MAPDOC_REMOVE_DEFAULT);
	}
	*slot = saved;
}

// Update pass ----------------------------------------------------------------------------------------------------------

TEST_F(TerrainTest, AFrameWithNothingDirtyUpdatesNothingAndSendsNothing)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	CTerrainTestFeature* feature = AddFeature("feature", terrain);
	feature->m_Input.SetSource(layer, "Out");
	RunFrame(terrain);
	int events = 0;
	int appEvents = 0;
	int recordsSeen = 0;
	m_pDoc->GetToolEventDispatcher()->AddListener<EventTerrainElementsUpdated_t>(
		[](void* count, const EventTerrainElementsUpdated_t*) { ++*static_cast<int*>(count); }, &events);
	void (*countRecords)(void*, const EventTerrainElementsUpdated_t*) = [](void* seen, const EventTerrainElementsUpdated_t* e) {
		*static_cast<int*>(seen) += e->m_pRecords->Count();
	};
	CToolEventDispatcher& app = GetGlobalToolEventDispatcher()->m_Dispatcher;
	app.AddListener<EventTerrainElementsUpdated_t>(countRecords, &recordsSeen);
	void (*countEvents)(void*, const EventTerrainElementsUpdated_t*) = [](void* count,
																		  const EventTerrainElementsUpdated_t*) {
		++*static_cast<int*>(count);
	};
	app.AddListener<EventTerrainElementsUpdated_t>(countEvents, &appEvents);
	EXPECT_TRUE(RunFrame(terrain).empty());
	EXPECT_EQ(events, 0);
	layer->SetNeedsUpdate(true);
	EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"layer", "feature"}));
	EXPECT_EQ(events, 1);
	EXPECT_EQ(appEvents, 1);
	EXPECT_EQ(recordsSeen, 2);
	app.RemoveListener<EventTerrainElementsUpdated_t>(countRecords, &recordsSeen);
	app.RemoveListener<EventTerrainElementsUpdated_t>(countEvents, &appEvents);
	EXPECT_FALSE(layer->NeedsUpdate());
	EXPECT_FALSE(feature->NeedsUpdate());
}

TEST_F(TerrainTest, TheUpdatePassRunsSourcesFirstInWaves)
{
	CMapTerrain* terrain = AddTerrain();
	// Listed consumers first, so only the graph can put the sources ahead.
	CTerrainTestFeature* grassA = AddFeature("grassA", terrain);
	CTerrainTestFeature* grassB = AddFeature("grassB", terrain);
	CTerrainTestLayer* tint = AddLayer("tint", terrain);
	CTerrainTestLayer* height = AddLayer("height", terrain);
	CTerrainTestFeature* clean = AddFeature("clean", terrain);
	tint->AddInput("base").SetSource(height, "Out");
	grassA->m_Input.SetSource(tint, "Out");
	grassB->m_Input.SetSource(tint, "Out");
	clean->m_Input.SetSource(height, "Out");
	RunFrame(terrain);

	CUtlVector<TerrainUpdateRecord> records;
	height->SetNeedsUpdate(true);
	terrain->CollectUpdateRecords(&records);
	std::vector<std::string> order;
	for (const TerrainUpdateRecord& record : records)
		order.push_back(record.m_pElement->GetName());
	EXPECT_EQ(order, (std::vector<std::string>{"height", "tint", "grassA", "grassB", "clean"}));
	// Waves: height; then tint and clean; then both grass features, in list order.
	EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"height", "tint", "clean", "grassA", "grassB"}));
	EXPECT_EQ(tint->m_nSourceRecordsSeen, 1);

	// A clean layer neither updates nor delays a dirty feature that reads it.
	grassB->SetNeedsUpdate(true);
	EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"grassB"}));
}

TEST_F(TerrainTest, ALayerInsideAGroupUpdatesBeforeTheFeatureOutside)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestFeature* grass = AddFeature("grass", terrain);
	CMapTerrainGroup* group = AddGroup("group", terrain);
	CTerrainTestLayer* inner = AddLayer("inner", group);
	AddGroupOutputs("outputs", group, {{"Density", inner}});
	grass->m_Input.SetSource(group, "density");
	EXPECT_EQ(grass->m_Input.GetSourceElement(), inner);
	RunFrame(terrain);
	inner->SetNeedsUpdate(true);
	EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"inner", "grass"}));
}

TEST_F(TerrainTest, ACycleOfInputsEndsThePassWithEveryElementUpdatedOnce)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* a = AddLayer("a", terrain);
	CTerrainTestLayer* b = AddLayer("b", terrain);
	CTerrainTestLayer* c = AddLayer("c", terrain);
	a->AddInput("in").SetSource(c, "Out");
	b->AddInput("in").SetSource(a, "Out");
	c->AddInput("in").SetSource(b, "Out");
	CTerrainTestLayer* self = AddLayer("self", terrain);
	self->AddInput("in").SetSource(self, "Out");
	std::vector<std::string> updated = RunFrame(terrain);
	std::sort(updated.begin(), updated.end());
	EXPECT_EQ(updated, (std::vector<std::string>{"a", "b", "c", "self"}));
	EXPECT_TRUE(RunFrame(terrain).empty());
	b->SetNeedsUpdate(true);
	// b, then the element reading it, then the one reading that; a is reached through the cycle as unresolved.
	EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"b", "c", "a"}));
}

TEST_F(TerrainTest, WorkItemsRunBeforeTheirElementsUpdateAndAreHandedBack)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* a = AddLayer("a", terrain);
	CTerrainTestLayer* b = AddLayer("b", terrain);
	a->m_nJobsToMake = 2;
	b->m_nJobsToMake = 1;
	a->SetNeedsUpdate(true);
	b->SetNeedsUpdate(true);
	RunFrame(terrain);
	EXPECT_EQ(a->m_nJobsRunAtUpdate, 3);
	EXPECT_EQ(a->m_nJobsHandedBack, 2);
	EXPECT_EQ(b->m_nJobsHandedBack, 1);
	EXPECT_EQ(m_nTerrainJobsAlive, 0);
}

// Frame step -----------------------------------------------------------------------------------------------------------

TEST_F(TerrainTest, OnlySurfaceChangesMarkGridBlocks)
{
	CMapTerrain* terrain = AddTerrain();
	terrain->SetScales(Vector(2048, 1024, 100));
	CTerrainTestLayer* surface = AddLayer("surface", terrain);
	CTerrainTestLayer* other = AddLayer("other", terrain);
	CTerrainTestFeature* ground = AddFeature("ground", terrain);
	ground->MakeGround();
	ground->m_Input.SetSource(surface, "Out");
	CMapTerrainElement* foundGround = nullptr;
	EXPECT_EQ(terrain->GetSurfaceLayerElement(&foundGround), surface);
	EXPECT_EQ(foundGround, ground);
	RunFrame(terrain);
	CBlockGrid<CGridRenderBlock>& grid = terrain->GetGrid();
	ASSERT_EQ(grid.GetBlockCount(), 2);
	for (int i = 0; i < 2; ++i)
		grid.GetBlock(i).UpdateVertices();

	other->m_RegionsToReport.AddToTail(TerrainRegion(-1024, -512, 1024, 512));
	other->SetNeedsUpdate(true);
	RunFrame(terrain);
	EXPECT_FALSE(grid.GetBlock(0).m_bVerticesDirty);
	EXPECT_FALSE(grid.GetBlock(1).m_bVerticesDirty);

	surface->m_RegionsToReport.AddToTail(TerrainRegion(100, 0, 200, 10));
	surface->m_flLift = 7.0f;
	surface->SetNeedsUpdate(true);
	RunFrame(terrain);
	EXPECT_FALSE(grid.GetBlock(0).m_bVerticesDirty);
	EXPECT_TRUE(grid.GetBlock(1).m_bVerticesDirty);
	grid.GetBlock(1).UpdateVertices();
	EXPECT_EQ(grid.GetBlock(1).m_BorderLines.m_Vertices[0].m_vPosition.z, 7.0f);

	// Without a ground, a world-height layer is the surface.
	ground->m_Input.ClearSource();
	EXPECT_EQ(terrain->GetSurfaceLayerElement(nullptr), nullptr);
	other->m_pAlsoMapClass = "CMapTerrainLayerWorldHeight";
	EXPECT_EQ(terrain->GetSurfaceLayerElement(&foundGround), other);
	EXPECT_EQ(foundGround, nullptr);
}

TEST_F(TerrainTest, TheGridIsDrawnOnlyWhileSomethingInTheTerrainIsSelected)
{
	CMapTerrain* terrain = AddTerrain();
	terrain->SetOrigin(Vector(1000, 0, 0));
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	CGridRenderBlock& block = terrain->GetGrid().GetBlock(0);
	CToolRenderContext idle;
	block.Render(nullptr, &idle);
	EXPECT_EQ(idle.GetDrawnLines().Count(), 0);

	layer->SetSelected(1);
	CToolRenderContext context;
	block.Render(nullptr, &context);
	const int segments = (block.m_BorderLines.m_nIndexCount + block.m_InnerLines.m_nIndexCount) / 2;
	ASSERT_EQ(context.GetDrawnLines().Count(), segments);
	// Border lines white, inner lines light blue, both at alpha 192, placed by the terrain.
	EXPECT_EQ(context.GetDrawnLines()[0].m_nColor, 0xC0FFFFFFu);
	EXPECT_EQ(context.GetDrawnLines().Tail().m_nColor, 0xC0FFE0C0u);
	EXPECT_EQ(context.GetDrawnLines()[0].m_vStart, Vector(488, -512, 0));
	EXPECT_EQ(context.GetRenderModeDepth(), 0);
}

TEST_F(TerrainTest, ATerrainLeavesTheFrameUpdatesWhenItLeavesTheDocument)
{
	CMapTerrain* terrain = AddTerrain();
	EXPECT_TRUE(m_pDoc->IsFrameUpdateNodeRegistered(terrain));
	EXPECT_TRUE(terrain->IsRegisteredForFrameUpdates());
	m_pDoc->RemoveObject(terrain, MAPDOC_REMOVE_DEFAULT);
	EXPECT_FALSE(m_pDoc->IsFrameUpdateNodeRegistered(terrain));
	// The document's frame step runs without the removed terrain.
	m_pDoc->UpdateFrameUpdateNodes();

	CMapTerrain* unregistered = AddTerrain("unregistered");
	ASSERT_TRUE(m_pDoc->IsFrameUpdateNodeRegistered(unregistered));
	EXPECT_NE(unregistered->GetGrassTileSet(), nullptr);
	unregistered->UnregisterRenderables(m_pDoc.get());
	EXPECT_FALSE(m_pDoc->IsFrameUpdateNodeRegistered(unregistered));
	EXPECT_EQ(unregistered->GetGrid().GetBlockCount(), 0);
	EXPECT_EQ(unregistered->GetGrassTileSet(), nullptr);
	// Destroyed while still registered, it leaves the list first: the next frame step does not call it.
	CMapTerrain* doomed = AddTerrain("doomed");
	ASSERT_TRUE(m_pDoc->IsFrameUpdateNodeRegistered(doomed));
	g_pDataModel->DestroyElement(doomed->GetHandle());
	EXPECT_FALSE(m_pDoc->IsFrameUpdateNodeRegistered(doomed));
	m_pDoc->UpdateFrameUpdateNodes();

	// A suspended terrain never registers, builds no grid and pushes nothing.
	CMapTerrain* suspended = static_cast<CMapTerrain*>(MakeNode("CMapTerrain", "suspended"));
	suspended->SetUpdatesSuspended(true);
	m_pDoc->AddObject(suspended, nullptr);
	EXPECT_FALSE(m_pDoc->IsFrameUpdateNodeRegistered(suspended));
	EXPECT_EQ(suspended->GetGrid().GetBlockCount(), 0);
	EXPECT_EQ(suspended->GetGrassTileSet(), nullptr);
	CTerrainTestLayer* layer = AddLayer("layer", suspended);
	const int changes = layer->m_nTransformChanges;
	suspended->SetOrigin(Vector(5, 5, 5));
	EXPECT_EQ(layer->m_nTransformChanges, changes);
}

TEST_F(TerrainTest, TheDocumentsCollapseRemovesFeaturesThatCollapse)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestFeature* keeps = AddFeature("keeps", terrain);
	CTerrainTestFeature* goes = AddFeature("goes", terrain);
	goes->m_bCollapse = true;
	const DmElementHandle_t keepsHandle = keeps->GetHandle();
	EXPECT_EQ(m_pDoc->RemoveBakedTerrainFeatures(), 1);
	EXPECT_EQ(terrain->GetChildCount(), 1);
	EXPECT_EQ(terrain->GetChild(0), g_pDataModel->GetElement<CMapNode>(keepsHandle));
}
