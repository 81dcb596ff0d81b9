// The layered tile grid's property panel: size, tile-set maps and base map always; the compile flag and the skybox
// maps when the game's feature set asks for them (linked in front of the first list).
#include <mapdoclib/tiles/maporratilegrid.h>

#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/tiles/maptileobject.h>
#include <plinth0/strtools_text.h>

#include "tilepanelfield.h"

#include <utility>

namespace
{
// The feature set that offers the compile flag and the skybox maps.
constexpr uint32 kOrraPanelSkyboxFeatureMask = 2;
// Both limits are even, so clamping an already even size cannot give an odd one.
constexpr int kOrraPanelMinSide = 4;
constexpr int kOrraPanelMaxSide = 128;

// The class name is tested before the cast, so a null node or a node of another class gives null.
// Each accessor below relies on that one null test.
CMapOrraTileGrid* AsOrraGrid(CMapNode* node)
{
	return node && node->IsMapClass("CMapOrraTileGrid") ? static_cast<CMapOrraTileGrid*>(node) : nullptr;
}

// Even sizes only (halved toward zero, doubled), within what the grid tools handle.
int ClampPanelSide(int32 requested)
{
	// Integer division drops the odd unit: 7 gives 6 and 129 gives 128. A request of 3 becomes 2
	// and is then raised to 4, as are zero and negative sizes.
	const int even = (requested / 2) * 2;
	return even < kOrraPanelMinSide ? kOrraPanelMinSide : (even > kOrraPanelMaxSide ? kOrraPanelMaxSide : even);
}

// The value must point to a CUtlString. A null value or null text comes back as an empty string,
// so callers can pass the result on without a test.
const char* PanelText(const void* value)
{
	const char* text = value ? static_cast<const CUtlString*>(value)->Get() : nullptr;
	return text ? text : "";
}

bool GetWidthField(CMapNode* node, void* out)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !out)
		return false;
	*static_cast<int32*>(out) = grid->GetGridData().GetWidth();
	return true;
}

bool SetWidthField(CMapNode* node, const void* value)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !value)
		return false;
	// Resize takes both sides, so the current height goes along unchanged. The stored width can
	// differ from the typed one because of the clamp.
	grid->Resize(ClampPanelSide(*static_cast<const int32*>(value)), grid->GetGridData().GetHeight());
	return true;
}

bool GetHeightField(CMapNode* node, void* out)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !out)
		return false;
	*static_cast<int32*>(out) = grid->GetGridData().GetHeight();
	return true;
}

bool SetHeightField(CMapNode* node, const void* value)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !value)
		return false;
	// The height field records the node itself, also when the size stays.
	if (CHistory* history = GetActiveHistory())
		history->MarkModified(grid, 0);
	grid->Resize(grid->GetGridData().GetWidth(), ClampPanelSide(*static_cast<const int32*>(value)));
	return true;
}

// The descriptor holds a plain function pointer with no room for a slot number, so the slot is a
// template argument and each field gets its own instantiation.
template <int Slot>
bool GetTileSetFileField(CMapNode* node, void* out)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	// A missing grid also leaves this null, so the one test below covers both. A slot without a
	// tile object reports failure and leaves the output untouched.
	CMapTileObject* tileObject = grid ? grid->GetTileObject(Slot) : nullptr;
	if (!tileObject || !out)
		return false;
	*static_cast<CUtlString*>(out) = tileObject->GetTargetMapPath();
	return true;
}

template <int Slot>
bool SetTileSetFileField(CMapNode* node, const void* value)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !value)
		return false;
	// Unlike the getter, this does not ask for an existing tile object, so a path can be given to
	// a slot that has none yet.
	grid->SetTileSetMapPath(Slot, PanelText(value));
	return true;
}

bool GetBaseMapField(CMapNode* node, void* out)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !out)
		return false;
	*static_cast<CUtlString*>(out) = grid->GetBaseMapPath();
	return true;
}

bool SetBaseMapField(CMapNode* node, const void* value)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !value)
		return false;
	// Going through the grid's setter, not straight to the stored value, is what makes an edit in
	// the panel also load the new base map.
	grid->SetBaseMapPath(PanelText(value));
	return true;
}

bool GetCompileField(CMapNode* node, void* out)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !out)
		return false;
	*static_cast<bool*>(out) = grid->GetCompileAsOverride();
	return true;
}

bool SetCompileField(CMapNode* node, const void* value)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !value)
		return false;
	grid->SetCompileAsOverride(*static_cast<const bool*>(value));
	return true;
}

template <int Slot>
bool GetSkyboxField(CMapNode* node, void* out)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !out)
		return false;
	*static_cast<CUtlString*>(out) = grid->GetSkyboxMapPath(Slot);
	return true;
}

template <int Slot>
bool SetSkyboxField(CMapNode* node, const void* value)
{
	CMapOrraTileGrid* grid = AsOrraGrid(node);
	if (!grid || !value)
		return false;
	grid->SetSkyboxMapPath(Slot, PanelText(value));
	return true;
}

// A map-file field; tile-set fields also carry the tile-set filter and the option the panel's picker reads to open
// on tile-set maps (kept in the range flag, which file fields do not otherwise use).
MapNodePropertyDescriptor_t MakeMapFileField(const char* label, bool (*get)(CMapNode*, void*),
	bool (*set)(CMapNode*, const void*), bool tileSet)
{
	MapNodePropertyDescriptor_t d = MakeTilePanelField(label, 31, "", get, set);
	d.m_EditorInfo.m_EditorParam = "zmap";
	if (tileSet)
	{
		d.m_EditorInfo.m_HelpContextName = "*extraFilterString=tileset";
		d.m_EditorInfo.m_bRangeFlag = true;
	}
	return d;
}

// The list keeps a pointer to the field array and callers keep a pointer to the list, so both are
// function statics: built on the first call and valid from then on.
const MapNodeExtraAttributeList_t& OrraPanelListA()
{
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		MakeTilePanelField("Grid Width", 4, "64", &GetWidthField, &SetWidthField),
		MakeTilePanelField("Grid Height", 4, "64", &GetHeightField, &SetHeightField),
		MakeMapFileField("Tile Set File 0", &GetTileSetFileField<0>, &SetTileSetFileField<0>, true),
		MakeMapFileField("Tile Set File 1", &GetTileSetFileField<1>, &SetTileSetFileField<1>, true),
		MakeMapFileField("Tile Set File 2", &GetTileSetFileField<2>, &SetTileSetFileField<2>, true),
		MakeMapFileField("Tile Set File 3", &GetTileSetFileField<3>, &SetTileSetFileField<3>, true),
		MakeMapFileField("Base Map ", &GetBaseMapField, &SetBaseMapField, false),
	};
	// The count is taken from the array, so a field added above is included without another edit.
	static const MapNodeExtraAttributeList_t s_List{s_Fields, static_cast<int32>(std::size(s_Fields)), nullptr};
	return s_List;
}

const MapNodeExtraAttributeList_t& OrraPanelListB()
{
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		MakeTilePanelField("Compile As Override", 29, "1", &GetCompileField, &SetCompileField),
		MakeMapFileField("Skybox Map 0", &GetSkyboxField<0>, &SetSkyboxField<0>, false),
		MakeMapFileField("Skybox Map 1", &GetSkyboxField<1>, &SetSkyboxField<1>, false),
		MakeMapFileField("Skybox Map 2", &GetSkyboxField<2>, &SetSkyboxField<2>, false),
		MakeMapFileField("Skybox Map 3", &GetSkyboxField<3>, &SetSkyboxField<3>, false),
	};
	// The last member links to the common list, so the panel shows these five fields and then the
	// seven of the first list. Calling the function here also makes sure that list is built before
	// it is linked.
	static const MapNodeExtraAttributeList_t s_List{s_Fields, static_cast<int32>(std::size(s_Fields)),
		&OrraPanelListA()};
	return s_List;
}
} // namespace

const MapNodeExtraAttributeList_t* CMapOrraTileGrid::GetExtraAttributeList() const
{
	// The configuration is asked on each call, so the answer follows the active game. Without a
	// configuration the common list is used.
	const CEditorGameConfig* config = GetActiveGameConfig();
	if (config && config->IsFeatureSetEnabled(kOrraPanelSkyboxFeatureMask))
		return &OrraPanelListB();
	return &OrraPanelListA();
}

void CMapOrraTileGrid::SetBaseMapPath(const char* path)
{
	if (!path)
		path = "";
	// The comparison has to come before SetValue, which replaces the path it compares with. It
	// ignores case, so a path that differs only in case is stored but does not load the map again.
	const bool changed = Z_stricmp_fast(GetBaseMapPath(), path) != 0;
	SetValue("baseMapPath", path);
	// A grid in a document loads the new base map now; one outside waits for its registration.
	if (changed && GetParent() && GetMapDoc())
		ResolveBaseMapReference();
}

void CMapOrraTileGrid::SetCompileAsOverride(bool compileAsOverride)
{
	SetValue<bool>("compileAsOverride", compileAsOverride);
}

void CMapOrraTileGrid::SetSkyboxMapPath(int slot, const char* path)
{
	static const char* const s_Names[kSlotCount] = {"skyboxMapPath0", "skyboxMapPath1", "skyboxMapPath2",
		"skyboxMapPath3"};
	// A slot outside the table is ignored without a change, and a null path is stored as empty
	// text.
	if (slot >= 0 && slot < kSlotCount)
		SetValue(s_Names[slot], path ? path : "");
}
