// The tile property set's store: ten string arrays on the owning node (the names, then one value row per
// component), read with the tile set's defaults for properties without an entry, written only with values the tile
// set allows, and checked against the tile set when the owner moves or registers.
#include <mapdoclib/tiles/tilepropertyset.h>

#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilematching.h>

#include "../nodes/mapdoclog.h"

#include <mapdoclib/entities/basehelper.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>

namespace
{
// clang-format off
const TileComponentInfo_t s_TileComponents[TILE_COMPONENT_COUNT] = {
	{"tile", "Tile", TILE_COMPONENT_BIT_TILE},
	{"corner0", "Bottom Left Corner", TILE_COMPONENT_BIT_CORNERS},
	{"corner1", "Bottom Right Corner", TILE_COMPONENT_BIT_CORNERS},
	{"corner2", "Top Right Corner", TILE_COMPONENT_BIT_CORNERS},
	{"corner3", "Top Left Corner", TILE_COMPONENT_BIT_CORNERS},
	{"edge0", "Bottom Edge", TILE_COMPONENT_BIT_EDGES},
	{"edge1", "Right Edge", TILE_COMPONENT_BIT_EDGES},
	{"edge2", "Top Edge", TILE_COMPONENT_BIT_EDGES},
	{"edge3", "Left Edge", TILE_COMPONENT_BIT_EDGES},
};

// The names of the ten arrays: the names array, then the value rows 0..8.
const char* const s_ArrayNames[CTilePropertySet::kArrayCount] = {
	"propertyNames", "propertyValues",
	"cornerPropertyValues0", "cornerPropertyValues1", "cornerPropertyValues2", "cornerPropertyValues3",
	"edgePropertyValues0", "edgePropertyValues1", "edgePropertyValues2", "edgePropertyValues3",
};
// clang-format on

const char* PropertySymbolText(const CUtlSymbolLarge& symbol)
{
	// Invalid symbols and null text both become "", so callers can compare the result without a
	// null check.
	return symbol.IsValid() && symbol.String() ? symbol.String() : "";
}

// A row is a component index from 0 to 8. The arrays are shifted by one because the names come
// first, so row 0 lives in m_Arrays[1] and row 8 in m_Arrays[9].
bool IsValidRow(int32 row)
{
	return row >= 0 && row < TILE_COMPONENT_COUNT;
}
} // namespace

// Returns null outside the table. The result points to static data, so callers may keep it but do
// not own it.
const TileComponentInfo_t* GetTileComponentInfo(int32 component)
{
	return IsValidRow(component) ? &s_TileComponents[component] : nullptr;
}

// The position in the table is the component number and the value row at once, so reordering the
// table would attach stored values to other corners or edges.
int32 FindTileComponentByName(const char* name)
{
	if (!name)
		return -1;
	for (int32 i = 0; i < TILE_COMPONENT_COUNT; ++i)
	{
		if (Z_stricmp_fast(s_TileComponents[i].m_pszName, name) == 0)
			return i;
	}
	return -1;
}

bool IsTilePropertyValueAllowed(const CTileSetProperty* property, const char* value)
{
	if (!property || !value)
		return false;
	// "~low" is allowed when "low" is one of the property's values. For the wildcard only the
	// first character is tested. Both markers are checked before the plain lookup, so a value that
	// itself begins with one is not matched as plain text.
	if (value[0] == '~')
		return property->FindValueIndex(value + 1) >= 0;
	if (value[0] == '*')
		return true;
	return property->FindValueIndex(value) >= 0;
}

// Construction ----------------------------------------------------------------------------------------------------------

void CTilePropertySet::Construct()
{
	// Until Init supplies an owner, GetTileSet returns null, which makes lookups and writes fail
	// instead of reaching the unbound arrays.
	m_nIndex = -1;
	m_pOwner = nullptr;
	m_nMode = 0;
	m_Prefix = "";
}

void CTilePropertySet::Init(ITilePropertyNode* owner, const char* prefix, int32 index, int32 mode)
{
	m_pOwner = owner;
	m_Prefix = prefix ? prefix : "";
	m_nIndex = index;
	m_nMode = mode;
	CMapNode* node = owner ? owner->GetNode() : nullptr;
	if (!node)
		return;
	// The prefix becomes part of the node's attribute names, as in "tile
	// requirements_propertyNames", which keeps sets with different prefixes apart on one node. The
	// joint here is an underscore, while the dynamic attribute names use '#'.
	const bool prefixed = m_Prefix.Length() > 0;
	for (int32 i = 0; i < kArrayCount; ++i)
	{
		char name[kMaxAttributeNameLength + 1];
		if (prefixed)
			std::snprintf(name, sizeof(name), "%s_%s", m_Prefix.Get(), s_ArrayNames[i]);
		else
			std::snprintf(name, sizeof(name), "%s", s_ArrayNames[i]);
		m_Arrays[i].Init(node, name);
	}
}

void CTilePropertySet::Destroy()
{
	// The arrays' attributes belong to the node and go with it; the set only forgets its owner.
	m_pOwner = nullptr;
}

// The owner is asked on each call and nothing is cached, so a changed tile set takes effect at
// once. Null is a normal result that callers must handle.
CMapTileSet* CTilePropertySet::GetTileSet() const
{
	return m_pOwner ? m_pOwner->GetTileSet(m_nIndex) : nullptr;
}

const char* CTilePropertySet::GetEntryName(int32 entry) const
{
	return m_Arrays[0].IsValidIndex(entry) ? PropertySymbolText(m_Arrays[0][entry]) : "";
}

// Names match without regard to case, and the first match wins if a name is stored twice. The
// returned index addresses the same property in all ten arrays.
int32 CTilePropertySet::FindEntry(const char* property) const
{
	if (!property)
		return -1;
	for (int32 i = 0; i < m_Arrays[0].Count(); ++i)
	{
		if (Z_stricmp_fast(PropertySymbolText(m_Arrays[0][i]), property) == 0)
			return i;
	}
	return -1;
}

CTileSetProperty* CTilePropertySet::FindTileSetProperty(const char* property) const
{
	CMapTileSet* tileSet = GetTileSet();
	return tileSet && property ? tileSet->FindProperty(property) : nullptr;
}

bool CTilePropertySet::GetSetProperties(CUtlVector<CTileSetProperty*>* out) const
{
	// Clearing first means a missing tile set leaves an empty list; GetPropertyQueries relies on
	// this and ignores the result.
	out->RemoveAll();
	CMapTileSet* tileSet = GetTileSet();
	if (!tileSet)
		return false;
	tileSet->GetProperties(0, m_nMode, 2, out);
	return true;
}

// Copy and comparison -------------------------------------------------------------------------------------------------

void CTilePropertySet::CopyFrom(const CTilePropertySet& other)
{
	// Only the stored names and values are copied; owner, prefix, index and mode stay as they are.
	// Nothing is validated, and neither helpers nor listeners are told.
	for (int32 i = 0; i < kArrayCount; ++i)
		m_Arrays[i].CopyArray(other.m_Arrays[i].Base(), other.m_Arrays[i].Count());
}

bool CTilePropertySet::IsEqual(const CTilePropertySet& other) const
{
	if (m_nIndex != other.m_nIndex || m_nMode != other.m_nMode || Z_stricmp_fast(GetPrefix(), other.GetPrefix()) != 0 ||
		GetEntryCount() != other.GetEntryCount())
		return false;
	for (int32 i = 0; i < GetEntryCount(); ++i)
	{
		// Entries are paired by name, so their order does not matter: "height", "wall" equals
		// "wall", "height" if the values agree. With equal counts and unique names, searching in
		// one direction is enough. An entry holding only defaults still differs from a missing
		// entry.
		const int32 j = other.FindEntry(GetEntryName(i));
		if (j < 0)
			return false;
		for (int32 row = 1; row < kArrayCount; ++row)
		{
			const char* mine = m_Arrays[row].IsValidIndex(i) ? PropertySymbolText(m_Arrays[row][i]) : "";
			const char* theirs = other.m_Arrays[row].IsValidIndex(j) ? PropertySymbolText(other.m_Arrays[row][j]) : "";
			if (Z_stricmp_fast(mine, theirs) != 0)
				return false;
		}
	}
	return true;
}

// Values -------------------------------------------------------------------------------------------------------------------

const char* CTilePropertySet::GetValue(const char* property, int32 row) const
{
	// Null means a bad row or a property the tile set does not define. A missing entry gives the
	// default, while an entry whose row is too short gives "", not the default.
	if (!IsValidRow(row))
		return nullptr;
	CTileSetProperty* definition = FindTileSetProperty(property);
	if (!definition)
		return nullptr;
	const int32 entry = FindEntry(property);
	if (entry < 0)
		return definition->GetDefaultValue();
	const CDmArrayVar<CUtlSymbolLarge>& values = m_Arrays[1 + row];
	return values.IsValidIndex(entry) ? PropertySymbolText(values[entry]) : "";
}

bool CTilePropertySet::GetValues(const char* property, const char* out[TILE_COMPONENT_COUNT]) const
{
	CTileSetProperty* definition = FindTileSetProperty(property);
	if (!definition)
		return false;
	// One lookup serves all nine rows, following the same rules as GetValue.
	const int32 entry = FindEntry(property);
	for (int32 row = 0; row < TILE_COMPONENT_COUNT; ++row)
	{
		if (entry < 0)
			out[row] = definition->GetDefaultValue();
		else
			out[row] = m_Arrays[1 + row].IsValidIndex(entry) ? PropertySymbolText(m_Arrays[1 + row][entry]) : "";
	}
	return true;
}

bool CTilePropertySet::SetValue(const char* property, int32 row, const char* value)
{
	CTileSetProperty* definition = FindTileSetProperty(property);
	if (!definition || !IsValidRow(row) || !IsTilePropertyValueAllowed(definition, value))
		return false;
	int32 entry = FindEntry(property);
	// Writing the value already stored succeeds early, without notifying anyone. Without an entry
	// this test is skipped, so even setting the default creates one.
	if (entry >= 0 && m_Arrays[1 + row].IsValidIndex(entry) &&
		Z_stricmp_fast(PropertySymbolText(m_Arrays[1 + row][entry]), value) == 0)
		return true;
	if (entry < 0)
	{
		entry = m_Arrays[0].AddToTail(DmInternString(property));
		if (entry < 0)
			return false;
		// All nine rows get a default, not just the one being set, so that the entry index stays
		// the same in every array. SetCount also cuts a row that is too long: with three names
		// present the new entry is 3, and each row is brought to three values before the fourth is
		// added.
		const CUtlSymbolLarge defaultValue = DmInternString(definition->GetDefaultValue());
		for (int32 i = 1; i < kArrayCount; ++i)
		{
			// Rows shorter than the names (a damaged file) are filled up to the new entry.
			m_Arrays[i].SetCount(entry);
			m_Arrays[i].AddToTail(defaultValue);
		}
	}
	else if (m_Arrays[1 + row].Count() <= entry)
	{
		m_Arrays[1 + row].SetCount(entry + 1);
	}
	// Both branches above guarantee that the row reaches this entry, so the index is in range
	// here.
	m_Arrays[1 + row].Set(entry, DmInternString(value));

	CMapNode* node = m_pOwner ? m_pOwner->GetNode() : nullptr;
	if (!node)
		return true;
	for (CBaseHelper* helper : node->GetHelpers())
	{
		if (!helper || !helper->IsTilePropertyHelper())
			continue;
		if (ITilePropertyHelper* shown = dynamic_cast<ITilePropertyHelper*>(helper))
		{
			// The property and the row must both match, so changing one corner leaves the helpers
			// of the other corners alone.
			if (shown->ShowsTileProperty(property, row))
				shown->SetTilePropertyValue(value);
		}
	}
	node->MarkBoundsDirty();
	CUtlString name;
	// Listeners receive the full attribute name, including the prefix and component, in the same
	// form that GetDynamicAttributeNames lists.
	FormatAttributeName(property, row, &name);
	CMapNode::NotifyAttributeValueChanged(node, name.Get());
	return true;
}

void CTilePropertySet::Validate()
{
	CMapTileSet* tileSet = GetTileSet();
	if (!tileSet)
		return;
	for (int32 entry = 0; entry < GetEntryCount(); ++entry)
	{
		const char* name = GetEntryName(entry);
		CTileSetProperty* definition = tileSet->FindProperty(name);
		// Entries the current tile set does not know are kept unchanged, so their values are still
		// there if a tile set that defines them returns.
		if (!definition)
			continue;
		for (int32 row = 0; row < TILE_COMPONENT_COUNT; ++row)
		{
			CDmArrayVar<CUtlSymbolLarge>& values = m_Arrays[1 + row];
			const char* stored = values.IsValidIndex(entry) ? PropertySymbolText(values[entry]) : "";
			if (IsTilePropertyValueAllowed(definition, stored))
				continue;
			const char* defaultValue = definition->GetDefaultValue();
			Log_Detailed(GetMapDocLogChannel(),
				"Resetting value of tile property '%s' from invalid value '%s' to default value '%s'\n", name, stored,
				defaultValue);
			if (values.Count() <= entry)
				values.SetCount(entry + 1);
			// This writes the array directly, so unlike SetValue it neither updates helpers nor
			// sends a change notification.
			values.Set(entry, DmInternString(defaultValue));
		}
	}
}

// Appends one query for each property of the tile set, whether or not it has a stored entry;
// missing ones carry defaults. The values are pointers, not copies, so the queries should be used
// before the set or its tile set changes.
void CTilePropertySet::GetPropertyQueries(CUtlVector<TilePropertyQuery_t>* out) const
{
	CUtlVector<CTileSetProperty*> properties;
	GetSetProperties(&properties);
	for (CTileSetProperty* property : properties)
	{
		TilePropertyQuery_t& query = out->Element(out->AddToTail());
		query.m_pszName = property->GetName();
		GetValues(query.m_pszName, query.m_pszValues);
		query.m_nComponentTypeFlags = property->GetComponentTypeFlags();
		query.m_nTargetTypeFlags = property->GetTargetTypeFlags();
	}
}
