// The plain-data pieces of the Orra tile grid's bake: fade groups, water regions, the export of the global maps, fade
// origins and the global-light refresh.
#include <mapdoclib/tiles/maporratilegridbake.h>

#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/mapglobaltilegridmaps.h>
#include <mapdoclib/tiles/orraflowtextures.h>
#include <mapdoclib/tiles/tilegriddata.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_text.h>

#include <cmath>
#include <cstdio>

namespace
{
// One cell of the flood in progress: the ids it took, and which (id, neighbour) pair comes next.
struct OrraFadeFloodFrame_t
{
	int m_nCell = -1;
	CUtlVector<int> m_Taken;
	int m_nNextId = 0;
	int m_nNextNeighbor = 0;
	int m_Neighbors[8] = {};
};

TileFadeGroup_t& FindOrAddFadeGroup(CUtlVector<TileFadeGroup_t>* groups, int id)
{
	for (TileFadeGroup_t& group : *groups)
	{
		if (group.m_nId == id)
			return group;
	}
	TileFadeGroup_t& group = groups->Element(groups->AddToTail());
	group.m_nId = id;
	return group;
}

// The first visit of a cell under an id (-1: any): claims the cell's ids not yet visited there.
void EnterFadeFloodCell(const CTileGridData& grid, IOrraFadeGroupIdSource* source, int id,
	CUtlVector<CUtlVector<int>>* visited, CUtlVector<TileFadeGroup_t>* groups, OrraFadeFloodFrame_t* frame)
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
		TileFadeGroup_t& group = FindOrAddFadeGroup(groups, v);
		if (group.m_Cells.Find(cell) < 0)
			group.m_Cells.AddToTail(cell);
		seen.AddToTail(v);
		frame->m_Taken.AddToTail(v);
	}
	grid.GetCellNeighbors(cell, frame->m_Neighbors);
}
} // namespace

// Fade groups ------------------------------------------------------------------------------------------------------

void FloodOrraFadeGroup(const CTileGridData& grid, IOrraFadeGroupIdSource* source, int cell,
	CUtlVector<CUtlVector<int>>* visited, CUtlVector<TileFadeGroup_t>* groups, int id)
{
	if (!source || !grid.IsValidCellIndex(cell) || visited->Count() < grid.GetCellCount())
		return;
	// The recursion this replaces went up to one level per cell; the frames keep its order exactly.
	CUtlVector<OrraFadeFloodFrame_t> stack;
	stack.Element(stack.AddToTail()).m_nCell = cell;
	EnterFadeFloodCell(grid, source, id, visited, groups, &stack.Tail());
	while (stack.Count() > 0)
	{
		OrraFadeFloodFrame_t& top = stack.Tail();
		if (top.m_nNextId >= top.m_Taken.Count())
		{
			stack.RemoveMultiple(stack.Count() - 1, 1);
			continue;
		}
		if (top.m_nNextNeighbor >= 8)
		{
			++top.m_nNextId;
			top.m_nNextNeighbor = 0;
			continue;
		}
		const int neighbor = top.m_Neighbors[top.m_nNextNeighbor++];
		const int v = top.m_Taken[top.m_nNextId];
		if (neighbor < 0)
			continue;
		OrraFadeFloodFrame_t& next = stack.Element(stack.AddToTail());
		next.m_nCell = neighbor;
		EnterFadeFloodCell(grid, source, v, visited, groups, &next);
	}
}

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

void AddOrraFadeGroupProps(TileFadeGroup_t* group, const CUtlVector<CMapNode*>& nodes)
{
	CUtlVector<CMapNode*> candidates;
	for (CMapNode* node : nodes)
	{
		if (!node)
			continue;
		candidates.AddToTail(node);
		node->CollectDescendants(&candidates, nullptr, MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	}
	for (CMapNode* node : candidates)
	{
		if (!node->IsKindOfMapClass("CMapGameDataNode"))
			continue;
		CMapGameDataNode* entity = static_cast<CMapGameDataNode*>(node);
		if (!entity->ClassNameMatches("prop_dynamic_client_fadeout") ||
			entity->GetKeyValueInt("fade_group_id", -1) != group->m_nId)
			continue;
		Vector offset;
		entity->GetKeyValueVector(&offset, "fade_origin_offset", Vector(0.0f, 0.0f, 0.0f));
		matrix3x4_t local;
		entity->GetLocalMatrix(local);
		group->m_vSum += Matrix3x4TransformPoint(local, offset);
		group->m_Props.AddToTail(entity);
	}
}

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
		for (int next = 0; next < region.Count(); ++next)
		{
			int neighbors[8];
			grid.GetVertexNeighbors(region[next], neighbors);
			for (int n : neighbors)
			{
				if (n < 0 || n >= vertexCount || claimed[n] || !water[n] || levels[n] != levels[start])
					continue;
				claimed[n] = true;
				region.AddToTail(n);
			}
		}
		grid.GetCellsTouchingVertices(region, &out->Element(out->AddToTail()));
	}
}

// Global maps ------------------------------------------------------------------------------------------------------

void SampleOrraGlobalMapImages(const uint8* records, int recordCount, int width, int height,
	CUtlVector<uint8>* opacity, CUtlVector<uint8>* flow, CUtlVector<uint8>* fogFlow)
{
	opacity->RemoveAll();
	flow->RemoveAll();
	fogFlow->RemoveAll();
	if (!records || width < 1 || height < 1)
		return;
	const int latticeWidth = 8 * width + 1;
	if (int64(latticeWidth) * (8 * int64(height) + 1) > recordCount)
		return;
	const int texelsX = 16 * width;
	const int texelsY = 16 * height;
	opacity->SetCount(texelsX * texelsY);
	flow->SetCount(texelsX * texelsY * 3);
	fogFlow->SetCount(texelsX * texelsY * 3);
	for (int y = 0; y < texelsY; ++y)
	{
		const float w = float(y) * 0.5f + 0.25f;
		const int j = int(std::floor(w));
		const float fw = w - float(j);
		for (int x = 0; x < texelsX; ++x)
		{
			const float u = float(x) * 0.5f + 0.25f;
			const int i = int(std::floor(u));
			const float fu = u - float(i);
			const uint8* r00 = records + (i + latticeWidth * j) * kOrraBlendRecordBytes;
			const uint8* r10 = r00 + kOrraBlendRecordBytes;
			const uint8* r01 = r00 + latticeWidth * kOrraBlendRecordBytes;
			const uint8* r11 = r01 + kOrraBlendRecordBytes;
			auto sample = [&](int byte) {
				const float low = float(r00[byte]) + (float(r10[byte]) - float(r00[byte])) * fu;
				const float high = float(r01[byte]) + (float(r11[byte]) - float(r01[byte])) * fu;
				return uint8(low + (high - low) * fw);
			};
			const int texel = x + texelsX * y;
			opacity->Element(texel) = sample(ORRA_BLEND_FOG_OPACITY);
			for (int b = 0; b < 3; ++b)
			{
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
	container->CollectDescendants(&found, "CMapGlobalTileGridMaps", MAPNODE_FILTER_NONE, MAPNODE_ORDER_PARENT_FIRST);
	CMapGlobalTileGridMaps* maps = found.Count() > 0 ? static_cast<CMapGlobalTileGridMaps*>(found[0])
													 : CMapGlobalTileGridMaps::Create(container);
	if (!maps)
		return;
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
	if (grid.GetCellCount() == 0 || count < grid.GetVertexCount())
		return;
	CUtlVector<uint8> water;
	CUtlVector<int> levels;
	water.SetCount(count);
	levels.SetCount(count);
	for (int v = 0; v < count; ++v)
	{
		water[v] = m_Vertices[v].m_nWater;
		levels[v] = m_Vertices[v].m_nHeight;
	}
	CollectOrraWaterRegions(grid, water.Base(), levels.Base(), regions);
}

void CMapOrraTileGrid::ExportGlobalTileGridMaps(CMapNode* container) const
{
	const CUtlVector<BlendVertex_t>& records = m_BlendData.GetVertices();
	ExportOrraGlobalTileGridMaps(container, reinterpret_cast<const uint8*>(records.Base()), records.Count(),
		GetGridData().GetWidth(), GetGridData().GetHeight());
}
