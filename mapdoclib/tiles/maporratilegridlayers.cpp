// Layers of the layered tile grid: the layer and list blocks with their undo links, switching the active layer, and
// moving data between the live arrays and a layer.
#include <mapdoclib/tiles/maporratilegrid.h>

#include "orraconfigblocks.h"

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/maptilesetelements.h>
#include <mapdoclib/tiles/orracellconfig.h>
#include <mapdoclib/tiles/orratilechoice.h>
#include <mapdoclib/tiles/tileinstanceset.h>
#include <mapdoclib/tiles/tilematching.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_text.h>

#include <cstdio>

// Layer ----------------------------------------------------------------------------------------------------------------

IUndoable* CMapOrraTileGrid::CLayer::CreateUndoCopy()
{
	// The copy joins no list and takes no reference; it only carries the layer's data for the undo
	// record.
	CLayer* copy = new CLayer;
	copy->CopyFrom(*this);
	return copy;
}

void CMapOrraTileGrid::CLayer::RestoreFromUndoCopy(IUndoable* copy)
{
	// A copy of another type is ignored and leaves the layer as it is.
	if (const CLayer* other = dynamic_cast<const CLayer*>(copy))
		CopyFrom(*other);
}

void CMapOrraTileGrid::CLayer::AddUndoRef()
{
	++m_nRefCount;
}

void CMapOrraTileGrid::CLayer::ReleaseUndoRef()
{
	// The layer may be gone after this call, so callers must not touch it again. While the history
	// holds it, it survives with no references and DestroyUndoable settles its fate.
	if (--m_nRefCount < 1 && !m_bHeldByHistory)
		delete this;
}

void CMapOrraTileGrid::CLayer::DestroyUndoable(bool /*removedObject*/)
{
	if (m_nRefCount < 1)
	{
		delete this;
		return;
	}
	// Put back into a list since the record was made: the list's reference now decides.
	m_bHeldByHistory = false;
}

IUndoable* CMapOrraTileGrid::CLayer::GetUndoParent()
{
	return m_pList;
}

void CMapOrraTileGrid::CLayer::AttachToUndoParent(IUndoable* parent)
{
	// Undo puts the layer back through AddLayer, which takes a new reference and appends it at the
	// end of the list.
	if (CLayerList* list = dynamic_cast<CLayerList*>(parent))
	{
		list->AddLayer(this);
		return;
	}
	if (!parent && m_pList)
	{
		// RemoveLayer leaves m_pList as it was, so the search decides whether the layer is still
		// listed. The removal can delete this object, hence nothing follows it.
		const int index = m_pList->Find(this);
		if (index >= 0)
			m_pList->RemoveLayer(index);
	}
}

int32 CMapOrraTileGrid::CLayer::GetUndoIndex()
{
	return m_pList ? m_pList->Find(this) : -1;
}

void CMapOrraTileGrid::CLayer::MarkUndoableModified()
{
	// Changes travel upwards: the layer tells its list, and the list tells the grid that owns it.
	if (m_pList)
		m_pList->MarkUndoableModified();
}

// Copies the data only. The list pointer, reference count and history mark belong to the object
// itself, so restoring an undo copy does not alter who holds the layer.
void CMapOrraTileGrid::CLayer::CopyFrom(const CLayer& other)
{
	if (&other == this)
		return;
	m_nWidth = other.m_nWidth;
	m_nHeight = other.m_nHeight;
	m_Name = other.m_Name;
	m_TileSetEntries = other.m_TileSetEntries;
	m_CellConfiguration = other.m_CellConfiguration;
	m_CellConfigurationByName = other.m_CellConfigurationByName;
	m_ObjectConfiguration = other.m_ObjectConfiguration;
	m_ObjectConfigurationByName = other.m_ObjectConfigurationByName;
	m_Cells = other.m_Cells;
	m_Edges = other.m_Edges;
	m_Vertices = other.m_Vertices;
	m_Objects = other.m_Objects;
	m_BlendVertices = other.m_BlendVertices;
	m_GridNav = other.m_GridNav;
}

// Keeps only the three type lists of each slot, not its sets. slots must have at least count
// elements; a count of zero or less empties the entries.
void CMapOrraTileGrid::CLayer::SetTileSetEntries(const OrraTileSetSlot_t* slots, int count)
{
	m_TileSetEntries.SetCount(count > 0 ? count : 0);
	for (int i = 0; i < m_TileSetEntries.Count(); ++i)
	{
		m_TileSetEntries[i].m_PropTypes = slots[i].m_PropTypes;
		m_TileSetEntries[i].m_TreeTypes = slots[i].m_TreeTypes;
		m_TileSetEntries[i].m_PlantTypes = slots[i].m_PlantTypes;
	}
}

// Sizes the arrays for a grid of width by height cells. A side of zero or less empties them all,
// though the given numbers are still stored.
void CMapOrraTileGrid::CLayer::SetSize(int width, int height)
{
	m_nWidth = width;
	m_nHeight = height;
	const bool empty = width <= 0 || height <= 0;
	// Sizes are bounded by the callers (the stored form refuses sides above 256), so the counts fit an int.
	const int w = empty ? 0 : width;
	const int h = empty ? 0 : height;
	// For 2 by 3 cells: 6 cells, 3 * 4 = 12 vertices, 2 * 7 + 3 = 17 edges, 9 * 13 = 117 object
	// points, 17 * 25 = 425 blend points and 96 grid-nav flags. Edges are w * (h + 1) horizontal
	// plus h * (w + 1) vertical ones.
	m_Cells.SetCount(w * h);
	m_Vertices.SetCount(empty ? 0 : (w + 1) * (h + 1));
	m_Edges.SetCount(empty ? 0 : w * (2 * h + 1) + h);
	m_Objects.SetCount(empty ? 0 : (4 * w + 1) * (4 * h + 1));
	m_BlendVertices.SetCount(empty ? 0 : (8 * w + 1) * (8 * h + 1));
	m_GridNav.SetCount(16 * w * h);
}

// Layer list -----------------------------------------------------------------------------------------------------------

CMapOrraTileGrid::CLayerList::~CLayerList()
{
	// The grid is going: nobody is told.
	for (CLayer* layer : m_Layers)
	{
		// A layer that is still held elsewhere outlives the list, so its pointer back is cleared
		// before the release, which may delete the layer.
		if (layer->m_pList == this)
			layer->m_pList = nullptr;
		layer->ReleaseUndoRef();
	}
	m_Layers.Purge();
}

void CMapOrraTileGrid::CLayerList::MarkUndoableModified()
{
	if (m_pOwner)
		static_cast<IUndoable*>(m_pOwner)->MarkUndoableModified();
}

int CMapOrraTileGrid::CLayerList::Find(const CLayer* layer) const
{
	for (int i = 0; i < m_Layers.Count(); ++i)
	{
		if (m_Layers[i] == layer)
			return i;
	}
	return -1;
}

// Appends the layer and takes a reference to it. Duplicates are not looked for, so a layer must
// not be in the list already.
int CMapOrraTileGrid::CLayerList::AddLayer(CLayer* layer)
{
	layer->AddUndoRef();
	layer->m_pList = this;
	const int index = m_Layers.AddToTail(layer);
	// Posted last, when the layer is listed and linked.
	if (m_pOwner)
		m_pOwner->PostGridEvent(EventTileGridLayerListChanged_t{m_pOwner});
	return index;
}

void CMapOrraTileGrid::CLayerList::RemoveLayer(int index)
{
	if (index < 0 || index >= m_Layers.Count())
		return;
	CLayer* layer = m_Layers[index];
	// Taken out before the release, which may delete the layer; the pointer must not stay in the
	// list. Layers behind it move down by one index.
	m_Layers.Remove(index);
	layer->ReleaseUndoRef();
	if (m_pOwner)
		m_pOwner->PostGridEvent(EventTileGridLayerListChanged_t{m_pOwner});
}

void CMapOrraTileGrid::CLayerList::RemoveAll()
{
	// Goes from the end so that no remaining layer changes its index on the way. Each removal
	// posts its own list event.
	while (m_Layers.Count() > 0)
		RemoveLayer(m_Layers.Count() - 1);
}

void CMapOrraTileGrid::CLayerList::CopyFrom(const CLayerList& other)
{
	// Without this test, copying a list onto itself would remove the very layers it is about to
	// copy.
	if (&other == this)
		return;
	RemoveAll();
	for (const CLayer* source : other.m_Layers)
	{
		// Makes separate layers instead of sharing the other list's, so later edits to one grid's
		// layers do not reach the other.
		CLayer* layer = new CLayer;
		AddLayer(layer);
		layer->CopyFrom(*source);
	}
}

// Grid -------------------------------------------------------------------------------------------------------------------

int CMapOrraTileGrid::AddLayer(const char* name, CLayer* copyOf)
{
	CLayer* layer = new CLayer;
	const int index = m_Layers.AddLayer(layer);
	if (copyOf)
		layer->CopyFrom(*copyOf);
	// Set after the copy, since CopyFrom brings the source's name along. Without a name even a
	// copy gets a generated one: the third layer becomes "layer2".
	if (name)
		layer->m_Name = name;
	else
	{
		char generated[32];
		std::snprintf(generated, sizeof(generated), "layer%i", index);
		layer->m_Name = generated;
	}
	return index;
}

void CMapOrraTileGrid::SetActiveLayer(int index)
{
	// A grid outside the tree only remembers the index; it is used when the grid is resolved.
	if (!GetParent())
	{
		m_nActiveLayer = index;
		return;
	}
	if (index == m_nActiveLayer || index < 0 || index >= m_Layers.Count())
		return;
	// The live arrays hold the active layer's current state, so they must be stored before the
	// index moves on and LoadLayer overwrites them.
	StoreLayer(GetActiveLayer());
	m_nActiveLayer = index;
	LoadLayer(m_Layers.GetLayer(index));
	PostGridEvent(EventTileGridActiveLayerChanged_t{this, index});
}

// Writes the grid's live state into the layer, replacing what it held. The arrays take the live
// counts, and the tiles and objects go in as serialized descriptions.
void CMapOrraTileGrid::StoreLayer(CLayer* layer)
{
	if (!layer)
		return;
	layer->SetSize(m_GridData.GetWidth(), m_GridData.GetHeight());
	layer->SetTileSetEntries(m_TileSetSlots, kSlotCount);
	layer->m_Cells = m_CellRecords;
	layer->m_Edges = m_Edges;
	layer->m_Vertices = m_Vertices;
	layer->m_Objects = m_Objects;
	layer->m_BlendVertices = m_BlendData.GetVertices();
	layer->m_GridNav = m_GridNavData.GetFlags();
	layer->m_CellConfiguration.RemoveAll();
	layer->m_CellConfigurationByName.RemoveAll();
	SerializeCellDescriptions(&layer->m_CellConfiguration, &layer->m_CellConfigurationByName);
	CollectObjectConfiguration(&layer->m_ObjectConfiguration, &layer->m_ObjectConfigurationByName);
}

namespace
{
// Copies the overlapping records; the live arrays keep the grid's own counts.
template <typename T>
void CopyOrraRecords(const CUtlVector<T>& from, CUtlVector<T>& to)
{
	// If the counts differ, surplus source records are dropped and surplus targets keep their
	// values: 12 stored into 20 live ones changes the first 12.
	const int count = from.Count() < to.Count() ? from.Count() : to.Count();
	for (int i = 0; i < count; ++i)
		to[i] = from[i];
}

// The descriptions the blocks of a node list and a name-choice list hold, one per item; choiceBlocks, when given,
// receives the name-choice blocks.
void ReadOrraDescriptions(const CUtlVector<int32>& nodeList, const CUtlVector<int32>& choiceList, int itemCount,
	CUtlVector<TileInstanceDesc_t>* out, CUtlVector<OrraConfigBlock_t>* choiceBlocksOut = nullptr)
{
	CUtlVector<OrraConfigBlock_t> nodeBlocks;
	CUtlVector<OrraConfigBlock_t> ownChoiceBlocks;
	CUtlVector<OrraConfigBlock_t>& choiceBlocks = choiceBlocksOut ? *choiceBlocksOut : ownChoiceBlocks;
	FindOrraConfigBlocks(nodeList, itemCount, &nodeBlocks);
	FindOrraConfigBlocks(choiceList, itemCount, &choiceBlocks);
	out->SetCount(itemCount);
	for (int i = 0; i < itemCount; ++i)
	{
		TileInstanceDesc_t& desc = (*out)[i];
		// Cleared first, so an item whose blocks are both empty ends up with an empty description.
		desc.Clear();
		if (nodeBlocks[i].m_nLength > 0)
			desc.ReadNodeList(nodeList.Base() + nodeBlocks[i].m_nStart, nodeBlocks[i].m_nLength);
		if (choiceBlocks[i].m_nLength > 0)
			desc.ReadNameChoices(choiceList.Base() + choiceBlocks[i].m_nStart, choiceBlocks[i].m_nLength, true);
	}
}
} // namespace

// Turns the grid's present contents into its first layer. SetActiveLayer is not used, because the
// live arrays already hold this data and need only be stored. Returns false if the state is not 0
// or a layer exists.
bool CMapOrraTileGrid::CreateFirstLayer()
{
	if (m_nState != 0 || m_Layers.Count() > 0)
		return false;
	const int index = AddLayer("defaultLayer", nullptr);
	StoreLayer(m_Layers.GetLayer(index));
	m_nActiveLayer = index;
	PostGridEvent(EventTileGridActiveLayerChanged_t{this, index});
	return true;
}

// Makes the layer's data live. The order matters: dimensions first, as the record copies fill only
// existing elements; then records and tile sets, from which the tiles are placed; the overrides
// last, since they go onto the placed tiles.
void CMapOrraTileGrid::LoadLayer(CLayer* layer)
{
	if (!layer)
		return;
	SetDimensions(layer->m_nWidth > 0 ? layer->m_nWidth : 0, layer->m_nHeight > 0 ? layer->m_nHeight : 0);

	// The slots' type lists first take the types their object sets offer, then the layer's lists replace them for
	// the entries it has.
	for (OrraTileSetSlot_t& slot : m_TileSetSlots)
	{
		CollectPropertyValueNames(slot.m_pPropsSet, "type", &slot.m_PropTypes, kOrraMaxTypeNames);
		CollectPropertyValueNames(slot.m_pTreesSet, "type", &slot.m_TreeTypes, kOrraMaxTypeNames);
		CollectPropertyValueNames(slot.m_pPlantsSet, "type", &slot.m_PlantTypes, kOrraMaxTypeNames);
	}
	for (int slot = 0; slot < kSlotCount && slot < layer->m_TileSetEntries.Count(); ++slot)
	{
		const OrraTileSetEntry_t& entry = layer->m_TileSetEntries[slot];
		m_TileSetSlots[slot].m_PropTypes = entry.m_PropTypes;
		m_TileSetSlots[slot].m_TreeTypes = entry.m_TreeTypes;
		m_TileSetSlots[slot].m_PlantTypes = entry.m_PlantTypes;
	}

	// Records must be in place before PlaceStoredCells, which reads rotation, tile set and
	// visibility from them.
	CopyOrraRecords(layer->m_Cells, m_CellRecords);
	CopyOrraRecords(layer->m_Edges, m_Edges);
	CopyOrraRecords(layer->m_Vertices, m_Vertices);
	CopyOrraRecords(layer->m_Objects, m_Objects);
	CopyOrraRecords(layer->m_BlendVertices, m_BlendData.GetVertices());
	// Only the first layer carries the grid-nav flags the grid shows.
	if (layer == m_Layers.GetLayer(0))
		m_GridNavData.CopyFlagsIfSameSize(layer->m_GridNav);

	// The slots whose maps are loaded take their sets again before anything is placed from them.
	for (int slot = 0; slot < kSlotCount; ++slot)
	{
		if (*GetTileSetMapPath(slot))
			RefreshTileSetSlot(slot);
	}

	matrix3x4_t gridTransform;
	GetLocalMatrix(gridTransform);
	const int filterMode = m_pBaseGrid ? kOrraFilterVariation : kOrraFilterNone;
	PlaceStoredCells(*layer, gridTransform, filterMode);
	PlaceStoredObjects(*layer, gridTransform, filterMode);
	UpdateAllCells(false);
}

// Restores each cell's tile from its stored description if that can be placed and still matches;
// otherwise UpdateCellTile picks one.
void CMapOrraTileGrid::PlaceStoredCells(const CLayer& layer, const matrix3x4_t& gridTransform, int filterMode)
{
	const int cellCount = GetCellCount() < m_CellRecords.Count() ? GetCellCount() : m_CellRecords.Count();
	// A list with fewer values than there are cells cannot describe them all and counts as not
	// stored. Each cell then starts from an empty description and goes through UpdateCellTile.
	const bool stored = layer.m_CellConfiguration.Count() >= cellCount;
	CUtlVector<TileInstanceDesc_t> descs;
	CUtlVector<OrraConfigBlock_t> nameBlocks;
	if (stored)
		ReadOrraDescriptions(layer.m_CellConfiguration, layer.m_CellConfigurationByName, cellCount, &descs, &nameBlocks);
	const TileInstanceDesc_t empty;
	for (int cell = 0; cell < cellCount; ++cell)
	{
		OrraCell_t& record = m_CellRecords[cell];
		// Quarter turns: orientation 3 gives 270 degrees, and values above 3 fall back to no
		// rotation.
		SetCellRotation(cell, record.m_nOrientation <= 3 ? 90.0f * record.m_nOrientation : 0.0f);
		RefreshCellBlendFlag(cell);
		const TileInstanceDesc_t& desc = stored ? descs[cell] : empty;
		TileFaceConfiguration_t placement;
		BuildCellPlacementConfiguration(cell, &placement);
		const bool placed = SetCellTileFromDesc(cell, desc, record.m_nTileSet, &placement);
		if (stored && placed && DoesCellTileStillMatch(cell, filterMode))
		{
			// The stored tile stays, so only its height, visibility, transform and variation are
			// brought in line, and UpdateCellTile is skipped.
			TileCellConfiguration_t configuration;
			ComputeCellConfiguration(cell, &configuration);
			SetCellHeight(cell, configuration.m_flBaseHeight);
			SetCellVisible(cell, (record.m_nHidden & kOrraCellHiddenBit) == 0);
			UpdateCellTransform(cell, gridTransform);
			if (CMapTile* tile = GetCellTile(cell))
				record.m_nVariationId = static_cast<uint8>(tile->GetVariationId());
			continue;
		}
		// No tile to show yet (the slot's map is not loaded): the description is kept so that it is saved and shown
		// once the map loads. A cell that still shows a tile keeps that tile's description.
		if (stored && !placed)
		{
			CTileInstanceSet* set = GetCellInstanceSet(cell);
			if (set && !set->GetTileRoot())
				set->GetDesc() = desc;
		}
		// The stored name choices go along in their length-prefixed form.
		const int32* names = nullptr;
		// A block's start points past its length, so one step back gives the prefixed form: a
		// block of 3 values at index 5 is passed from index 4. A start of 0 has nothing before it
		// and is left out.
		if (stored && cell < nameBlocks.Count() && nameBlocks[cell].m_nLength > 0 && nameBlocks[cell].m_nStart > 0)
			names = layer.m_CellConfigurationByName.Base() + nameBlocks[cell].m_nStart - 1;
		UpdateCellTile(cell, TILE_PICK_KEEP_CURRENT, filterMode, &gridTransform, kUpdateCellTileSkipGround, names);
	}
}

// Works like PlaceStoredCells for the object points, but UpdateObjectTile runs for every point,
// whether or not a description was stored.
void CMapOrraTileGrid::PlaceStoredObjects(const CLayer& layer, const matrix3x4_t& gridTransform, int filterMode)
{
	const int slotCount = m_ObjectSlots.Count();
	const bool stored = layer.m_ObjectConfiguration.Count() >= slotCount;
	CUtlVector<TileInstanceDesc_t> descs;
	if (stored)
		ReadOrraDescriptions(layer.m_ObjectConfiguration, layer.m_ObjectConfigurationByName, slotCount, &descs);
	const TileInstanceDesc_t empty;
	for (int point = 0; point < slotCount; ++point)
	{
		// Points beyond the object records use tile set slot 0.
		const int slot = point < m_Objects.Count() ? m_Objects[point].m_nTileSet : 0;
		m_ObjectSlots[point]->SetDesc(stored ? descs[point] : empty, GetTileObject(slot));
		// Read back from the slot rather than taken from the stored list, so the kept description
		// is the one the slot really holds.
		m_ObjectInstanceDescs[point] = m_ObjectSlots[point]->GetDesc();
		UpdateObjectTile(point, TILE_PICK_KEEP_CURRENT, filterMode, &gridTransform);
	}
}
