// The tile's property panel: base size, size-match and scale limits, weight, base-face display, axis alignment,
// rotation snapping and the variation id (255, unset, shown as -1).
#include <mapdoclib/tiles/maptile.h>

#include <plinth0/strtools_text.h>

#include "tilepanelfield.h"

namespace
{
// The field callbacks in this file all start with this cast. A null node or a node of another
// class gives null, and the callback then answers false without touching its buffer. The class
// check has to come first, because static_cast verifies nothing itself.
CMapTile* AsTile(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapTile") ? static_cast<CMapTile*>(node) : nullptr;
}

// The names of "alignToAxis" values -1..3.
struct TileAxisName_t
{
	int32 m_nValue;
	// Text exchanged with the panel through GetAlignToAxisName and SetAlignToAxisName; m_pszLabel
	// is only passed on as the choice's label and is not accepted as a value.
	const char* m_pszName;
	const char* m_pszLabel;
};
// One table serves reading (searched by value), writing (searched by name) and the panel's choice
// list, where row order becomes choice order.
const TileAxisName_t s_TileAxisNames[] = {
	{TILE_ALIGN_NONE, "none", "None"},
	{TILE_ALIGN_X, "x", "World Space X"},
	{TILE_ALIGN_Y, "y", "World Space Y"},
	{TILE_ALIGN_Z, "z", "World Space Z"},
	{TILE_ALIGN_SLOPE, "slope", "Slope"},
};

// A getter and setter pair over one float of a tile.
template <float (CMapTile::*Get)() const, void (CMapTile::*Set)(float)>
struct TileFloatField
{
	// The accessors are template arguments, so each instance is a plain function whose address
	// fits a field descriptor. The buffer is untyped: it must hold a float, and nothing here can
	// check that.
	static bool Read(CMapNode* node, void* out)
	{
		CMapTile* tile = AsTile(node);
		if (!tile || !out)
			return false;
		*static_cast<float*>(out) = (tile->*Get)();
		return true;
	}
	static bool Write(CMapNode* node, const void* value)
	{
		CMapTile* tile = AsTile(node);
		if (!tile || !value)
			return false;
		(tile->*Set)(*static_cast<const float*>(value));
		return true;
	}
};

template <bool (CMapTile::*Get)() const, void (CMapTile::*Set)(bool)>
struct TileBoolField
{
	// Same scheme as TileFloatField, but the buffer must hold a bool. Using the wrong template for
	// a field would read or write the wrong type through the void pointer.
	static bool Read(CMapNode* node, void* out)
	{
		CMapTile* tile = AsTile(node);
		if (!tile || !out)
			return false;
		*static_cast<bool*>(out) = (tile->*Get)();
		return true;
	}
	static bool Write(CMapNode* node, const void* value)
	{
		CMapTile* tile = AsTile(node);
		if (!tile || !value)
			return false;
		(tile->*Set)(*static_cast<const bool*>(value));
		return true;
	}
};

// One axis of "baseSize", the other kept.
template <int Axis>
struct TileBaseSizeField
{
	static bool Read(CMapNode* node, void* out)
	{
		CMapTile* tile = AsTile(node);
		if (!tile || !out)
			return false;
		const Vec2D<float> size = tile->GetBaseSize();
		*static_cast<float*>(out) = Axis == 0 ? size.x : size.y;
		return true;
	}
	static bool Write(CMapNode* node, const void* value)
	{
		CMapTile* tile = AsTile(node);
		if (!tile || !value)
			return false;
		// SetBaseSize takes both axes, so the current size is read first and one component
		// replaced. Writing 512 as the width of a 256 by 128 tile passes on 512 by 128.
		Vec2D<float> size = tile->GetBaseSize();
		(Axis == 0 ? size.x : size.y) = *static_cast<const float*>(value);
		tile->SetBaseSize(size);
		return true;
	}
};

bool GetAlignToAxisName(CMapNode* node, void* out)
{
	CMapTile* tile = AsTile(node);
	if (!tile || !out)
		return false;
	// Stays in place when the tile holds a value that is not in the table, so the panel still gets
	// a valid choice.
	const char* name = "none";
	for (const TileAxisName_t& axis : s_TileAxisNames)
	{
		if (axis.m_nValue == tile->GetAlignToAxis())
			name = axis.m_pszName;
	}
	*static_cast<CUtlString*>(out) = name;
	return true;
}

// Matches the name without regard to case: "Slope" selects TILE_ALIGN_SLOPE. Text that matches no
// row, such as the label "World Space X", sets TILE_ALIGN_NONE and still answers true.
bool SetAlignToAxisName(CMapNode* node, const void* value)
{
	CMapTile* tile = AsTile(node);
	if (!tile || !value)
		return false;
	const char* text = static_cast<const CUtlString*>(value)->Get();
	int32 axisValue = TILE_ALIGN_NONE;
	for (const TileAxisName_t& axis : s_TileAxisNames)
	{
		if (Z_stricmp_fast(axis.m_pszName, text) == 0)
			axisValue = axis.m_nValue;
	}
	tile->SetAlignToAxis(axisValue);
	return true;
}

bool GetRotationSnapping(CMapNode* node, void* out)
{
	CMapTile* tile = AsTile(node);
	if (!tile || !out)
		return false;
	*static_cast<int32*>(out) = tile->GetRotationSnapping();
	return true;
}

bool SetRotationSnapping(CMapNode* node, const void* value)
{
	CMapTile* tile = AsTile(node);
	if (!tile || !value)
		return false;
	tile->SetRotationSnapping(*static_cast<const int32*>(value));
	return true;
}

bool GetVariationIdField(CMapNode* node, void* out)
{
	CMapTile* tile = AsTile(node);
	if (!tile || !out)
		return false;
	// The id is a byte, but the conditional below works in int, so -1 reaches the panel as -1. Ids
	// 0 to 254 are shown unchanged.
	const uint8 id = tile->GetVariationId();
	*static_cast<int32*>(out) = id == kTileVariationIdUnset ? -1 : id;
	return true;
}

bool SetVariationIdField(CMapNode* node, const void* value)
{
	CMapTile* tile = AsTile(node);
	if (!tile || !value)
		return false;
	// Examples: 254 is kept, while 255 and 300 both exceed the limit and store the unset id. The
	// limit also keeps a large number from being cut down to a byte that looks like a valid id.
	const int32 id = *static_cast<const int32*>(value);
	// Taken as unsigned, so -1 (and anything else out of range) means unset.
	tile->SetVariationId(static_cast<uint32>(id) > 254u ? kTileVariationIdUnset : id);
	return true;
}

// Built on the first call and then shared by all tiles. That works because a descriptor holds
// function addresses and the callbacks receive the node as an argument.
const MapNodeExtraAttributeList_t& TileFieldList()
{
	using Width = TileBaseSizeField<0>;
	using Height = TileBaseSizeField<1>;
	using PickBySize = TileBoolField<&CMapTile::GetPickBySize, &CMapTile::SetPickBySize>;
	using MinScale = TileFloatField<&CMapTile::GetMinScale, &CMapTile::SetMinScale>;
	using MaxScale = TileFloatField<&CMapTile::GetMaxScale, &CMapTile::SetMaxScale>;
	using Probability = TileFloatField<&CMapTile::GetProbability, &CMapTile::SetProbability>;
	using DisplayBaseFace = TileBoolField<&CMapTile::GetDisplayBaseFace, &CMapTile::SetDisplayBaseFace>;
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		MakeTilePanelField("Base Width", 16, "256", &Width::Read, &Width::Write),
		MakeTilePanelField("Base Height", 16, "256", &Height::Read, &Height::Write),
		MakeTilePanelField("Use Best Size Match", 29, "1", &PickBySize::Read, &PickBySize::Write),
		MakeTilePanelField("Minimum Size Scale", 16, "0", &MinScale::Read, &MinScale::Write),
		MakeTilePanelField("Maximum Size Scale", 16, "0", &MaxScale::Read, &MaxScale::Write),
		MakeTilePanelField("Probability Weight", 16, "1", &Probability::Read, &Probability::Write),
		MakeTilePanelField("Display Base Face", 29, "0", &DisplayBaseFace::Read, &DisplayBaseFace::Write),
		[] {
			// The choices are added to a finished descriptor, so a lambda builds this entry inside
			// the initializer. The index runs from 0 to 4, one choice for each table row.
			MapNodePropertyDescriptor_t d =
				MakeTilePanelField("Align To Axis", 7, "none", &GetAlignToAxisName, &SetAlignToAxisName);
			int i = 0;
			for (const TileAxisName_t& axis : s_TileAxisNames)
				SetTilePanelChoice(d, i++, axis.m_pszName, axis.m_pszLabel);
			return d;
		}(),
		MakeTilePanelField("Rotation Snapping", 4, "0", &GetRotationSnapping, &SetRotationSnapping),
		MakeTilePanelField("Variation Id", 4, "-1", &GetVariationIdField, &SetVariationIdField),
	};
	// The list points into s_Fields, so both are static and s_Fields comes first. The count is
	// taken from the array's size and follows when a field is added.
	static const MapNodeExtraAttributeList_t s_List{s_Fields, static_cast<int32>(sizeof(s_Fields) / sizeof(s_Fields[0])),
		nullptr};
	return s_List;
}
} // namespace

const MapNodeExtraAttributeList_t* CMapTile::GetExtraAttributeList() const
{
	return &TileFieldList();
}
