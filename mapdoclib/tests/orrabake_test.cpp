// The plain-data pieces of the grid bake: fade groups flooded over the cells (order and size), water regions, the
// global maps sampled from the blend lattice and merged into one node, fade origins, and the global-light refresh.
#include "mapdoctestsupport.h"

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/tiles/mapglobaltilegridmaps.h>
#include <mapdoclib/tiles/maporratilegridbake.h>
#include <mapdoclib/tiles/orraflowtextures.h>
#include <mapdoclib/tiles/tilegriddata.h>

#include <gtest/gtest.h>

#include <map>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{
// Fade group ids per cell, recording the order in which cells are asked.
class COrraBakeIdSource : public IOrraFadeGroupIdSource
{
public:
	// The request is noted before the lookup, so cells without ids are recorded too. A cell
	// missing from the map adds nothing to the list.
	void CollectFadeGroupIds(int cell, CUtlVector<int>* ids) override
	{
		m_Asked.push_back(cell);
		auto it = m_Ids.find(cell);
		if (it == m_Ids.end())
			return;
		for (int v : it->second)
			ids->AddToTail(v);
	}
	std::map<int, std::vector<int>> m_Ids;
	std::vector<int> m_Asked;
	// When set, every cell answers this id.
	int m_nEverywhere = -1;
};

// Answers the same id for every cell and keeps no record, which suits the large grid flooded on a
// second thread.
class COrraBakeUniformSource : public IOrraFadeGroupIdSource
{
public:
	void CollectFadeGroupIds(int /*cell*/, CUtlVector<int>* ids) override { ids->AddToTail(5); }
};

CTileGridData OrraBakeGrid(int width, int height)
{
	CTileGridData grid;
	grid.SetDimensions(width, height);
	grid.SetCellSize(Vec2D<float>(256.0f, 256.0f));
	return grid;
}

// Copies the list into a standard vector, which the test macros can compare and print.
std::vector<int> OrraBakeList(const CUtlVector<int>& list)
{
	return std::vector<int>(list.Base(), list.Base() + list.Count());
}

// The flood as a plain recursion, to hold the work-list form to the same visiting order.
void OrraBakeReferenceFlood(const CTileGridData& grid, IOrraFadeGroupIdSource* source, int cell,
	std::vector<std::vector<int>>& visited, std::vector<std::pair<int, std::vector<int>>>& groups, int id)
{
	// The source is asked on every visit, also for cells seen before. The test compares the
	// recorded requests, so the work-list form has to repeat these visits.
	CUtlVector<int> ids;
	source->CollectFadeGroupIds(cell, &ids);
	// Holds the ids newly taken in this cell. All of them are marked as visited before the first
	// neighbour is entered, which affects the order of the results and keeps the recursion from
	// coming back for them.
	std::vector<int> taken;
	for (int v : ids)
	{
		// An id is passed over if it is -1 (no group), if the flood is following a different id,
		// or if this cell was already visited under it. With id -1 the flood takes every id of the
		// cell.
		if (v == -1 || (id != -1 && v != id) || std::find(visited[cell].begin(), visited[cell].end(), v) !=
				visited[cell].end())
			continue;
		auto group = std::find_if(groups.begin(), groups.end(), [v](const auto& g) { return g.first == v; });
		if (group == groups.end())
		{
			groups.push_back({v, {}});
			// push_back may have moved the storage, so the iterator is taken anew.
			group = groups.end() - 1;
		}
		if (std::find(group->second.begin(), group->second.end(), cell) == group->second.end())
			group->second.push_back(cell);
		visited[cell].push_back(v);
		taken.push_back(v);
	}
	int neighbors[8];
	grid.GetCellNeighbors(cell, neighbors);
	for (int v : taken)
	{
		// Neighbours outside the grid are negative. The others are entered under v alone, so an id
		// that the starting cell lacks is never picked up on the way.
		for (int n : neighbors)
		{
			if (n >= 0)
				OrraBakeReferenceFlood(grid, source, n, visited, groups, v);
		}
	}
}

class OrraBakeDocTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
	}
	CMapGameDataNode* AddEntity(const char* className, std::initializer_list<std::pair<const char*, const char*>> keys,
		CMapNode* parent = nullptr)
	{
		auto* entity = static_cast<CMapGameDataNode*>(MakeNode("CMapGameDataNode", className));
		// Class name and keys are set before the node joins the document, so it is complete when
		// AddObject sees it.
		entity->SetClassName(className, false);
		for (const auto& key : keys)
			entity->SetKeyValue(key.first, key.second);
		m_pDoc->AddObject(entity, parent);
		return entity;
	}
};
} // namespace

TEST(OrraBakeFadeGroups, RegionsOfOneIdAreGroupedBy8Neighbourhood)
{
	struct Case_t
	{
		const char* m_pszWhat;
		int m_nWidth, m_nHeight;
		std::map<int, std::vector<int>> m_Ids;
		std::vector<std::pair<int, std::vector<int>>> m_Groups;
	};
	// Groups come in the order in which their first cell is met. One id can own several groups:
	// cells 0 and 3 of a four-cell row do not touch and give two groups with id 7. One cell can
	// also be in several groups, as cell 0 is with ids 1 and 2.
	const Case_t cases[] = {
		{"apart in one row", 4, 1, {{0, {7}}, {3, {7}}}, {{7, {0}}, {7, {3}}}},
		{"touching diagonally", 2, 2, {{0, {7}}, {3, {7}}}, {{7, {0, 3}}}},
		{"two ids in one cell", 2, 1, {{0, {1, 2}}, {1, {2}}}, {{1, {0}}, {2, {0, 1}}}},
		{"no group is -1", 2, 1, {{0, {-1}}, {1, {-1, 4}}}, {{4, {1}}}},
		{"an id reached through another id's region", 3, 1, {{0, {1}}, {1, {1, 2}}, {2, {2}}},
			{{1, {0, 1}}, {2, {1, 2}}}},
	};
	for (const Case_t& c : cases)
	{
		CTileGridData grid = OrraBakeGrid(c.m_nWidth, c.m_nHeight);
		COrraBakeIdSource source;
		source.m_Ids = c.m_Ids;
		CUtlVector<TileFadeGroup_t> groups;
		BuildOrraFadeGroups(grid, &source, &groups);
		// Stops here on a wrong number of groups, because the loop below indexes the expected list
		// with the same counter.
		ASSERT_EQ(groups.Count(), int(c.m_Groups.size())) << c.m_pszWhat;
		for (int g = 0; g < groups.Count(); ++g)
		{
			EXPECT_EQ(groups[g].m_nId, c.m_Groups[size_t(g)].first) << c.m_pszWhat;
			EXPECT_EQ(OrraBakeList(groups[g].m_Cells), c.m_Groups[size_t(g)].second) << c.m_pszWhat;
		}
	}
}

TEST(OrraBakeFadeGroups, TheWorkListVisitsCellsInTheOrderOfTheRecursion)
{
	CTileGridData grid = OrraBakeGrid(4, 3);
	COrraBakeIdSource source;
	// The flood starts at cell 5, column 1 of row 1, with ids 1 and 3. Id 2 on cells 7, 9 and 11
	// is not in the starting cell and so forms no group.
	source.m_Ids = {{0, {3, 1}}, {1, {1}}, {2, {3}}, {5, {1, 3}}, {6, {3}}, {7, {2}}, {9, {2, 1}}, {10, {1}},
		{11, {2}}};
	// Copied before either flood runs, so both sources start with an empty list of requests.
	COrraBakeIdSource reference = source;

	CUtlVector<CUtlVector<int>> visited;
	// The caller must provide one visited list per cell, since the flood indexes them by cell
	// number.
	visited.SetCount(grid.GetCellCount());
	CUtlVector<TileFadeGroup_t> groups;
	FloodOrraFadeGroup(grid, &source, 5, &visited, &groups, -1);

	std::vector<std::vector<int>> refVisited(size_t(grid.GetCellCount()));
	std::vector<std::pair<int, std::vector<int>>> refGroups;
	OrraBakeReferenceFlood(grid, &reference, 5, refVisited, refGroups, -1);

	EXPECT_EQ(source.m_Asked, reference.m_Asked);
	ASSERT_EQ(groups.Count(), int(refGroups.size()));
	for (int g = 0; g < groups.Count(); ++g)
	{
		EXPECT_EQ(groups[g].m_nId, refGroups[size_t(g)].first);
		EXPECT_EQ(OrraBakeList(groups[g].m_Cells), refGroups[size_t(g)].second);
	}
	for (int cell = 0; cell < grid.GetCellCount(); ++cell)
		EXPECT_EQ(OrraBakeList(visited[cell]), refVisited[size_t(cell)]) << cell;
}

// A caller may flood into a group list it already holds, with fresh visited lists: a cell the group came in with is
// not added a second time, while the cells the flood reaches are added once each.
TEST(OrraBakeFadeGroups, AFloodIntoHeldGroupsAddsEachCellOnce)
{
	CTileGridData grid = OrraBakeGrid(3, 1);
	COrraBakeIdSource source;
	source.m_Ids = {{0, {4}}, {1, {4, 6}}, {2, {6}}};
	CUtlVector<TileFadeGroup_t> groups;
	// This reference is used only before the flood, which may add groups and move the elements.
	TileFadeGroup_t& held = groups.Element(groups.AddToTail());
	held.m_nId = 4;
	held.m_Cells.AddToTail(1);
	// Cell 9 lies outside the three-cell grid. It shows that existing members are kept as they are
	// and that new ones go behind them.
	held.m_Cells.AddToTail(9);

	CUtlVector<CUtlVector<int>> visited;
	visited.SetCount(grid.GetCellCount());
	// Cell 0 is appended under id 4. Cell 1 is entered next under the same id and is already a
	// member, so the list becomes 1, 9, 0.
	FloodOrraFadeGroup(grid, &source, 0, &visited, &groups, -1);
	ASSERT_EQ(groups.Count(), 1) << "id 6 is only reached through cell 1, which the flood enters under id 4";
	EXPECT_EQ(OrraBakeList(groups[0].m_Cells), std::vector<int>({1, 9, 0}));

	// A second flood with fresh lists over the same groups finds every cell already held.
	CUtlVector<CUtlVector<int>> again;
	again.SetCount(grid.GetCellCount());
	// Starting in cell 1 without a fixed id takes both 4 and 6. Group 4 gains nothing, while 6
	// opens a new group that reaches cell 2.
	FloodOrraFadeGroup(grid, &source, 1, &again, &groups, -1);
	ASSERT_EQ(groups.Count(), 2);
	EXPECT_EQ(OrraBakeList(groups[0].m_Cells), std::vector<int>({1, 9, 0}));
	EXPECT_EQ(groups[1].m_nId, 6);
	EXPECT_EQ(OrraBakeList(groups[1].m_Cells), std::vector<int>({1, 2}));
}

TEST(OrraBakeFadeGroups, AGridFullOfOneGroupFloodsWithoutDeepRecursion)
{
	// 128 x 128 cells of one id chained through every cell; the recursive form went 16,384 levels deep. The flood
	// runs on a thread of 256 KiB of stack, far too little for that depth.
	struct Flood_t
	{
		// Grid, source and result live in the test's own frame, so the small stack only has to
		// carry the flood's own calls.
		CTileGridData m_Grid = OrraBakeGrid(128, 128);
		COrraBakeUniformSource m_Source;
		CUtlVector<TileFadeGroup_t> m_Groups;
	} flood;
	pthread_attr_t attributes;
	ASSERT_EQ(pthread_attr_init(&attributes), 0);
	// Divided by 16,384 levels, 256 KiB would leave 16 bytes for each call. The size has to be set
	// before the thread is created.
	ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
	pthread_t thread;
	ASSERT_EQ(pthread_create(
				  &thread, &attributes,
				  [](void* context) -> void* {
					  // The lambda captures nothing, as a thread entry must be a plain function
					  // pointer, so its data comes in through the context argument.
					  auto* f = static_cast<Flood_t*>(context);
					  BuildOrraFadeGroups(f->m_Grid, &f->m_Source, &f->m_Groups);
					  return nullptr;
				  },
				  &flood),
		0);
	// The groups may be read only after the join, and the flood object must stay alive until then.
	ASSERT_EQ(pthread_join(thread, nullptr), 0);
	pthread_attr_destroy(&attributes);
	const CUtlVector<TileFadeGroup_t>& groups = flood.m_Groups;
	ASSERT_EQ(groups.Count(), 1);
	EXPECT_EQ(groups[0].m_nId, 5);
	EXPECT_EQ(groups[0].m_Cells.Count(), 128 * 128);
}

TEST(OrraBakeWater, RegionsJoinWaterOfOneLevelThroughVertexNeighbours)
{
	// 3 x 2 cells, 4 x 3 vertices (index x + 4y).
	CTileGridData grid = OrraBakeGrid(3, 2);
	// Water and levels are given per vertex, 12 of each, while the expected regions list cells.
	struct Case_t
	{
		const char* m_pszWhat;
		std::vector<uint8> m_Water;
		std::vector<int> m_Levels;
		std::vector<std::vector<int>> m_Regions;
	};
	const std::vector<int> flat(12, 0);
	// A water vertex brings in every cell it is a corner of: vertex 5 touches cells 0, 1, 3 and 4,
	// but corner vertex 0 only cell 0. With different levels on vertices 0 and 1, cell 0 belongs
	// to both regions. Any value other than zero counts as water, such as the 9 on vertex 11.
	const Case_t cases[] = {
		{"no water", std::vector<uint8>(12, 0), flat, {}},
		{"one vertex", {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, flat, {{0}}},
		{"a diagonal joins", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, flat, {{0, 1, 3, 4}}},
		{"two regions", {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, flat, {{0}, {2}}},
		{"another level splits", {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
			{{0}, {0, 1}}},
		{"a far corner", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, flat, {{5}}},
	};
	for (const Case_t& c : cases)
	{
		CUtlVector<CUtlVector<int>> regions;
		CollectOrraWaterRegions(grid, c.m_Water.data(), c.m_Levels.data(), &regions);
		ASSERT_EQ(regions.Count(), int(c.m_Regions.size())) << c.m_pszWhat;
		for (int r = 0; r < regions.Count(); ++r)
			EXPECT_EQ(OrraBakeList(regions[r]), c.m_Regions[size_t(r)]) << c.m_pszWhat;
	}
}

TEST(OrraBakeGlobalMaps, ImagesSampleTheBlendLatticeBetweenVertices)
{
	// 1 x 1 cells: 9 x 9 blend vertices, 16 x 16 texels.
	std::vector<uint8> records(81 * kOrraBlendRecordBytes, 0);
	// Writes one byte of the record at column c and row r. Records are stored row by row, nine to
	// a row.
	auto set = [&](int c, int r, int byte, uint8 value) {
		records[size_t((c + 9 * r) * kOrraBlendRecordBytes + byte)] = value;
	};
	set(1, 0, ORRA_BLEND_FOG_OPACITY, 160);
	set(8, 8, ORRA_BLEND_FLOW_Y, 255);
	set(8, 8, ORRA_BLEND_FOG_FLOW_Z, 64);
	CUtlVector<uint8> opacity, flow, fogFlow;
	// The size is passed as a number of records, not bytes. Each cell spans 8 lattice steps with
	// two texels per step, so texel centres lie at 0.25, 0.75, 1.25 and so on.
	SampleOrraGlobalMapImages(records.data(), int(records.size() / kOrraBlendRecordBytes), 1, 1, &opacity, &flow,
		&fogFlow);
	// Opacity has one byte per texel, 16 x 16, and the two flow images have three.
	ASSERT_EQ(opacity.Count(), 256);
	ASSERT_EQ(flow.Count(), 768);
	ASSERT_EQ(fogFlow.Count(), 768);
	// Texel (0, 0) at (0.25, 0.25): vertex (1, 0) weighs 0.25 x 0.75. Texel (1, 0) at (0.75, 0.25): 0.75 x 0.75.
	EXPECT_EQ(opacity[0], 30);
	// 160 x 0.5625 = 90, and 160 x 0.1875 = 30 for the texel before it.
	EXPECT_EQ(opacity[1], 90);
	EXPECT_EQ(opacity[2], 90) << "texel 2 at 1.25 lies on the other side of vertex 1";
	// The last texel (7.75, 7.75) weighs vertex (8, 8) 0.75 x 0.75.
	EXPECT_EQ(flow[255 * 3 + 1], 143);
	// 64 x 0.5625 = 36. For the flow, 255 x 0.5625 = 143.4 is cut to 143.
	EXPECT_EQ(fogFlow[255 * 3 + 2], 36);
	EXPECT_EQ(flow[255 * 3], 0);

	// One record short of the 81 needed. The opacity list still holds 256 bytes from the call
	// above and has to be emptied.
	SampleOrraGlobalMapImages(records.data(), 80, 1, 1, &opacity, &flow, &fogFlow);
	EXPECT_EQ(opacity.Count(), 0) << "records that do not cover the lattice";
}

TEST_F(OrraBakeDocTest, ExportMergesIntoTheContainersOneGlobalMapsNode)
{
	CMapNode* container = AddNode("container");
	// Every byte is the same, so blending between vertices gives 200 in every texel and only the
	// merge can change it.
	std::vector<uint8> records(81 * kOrraBlendRecordBytes, 200);
	ExportOrraGlobalTileGridMaps(container, records.data(), 81, 1, 1);
	CUtlVector<CMapNode*> found;
	container->CollectDescendants(&found, "CMapGlobalTileGridMaps", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(found.Count(), 1);
	auto* maps = static_cast<CMapGlobalTileGridMaps*>(found[0]);
	EXPECT_EQ(maps->GetWidth(), 16);
	EXPECT_EQ(maps->GetHeight(), 16);
	EXPECT_EQ(maps->GetOpacityValues()[0], 200);

	// A second grid of the same size: the smaller opacity and the larger amount survive.
	std::vector<uint8> second(81 * kOrraBlendRecordBytes, 100);
	ExportOrraGlobalTileGridMaps(container, second.data(), 81, 1, 1);
	// Emptied first so that the count below covers this search alone.
	found.RemoveAll();
	container->CollectDescendants(&found, "CMapGlobalTileGridMaps", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(found.Count(), 1);
	// Read through the pointer from the first export: the second one updates that node and does
	// not replace it.
	EXPECT_EQ(maps->GetOpacityValues()[0], 100);
	EXPECT_EQ(maps->GetFlowMapValues()[2], 200);
}

TEST_F(OrraBakeDocTest, PropsOfAGroupShareTheMeanOfTheirFadePoints)
{
	CMapNode* cellA = AddNode("cellA");
	CMapNode* cellB = AddNode("cellB");
	CMapGameDataNode* a = AddEntity("prop_dynamic_client_fadeout", {{"fade_group_id", "3"}}, cellA);
	a->SetOrigin(Vector(10, 0, 0));
	CMapGameDataNode* b =
		AddEntity("prop_dynamic_client_fadeout", {{"fade_group_id", "3"}, {"fade_origin_offset", "0 0 8"}}, cellB);
	b->SetOrigin(Vector(30, 20, 0));
	// These two each miss one condition, the first the group id and the second the class name, so
	// neither may join the group.
	CMapGameDataNode* otherGroup = AddEntity("prop_dynamic_client_fadeout", {{"fade_group_id", "4"}}, cellB);
	CMapGameDataNode* otherClass = AddEntity("prop_static", {{"fade_group_id", "3"}}, cellB);

	TileFadeGroup_t group;
	group.m_nId = 3;
	CUtlVector<CMapNode*> nodesA, nodesB;
	nodesA.AddToTail(cellA);
	nodesB.AddToTail(cellB);
	AddOrraFadeGroupProps(&group, nodesA);
	// A second call adds to the props already collected, so a group can be gathered cell by cell.
	AddOrraFadeGroupProps(&group, nodesB);
	ASSERT_EQ(group.m_Props.Count(), 2);
	// The origin is computed once all props are in: the mean of (10, 0, 0) and (30, 20, 8) is (20,
	// 10, 4), and every prop gets this same point.
	ApplyOrraFadeOrigin(group);
	EXPECT_STREQ(a->GetKeyValue("fade_origin"), "20.000000 10.000000 4.000000");
	EXPECT_STREQ(b->GetKeyValue("fade_origin"), "20.000000 10.000000 4.000000");
	EXPECT_EQ(otherGroup->FindKeyAttribute("fade_origin"), nullptr);
	EXPECT_EQ(otherClass->FindKeyAttribute("fade_origin"), nullptr);

	TileFadeGroup_t empty;
	empty.m_nId = 9;
	// The only prop below these nodes has id 3, so the group stays without props. Applying an
	// origin to it must work without a mean to compute.
	AddOrraFadeGroupProps(&empty, nodesA);
	ApplyOrraFadeOrigin(empty);
	EXPECT_EQ(empty.m_Props.Count(), 0);
}

TEST_F(OrraBakeDocTest, GlobalLightsAreToldToRefreshAndKeepNoKey)
{
	CMapGameDataNode* light = AddEntity("env_global_light", {});
	CMapGameDataNode* other = AddEntity("light_omni", {});
	RefreshOrraGlobalLights(m_pDoc->GetWorld());
	// The key must not remain on the light after the refresh, or it would become part of the
	// entity's data.
	EXPECT_EQ(light->FindKeyAttribute("UpdateGlobalLightHelper"), nullptr);
	EXPECT_EQ(other->FindKeyAttribute("UpdateGlobalLightHelper"), nullptr);
	// A null root is accepted and does nothing.
	RefreshOrraGlobalLights(nullptr);
}
