// Tile property values: the nine values per tile-set property (the whole tile, four corners, four edges) that a tile
// or proxy carries, stored as string arrays of the owning node and shown as its dynamic attributes
// ("height#corner2", "tile requirements#height#tile"). ITilePropertyNode is how the set reaches the node around it.
#pragma once

#include <datamodel/dmvar.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlsymbollarge.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CMapTileSet;
class CTilePropertySet;
class CTileSetProperty;
class CBaseHelper;
struct CGameDataHelper;
struct MapNodeAttributeDescription_t;
struct MapNodeAttributeChoice_t;
struct TilePropertyQuery_t;
template <typename T> struct Vec2D;

// The nine tile components, in the order of the value rows.
enum TileComponent_t : int32
{
	TILE_COMPONENT_TILE = 0,
	TILE_COMPONENT_CORNER0 = 1,
	TILE_COMPONENT_CORNER1 = 2,
	TILE_COMPONENT_CORNER2 = 3,
	TILE_COMPONENT_CORNER3 = 4,
	TILE_COMPONENT_EDGE0 = 5,
	TILE_COMPONENT_EDGE1 = 6,
	TILE_COMPONENT_EDGE2 = 7,
	TILE_COMPONENT_EDGE3 = 8,
	TILE_COMPONENT_COUNT = 9,
};

// Component kind bits of a property's "componentTypeFlags".
enum : int32
{
	TILE_COMPONENT_BIT_TILE = 1,
	TILE_COMPONENT_BIT_CORNERS = 2,
	TILE_COMPONENT_BIT_EDGES = 4,
};

// Target bits of a property's "targetTypeFlags" and the mode of a property set.
enum : int32
{
	TILE_PROPERTY_TARGET_TILE = 1,
	TILE_PROPERTY_TARGET_REQUIREMENTS = 2,
};

// One row of the component table: the name used in attribute names, the display name and the kind bit.
struct TileComponentInfo_t
{
	const char* m_pszName;
	const char* m_pszDisplayName;
	int32 m_nKindBit;
};

// Component index 0..8; null outside.
const TileComponentInfo_t* GetTileComponentInfo(int32 component);
// The component whose name equals name without regard to case; -1 when none does.
int32 FindTileComponentByName(const char* name);

// The node that embeds one or more tile property sets; index selects the set.
class ITilePropertyNode
{
public:
	virtual CMapNode* GetNode() = 0;
	virtual CMapTileSet* GetTileSet(int32 index) = 0;
	virtual CTilePropertySet* GetTilePropertySet(int32 index) = 0;
	virtual CBaseHelper* CreatePropertyHelper(int32 index, const CGameDataHelper* helper, int32 flags) = 0;
	virtual void GetBaseSize(Vec2D<float>* out) = 0;

protected:
	~ITilePropertyNode() = default;
};

// A helper that shows one tile property value of its owner. Helpers answering IsTilePropertyHelper implement it.
class ITilePropertyHelper
{
public:
	virtual bool ShowsTileProperty(const char* property, int32 component) const = 0;
	virtual void SetTilePropertyValue(const char* value) = 0;

protected:
	~ITilePropertyHelper() = default;
};

class CTilePropertySet
{
public:
	static constexpr int32 kArrayCount = 1 + TILE_COMPONENT_COUNT;
	// Attribute names are cut to this many characters.
	static constexpr int32 kMaxAttributeNameLength = 79;

	CTilePropertySet() { Construct(); }
	CTilePropertySet(const CTilePropertySet&) = delete;
	CTilePropertySet& operator=(const CTilePropertySet&) = delete;

	// Index -1, no owner, mode 0, empty prefix, unbound arrays.
	void Construct();
	// Stores the members and creates the ten string arrays on the owner's node.
	void Init(ITilePropertyNode* owner, const char* prefix, int32 index, int32 mode);
	// Unbinds the arrays; the attributes stay with the node.
	void Destroy();

	int32 GetIndex() const { return m_nIndex; }
	int32 GetMode() const { return m_nMode; }
	const char* GetPrefix() const { return m_Prefix.Get() ? m_Prefix.Get() : ""; }
	ITilePropertyNode* GetOwner() const { return m_pOwner; }
	// The owner's tile set for this set's index, or null.
	CMapTileSet* GetTileSet() const;
	// The number of stored entries.
	int32 GetEntryCount() const { return m_Arrays[0].Count(); }
	// The stored property name of entry i ("" for a missing entry).
	const char* GetEntryName(int32 entry) const;

	void CopyFrom(const CTilePropertySet& other);
	// Same index, mode, prefix (ignoring case) and entry count; every own entry has an entry of the same name in the
	// other set with the same nine values (ignoring case). Entry order does not matter.
	bool IsEqual(const CTilePropertySet& other) const;

	// The stored value, "" for a missing entry; the tile-set default for a property without an entry; null when
	// neither exists.
	const char* GetValue(const char* property, int32 row) const;
	// The nine values (stored or the default nine times); false when neither exists.
	bool GetValues(const char* property, const char* out[TILE_COMPONENT_COUNT]) const;
	// Stores an allowed value; false (nothing changed) for a property outside the tile set or a refused value.
	bool SetValue(const char* property, int32 row, const char* value);
	// Replaces stored values the tile set does not allow by the default, logging each.
	void Validate();
	// Whether the set's values of the property agree with the nine configuration values in the components of the
	// mask, at the rotation (0-3) and mirroring; false for a property neither stored nor in the tile set.
	bool MatchesProperty(int32 rotation, bool mirrored, const char* property, int32 componentMask,
		const char* const values[TILE_COMPONENT_COUNT]) const;
	// One query per property of the set (tile-set order); appends to out.
	void GetPropertyQueries(CUtlVector<TilePropertyQuery_t>* out) const;
	// Creates the editor helpers the set's properties ask for.
	void RebuildPropertyHelpers(int32 flags);

	// Dynamic attributes, used by the owner's attribute slots when its own attributes do not answer.
	bool HasDynamicAttribute(const char* name) const;
	void GetDynamicAttributeNames(CUtlVector<CUtlString>* out) const;
	bool SetDynamicAttributeValue(const char* name, const char* value);
	bool ResetDynamicAttribute(const char* name);
	bool GetDynamicAttributeValueAsString(const char* name, CUtlString* out) const;
	bool GetDynamicAttributeInfo(const char* name, MapNodeAttributeDescription_t* out) const;
	bool GetDynamicAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out) const;
	bool GetDynamicAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out) const;

	// Splits an attribute name into property name and component (see the attribute names above).
	void ParseAttributeName(const char* name, CUtlString* property, int32* component) const;
	// The attribute name of a property and component.
	void FormatAttributeName(const char* property, int32 component, CUtlString* out) const;

private:
	// The first entry whose name equals the property without regard to case; -1 when none.
	int32 FindEntry(const char* property) const;
	CTileSetProperty* FindTileSetProperty(const char* property) const;

	int32 m_nIndex = -1;
	ITilePropertyNode* m_pOwner = nullptr;
	int32 m_nMode = 0;
	CUtlString m_Prefix;
	// Names, then the value rows 0..8.
	CDmArrayVar<CUtlSymbolLarge> m_Arrays[kArrayCount];
};

// Whether the property allows the value: "~" and one of its values, anything beginning with "*", or one of its
// values (all without regard to case).
bool IsTilePropertyValueAllowed(const CTileSetProperty* property, const char* value);
