// The terrain prefab: a terrain group whose inner elements come from the first terrain of another map file.
#include <mapdoclib/terrain/terrainprefab.h>

#include "terrainclassinfo.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <toolattributes/concretetoolattrs.h>

#include <cstring>

// Links a terrain group to another map file. Setting a path, or joining a world with a path
// already set, asks the map file manager for the file; OnMapFileLoaded then takes the loaded root,
// parents its world under the prefab and remembers the world's first CMapTerrain child. Both
// element set getters hand out that terrain, so the group works on elements owned by the other
// file. Root, world and terrain are kept as handles and looked up on each use, so they must be
// reset whenever the file changes.
IMPLEMENT_ELEMENT_FACTORY_LIST(CMapTerrainPrefab, CMapTerrainPrefab, CMapTerrainGroupBase, 0)
IMPLEMENT_TERRAIN_CLASS_INFO(CMapTerrainPrefab, "CMapTerrainGroupBase")

namespace
{
// A nesting deeper than this is taken as a loop of prefabs.
constexpr int kMaxTerrainPrefabNesting = 64;

// The search starts at the parent, so a prefab passed in never finds itself. IsReferencedBy needs
// this to climb from one prefab to the next.
CMapTerrainPrefab* FindEnclosingTerrainPrefab(const CMapNode* node)
{
	for (CMapNode* parent = node ? node->GetParent() : nullptr; parent; parent = parent->GetParent())
	{
		if (auto* prefab = dynamic_cast<CMapTerrainPrefab*>(parent))
			return prefab;
	}
	return nullptr;
}

// The world and visibility manager of a loaded map carry their tool attributes as element attributes only while its
// file is written.
void TerrainPrefabRootSaveStep(CMapRootElement* root, bool before)
{
	// Either cast may give null, and the loop below then skips that entry.
	auto* world = dynamic_cast<CMapNode*>(root->GetWorldElement());
	auto* visibility = dynamic_cast<CMapNode*>(root->GetElementOf("visbility"));
	CMapNode* order[2] = {world, visibility};
	if (!before)
		std::swap(order[0], order[1]);
	// The two steps mirror each other: world then visibility before the save, visibility then
	// world after it.
	for (CMapNode* node : order)
	{
		if (node && before)
			node->PreSaveToFile();
		else if (node)
			node->PostSaveToFile();
	}
}
} // namespace

void CMapTerrainPrefab::GetAttributeTable(CUtlVector<IBaseToolAttr*>* out)
{
	CMapTerrainGroupBase::GetAttributeTable(out);
	GetAttributeTable_CMapTerrainPrefab(out);
}

void CMapTerrainPrefab::GetAttributeTable_CMapTerrainPrefab(CUtlVector<IBaseToolAttr*>* out)
{
	using Prefab_t = CMapTerrainPrefab;
	static CConcreteToolAttrGetSet<CUtlString, Prefab_t> s_Path(
		"targetFilePath", [](Prefab_t* p) -> const char* { return p->GetTargetFilePath(); },
		[](Prefab_t* p, const char* text) { p->SetTargetFilePath(text); });
	// The lambda runs on the first call only. The attribute object is shared by all prefabs, and
	// later calls just append its pointer.
	static const bool s_bSetUp = [] {
		s_Path.SetNames("targetFilePath", "CMapTerrainPrefab", TOOLATTR_EMBEDDED_PROPERTIES_KEY);
		s_Path.m_DisplayName = "Terrain Map File";
		s_Path.m_nEditorKind = TOOLATTR_EDITOR_RESOURCE;
		s_Path.m_EditorParam = "zmap";
		return true;
	}();
	(void)s_bSetUp;
	out->AddToTail(&s_Path);
}

// Lifecycle --------------------------------------------------------------------------------------------------------------

void CMapTerrainPrefab::DropReference()
{
	GetMapFileManager().RemoveReference(this);
	// Only the root handle is cleared. The world handle stays, so that OnMapFileLoaded can still
	// find the old world and take it out of the document.
	m_hLoadedRoot = DMELEMENT_HANDLE_INVALID;
}

void CMapTerrainPrefab::OnDestruction()
{
	m_hLoadedWorld = DMELEMENT_HANDLE_INVALID;
	m_hInnerTerrain = DMELEMENT_HANDLE_INVALID;
	DropReference();
	m_TargetFilePath = "";
	CMapTerrainGroupBase::OnDestruction();
}

void CMapTerrainPrefab::OnAddedToWorld(CMapWorld* world)
{
	CMapTerrainGroupBase::OnAddedToWorld(world);
	// A path set while the prefab had no document was only stored, so its file is asked for here.
	// A root that is already present is not loaded again.
	if (!GetLoadedRoot() && GetTargetFilePath()[0])
		GetMapFileManager().LoadMapFile(this, GetTargetFilePath());
}

void CMapTerrainPrefab::SetTargetFilePath(const char* path)
{
	path = path ? path : "";
	// Setting the same path again keeps the loaded file and does not reload it; null counts as the
	// empty path.
	if (std::strcmp(path, GetTargetFilePath()) == 0)
		return;
	DropReference();
	m_TargetFilePath = path;
	if (GetMapDoc() && path[0])
		GetMapFileManager().LoadMapFile(this, path);
}

CMapRootElement* CMapTerrainPrefab::GetLoadedRoot() const
{
	return g_pDataModel ? g_pDataModel->GetElement<CMapRootElement>(m_hLoadedRoot) : nullptr;
}

CMapNode* CMapTerrainPrefab::GetLoadedWorld() const
{
	return g_pDataModel ? g_pDataModel->GetElement<CMapNode>(m_hLoadedWorld) : nullptr;
}

CMapTerrain* CMapTerrainPrefab::GetInnerTerrain() const
{
	return g_pDataModel ? g_pDataModel->GetElement<CMapTerrain>(m_hInnerTerrain) : nullptr;
}

ITerrainElementSet* CMapTerrainPrefab::GetInnerElementSet()
{
	return GetInnerTerrain();
}

ITerrainElementSet* CMapTerrainPrefab::GetNestedElementSet()
{
	return GetInnerTerrain();
}

// The referenced file ----------------------------------------------------------------------------------------------------

void CMapTerrainPrefab::PreSaveMapFile(bool /*flag*/)
{
	if (CMapRootElement* root = GetLoadedRoot())
		TerrainPrefabRootSaveStep(root, true);
}

void CMapTerrainPrefab::PostSaveMapFile()
{
	if (CMapRootElement* root = GetLoadedRoot())
		TerrainPrefabRootSaveStep(root, false);
}

bool CMapTerrainPrefab::QueryHost()
{
	CMapDoc* doc = GetMapDoc();
	return doc ? doc->QueryHost() : false;
}

bool CMapTerrainPrefab::IsReferencedBy(const void* other)
{
	if (!other)
		return false;
	// Both sides are compared as IMapFileReference addresses. With several base classes that
	// address can differ from the object's own, so a plain cast to void would miss a match.
	if (CMapDoc* doc = GetMapDoc(); doc && other == static_cast<const void*>(static_cast<IMapFileReference*>(doc)))
		return true;
	int depth = 0;
	// For a prefab C inside B inside A, the climb tests B, then A. It passes through the loaded
	// worlds, because OnMapFileLoaded parents each of them under its prefab.
	for (CMapTerrainPrefab* owner = FindEnclosingTerrainPrefab(this); owner && depth < kMaxTerrainPrefabNesting;
		 owner = FindEnclosingTerrainPrefab(owner), ++depth)
	{
		if (other == static_cast<const void*>(static_cast<IMapFileReference*>(owner)))
			return true;
	}
	return false;
}

void CMapTerrainPrefab::OnMapFileLoaded(CMapRootElement* root, int /*reason*/)
{
	CMapDoc* doc = GetMapDoc();
	// The old world leaves first, through the document if there is one, so that two worlds never
	// hang under the prefab from successive loads.
	if (CMapNode* old = GetLoadedWorld())
	{
		if (doc)
			doc->RemoveObject(old, 0);
		else
			old->SetParent(nullptr);
	}
	// Cleared before the null test, so a load that brought no root leaves no handle to the former
	// file.
	m_hLoadedWorld = DMELEMENT_HANDLE_INVALID;
	m_hInnerTerrain = DMELEMENT_HANDLE_INVALID;
	m_hLoadedRoot = root ? root->GetHandle() : DMELEMENT_HANDLE_INVALID;
	if (!root)
		return;
	auto* world = dynamic_cast<CMapWorld*>(root->GetWorldElement());
	if (!world)
		return;
	m_hLoadedWorld = world->GetHandle();
	for (int i = 0; i < world->GetChildCount(); ++i)
	{
		CMapNode* child = world->GetChild(i);
		if (child && child->IsMapClass("CMapTerrain"))
		{
			m_hInnerTerrain = child->GetHandle();
			// Its elements are updated through this prefab's terrain.
			static_cast<CMapTerrain*>(child)->SetUpdatesSuspended(true);
			// Later terrains in the same world are neither suspended nor used.
			break;
		}
	}
	// The parent is set before the two calls below, so a nested prefab that climbs its parents
	// during them already reaches this one.
	world->SetParent(this);
	if (doc)
	{
		doc->BeginInstanceTargetChangeBatch();
		doc->BeginVisibilityChangeBatch();
	}
	world->InitializeAfterLoad(this);
	world->OnAddedToWorld(GetWorld());
	if (doc)
	{
		doc->AddObjectDuringLoad(world, this);
		doc->EndVisibilityChangeBatch();
		doc->EndInstanceTargetChangeBatch();
	}
}

// Edit scope ---------------------------------------------------------------------------------------------------------------

bool CMapTerrainPrefab::Contains(CMapNode* node, int mode)
{
	if (!node)
		return false;
	// Mode 1 accepts a node at any depth below the prefab, but not the prefab itself.
	if (mode == 1)
	{
		for (CMapNode* parent = node->GetParent(); parent; parent = parent->GetParent())
		{
			if (parent == this)
				return true;
		}
		return false;
	}
	if (mode != 0)
		return false;
	// Mode 0 starts at the node itself and stops at the first edit scope or world. A node of the
	// loaded world is therefore contained in mode 1 but not in mode 0, since the climb meets that
	// world before the prefab.
	for (CMapNode* at = node; at; at = at->GetParent())
	{
		if (at == this)
			return true;
		if (at->GetEditScope() || dynamic_cast<CMapWorld*>(at))
			return false;
	}
	return false;
}

void CMapTerrainPrefab::GetDetailedScopeDisplayName(CUtlString* out) const
{
	const char* path = GetTargetFilePath();
	// The name starts after the last slash of either kind: "maps/hill.zmap" gives "hill.zmap", and
	// a path without a slash is shown whole.
	const char* name = path;
	for (const char* c = path; *c; ++c)
	{
		if (*c == '/' || *c == '\\')
			name = c + 1;
	}
	CUtlString text("Terrain Prefab: ");
	text += name;
	*out = text;
}
