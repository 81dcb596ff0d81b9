// The document's side of map files: new and loaded maps, the post-load pipeline and the hooks around a save.
#include <mapdoclib/document/mapdoc.h>

#include "../nodes/mapdoclog.h"
#include "mapdocunloadsweep.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/buildnumber.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/document/mapdocphysics.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/selection/autovisgroups.h>
#include <mapdoclib/selection/documenthooks.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/instances/mapvariableset.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/tiles/tilesetmapmgr.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_time.h>
#include <plinth0/strtools.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>

namespace
{
// The document that receives load-progress events while loads run.
CMapDoc* g_pLoadProgressDoc = nullptr;

// Returns a pointer into the given string, so the result lives as long as path does. Both
// separators count: "maps/a\b.x" gives "b.x". A path that ends in a separator gives an empty
// string, and one without a separator comes back whole. The path must not be null.
const char* FileNameOf(const char* path)
{
	const char* name = path;
	for (const char* c = path; *c; ++c)
	{
		if (*c == '/' || *c == '\\')
			name = c + 1;
	}
	return name;
}
} // namespace

bool CMapDoc::NewMap(const char* path)
{
	return GetMapFileManager().CreateNewMapFile(this, path);
}

bool CMapDoc::LoadMap(CMapDoc* doc, const char* path)
{
	if (!doc || !path)
		return false;
	char label[1100];
	// A long name is cut to fit the buffer. The event posted for the scope carries a pointer to
	// this local array, not a copy.
	std::snprintf(label, sizeof(label), "Loading map: %s", FileNameOf(path));
	BeginMapLoadScope(doc, label);
	doc->m_nHiddenConversionFlags = 0;
	doc->m_bLoading = true;
	PostMapLoadProgress(2, 0.0f);
	// Edits still pending in the element framework go through its operators before the file's elements arrive.
	FlushElementFramework();
	GetMapFileManager().LoadMapFile(doc, path);
	PostMapLoadProgress(13, 1.0f);
	EndMapLoadScope(doc);
	doc->m_bLoading = false;
	return doc->m_pRootElement != nullptr;
}

CMapDoc* CMapDoc::GetLoadProgressDocument()
{
	return g_pLoadProgressDoc;
}

// The first document to open a scope becomes the receiver of load progress, and loads nested
// inside it report to that same document. If A is loading and B starts, B's push, progress and pop
// events go to A.
void CMapDoc::BeginMapLoadScope(CMapDoc* doc, const char* text)
{
	if (!g_pLoadProgressDoc)
		g_pLoadProgressDoc = doc;
	if (g_pLoadProgressDoc)
	{
		EventMapLoadPushScope_t event;
		event.m_pszLabel = text;
		g_pLoadProgressDoc->PostEvent(event);
	}
}

void CMapDoc::EndMapLoadScope(CMapDoc* doc)
{
	if (g_pLoadProgressDoc)
		g_pLoadProgressDoc->PostEvent(EventMapLoadPopScope_t{});
	// The receiver is released after the pop event, which still needs it. A nested document that
	// ends its scope does not match, so the outer load keeps receiving.
	if (g_pLoadProgressDoc == doc)
		g_pLoadProgressDoc = nullptr;
}

void CMapDoc::PostMapLoadProgress(int kind, float fraction)
{
	if (!g_pLoadProgressDoc)
		return;
	EventMapLoadProgress_t event;
	event.m_nStage = kind;
	event.m_flProgress = fraction;
	g_pLoadProgressDoc->PostEvent(event);
}

// Swaps the document from its old map to root. The old world is emptied first, then the unload is
// announced while the members still point at the old map, and then the new root is taken over and
// set up. A null root leaves the document with neither root nor world.
void CMapDoc::OnMapFileLoaded(CMapRootElement* root, int /*reason*/)
{
	if (!m_EditScopes.IsEmpty())
	{
		CHistory* history = GetActiveHistory();
		history->BeginNamedChange(m_pSelection, "Deactivate all instances");
		history->MarkModified(&m_EditScopes, 0);
		while (!m_EditScopes.IsEmpty())
			m_EditScopes.Pop();
	}
	m_StateRefreshQueue.RemoveAll();
	ClearNotifyList();
	m_pSelection->ClearSelection();

	if (m_pWorld)
	{
		// The removals run over this separate list, so changes to the world's children cannot
		// upset the loop.
		CUtlVector<CMapNode*> children;
		m_pWorld->GetChildren(&children);
		CMapDocUnloadSweep sweep(this);
		for (CMapNode* child : children)
		{
			if (child)
				RemoveObject(child, MAPDOC_REMOVE_KEEP_ATTACHED | MAPDOC_REMOVE_NO_EVENTS);
		}
		// A world that already names another document keeps that link.
		if (m_pWorld->GetStoredMapDoc() == this)
			m_pWorld->SetMapDoc(nullptr);
	}
	m_FrameUpdateNodes.RemoveAll();
	ClearActiveEntities();
	// The old world itself stays a member otherwise, after the map that held it is gone.
	if (m_pAutoVisGroups)
		m_pAutoVisGroups->ClearGroupMembers();
	for (CMapNodeQueue& set : m_DirtyProcedural)
	{
		CUtlVector<CMapNode*> queued;
		// Emptying the queue does not by itself touch the nodes taken out of it, so their
		// procedural state is reset one by one below.
		set.TakeAll(&queued);
		for (CMapNode* node : queued)
			node->SetProceduralState(0);
	}

	if (m_pRootElement)
	{
		if (m_pLoadListener)
			m_pLoadListener->OnDocumentUnloaded(this);
		EventDocumentUnloaded_t unloaded;
		unloaded.m_pDoc = this;
		PostEvent(unloaded);
	}

	m_pRootElement = root;
	m_pWorld = root ? g_pDataModel->GetElement<CMapWorld>(root->m_hWorld) : nullptr;
	if (root)
	{
		// The pipeline finishes before the listener and the event report the load, so their
		// receivers find a world with registered nodes and updated bounds.
		RunPostLoadPipeline();
		if (m_pLoadListener)
			m_pLoadListener->OnDocumentLoaded(this);
		EventDocumentLoaded_t loaded;
		loaded.m_pDoc = this;
		PostEvent(loaded);
	}
	if (m_bActive)
		UpdateActiveHistory();
}

// Turns freshly loaded elements into a working world. The loading depth stays at 1 from the first
// step until the last line, so registration, reparenting and removals here happen in the world's
// loading state. A step added after the final reset would count as ordinary editing.
void CMapDoc::RunPostLoadPipeline()
{
	if (!m_pWorld)
		return;
	m_pWorld->SetLoadingDepth(1);
	m_pWorld->SetMapDoc(this);
	m_pWorld->InitializeAfterLoad(nullptr);
	PostMapLoadProgress(10, 0.0f);

	// The walk is completed before registration starts, which gives the total needed for the
	// progress fraction and keeps the walk independent of what registering a node does.
	CUtlVector<CMapNode*> nodes;
	CMapNodeIterator it;
	for (CMapNode* n = m_pWorld->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
		nodes.AddToTail(n);
	RegisterNode(m_pWorld);
	// Limits the progress events on big maps and keeps the divisor at least 1. With 1050 nodes the
	// step is 10, giving 105 events, the last with fraction 1.0; below 200 nodes the step is 1.
	const int step = nodes.Count() / 100 > 1 ? nodes.Count() / 100 : 1;
	for (int i = 0; i < nodes.Count(); ++i)
	{
		RegisterNode(nodes[i]);
		if ((i + 1) % step == 0)
			PostMapLoadProgress(10, float(i + 1) / float(nodes.Count()));
	}

	RunDeferredPostLoadSteps();

	CUtlVector<CMapNode*> instances;
	CollectNodesOfClass(m_pWorld, "CMapInstance", MAPNODE_FILTER_KIND_OF_CLASS, &instances);
	for (CMapNode* node : instances)
	{
		auto* instance = static_cast<CMapInstance*>(node);
		if (instance->IsPrefabSubInstance() || instance->IsProxyInstance())
			continue;
		CMapNode* target = instance->GetTargetNode(0);
		CMapWorld* world = instance->GetWorld();
		// Puts the target directly under the world of its instance, which need not be the
		// document's own world. A target that is itself a world stays where it is.
		if (target && world && target->GetParent() != world && !target->IsWorld())
			world->AddChild(target);
	}

	// Passes repeat until one finds no invalid child, since a removal may change what the next
	// pass sees. Direct children of the world are tested, not deeper nodes. The loop relies on
	// RemoveObject taking the node out of that child list.
	for (;;)
	{
		CUtlVector<CMapNode*> invalid;
		CUtlVector<CMapNode*> children;
		m_pWorld->GetChildren(&children);
		for (CMapNode* child : children)
		{
			if (child && !child->IsValid())
				invalid.AddToTail(child);
		}
		if (!invalid.Count())
			break;
		for (CMapNode* node : invalid)
			RemoveObject(node, MAPDOC_REMOVE_EMPTY_PARENT);
	}

	CreateHiddenNodeSelectionSets(m_pWorld);
	// The tile meshes placed their faces' instances in the manager's private world while they loaded.
	if (m_pTileSetMapManager)
		m_pTileSetMapManager->UpdateWorldBounds();
	m_pWorld->EnsureBoundsUpToDate(1);
	m_pWorld->UpdateRayTracingEnvironment();

	UpdateDirtyProceduralObjects(this, true);
	UpdateFrameUpdateNodes();
	UpdateActiveEntities();

	// The elements are dropped once they have been read, just as PostSaveMapFile drops them after
	// a save.
	LoadNodeInstanceData();
	DestroyNodeInstanceDataElements();

	PostMapLoadProgress(9, 1.0f);
	TickAllHelpers();

	if (g_pFullFileSystem)
	{
		CUtlBuffer file(0, 0, CUtlBuffer::TEXT_BUFFER);
		// The replacement list is optional: if the file cannot be read, the materials stay as they
		// are.
		if (g_pFullFileSystem->ReadFile("materials/trans.txt", nullptr, file))
			ReplaceMaterialsFromFile(file);
	}
	if (!(m_nFlags & MAPDOC_FLAG_NO_MODEL_STATE_CONVERSION))
		ConvertModelStateEntities();

	// The nodes registered with the physics world while they loaded: their bodies are built before anyone asks.
	if (m_pPhysicsWorld)
		m_pPhysicsWorld->Update();
	// Bounds are brought up to date again because the steps since the first call may have changed
	// nodes. The change lists are cleared after that, so what the load itself recorded is not left
	// behind as pending changes.
	m_pWorld->EnsureBoundsUpToDate(1);
	m_ChangedBoxes.RemoveAll();
	m_BoundsChanges.RemoveAll();
	m_BoundsChangeIndex.RemoveAll();
	m_pWorld->SetLoadingDepth(0);
}

namespace
{
// Puts the nodes into the named set at the top of the manager's tree, found or made.
void AddToTopLevelSet(CSelectionSetManager* manager, const char* name, const CUtlVector<CMapNode*>& nodes)
{
	// An existing set of this name is reused and the nodes are added to its members.
	CMapSelectionSet* set = manager->GetOrCreateSelectionSet(name, manager->GetRootSelectionSet());
	if (!set)
		return;
	CObjectSelectionSet members;
	members.SelectObjects(nodes, SELECTION_MODE_ADD);
	set->AddItemsFromSelection(&members, SELECTION_MODE_ADD, 0);
}
} // namespace

void CMapDoc::CreateHiddenNodeSelectionSets(CMapNode* world)
{
	// A node hidden outside every stored set could never be found again to be shown, and the old automatic hiding
	// is no longer undone by anything: both kinds are gathered into sets of their own, the latter as plain hidden.
	const uint64 start = Plat_GetTicks();
	// Any node may be passed in, since the work starts from its world. Null gives an empty list,
	// and then just the timing is logged.
	CMapWorld* top = world ? world->GetWorldIncludingSelf() : nullptr;
	CUtlVector<CMapWorld*> worlds;
	if (top)
	{
		worlds.AddToTail(top);
		CollectChildWorldsRecursive(top, &worlds);
	}
	for (CMapWorld* each : worlds)
	{
		CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(each);
		auto* root = visibility ? static_cast<CMapRootElement*>(visibility->GetMapRootElement()) : nullptr;
		if (!root)
			continue;
		CSelectionSetManager* manager = root->GetSelectionSetManager();
		// Part of loading the map, not an edit: nothing of it is left to undo.
		CHistory* history = root->GetPrimaryHistory();
		// The history is paused here only if nobody else has paused it, and the end of the loop
		// body lifts only a pause made here.
		const bool pause = history && history->GetPauseFlag() == 0;
		if (pause)
			history->SetPauseFlag(1);
		CUtlVector<CMapNode*> lost;
		CUtlVector<CMapNode*> oldAutoHidden;
		CMapNodeIterator it;
		for (CMapNode* node = each->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
		{
			// Nodes of a nested map belong to that map's manager.
			if (node->GetWorld() != each)
				continue;
			// The flags are read once, before they are rewritten. A node with just the automatic
			// flag therefore goes into the second list alone, although it ends up plainly hidden.
			// A node with both flags and no set goes into both lists.
			const int bits = visibility->GetHiddenFlags(node);
			if ((bits & VISIBILITY_HIDDEN) && !manager->IsObjectInAnySelectionSet(node))
				lost.AddToTail(node);
			if (bits & VISIBILITY_HIDDEN_AUTO)
			{
				visibility->SetHiddenFlags(node, (bits & ~VISIBILITY_HIDDEN_AUTO) | VISIBILITY_HIDDEN);
				oldAutoHidden.AddToTail(node);
			}
		}
		if (lost.Count())
		{
			AddToTopLevelSet(manager, "lost_hidden_nodes", lost);
			// The bits add up over the worlds visited: lost nodes in one and old automatic hiding
			// in another give 3. LoadMap resets the value before a load.
			m_nHiddenConversionFlags |= 1;
		}
		if (oldAutoHidden.Count())
		{
			AddToTopLevelSet(manager, "Old Auto Hidden", oldAutoHidden);
			m_nHiddenConversionFlags |= 2;
		}
		if (pause && history->GetPauseFlag() == 1)
			history->SetPauseFlag(0);
	}
	const uint64 frequency = Plat_CPUTickFrequency();
	// A zero frequency reports 0 seconds instead of dividing by zero.
	const double seconds = frequency ? double(Plat_GetTicks() - start) / double(frequency) : 0.0;
	Log_Msg(GetMapDocLogChannel(), "Took %.3f seconds to create selection set for hidden nodes\n", seconds);
}

void CMapDoc::DestroyNodeInstanceDataElements()
{
	if (!m_pRootElement)
		return;
	for (DmElementHandle_t handle : m_pRootElement->m_NodeInstanceData)
	{
		// Handles whose element no longer exists are skipped, and the list is cleared afterwards
		// so that no destroyed handle stays in it.
		if (g_pDataModel->GetElement(handle))
			g_pDataModel->DestroyElement(handle);
	}
	m_pRootElement->m_NodeInstanceData.RemoveAll();
}

namespace
{
// The assets that the map variables' choices name go into the same table as the nodes' references.
class CVariableAssetRegistrar final : public IMapVariableAssetSink
{
public:
	explicit CVariableAssetRegistrar(IMapResourceRegistrationTable* table) : m_pTable(table) {}
	void OnAssetReference(const CResourceNameTyped& name, int32 kind) override { m_pTable->RegisterResource(kind, name); }

private:
	// Not owned: the table must outlive the registrar, as both are locals of WriteAssetReferences.
	IMapResourceRegistrationTable* m_pTable;
};
} // namespace

void CMapDoc::WriteAssetReferences()
{
	CMapResourceRegistrationTable table(0);
	MapAssetReferenceList_t list;
	list.m_pTable = &table;
	// The walk below starts beneath the world, so the world's own references are collected
	// separately. The caller has to make sure that there is a world.
	m_pWorld->CollectAssetReferences(&list);
	CMapNodeIterator it;
	for (CMapNode* n = m_pWorld->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
		n->CollectAssetReferences(&list);
	if (const CMapVariableSet* variables = GetMapVariableSet(m_pRootElement))
	{
		CVariableAssetRegistrar registrar(&table);
		variables->CollectAssetReferences(&registrar);
	}
	WriteMapAssetReferences(m_pRootElement, table);
}

// Puts the document into the form that gets written, and PostSaveMapFile undoes the temporary
// parts. The hook runs last, so it sees the root with the stamps, stored sets and asset references
// in place.
void CMapDoc::PreSaveMapFile(bool flag)
{
	if (!m_pRootElement)
		return;
	// Through the attributes: a stamp set on the member alone would count as never set and not be written.
	m_pRootElement->CDmElement::SetValue<int>("editorversion", 400);
	m_pRootElement->CDmElement::SetValue<int>("editorbuild", GetBuildNumber());
	SaveNodeInstanceData(flag ? 1 : 0);
	if (m_pWorld)
	{
		m_pWorld->PreSaveToFile();
		WriteAssetReferences();
	}
	// PostSaveMapFile looks up the same key, so the two spellings must stay identical. If the
	// lookup or the cast gives null, the step is skipped.
	if (auto* visibility = dynamic_cast<CMapNode*>(m_pRootElement->GetElementOf("visbility")))
		visibility->PreSaveToFile();
	if (CMapSelectionSet* sets = m_pRootElement->GetRootSelectionSet())
		sets->WriteStoredData();
	if (m_pfnPreSaveHook)
		m_pfnPreSaveHook(m_pRootElement, m_pPreSaveHookContext);
}

// Counterpart of PreSaveMapFile, to be called once the file has been written: the stored set data
// and the instance data elements are needed until then and are dropped here.
void CMapDoc::PostSaveMapFile()
{
	if (m_pRootElement)
	{
		if (CMapSelectionSet* sets = m_pRootElement->GetRootSelectionSet())
			sets->DiscardStoredData();
		if (auto* visibility = dynamic_cast<CMapNode*>(m_pRootElement->GetElementOf("visbility")))
			visibility->PostSaveToFile();
	}
	if (m_pWorld)
		m_pWorld->PostSaveToFile();
	DestroyNodeInstanceDataElements();
}
