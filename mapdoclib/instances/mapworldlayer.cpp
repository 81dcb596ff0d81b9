// The world layer: a spawn group named by its layer, compiled into the lump "world_layer_<layer>", suppressed at
// start unless an entity of the document turns the layer on.
#include <mapdoclib/instances/mapspawngroup.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/strtools_text.h>

#include <cstring>

// Ties a layer name to a spawn group and derives the lump name, the description and the suppressed
// state from it. The name reaches SetWorldLayerName from the property descriptor's setter, is
// stored in the "worldLayerName" attribute, and is read back through GetWorldLayerNameText, which
// never returns null. RegisterRenderables searches the document's world for entities carrying that
// name and sets m_bSuppressed from what it finds.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapWorldLayer, CMapWorldLayer, CMapSpawnGroup, 0)

namespace
{
CMapWorldLayer* AsWorldLayer(CMapNode* node)
{
	return node && node->IsKindOfMapClass("CMapWorldLayer") ? static_cast<CMapWorldLayer*>(node) : nullptr;
}

bool GetLayerName(CMapNode* node, void* out)
{
	CMapWorldLayer* layer = AsWorldLayer(node);
	if (!layer || !out)
		return false;
	*static_cast<CUtlString*>(out) = layer->GetWorldLayerNameText();
	return true;
}

bool SetLayerName(CMapNode* node, const void* value)
{
	CMapWorldLayer* layer = AsWorldLayer(node);
	if (!layer || !value)
		return false;
	const CUtlString& text = *static_cast<const CUtlString*>(value);
	layer->SetWorldLayerName(text.Get() ? text.Get() : "");
	return true;
}

const MapNodeExtraAttributeList_t& LayerNameList()
{
	static const MapNodePropertyDescriptor_t s_Fields[] = {[] {
		MapNodePropertyDescriptor_t d;
		d.m_pszName = "Layer Name";
		d.m_EditorInfo.m_nVariableType = 5;
		d.m_EditorInfo.m_DisplayName = "Layer Name";
		d.m_pszDefault = "";
		d.m_pfnGet = &GetLayerName;
		d.m_pfnSet = &SetLayerName;
		return d;
	}()};
	static const MapNodeExtraAttributeList_t s_List{s_Fields, 1, nullptr};
	return s_List;
}
} // namespace

const CMapClassInfo& CMapWorldLayer::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapWorldLayer", "CMapSpawnGroup", &CreateMapNodeOfType<CMapWorldLayer>);
	// The static's initializer sets the display name once, on the first call, before the class
	// info is handed out.
	static const bool s_bNamed = (s_Info.SetDisplayName("World Layer"), true);
	(void)s_bNamed;
	return s_Info;
}

static CMapClassRegistration s_MapWorldLayerRegistration(&CMapWorldLayer::GetClassInfo);

bool CMapWorldLayer::IsKindOfMapClassByName(const char* className) const
{
	return className &&
		(Z_stricmp_fast(className, "CMapWorldLayer") == 0 || CMapSpawnGroup::IsKindOfMapClassByName(className));
}

CMapWorldLayer* CreateMapWorldLayer(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	return dynamic_cast<CMapWorldLayer*>(
		CreateMapNodeElement(CMapWorldLayer::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

void CMapWorldLayer::OnConstruction()
{
	ConstructGroup();
	// A new layer is not suppressed until RegisterRenderables has run.
	m_bSuppressed = false;
	AddExternalAttribute("worldLayerName", AT_STRING, &m_WorldLayerName);
}

const char* CMapWorldLayer::GetWorldLayerNameText() const
{
	const char* name = m_WorldLayerName.String();
	return name ? name : "";
}

void CMapWorldLayer::SetWorldLayerName(const char* name)
{
	if (!name)
		name = "";
	// The comparison heeds case, so "Night" to "night" is a change, while setting the same name
	// again writes nothing and sends no event.
	if (std::strcmp(name, GetWorldLayerNameText()) == 0)
		return;
	SetValue("worldLayerName", name);
	if (GetMapDoc())
	{
		// Sent after the value is stored, so a listener that calls GetDescription gets the new
		// name. A layer outside a document sends nothing.
		EventMapNodeDescriptionChanged_t event;
		event.m_pNode = this;
		DispatchNodeEvent(event);
	}
}

bool CMapWorldLayer::GetEntityLumpName(CUtlString* out)
{
	// Must stay the same text as in GetWorldLayerName: a layer "night" gives "world_layer_night"
	// from both, and an unnamed one gives just the prefix.
	out->Format("world_layer_%s", GetWorldLayerNameText());
	return true;
}

bool CMapWorldLayer::GetWorldLayerName(CUtlString* out)
{
	out->Format("world_layer_%s", GetWorldLayerNameText());
	return true;
}

const char* CMapWorldLayer::GetDescription() const
{
	const char* name = GetWorldLayerNameText();
	// The text is kept in a member so that the returned pointer outlives the call; the next call
	// rewrites it.
	m_LayerDescription.Format("World Layer <%s>", *name ? name : "unnamed");
	return m_LayerDescription.Get();
}

const MapNodeExtraAttributeList_t* CMapWorldLayer::GetExtraAttributeList() const
{
	return &LayerNameList();
}

void CMapWorldLayer::RegisterRenderables(CMapDoc* doc)
{
	CMapSpawnGroup::RegisterRenderables(doc);
	// Suppression is assumed first, so each early return below, for no document, no world or no
	// name, leaves the layer suppressed.
	m_bSuppressed = true;
	CMapDoc* ownDoc = doc ? doc : GetMapDoc();
	if (!ownDoc)
		return;
	const CMapWorld* world = ownDoc->GetWorld();
	const char* layerName = GetWorldLayerNameText();
	if (!world || !*layerName)
		return;
	CUtlVector<CMapNode*> entities;
	FindEntitiesByKeyValue(world, &entities, "layerName", layerName, MAP_SEARCH_VISIBLE_ONLY | MAP_SEARCH_NESTED_WORLDS);
	for (CMapNode* node : entities)
	{
		const CMapGameDataNode* entity = dynamic_cast<const CMapGameDataNode*>(node);
		// Bit 0 of "spawnflags" turns the layer on: 3 does, 2 does not, and a missing key counts
		// as 0. One such entity is enough, so the search ends there.
		if (entity && (entity->GetKeyValueInt("spawnflags", 0) & 1))
		{
			m_bSuppressed = false;
			return;
		}
	}
}
