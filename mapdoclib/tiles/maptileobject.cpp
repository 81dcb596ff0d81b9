// The tile object: a prefab that loads a tile-set map and keeps the tile sets found in it. It stays at the origin,
// is never collapsed, cloned or exported, and a managed one tells its manager when its map loads or it goes away.
#include <mapdoclib/tiles/maptileobject.h>

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/maptilegrid.h>
#include <mapdoclib/tiles/maptileset.h>
#include <plinth0/strtools_text.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTileObject, CMapTileObject, CMapPrefab, 0)

const CMapClassInfo& CMapTileObject::GetClassInfo()
{
	static CMapClassInfo s_Info("CMapTileObject", "CMapPrefab", &CreateMapNodeOfType<CMapTileObject>);
	return s_Info;
}

static CMapClassRegistration s_MapTileObjectRegistration(&CMapTileObject::GetClassInfo);

bool CMapTileObject::IsKindOfMapClassByName(const char* className) const
{
	static constexpr const char* kNames[] = {"CMapTileObject", "CMapPrefab", "CMapInstance", "CMapEntityIONode"};
	if (!className)
		return false;
	for (const char* name : kNames)
	{
		if (Z_stricmp_fast(className, name) == 0)
			return true;
	}
	return false;
}

CMapTileObject* CreateMapTileObject(DmFileHandle_t file, const char* name, const char* sourceFile, int line)
{
	return dynamic_cast<CMapTileObject*>(
		CreateMapNodeElement(CMapTileObject::GetStaticTypeSymbol(), name, file, sourceFile, line));
}

CMapTileObject::~CMapTileObject() = default;

void CMapTileObject::OnConstruction()
{
	CMapPrefab::OnConstruction();
	m_nTileSetMapIndex = -1;
	m_bManaged = false;
	AddExternalAttribute("tileSetMapIndex", AT_INT, &m_nTileSetMapIndex);
	AddExternalAttribute("managed", AT_BOOL, &m_bManaged);
	// Tile-set maps are looked at through tile instance sets, not shown as the prefab's own contents.
	SetShowContents(false);
}

void CMapTileObject::OnDestruction()
{
	if (m_pManager)
	{
		ITileObjectManager* manager = m_pManager;
		m_pManager = nullptr;
		manager->OnTileObjectDestroyed(this);
	}
	m_TileSets.RemoveAll();
	CMapPrefab::OnDestruction();
}

void CMapTileObject::SetTileSetMapIndex(int32 index)
{
	SetValue("tileSetMapIndex", index);
}

void CMapTileObject::SetManaged(ITileObjectManager* manager)
{
	SetValue("managed", true);
	m_pManager = manager;
}

CMapTileSet* CMapTileObject::FindTileSetByName(const char* name) const
{
	if (!name || !*name)
		return nullptr;
	for (CMapTileSet* set : m_TileSets)
	{
		if (set && Z_stricmp_fast(set->GetName(), name) == 0)
			return set;
	}
	return nullptr;
}

void CMapTileObject::CollectTileSetNodes(CMapNode* node, CUtlVector<CMapTileSet*>* out, int32 flags)
{
	if (!node || !out)
		return;
	CUtlVector<CMapNode*> found;
	node->CollectDescendants(&found, "CMapTileSet", flags, MAPNODE_ORDER_PARENT_FIRST);
	for (CMapNode* set : found)
	{
		if (set && set != node)
			out->AddToTail(static_cast<CMapTileSet*>(set));
	}
}

void CMapTileObject::SetOrigin(const Vector& /*origin*/)
{
	CMapPrefab::SetOrigin(Vector(0.0f, 0.0f, 0.0f));
}

void CMapTileObject::SetAngles(const QAngle& /*angles*/)
{
	CMapPrefab::SetAngles(QAngle(0.0f, 0.0f, 0.0f));
}

void CMapTileObject::DoTransform(const VMatrix& /*m*/, int32 /*flags*/) {}

bool CMapTileObject::IsValid() const
{
	return m_bManaged || m_nTileSetMapIndex >= 0;
}

void CMapTileObject::CopyFrom(CMapNode* other, int32 flags)
{
	if (other && other != this && other->IsKindOfMapClass("CMapTileObject"))
		SetTileSetMapIndex(static_cast<CMapTileObject*>(other)->m_nTileSetMapIndex);
	CMapPrefab::CopyFrom(other, flags);
}

void CMapTileObject::CollectAssetReferences(MapAssetReferenceList_t* references)
{
	if (!m_bManaged)
		CMapPrefab::CollectAssetReferences(references);
}

void CMapTileObject::OnMapFileLoaded(CMapRootElement* root, int reason)
{
	auto* world = root ? dynamic_cast<CMapWorld*>(root->GetWorldElement()) : nullptr;
	if (world)
		world->SetManagedWorld(true);
	m_TileSets.RemoveAll();
	if (world)
		CollectTileSetNodes(world, &m_TileSets, MAPNODE_FILTER_SKIP_WORLDS | MAPNODE_FILTER_KIND_OF_CLASS);
	CMapPrefab::OnMapFileLoaded(root, reason);
	if (root && m_bManaged && m_pManager && GetMapDoc())
		m_pManager->OnTileObjectMapLoaded(this);
	// The grid of a slot keeps pointers to the map's sets: it is told when they go and when they come back.
	if (!m_bManaged)
	{
		if (CMapTileGrid* grid = dynamic_cast<CMapTileGrid*>(GetParent()))
			grid->OnSlotMapChanged(m_nTileSetMapIndex, reason);
	}
}
