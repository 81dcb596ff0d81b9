// The terrain node: its grid of line blocks, the update pass in waves (sources first, cycles cut), the frame step
// with its event and block marking, frame-update membership, grid drawing and the collapse of features.
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include "terraintestsupport.h"

#include <appframework/interfaces.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/terrain/terrainworldheightlayer.h>
#include <plinth2/rendersystem.h>
#include <toolrenderutils/meshsceneobjectcontainer.h>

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

// Puts the display-less device in the process-wide device slot (or empties the slot) for one test, and puts back
// what was there.
class CScopedTerrainDevice
{
public:
	explicit CScopedTerrainDevice(bool connect = true) : m_pSlot(FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION))
	{
		m_pSaved = m_pSlot ? *m_pSlot : nullptr;
		if (m_pSlot)
			*m_pSlot = connect ? TerrainEmptyRenderDevice() : nullptr;
	}
	~CScopedTerrainDevice()
	{
		if (m_pSlot)
			*m_pSlot = m_pSaved;
	}
	CScopedTerrainDevice(const CScopedTerrainDevice&) = delete;
	CScopedTerrainDevice& operator=(const CScopedTerrainDevice&) = delete;
	IRenderDevice* Get() const { return m_pSlot ? static_cast<IRenderDevice*>(*m_pSlot) : nullptr; }
	IRenderDevice* operator->() const { return Get(); }

private:
	void** m_pSlot;
	void* m_pSaved = nullptr;
};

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
	// The block is bound to the world the terrain is bound to, the document's.
	EXPECT_TRUE(block.m_Renderable.IsBound());
	EXPECT_EQ(block.m_Renderable.GetWorld(), terrain->GetToolRenderable().GetWorld());
	EXPECT_EQ(block.m_Renderable.GetWorld(), m_pDoc->GetRenderableWorld());
	block.UpdateVertices();
	// Inner lines along y at 256, 512 and 768 from the minimum corner, 65 points each, flat without a surface.
	ASSERT_EQ(block.m_InnerLines.m_nVertexCount, 6 * 65);
	const ToolVertex_t* alongY = block.m_InnerLines.m_Vertices.Base() + 3 * 65;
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
	// The last size keeps each side within its bound but asks for 257 x 256 blocks in all, a column more than the
	// grid takes.
	const Vector sizes[] = {Vector(1024.0f * 16385.0f, 1024, 1024), Vector(nan, 1024, 1024), Vector(-50, 1024, 1024),
		Vector(1e38f, 1e38f, 1), Vector(1024.0f * 257.0f, 1024.0f * 256.0f, 1)};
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
		ToolVertex_t last;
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

TEST_F(TerrainTest, AChainOfTensOfThousandsOfElementsUpdatesSourcesFirst)
{
	// A stored graph may chain its elements as deep as it likes: each of 60,000 layers reads the next, and the first
	// listed is the last to update. The pass neither descends the chain on the call stack nor looks over every
	// record once for each link.
	constexpr int kChain = 60000;
	CMapTerrain* terrain = AddTerrain();
	// Inside a group, so that each layer added does not regroup the terrain's grass over all the layers before it.
	CMapTerrainGroup* group = AddGroup("chain", terrain);
	std::vector<CTerrainTestLayer*> layers;
	for (int i = 0; i < kChain; ++i)
		layers.push_back(AddLayer(("link" + std::to_string(i)).c_str(), group));
	for (int i = 0; i + 1 < kChain; ++i)
		layers[size_t(i)]->AddInput("in").SetSource(layers[size_t(i) + 1], "Out");
	// Wiring marked every reader; the far end, which reads nothing, stays as it was.
	const std::vector<std::string> wired = RunFrame(terrain);
	ASSERT_EQ(wired.size(), size_t(kChain - 1));
	EXPECT_EQ(wired.front(), "link" + std::to_string(kChain - 2));
	EXPECT_EQ(wired.back(), "link0");
	// A change at the far end reaches back along the whole chain, one link after the other.
	layers.back()->SetNeedsUpdate(true);
	const std::vector<std::string> updated = RunFrame(terrain);
	ASSERT_EQ(updated.size(), size_t(kChain));
	for (int k = 0; k < kChain; ++k)
		ASSERT_EQ(updated[size_t(k)], "link" + std::to_string(kChain - 1 - k)) << k;
	EXPECT_TRUE(RunFrame(terrain).empty());
}

TEST_F(TerrainTest, ASourceThatLeavesCountsAsUnconnectedUntilItReturns)
{
	CMapTerrain* terrain = AddTerrain();
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	CTerrainTestFeature* feature = AddFeature("feature", terrain);
	feature->m_Input.SetSource(layer, "Out");
	RunFrame(terrain);
	const int32 id = layer->GetNodeID();

	// Taken out of the document but kept, as the undo history keeps a deleted node.
	m_pDoc->RemoveObject(layer, MAPDOC_REMOVE_KEEP_ELEMENT);
	EXPECT_EQ(feature->m_Input.GetSourceElement(), nullptr);
	EXPECT_EQ(feature->m_Input.GetSourceNodeID(), id);
	layer->SetNeedsUpdate(true);
	feature->SetNeedsUpdate(true);
	// The layer is no longer the terrain's: the feature updates alone, with no source record.
	EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"feature"}));

	// Back in its place, the stored wiring reaches it again and orders the pass.
	m_pDoc->AddObject(layer, terrain);
	ASSERT_EQ(layer->GetNodeID(), id);
	EXPECT_EQ(feature->m_Input.GetSourceElement(), layer);
	EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"layer", "feature"}));

	// Destroyed for good: the wiring stays stored and resolves to nothing; the pass still runs the feature.
	m_pDoc->RemoveObject(layer, 0);
	EXPECT_EQ(feature->m_Input.GetSourceOutput(), nullptr);
	EXPECT_EQ(feature->m_Input.GetSourceNodeID(), id);
	feature->SetNeedsUpdate(true);
	EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"feature"}));
}

TEST_F(TerrainTest, ASourceLeavingOrReturningToItsSetIsAChangedInputOfItsConsumers)
{
	for (const bool inGroup : {false, true})
	{
		SCOPED_TRACE(inGroup ? "in a group" : "in the terrain");
		NewDocument();
		CMapTerrain* terrain = AddTerrain();
		CMapNode* set = inGroup ? static_cast<CMapNode*>(AddGroup("group", terrain)) : terrain;
		CTerrainTestLayer* layer = AddLayer("layer", set);
		CTerrainTestFeature* feature = AddFeature("feature", set);
		CTerrainTestFeature* bystander = AddFeature("bystander", set);
		feature->m_Input.SetSource(layer, "Out");
		RunFrame(terrain);
		ASSERT_FALSE(feature->NeedsUpdate());

		// Its wiring is unchanged, but what it reads is gone: the consumer updates, the one not reading it does not.
		m_pDoc->RemoveObject(layer, MAPDOC_REMOVE_KEEP_ELEMENT);
		EXPECT_TRUE(feature->NeedsUpdate());
		EXPECT_FALSE(bystander->NeedsUpdate());
		EXPECT_EQ(RunFrame(terrain), (std::vector<std::string>{"feature"}));

		m_pDoc->AddObject(layer, set);
		EXPECT_TRUE(feature->NeedsUpdate());
		EXPECT_FALSE(bystander->NeedsUpdate());
	}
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

TEST_F(TerrainTest, GridLinesStayFlatWhereTheWorldHeightRayFoundNothing)
{
	// A world-height layer is the surface; its sample whose ray found nothing holds FLT_MAX, which lifted by half the
	// terrain's height is no finite number. The lines there lie flat; the others rise with their samples.
	CMapTerrain* terrain = AddTerrain();
	ASSERT_NE(terrain, nullptr);
	terrain->SetScales(Vector(1024, 1024, 100));
	auto* height = MakeTerrainNode<CMapTerrainLayerWorldHeight>("CMapTerrainLayerWorldHeight", "height", terrain);
	ASSERT_NE(height, nullptr);
	ASSERT_TRUE(height->SetSampleSpacing(512.0f)); // 2 x 2 samples
	ASSERT_EQ(height->GetSampleCount(), 4);
	CUtlVector<int32> indices;
	CUtlVector<float> results;
	for (int i = 0; i < 4; ++i)
	{
		indices.AddToTail(i);
		results.AddToTail(i == 0 ? kTerrainWorldHeightMiss : 0.5f);
	}
	height->ApplyTileResults(0, indices, results);
	ASSERT_EQ(terrain->GetSurfaceLayerElement(nullptr), height);
	CBlockGrid<CGridRenderBlock>& grid = terrain->GetGrid();
	ASSERT_EQ(grid.GetBlockCount(), 1);
	CGridRenderBlock& block = grid.GetBlock(0);
	block.m_bVerticesDirty = true;
	block.UpdateVertices();
	int flat = 0;
	int lifted = 0;
	for (const GridLineBuffers* run : {&block.m_BorderLines, &block.m_InnerLines})
	{
		for (const ToolVertex_t& vertex : run->m_Vertices)
		{
			const float z = vertex.m_vPosition.z;
			ASSERT_TRUE(z == 0.0f || z == 25.0f) << z; // 0.5 x 50
			flat += z == 0.0f;
			lifted += z == 25.0f;
		}
	}
	EXPECT_GT(flat, 0);
	EXPECT_GT(lifted, 0);
}

TEST_F(TerrainTest, TheGridIsDrawnFromItsLineBuffersOnlyWhileSomethingInTheTerrainIsSelected)
{
	CScopedTerrainDevice device;
	ASSERT_NE(device.Get(), nullptr);
	rendertest::CScopedRenderServices services;
	CMapTerrain* terrain = AddTerrain();
	terrain->SetOrigin(Vector(1000, 0, 0));
	CTerrainTestLayer* layer = AddLayer("layer", terrain);
	CTerrainTestFeature* ground = AddFeature("ground", terrain);
	ground->MakeGround();
	ground->m_Input.SetSource(layer, "Out");
	layer->m_flLift = 5.0f;
	CGridRenderBlock& block = terrain->GetGrid().GetBlock(0);
	ASSERT_NE(block.m_BorderLines.m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	ASSERT_NE(block.m_InnerLines.m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	{
		rendertest::CTestDrawing idle;
		block.Render(&idle.Context());
		EXPECT_EQ(idle.List().Count(), 0);
		EXPECT_TRUE(block.m_bVerticesDirty) << "nothing is refilled while nothing is selected";
	}

	layer->SetSelected(1);
	rendertest::CTestDrawing drawing;
	block.Render(&drawing.Context());
	EXPECT_EQ(drawing->GetRenderModeDepth(), 1) << "the line mode is popped again";
	ASSERT_EQ(drawing.List().Count(), 2) << "one line object per run, no line drawn one by one";
	Vector mins, maxs;
	terrain->GetLocalBoundsMinsMaxs(mins, maxs);
	struct Run_t
	{
		const char* m_pszWhat;
		const GridLineBuffers& m_Buffers;
		float m_flThickness;
		RenderVectorValue_t m_Tint;
	};
	const Run_t runs[] = {
		{"border", block.m_BorderLines, 2.0f, RenderVectorValue_t::FromFloats(1.0f, 1.0f, 1.0f, 192.0f / 255.0f)},
		{"inner", block.m_InnerLines, 0.0f,
			RenderVectorValue_t::FromFloats(192.0f / 255.0f, 224.0f / 255.0f, 1.0f, 192.0f / 255.0f)},
	};
	for (int i = 0; i < 2; ++i)
	{
		const Run_t& run = runs[i];
		SCOPED_TRACE(run.m_pszWhat);
		const auto meshes = services.Scene().FindLiveMeshes(run.m_Buffers.m_hVertexBuffer);
		ASSERT_EQ(meshes.size(), 1u);
		const rendertest::SceneObjectRecord_t& lines = *meshes[0];
		EXPECT_EQ(lines.m_nPrimitiveType, RENDER_PRIM_LINES);
		EXPECT_EQ(lines.m_hIndexBuffer, run.m_Buffers.m_hIndexBuffer);
		EXPECT_EQ(lines.m_nVertexCount, run.m_Buffers.m_nVertexCount);
		EXPECT_EQ(lines.m_nIndexCount, run.m_Buffers.m_nIndexCount);
		// Placed by the terrain, over the block's square and the terrain's height.
		EXPECT_EQ(lines.m_Transform.GetOrigin(), Vector(1000, 0, 0));
		EXPECT_EQ(lines.m_vMins, Vector(488, -512, mins.z));
		EXPECT_EQ(lines.m_vMaxs, Vector(1512, 512, maxs.z));
		auto* container = dynamic_cast<CMeshSceneObjectContainer*>(drawing.List().Get(i));
		ASSERT_NE(container, nullptr);
		EXPECT_EQ(*container->GetRenderParameters().FindVector(MESH_CONTAINER_ATTR_TINT_COLOR), run.m_Tint);
		EXPECT_EQ(*container->GetRenderParameters().FindVector(MESH_CONTAINER_ATTR_LINE_THICKNESS),
			RenderVectorValue_t::FromFloats(run.m_flThickness, run.m_flThickness, run.m_flThickness,
				run.m_flThickness));
	}
	// What the line objects read is the refilled block: lifted onto the surface, white tool vertices.
	EXPECT_FALSE(block.m_bVerticesDirty);
	ToolVertex_t first, last;
	ASSERT_TRUE(device->ReadBuffer(block.m_BorderLines.m_hVertexBuffer, 0, &first, sizeof(first)));
	EXPECT_EQ(first.m_vPosition, Vector(-512, -512, 5));
	EXPECT_EQ(first.m_vNormal, Vector(0, 0, 1));
	EXPECT_EQ(std::vector<uint8>(first.m_Color, first.m_Color + 4), (std::vector<uint8>{255, 255, 255, 255}));
	ASSERT_TRUE(device->ReadBuffer(block.m_InnerLines.m_hVertexBuffer,
		uint64(block.m_InnerLines.m_nVertexCount - 1) * sizeof(ToolVertex_t), &last, sizeof(last)));
	EXPECT_EQ(last.m_vPosition, Vector(256, 512, 5));
	m_pDoc->RemoveObject(terrain, MAPDOC_REMOVE_DEFAULT);
}

TEST_F(TerrainTest, WithoutARenderDeviceTheGridHasNoBuffersAndDrawsNothing)
{
	CScopedTerrainDevice device(false);
	rendertest::CScopedRenderServices services{rendertest::CScopedRenderServices::Options_t{true, true, true, false}};
	CMapTerrain* terrain = AddTerrain();
	terrain->SetSelected(1);
	CGridRenderBlock& block = terrain->GetGrid().GetBlock(0);
	EXPECT_EQ(block.m_BorderLines.m_hVertexBuffer, RENDER_BUFFER_HANDLE_INVALID);
	rendertest::CTestDrawing drawing;
	block.Render(&drawing.Context());
	EXPECT_EQ(drawing.List().Count(), 0);
	// The lines are still laid out for picking.
	EXPECT_EQ(block.m_BorderLines.m_Vertices[0].m_vPosition, Vector(-512, -512, 0));
	EXPECT_EQ(drawing->GetRenderModeDepth(), 1);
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
