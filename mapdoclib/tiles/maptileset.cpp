// The tile-set node: identity, its owned property and material-set elements, copying another set's vocabulary,
// the variation ids its tiles get on entering it, its property panel and the document-wide lookups by name.
#include <mapdoclib/tiles/maptileset.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptile.h>
#include <plinth0/strtools_text.h>

#include "tilepanelfield.h"

#include <cstdio>
#include <cstdlib>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTileSet, CMapTileSet, CMapGroup, 0)

namespace
{
CMapTileSet* AsTileSet(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapTileSet") ? static_cast<CMapTileSet*>(node) : nullptr;
}

// Destroys every element an owned element array refers to and empties it.
template <class E>
void DestroyOwnedElements(CDmElementArrayVar<E>& array)
{
	// Works on a copy of the handles because the array is emptied before its elements go. That way
	// the array never refers to a destroyed element while this loop runs.
	CUtlVector<DmElementHandle_t> handles;
	handles.AddVectorToTail(array.Get());
	array.RemoveAll();
	for (DmElementHandle_t handle : handles)
	{
		// The lookup skips handles whose element is already gone, including a second occurrence of
		// one destroyed earlier in this loop.
		if (handle != DMELEMENT_HANDLE_INVALID && g_pDataModel->GetElement(handle))
			g_pDataModel->DestroyElement(handle);
	}
}

// Fills an owned element array with copies of another set's elements, kept in the node's file so they save with it.
template <class E>
void CopyOwnedElements(CDmElementArrayVar<E>& array, const CDmElementArrayVar<E>& source, DmFileHandle_t file)
{
	// Clears the destination first, so source must be a different array; CopyFrom ensures this by
	// returning early when a set is copied onto itself.
	DestroyOwnedElements(array);
	for (int32 i = 0; i < source.Count(); ++i)
	{
		E* element = source.Element(i);
		if (!element)
			continue;
		// A deep copy also duplicates the elements below this one, so later edits to either set
		// leave the other alone. Null elements and failed copies are skipped, which can shift
		// later indices.
		CDmElement* copy = element->Copy(TD_DEEP);
		if (!copy)
			continue;
		// The deep flag moves the nested elements to the file as well, not just the top one.
		copy->SetFileId(file, TD_DEEP);
		array.AddToTail(copy);
	}
}

// Panel callbacks -------------------------------------------------------------------------------------------------------

bool GetTileSetName(CMapNode* node, void* out)
{
	CMapTileSet* set = AsTileSet(node);
	if (!set || !out)
		return false;
	*static_cast<CUtlString*>(out) = set->GetName();
	return true;
}

bool SetTileSetName(CMapNode* node, const void* value)
{
	CMapTileSet* set = AsTileSet(node);
	if (!set || !value)
		return false;
	set->SetName(static_cast<const CUtlString*>(value)->Get());
	return true;
}

bool GetConvexityAngle(CMapNode* node, void* out)
{
	CMapTileSet* set = AsTileSet(node);
	if (!set || !out)
		return false;
	*static_cast<float*>(out) = set->GetConvexityAngle();
	return true;
}

bool SetConvexityAngle(CMapNode* node, const void* value)
{
	CMapTileSet* set = AsTileSet(node);
	if (!set || !value)
		return false;
	set->SetConvexityAngle(*static_cast<const float*>(value));
	return true;
}

bool GetRampRuleSetText(CMapNode* node, void* out)
{
	CMapTileSet* set = AsTileSet(node);
	if (!set || !out)
		return false;
	// Long enough for any int32: "-2147483648" takes 11 characters and a terminator.
	char text[16];
	std::snprintf(text, sizeof(text), "%d", set->GetRampRuleSet());
	*static_cast<CUtlString*>(out) = text;
	return true;
}

bool SetRampRuleSetText(CMapNode* node, const void* value)
{
	CMapTileSet* set = AsTileSet(node);
	if (!set || !value)
		return false;
	// The choice values are decimal text, so "1" gives 1. Text without a leading number, such as
	// the label "Per-Edge", gives 0.
	set->SetRampRuleSet(static_cast<int32>(std::strtol(static_cast<const CUtlString*>(value)->Get(), nullptr, 10)));
	return true;
}

const MapNodeExtraAttributeList_t& TileSetFieldList()
{
	static const MapNodePropertyDescriptor_t s_Fields[] = {
		MakeTilePanelField("Name", 5, "", &GetTileSetName, &SetTileSetName),
		MakeTilePanelField("Convexity Angle", 16, "45", &GetConvexityAngle, &SetConvexityAngle),
		[] {
			// This field's value is exchanged as text, so the choice values "0" and "1" must
			// remain numbers that SetRampRuleSetText can parse.
			MapNodePropertyDescriptor_t d = MakeTilePanelField("Ramp Rule Set", 7, "0", &GetRampRuleSetText, &SetRampRuleSetText);
			SetTilePanelChoice(d, 0, "0", "Per-Tile");
			SetTilePanelChoice(d, 1, "1", "Per-Edge");
			return d;
		}(),
	};
	// The 3 is written by hand and must equal the number of entries in s_Fields; a field added
	// above stays out of the panel until it is raised.
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 3, nullptr};
	return s_List;
}
} // namespace

// Identity -------------------------------------------------------------------------------------------------------------

const CMapClassInfo& CMapTileSet::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapTileSet", "CMapGroup", &CreateMapNodeOfType<CMapTileSet>);
	static const bool s_bNamed = (s_Info.SetDisplayName("Tile Set"), true);
	(void)s_bNamed;
	return s_Info;
}

// Constructed during static initialization. It receives the function and not the info object,
// which GetClassInfo creates when first called.
static CMapClassRegistration s_MapTileSetRegistration(&CMapTileSet::GetClassInfo);

bool CMapTileSet::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapTileSet") == 0 || Z_stricmp_fast(className, "CMapGroup") == 0);
}

// Gives null when no element was created or when it is not a CMapTileSet, so callers must check
// the result.
CMapTileSet* CreateMapTileSet(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	return dynamic_cast<CMapTileSet*>(
		CreateMapNodeElement(CMapTileSet::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

// Construction -----------------------------------------------------------------------------------------------------------

void CMapTileSet::OnConstruction()
{
	ConstructGroup();
	m_Properties.Init(this, "properties");
	m_MaterialSets.Init(this, "materialSets");
	m_vDefaultTileSize = Vec2D<float>(256.0f, 256.0f);
	// The same 45 stands as default text in the panel's "Convexity Angle" field; change both
	// together.
	m_flConvexityAngle = 45.0f;
	m_nRampRuleSet = TILE_RAMP_RULES_PER_TILE;
	// The attributes are attached to the members by address, after the defaults are in place.
	// SetConvexityAngle and SetRampRuleSet use these same names, so a renamed attribute must be
	// renamed there too.
	AddExternalAttribute("defaultTileSize", AT_VECTOR2, &m_vDefaultTileSize);
	AddExternalAttribute("convexityAngle", AT_FLOAT, &m_flConvexityAngle);
	AddExternalAttribute("rampRuleSet", AT_INT, &m_nRampRuleSet);
}

// The arrays hold only handles, so the elements they own must be destroyed explicitly. This
// happens before the base class takes the node down.
void CMapTileSet::OnDestruction()
{
	DestroyOwnedElements(m_Properties);
	DestroyOwnedElements(m_MaterialSets);
	CMapGroup::OnDestruction();
}

void CMapTileSet::OnAddedToWorld(CMapWorld* world)
{
	CMapGroup::OnAddedToWorld(world);
	// Handles tiles that were already children when the set entered the world; OnChildAdded
	// handles those added one by one. Only direct children are visited, so a tile inside a nested
	// group gets no id from this loop.
	for (int32 i = 0; i < GetChildCount(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (child && child->IsKindOfMapClass("CMapTile"))
			AssignVariationId(static_cast<CMapTile*>(child));
	}
}

void CMapTileSet::OnChildAdded(CMapNode* child)
{
	CMapGroup::OnChildAdded(child);
	if (child && child->IsKindOfMapClass("CMapTile"))
		AssignVariationId(static_cast<CMapTile*>(child));
}

void CMapTileSet::SetConvexityAngle(float angle)
{
	// Goes through the named attribute instead of assigning the member, so the change is made as
	// an attribute change on the element.
	SetValue<float>("convexityAngle", angle);
}

void CMapTileSet::SetRampRuleSet(int32 rules)
{
	SetValue<int>("rampRuleSet", rules);
}

// Copy and assets ------------------------------------------------------------------------------------------------------------

void CMapTileSet::CopyFrom(CMapNode* other, int32 flags)
{
	// The base copy runs for any source; the tile set's own part follows only when the source is
	// another tile set.
	CMapGroup::CopyFrom(other, flags);
	CMapTileSet* source = AsTileSet(other);
	if (!source || source == this)
		return;
	// Copies are made in this node's file, not the source's, so a set copied between documents
	// saves its vocabulary with its own document.
	CopyOwnedElements(m_Properties, source->m_Properties, GetFileId());
	CopyOwnedElements(m_MaterialSets, source->m_MaterialSets, GetFileId());

	// Without a document the elements are still copied, but no tile is notified and no event is
	// posted.
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	CUtlVector<CMapNode*> tiles;
	// Collects tiles at any depth, unlike the direct children visited in OnAddedToWorld. They are
	// notified only after both arrays have been replaced, so no tile sees new properties beside
	// old material sets.
	CollectDescendants(&tiles, "CMapTile", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : tiles)
	{
		if (node && node->IsKindOfMapClass("CMapTile"))
			static_cast<CMapTile*>(node)->OnTileSetChanged();
	}
	// Posted last, when the tiles have already reacted to the new vocabulary.
	EventTileSetModified_t event;
	event.m_pTileSet = this;
	doc->PostEvent(event);
}

void CMapTileSet::CollectAssetReferences(MapAssetReferenceList_t* collector)
{
	CMapGroup::CollectAssetReferences(collector);
	if (!collector || !collector->m_pTable)
		return;
	// The collector records names; it hands none back, so the stored names stay as they are.
	auto offer = [&](const char* materialName) {
		// Null, empty and unusable names are dropped here, so the loops below can offer each
		// stored name without checking it.
		CResourceNameTyped name;
		if (materialName && materialName[0] && name.SetName(materialName))
			collector->m_pTable->RegisterResource(1, name);
	};
	for (int32 i = 0; i < m_MaterialSets.Count(); ++i)
	{
		CTileSetMaterialSet* set = m_MaterialSets.Element(i);
		if (!set)
			continue;
		for (int32 j = 0; j < set->GetMaterialCount(); ++j)
			offer(set->GetMaterialName(j));
		// Grass parameters are optional for a material set; when present, each slot is offered,
		// including unused ones.
		if (CTileSetGrassParameters* grass = set->GetGrassParams())
		{
			for (int32 slot = 0; slot < CTileSetGrassParameters::kSlotCount; ++slot)
				offer(grass->GetGrassMaterialName(slot));
		}
	}
}

const MapNodeExtraAttributeList_t* CMapTileSet::GetExtraAttributeList() const
{
	return &TileSetFieldList();
}

// Properties and material sets ---------------------------------------------------------------------------------------------

CTileSetProperty* CMapTileSet::FindProperty(const char* name) const
{
	if (!name)
		return nullptr;
	// Names are compared without regard to case and the first match wins, so of two properties
	// named "Wall" and "wall" the earlier one is found.
	for (int32 i = 0; i < m_Properties.Count(); ++i)
	{
		CTileSetProperty* property = m_Properties.Element(i);
		if (property && Z_stricmp_fast(property->GetName(), name) == 0)
			return property;
	}
	return nullptr;
}

CTileSetProperty* CMapTileSet::GetProperty(int32 index) const
{
	// An index at or past the end answers null like a negative one instead of reading past the array.
	return m_Properties.Element(index);
}

// Replaces the contents of out, which must not be null, with the properties that pass each filter.
// Mode 0 leaves out procedural properties, mode 1 keeps only those, and any other mode keeps both
// kinds.
void CMapTileSet::GetProperties(int32 componentMask, int32 targetMask, int32 proceduralMode,
	CUtlVector<CTileSetProperty*>* out) const
{
	out->RemoveAll();
	out->EnsureCapacity(m_Properties.Count());
	for (int32 i = 0; i < m_Properties.Count(); ++i)
	{
		CTileSetProperty* property = m_Properties.Element(i);
		if (!property)
			continue;
		if (proceduralMode == 0 && property->IsProcedural())
			continue;
		if (proceduralMode == 1 && !property->IsProcedural())
			continue;
		// A property must have every bit of the mask. With mask 3, flags 7 pass because 7 & 3 is
		// 3, while flags 1 fail; mask 0 lets everything through. The target mask works the same
		// way.
		if ((componentMask & property->GetComponentTypeFlags()) != componentMask)
			continue;
		if ((targetMask & property->GetTargetTypeFlags()) != targetMask)
			continue;
		out->AddToTail(property);
	}
}

bool CMapTileSet::IsValidPropertyValue(const char* name, const char* value) const
{
	// An unknown property name reaches the check as a null property; the decision for that case
	// lies there.
	return IsTilePropertyValueAllowed(FindProperty(name), value);
}

CTileSetProperty* CMapTileSet::AddProperty(const char* name)
{
	// The element is created in the set's own file so that it saves with it. Names are not checked
	// for duplicates, and FindProperty keeps returning the earlier property of that name.
	CTileSetProperty* property = g_pDataModel->GetElement<CTileSetProperty>(
		g_pDataModel->CreateElement(CTileSetProperty::GetStaticTypeSymbol(), name, GetFileId()));
	// Only a created element is added to the array; on failure the caller gets null and the set is
	// unchanged.
	if (property)
		m_Properties.AddToTail(property);
	return property;
}

CTileSetMaterialSet* CMapTileSet::GetMaterialSet(int32 index) const
{
	return m_MaterialSets.Element(index);
}

// Null entries are skipped, so a position in this list need not be the index that GetMaterialSet
// expects.
void CMapTileSet::GetMaterialSetNames(CUtlVector<CUtlString>* out) const
{
	out->RemoveAll();
	for (int32 i = 0; i < m_MaterialSets.Count(); ++i)
	{
		if (CTileSetMaterialSet* set = m_MaterialSets.Element(i))
			out->AddToTail(CUtlString(set->GetName()));
	}
}

// Works like AddProperty: the new element belongs to the set's file, and null means nothing was
// added.
CTileSetMaterialSet* CMapTileSet::AddMaterialSet(const char* name)
{
	CTileSetMaterialSet* set = g_pDataModel->GetElement<CTileSetMaterialSet>(
		g_pDataModel->CreateElement(CTileSetMaterialSet::GetStaticTypeSymbol(), name, GetFileId()));
	if (set)
		m_MaterialSets.AddToTail(set);
	return set;
}

// Document lookups -------------------------------------------------------------------------------------------------------------

CMapTileSet* FindTileSetByName(CMapDoc* doc, const char* name)
{
	CMapWorld* world = doc ? doc->GetWorld() : nullptr;
	if (!world || !name)
		return nullptr;
	CUtlVector<CMapNode*> sets;
	// Parents come before their descendants, so when an outer set and one nested in it share a
	// name, the outer one is returned.
	world->CollectDescendants(&sets, "CMapTileSet", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : sets)
	{
		CMapTileSet* set = AsTileSet(node);
		if (set && Z_stricmp_fast(set->GetName(), name) == 0)
			return set;
	}
	return nullptr;
}

void GetTileSetNames(CMapDoc* doc, CUtlVector<CUtlString>* out)
{
	// Cleared before the world is checked, so a missing document or world gives an empty list and
	// not leftovers from an earlier call.
	out->RemoveAll();
	CMapWorld* world = doc ? doc->GetWorld() : nullptr;
	if (!world)
		return;
	CUtlVector<CMapNode*> sets;
	// Uses the same walk as FindTileSetByName. Sets sharing a name are each listed, but looking
	// that name up leads to the first of them.
	world->CollectDescendants(&sets, "CMapTileSet", MAPNODE_FILTER_KIND_OF_CLASS, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* node : sets)
	{
		if (CMapTileSet* set = AsTileSet(node))
			out->AddToTail(CUtlString(set->GetName()));
	}
}
