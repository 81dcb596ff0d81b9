// The tile proxy: stands for one tile of a target tile set among those matching its own tile properties, weighted by
// each tile's probability. Its target is chosen by name through the dynamic attribute "tileSetName".
#include <mapdoclib/tiles/mapgroupproxy.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptile.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilematching.h>
#include <plinth0/strtools_text.h>

#include <cstdio>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTileProxy, CMapTileProxy, CMapProxy, 0)

namespace
{
constexpr const char* kTileProxyTargetAttribute = "tileSetName";

// Compares without regard to case; a null name is never the target attribute.
bool IsTileProxyTargetAttribute(const char* name)
{
	return name && Z_stricmp_fast(name, kTileProxyTargetAttribute) == 0;
}

// The buffer holds 31 characters and a terminator, so longer text is cut. Null becomes an empty
// text, and the "%s" format keeps a percent sign in a tile set's name from being read as a format.
void CopyTileProxyChoiceText(const char* text, char (&out)[32])
{
	std::snprintf(out, sizeof(out), "%s", text ? text : "");
}
} // namespace

const CMapClassInfo& CMapTileProxy::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapTileProxy", "CMapProxy", &CreateMapNodeOfType<CMapTileProxy>);
	// The static bool makes SetDisplayName run once, on the first call; the comma expression only
	// supplies a value to store.
	static const bool s_bNamed = (s_Info.SetDisplayName("Tile Proxy"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapTileProxyRegistration(&CMapTileProxy::GetClassInfo);

bool CMapTileProxy::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapTileProxy") == 0 || Z_stricmp_fast(className, "CMapProxy") == 0);
}

// The property set was given this node in OnConstruction. It is torn down in the destructor body,
// while the node's other members and its base still exist.
CMapTileProxy::~CMapTileProxy()
{
	m_TileProperties.Destroy();
}

void CMapTileProxy::OnConstruction()
{
	CMapProxy::OnConstruction();
	// -1 means no target. The value is set before the attribute is attached to this member by
	// address.
	m_nTargetTileSetNodeID = -1;
	AddExternalAttribute("targetTileSetNodeID", AT_INT, &m_nTargetTileSetNodeID);
	m_TileProperties.Init(this, "", 1, TILE_PROPERTY_TARGET_TILE);
}

// An unchanged id returns early and so causes no preview update or announcement. Otherwise the id
// is stored first, so that code run by the two later calls already finds the new set through
// GetTileSet.
void CMapTileProxy::SetTargetTileSetId(int32 nodeId)
{
	if (nodeId == m_nTargetTileSetNodeID)
		return;
	SetValue("targetTileSetNodeID", nodeId);
	UpdatePreview(true);
	AnnounceAttributeListChanged();
}

// Index 1 is this proxy's own target and other indices go to the base class. The node is looked up
// by id on each call instead of keeping a pointer, so a target that has left the world gives null.
// The class check also guards against an id that belongs to another kind of node.
CMapTileSet* CMapTileProxy::GetTileSet(int32 index)
{
	if (index != 1)
		return CMapProxy::GetTileSet(index);
	if (m_nTargetTileSetNodeID < 0)
		return nullptr;
	CMapWorld* world = GetWorld();
	CMapNode* node = world ? world->FindNodeByNodeID(m_nTargetTileSetNodeID) : nullptr;
	return node && node->IsKindOfMapClass("CMapTileSet") ? static_cast<CMapTileSet*>(node) : nullptr;
}

CTilePropertySet* CMapTileProxy::GetTilePropertySet(int32 index)
{
	return index == 1 ? &m_TileProperties : CMapProxy::GetTilePropertySet(index);
}

CBaseHelper* CMapTileProxy::CreatePropertyHelper(int32 index, const CGameDataHelper* helper, int32 flags)
{
	return (index == 0 || index == 1) ? CreateHelperByName(helper, flags) : nullptr;
}

// Fills two parallel arrays: weight i belongs to node i. Without a node array or a target set
// there are no candidates; weights are optional.
void CMapTileProxy::GetCandidates(CUtlVector<CMapNode*>* nodes, CUtlVector<float>* weights)
{
	if (nodes)
		nodes->RemoveAll();
	CMapTileSet* set = GetTileSet(1);
	if (!nodes || !set)
		return;
	CUtlVector<TileCandidate_t> candidates;
	// The proxy's own tile properties are the query, so editing them changes which tiles of the
	// target set come back.
	set->FindCandidatesForQuerySet(&m_TileProperties, &candidates);
	if (weights)
		weights->RemoveAll();
	// A tile fitting at several rotations stands once per rotation and so weighs more.
	for (const TileCandidate_t& candidate : candidates)
	{
		// Example: a tile with probability 0.5 that fits at two rotations is added twice and
		// counts 1.0 in total. A null tile still gets a weight, 0, which keeps the arrays in step.
		nodes->AddToTail(candidate.m_pTile);
		if (weights)
			weights->AddToTail(candidate.m_pTile ? candidate.m_pTile->GetProbability() : 0.0f);
	}
}

// Three outcomes: a target mapped to another tile set is followed; a target that is in the map but
// leads to null or to another class is cleared; a target missing from the map is cleared in mode 1
// and kept in other modes.
void CMapTileProxy::RemapNodeReferences(int32 mode, const MapNodeIdMap_t* nodeIdMap,
	const MapNodeReferenceIdMap_t* referenceMap)
{
	CMapProxy::RemapNodeReferences(mode, nodeIdMap, referenceMap);
	// A missing map counts as not found, and index -1 keeps Element from being called on it.
	const int index = nodeIdMap ? nodeIdMap->Find(m_nTargetTileSetNodeID) : -1;
	CMapNode* mapped = index >= 0 ? nodeIdMap->Element(index) : nullptr;
	if (mapped && mapped->IsKindOfMapClass("CMapTileSet"))
	{
		SetTargetTileSetId(mapped->GetNodeID());
		return;
	}
	if ((index >= 0 || mode == 1) && m_nTargetTileSetNodeID != -1)
	{
		SetValue("targetTileSetNodeID", -1);
		UpdatePreview(true);
		AnnounceAttributeListChanged();
	}
}

void CMapTileProxy::CopyFrom(CMapNode* other, int32 flags)
{
	if (other && other != this && other->IsKindOfMapClass("CMapTileProxy"))
	{
		auto* proxy = static_cast<CMapTileProxy*>(other);
		// The id is copied as it stands, so both proxies point at the same set until
		// RemapNodeReferences changes it.
		SetTargetTileSetId(proxy->m_nTargetTileSetNodeID);
		m_TileProperties.CopyFrom(proxy->m_TileProperties);
	}
	CMapProxy::CopyFrom(other, flags);
}

// Both the target and the tile properties must agree, since together they decide the candidates.
// Two proxies without a target can still merge if their properties are equal.
bool CMapTileProxy::CanMergeWith(CMapNode* other) const
{
	if (!other || !other->IsKindOfMapClass("CMapTileProxy"))
		return false;
	auto* proxy = static_cast<CMapTileProxy*>(other);
	return proxy->m_nTargetTileSetNodeID == m_nTargetTileSetNodeID &&
		m_TileProperties.IsEqual(proxy->m_TileProperties);
}

const char* CMapTileProxy::GetDescription() const
{
	CUtlString text;
	FormatDescription("Tile Proxy", &text);
	// The text is copied into a member because the returned pointer must outlive the local string.
	// The next call overwrites it, so a caller that keeps the description must copy it.
	std::snprintf(m_szTileDescription, sizeof(m_szTileDescription), "%s", text.Get());
	return m_szTileDescription;
}

void CMapTileProxy::RebuildHelpers(bool flags)
{
	// Nothing is rebuilt for a deleted node, one without a document or world, or one in a managed
	// world.
	if (IsDeleted() || !GetMapDoc())
		return;
	CMapWorld* world = GetWorld();
	if (world && !world->IsManagedWorld())
	{
		m_TileProperties.RebuildPropertyHelpers(flags ? 1 : 0);
		CMapProxy::RebuildHelpers(flags);
	}
}

// "tileSetName" and the tile properties ---------------------------------------------------------------------------

bool CMapTileProxy::HasAttribute(const char* name)
{
	// Base attributes take precedence here and in the accessors below: first the base class, then
	// "tileSetName", then the dynamic tile properties. Keep that order the same in each method, or
	// one name could be read from one place and written to another.
	if (CMapProxy::HasAttribute(name))
		return true;
	return IsTileProxyTargetAttribute(name) || m_TileProperties.HasDynamicAttribute(name);
}

// Appends to the list without clearing it, so names the caller has already gathered are kept.
void CMapTileProxy::GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc)
{
	if (!out)
		return;
	out->AddToTail(CUtlString(kTileProxyTargetAttribute));
	CMapProxy::GetAttributeNames(flags, out, doc);
	m_TileProperties.GetDynamicAttributeNames(out);
}

bool CMapTileProxy::SetAttributeValueFromString(const char* name, const char* text)
{
	if (CMapProxy::HasAttribute(name))
		return CMapProxy::SetAttributeValueFromString(name, text);
	if (!IsTileProxyTargetAttribute(name))
		return m_TileProperties.SetDynamicAttributeValue(name, text);
	// Null text counts as handled and leaves the target alone, unlike a name no tile set has,
	// which clears it to -1 below.
	if (!text)
		return true;
	CMapTileSet* set = FindTileSetByName(GetMapDoc(), text);
	SetTargetTileSetId(set ? set->GetNodeID() : -1);
	return true;
}

bool CMapTileProxy::ResetAttributeToDefault(const char* name)
{
	if (CMapProxy::HasAttribute(name))
		return CMapProxy::ResetAttributeToDefault(name);
	if (!IsTileProxyTargetAttribute(name))
		return m_TileProperties.ResetDynamicAttribute(name);
	return SetAttributeValueFromString(name, "");
}

bool CMapTileProxy::GetAttributeValueAsString(const char* name, CUtlString* out)
{
	if (CMapProxy::HasAttribute(name))
		return CMapProxy::GetAttributeValueAsString(name, out);
	if (!IsTileProxyTargetAttribute(name))
		return m_TileProperties.GetDynamicAttributeValueAsString(name, out);
	if (!out)
		return false;
	// The name is taken from the set at the time of the call, so renaming the set needs no update
	// here.
	CMapTileSet* set = GetTileSet(1);
	*out = set ? set->GetName() : kTileProxyNoTileSet;
	return true;
}

bool CMapTileProxy::GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	if (CMapProxy::HasAttribute(name))
		return CMapProxy::GetAttributeInfo(name, out);
	if (!IsTileProxyTargetAttribute(name))
		return m_TileProperties.GetDynamicAttributeInfo(name, out);
	if (!out)
		return false;
	out->m_nVariableType = 5;
	out->m_DefaultText = "";
	return true;
}

bool CMapTileProxy::GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	if (CMapProxy::HasAttribute(name))
		return CMapProxy::GetAttributeEditorInfo(name, out);
	if (!IsTileProxyTargetAttribute(name))
		return m_TileProperties.GetDynamicAttributeEditorInfo(name, out);
	if (!out)
		return false;
	CUtlVector<CUtlString> names;
	GetTileSetNames(GetMapDoc(), &names);
	out->m_nVariableType = 5;
	out->m_nEditorKind = 2;
	out->m_ValueList.RemoveAll();
	// Stores the number of choices: one per tile set and one for "no tile set". With three sets
	// this is 4, the number of entries GetAttributeChoices appends.
	out->m_ValueList.AddToTail(names.Count() + 1);
	out->m_bAllowLinking = false;
	out->m_Group = "";
	out->m_DefaultText = kTileProxyNoTileSet;
	out->m_DisplayName = "Tile Set";
	CUtlString current;
	GetAttributeValueAsString(name, &current);
	// Compares the text that would be shown, so a target id that no longer leads to a tile set
	// also counts as the default.
	out->m_bIsDefault = Z_stricmp_fast(current.Get(), kTileProxyNoTileSet) == 0;
	return true;
}

bool CMapTileProxy::GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out)
{
	if (CMapProxy::HasAttribute(name))
		return CMapProxy::GetAttributeChoices(name, out);
	if (!IsTileProxyTargetAttribute(name))
		return m_TileProperties.GetDynamicAttributeChoices(name, out);
	if (!out)
		return false;
	CUtlVector<CUtlString> names;
	GetTileSetNames(GetMapDoc(), &names);
	for (const CUtlString& setName : names)
	{
		// The reference is filled before the next AddToTail, which may move the array's memory.
		MapNodeAttributeChoice_t& choice = out->Element(out->AddToTail());
		CopyTileProxyChoiceText(setName.Get(), choice.m_szValue);
		CopyTileProxyChoiceText(setName.Get(), choice.m_szLabel);
	}
	// The entry for no target comes last, after the sets in the order GetTileSetNames found them.
	MapNodeAttributeChoice_t& none = out->Element(out->AddToTail());
	CopyTileProxyChoiceText(kTileProxyNoTileSet, none.m_szValue);
	CopyTileProxyChoiceText(kTileProxyNoTileSet, none.m_szLabel);
	return true;
}
