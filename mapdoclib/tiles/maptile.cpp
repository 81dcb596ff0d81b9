// The tile node: identity, its property set and placement attributes, its place in the tile set (validation on
// moving, helper refresh when the set changes), bounds of its base and the attribute slots that fall back to the
// property set's dynamic attributes.
#include <mapdoclib/tiles/maptile.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mathlib/boundingbox.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>

// Keeps a tile's placement attributes and its property set, and ties both to the tile set that is
// its parent. A change of parent validates the property set again and registers the renderables
// anew. A change in the tile set refreshes a selected tile at once, while an unselected one is
// marked stale and waits until it is selected. Attribute calls by name try the group first and
// then the property set, so both appear as one list.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTile, CMapTile, CMapGroup, 0)

// Identity -------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapTile::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapTile", "CMapGroup", &CreateMapNodeOfType<CMapTile>);
	// The comma expression runs SetDisplayName once, when the static is first initialised, and
	// yields true to have something to store.
	static const bool s_bNamed = (s_Info.SetDisplayName("Tile"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapTileRegistration(&CMapTile::GetClassInfo);

bool CMapTile::IsKindOfMapClassByName(const char* className) const
{
	// Matches without regard to case and accepts the group's name too, so code that looks for
	// groups also finds tiles. A null name matches nothing.
	return className && (Z_stricmp_fast(className, "CMapTile") == 0 || Z_stricmp_fast(className, "CMapGroup") == 0);
}

CMapTile* CreateMapTile(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	// The dynamic_cast turns a failed creation or an element of another type into null, which
	// callers must expect.
	return dynamic_cast<CMapTile*>(CreateMapNodeElement(CMapTile::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

// Looks the variable up by its exact name in the table. A registered variable gives its current
// value, an unregistered one the default of its row, and a missing row gives 16.
float GetTileBorderSize()
{
	int count = 0;
	const MapDocConVar_t* rows = GetMapDocConVars(&count);
	for (int i = 0; i < count; ++i)
	{
		if (std::strcmp(rows[i].m_pName, "dravik_tile_border_size") != 0)
			continue;
		// Before the variable system registers the variable its registered default stands.
		if (rows[i].m_pHandle && rows[i].m_pHandle->GetValuePtr(-1))
			return ReadMapDocConVarFloat(*rows[i].m_pHandle);
		return rows[i].m_Default.m_flFloat;
	}
	return 16.0f;
}

// Construction -----------------------------------------------------------------------------------------------------------

CMapTile::~CMapTile()
{
	m_PropertySet.Destroy();
}

void CMapTile::OnConstruction()
{
	ConstructGroup();
	// The property set is given this tile as its owner, so it is initialised after the group part
	// has been constructed.
	m_PropertySet.Init(this, "", 0, TILE_PROPERTY_TARGET_TILE);
	m_vBaseSize = Vec2D<float>(256.0f, 256.0f);
	m_flMinScale = 0.0f;
	m_flMaxScale = 0.0f;
	m_bPickBySize = true;
	m_bDisplayBaseFace = false;
	m_nAlignToAxis = TILE_ALIGN_NONE;
	m_flProbability = 1.0f;
	m_nVariationId = kTileVariationIdUnset;
	m_nRotationSnapping = 0;
	// Each attribute is bound to the address of a member, so the name, the type and the member
	// must agree. The setters below find the attribute by the same name.
	AddExternalAttribute("baseSize", AT_VECTOR2, &m_vBaseSize);
	AddExternalAttribute("minScale", AT_FLOAT, &m_flMinScale);
	AddExternalAttribute("maxScale", AT_FLOAT, &m_flMaxScale);
	AddExternalAttribute("pickBySize", AT_BOOL, &m_bPickBySize);
	AddExternalAttribute("displayBaseFace", AT_BOOL, &m_bDisplayBaseFace);
	AddExternalAttribute("alignToAxis", AT_INT, &m_nAlignToAxis);
	AddExternalAttribute("probability", AT_FLOAT, &m_flProbability);
	AddExternalAttribute("variationId", AT_UINT8, &m_nVariationId);
	AddExternalAttribute("rotationSnapping", AT_INT, &m_nRotationSnapping);
	// A new tile starts stale, so its first selection registers the renderables even if its tile
	// set never changes.
	m_bHelpersStale = true;
	m_bHighlight = false;
}

void CMapTile::OnDestruction()
{
	CMapNode::OnDestruction();
}

const char* CMapTile::GetDescription() const
{
	// Formatted into a buffer of this tile: the next call overwrites the text, and a pointer kept
	// from before then shows the new count.
	std::snprintf(m_szDescription, sizeof(m_szDescription), "Tile (%d objects)", GetChildCount());
	return m_szDescription;
}

// Setters ------------------------------------------------------------------------------------------------------------------

void CMapTile::SetBaseSize(const Vec2D<float>& size)
{
	// The setters write through the named attribute instead of assigning the member directly, so
	// the names must stay equal to those given in OnConstruction.
	SetValue<Vec2D<float>>("baseSize", size);
}

void CMapTile::SetMinScale(float scale)
{
	SetValue<float>("minScale", scale);
}

void CMapTile::SetMaxScale(float scale)
{
	SetValue<float>("maxScale", scale);
}

void CMapTile::SetPickBySize(bool pick)
{
	SetValue<bool>("pickBySize", pick);
}

void CMapTile::SetDisplayBaseFace(bool display)
{
	SetValue<bool>("displayBaseFace", display);
}

void CMapTile::SetAlignToAxis(int32 axis)
{
	SetValue<int>("alignToAxis", axis);
}

void CMapTile::SetProbability(float probability)
{
	// Negative chances become 0, and there is no upper limit: -0.5 is stored as 0, while 3 stays
	// 3.
	SetValue<float>("probability", probability < 0.0f ? 0.0f : probability);
}

void CMapTile::SetVariationId(int32 id)
{
	// Only the low eight bits are kept, to fit the attribute's type: 256 becomes 0 and -1 becomes
	// 255.
	SetValue<uint8>("variationId", static_cast<uint8>(id & 0xFF));
}

void CMapTile::SetRotationSnapping(int32 degrees)
{
	SetValue<int>("rotationSnapping", degrees);
}

// Place in the tile set -----------------------------------------------------------------------------------------------------

CMapTileSet* CMapTile::GetTileSet() const
{
	CMapNode* parent = GetParent();
	// Null for a tile without a parent or under some other kind of node, so callers must check it.
	return parent && parent->IsKindOfMapClass("CMapTileSet") ? static_cast<CMapTileSet*>(parent) : nullptr;
}

CMapTileSet* CMapTile::GetTileSet(int32 index)
{
	return index == 0 ? static_cast<const CMapTile*>(this)->GetTileSet() : nullptr;
}

CTilePropertySet* CMapTile::GetTilePropertySet(int32 index)
{
	// A tile has exactly one property set, at index 0; any other index gives null.
	return index == 0 ? &m_PropertySet : nullptr;
}

CBaseHelper* CMapTile::CreatePropertyHelper(int32 index, const CGameDataHelper* helper, int32 flags)
{
	return index == 0 ? CreateHelperByName(helper, flags) : nullptr;
}

// The base call comes first so that the property set is validated under the new parent. The parent
// is then read back and compared with the old one, and renderables are registered again only if it
// really changed and the tile is in a document.
void CMapTile::SetParent(CMapNode* parent)
{
	CMapNode* old = GetParent();
	CMapGroup::SetParent(parent);
	m_PropertySet.Validate();
	if (old != GetParent())
	{
		if (CMapDoc* doc = GetMapDoc())
			RegisterRenderables(doc);
	}
}

void CMapTile::SetTileFlag(bool on)
{
	// Setting the same state again returns early, so repeated calls do not mark the tile for
	// redrawing.
	if (m_bHighlight == on)
		return;
	m_bHighlight = on;
	MarkRenderDirty(1);
}

void CMapTile::RegisterRenderables(CMapDoc* doc)
{
	// Validation comes before the group registers, so that registration works with a checked
	// property set.
	m_PropertySet.Validate();
	CMapGroup::RegisterRenderables(doc);
}

void CMapTile::UnregisterRenderables(CMapDoc* doc)
{
	// Helpers are removed while the tile is still registered, before the group takes its own part
	// out.
	RemoveAllHelpers(doc);
	CMapGroup::UnregisterRenderables(doc);
}

bool CMapTile::ShouldRegisterRenderables() const
{
	// A tile without a world or in a managed world is not registered. RebuildHelpers applies the
	// same test.
	CMapWorld* world = GetWorld();
	return world && !world->IsManagedWorld();
}

void CMapTile::RebuildHelpers(bool flags)
{
	m_bHelpersStale = false;
	if (IsDeleted() || !GetMapDoc())
		return;
	CMapWorld* world = GetWorld();
	if (!world || world->IsManagedWorld())
		return;
	m_PropertySet.RebuildPropertyHelpers(flags ? 1 : 0);
}

// Rebuilding every tile on each change of the set would be wasted work for those not being edited,
// so only a selected tile is refreshed now. The others just get the stale mark, which
// OnSelectionStateChanged checks.
void CMapTile::OnTileSetChanged()
{
	if (IsSelected())
	{
		if (CMapDoc* doc = GetMapDoc())
			RegisterRenderables(doc);
		return;
	}
	m_bHelpersStale = true;
}

void CMapTile::OnSelectionStateChanged(int32 state)
{
	// State 0 triggers nothing, and neither does selecting a tile that is up to date.
	if (m_bHelpersStale && state != 0)
	{
		if (CMapDoc* doc = GetMapDoc())
			RegisterRenderables(doc);
	}
}

// Copy and merge -------------------------------------------------------------------------------------------------------------

void CMapTile::CopyFrom(CMapNode* other, int32 flags)
{
	// The tile part is copied only from another tile; copying from itself is skipped. Values pass
	// through the setters, so the attributes see the change.
	if (other && other != this && other->IsKindOfMapClass("CMapTile"))
	{
		const CMapTile* source = static_cast<const CMapTile*>(other);
		m_PropertySet.CopyFrom(source->m_PropertySet);
		SetBaseSize(source->m_vBaseSize);
		SetMinScale(source->m_flMinScale);
		SetMaxScale(source->m_flMaxScale);
		SetPickBySize(source->m_bPickBySize);
		SetDisplayBaseFace(source->m_bDisplayBaseFace);
		SetAlignToAxis(source->m_nAlignToAxis);
		SetValue<uint8>("variationId", source->m_nVariationId);
	}
	CMapNode::CopyFrom(other, flags);
}

bool CMapTile::CanMergeWith(CMapNode* other) const
{
	if (!other || !other->IsKindOfMapClass("CMapTile"))
		return false;
	const CMapTile* tile = static_cast<const CMapTile*>(other);
	// Merging needs the same axis alignment and equal property sets. Differences in base size,
	// scale limits or probability do not prevent it.
	return tile->m_nAlignToAxis == m_nAlignToAxis && m_PropertySet.IsEqual(tile->m_PropertySet);
}

// Bounds -------------------------------------------------------------------------------------------------------------------

void CMapTile::ComputeOwnBounds(BoundingBox_t& world, BoundingBox_t& local)
{
	// The base is a flat rectangle centred on the tile's origin: the default size of 256 by 256
	// gives -128 to 128 in x and y, with z at 0.
	const Vector mins(-0.5f * m_vBaseSize.x, -0.5f * m_vBaseSize.y, 0.0f);
	const Vector maxs(0.5f * m_vBaseSize.x, 0.5f * m_vBaseSize.y, 0.0f);
	local.AddMinsMaxs(mins, maxs);
	matrix3x4_t m;
	GetLocalMatrix(m);
	Vector worldMins, worldMaxs;
	// The box is transformed as a whole, so a turned tile gets the enclosing box: at 45 degrees of
	// yaw the half extent grows from 128 to about 181.
	TransformAABB(m, mins, maxs, worldMins, worldMaxs);
	world.AddMinsMaxs(worldMins, worldMaxs);
}

// Attribute slots ------------------------------------------------------------------------------------------------------------

bool CMapTile::HasAttribute(const char* name)
{
	// The group is asked first. In the calls below, || tries the property set whenever the group
	// returns false, whether it lacks the name or failed on it.
	return CMapGroup::HasAttribute(name) || m_PropertySet.HasDynamicAttribute(name);
}

void CMapTile::GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc)
{
	CMapGroup::GetAttributeNames(flags, out, doc);
	m_PropertySet.GetDynamicAttributeNames(out);
}

bool CMapTile::SetAttributeValueFromString(const char* name, const char* text)
{
	return CMapGroup::SetAttributeValueFromString(name, text) || m_PropertySet.SetDynamicAttributeValue(name, text);
}

bool CMapTile::ResetAttributeToDefault(const char* name)
{
	return CMapGroup::ResetAttributeToDefault(name) || m_PropertySet.ResetDynamicAttribute(name);
}

bool CMapTile::GetAttributeValueAsString(const char* name, CUtlString* out)
{
	return CMapGroup::GetAttributeValueAsString(name, out) || m_PropertySet.GetDynamicAttributeValueAsString(name, out);
}

bool CMapTile::GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	return CMapGroup::GetAttributeInfo(name, out) || m_PropertySet.GetDynamicAttributeInfo(name, out);
}

bool CMapTile::GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	return CMapGroup::GetAttributeEditorInfo(name, out) || m_PropertySet.GetDynamicAttributeEditorInfo(name, out);
}

bool CMapTile::GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out)
{
	return CMapGroup::GetAttributeChoices(name, out) || m_PropertySet.GetDynamicAttributeChoices(name, out);
}
