// The stored form of the layered tile grid: one data element per layer, built just before a save and removed right
// after it, and turned back into layers right after a load. Map files are outside data: sizes are bounded, arrays
// are read only to their own lengths and entries of the wrong type are skipped.
#include <mapdoclib/tiles/maporratilegrid.h>
#include <mapdoclib/tiles/orratilegridelements.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeTileSetMapInfo, CDmeTileSetMapInfo, CDmElement, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CDmeOrraTileGrid, CDmeOrraTileGrid, CDmElement, 0)

void CDmeTileSetMapInfo::OnConstruction()
{
	m_PropTypes.Init(this, "propTypes");
	m_TreeTypes.Init(this, "treeTypes");
	m_PlantTypes.Init(this, "plantTypes");
}

void CDmeOrraTileGrid::OnConstruction()
{
	// These names are the keys used in map files. Renaming one would leave the old data unread,
	// and LoadFromElement would use its fill values instead.
	m_nGridWidth.Init(this, "gridWidth");
	m_nGridHeight.Init(this, "gridHeight");
	m_TileSetMapInfo.Init(this, "tileSetMapInfo");
	m_CellConfiguration.Init(this, "cellConfiguration");
	m_CellConfigurationByName.Init(this, "cellConfigurationByName");
	m_CellsTileSet.Init(this, "cellsTileSet");
	m_CellsHidden.Init(this, "cellsHidden");
	m_CellsOrientation.Init(this, "cellsOrientation");
	m_CellsMaterialSet.Init(this, "cellsMaterialSet");
	m_CellsCustomPathType.Init(this, "cellsCustomPathType");
	m_CellsVariationId.Init(this, "cellsVariationId");
	m_VerticesHeight.Init(this, "verticesHeight");
	m_VerticesWater.Init(this, "verticesWater");
	m_EdgesPath.Init(this, "edgesPath");
	m_EdgesDestruction.Init(this, "edgesDestruction");
	m_ObjectConfiguration.Init(this, "objectConfiguration");
	m_ObjectConfigurationByName.Init(this, "objectConfigurationByName");
	m_ObjectsTileSet.Init(this, "objectsTileSet");
	m_ObjectsPropType.Init(this, "objectsPropType");
	m_ObjectsPlantType.Init(this, "objectsPlantType");
	m_ObjectsTreeType.Init(this, "objectsTreeType");
	m_ObjectsTreeSize.Init(this, "objectsTreeSize");
	m_ObjectsRotation.Init(this, "objectsRotation");
	m_ObjectsPitch.Init(this, "objectsPitch");
	m_ObjectsVariationId.Init(this, "objectsVariationId");
	m_BlendOpacity.Init(this, "blendOpacity");
	m_BlendColor.Init(this, "blendColor");
	m_BlendTransitionAndPath.Init(this, "blendTransitionAndPath");
	m_GridnavFlags.Init(this, "gridnavFlags");
	m_GrassOpacity.Init(this, "grassOpacity");
	m_FogOpacity.Init(this, "fogOpacity");
	m_FlowMap.Init(this, "flowMap");
	m_FogFlowMap.Init(this, "fogFlowMap");
	m_BlendHeight.Init(this, "blendHeight");
}

// The tile set elements belong to this layer element and go with it, so RemoveStoredLayerData need
// only destroy the layer elements. Handles that are invalid or whose element is already gone are
// skipped.
void CDmeOrraTileGrid::OnDestruction()
{
	if (g_pDataModel)
	{
		for (int i = 0; i < m_TileSetMapInfo.Count(); ++i)
		{
			const DmElementHandle_t handle = m_TileSetMapInfo.GetHandle(i);
			if (handle != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(handle))
				g_pDataModel->DestroyElement(handle);
		}
	}
	m_TileSetMapInfo.RemoveAll();
}

namespace
{
// Counts of a layer of W x H cells, computed wide so that no stored size can overflow them.
struct OrraLayerCounts_t
{
	int64 m_nCells = 0;
	int64 m_nVertices = 0;
	int64 m_nEdges = 0;
	int64 m_nObjects = 0;
	int64 m_nBlend = 0;
	int64 m_nGridNav = 0;
};

OrraLayerCounts_t ComputeOrraLayerCounts(int64 w, int64 h)
{
	OrraLayerCounts_t counts;
	// Without this test a 0 x 0 layer would count one vertex, one object slot and one blend texel,
	// because of the closing row and column.
	if (w <= 0 || h <= 0)
		return counts;
	// A 2 x 3 layer has 6 cells, 12 vertices, 17 edges, 117 object slots, 425 blend texels and 96
	// grid-nav squares. The edges are 2 * 4 = 8 along the rows and 3 * 3 = 9 across them, which is
	// what w * (2 * h + 1) + h gives.
	counts.m_nCells = w * h;
	counts.m_nVertices = (w + 1) * (h + 1);
	counts.m_nEdges = w * (2 * h + 1) + h;
	counts.m_nObjects = (4 * w + 1) * (4 * h + 1);
	counts.m_nBlend = (8 * w + 1) * (8 * h + 1);
	counts.m_nGridNav = 16 * w * h;
	return counts;
}

CUtlVector<CUtlSymbolLarge> InternOrraNames(const CUtlVector<CUtlString>& names)
{
	CUtlVector<CUtlSymbolLarge> symbols;
	symbols.EnsureCapacity(names.Count());
	for (const CUtlString& name : names)
		symbols.AddToTail(DmInternString(name.Get()));
	return symbols;
}

void ReadOrraNames(const CUtlVector<CUtlSymbolLarge>& symbols, CUtlVector<CUtlString>* out)
{
	// An invalid symbol becomes an empty name and is not dropped, because objects refer to types
	// by their index in the list and later names must not move up.
	out->RemoveAll();
	for (const CUtlSymbolLarge& symbol : symbols)
		out->AddToTail(CUtlString(symbol.IsValid() ? symbol.String() : ""));
}

// Stored entry i of an array, or the fill value past its end.
template <typename T>
T OrraStoredAt(const CUtlVector<T>& values, int i, const T& fill)
{
	return i < values.Count() ? values[i] : fill;
}

// The stored list padded with zeros up to count; longer lists are kept whole.
CUtlVector<int32> PadOrraList(const CUtlVector<int>& values, int count)
{
	// Used for the configuration lists, which may rightly hold more than one number per item.
	// Cutting them at count would lose data; padding ensures at least one number for each item.
	CUtlVector<int32> out;
	out.EnsureCapacity(values.Count() > count ? values.Count() : count);
	for (int value : values)
		out.AddToTail(value);
	while (out.Count() < count)
		out.AddToTail(0);
	return out;
}

// Builds the whole array from valueOf(0) to valueOf(count - 1) and swaps it into the attribute in
// one step, replacing whatever was there.
template <typename T, typename F>
void WriteOrraArray(CDmArrayVar<T>& attribute, int count, F&& valueOf)
{
	CUtlVector<T> values;
	values.SetCount(count);
	for (int i = 0; i < count; ++i)
		values[i] = valueOf(i);
	attribute.SwapArray(values);
}

template <typename T>
T OrraRecordAt(const CUtlVector<T>& records, int i)
{
	// A record array shorter than the layer's size calls for yields default records, so the stored
	// arrays still get their full length.
	return i < records.Count() ? records[i] : T{};
}
} // namespace

// Splits each record array into one stored array per field, all sharing the same index. Their
// lengths follow from the width and height, while the configuration and grid-nav arrays are
// written at their own length. LoadFromElement is the reverse, so a field added here needs its
// counterpart there.
void CMapOrraTileGrid::CLayer::SaveToElement(CDmeOrraTileGrid* element) const
{
	element->m_nGridWidth.Set(m_nWidth);
	element->m_nGridHeight.Set(m_nHeight);

	element->m_TileSetMapInfo.RemoveAll();
	for (const OrraTileSetEntry_t& entry : m_TileSetEntries)
	{
		const DmElementHandle_t handle = g_pDataModel->CreateElement("CDmeTileSetMapInfo", "", element->GetFileId());
		CDmeTileSetMapInfo* info = g_pDataModel->GetElement<CDmeTileSetMapInfo>(handle);
		// When no usable element comes back, anything created is destroyed and an invalid handle
		// takes the place. Objects name tile sets by position, so the entries after it must keep
		// their index; on load the gap becomes an empty entry.
		if (!info)
		{
			if (handle != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(handle))
				g_pDataModel->DestroyElement(handle);
			element->m_TileSetMapInfo.AddToTail(DMELEMENT_HANDLE_INVALID);
			continue;
		}
		CUtlVector<CUtlSymbolLarge> props = InternOrraNames(entry.m_PropTypes);
		CUtlVector<CUtlSymbolLarge> trees = InternOrraNames(entry.m_TreeTypes);
		CUtlVector<CUtlSymbolLarge> plants = InternOrraNames(entry.m_PlantTypes);
		info->m_PropTypes.SwapArray(props);
		info->m_TreeTypes.SwapArray(trees);
		info->m_PlantTypes.SwapArray(plants);
		element->m_TileSetMapInfo.AddToTail(handle);
	}

	element->m_CellConfiguration.CopyArray(m_CellConfiguration.Base(), m_CellConfiguration.Count());
	element->m_CellConfigurationByName.CopyArray(m_CellConfigurationByName.Base(), m_CellConfigurationByName.Count());
	element->m_ObjectConfiguration.CopyArray(m_ObjectConfiguration.Base(), m_ObjectConfiguration.Count());
	element->m_ObjectConfigurationByName.CopyArray(
		m_ObjectConfigurationByName.Base(), m_ObjectConfigurationByName.Count());

	const OrraLayerCounts_t counts = ComputeOrraLayerCounts(m_nWidth, m_nHeight);
	const int cells = static_cast<int>(counts.m_nCells);
	WriteOrraArray(element->m_CellsTileSet, cells, [&](int i) { return int(OrraRecordAt(m_Cells, i).m_nTileSet); });
	// Only bit 0 of the hidden byte is stored; any other bits are lost in a save.
	WriteOrraArray(element->m_CellsHidden, cells, [&](int i) { return (OrraRecordAt(m_Cells, i).m_nHidden & 1) != 0; });
	WriteOrraArray(
		element->m_CellsOrientation, cells, [&](int i) { return int(OrraRecordAt(m_Cells, i).m_nOrientation); });
	WriteOrraArray(
		element->m_CellsMaterialSet, cells, [&](int i) { return int(OrraRecordAt(m_Cells, i).m_nMaterialSet); });
	WriteOrraArray(
		element->m_CellsCustomPathType, cells, [&](int i) { return OrraRecordAt(m_Cells, i).m_nCustomPathType; });
	WriteOrraArray(element->m_CellsVariationId, cells, [&](int i) { return OrraRecordAt(m_Cells, i).m_nVariationId; });

	const int vertices = static_cast<int>(counts.m_nVertices);
	WriteOrraArray(element->m_VerticesHeight, vertices, [&](int i) { return int(OrraRecordAt(m_Vertices, i).m_nHeight); });
	WriteOrraArray(element->m_VerticesWater, vertices, [&](int i) { return OrraRecordAt(m_Vertices, i).m_nWater != 0; });

	const int edges = static_cast<int>(counts.m_nEdges);
	// The edge byte is stored as two flags, path and destruction. Loading joins them again, and
	// other bits do not survive.
	WriteOrraArray(element->m_EdgesPath, edges, [&](int i) { return (OrraRecordAt(m_Edges, i) & kOrraEdgePath) != 0; });
	WriteOrraArray(element->m_EdgesDestruction, edges,
		[&](int i) { return (OrraRecordAt(m_Edges, i) & kOrraEdgeDestruction) != 0; });

	const int objects = static_cast<int>(counts.m_nObjects);
	WriteOrraArray(element->m_ObjectsTileSet, objects, [&](int i) { return int(OrraRecordAt(m_Objects, i).m_nTileSet); });
	WriteOrraArray(
		element->m_ObjectsPropType, objects, [&](int i) { return int(OrraRecordAt(m_Objects, i).m_nPropType); });
	WriteOrraArray(
		element->m_ObjectsPlantType, objects, [&](int i) { return int(OrraRecordAt(m_Objects, i).m_nPlantType); });
	WriteOrraArray(
		element->m_ObjectsTreeType, objects, [&](int i) { return int(OrraRecordAt(m_Objects, i).m_nTreeType); });
	WriteOrraArray(
		element->m_ObjectsTreeSize, objects, [&](int i) { return int(OrraRecordAt(m_Objects, i).m_nTreeSize); });
	WriteOrraArray(
		element->m_ObjectsRotation, objects, [&](int i) { return int(OrraRecordAt(m_Objects, i).m_nRotation); });
	WriteOrraArray(element->m_ObjectsPitch, objects, [&](int i) { return int(OrraRecordAt(m_Objects, i).m_nPitch); });
	WriteOrraArray(
		element->m_ObjectsVariationId, objects, [&](int i) { return OrraRecordAt(m_Objects, i).m_nVariationId; });

	const int blend = static_cast<int>(counts.m_nBlend);
	auto texel = [&](int i) { return OrraRecordAt(m_BlendVertices, i); };
	// A Color serves as four plain bytes here: the three opacities, with the override value in
	// alpha. The colour array below carries the flags in alpha in the same way.
	WriteOrraArray(element->m_BlendOpacity, blend, [&](int i) {
		const BlendVertex_t v = texel(i);
		return Color(v.m_nOpacity[0], v.m_nOpacity[1], v.m_nOpacity[2], v.m_nOverride);
	});
	WriteOrraArray(element->m_BlendColor, blend, [&](int i) {
		const BlendVertex_t v = texel(i);
		return Color(v.m_nTint[0], v.m_nTint[1], v.m_nTint[2], v.m_nFlags);
	});
	// Only the first two channels carry data. The zeros in the others are ignored on load.
	WriteOrraArray(element->m_BlendTransitionAndPath, blend, [&](int i) {
		const BlendVertex_t v = texel(i);
		return Color(v.m_nTransition, v.m_nPathLimit, 0, 0);
	});
	// The length is that of the array itself and not 16 per cell, so bytes beyond the layer's
	// count are kept through a save and load.
	WriteOrraArray(element->m_GridnavFlags, m_GridNav.Count(), [&](int i) { return m_GridNav[i]; });
	WriteOrraArray(element->m_GrassOpacity, blend, [&](int i) { return texel(i).m_nGrassOpacity; });
	WriteOrraArray(element->m_FogOpacity, blend, [&](int i) { return texel(i).m_nFogOpacity; });
	WriteOrraArray(element->m_FlowMap, blend, [&](int i) {
		const BlendVertex_t v = texel(i);
		return Color(v.m_nFlow[0], v.m_nFlow[1], v.m_nFlow[2], 0);
	});
	WriteOrraArray(element->m_FogFlowMap, blend, [&](int i) {
		const BlendVertex_t v = texel(i);
		return Color(v.m_nFogFlow[0], v.m_nFogFlow[1], v.m_nFogFlow[2], 0);
	});
	WriteOrraArray(element->m_BlendHeight, blend, [&](int i) { return texel(i).m_nHeight; });
}

// Rebuilds the records from the parallel arrays. Each array may be shorter than the layer, and
// missing items get a fixed fill value; items past the layer's count are ignored, except in the
// configuration and grid-nav arrays.
void CMapOrraTileGrid::CLayer::LoadFromElement(CDmeOrraTileGrid* element, const char* nodeName)
{
	m_Name = element->GetName();
	int width = element->m_nGridWidth.Get();
	int height = element->m_nGridHeight.Get();
	// One bad side discards both. The layer then has no cells, vertices, edges, objects or blend
	// texels, but it keeps its name, tile set entries and stored configuration lists.
	if (width < 0 || height < 0 || width > kOrraMaxStoredGridSide || height > kOrraMaxStoredGridSide)
	{
		Log_Warning(GetMapDocLogChannel(),
			"Tile grid '%s': layer '%s' has an unusable size %d x %d and loads without cells\n",
			nodeName ? nodeName : "", m_Name.Get(), width, height);
		width = height = 0;
	}
	// SetSize has to come before the loops below, which write into the record arrays by index
	// without testing their length. The counts are taken from the checked size, so the narrowing
	// to int relies on the bound above.
	SetSize(width, height);
	const OrraLayerCounts_t counts = ComputeOrraLayerCounts(width, height);
	const int cells = static_cast<int>(counts.m_nCells);
	const int objectSlots = static_cast<int>(counts.m_nObjects);

	m_TileSetEntries.SetCount(element->m_TileSetMapInfo.Count());
	for (int i = 0; i < m_TileSetEntries.Count(); ++i)
	{
		OrraTileSetEntry_t& entry = m_TileSetEntries[i];
		const CDmeTileSetMapInfo* info = element->m_TileSetMapInfo.Element(i);
		if (!info)
		{
			// An entry of another kind loads as an empty entry: the slot keeps its place.
			entry = OrraTileSetEntry_t{};
			continue;
		}
		ReadOrraNames(info->m_PropTypes.Get(), &entry.m_PropTypes);
		ReadOrraNames(info->m_TreeTypes.Get(), &entry.m_TreeTypes);
		ReadOrraNames(info->m_PlantTypes.Get(), &entry.m_PlantTypes);
	}

	for (int i = 0; i < cells; ++i)
	{
		OrraCell_t& cell = m_Cells[i];
		// The stored values are full integers and the cast keeps their low byte: 300 becomes 44
		// and -1 becomes 255.
		cell.m_nTileSet = static_cast<uint8>(OrraStoredAt(element->m_CellsTileSet.Get(), i, 0));
		cell.m_nHidden = OrraStoredAt(element->m_CellsHidden.Get(), i, false) ? 1 : 0;
		cell.m_nOrientation = static_cast<uint8>(OrraStoredAt(element->m_CellsOrientation.Get(), i, 0));
		cell.m_nMaterialSet = static_cast<uint8>(OrraStoredAt(element->m_CellsMaterialSet.Get(), i, 0));
		cell.m_nCustomPathType = OrraStoredAt(element->m_CellsCustomPathType.Get(), i, uint8(0));
		// A missing variation id is read as 255, unlike the other cell fields, which fall back to
		// 0. Objects do the same.
		cell.m_nVariationId = OrraStoredAt(element->m_CellsVariationId.Get(), i, uint8(255));
	}
	for (int i = 0; i < static_cast<int>(counts.m_nVertices); ++i)
	{
		OrraVertex_t& vertex = m_Vertices[i];
		// Going through uint16 keeps the low 16 bits and reads them as signed. A height of -5
		// comes back as -5, and a stored 65531 also becomes -5.
		vertex.m_nHeight = static_cast<int16>(static_cast<uint16>(OrraStoredAt(element->m_VerticesHeight.Get(), i, 0)));
		vertex.m_nWater = OrraStoredAt(element->m_VerticesWater.Get(), i, false) ? 1 : 0;
		vertex.m_nUnused = 0;
	}
	for (int i = 0; i < static_cast<int>(counts.m_nEdges); ++i)
	{
		m_Edges[i] = static_cast<uint8>((OrraStoredAt(element->m_EdgesPath.Get(), i, false) ? kOrraEdgePath : 0) |
										(OrraStoredAt(element->m_EdgesDestruction.Get(), i, false) ? kOrraEdgeDestruction : 0));
	}
	for (int i = 0; i < objectSlots; ++i)
	{
		OrraObject_t& object = m_Objects[i];
		object.m_nTileSet = static_cast<uint8>(OrraStoredAt(element->m_ObjectsTileSet.Get(), i, 0));
		object.m_nPropType = static_cast<uint8>(OrraStoredAt(element->m_ObjectsPropType.Get(), i, 0));
		object.m_nPlantType = static_cast<uint8>(OrraStoredAt(element->m_ObjectsPlantType.Get(), i, 0));
		object.m_nTreeType = static_cast<uint8>(OrraStoredAt(element->m_ObjectsTreeType.Get(), i, 0));
		object.m_nTreeSize = static_cast<uint8>(OrraStoredAt(element->m_ObjectsTreeSize.Get(), i, 0));
		object.m_nRotation = static_cast<uint8>(OrraStoredAt(element->m_ObjectsRotation.Get(), i, 0));
		object.m_nPitch = static_cast<uint8>(OrraStoredAt(element->m_ObjectsPitch.Get(), i, 0));
		object.m_nVariationId = OrraStoredAt(element->m_ObjectsVariationId.Get(), i, uint8(255));
	}
	for (int i = 0; i < static_cast<int>(counts.m_nBlend); ++i)
	{
		BlendVertex_t& v = m_BlendVertices[i];
		// Each fill sets a whole group of fields. A texel missing from blendOpacity gets opacities
		// 0, 255, 0 and override 128; one missing from blendColor gets a white tint with no flags.
		// The channels must be unpacked in the order SaveToElement packs them.
		const Color opacity = OrraStoredAt(element->m_BlendOpacity.Get(), i, Color(0, 255, 0, 128));
		const Color tint = OrraStoredAt(element->m_BlendColor.Get(), i, Color(255, 255, 255, 0));
		const Color flow = OrraStoredAt(element->m_FlowMap.Get(), i, Color(10, 20, 0, 0));
		const Color fogFlow = OrraStoredAt(element->m_FogFlowMap.Get(), i, Color(10, 20, 0, 0));
		const Color transition = OrraStoredAt(element->m_BlendTransitionAndPath.Get(), i, Color(0, 255, 0, 0));
		v.m_nOpacity[0] = opacity.r();
		v.m_nOpacity[1] = opacity.g();
		v.m_nOpacity[2] = opacity.b();
		v.m_nOverride = opacity.a();
		v.m_nTint[0] = tint.r();
		v.m_nTint[1] = tint.g();
		v.m_nTint[2] = tint.b();
		v.m_nFlags = tint.a();
		v.m_nFlow[0] = flow.r();
		v.m_nFlow[1] = flow.g();
		v.m_nFlow[2] = flow.b();
		v.m_nFogFlow[0] = fogFlow.r();
		v.m_nFogFlow[1] = fogFlow.g();
		v.m_nFogFlow[2] = fogFlow.b();
		v.m_nTransition = transition.r();
		v.m_nPathLimit = transition.g();
		v.m_nGrassOpacity = OrraStoredAt(element->m_GrassOpacity.Get(), i, uint8(255));
		v.m_nFogOpacity = OrraStoredAt(element->m_FogOpacity.Get(), i, uint8(255));
		v.m_nHeight = OrraStoredAt(element->m_BlendHeight.Get(), i, uint8(128));
	}

	m_CellConfiguration = PadOrraList(element->m_CellConfiguration.Get(), cells);
	m_CellConfigurationByName = PadOrraList(element->m_CellConfigurationByName.Get(), cells);
	m_ObjectConfiguration = PadOrraList(element->m_ObjectConfiguration.Get(), objectSlots);
	m_ObjectConfigurationByName = PadOrraList(element->m_ObjectConfigurationByName.Get(), objectSlots);

	// The grid-nav bytes keep their stored length, padded up to the layer's count.
	m_GridNav = element->m_GridnavFlags.Get();
	// Padding brings the array up to 16 bytes per cell, so a 2 x 3 layer has at least 96.
	while (m_GridNav.Count() < static_cast<int>(counts.m_nGridNav))
		m_GridNav.AddToTail(0);
}

// Node steps ---------------------------------------------------------------------------------------------------------

void CMapOrraTileGrid::PreSaveToFile()
{
	CMapTileGrid::PreSaveToFile();
	// The live data must be in its layer before the layers are turned into elements, or the file
	// would miss the latest edits.
	StoreLayer(GetActiveLayer());
	CDmAttribute* layerData = CDmElement::FindAttribute("layerData");
	if (!layerData)
		layerData = CDmElement::CreateAttribute("layerData", AT_ELEMENT_ARRAY);
	if (!layerData || layerData->GetType() != AT_ELEMENT_ARRAY)
		return;
	// One handle per layer, in layer order. A layer whose element could not be created leaves an
	// invalid handle, which LoadLayersFromAttributes skips with a warning.
	CUtlVector<DmElementHandle_t> handles;
	handles.SetCount(m_Layers.Count());
	for (int i = 0; i < m_Layers.Count(); ++i)
	{
		const CLayer* layer = m_Layers.GetLayer(i);
		const DmElementHandle_t handle = g_pDataModel->CreateElement("CDmeOrraTileGrid", layer->m_Name.Get(), GetFileId());
		CDmeOrraTileGrid* element = g_pDataModel->GetElement<CDmeOrraTileGrid>(handle);
		if (!element)
		{
			if (handle != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(handle))
				g_pDataModel->DestroyElement(handle);
			handles[i] = DMELEMENT_HANDLE_INVALID;
			continue;
		}
		layer->SaveToElement(element);
		handles[i] = handle;
	}
	CDmArrayAttributeOp<DmElementHandle_t>(layerData).CopyArray(handles.Base(), handles.Count());
}

void CMapOrraTileGrid::PostSaveToFile()
{
	CMapTileGrid::PostSaveToFile();
	// The elements exist only for the time of the save. The layers themselves remain, and the next
	// save builds new elements from them.
	RemoveStoredLayerData();
}

// Replaces the given layers with those stored on this node. The list in layerData takes
// precedence, and the single element in tileGridData is used only when there is no such list. An
// attribute of the wrong type counts as absent.
void CMapOrraTileGrid::LoadLayersFromAttributes(CLayerList& layers)
{
	const CDmAttribute* layerData = CDmElement::FindAttribute("layerData");
	if (layerData && layerData->GetType() != AT_ELEMENT_ARRAY)
		layerData = nullptr;
	const CDmAttribute* tileGridData = CDmElement::FindAttribute("tileGridData");
	if (tileGridData && tileGridData->GetType() != AT_ELEMENT)
		tileGridData = nullptr;

	layers.RemoveAll();
	if (layerData)
	{
		const CUtlVector<DmElementHandle_t> handles = layerData->ArrayStorage<DmElementHandle_t>();
		for (const DmElementHandle_t handle : handles)
		{
			CDmeOrraTileGrid* element = g_pDataModel->GetElement<CDmeOrraTileGrid>(handle);
			// A skipped entry leaves no gap, so the layers after it move down one index.
			if (!element)
			{
				Log_Warning(GetMapDocLogChannel(),
					"Tile grid '%s': a stored layer that is not a tile grid layer is skipped\n", GetName());
				continue;
			}
			CLayer* layer = new CLayer;
			layers.AddLayer(layer);
			layer->LoadFromElement(element, GetName());
		}
		// Even an empty layerData list ends the search here and leaves the grid without layers.
		return;
	}
	if (tileGridData)
	{
		if (CDmeOrraTileGrid* element = dynamic_cast<CDmeOrraTileGrid*>(tileGridData->GetValueElement()))
		{
			CLayer* layer = new CLayer;
			layers.AddLayer(layer);
			layer->LoadFromElement(element, GetName());
		}
	}
}

void CMapOrraTileGrid::RemoveStoredLayerData()
{
	if (CDmAttribute* layerData = CDmElement::FindAttribute("layerData"))
	{
		if (layerData->GetType() == AT_ELEMENT_ARRAY)
		{
			// Only the layer elements are stored data. The list is untyped, so a damaged file may name any element
			// of the map in it (the world, this grid, a node beside it): those stay where they are.
			const CUtlVector<DmElementHandle_t> handles = layerData->ArrayStorage<DmElementHandle_t>();
			// The loop runs over a copy of the handles, so destroying elements cannot disturb it.
			// A handle listed twice is destroyed once, since the second lookup no longer finds an
			// element.
			for (const DmElementHandle_t handle : handles)
			{
				if (g_pDataModel->GetElement<CDmeOrraTileGrid>(handle))
					g_pDataModel->DestroyElement(handle);
			}
			CDmElement::RemoveAttribute("layerData");
		}
	}
	if (CDmAttribute* tileGridData = CDmElement::FindAttribute("tileGridData"))
	{
		if (tileGridData->GetType() == AT_ELEMENT)
		{
			// An element of another type is left alive and only the attribute naming it is
			// removed.
			if (CDmeOrraTileGrid* element = dynamic_cast<CDmeOrraTileGrid*>(tileGridData->GetValueElement()))
				g_pDataModel->DestroyElement(element->GetHandle());
			CDmElement::RemoveAttribute("tileGridData");
		}
	}
}

void CMapOrraTileGrid::PostLoadFromFile()
{
	// The order matters: the layers are read out before the elements holding them are destroyed.
	// Removing the stored form afterwards leaves the layers as the only copy until the next save.
	LoadLayersFromAttributes(m_Layers);
	RemoveStoredLayerData();
	// No layer is active yet at this point. Both values are set before the base class step runs,
	// so that it sees a grid with its layers loaded and none selected.
	m_nState = 1;
	m_nActiveLayer = -1;
	CMapTileGrid::PostLoadFromFile();
}
