// The layered tile grid's bake: skybox prefabs, one container per layer with the cells' and objects' baked contents,
// mesh seams welded between neighbouring cells, water meshes merged per region, fade origins per fade group (flooded with a work list), the global maps export,
// and the global-light refresh of a size change.
#include <mapdoclib/tiles/maporratilegridbake.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/instances/mapprefabsubinstance.h>
#include <mapdoclib/instances/mapspawngroup.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/meshes/watermaterial.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/selection/meshmaterialreplace.h>
#include <mapdoclib/selection/meshmerge.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <plinth0/strtools_math.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/mapglobaltilegridmaps.h>
#include <mapdoclib/tiles/orraflowtextures.h>
#include <mapdoclib/tiles/orragridnavmarkup.h>
#include <mapdoclib/tiles/tilegriddata.h>
#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlstringtoken.h>

#include <cmath>
#include <cstdio>

namespace
{
// One cell of the flood in progress: the ids it took, and which (id, neighbour) pair comes next.
struct OrraFadeFloodFrame_t
{
	// -1 until the frame is pushed for a cell.
	int m_nCell = -1;
	CUtlVector<int> m_Taken;
	// An index into m_Taken, not an id. Together with m_nNextNeighbor it lets a frame resume where
	// it stopped once the frames above it are gone.
	int m_nNextId = 0;
	int m_nNextNeighbor = 0;
	int m_Neighbors[8] = {};
};

// Returns an index and not a reference, as an index still holds after the list grows. New groups
// go to the end, so the positions of older groups never change.
int FindOrAddFadeGroup(CUtlVector<TileFadeGroup_t>* groups, int id)
{
	for (int i = 0; i < groups->Count(); ++i)
	{
		if (groups->Element(i).m_nId == id)
			return i;
	}
	const int index = groups->AddToTail();
	groups->Element(index).m_nId = id;
	return index;
}

// Whether a group already held the cell before this flood began. Within one flood a cell joins group v only while v
// is not in its visited list, and joining puts v there, so only the cells a group came in with need a search; a
// fresh group list (the bake's) needs none, which keeps a flood over a large group linear in its cells.
bool FadeGroupHeldCell(const TileFadeGroup_t& group, int cellsBefore, int cell)
{
	for (int i = 0; i < cellsBefore && i < group.m_Cells.Count(); ++i)
	{
		if (group.m_Cells[i] == cell)
			return true;
	}
	return false;
}

// The first visit of a cell under an id (-1: any): claims the cell's ids not yet visited there. cellsBefore holds
// each group's cell count from before the flood (groups made since count as 0).
void EnterFadeFloodCell(const CTileGridData& grid, IOrraFadeGroupIdSource* source, int id,
	CUtlVector<CUtlVector<int>>* visited, CUtlVector<TileFadeGroup_t>* groups, const CUtlVector<int>& cellsBefore,
	OrraFadeFloodFrame_t* frame)
{
	const int cell = frame->m_nCell;
	CUtlVector<int> ids;
	source->CollectFadeGroupIds(cell, &ids);
	CUtlVector<int>& seen = visited->Element(cell);
	for (int v : ids)
	{
		// -1 is how an entity says it belongs to no group.
		if (v == -1 || (id != -1 && v != id) || seen.Find(v) >= 0)
			continue;
		const int index = FindOrAddFadeGroup(groups, v);
		TileFadeGroup_t& group = groups->Element(index);
		if (!FadeGroupHeldCell(group, index < cellsBefore.Count() ? cellsBefore[index] : 0, cell))
			group.m_Cells.AddToTail(cell);
		// Marking the id at the moment it is claimed is what ends the flood: a cell can take a
		// given id only once, so cells that neighbour each other do not keep re-entering.
		seen.AddToTail(v);
		frame->m_Taken.AddToTail(v);
	}
	// Filled even when no id was taken; such a frame is popped at once because its m_Taken is
	// empty.
	grid.GetCellNeighbors(cell, frame->m_Neighbors);
}
} // namespace

// Fade groups ------------------------------------------------------------------------------------------------------

void FloodOrraFadeGroup(const CTileGridData& grid, IOrraFadeGroupIdSource* source, int cell,
	CUtlVector<CUtlVector<int>>* visited, CUtlVector<TileFadeGroup_t>* groups, int id)
{
	// visited needs one list per cell of the grid, and a call that breaks this, has no source or
	// names an invalid cell does nothing.
	if (!source || !grid.IsValidCellIndex(cell) || visited->Count() < grid.GetCellCount())
		return;
	// The recursion this replaces went up to one level per cell; the frames keep its order exactly.
	CUtlVector<int> cellsBefore;
	// Taken before the first cell is entered; later the counts would include cells added by this
	// very flood.
	cellsBefore.SetCount(groups->Count());
	for (int i = 0; i < groups->Count(); ++i)
		cellsBefore[i] = groups->Element(i).m_Cells.Count();
	CUtlVector<OrraFadeFloodFrame_t> stack;
	stack.Element(stack.AddToTail()).m_nCell = cell;
	EnterFadeFloodCell(grid, source, id, visited, groups, cellsBefore, &stack.Tail());
	while (stack.Count() > 0)
	{
		OrraFadeFloodFrame_t& top = stack.Tail();
		// The frame is done once all its ids have been followed. A cell that took nothing ends
		// here on its first turn.
		if (top.m_nNextId >= top.m_Taken.Count())
		{
			stack.RemoveMultiple(stack.Count() - 1, 1);
			continue;
		}
		if (top.m_nNextNeighbor >= 8)
		{
			// All eight neighbours were tried for this id, so the next id starts again at the
			// first neighbour.
			++top.m_nNextId;
			top.m_nNextNeighbor = 0;
			continue;
		}
		// Moving the counter now records the progress in the frame before another one is pushed on
		// top of it.
		const int neighbor = top.m_Neighbors[top.m_nNextNeighbor++];
		const int v = top.m_Taken[top.m_nNextId];
		if (neighbor < 0)
			continue;
		// Growing the stack can move its frames, so top must not be used from here on. That is why
		// the neighbour and the id were copied out first.
		OrraFadeFloodFrame_t& next = stack.Element(stack.AddToTail());
		next.m_nCell = neighbor;
		// The neighbour is entered under v alone. Example: from a cell with ids 3 and 5, a
		// neighbour with 3 and 8 joins group 3 only; its 8 is left for a flood that starts with
		// -1.
		EnterFadeFloodCell(grid, source, v, visited, groups, cellsBefore, &next);
	}
}

// One visited table serves all starting cells, so a cell already claimed for an id does not open a
// second group. The group list is new for each start, so two separate areas that use the same id
// become two groups with equal m_nId, each with its own fade origin.
void BuildOrraFadeGroups(const CTileGridData& grid, IOrraFadeGroupIdSource* source, CUtlVector<TileFadeGroup_t>* out)
{
	CUtlVector<CUtlVector<int>> visited;
	visited.SetCount(grid.GetCellCount());
	for (int cell = 0; cell < grid.GetCellCount(); ++cell)
	{
		CUtlVector<TileFadeGroup_t> groups;
		FloodOrraFadeGroup(grid, source, cell, &visited, &groups, -1);
		for (TileFadeGroup_t& group : groups)
			out->AddToTail(group);
	}
}

// Adds the matching props at or below the nodes to the group. May be called repeatedly for one
// group: the sum and the prop list grow together, and ApplyOrraFadeOrigin divides one by the count
// of the other.
void AddOrraFadeGroupProps(TileFadeGroup_t* group, const CUtlVector<CMapNode*>& nodes)
{
	CUtlVector<CMapNode*> candidates;
	for (CMapNode* node : nodes)
	{
		if (!node)
			continue;
		// The node is added by hand so that a prop passed in directly is considered along with
		// those below it.
		candidates.AddToTail(node);
		node->CollectDescendants(&candidates, nullptr, MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	}
	for (CMapNode* node : candidates)
	{
		if (!node->IsKindOfMapClass("CMapGameDataNode"))
			continue;
		CMapGameDataNode* entity = static_cast<CMapGameDataNode*>(node);
		// Both the class and the id must match; an entity without the key reads as -1.
		if (!entity->ClassNameMatches("prop_dynamic_client_fadeout") ||
			entity->GetKeyValueInt("fade_group_id", -1) != group->m_nId)
			continue;
		Vector offset;
		entity->GetKeyValueVector(&offset, "fade_origin_offset", Vector(0.0f, 0.0f, 0.0f));
		matrix3x4_t local;
		entity->GetLocalMatrix(local);
		// The offset turns with the prop, so it goes through the prop's local matrix. Example: a
		// prop at (100, 0, 0), neither rotated nor scaled, with offset (0, 0, 10) adds (100, 0,
		// 10).
		group->m_vSum += Matrix3x4TransformPoint(local, offset);
		group->m_Props.AddToTail(entity);
	}
}

// Gives the props of a group one common origin, the mean of their points. Example: a sum of (300,
// 0, 30) over 3 props is written as "100.000000 0.000000 10.000000". A group without props is left
// alone, which also avoids a division by zero.
void ApplyOrraFadeOrigin(const TileFadeGroup_t& group)
{
	if (group.m_Props.Count() == 0)
		return;
	const Vector origin = group.m_vSum / float(group.m_Props.Count());
	char text[128];
	std::snprintf(text, sizeof(text), "%f %f %f", origin.x, origin.y, origin.z);
	for (CMapNode* prop : group.m_Props)
		static_cast<CMapGameDataNode*>(prop)->SetKeyValue("fade_origin", text);
}

// Water regions ----------------------------------------------------------------------------------------------------

void CollectOrraWaterRegions(const CTileGridData& grid, const uint8* water, const int* levels,
	CUtlVector<CUtlVector<int>>* out)
{
	// A grid without cells is treated as having no vertices, whatever its vertex count says.
	const int vertexCount = grid.GetCellCount() > 0 ? grid.GetVertexCount() : 0;
	if (!water || !levels || vertexCount == 0)
		return;
	CUtlVector<bool> claimed;
	claimed.SetCount(vertexCount);
	for (int v = 0; v < vertexCount; ++v)
		claimed[v] = false;
	for (int start = 0; start < vertexCount; ++start)
	{
		if (!water[start] || claimed[start])
			continue;
		// Breadth first over the neighbours with water on the same level.
		CUtlVector<int> region;
		region.AddToTail(start);
		claimed[start] = true;
		// The region is its own queue: it grows while it is walked, so the count is read again on
		// each step.
		for (int next = 0; next < region.Count(); ++next)
		{
			int neighbors[8];
			grid.GetVertexNeighbors(region[next], neighbors);
			for (int n : neighbors)
			{
				// Example: three neighbouring water vertices on levels 2, 2 and 3 make two
				// regions, the first two and the third. Claiming a vertex as it is added keeps it
				// from being queued twice.
				if (n < 0 || n >= vertexCount || claimed[n] || !water[n] || levels[n] != levels[start])
					continue;
				claimed[n] = true;
				region.AddToTail(n);
			}
		}
		// Vertices are turned into the cells that touch them, so a cell along the border between
		// two levels can be listed in both regions.
		grid.GetCellsTouchingVertices(region, &out->Element(out->AddToTail()));
	}
}

// Global maps ------------------------------------------------------------------------------------------------------

void SampleOrraGlobalMapImages(const uint8* records, int recordCount, int width, int height,
	CUtlVector<uint8>* opacity, CUtlVector<uint8>* flow, CUtlVector<uint8>* fogFlow)
{
	// Emptied before the checks, so that an early return leaves all three images empty.
	// ExportOrraGlobalTileGridMaps relies on this to notice that there is nothing to export.
	opacity->RemoveAll();
	flow->RemoveAll();
	fogFlow->RemoveAll();
	if (!records || width < 1 || height < 1)
		return;
	const int latticeWidth = 8 * width + 1;
	// The lattice size is computed in 64 bits so that a large grid cannot overflow the comparison.
	// With too few records, nothing is sampled.
	if (int64(latticeWidth) * (8 * int64(height) + 1) > recordCount)
		return;
	// 16 texels over the 8 lattice steps of a cell, so two texels fall on each step.
	const int texelsX = 16 * width;
	const int texelsY = 16 * height;
	opacity->SetCount(texelsX * texelsY);
	flow->SetCount(texelsX * texelsY * 3);
	fogFlow->SetCount(texelsX * texelsY * 3);
	for (int y = 0; y < texelsY; ++y)
	{
		// Samples at texel centres: rows 0, 1 and 2 lie at 0.25, 0.75 and 1.25 lattice steps. For
		// height 1 the last row, 15, lies at 7.75, so j + 1 is 8, the last of the 9 lattice rows,
		// and no read goes past the end.
		const float w = float(y) * 0.5f + 0.25f;
		const int j = int(std::floor(w));
		const float fw = w - float(j);
		for (int x = 0; x < texelsX; ++x)
		{
			const float u = float(x) * 0.5f + 0.25f;
			const int i = int(std::floor(u));
			const float fu = u - float(i);
			// Records are stored row by row, so the next column is one record further and the next
			// row latticeWidth records further.
			const uint8* r00 = records + (i + latticeWidth * j) * kOrraBlendRecordBytes;
			const uint8* r10 = r00 + kOrraBlendRecordBytes;
			const uint8* r01 = r00 + latticeWidth * kOrraBlendRecordBytes;
			const uint8* r11 = r01 + kOrraBlendRecordBytes;
			// Blends along x in both rows, then between the rows. Example: 0 and 103 in both rows
			// with fu = 0.25 give 25.75, stored as 25 because the conversion cuts off the
			// fraction. The result stays between the corner values, so it fits a byte.
			auto sample = [&](int byte) {
				const float low = float(r00[byte]) + (float(r10[byte]) - float(r00[byte])) * fu;
				const float high = float(r01[byte]) + (float(r11[byte]) - float(r01[byte])) * fu;
				return uint8(low + (high - low) * fw);
			};
			const int texel = x + texelsX * y;
			opacity->Element(texel) = sample(ORRA_BLEND_FOG_OPACITY);
			for (int b = 0; b < 3; ++b)
			{
				// The three components lie in consecutive bytes from the first one on, in the
				// records and in the images alike.
				flow->Element(texel * 3 + b) = sample(ORRA_BLEND_FLOW_X + b);
				fogFlow->Element(texel * 3 + b) = sample(ORRA_BLEND_FOG_FLOW_X + b);
			}
		}
	}
}

void ExportOrraGlobalTileGridMaps(CMapNode* container, const uint8* records, int recordCount, int width, int height)
{
	if (!container)
		return;
	CUtlVector<uint8> opacity, flow, fogFlow;
	SampleOrraGlobalMapImages(records, recordCount, width, height, &opacity, &flow, &fogFlow);
	if (opacity.Count() == 0)
		return;
	CUtlVector<CMapNode*> found;
	// A maps node already below the container is used again, and the first one found wins;
	// otherwise one is created.
	container->CollectDescendants(&found, "CMapGlobalTileGridMaps", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	CMapGlobalTileGridMaps* maps = found.Count() > 0 ? static_cast<CMapGlobalTileGridMaps*>(found[0])
													 : CMapGlobalTileGridMaps::Create(container);
	if (!maps)
		return;
	// These sizes must stay the 16 texels per cell that SampleOrraGlobalMapImages fills, since the
	// images are passed as bare pointers.
	maps->MergeOpacity(16 * width, 16 * height, opacity.Base());
	maps->MergeFlowMap(16 * width, 16 * height, flow.Base());
	maps->MergeFogFlowMap(16 * width, 16 * height, fogFlow.Base());
}

// Global lights ----------------------------------------------------------------------------------------------------

void RefreshOrraGlobalLights(CMapWorld* world)
{
	if (!world)
		return;
	CUtlVector<CMapNode*> entities;
	world->CollectDescendants(&entities, "CMapGameDataNode", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : entities)
	{
		CMapGameDataNode* entity = static_cast<CMapGameDataNode*>(node);
		if (Z_stricmp_fast(entity->GetClassName(), "env_global_light") != 0)
			continue;
		// Setting the key is what makes the light's helper rebuild; the key itself is not kept.
		entity->SetKeyValueInt("UpdateGlobalLightHelper", 1);
		if (CDmAttribute* key = entity->FindKeyAttribute("UpdateGlobalLightHelper"))
			entity->RemoveKeyAttribute(key);
	}
}

// On the grid's live data ----------------------------------------------------------------------------------------

void CMapOrraTileGrid::CollectWaterRegions(CUtlVector<CUtlVector<int>>* regions) const
{
	const CTileGridData& grid = GetGridData();
	const int count = m_Vertices.Count();
	// The flood indexes the arrays by grid vertex, so records that do not yet cover the grid give
	// no regions.
	if (grid.GetCellCount() == 0 || count < grid.GetVertexCount())
		return;
	CUtlVector<uint8> water;
	CUtlVector<int> levels;
	water.SetCount(count);
	levels.SetCount(count);
	for (int v = 0; v < count; ++v)
	{
		// The flood takes plain arrays, so water and level are copied out of the vertex records,
		// one entry per vertex.
		water[v] = m_Vertices[v].m_nWater;
		levels[v] = m_Vertices[v].m_nHeight;
	}
	CollectOrraWaterRegions(grid, water.Base(), levels.Base(), regions);
}

void CMapOrraTileGrid::ExportGlobalTileGridMaps(CMapNode* container) const
{
	const CUtlVector<BlendVertex_t>& records = m_BlendData.GetVertices();
	// The records are read as raw bytes with a stride of kOrraBlendRecordBytes, so BlendVertex_t
	// must have exactly that size.
	ExportOrraGlobalTileGridMaps(container, reinterpret_cast<const uint8*>(records.Base()), records.Count(),
		GetGridData().GetWidth(), GetGridData().GetHeight());
}

// The bake ---------------------------------------------------------------------------------------------------------

namespace
{
// Indexed by slot, like the positions in OrraSkyboxSlotPosition; an entity's SkyboxSlot key tells
// which corner it belongs to.
const char* const s_OrraSkyboxSlotNames[CMapTileGrid::kSlotCount] = {
	"TileSet_Skybox0", "TileSet_Skybox1", "TileSet_Skybox2", "TileSet_Skybox3"};
const char* const s_OrraSkyboxEntityClasses[] = {"sky_camera", "env_global_light", "ent_orra_lightinfo"};
constexpr const char* kOrraSkyboxToolMaterial = "materials/tools/tools_tileset_skybox3d.zmat";

// Slot i of the skybox sits in its own corner below the playable space.
Vector OrraSkyboxSlotPosition(int slot)
{
	// Example: with a maximum coordinate of 16000, c is 12000 and slot 1 sits at (-12000, 12000,
	// -12000).
	const float c = 0.75f * g_flConfigMaxCoord;
	const float signX[CMapTileGrid::kSlotCount] = {1.0f, -1.0f, -1.0f, 1.0f};
	const float signY[CMapTileGrid::kSlotCount] = {1.0f, 1.0f, -1.0f, -1.0f};
	return Vector(signX[slot] * c, signY[slot] * c, -c);
}

// Appends the distinct fade group ids of the entities below a tile instance set's placed contents.
void CollectInstanceSetFadeGroupIds(const CTileInstanceSet* set, CUtlVector<int>* ids)
{
	if (!set)
		return;
	for (int32 i = 0; i < set->GetInstanceCount(); ++i)
	{
		CMapPrefabSubInstance* instance = set->GetInstance(i);
		// The ids are read from the instance's target; an instance without one is passed over.
		CMapNode* target = instance ? instance->GetTargetNode() : nullptr;
		if (!target)
			continue;
		CUtlVector<CMapNode*> entities;
		target->CollectDescendants(&entities, "CMapGameDataNode", MAPNODE_FILTER_KIND_OF_CLASS,
			MAPNODE_ORDER_PARENT_FIRST);
		for (CMapNode* node : entities)
		{
			// Only ids of 0 or more name a group; an entity without one (or with a negative one) fades alone.
			const int id = static_cast<CMapGameDataNode*>(node)->GetKeyValueInt("fade_group_id", -1);
			if (id >= 0 && ids->Find(id) < 0)
				ids->AddToTail(id);
		}
	}
}

class COrraGridFadeIdSource : public IOrraFadeGroupIdSource
{
public:
	// Keeps only the pointer, so the grid must outlive the source. The callers below create it for
	// the length of a single flood or build.
	explicit COrraGridFadeIdSource(const CMapOrraTileGrid* grid) : m_pGrid(grid) {}
	void CollectFadeGroupIds(int cell, CUtlVector<int>* ids) override { m_pGrid->CollectFadeGroupIds(cell, ids); }

private:
	const CMapOrraTileGrid* m_pGrid;
};

// The mesh nodes at or below the nodes whose materials mark water.
void CollectOrraWaterMeshes(const CUtlVector<CMapNode*>& nodes, CUtlVector<CMapNode*>* meshes)
{
	for (CMapNode* node : nodes)
	{
		if (!node)
			continue;
		CUtlVector<CMapNode*> candidates;
		candidates.AddToTail(node);
		node->CollectDescendants(&candidates, "CMapMesh", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
		for (CMapNode* candidate : candidates)
		{
			// The starting node was added without a class test, so it is tested here. The search
			// keeps a mesh reached through two of the nodes from being listed twice.
			if (!candidate->IsKindOfMapClass("CMapMesh") || meshes->Find(candidate) >= 0)
				continue;
			if (static_cast<CMapMesh*>(candidate)->GetMesh().HasMaterialWithAttributeValue(
					kWaterMaterialAttributeToken, 1))
				meshes->AddToTail(candidate);
		}
	}
}

// The trees of a baked object slot stand on the ground under the slot, whatever height their tile gave them.
void PlaceOrraTreesOnGround(const CUtlVector<CMapNode*>& nodes, const Vector& ground)
{
	for (CMapNode* node : nodes)
	{
		if (!node)
			continue;
		CUtlVector<CMapNode*> entities;
		entities.AddToTail(node);
		node->CollectDescendants(&entities, "CMapGameDataNode", MAPNODE_FILTER_KIND_OF_CLASS,
			MAPNODE_ORDER_PARENT_FIRST);
		for (CMapNode* candidate : entities)
		{
			// The starting node may be of any class, so the cast can give null, and the check
			// below has to stay.
			CMapGameDataNode* entity = dynamic_cast<CMapGameDataNode*>(candidate);
			// The whole origin is replaced, x and y included, not the height alone.
			if (entity && Z_stricmp_fast(entity->GetClassName(), "ent_orra_tree") == 0)
				entity->SetOrigin(ground);
		}
	}
}
} // namespace

// Gathers the ids of the cell's own tile and of the objects standing on it. The result has no new
// duplicates, because both sources add to the same list through the same check.
void CMapOrraTileGrid::CollectFadeGroupIds(int cell, CUtlVector<int>* ids) const
{
	if (!GetGridData().IsValidCellIndex(cell))
		return;
	CollectInstanceSetFadeGroupIds(GetCellInstanceSet(cell), ids);
	// 5 x 5 points: four steps per side with both borders. Border points are shared with the
	// neighbouring cells, so an object there gives its id to the cells on either side.
	int points[25];
	GetCellObjectPoints(cell, points);
	for (int point : points)
	{
		// The points are checked against both arrays read below.
		if (point < 0 || point >= m_Objects.Count() || point >= m_ObjectInstanceDescs.Count())
			continue;
		const OrraObject_t& object = m_Objects[point];
		if (m_ObjectInstanceDescs[point].m_bHidden ||
			(object.m_nPropType == 0 && object.m_nPlantType == 0 && object.m_nTreeType == 0))
			continue;
		CollectInstanceSetFadeGroupIds(GetObjectInstanceSet(point), ids);
	}
}

void CMapOrraTileGrid::BuildFadeGroups(CUtlVector<TileFadeGroup_t>* groups) const
{
	COrraGridFadeIdSource source(this);
	BuildOrraFadeGroups(GetGridData(), &source, groups);
}

void CMapOrraTileGrid::FloodFadeGroup(int cell, CUtlVector<CUtlVector<int>>* visited,
	CUtlVector<TileFadeGroup_t>* groups, int id) const
{
	COrraGridFadeIdSource source(this);
	FloodOrraFadeGroup(GetGridData(), &source, cell, visited, groups, id);
}

void CMapOrraTileGrid::RefreshGlobalLights()
{
	CMapDoc* doc = GetMapDoc();
	// Nothing is refreshed for a grid without cells or outside a world.
	if (GetGridData().GetWidth() > 0 && GetGridData().GetHeight() > 0 && doc && doc->GetWorld())
		RefreshOrraGlobalLights(doc->GetWorld());
}

// Replaces the grid's live contents by ordinary nodes in the document, one container per layer.
// Returns 1 when there was at least one layer to bake, otherwise 0.
int CMapOrraTileGrid::CreateGroupFromTiles()
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return 0;
	// Paired with the end call near the bottom. There is no return between the two, and a new one
	// would leave the batch open.
	doc->BeginInstanceTargetChangeBatch();
	// Goes ahead of the layers because it also changes materials in the tile objects' own maps.
	PlaceSkyboxPrefabs();
	// The active layer goes last, so it is the live data again afterwards.
	const int active = m_nActiveLayer;
	int baked = 0;
	for (int layer = 0; layer < m_Layers.Count(); ++layer)
	{
		// Example: with three layers and layer 1 active, the order is 0, 2, 1.
		if (layer == active)
			continue;
		BakeLayer(doc, layer);
		++baked;
	}
	if (active >= 0 && active < m_Layers.Count())
	{
		BakeLayer(doc, active);
		++baked;
	}

	const char* baseMapPath = GetBaseMapPath();
	// Either the world gets the base map path or the markup node is made, never both. An override
	// flag without a path takes the second branch.
	if (m_bCompileAsOverride && baseMapPath[0])
	{
		if (doc->GetWorld())
			doc->GetWorld()->SetBaseMapPath(baseMapPath);
	}
	else if (CMapOrraGridnavMarkup* markup =
				 CreateMapOrraGridnavMarkup(doc->GetFileId(), nullptr, __FILE__, __LINE__))
	{
		// The compile reads the grid's grid-nav flags from this node: the grid itself is gone by then.
		markup->SetOrigin(GetOriginValue());
		markup->SetAngles(GetAnglesValue());
		markup->SetGridNavData(m_GridNavData);
		doc->AddObject(markup, nullptr);
	}
	doc->EndInstanceTargetChangeBatch();
	return baked > 0 ? 1 : 0;
}

// Places one prefab for each slot that has a skybox map and marks its entities and the slot's tool
// material with the slot number. Returns null only when the grid has no document, so the result
// does not tell whether a prefab was placed.
CMapDoc* CMapOrraTileGrid::PlaceSkyboxPrefabs()
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return nullptr;
	for (int slot = 0; slot < kSlotCount; ++slot)
	{
		const char* path = GetSkyboxMapPath(slot);
		if (!path[0])
			continue;
		CMapPrefab* prefab = doc->CreatePrefab(path);
		if (!prefab)
			continue;
		prefab->SetOrigin(OrraSkyboxSlotPosition(slot));
		prefab->SetContributesToRayTracingInSubtree(false);
		// Loaded at this point because the target world is needed right after, to mark its
		// entities.
		prefab->LoadTargetMap();
		if (CMapWorld* target = prefab->GetTargetWorld())
		{
			CUtlVector<CMapNode*> entities;
			target->CollectDescendants(&entities, "CMapGameDataNode", MAPNODE_FILTER_KIND_OF_CLASS,
				MAPNODE_ORDER_PARENT_FIRST);
			for (CMapNode* node : entities)
			{
				CMapGameDataNode* entity = static_cast<CMapGameDataNode*>(node);
				for (const char* className : s_OrraSkyboxEntityClasses)
				{
					if (Z_stricmp_fast(entity->GetClassName(), className) == 0)
					{
						entity->SetKeyValue("SkyboxSlot", s_OrraSkyboxSlotNames[slot]);
						break;
					}
				}
			}
		}

		CMapTileObject* tileObject = GetTileObject(slot);
		CMapWorld* tileWorld = tileObject ? tileObject->GetTargetWorld() : nullptr;
		// Skips just the material step: the prefab placed above stays, even when the slot has no
		// loaded tile object.
		if (!tileWorld)
			continue;
		char replacement[128];
		// For slot 2 this gives "materials/tools/tools_tileset_skybox3d_2.zmat".
		std::snprintf(replacement, sizeof(replacement), "materials/tools/tools_tileset_skybox3d_%i.zmat", slot);
		MeshMaterialReplaceRequest_t request;
		request.m_Search = kOrraSkyboxToolMaterial;
		request.m_Replacement = replacement;
		// The whole name has to match, so meshes that already carry a numbered material are not
		// touched again.
		request.m_nMatchMode = MESH_MATERIAL_MATCH_EQUAL;
		request.m_nScope = MESH_MATERIAL_SCOPE_ALL;
		request.m_pDoc = doc;
		CUtlVector<CMapNode*> meshes;
		tileWorld->CollectDescendants(&meshes, "CMapMesh", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
		for (CMapNode* mesh : meshes)
			ReplaceMaterialsOnMesh(request, static_cast<CMapMesh*>(mesh));
	}
	return doc;
}

void CMapOrraTileGrid::BakeLayer(CMapDoc* doc, int layer)
{
	CLayer* data = m_Layers.GetLayer(layer);
	if (!doc || !data)
		return;
	// The first layer becomes a plain group with the grid's name, the others become world layers
	// with the layer's name.
	CMapNode* container = nullptr;
	if (layer == 0)
		container = CreateMapGroup(GetFileId(), GetName(), __FILE__, __LINE__);
	else
		container = CreateMapWorldLayer(GetFileId(), data->m_Name.Get() ? data->m_Name.Get() : "", __FILE__, __LINE__);
	if (!container)
		return;
	// The container takes over the grid's placement, so contents placed relative to the grid keep
	// their position.
	container->SetOrigin(GetOriginValue());
	container->SetAngles(GetAnglesValue());
	doc->AddObject(container, GetParent());
	GetActiveHistory()->MarkCreated(container, 0);
	// BakeLayerContent reads the live arrays and is not told the layer, so the switch has to come
	// first.
	SetActiveLayer(layer);
	BakeLayerContent(doc, container);
}

// Works in stages, because the later ones need the nodes of all cells: place the contents, weld
// the seams, merge the water, place the objects, then set the fade origins.
void CMapOrraTileGrid::BakeLayerContent(CMapDoc* doc, CMapNode* container)
{
	const CTileGridData& grid = GetGridData();
	CUtlVector<CUtlVector<int>> waterRegions;
	CollectWaterRegions(&waterRegions);
	CUtlVector<TileFadeGroup_t> fadeGroups;
	BuildFadeGroups(&fadeGroups);

	const int cellCount = grid.GetCellCount();
	// Remembers which nodes came from which cell; welding, water merging and fade groups all look
	// them up by cell index.
	CUtlVector<CUtlVector<CMapNode*>> cellNodes;
	cellNodes.SetCount(cellCount);
	for (int cell = 0; cell < cellCount; ++cell)
	{
		if (CTileInstanceSet* set = GetCellInstanceSet(cell))
			set->BakeIntoGroup(container, &cellNodes[cell]);
		// The cell's grass tile goes along as a stand-alone copy.
		m_GrassTileManager.CopyTileOut(cell, container);
	}

	ExportGlobalTileGridMaps(container);

	// Neighbouring cells' meshes meet along their borders; a cell's own meshes are welded among themselves too.
	constexpr float kWeldRadius = 1.0f;
	for (int cell = 0; cell < cellCount; ++cell)
	{
		// A hidden cell does not start any welding of its own.
		if (cell >= m_CellRecords.Count() || (m_CellRecords[cell].m_nHidden & 1) != 0)
			continue;
		WeldMeshSeams(cellNodes[cell], cellNodes[cell], kWeldRadius);
		int neighbors[8];
		grid.GetCellNeighbors(cell, neighbors);
		for (int neighbor : neighbors)
		{
			if (neighbor >= 0)
				WeldMeshSeams(cellNodes[cell], cellNodes[neighbor], kWeldRadius);
		}
	}

	for (const CUtlVector<int>& region : waterRegions)
	{
		CUtlVector<CMapNode*> regionNodes;
		for (int cell : region)
		{
			// A cell index outside the grid is passed over, as it would have no entry in
			// cellNodes.
			if (cell >= 0 && cell < cellCount)
				regionNodes.AddVectorToTail(cellNodes[cell]);
		}
		CUtlVector<CMapNode*> water;
		CollectOrraWaterMeshes(regionNodes, &water);
		// A single water mesh is already in one piece, so only two or more are merged.
		if (water.Count() > 1)
		{
			CUtlVector<CMapNode*> merged;
			MergeMeshList(*doc, water, 0, &merged);
		}
	}

	const int slotCount = m_ObjectSlots.Count();
	// The counterpart of cellNodes for object slots; the fade groups below look props up in it by
	// point.
	CUtlVector<CUtlVector<CMapNode*>> slotNodes;
	slotNodes.SetCount(slotCount);
	matrix3x4_t gridToWorld;
	// Ground positions are in the grid's own space, so they are moved through its origin and
	// angles before the trees are set on them.
	AnglesAndOriginToMatrix(GetAnglesValue(), GetOriginValue(), gridToWorld);
	for (int slot = 0; slot < slotCount; ++slot)
	{
		m_ObjectSlots[slot]->BakeIntoGroup(container, &slotNodes[slot]);
		if (slotNodes[slot].Count() > 0)
			PlaceOrraTreesOnGround(slotNodes[slot], Matrix3x4TransformPoint(gridToWorld, GetSampleGroundPosition(slot)));
	}

	// Comes last, since a group's props can be in any of its cells or in the object slots around
	// them, and these nodes exist only after the loops above.
	for (TileFadeGroup_t& group : fadeGroups)
	{
		for (int cell : group.m_Cells)
		{
			AddOrraFadeGroupProps(&group, cellNodes[cell]);
			int points[25];
			GetCellObjectPoints(cell, points);
			for (int point : points)
			{
				if (point >= 0 && point < slotCount)
					AddOrraFadeGroupProps(&group, slotNodes[point]);
			}
		}
		// Applied once per group, after all its cells are summed; sooner, the mean would miss the
		// props of the later cells.
		ApplyOrraFadeOrigin(group);
	}
}
