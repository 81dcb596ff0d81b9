// Resizing, copying and comparing the layered tile grid: per-layer resize with the content kept centred, the grid's
// undoable resize, the live-data comparison a data copy uses, node copies and clones, and the base-map merge.
#include <mapdoclib/tiles/maporratilegrid.h>

#include "orraconfigblocks.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/tiles/orratilechoice.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>

namespace
{
int ClampOrra(int value, int low, int high)
{
	return value < low ? low : (value > high ? high : value);
}

// The record a texel takes when the stored form has none: what an empty stored array pads to.
OrraBlendVertex_t OrraStoredBlendFill()
{
	// Only the three opacities are set here and the other fields keep the type's defaults. The
	// values match the opacity channels CLayer::LoadFromElement gives a texel past the end of
	// blendOpacity, so resized and loaded layers pad alike.
	OrraBlendVertex_t fill;
	fill.m_nOpacity[0] = 0;
	fill.m_nOpacity[1] = 255;
	fill.m_nOpacity[2] = 0;
	return fill;
}

CTileGridData MakeOrraGridData(int width, int height)
{
	CTileGridData grid;
	grid.SetDimensions(width, height);
	return grid;
}

// Rebuilds a list of configuration blocks: new item i takes the block of old item sourceOf[i] (-1: the empty block).
void RemapOrraConfiguration(CUtlVector<int32>& list, int oldItemCount, const CUtlVector<int>& sourceOf)
{
	// The blocks describe places inside the old list, which AppendOrraConfigBlock still reads, so
	// the result is built aside and swapped in only at the end. A source past the last block found
	// counts as -1 and yields the empty block.
	CUtlVector<OrraConfigBlock_t> blocks;
	FindOrraConfigBlocks(list, oldItemCount, &blocks);
	CUtlVector<int32> rebuilt;
	const OrraConfigBlock_t empty;
	for (int source : sourceOf)
		AppendOrraConfigBlock(list, source >= 0 && source < blocks.Count() ? blocks[source] : empty, &rebuilt);
	list.Swap(rebuilt);
}
} // namespace

// Fills a temporary layer of the new size from the old arrays and swaps the results in at the end,
// so old data stays readable throughout. The four configuration lists are the exception and are
// rebuilt in place. The name and the tile set entries are not touched.
void CMapOrraTileGrid::CLayer::Resize(int width, int height)
{
	const int oldW = m_nWidth;
	const int oldH = m_nHeight;
	// With no old cells there is nothing to sample: each source index becomes -1 and every new
	// item gets its default.
	const bool oldEmpty = oldW <= 0 || oldH <= 0;
	CLayer resized;
	resized.SetSize(width, height);
	const CTileGridData from = MakeOrraGridData(width, height);
	const CTileGridData to = MakeOrraGridData(oldEmpty ? 0 : oldW, oldEmpty ? 0 : oldH);
	// Offsets in cells from a new position to the old one: positive when shrinking, negative when
	// growing. From 10 wide to 6, dx is 2, so new column 0 reads old column 2. Division truncates
	// toward zero: from 5 to 8, dx is -1, which leaves one new column on the left and two on the
	// right.
	const int dx = (oldW - width) / 2;
	const int dy = (oldH - height) / 2;

	CUtlVector<int> cellSource;
	cellSource.SetCount(resized.m_Cells.Count());
	for (int cell = 0; cell < resized.m_Cells.Count(); ++cell)
	{
		const int old = oldEmpty ? -1 : CTileGridData::RemapCellIndex(cell, from, to);
		// The checked source index is kept as well as used, because the cell configuration blocks
		// must later move exactly as their cells do.
		cellSource[cell] = old >= 0 && old < m_Cells.Count() ? old : -1;
		resized.m_Cells[cell] = cellSource[cell] >= 0 ? m_Cells[cellSource[cell]] : OrraCell_t{};
	}
	for (int vertex = 0; vertex < resized.m_Vertices.Count(); ++vertex)
	{
		const int old = oldEmpty ? -1 : CTileGridData::RemapVertexIndex(vertex, from, to);
		resized.m_Vertices[vertex] = old >= 0 && old < m_Vertices.Count() ? m_Vertices[old] : OrraVertex_t{};
	}
	for (int edge = 0; edge < resized.m_Edges.Count(); ++edge)
	{
		const int old = oldEmpty ? -1 : CTileGridData::RemapEdgeIndex(edge, from, to);
		resized.m_Edges[edge] = old >= 0 && old < m_Edges.Count() ? m_Edges[old] : 0;
	}

	// Object slots do not repeat outward: slots outside the old lattice are empty.
	CUtlVector<int> objectSource;
	objectSource.SetCount(resized.m_Objects.Count());
	// The object lattice has four slots per cell and one closing slot per axis, so a row holds 4 *
	// width + 1. Going from 10x10 to 6x6, slot 0 maps to x = 8, y = 8 and so to old slot 8 + 41 *
	// 8 = 336.
	const int newRow = 4 * width + 1;
	const int oldRow = 4 * oldW + 1;
	for (int slot = 0; slot < resized.m_Objects.Count(); ++slot)
	{
		const int x = slot % newRow + 4 * dx;
		const int y = slot / newRow + 4 * dy;
		int old = -1;
		// Both axes are tested before the index is formed. Otherwise an x past the row end would
		// land on a slot of the next row. The upper bounds are inclusive because of the closing
		// slot.
		if (!oldEmpty && x >= 0 && x <= 4 * oldW && y >= 0 && y <= 4 * oldH)
			old = x + oldRow * y;
		objectSource[slot] = old >= 0 && old < m_Objects.Count() ? old : -1;
		resized.m_Objects[slot] = objectSource[slot] >= 0 ? m_Objects[objectSource[slot]] : OrraObject_t{};
	}

	// Blend texels lie eight to a cell plus a closing one, and they are clamped, so the old border
	// repeats outward. Growing from 6 to 10 wide gives dx = -2: new texel columns 0 to 16 all read
	// old column 0, and column 80 works out at 64 and is clamped to 48.
	const int newBlendRow = 8 * width + 1;
	const int oldBlendRow = 8 * oldW + 1;
	for (int texel = 0; texel < resized.m_BlendVertices.Count(); ++texel)
	{
		int old = -1;
		if (!oldEmpty)
			old = ClampOrra(texel % newBlendRow + 8 * dx, 0, 8 * oldW) +
				  oldBlendRow * ClampOrra(texel / newBlendRow + 8 * dy, 0, 8 * oldH);
		resized.m_BlendVertices[texel] =
			old >= 0 && old < m_BlendVertices.Count() ? m_BlendVertices[old] : OrraStoredBlendFill();
	}

	// Grid-nav squares have no closing row or column, so the last valid old index is 4 * oldW - 1
	// and not 4 * oldW. Squares beyond the old area repeat its border.
	const int newNavRow = 4 * width;
	const int oldNavRow = 4 * oldW;
	for (int index = 0; index < resized.m_GridNav.Count(); ++index)
	{
		int old = -1;
		if (!oldEmpty)
			old = ClampOrra(index % newNavRow + 4 * dx, 0, 4 * oldW - 1) +
				  oldNavRow * ClampOrra(index / newNavRow + 4 * dy, 0, 4 * oldH - 1);
		resized.m_GridNav[index] = old >= 0 && old < m_GridNav.Count() ? m_GridNav[old] : 0;
	}

	// The block counts come from the old size, since the lists still hold blocks for the old
	// items. The source tables built above supply the new order.
	const int oldCells = oldEmpty ? 0 : oldW * oldH;
	const int oldSlots = oldEmpty ? 0 : (4 * oldW + 1) * (4 * oldH + 1);
	RemapOrraConfiguration(m_CellConfiguration, oldCells, cellSource);
	RemapOrraConfiguration(m_CellConfigurationByName, oldCells, cellSource);
	RemapOrraConfiguration(m_ObjectConfiguration, oldSlots, objectSource);
	RemapOrraConfiguration(m_ObjectConfigurationByName, oldSlots, objectSource);

	m_nWidth = width;
	m_nHeight = height;
	m_Cells.Swap(resized.m_Cells);
	m_Vertices.Swap(resized.m_Vertices);
	m_Edges.Swap(resized.m_Edges);
	m_Objects.Swap(resized.m_Objects);
	m_BlendVertices.Swap(resized.m_BlendVertices);
	m_GridNav.Swap(resized.m_GridNav);
}

// Resizes all layers, not just the active one. The size test keeps an unchanged size from adding
// to the history, reloading the layer or posting an event.
void CMapOrraTileGrid::Resize(int width, int height)
{
	if (width == m_GridData.GetWidth() && height == m_GridData.GetHeight())
		return;
	// Layers are marked before StoreLayer and the resize touch them, so that the history can
	// record them as they were.
	CHistory* history = GetActiveHistory();
	for (int i = 0; i < m_Layers.Count(); ++i)
	{
		if (history)
			history->MarkModified(m_Layers.GetLayer(i), 0);
	}
	// The live data goes back into the active layer first, or that layer would be resized without
	// the latest edits and LoadLayer would then replace them.
	StoreLayer(GetActiveLayer());
	for (int i = 0; i < m_Layers.Count(); ++i)
		m_Layers.GetLayer(i)->Resize(width, height);
	LoadLayer(GetActiveLayer());
	// Without an active layer there is nothing to load the new size from, so it is set directly.
	if (!GetActiveLayer())
		SetDimensions(width, height);
	CenterOnPoint(Vector(0.0f, 0.0f, 128.0f));
	PostGridEvent(EventTileGridResized_t{this});
}

// Only ever writes 1 into the two arrays. The caller must size and clear them, and marks from
// earlier calls survive. Either pointer may be null to leave out that half.
void CMapOrraTileGrid::DiffLiveData(
	const CMapOrraTileGrid& other, CUtlVector<uint8>* changedCells, CUtlVector<uint8>* changedObjects) const
{
	// The cell half runs only when the array covers all cells of this grid; a shorter one is left
	// as it is. The object half instead stops at the end of a short array.
	if (changedCells && changedCells->Count() >= GetCellCount())
	{
		// Indices outside the array are dropped, so callers can pass on neighbours that lie off
		// the grid.
		auto mark = [&](int cell) {
			if (cell >= 0 && cell < changedCells->Count())
				(*changedCells)[cell] = 1;
		};
		const int cells = m_CellRecords.Count() < other.m_CellRecords.Count() ? m_CellRecords.Count()
																				: other.m_CellRecords.Count();
		for (int cell = 0; cell < cells; ++cell)
		{
			// The variation id (byte 5) is not compared.
			if (std::memcmp(&m_CellRecords[cell], &other.m_CellRecords[cell], 5) != 0)
				mark(cell);
		}
		const int vertices =
			m_Vertices.Count() < other.m_Vertices.Count() ? m_Vertices.Count() : other.m_Vertices.Count();
		int around[4];
		for (int vertex = 0; vertex < vertices; ++vertex)
		{
			// A changed vertex marks all the cells that touch it, up to four, as its height and
			// water belong to each of them.
			const OrraVertex_t& a = m_Vertices[vertex];
			const OrraVertex_t& b = other.m_Vertices[vertex];
			if (a.m_nHeight == b.m_nHeight && a.m_nWater == b.m_nWater)
				continue;
			m_GridData.GetVertexCells(vertex, around);
			for (int cell : around)
				mark(cell);
		}
		const int edges = m_Edges.Count() < other.m_Edges.Count() ? m_Edges.Count() : other.m_Edges.Count();
		for (int edge = 0; edge < edges; ++edge)
		{
			if (m_Edges[edge] == other.m_Edges[edge])
				continue;
			// An edge marks the cells around both of its end vertices, not just the two beside it.
			// For an edge well inside the grid that makes six cells, as the two groups of four
			// share two.
			int ends[2];
			m_GridData.GetEdgeVertices(edge, ends);
			for (int vertex : ends)
			{
				if (vertex < 0)
					continue;
				m_GridData.GetVertexCells(vertex, around);
				for (int cell : around)
					mark(cell);
			}
		}
	}
	if (changedObjects)
	{
		int objects = m_Objects.Count() < other.m_Objects.Count() ? m_Objects.Count() : other.m_Objects.Count();
		if (objects > changedObjects->Count())
			objects = changedObjects->Count();
		for (int slot = 0; slot < objects; ++slot)
		{
			// Only the first seven bytes are compared, so a difference after them leaves the slot
			// unmarked. MergeFromBaseLayer compares the whole record instead.
			if (std::memcmp(&m_Objects[slot], &other.m_Objects[slot], 7) != 0)
				(*changedObjects)[slot] = 1;
		}
	}
}

// Copies and clones ------------------------------------------------------------------------------------------------------

void CMapOrraTileGrid::CopyFrom(CMapNode* other, int32 flags)
{
	if (CMapOrraTileGrid* source = dynamic_cast<CMapOrraTileGrid*>(other); source && source != this)
	{
		SetActiveLayer(source->m_nActiveLayer);
		// This must be worked out before SetValue stores the new path below, after which the two
		// would no longer differ. The comparison ignores case, and a grid without a parent does
		// not touch its map reference.
		const bool baseMapChanged = GetParent() &&
			Z_stricmp_fast(GetBaseMapPath(), OrraSymbolText(source->m_BaseMapPath)) != 0;
		if (baseMapChanged)
			SetMapReferencePath(&m_BaseMapReference, OrraSymbolText(source->m_BaseMapPath));
		SetValue<CUtlSymbolLarge>("baseMapPath", source->m_BaseMapPath);
		for (int slot = 0; slot < kSlotCount; ++slot)
		{
			OrraTileSetSlot_t& mine = m_TileSetSlots[slot];
			const OrraTileSetSlot_t& theirs = source->m_TileSetSlots[slot];
			mine.m_PropTypes = theirs.m_PropTypes;
			mine.m_TreeTypes = theirs.m_TreeTypes;
			mine.m_PlantTypes = theirs.m_PlantTypes;
			mine.m_CustomPathTypes = theirs.m_CustomPathTypes;
			mine.m_MaterialSets = theirs.m_MaterialSets;
			char name[32];
			std::snprintf(name, sizeof(name), "skyboxMapPath%i", slot);
			SetValue<CUtlSymbolLarge>(name, source->m_SkyboxMapPaths[slot]);
		}
		// Bit 0 of flags leaves this grid's layers alone while paths and tile set lists are still
		// copied.
		if (!(flags & 1))
			m_Layers.CopyFrom(source->m_Layers);
	}
	// The base class copy runs for any node, including one that is not a layered grid or is this
	// grid itself.
	CMapTileGrid::CopyFrom(other, flags);
}

void CMapOrraTileGrid::PostClone(CMapNode* clone, CMapNode* parentClone, MapNodeCloneMap_t* cloneMap)
{
	CMapTileGrid::PostClone(clone, parentClone, cloneMap);
	CMapOrraTileGrid* grid = dynamic_cast<CMapOrraTileGrid*>(clone);
	if (!grid || grid == this)
		return;
	// The clone's own layers are dropped and replaced by new copies, so the two grids share no
	// layer. It ends with the same state and active layer values as PostLoadFromFile sets, with no
	// layer active.
	grid->SetDimensions(0, 0);
	grid->m_Layers.RemoveAll();
	for (int i = 0; i < m_Layers.Count(); ++i)
	{
		CLayer* layer = new CLayer;
		grid->m_Layers.AddLayer(layer);
		layer->CopyFrom(*m_Layers.GetLayer(i));
	}
	grid->m_nState = 1;
	grid->m_nActiveLayer = -1;
}

// Base map ---------------------------------------------------------------------------------------------------------------

void CMapOrraTileGrid::CLayer::BuildTypeRemap(const CLayer& base, int kind, CUtlVector<CUtlVector<int>>* remap) const
{
	// Fills remap[i][j] with the index in this layer's entry i of the name at index j in the
	// base's entry i. With base names a, b, c and own names c, a, the table is 1, 0, 0: b has no
	// match and falls back to 0.
	auto listOf = [kind](const OrraTileSetEntry_t& entry) -> const CUtlVector<CUtlString>& {
		return kind == 0 ? entry.m_PropTypes : (kind == 1 ? entry.m_TreeTypes : entry.m_PlantTypes);
	};
	// Objects name their slot and their types by one byte each: entries, base names and own names past what a byte
	// holds can never be named, so they are neither mapped from nor mapped to. Longer stored lists cost no more.
	auto byteRange = [](int count) { return count < kOrraMaxTypeNames ? count : kOrraMaxTypeNames; };
	remap->SetCount(byteRange(base.m_TileSetEntries.Count()));
	for (int i = 0; i < remap->Count(); ++i)
	{
		const CUtlVector<CUtlString>& from = listOf(base.m_TileSetEntries[i]);
		CUtlVector<int>& table = (*remap)[i];
		table.SetCount(byteRange(from.Count()));
		for (int j = 0; j < table.Count(); ++j)
		{
			table[j] = 0;
			if (i >= m_TileSetEntries.Count())
				continue;
			const CUtlVector<CUtlString>& mine = listOf(m_TileSetEntries[i]);
			const int searched = byteRange(mine.Count());
			// The first match wins, ignoring case, so a duplicate name in the own list is never a
			// target.
			for (int k = 0; k < searched; ++k)
			{
				if (Z_stricmp_fast(mine[k].Get(), from[j].Get()) == 0)
				{
					table[j] = k;
					break;
				}
			}
		}
	}
}

namespace
{
// A base object's type mapped through its slot's table; a slot without a table or an index past it maps to 0.
uint8 RemapOrraType(const CUtlVector<CUtlVector<int>>& remap, int slot, int type)
{
	if (slot < 0 || slot >= remap.Count() || type < 0 || type >= remap[slot].Count())
		return 0;
	// The cast loses nothing, since BuildTypeRemap searches only as many names as a byte can
	// index.
	return static_cast<uint8>(remap[slot][type]);
}

CMapOrraTileGrid* FindOrraGridBelow(CMapNode* node)
{
	if (CMapOrraTileGrid* grid = dynamic_cast<CMapOrraTileGrid*>(node))
		return grid;
	CUtlVector<CMapNode*> found;
	node->CollectDescendants(&found, "CMapOrraTileGrid", 0, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* candidate : found)
	{
		if (CMapOrraTileGrid* grid = dynamic_cast<CMapOrraTileGrid*>(candidate))
			return grid;
	}
	return nullptr;
}

// The first layered grid below a loaded map's root: the root itself when it is a node, else the nodes its element
// attributes hold (the map's world), in attribute order.
CMapOrraTileGrid* FindFirstOrraTileGrid(CDmElement* root)
{
	// Root must not be null; OnReferencedMapLoaded checks that before calling.
	if (CMapNode* node = dynamic_cast<CMapNode*>(root))
		return FindOrraGridBelow(node);
	for (CDmAttribute* attribute = root->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		if (attribute->GetType() != AT_ELEMENT)
			continue;
		if (CMapNode* node = dynamic_cast<CMapNode*>(attribute->GetValueElement()))
		{
			if (CMapOrraTileGrid* grid = FindOrraGridBelow(node))
				return grid;
		}
	}
	return nullptr;
}
} // namespace

// Takes over the base layer's tile data but keeps this layer's material sets, blend texels, tile
// set entries and the two configuration lists not stored by name. The result covers size, cells,
// edges, vertices and objects; name, cell variation ids, by-name lists and grid-nav are copied
// without affecting it.
bool CMapOrraTileGrid::CLayer::MergeFromBaseLayer(const CLayer& base)
{
	bool changed = false;
	if (m_nWidth != base.m_nWidth || m_nHeight != base.m_nHeight)
	{
		// Resizing first keeps the data that is not overwritten below, such as material sets,
		// centred on the new size.
		Resize(base.m_nWidth, base.m_nHeight);
		changed = true;
	}
	m_Name = base.m_Name;

	const int cells = m_Cells.Count() < base.m_Cells.Count() ? m_Cells.Count() : base.m_Cells.Count();
	for (int i = 0; i < cells; ++i)
	{
		OrraCell_t& mine = m_Cells[i];
		const OrraCell_t& theirs = base.m_Cells[i];
		if (mine.m_nTileSet != theirs.m_nTileSet || mine.m_nHidden != theirs.m_nHidden ||
			mine.m_nOrientation != theirs.m_nOrientation || mine.m_nCustomPathType != theirs.m_nCustomPathType)
			changed = true;
		const uint8 materialSet = mine.m_nMaterialSet;
		mine = theirs;
		mine.m_nMaterialSet = materialSet;
	}
	m_CellConfigurationByName = base.m_CellConfigurationByName;
	m_ObjectConfigurationByName = base.m_ObjectConfigurationByName;

	// The counts are compared first so that memcmp stays within both arrays, and empty arrays skip
	// it altogether.
	if (m_Edges.Count() != base.m_Edges.Count() ||
		(m_Edges.Count() > 0 && std::memcmp(m_Edges.Base(), base.m_Edges.Base(), m_Edges.Count()) != 0))
		changed = true;
	m_Edges = base.m_Edges;

	if (m_Vertices.Count() != base.m_Vertices.Count())
		changed = true;
	else
	{
		for (int i = 0; i < m_Vertices.Count(); ++i)
		{
			if (m_Vertices[i].m_nHeight != base.m_Vertices[i].m_nHeight ||
				m_Vertices[i].m_nWater != base.m_Vertices[i].m_nWater)
				changed = true;
		}
	}
	m_Vertices = base.m_Vertices;

	CUtlVector<CUtlVector<int>> props;
	CUtlVector<CUtlVector<int>> trees;
	CUtlVector<CUtlVector<int>> plants;
	BuildTypeRemap(base, 0, &props);
	BuildTypeRemap(base, 1, &trees);
	BuildTypeRemap(base, 2, &plants);
	if (m_Objects.Count() != base.m_Objects.Count())
	{
		m_Objects.SetCount(base.m_Objects.Count());
		changed = true;
	}
	for (int i = 0; i < m_Objects.Count(); ++i)
	{
		const OrraObject_t& theirs = base.m_Objects[i];
		// Starts from the base object, then translates the three type indices, because the two
		// layers may list the same names in a different order.
		OrraObject_t merged = theirs;
		merged.m_nPropType = RemapOrraType(props, theirs.m_nTileSet, theirs.m_nPropType);
		merged.m_nTreeType = RemapOrraType(trees, theirs.m_nTileSet, theirs.m_nTreeType);
		merged.m_nPlantType = RemapOrraType(plants, theirs.m_nTileSet, theirs.m_nPlantType);
		// The translated record is compared, so a mere difference in type list order does not
		// count as a change.
		if (std::memcmp(&merged, &m_Objects[i], sizeof(merged)) != 0)
			changed = true;
		m_Objects[i] = merged;
	}
	m_GridNav = base.m_GridNav;
	return changed;
}

void CMapOrraTileGrid::SyncWithBaseGrid(bool force)
{
	if (!m_pBaseGrid)
		return;
	// The merge works on the stored layers, so the live data has to be written back before it.
	StoreLayer(GetActiveLayer());
	const CLayerList& baseLayers = m_pBaseGrid->GetLayers();
	bool activeChanged = false;
	for (int i = 0; i < baseLayers.Count(); ++i)
	{
		CLayer* base = baseLayers.GetLayer(i);
		if (!base)
			continue;
		bool changed = true;
		if (CLayer* mine = m_Layers.GetLayer(i))
			changed = mine->MergeFromBaseLayer(*base);
		else
		{
			// A layer this grid lacks is made from the base layer but given this grid's own tile
			// sets. It counts as changed.
			const int index = AddLayer(base->m_Name.Get(), base);
			m_Layers.GetLayer(index)->SetTileSetEntries(m_TileSetSlots, kSlotCount);
		}
		if (changed && i == m_nActiveLayer)
			activeChanged = true;
	}
	// Surplus layers go from the end, which leaves the indices of the remaining ones matching the
	// base.
	while (m_Layers.Count() > baseLayers.Count())
		m_Layers.RemoveLayer(m_Layers.Count() - 1);

	// The active index can be -1 or point at a layer just removed. A grid without a parent only
	// gets the index reset; one with a parent also loads layer 0 and announces the switch.
	if (m_nActiveLayer < 0 || m_nActiveLayer >= m_Layers.Count())
	{
		if (!GetParent())
			m_nActiveLayer = 0;
		else if (m_nActiveLayer != 0 && m_Layers.Count() > 0)
		{
			m_nActiveLayer = 0;
			LoadLayer(m_Layers.GetLayer(0));
			PostGridEvent(EventTileGridActiveLayerChanged_t{this, 0});
		}
	}
	else if (activeChanged || force)
		LoadLayer(GetActiveLayer());

	const Vector& baseOrigin = m_pBaseGrid->GetOrigin();
	const Vector& origin = GetOrigin();
	if (baseOrigin.x != origin.x || baseOrigin.y != origin.y || baseOrigin.z != origin.z)
		SetOrigin(baseOrigin);
}

void CMapOrraTileGrid::OnReferencedMapLoaded(CDmElement* root, int mode)
{
	// Cleared before anything else, so that a failed load leaves no pointer to the earlier base
	// map's grid.
	m_pBaseGrid = nullptr;
	if (!root)
		return;
	m_pBaseGrid = FindFirstOrraTileGrid(root);
	// A grid is never its own base.
	if (m_pBaseGrid == this)
		m_pBaseGrid = nullptr;
	if (m_pBaseGrid)
		SyncWithBaseGrid(true);
	// This applies whether or not a grid was found in the map, but not when root is null.
	if (mode == 2)
	{
		if (CMapDoc* doc = GetMapDoc())
			doc->MarkModified();
	}
}
