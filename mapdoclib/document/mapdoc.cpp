// The document's construction, destruction, events, activation, modified state and undo faces.
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapdocphysics.h>
#include <mapdoclib/document/physicssystem.h>

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/bake/bakenodelink.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/selection/autovisgroups.h>
#include <mapdoclib/selection/boundingboxchangerenderable.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/terrain/terrainelement.h>
#include <mapdoclib/tiles/maptileset.h>
#include <mapdoclib/tiles/tilesetmapmgr.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/entities/mapdocentityservices.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/render/overlayrenderable.h>
#include <plinth0/commandline.h>
#include <toolrenderutils/toolrenderableworld.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/strtools.h>

#include <cstdio>
#include <unordered_set>

namespace
{
void RouteLoadProgress(int stage, float progress)
{
	CMapDoc::PostMapLoadProgress(stage, progress);
}

// The process-wide services the document library installs once: the global event dispatcher for map file events,
// the load progress of the map file manager and the root element's histories.
void InstallProcessServices()
{
	static const bool s_bInstalled = [] {
		CGlobalToolEventDispatcher* global = GetGlobalToolEventDispatcher();
		SetMapFileEventDispatcher(&global->m_Dispatcher, &global->m_nSuppression);
		SetMapLoadProgressHook(&RouteLoadProgress);
		InstallMapHistoryHooks();
		LinkMapDocStandInClasses();
		LinkTileFolderNodeClasses();
		LinkTerrainNodeClasses();
		LinkBakeNodeClasses();
		return true;
	}();
	(void)s_bInstalled;
}
} // namespace

CGlobalToolEventDispatcher* GetGlobalToolEventDispatcher()
{
	static CGlobalToolEventDispatcher s_Global;
	return &s_Global;
}

CMapDoc::CMapDoc(IMapDocumentHost* host, int flags, int value)
	: m_pGlobalDispatcher(GetGlobalToolEventDispatcher()), m_pHost(host), m_EditScopes(this), m_nFlags(flags),
	  m_nValue(value)
{
	InstallProcessServices();
	m_DisplaySwitches[5] = (flags & MAPDOC_FLAG_NO_LAYER_DISPLAY) == 0;
	m_pSelection = new CSelection(this);
	m_pAutoVisGroups = new AutoVisGroupManager(this);
	m_CordonMgr.SetDocument(this);
	m_pTileSetMapManager = new CTileSetMapManager;
	m_pTileSetMapManager->SetDocument(this);
	CreateNodeInstanceDataStore();
	// Every document draws through a renderable world of its own, updated in parallel unless the switch gives 0; the
	// importer's makes no scene view, so nothing is ever drawn there.
	const int parallelUpdates = CommandLine()->ParmValueInt(CUtlStringToken("-parallel_renderable_updates"), 1);
	m_pRenderableWorld = new CToolRenderableWorld("Dravik", parallelUpdates != 0);
	m_pOverlayRenderable = new COverlayRenderable(m_pRenderableWorld);
	m_pDetailPropObjects = new CDetailPropObjectManager(this, m_pRenderableWorld);
	// Only documents that show helpers need their render context and previews; the importer's (mode 0) stay lean.
	if (GetHelperMode() > 0)
		CreateMapDocEntityServices(this);
}

CMapDoc::~CMapDoc()
{
	// Tile meshes destroyed with the map file release their tile-set maps; nothing may be removed from a world whose
	// nodes are being freed one by one.
	if (m_pTileSetMapManager)
		m_pTileSetMapManager->BeginDocumentTeardown();
	// The maps of the prefabs below the world go with it, node by node, before their prefabs let go of them: their
	// histories, which may hold those nodes, go first, as the document's own do before its map is freed.
	if (m_pWorld)
	{
		CUtlVector<CMapNode*> prefabs;
		CollectNodesOfClass(m_pWorld, "CMapPrefab", MAPNODE_FILTER_KIND_OF_CLASS, &prefabs);
		for (CMapNode* node : prefabs)
		{
			if (CMapRootElement* root = static_cast<CMapPrefab*>(node)->GetLoadedTargetRoot())
				root->ReleaseHistories();
		}
	}
	if (m_pRootElement)
		GetMapFileManager().RemoveReference(this);
	if (m_pWorld && m_pWorld->GetStoredMapDoc() == this)
		m_pWorld->SetMapDoc(nullptr);
	if (GetLoadProgressDocument() == this)
		EndMapLoadScope(this);
	ClearNotifyList();
	// After the map file is released: its managed tile objects tell the manager they go while they are destroyed.
	delete m_pTileSetMapManager;
	m_pTileSetMapManager = nullptr;
	// After the map file is released: helpers torn down with its nodes still reach the render context and previews.
	delete m_pBoundsChangeOverlay;
	m_pBoundsChangeOverlay = nullptr;
	DestroyMapDocEntityServices(this);
	// After the helpers: their model instances simulate in it.
	DestroyClothWorld();
	SetSceneWorld(nullptr);
	// After the map file is released too: nodes that go forget their detail props here.
	delete m_pDetailPropObjects;
	m_pDetailPropObjects = nullptr;
	delete m_pOverlayRenderable;
	m_pOverlayRenderable = nullptr;
	// Renderables still bound (nodes that outlive the document) are unbound by the world.
	m_pRenderableWorld->ReleaseDeferred();
	delete m_pRenderableWorld;
	m_pRenderableWorld = nullptr;
	DestroyNodeInstanceDataStore();
	m_CordonMgr.SetDocument(nullptr);
	SetPhysicsWorld(nullptr);
	delete m_pAutoVisGroups;
	m_pAutoVisGroups = nullptr;
	delete m_pSelection;
	m_pSelection = nullptr;
}

void CMapDoc::SetWorld(CMapWorld* world)
{
	if (m_pWorld && m_pWorld->GetStoredMapDoc() == this)
		m_pWorld->SetMapDoc(nullptr);
	m_pWorld = world;
	if (world)
		world->SetMapDoc(this);
}

DmFileHandle_t CMapDoc::GetFileId() const
{
	return m_pRootElement ? m_pRootElement->GetFileId() : DMFILEID_INVALID;
}

void CMapDoc::GetContentRelativeFileName(CUtlString* out) const
{
	CBufferString relative;
	if (g_pFullFileSystem && g_pFullFileSystem->FullPathToRelativePathEx(GetFileName(), "CONTENT", relative))
		out->Set(relative.Get());
	else
		out->Set(GetFileName());
	char* text = out->GetForModify();
	for (char* c = text; c && *c; ++c)
	{
		if (*c == '\\')
			*c = '/';
	}
}

void CMapDoc::SetMapFileName(const char* name)
{
	if (!name)
		name = "";
	if (Z_stricmp_fast(GetFileName(), name) == 0)
		return;
	m_FileName.Set(name);
	EventMapFilenameChanged_t event;
	event.m_pszFileName = GetFileName();
	PostEvent(event);
}

bool CMapDoc::QueryHost()
{
	return m_pHost ? m_pHost->QueryHost(0) != 0 : false;
}

void CMapDoc::SetHostOption(int option)
{
	if (m_pHost)
		m_pHost->SetHostOption(option);
}

void CMapDoc::SetWorldLoadDepth(int depth)
{
	if (m_pWorld)
		m_pWorld->SetLoadingDepth(depth);
}

void CMapDoc::SetShowLayerSuppressed(bool suppressed)
{
	if (m_DisplaySwitches[5] == suppressed)
		return;
	m_DisplaySwitches[5] = suppressed;
	if (!m_pWorld)
		return;
	bool any = m_pWorld->IsSuppressedByLayer();
	CMapNodeIterator it;
	for (CMapNode* n = m_pWorld->FirstDescendant(it); n && !any; n = CMapNode::NextDescendant(it))
		any = n->IsSuppressedByLayer();
	if (any)
	{
		RequestFullStateRefresh();
		FrameUpdate(m_flLastFrameTime, false, false);
	}
}

void CMapDoc::SetSceneWorld(IDocumentSceneWorld* world)
{
	if (m_pSceneWorld && m_pSceneWorld != world)
		m_pSceneWorld->Destroy();
	m_pSceneWorld = world;
}

PhysicsWorldObject_t* CMapDoc::GetOrCreateClothWorld()
{
	// The physics system is absent in the importer: no world then.
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!m_pClothWorld && physics)
		m_pClothWorld = physics->CreateWorld(kDocumentClothWorldName, kDocumentClothWorldName);
	return m_pClothWorld;
}

IPhysicsWorld* CMapDoc::GetClothSoftbodyWorld()
{
	HPhysicsWorld world = GetOrCreateClothWorld();
	IPhysicsSystem* physics = GetPhysicsSystem();
	return world && physics ? physics->GetSoftbodyWorld(world) : nullptr;
}

void CMapDoc::DestroyClothWorld()
{
	IPhysicsSystem* physics = GetPhysicsSystem();
	if (!m_pClothWorld || !physics)
		return;
	// A world that model instances still simulate in is left to them rather than pulled from under them.
	if (physics->HasWorldSoftbodies(m_pClothWorld) || physics->HasWorldReferences(m_pClothWorld))
	{
		Log_Warning(GetMapDocLogChannel(),
			"~CMapDoc destructor: Leaking physics world because there are still ModelInstances that use it.\n");
		m_pClothWorld = nullptr;
		return;
	}
	physics->WorldClose(m_pClothWorld, 0);
	physics->DestroyWorld(m_pClothWorld);
	m_pClothWorld = nullptr;
}

void CMapDoc::NotifyAssetReferencesChanged(CMapDoc* doc)
{
	if (doc)
		doc->PostEvent(EventDocumentAssetReferencesChanged_t{});
}

// Activation ------------------------------------------------------------------------------------------------------------

void CMapDoc::Activate(int mode)
{
	m_bActive = true;
	auto enable = [mode](CMapRootElement* root) {
		if (!root)
			return;
		if (CHistory* primary = root->GetPrimaryHistory())
			primary->SetEnabled(mode != 0);
		if (CHistory* partner = root->GetPartnerHistory())
			partner->SetEnabled(mode != 0);
	};
	if (m_pWorld)
	{
		CUtlVector<CMapNode*> prefabs;
		CollectNodesOfClass(m_pWorld, "CMapPrefab", MAPNODE_FILTER_KIND_OF_CLASS, &prefabs);
		for (CMapNode* node : prefabs)
		{
			// The root the prefab loaded: its world is no document's world and answers for itself.
			enable(static_cast<CMapPrefab*>(node)->GetLoadedTargetRoot());
		}
	}
	enable(m_pRootElement);
	UpdateActiveHistory();
}

CMapRootElement* CMapDoc::GetActiveEditScopeRootElement() const
{
	if (!m_bActive)
		return nullptr;
	if (CMapRootElement* scoped = m_EditScopes.GetActiveMapRootElement())
		return scoped;
	return m_pRootElement;
}

CMapWorld* CMapDoc::GetActiveEditWorld() const
{
	if (CMapRootElement* scoped = m_EditScopes.GetActiveMapRootElement())
	{
		if (CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(scoped->m_hWorld))
			return world;
	}
	return m_pWorld;
}

CHistory* CMapDoc::GetActiveHistoryForDocument() const
{
	CMapRootElement* root = GetActiveEditScopeRootElement();
	return root ? root->GetPrimaryHistory() : nullptr;
}

CMapNode* CMapDoc::GetActiveScopeInstancePathTail() const
{
	return m_EditScopes.GetInstancePathTail();
}

CMapNode* CMapDoc::GetDefaultParent() const
{
	if (IMapEditScope* top = m_EditScopes.Top())
	{
		if (CMapNode* root = top->GetEditScopeRootNode())
			return root;
	}
	return m_pWorld;
}

void CMapDoc::UpdateActiveHistory()
{
	CMapRootElement* root = m_bActive ? GetActiveEditScopeRootElement() : nullptr;
	CHistory* chosen = nullptr;
	if (root && root->GetPrimaryHistory() && root->GetPartnerHistory())
	{
		CHistory* primary = root->GetPrimaryHistory();
		primary->SetUndoDoc(this);
		root->GetPartnerHistory()->SetUndoDoc(this);
		primary->RemoveListener(this);
		primary->AddListener(this);
		chosen = primary;
	}
	SetActiveHistory(m_bActive ? chosen : nullptr);
	EventActiveMapRootElementChanged_t event;
	event.m_pRootElement = root;
	PostEvent(event);
}

void CMapDoc::OnActiveEditScopeChanged(IMapEditScope* oldScope, IMapEditScope* newScope, CMapNode* oldInstance,
	CMapNode* newInstance)
{
	m_pSelection->ClearSelection();
	if (m_pWorld)
		RefreshNodeStateRecursive(m_pWorld);
	if (oldInstance != newInstance)
	{
		EventActiveInstanceChanged_t instanceEvent;
		instanceEvent.m_pOldInstance = oldInstance;
		instanceEvent.m_pNewInstance = newInstance;
		PostEvent(instanceEvent);
	}
	EventActiveEditScopeChanged_t scopeEvent;
	scopeEvent.m_pOldScope = oldScope;
	scopeEvent.m_pNewScope = newScope;
	PostEvent(scopeEvent);
}

void CMapDoc::ActivateEditScope(IMapEditScope* scope)
{
	if (!scope || !scope->AllowsActivation())
		return;
	char name[300];
	std::snprintf(name, sizeof(name), "Activate %s", scope->GetScopeDisplayName());
	CHistory* history = GetActiveHistory();
	history->BeginNamedChange(m_pSelection, name);
	history->MarkModified(&m_EditScopes, 0);
	m_EditScopes.Push(scope);
}

void CMapDoc::DeactivateEditScope()
{
	IMapEditScope* top = m_EditScopes.Top();
	if (!top)
		return;
	CHistory* history = GetActiveHistory();
	if (top->IsPrefabScope())
	{
		// The history of the map that encloses the prefab: the second prefab from the innermost end of the path.
		CMapRootElement* enclosing = m_pRootElement;
		int found = 0;
		const CMapInstancePath& path = m_EditScopes.GetInstancePath();
		for (int i = path.Count() - 1; i >= 0; --i)
		{
			CMapNode* node = path[i];
			if (node && node->IsKindOfMapClass("CMapPrefab") && ++found == 2)
			{
				if (CMapRootElement* loaded = static_cast<CMapPrefab*>(node)->GetLoadedTargetRoot())
					enclosing = loaded;
				break;
			}
		}
		if (enclosing && enclosing->GetPrimaryHistory())
			history = enclosing->GetPrimaryHistory();
	}
	char name[300];
	std::snprintf(name, sizeof(name), "Deactivate %s", top->GetScopeDisplayName());
	history->BeginNamedChange(m_pSelection, name);
	history->MarkModified(&m_EditScopes, 0);
	BeginInstanceTargetChangeBatch();
	m_EditScopes.Pop();
	EndInstanceTargetChangeBatch();
}

void CMapDoc::SelectNode(CMapNode* node, int mode, int flags)
{
	m_pSelection->SelectNode(node, mode, flags != 0);
}

// Modified state --------------------------------------------------------------------------------------------------------

void CMapDoc::MarkModified(IMapFileReference* referrer)
{
	if (m_bLoading || (m_pWorld && m_pWorld->GetLoadingDepth() > 0))
		return;
	m_bModified = true;
	if (m_pHost)
		m_pHost->RequestUpdate(1);
	GetMapFileManager().NotifyMapFileChanged(referrer ? referrer : this, false);
	PostEvent(EventMapDocumentModified_t{});
}

CMapDoc* GetDocumentOfRootElement(const CMapRootElement* root)
{
	if (!root)
		return nullptr;
	CMapWorld* world = g_pDataModel->GetElement<CMapWorld>(root->m_hWorld);
	return world ? world->GetMapDoc() : nullptr;
}

void MarkOwningDocumentModified(CDmElement* rootElement)
{
	auto* root = dynamic_cast<CMapRootElement*>(rootElement);
	if (CMapDoc* doc = GetDocumentOfRootElement(root))
		doc->MarkModified(root->GetOwnerReference());
}

// Undo faces ---------------------------------------------------------------------------------------------------------------

void CMapDoc::OnUndoableRemoved(IUndoable* object)
{
	if (auto* node = dynamic_cast<CMapNode*>(object))
	{
		node->SetDeleted(true);
		RemoveObject(node, MAPDOC_REMOVE_KEEP_ELEMENT);
	}
}

void CMapDoc::OnUndoableRestored(IUndoable* object, IUndoable* parent)
{
	if (auto* node = dynamic_cast<CMapNode*>(object))
	{
		node->SetDeleted(false);
		AddObject(node, dynamic_cast<CMapNode*>(parent));
	}
}

void CMapDoc::BindHistory(CUndoHistory* /*history*/)
{
	// The selection keeps no undo state of its own here: nothing to hand over.
}

void CMapDoc::OnUndoEvent(int phase)
{
	if (phase != 1)
		return;
	m_pSelection->RemoveInvalidItemsFromAllSets();
	TickAllHelpers();
}

void CMapDoc::TickAllHelpers()
{
	if (m_nInstanceTargetBatch > 0)
	{
		m_bHelpersRefreshPending = true;
		return;
	}
	// Every entity added or renamed lands here. Ticking every node of the world would make building a map quadratic
	// in its entity count, while only the helpers that joined the ticks act on one: their owners in this world's tree
	// are ticked, each once. A tick touches its own helper alone, so the order of the owners does not matter.
	if (!m_pWorld || !CBaseHelper::AnyTickingHelper())
		return;
	CUtlVector<CBaseHelper*> ticking;
	CBaseHelper::CollectTickingHelpers(ticking);
	CUtlVector<DmElementHandle_t> owners;
	std::unordered_set<const CMapNode*> seen;
	for (CBaseHelper* helper : ticking)
	{
		CMapNode* owner = helper->GetOwnerNode();
		const CMapNode* above = owner;
		while (above && above != m_pWorld)
			above = above->GetParent();
		if (above && seen.insert(owner).second)
			owners.AddToTail(owner->GetHandle());
	}
	// By handle: a tick that ends another owner leaves no stale pointer here.
	for (DmElementHandle_t handle : owners)
	{
		if (CMapNode* owner = g_pDataModel->GetElement<CMapNode>(handle))
			owner->TickHelpers();
	}
}

// Instance-target batches -------------------------------------------------------------------------------------------------

void CMapDoc::BeginInstanceTargetChangeBatch()
{
	++m_nInstanceTargetBatch;
}

void CMapDoc::EndInstanceTargetChangeBatch()
{
	if (--m_nInstanceTargetBatch > 0)
		return;
	m_nInstanceTargetBatch = 0;
	if (m_bHelpersRefreshPending)
	{
		m_bHelpersRefreshPending = false;
		TickAllHelpers();
	}
	if (m_bInstanceTargetEventPending)
	{
		m_bInstanceTargetEventPending = false;
		PostEvent(EventInstanceTargetChanged_t{});
	}
}

void CMapDoc::NotifyInstanceTargetChanged()
{
	if (m_nInstanceTargetBatch > 0)
		m_bInstanceTargetEventPending = true;
	else
		PostEvent(EventInstanceTargetChanged_t{});
}

void CMapDoc::OnEntityTargetNameChanged(CMapEntityIONode* node)
{
	if (node && m_bLoading)
		return;
	CMapWorld* world = node ? node->GetWorld() : m_pWorld;
	if (node && world)
		world->UpdateEntityNameBucket(node);
	TickAllHelpers();
}

// Services forwarded to managers the importer's documents do not hold -----------------------------------------------------

void CMapDoc::QueueDependentsUpdate(CMapNode* node, int kind)
{
	if (!node)
		return;
	CMapNode::NotifyDependents(node, kind);
}

void CMapDoc::UpdateAutoVisGroupsForNode(CMapNode* node)
{
	if (m_pAutoVisGroups)
		m_pAutoVisGroups->RefreshNodeGroups(node);
}

void CMapDoc::NotifyNodePhysicsChanged(CMapNode* node, uint32 flags)
{
	SetNodePhysicsFlag(node, int(flags));
}

void CMapDoc::NotifyDetailPropsOfNode(CMapNode* node)
{
	// Only tracked nodes are placed anew (with their current seed and geometry) on the next pass.
	if (m_pDetailPropObjects)
		m_pDetailPropObjects->MarkObjectDirty(node);
}

void CMapDoc::SetPhysicsWorld(CMapDocPhysicsWorld* world)
{
	if (world == m_pPhysicsWorld)
		return;
	delete m_pPhysicsWorld;
	m_pPhysicsWorld = world;
}

void CMapDoc::UpdateNodePhysics(CMapNode* node)
{
	if (m_pPhysicsWorld)
		m_pPhysicsWorld->AddNode(node);
}

void CMapDoc::SetNodePhysicsFlag(CMapNode* node, int kind)
{
	if (m_pPhysicsWorld)
		m_pPhysicsWorld->SetNodeFlags(node, kind);
}

void CMapDoc::RemoveNodePhysics(CMapNode* node)
{
	if (m_pPhysicsWorld)
		m_pPhysicsWorld->RemoveNode(node);
}
