// Putting nodes into the document, taking them out and copying them.
#include <mapdoclib/document/mapdoc.h>

#include "mapdocunloadsweep.h"
#include "noderootelement.h"

#include <datamodel/datamodel.h>
#include <gamedata/gamedataclass.h>
#include <mapdoclib/document/dravikclipboard.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdocevents.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/selection/autovisgroups.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/profscope.h>
#include <plinth0/strtools_text.h>

#include <cstring>

namespace
{
// A prefab's own map file is saved in the map format's default encoding: a text copy costs several times the
// binary one in time and memory; a caller that wants another encoding saves the file again.
constexpr int kPrefabMapEncoding = 0;

// The nodes whose removal is under way on this thread, innermost on top, each with the parent it had when its removal
// began (the subtree is out of the tree while it is unregistered). Frames live on the stack of RemoveObject and only
// a plain pointer is thread-local: a document destroyed at exit, after the thread's own objects, still removes nodes.
struct RemovingNode_t
{
	CMapNode* m_pNode;
	CMapNode* m_pFormerParent;
	RemovingNode_t* m_pOuter;
};
thread_local RemovingNode_t* t_pRemovingTop = nullptr;

// The unloads under way on this thread, innermost on top; as above, only a plain pointer is thread-local.
thread_local CMapDocUnloadSweep* t_pUnloadSweepTop = nullptr;

bool IsBeingRemoved(const CMapNode* node)
{
	for (const RemovingNode_t* removing = t_pRemovingTop; removing; removing = removing->m_pOuter)
	{
		if (removing->m_pNode == node)
			return true;
	}
	return false;
}

// Whether a node being unregistered lies inside the target: below it still, or below it until the innermost removal
// under way (whose subtree holds the node) took that subtree out.
bool LiesInside(const CMapNode* node, const CMapNode* target)
{
	if (node->IsDescendantOf(target))
		return true;
	const CMapNode* formerParent = t_pRemovingTop ? t_pRemovingTop->m_pFormerParent : nullptr;
	return formerParent && (formerParent == target || formerParent->IsDescendantOf(target));
}

// The clone context of a running CloneObjects, known to its hooks through the clone map they are given. Copies nest
// (a hook may copy again), so the contexts of this thread form a stack, innermost on top.
struct CloneModeFrame_t
{
	const MapNodeCloneMap_t* m_pCloneMap = nullptr;
	int m_nMode = 0;
	CloneModeFrame_t* m_pOuter = nullptr;
};
thread_local CloneModeFrame_t* t_pCloneModeTop = nullptr;

class CCloneModeScope
{
public:
	CCloneModeScope(const MapNodeCloneMap_t* cloneMap, int mode) : m_Frame{cloneMap, mode, t_pCloneModeTop}
	{
		t_pCloneModeTop = &m_Frame;
	}
	~CCloneModeScope() { t_pCloneModeTop = m_Frame.m_pOuter; }
	CCloneModeScope(const CCloneModeScope&) = delete;
	CCloneModeScope& operator=(const CCloneModeScope&) = delete;

private:
	CloneModeFrame_t m_Frame;
};

// Whether an ordinary instance other than the one given shows the target. An instance is on a target's list once at
// most, so two ordinary ones settle it from the counts; the list is walked only when one is left, which may be this.
bool IsShownByAnotherInstance(const CMapNode* target, const CMapNode* instance)
{
	const int32 ordinary = CMapNode::GetTargetCount(target, 0);
	if (ordinary != 1)
		return ordinary > 1;
	CUtlVector<CMapNode*> showing;
	CMapNode::GetTargetingNodes(target, &showing);
	for (CMapNode* other : showing)
	{
		auto* otherInstance = dynamic_cast<CMapInstance*>(other);
		if (other != instance && otherInstance && !otherInstance->IsProxyInstance())
			return true;
	}
	return false;
}

// Game-data class type 5: a solid class, whose entity goes when its last mesh goes.
bool IsSolidClassEntity(const CMapNode* node)
{
	auto* entity = dynamic_cast<const CMapGameDataNode*>(node);
	if (!entity || node->IsWorld())
		return false;
	CEditorGameConfig* config = GetActiveGameConfig();
	const CGameDataClass* gameClass =
		config ? config->FindClass(entity->GetClassName()) : nullptr;
	return gameClass && gameClass->GetClassType() == GDCT_SOLIDCLASS;
}

CSelectionSetManager* SelectionSetManagerOf(CMapNode* node)
{
	CMapRootElement* root = RootElementOfNodesMap(node);
	return root ? root->GetSelectionSetManager() : nullptr;
}

// Copies stand in the stored selection sets their input nodes stand in. A copy in another map gets the same-named
// chain of sets there (found or made), and its input's hidden state with it.
void CopySelectionSetMembership(const CUtlVector<CMapNode*>& inputs, const CUtlVector<CMapNode*>& copies)
{
	for (int i = 0; i < inputs.Count(); ++i)
	{
		CMapNode* input = inputs[i];
		CMapNode* copy = copies[i];
		CSelectionSetManager* from = SelectionSetManagerOf(input);
		CSelectionSetManager* to = SelectionSetManagerOf(copy);
		if (!from || !to)
			continue;
		CUtlVector<CMapSelectionSet*> sets;
		from->CollectSetsContainingObject(input, &sets);
		if (from == to)
		{
			for (CMapSelectionSet* set : sets)
				set->AddClonedItemsFrom(set, input, copy);
		}
		else
		{
			CMapSelectionSet* fromRoot = from->GetRootSelectionSet();
			CMapSelectionSet* toRoot = to->GetRootSelectionSet();
			for (CMapSelectionSet* set : sets)
			{
				CUtlVector<CMapSelectionSet*> chain;
				for (CMapSelectionSet* s = set; s && s != fromRoot; s = s->GetParentSet())
					chain.AddToHead(s);
				CMapSelectionSet* place = toRoot;
				for (CMapSelectionSet* link : chain)
				{
					if (!place)
						break;
					place = to->GetOrCreateSelectionSet(link->GetName(), place);
				}
				if (place && place != toRoot)
					place->AddClonedItemsFrom(set, input, copy);
			}
		}
		if (!to->IsObjectInAnySelectionSet(copy))
			continue;
		CVisibilityMgr* fromVisibility = CVisibilityMgr::GetForWorld(input->GetWorld());
		CVisibilityMgr* toVisibility = CVisibilityMgr::GetForWorld(copy->GetWorld());
		if (!fromVisibility || !toVisibility)
			continue;
		const bool hidden = (fromVisibility->GetHiddenFlags(input) & 1) != 0;
		// A copy that is as it should be gets no entry: an entry of bits 0 would be saved for nothing.
		if (hidden != ((toVisibility->GetHiddenFlags(copy) & 1) != 0))
			toVisibility->ModifyHiddenFlags(copy, 1, !hidden);
	}
}
} // namespace

void CMapDoc::AttachToParent(CMapNode* node, CMapNode* parent)
{
	if (node->GetParent())
		return;
	CMapNode* target = parent ? parent : GetDefaultParent();
	if (!target)
		return;
	target->AddChild(node);
	if (node->GetSelectionState() == 0 && target->GetSelectionState() != 0)
		node->SetSelected(target->GetSelectionState());
}

void CMapDoc::RegisterNode(CMapNode* node)
{
	node->RegisterRenderables(this);
	UpdateAutoVisGroupsForNode(node);
	RefreshNodeState(node);
}

void CMapDoc::RegisterNodeRecursive(CMapNode* node)
{
	RegisterNode(node);
	m_pAutoVisGroups->UpdateNodeGroups(node);
	CMapNodeIterator it;
	for (CMapNode* n = node->FirstDescendant(it); n; n = CMapNode::NextDescendant(it))
	{
		RegisterNode(n);
		m_pAutoVisGroups->UpdateNodeGroups(n);
	}
}

void CMapDoc::PostAddEvents(CMapNode* node)
{
	CMapWorld* world = node->GetWorld();
	if (world && world->GetLoadingDepth() != 0)
		return;
	EventObjectAddedToDocument_t added;
	added.m_pWorld = world;
	added.m_pNode = node;
	PostEvent(added);
	PostEvent(EventDocumentAssetReferencesChanged_t{});
}

void CMapDoc::AddObject(CMapNode* node, CMapNode* parent)
{
	if (!node)
		return;
	AttachToParent(node, parent);
	RegisterNodeRecursive(node);
	node->EnsureBoundsUpToDate(2);
	PostAddEvents(node);
}

void CMapDoc::AddObjectDuringLoad(CMapNode* node, CMapNode* parent)
{
	if (!node)
		return;
	const int depth = m_pWorld ? m_pWorld->GetLoadingDepth() : 0;
	SetWorldLoadDepth(depth + 1);
	AddObject(node, parent);
	SetWorldLoadDepth(depth);
	if (depth == 0)
		RunDeferredPostLoadSteps();
}

void CMapDoc::UnregisterNodeRecursive(CMapNode* node, int flags)
{
	CUtlVector<CMapNode*> children;
	node->GetChildren(&children);
	for (CMapNode* child : children)
	{
		if (child)
			UnregisterNodeRecursive(child, flags);
	}

	node->UnregisterRenderables(this);
	m_pSelection->ForgetNode(node);
	// The stored selection sets hold node pointers too: a node leaving the document leaves them, or a set would keep
	// the pointer of a destroyed node.
	if (CSelectionSetManager* manager = m_pRootElement ? m_pRootElement->GetSelectionSetManager() : nullptr)
		manager->PurgeObjectFromAllSets(node);
	m_pAutoVisGroups->RemoveNodeFromGroups(node);
	if (node->AsMapEntity() || dynamic_cast<CMapEntityIONode*>(node))
		OnActiveEntityRemoved(node);
	m_FrameUpdateNodes.Remove(node);
	if (node->GetProceduralState() != 0)
	{
		// Every pass's queue: the pass the node answers now need not be the one it was queued under.
		for (CMapNodeQueue& queue : m_DirtyProcedural)
			queue.Remove(node);
		node->SetProceduralState(0);
	}
	m_StateRefreshQueue.Remove(node);
	m_DeferredPostLoad.Remove(node);
	// A change waiting in an open visibility batch is no news of a node that is gone (and may be destroyed).
	m_ShownSet.Remove(node);
	m_HiddenSet.Remove(node);
	if (m_pDetailPropObjects)
		m_pDetailPropObjects->RemoveObject(node);
	// Entries keep node pointers: whatever leaves the document leaves its physics world too.
	RemoveNodePhysics(node);
	RemoveNotifyRecordsOf(node);
	// Added again, the node gets its stored records again.
	if (m_pNodeInstanceData)
		m_pNodeInstanceData->ForgetNode(node);

	auto* instance = dynamic_cast<CMapInstance*>(node);
	if (instance && !instance->IsProxyInstance())
	{
		// The link is already gone with the instance's unregistration; its kept reference names the target.
		CMapNode* target = instance->GetTargetNode(1);
		// A target that holds the instance, or that is being removed already, goes on its own: a map that shows
		// itself must not remove its target again and again.
		if (target && !target->IsWorld() && !IsShownByAnotherInstance(target, node) && !LiesInside(node, target) &&
			!IsBeingRemoved(target))
		{
			if (CDravikClipboard* clipboard = GetDravikClipboard())
				clipboard->OnDocumentNodeRemoved(target);
			int targetFlags = flags;
			if (target->IsKindOfMapClass("CMapPrefab"))
				targetFlags = (flags & ~MAPDOC_REMOVE_RECORD_UNDO) | MAPDOC_REMOVE_KEEP_ELEMENT;
			RemoveObject(target, targetFlags);
		}
	}
}

CMapDocUnloadSweep::CMapDocUnloadSweep(const CMapDoc* doc) : m_pDoc(doc), m_pOuter(t_pUnloadSweepTop)
{
	t_pUnloadSweepTop = this;
}

CMapDocUnloadSweep::~CMapDocUnloadSweep()
{
	t_pUnloadSweepTop = m_pOuter;
}

bool CMapDocUnloadSweep::Admit(const CMapDoc* doc, const CMapNode* node)
{
	for (CMapDocUnloadSweep* sweep = t_pUnloadSweepTop; sweep; sweep = sweep->m_pOuter)
	{
		if (sweep->m_pDoc == doc)
			return sweep->m_Removed.insert(node).second;
	}
	return true;
}

void CMapDoc::RemoveObject(CMapNode* node, int flags)
{
	if (!node)
		return;
	if (m_pPendingRemovals)
	{
		m_pPendingRemovals->AddToTail(PendingRemoval_t{node, flags});
		return;
	}
	CMapNode* parent = node->GetParent();
	CMapWorld* world = node->GetWorld();
	if (!parent || !world)
		return;
	if (!CMapDocUnloadSweep::Admit(this, node))
		return;

	bool historyKeeps = false;
	if (flags & MAPDOC_REMOVE_RECORD_UNDO)
	{
		CHistory* history = GetActiveHistory();
		// Undoing the removal restores the hidden states the node's map had when it went.
		if (CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(world))
			history->MarkModified(visibility, 0);
		// 1 and 2 both mean the history keeps the node: destroying it on 2 would leave the history a dangling node.
		historyKeeps = history->AddUndoElement(node) != 0;
	}

	CUtlVector<PendingRemoval_t> queue;
	queue.EnsureCapacity(32);
	m_pPendingRemovals = &queue;
	RemovingNode_t removing{node, parent, t_pRemovingTop};
	t_pRemovingTop = &removing;

	if (!(flags & MAPDOC_REMOVE_KEEP_ATTACHED))
		parent->RemoveChild(node, true);

	CMapNode* emptyParent = nullptr;
	if (flags & MAPDOC_REMOVE_EMPTY_PARENT)
	{
		if (!parent->IsGroup() || CMapNode::HasTargetReferences(parent, 0))
		{
			if (IsSolidClassEntity(parent) && parent->GetChildCount() == 0)
				emptyParent = parent;
		}
		else if (parent->GetChildCount() == 0)
			emptyParent = parent;
	}

	RefreshSelectionAfterRemoval();
	UnregisterNodeRecursive(node, flags);

	m_pPendingRemovals = nullptr;
	// Compaction in one pass: nulls go, and the first request of each node is kept, in queue order. Every queued
	// node is alive when the queue closes, but one removal can destroy the node of a later one (a target inside
	// another target goes with it), so each is held by its handle and looked up again when its turn comes.
	struct QueuedRemoval_t
	{
		DmElementHandle_t m_hNode;
		int m_nFlags;
	};
	CUtlVector<QueuedRemoval_t> removals;
	removals.EnsureCapacity(queue.Count());
	CUtlHashMap<CMapNode*, int> seen;
	seen.Reserve(queue.Count());
	for (const PendingRemoval_t& entry : queue)
	{
		if (!entry.m_pNode)
			continue;
		bool inserted = false;
		seen.Insert(entry.m_pNode, 0, &inserted);
		if (inserted)
			removals.AddToTail(QueuedRemoval_t{entry.m_pNode->GetHandle(), entry.m_nFlags});
	}
	for (const QueuedRemoval_t& removal : removals)
	{
		CMapNode* queued = g_pDataModel->GetElement<CMapNode>(removal.m_hNode);
		if (queued && queued->GetMapDoc(true))
			RemoveObject(queued, removal.m_nFlags);
	}

	RefreshSelectionAfterRemoval();
	if (emptyParent)
		RemoveObject(emptyParent, flags);
	RefreshSelectionAfterRemoval();
	// Removals nest, so this one is the innermost.
	t_pRemovingTop = removing.m_pOuter;

	if (!(flags & MAPDOC_REMOVE_NO_EVENTS))
	{
		EventObjectRemovedFromDocument_t removed;
		removed.m_pWorld = world;
		removed.m_pNode = node;
		PostEvent(removed);
		PostEvent(EventDocumentAssetReferencesChanged_t{});
	}

	if (!historyKeeps && !(flags & (MAPDOC_REMOVE_KEEP_ATTACHED | MAPDOC_REMOVE_KEEP_ELEMENT)))
		g_pDataModel->DestroyElement(node->GetHandle());
}

void CMapDoc::RefreshSelectionAfterRemoval()
{
	// Each removal takes its node and subtree out of the selection itself; the sweep for items made invalid by it
	// looks at every selected item, so a list of removals runs it once at the end instead of after every node.
	if (!m_nSelectionRefreshDeferral)
		m_pSelection->RemoveInvalidItemsFromAllSets();
}

void CMapDoc::RemoveObjects(const CUtlVector<CMapNode*>& nodes)
{
	// One change batch of the selection for the whole list: its bounds and notices follow the last removal, not each.
	ISelectionSet* batch = m_pSelection->GetCurrentSelectionSet();
	if (batch)
		batch->AddRef();
	// The list is held by handle: a node it names may go with an earlier one (a child with its parent, a target with
	// its instance), and its element with it.
	CUtlVector<DmElementHandle_t> handles;
	handles.EnsureCapacity(nodes.Count());
	for (CMapNode* node : nodes)
		handles.AddToTail(node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID);
	++m_nSelectionRefreshDeferral;
	for (const DmElementHandle_t handle : handles)
	{
		if (CMapNode* node = handle != DMELEMENT_HANDLE_INVALID ? g_pDataModel->GetElement<CMapNode>(handle) : nullptr)
			RemoveObject(node, MAPDOC_REMOVE_DEFAULT);
	}
	--m_nSelectionRefreshDeferral;
	RefreshSelectionAfterRemoval();
	if (batch)
		batch->Release();
}

void CMapDoc::ReparentNodes(const CUtlVector<CMapNode*>& nodes, CMapNode* newParent)
{
	if (!nodes.Count() || !newParent)
		return;
	GetActiveHistory()->MarkModifiedList(nodes, 0);
	CUtlVector<CMapNode*> oldParents;
	for (CMapNode* node : nodes)
	{
		if (!node || node->GetParent() == newParent)
			continue;
		if (CMapNode* old = node->GetParent())
		{
			if (oldParents.Find(old) < 0)
				oldParents.AddToTail(old);
		}
		newParent->AddChild(node);
	}
	for (CMapNode* old : oldParents)
	{
		if (IsSolidClassEntity(old) && old->GetChildCount() == 0)
			RemoveObject(old, MAPDOC_REMOVE_DEFAULT);
	}
}

void CMapDoc::CloneInstanceTargets(CMapDoc* doc, const CUtlVector<CMapNode*>& inputs,
	const CUtlVector<CMapNode*>& copies)
{
	MapNodeCloneMap_t memo;
	for (int i = 0; i < inputs.Count(); ++i)
	{
		auto* input = dynamic_cast<CMapInstance*>(inputs[i]);
		auto* copy = dynamic_cast<CMapInstance*>(copies[i]);
		if (!input || !copy)
			continue;
		CMapNode* target = input->GetTargetNode(0);
		if (!target)
		{
			copy->SetTarget(nullptr);
			continue;
		}
		if (target->IsWorld())
			continue;
		const int found = memo.Find(target);
		CMapNode* targetCopy = found >= 0 ? memo.Element(found) : nullptr;
		if (found < 0)
		{
			targetCopy = CMapNode::CloneRecursive(target, 0, nullptr, nullptr, nullptr);
			memo.Insert(target, targetCopy);
			if (targetCopy)
				doc->AddObject(targetCopy, nullptr);
		}
		if (targetCopy)
			copy->SetTarget(targetCopy);
	}
}

void CMapDoc::CloneObjects(CMapDoc* doc, const CUtlVector<CMapNode*>& inputNodes, int flags, CMapNode* parent,
	CMapNode* pathOwner, CUtlVector<CMapNode*>* outCopies, void* /*reserved*/)
{
	ZPROF_SCOPE("CloneObjects");
	CUtlVector<CMapNode*> inputs;
	int children = 0;
	for (CMapNode* node : inputNodes)
	{
		if (node && node->SupportsCloning())
		{
			inputs.AddToTail(node);
			children += node->GetChildCount();
		}
	}
	const int size = inputs.Count() ? (8 * children + 4 * inputs.Count()) / 3 : 0;
	MapNodeCloneMap_t nodeMap;
	MapNodeIdMap_t idMap;
	MapNodeReferenceIdMap_t referenceMap;
	if (size)
	{
		nodeMap.Reserve(size);
		idMap.Reserve(size);
		referenceMap.Reserve(size);
	}

	// Bit 0x1 of CloneRecursive leaves hidden nodes out: copying hidden nodes too clears it.
	const int recursiveFlags = (flags & MAPDOC_CLONE_HIDDEN) ? 0 : 0x1;
	// Both hook passes below see the mode through the map they are given.
	const CCloneModeScope cloneMode(&nodeMap, (flags & MAPDOC_CLONE_COPY_OF_SELECTION) ? 1 : 0);
	CUtlVector<CMapNode*> copies;
	for (CMapNode* input : inputs)
		copies.AddToTail(CMapNode::CloneRecursive(input, recursiveFlags, &idMap, &referenceMap, &nodeMap));
	if (parent && doc)
	{
		CMapWorld* parentWorld = parent->GetWorldIncludingSelf();
		if (parentWorld != doc->m_pWorld)
			CloneInstanceTargets(doc, inputs, copies);
	}

	for (int i = inputs.Count() - 1; i >= 0; --i)
	{
		if (!copies[i])
		{
			inputs.FastRemove(i);
			copies.FastRemove(i);
		}
	}

	for (int i = 0; i < inputs.Count(); ++i)
		inputs[i]->PostClone(copies[i], parent ? parent : inputs[i]->GetParent(), &nodeMap);

	// The node-id remaps that copied navigation nodes ask for over the copies run together once every copy is in.
	CMapEntity::CNodeDestRemapBatch nodeDestRemaps(&copies);
	for (int i = 0; i < inputs.Count(); ++i)
	{
		CMapNode* input = inputs[i];
		CMapNode* copy = copies[i];
		if (doc)
		{
			if (!copy->GetParent())
			{
				CMapNode* target = parent ? parent : input->GetParent();
				doc->AttachToParent(copy, target);
			}
			doc->RegisterNodeRecursive(copy);
			copy->EnsureBoundsUpToDate(2);
			doc->PostAddEvents(copy);
		}
		input->OnClone(copy, &copies, &nodeMap);
		GetActiveHistory()->MarkCreated(copy, 1);
		if (idMap.Find(input->GetNodeID()) < 0)
			idMap.Insert(input->GetNodeID(), copy);
	}
	nodeDestRemaps.Close();

	for (CMapNode* copy : copies)
		copy->RemapNodeReferencesInSubtree(0, &idMap, &referenceMap);

	// Copied out of an instance: each copy stands for its input node at the place the path owner showed it, so it
	// keeps that node's id and its helpers take what the input's helpers keep for that place (material remaps).
	if (pathOwner)
	{
		CMapNodeIdPath ownerPath;
		pathOwner->GetNodeIDPath(CMapInstancePath(), &ownerPath);
		for (int i = 0; i < inputs.Count(); ++i)
		{
			const int32 originalId = inputs[i]->GetCopiedFromNodeID();
			copies[i]->SetCopiedFromNodeID(originalId);
			CMapNodeIdPath place;
			CMapNodeIdPath::CopyAndAppend(&place, ownerPath, originalId);
			copies[i]->OnMaterialReplaced(inputs[i], place);
		}
	}

	if (flags & MAPDOC_CLONE_SELECTION_SETS)
		CopySelectionSetMembership(inputs, copies);
	if ((flags & MAPDOC_CLONE_SELECT) && doc)
		doc->m_pSelection->SelectNodes(&copies, SELECTION_MODE_REPLACE, false);
	if (outCopies)
		outCopies->AddVectorToTail(copies);
}

int CMapDoc::GetCloneMode(const MapNodeCloneMap_t* cloneMap)
{
	if (!cloneMap)
		return 0;
	for (const CloneModeFrame_t* frame = t_pCloneModeTop; frame; frame = frame->m_pOuter)
	{
		if (frame->m_pCloneMap == cloneMap)
			return frame->m_nMode;
	}
	return 0;
}

CMapPrefab* CMapDoc::CreatePrefab(const char* path)
{
	auto* prefab = g_pDataModel->GetElement<CMapPrefab>(g_pDataModel->CreateElement("CMapPrefab", "", GetFileId()));
	if (!prefab)
		return nullptr;
	prefab->SetTargetMapPath(path);
	AddObject(prefab, nullptr);
	return prefab;
}

CMapPrefab* CMapDoc::CreateNewPrefab(const char* path, CMapNode* parent)
{
	auto* prefab = g_pDataModel->GetElement<CMapPrefab>(g_pDataModel->CreateElement("CMapPrefab", "", GetFileId()));
	if (!prefab)
		return nullptr;
	AttachToParent(prefab, parent);
	RegisterNodeRecursive(prefab);
	prefab->EnsureBoundsUpToDate(2);
	PostAddEvents(prefab);
	auto* referrer = dynamic_cast<IMapFileReference*>(static_cast<CMapNode*>(prefab));
	if (!referrer || !GetMapFileManager().CreateNewMapFile(referrer, path))
	{
		// Not yet recorded as created: the history would keep a node that is destroyed here. Those told of its
		// arrival are told of its going.
		RemoveObject(prefab, 0);
		return nullptr;
	}
	GetActiveHistory()->MarkCreated(prefab, 0);
	GetMapFileManager().SaveMapFile(referrer, kPrefabMapEncoding, nullptr, false);
	prefab->SetTargetMapPath(path);
	return prefab;
}

CMapPrefab* CMapDoc::CreatePrefabFromNodes(const char* path, const CUtlVector<CMapNode*>& nodes, bool centreOnNodes)
{
	if (!nodes.Count())
		return nullptr;
	CMapPrefab* prefab = CreateNewPrefab(path, nullptr);
	if (!prefab)
		return nullptr;
	Vector centre(0.0f, 0.0f, 0.0f);
	if (centreOnNodes)
	{
		for (CMapNode* node : nodes)
			centre += node->GetOriginValue();
		centre = centre * (1.0f / float(nodes.Count()));
	}
	prefab->SetOrigin(centre);
	BeginInstanceTargetChangeBatch();
	if (CMapWorld* target = prefab->GetTargetWorld())
	{
		CHistory* history = GetActiveHistory();
		const bool paused = history->GetPauseFlag() == 0;
		if (paused)
			history->SetPauseFlag(1);
		CUtlVector<CMapNode*> copies;
		CloneObjects(this, nodes, MAPDOC_CLONE_SELECTION_SETS, target, nullptr, &copies);
		// The copies' keys and connections stay in the document's file unless they move: the prefab's map would
		// be saved without them.
		for (CMapNode* copy : copies)
		{
			copy->SetOrigin(copy->GetOriginValue() - centre);
			MoveOwnedElementsToFile(copy, DMFILEID_INVALID, target->GetFileId());
		}
		if (paused && history->GetPauseFlag() == 1)
			history->SetPauseFlag(0);
	}
	RemoveObjects(nodes);
	SelectNode(prefab, 1, 0);
	if (auto* referrer = dynamic_cast<IMapFileReference*>(static_cast<CMapNode*>(prefab)))
		GetMapFileManager().SaveMapFile(referrer, kPrefabMapEncoding, nullptr, false);
	EndInstanceTargetChangeBatch();
	m_pSelection->RemoveInvalidItemsFromAllSets();
	return prefab;
}

void CMapDoc::CollectNodesOfClass(const CMapNode* root, const char* className, int filterFlags,
	CUtlVector<CMapNode*>* out)
{
	if (!root || !out)
		return;
	CUtlVector<CMapNode*> scratch;
	scratch.EnsureCapacity(512);
	root->CollectDescendants(&scratch, className, filterFlags, MAPNODE_ORDER_PARENT_FIRST);
	out->AddVectorToTail(scratch);
}

void CMapDoc::CompactNodeList(CUtlVector<CMapNode*>& nodes, int flags)
{
	CUtlVector<CMapNode*> kept;
	kept.EnsureCapacity(nodes.Count());
	CUtlHashMap<CMapNode*, int> seen;
	for (CMapNode* node : nodes)
	{
		if (!node)
		{
			if (!(flags & 1))
				kept.AddToTail(node);
			continue;
		}
		if ((flags & 4) && node->IsDeleted())
			continue;
		if (flags & 2)
		{
			bool inserted = false;
			seen.Insert(node, 0, &inserted);
			if (!inserted)
				continue;
		}
		kept.AddToTail(node);
	}
	nodes.Swap(kept);
}

CMapNode* CMapDoc::FindOutermostInstanceScope(CMapNode* node) const
{
	CMapNode* last = node;
	for (CMapNode* n = node ? node->GetWorldIncludingSelf() : nullptr; n; n = n->GetWorld())
	{
		last = n;
		CUtlVector<CMapNode*> referencing;
		CMapNode::GetTargetingNodes(n, &referencing);
		bool stop = false;
		for (CMapNode* r : referencing)
		{
			auto* instance = dynamic_cast<CMapInstance*>(r);
			stop = stop || (instance && instance->StopsScopeSearch());
		}
		if (stop)
			break;
	}
	return last;
}

void CMapDoc::CollectNamedEntities(CMapNode* node, const char* name, bool visibleOnly,
	CUtlVector<CMapEntityIONode*>* out)
{
	if (!m_pWorld || !out)
		return;
	CMapNode* scope = FindOutermostInstanceScope(node ? node : m_pWorld);
	CUtlVector<CMapWorld*> worlds;
	worlds.AddToTail(m_pWorld);
	for (int i = 0; i < worlds.Count(); ++i)
	{
		for (CMapWorld* child : worlds[i]->GetChildWorlds())
			worlds.AddToTail(child);
	}
	for (CMapWorld* world : worlds)
	{
		if (world->IsManagedWorld() || (visibleOnly && !world->IsVisible()))
			continue;
		const bool ownScope = world == scope;
		for (CMapEntityIONode* entity : world->GetEntityList())
		{
			if (visibleOnly && !entity->IsVisible())
				continue;
			const char* target = entity->GetTargetName();
			if (name && (!target || Z_stricmp_fast(target, name) != 0))
				continue;
			if (!ownScope && (!target || !*target))
				continue;
			out->AddToTail(entity);
		}
	}
}
