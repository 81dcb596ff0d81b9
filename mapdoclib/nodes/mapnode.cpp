// The node itself: construction and destruction parts, the tree and its notifications, naming, visibility, change
// notification and the node event gate.
#include <mapdoclib/nodes/mapnode.h>

#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/extravertexdata.h>

#include "typecacheddowncast.h"
#include "childslotindex.h"
#include "pointerslotindex.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapnodeevents.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapnodereference.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/selection/selection.h>
#include <mathlib/vmatrix.h>
#include <plinth0/uniformrandomstream.h>
#include <toolutils2/undohistory.h>
#include <toolrenderutils/bonepose.h>

#include <cstddef>
#include <cstring>
#include <typeinfo>
#include <unordered_set>

IMPLEMENT_ELEMENT_FACTORY_LIST(MapNode, CMapNode, CMapPoint, 0)

bool MapClassNameEquals(const char* a, const char* b)
{
	return a && b && std::strcmp(a, b) == 0;
}

CMapNode::~CMapNode()
{
	// Queued notifications outlive the node: they only lose their node.
	while (m_pNotifyRecords)
		UnlinkNotifyRecord(m_pNotifyRecords);
	delete m_pMarkupAttributes;
	m_pMarkupAttributes = nullptr;
	DropChildIdIndex();
	DropChildSlotIndex(this);
	m_pParticleSnapshot = nullptr;
	m_nParticleSnapshotUseCount = 0;
	m_hHistoryPin = DMELEMENT_HANDLE_INVALID;
	m_nHistoryPinCount = 0;
	// Dependents unlink themselves from their targets as the block vector's references are destroyed.
	ClearDependentEntries();
	m_NodeReferences.RemoveAll();
	FreePointerSlots(m_pNodeReferenceSlots);
	m_Referencers.RemoveAll();
	FreePointerSlots(m_pReferencerSlots);
	m_SavedChildren.RemoveAll();
	m_Renderable.Unbind();
	delete m_pBonePose;
	m_pBonePose = nullptr;
	for (CBaseHelper* helper : m_Helpers)
		delete helper;
	m_Helpers.RemoveAll();
	m_WeakReferences.ClearAll();
}

// Construction and destruction ----------------------------------------------------------------------------------------

void CMapNode::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
}

void CMapNode::OnDestruction()
{
	DestructNodeAttributes();
}

void CMapNode::ConstructNodeAttributes()
{
	m_nBoundsState = MAPNODE_BOUNDS_CLEAN;
	m_pParent = nullptr;
	m_nProceduralUpdateQueued = 0;
	m_nDetailLevel = 0;
	m_bHighlight = false;
	m_bSecondHighlight = false;
	m_nTransformMode = 0;
	m_bVisible = true;
	m_bEffectiveVisibility = true;
	m_bContributesToRayTracing = true;
	m_bRenderSuspended = false;

	// Every node made (and every node a file reads) adds these: their names are interned once.
	static const CUtlSymbolLarge s_Names[5] = {g_pDataModel->GetSymbol("nodeID"), g_pDataModel->GetSymbol("referenceID"),
		g_pDataModel->GetSymbol("children"), g_pDataModel->GetSymbol("variableTargetKeys"),
		g_pDataModel->GetSymbol("variableNames")};
	// The id tells its node of every write (an undo's too), so lookups by id see the change.
	m_pNodeIdAttribute = AddExternalAttribute(s_Names[0], AT_INT, &m_nNodeID);
	if (m_pNodeIdAttribute)
		m_pNodeIdAttribute->AddFlag(FATTRIB_USERDEFINED | FATTRIB_HAS_CALLBACK);
	m_nNodeID = 0;
	m_pReferenceIdAttribute = AddExternalAttribute(s_Names[1], AT_UINT64, &m_nReferenceID);
	if (m_pReferenceIdAttribute)
		m_pReferenceIdAttribute->AddFlag(FATTRIB_USERDEFINED);
	m_pChildrenAttribute = AddExternalAttribute(s_Names[2], AT_ELEMENT_ARRAY, &m_Children);
	if (m_pChildrenAttribute)
	{
		m_pChildrenAttribute->SetElementTypeSymbol(CMapNode::GetStaticTypeSymbol());
		m_pChildrenAttribute->AddFlag(FATTRIB_USERDEFINED | FATTRIB_NEVERCOPY);
	}

	m_nRandomSeed = RandomInt(0, 2147483647);
	m_bEditorOnly = false;
	m_bForceHidden = false;
	m_bTransformLocked = false;

	if (CDmAttribute* keys = AddExternalAttribute(s_Names[3], AT_STRING_ARRAY, &m_VariableTargetKeys))
		keys->AddFlag(FATTRIB_USERDEFINED);
	if (CDmAttribute* names = AddExternalAttribute(s_Names[4], AT_STRING_ARRAY, &m_VariableNames))
		names->AddFlag(FATTRIB_USERDEFINED);

	m_bExcludedFromHistory = false;
	m_nCopiedFromNodeID = -1;
	m_nCollapsedInstanceNodeID = -1;
	ClearDependentEntries();
	m_nHistoryPinCount = 0;
	m_nTargetCountOrdinary = -1;
	m_nTargetCountProxy = -1;
	delete m_pBonePose;
	m_pBonePose = nullptr;
	m_pParticleSnapshot = nullptr;
	m_nParticleSnapshotUseCount = 0;
	m_nLoadPhase = 0;
	m_bAttributeChanging = false;
}

void CMapNode::DestructNodeAttributes()
{
	// Every node class's destruction comes here. Records of a history that still name the node (a creation, a change)
	// would outlive it: they are dropped. A history destroying a node it owns lets go of it first, so this costs nothing
	// on that road.
	if (m_nHistoryPinCount > 0)
		CUndoHistory::ForgetDestroyedObject(this);
	// The world's indexes would otherwise keep answering the freed node. Only the node itself leaves: the nodes below
	// it leave as each is destroyed, and a file's unload may have freed them, or the parent, already.
	if (m_pIndexWorld)
		m_pIndexWorld->ForgetDestroyedNode(this);
	// Instances showing the node lose their target.
	while (m_TargetingInstances.Count())
	{
		CMapNode* instance = m_TargetingInstances.Tail().m_pInstance;
		const int before = m_TargetingInstances.Count();
		if (instance->IsInstance())
			static_cast<CMapInstance*>(instance)->ClearTarget();
		if (m_TargetingInstances.Count() == before)
			DropTargetingEntry(before - 1);
	}

	// References resolved to this node forget it.
	for (CMapNodeReference* reference : m_Referencers)
		reference->ClearTargetNode();
	m_Referencers.Purge();
	FreePointerSlots(m_pReferencerSlots);

	while (m_Helpers.Count())
	{
		CBaseHelper* helper = m_Helpers[0];
		m_Helpers.Remove(0);
		delete helper;
	}

	// Children and everything below them, destroyed deepest first: each node then finds its own children gone, so
	// destroying a deep tree costs no call depth.
	// A tree read from a file can list a node twice or under its own descendant until the world repairs it on its
	// first walk, and a failed load destroys it unrepaired: each node is taken once.
	// A leaf (most nodes, and every node of a tree already being taken apart) has nothing to walk.
	CUtlVector<DmElementHandle_t> subtree;
	if (m_Children.Count() > 0)
	{
		CUtlVector<CMapNode*> stack;
		std::unordered_set<uint32> taken;
		taken.insert(uint32(GetHandle()));
		stack.AddToTail(this);
		while (stack.Count())
		{
			CMapNode* n = stack.Tail();
			stack.RemoveMultiple(stack.Count() - 1, 1);
			for (int i = n->m_Children.Count() - 1; i >= 0; --i)
			{
				CMapNode* child = n->GetChild(i);
				if (child && taken.insert(uint32(child->GetHandle())).second)
				{
					subtree.AddToTail(child->GetHandle());
					stack.AddToTail(child);
				}
			}
		}
	}
	// Every list is emptied before anything goes, so no node's own destruction walks back into the tree.
	if (m_pChildrenAttribute)
		CDmArrayAttributeOp<DmElementHandle_t>(m_pChildrenAttribute).RemoveAll();
	for (DmElementHandle_t h : subtree)
	{
		CMapNode* n = g_pDataModel->GetElement<CMapNode>(h);
		if (n && n->m_pChildrenAttribute)
			CDmArrayAttributeOp<DmElementHandle_t>(n->m_pChildrenAttribute).RemoveAll();
	}
	for (int i = subtree.Count() - 1; i >= 0; --i)
	{
		if (g_pDataModel->GetElement(subtree[i]))
			g_pDataModel->DestroyElement(subtree[i]);
	}

	RemoveExtraVertexData(this);

	if (m_pBonePose)
	{
		delete m_pBonePose;
		m_pBonePose = nullptr;
		m_nBonePoseVersion = 0;
		for (CBaseHelper* helper : m_Helpers)
			helper->OnBonePoseChanged();
		MarkRenderDirty(1);
		MarkBoundsDirty(false);
		NotifyDocumentChanged(3);
	}
}

// Tree -------------------------------------------------------------------------------------------------------------------

namespace
{
// The map node behind a child handle. Walks of the tree (a gather visits every node once per query, a path lists its
// nodes on every export) ask this of every child, so the cast is the one remembered by class.
CMapNode* ResolveChildNode(DmElementHandle_t handle)
{
	return CachedDowncast<CMapNode>(g_pDataModel->GetElement(handle));
}
} // namespace

CMapNode* CMapNode::GetChild(int32 index) const
{
	if (index < 0 || index >= m_Children.Count())
		return nullptr;
	return ResolveChildNode(m_Children[index]);
}

bool CMapNode::AddChild(CMapNode* child)
{
	if (!child || IsDescendantOf(child))
		return false;
	// A node has one parent, so its parent pointer answers whether it is listed here without a search of the list.
	if (child->m_pParent == this)
		return false;

	CMapWorld* oldWorld = child->m_pParent ? child->m_pParent->GetWorldIncludingSelf() : nullptr;
	CMapWorld* newWorld = GetWorldIncludingSelf();
	if (oldWorld && oldWorld != newWorld)
		oldWorld->UnregisterSubtree(child);
	child->SetParent(this);
	if (CMapDoc* doc = GetMapDoc())
		doc->AddNodeToNotifyList(child);
	if (newWorld && newWorld != oldWorld)
		newWorld->RegisterSubtree(child);
	return true;
}

void CMapNode::RemoveChild(CMapNode* child, bool notify)
{
	if (!child || FindChildSlot(this, m_Children, child->GetHandle(), m_nChildListStamp) < 0)
		return;
	if (CMapWorld* world = child->GetWorld())
		world->UnregisterSubtree(child);
	child->SetParent(nullptr);
	if (notify)
	{
		PostUpdate(MAPNODE_NOTIFY_STRUCTURE);
		if (CMapDoc* doc = GetMapDoc())
			doc->RecordChangedBounds(child->GetWorldBounds());
	}
}

bool CMapNode::CanAddChild(CMapNode* child)
{
	if (!child || !AcceptsChild(child) || IsDescendantOf(child))
		return false;
	return GetWorldIncludingSelf() == child->GetWorldIncludingSelf();
}

void CMapNode::SetParent(CMapNode* newParent)
{
	if (newParent == m_pParent)
		return;

	if (CMapNode* oldParent = m_pParent)
	{
		const uint32 stamp = oldParent->m_nChildListStamp;
		const int index = FindChildSlot(oldParent, oldParent->m_Children, GetHandle(), stamp);
		if (index >= 0)
		{
			if (CDmArrayAttributeOp<DmElementHandle_t>(oldParent->m_pChildrenAttribute).Remove(index))
				NoteChildSlotRemoved(oldParent, oldParent->m_Children, GetHandle(), index, stamp,
					oldParent->m_nChildListStamp);
			oldParent->OnChildRemoved(this);
			m_pParent = nullptr;
			// Presence is bookkeeping of a document: a tree outside any document has none to update.
			if (CMapDoc* oldDoc = oldParent->GetMapDoc())
			{
				CUtlVector<CMapInstancePath> paths;
				GetInstancePaths(oldParent, &paths, 0);
				if (paths.Count())
					UpdateInstancePathPresence(oldDoc, paths, false);
			}
			oldParent->MarkBoundsDirty(true);
		}
		m_pParent = nullptr;
	}

	if (newParent)
	{
		const int insertAt = newParent->GetChildInsertIndex(this);
		CDmArrayAttributeOp<DmElementHandle_t> children(newParent->m_pChildrenAttribute);
		if (insertAt < 0 || insertAt > children.Count())
			children.InsertBefore(children.Count(), GetHandle());
		else
			children.InsertBefore(insertAt, GetHandle());
		m_pParent = newParent;
		OnParentChanged();
		if (CMapDoc* newDoc = newParent->GetMapDoc())
		{
			CUtlVector<CMapInstancePath> paths;
			GetInstancePaths(newParent, &paths, 0);
			if (paths.Count())
				UpdateInstancePathPresence(newDoc, paths, true);
		}
		newParent->MarkBoundsDirty(true);
		newParent->OnChildAdded(this);
	}

	EventMapNodeReparented_t event;
	event.m_pNode = this;
	event.m_pNewParent = newParent;
	DispatchNodeEvent(event);
}

void CMapNode::Resolve()
{
	RebuildChildLinks();
}

namespace
{
// A map nests at most this many levels (a deeper tree is refused once its file is read), so no parent link is needed
// further down than this below a top.
constexpr int kMaxLinkedDepth = 513;
} // namespace

void CMapNode::RebuildChildLinks()
{
	// A file read lists children before its trees are checked, and a damaged one can list a node below its own
	// descendant. Linking it would close a cycle of parents, and every later walk up (the destruction of the refused
	// file's nodes, say) would go round for ever; a link is made only where the walk up from here reaches a top
	// without meeting the child.
	auto linkKeepsATree = [this](const CMapNode* child) {
		int depth = 0;
		for (const CMapNode* p = this; p; p = p->m_pParent)
		{
			if (p == child || ++depth > kMaxLinkedDepth)
				return false;
		}
		return true;
	};
	CUtlVector<DmElementHandle_t> kept;
	bool changed = false;
	for (DmElementHandle_t h : m_Children)
	{
		CMapNode* child = g_pDataModel->GetElement<CMapNode>(h);
		if (!child)
		{
			changed = true;
			continue;
		}
		if (child->m_pParent != this && linkKeepsATree(child))
			child->m_pParent = this;
		if (child->GetFileId() == GetFileId())
			kept.AddToTail(h);
		else
			changed = true;
	}
	// A file read fills the list in place, without the element's change calls.
	++m_nChildListStamp;
	if (changed && m_pChildrenAttribute)
		CDmArrayAttributeOp<DmElementHandle_t>(m_pChildrenAttribute).CopyArray(kept.Base(), kept.Count());
}

void CMapNode::OnAttributeChanged(CDmAttribute* attribute)
{
	BaseClass::OnAttributeChanged(attribute);
	if (attribute == m_pChildrenAttribute)
		++m_nChildListStamp;
	else
	{
		static const CUtlSymbolLarge s_IdName = g_pDataModel->GetSymbol("nodeID");
		if (attribute && attribute->GetNameSymbol() == s_IdName)
			++s_nNodeIdStamp;
	}
}

void CMapNode::OnAttributeArrayElementAdded(CDmAttribute* attribute, int first, int last)
{
	BaseClass::OnAttributeArrayElementAdded(attribute, first, last);
	if (attribute == m_pChildrenAttribute)
		++m_nChildListStamp;
}

void CMapNode::OnAttributeArrayElementRemoved(CDmAttribute* attribute, int first, int last)
{
	BaseClass::OnAttributeArrayElementRemoved(attribute, first, last);
	if (attribute == m_pChildrenAttribute)
		++m_nChildListStamp;
}

CMapDoc* CMapNode::GetMapDoc(bool evenIfDetached) const
{
	// The nearest world above answers (a tree may be a deep chain, so this walks rather than asking each parent).
	const CMapNode* n = m_pParent;
	while (n && !n->IsWorld())
		n = n->m_pParent;
	if (n)
	{
		if (CMapDoc* doc = n->GetMapDoc(evenIfDetached))
			return doc;
	}
	if (IsWorld())
		return static_cast<const CMapWorld*>(this)->GetStoredMapDoc();
	return nullptr;
}

CDmElement* CMapNode::GetMapRootElement() const
{
	// The root element of the document whose world this is; a world outside any document stands for its map.
	CMapWorld* world = GetWorldIncludingSelf();
	CMapDoc* doc = world ? world->GetStoredMapDoc() : nullptr;
	if (doc && doc->GetWorld() == world && doc->GetRootElement())
		return doc->GetRootElement();
	return world;
}

CToolEventDispatcher* CMapNode::GetEventGateDispatcher(CToolEventDispatcher** parent) const
{
	if (parent)
		*parent = nullptr;
	CMapDoc* doc = GetMapDoc(false);
	if (!doc || !doc->CanDispatchEvents())
		return nullptr;
	if (parent)
		*parent = doc->GetParentToolEventDispatcher();
	return doc->GetToolEventDispatcher();
}

// Naming ---------------------------------------------------------------------------------------------------------------

void CMapNode::SetName(const char* name)
{
	if (!name)
		name = "";
	if (std::strcmp(name, GetName()) == 0)
		return;
	CMapWorld* world = GetWorld();
	if (world)
		world->RemoveNodeName(this);
	CDmElement::SetName(name);
	if (world)
		world->AddNodeName(this);
	EventMapNodeRenamed_t event;
	event.m_pNode = this;
	DispatchNodeEvent(event);
}

namespace
{
// The selection keeps its box from the nodes it holds: a selected node that changed has it worked out again on the
// document's next frame.
void MarkSelectionBoundsChanged(const CMapNode* node, CMapDoc* doc)
{
	if (!node->IsSelected() || !doc)
		return;
	if (CSelection* selection = doc->GetSelection())
		selection->InvalidateSelectionBounds();
}
} // namespace

// Visibility and selection ------------------------------------------------------------------------------------------------

void CMapNode::SetVisible(bool visible)
{
	if (visible != m_bVisible)
	{
		m_bVisible = visible;
		m_Renderable.SetVisible(visible);
		MarkRenderDirty(1);
		if (m_pParent)
			m_pParent->MarkBoundsDirty(false);
		InvalidateRayTraceEnvironment();
		NotifyDocumentChanged(3);
		if (CMapDoc* doc = GetMapDoc())
		{
			doc->NotifyDetailPropsOfNode(this);
			if (!doc->IsBulkUpdating())
				doc->UpdateNodeBounds(this, m_WorldBounds, m_WorldBounds, false);
			if (m_Dependents.Count())
				doc->QueueDependentsUpdate(this, MAPNODE_NOTIFY_VISIBILITY);
			MarkSelectionBoundsChanged(this, doc);
		}
	}
	for (CBaseHelper* helper : m_Helpers)
		helper->UpdateVisibility();
}

bool CMapNode::PassesVisibilityFilter(uint32 flags) const
{
	const bool f = (flags & 0x10) && !(flags & 0x01);
	if (m_bForceHidden)
		return false;
	if (IsHiddenByHelper() && ((flags & 0x20) || f || (flags & 0x02)))
		return false;
	if ((IsAlwaysEditorOnly() || m_bEditorOnly) && (f || (flags & 0x04) || (flags & 0x02)))
		return false;
	if (IsSuppressedByLayer() && (flags & 0x200))
		return false;
	if ((flags & 0x08) && !IsShownInVisPreview())
		return false;
	if (IsNotProxy())
		return true;
	return !IsInShownMap(this, 0);
}

CMapNode* CMapNode::GetSelectionOwner(int32 mode)
{
	if (!m_bEffectiveVisibility)
		return nullptr;
	CUtlVector<CMapNode*> ancestors;
	for (CMapNode* p = GetParent(); p; p = p->GetParent())
		ancestors.AddToTail(p);
	for (int i = ancestors.Count() - 1; i >= 0; --i)
	{
		if (ancestors[i]->ClaimsDescendantSelection(this, mode))
			return ancestors[i];
	}
	// A node shown by an activated instance is edited in place: the pick is the node's, through that instance.
	CUtlVector<CMapNode*> targeting;
	GetTargetingNodes(this, &targeting);
	for (CMapNode* instance : targeting)
	{
		if (instance->IsInstance() && static_cast<CMapInstance*>(instance)->IsActivated())
			return instance;
	}
	return IsGroup() ? nullptr : this;
}

void CMapNode::GetRenderColor(Color* out) const
{
	*out = Color(255, 255, 255, 255);
}

void CMapNode::GetEditorColor(Color* out) const
{
	*out = Color(220, 220, 220, 255);
}

// Change notification ----------------------------------------------------------------------------------------------------

void CMapNode::PostUpdate(int32 notifyType)
{
	CMapDoc* doc = GetMapDoc();
	if (notifyType != MAPNODE_NOTIFY_INTERNAL)
	{
		MarkRenderDirty(1);
		if (doc)
			doc->NotifyDetailPropsOfNode(this);
		if (notifyType == MAPNODE_NOTIFY_CHANGED || notifyType == MAPNODE_NOTIFY_TRANSFORMED)
			NotifyDocumentChanged(1);
	}
	MarkBoundsDirty(notifyType == MAPNODE_NOTIFY_STRUCTURE);
	InvalidateRayTraceEnvironment();
	if (m_pParent)
		m_pParent->OnChildUpdated(this, notifyType);
	QueueDependentsUpdate(notifyType);
}

void CMapNode::QueueDependentsUpdate(int32 kind)
{
	CMapDoc* doc = GetMapDoc();
	if (!doc)
		return;
	if ((m_Dependents.Count() || m_Referencers.Count()) && !m_bExcludedFromHistory && !doc->IsBulkUpdating())
	{
		if (kind == MAPNODE_NOTIFY_INTERNAL)
			NotifyDependents(this, kind);
		else
			doc->QueueDependentsUpdate(this, kind);
	}
	MarkSelectionBoundsChanged(this, doc);
}

void CMapNode::InvalidateGeometry()
{
	// Helpers first: what they keep from the shape (their bounds, their ray-trace records) is read by the steps after.
	for (CBaseHelper* helper : m_Helpers)
	{
		if (helper)
			helper->OnGeometryInvalidated();
	}
	// The kept boxes of the node, of every node above it and of the instances that show it hold the old shape.
	MarkBoundsDirty(false);
	MarkRenderDirty(1);
	NotifyDocumentChanged(2);
	InvalidateRayTraceEnvironment();
	// Props scattered over the node sat on the old surface.
	MarkRandomContentDirty();
}

namespace
{
// A helper that draws or measures the node together with its children has to rebuild. Shared by both directions
// without going through the virtual slots, so that a class's own handling of an added child never runs on removal.
void TellHelpersChildrenChanged(const CUtlVector<CBaseHelper*>& helpers)
{
	for (CBaseHelper* helper : helpers)
	{
		if (helper)
			helper->OnChildrenChanged();
	}
}
} // namespace

void CMapNode::OnChildAdded(CMapNode* /*child*/)
{
	TellHelpersChildrenChanged(m_Helpers);
}

void CMapNode::OnChildRemoved(CMapNode* /*child*/)
{
	TellHelpersChildrenChanged(m_Helpers);
}

void CMapNode::CollectAssetReferences(MapAssetReferenceList_t* references)
{
	// A helper's assets (a model's materials, say) belong to the node: without this they never reach the list.
	for (CBaseHelper* helper : m_Helpers)
	{
		if (helper)
			helper->CollectAssetReferences(references);
	}
}

void CMapNode::MarkRenderDirty(uint32 flags)
{
	m_Renderable.MarkDirty(flags);
	for (CBaseHelper* helper : m_Helpers)
		helper->MarkRenderDirty(flags);
}

void CMapNode::NotifyDocumentChanged(int32 kind)
{
	if (CMapDoc* doc = GetMapDoc())
		doc->NotifyNodePhysicsChanged(this, uint32(kind));
}

void CMapNode::InvalidateRayTraceEnvironment()
{
	// The world rebuilds this node's record before its next query; nothing when the node is not registered. A helper's
	// geometry takes its placement, paths and flags from the node, so its record goes stale with the node's.
	if (CMapWorld* world = GetWorld())
	{
		world->MarkRaytraceEnvironmentOwnerDirty(this);
		for (CBaseHelper* helper : m_Helpers)
		{
			if (helper)
				world->MarkRaytraceEnvironmentOwnerDirty(helper);
		}
	}
}

bool CMapNode::ContributesToRayTraceEnvironment() const
{
	return m_bContributesToRayTracing;
}

void CMapNode::TransformAndPostUpdate(const VMatrix& m, int32 flags)
{
	DoTransform(m, flags);
	PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
}

void CMapNode::TransformOperationAndPostUpdate(const MapTransformRequest_t& request)
{
	DoTransformOperation(request);
	PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
}

// Placement -------------------------------------------------------------------------------------------------------------

void CMapNode::SetOrigin(const Vector& origin)
{
	CMapPoint::SetOrigin(origin);
	for (CBaseHelper* helper : m_Helpers)
		helper->SetOrigin(GetOrigin());
	PostUpdate(MAPNODE_NOTIFY_CHANGED);
}

void CMapNode::SetAngles(const QAngle& angles)
{
	CMapPoint::SetAngles(angles);
	for (CBaseHelper* helper : m_Helpers)
		helper->SetAngles(GetAngles());
	PostUpdate(MAPNODE_NOTIFY_CHANGED);
}

void CMapNode::SetScales(const Vector& scales)
{
	CMapPoint::SetScales(scales);
	for (CBaseHelper* helper : m_Helpers)
		helper->SetScales(GetScales());
	PostUpdate(MAPNODE_NOTIFY_CHANGED);
}

void CMapNode::DoTransform(const VMatrix& m, int32 flags)
{
	CMapPoint::DoTransform(m, flags);
	if (!(flags & 0x100))
	{
		for (int i = 0; i < m_Children.Count(); ++i)
		{
			if (CMapNode* child = GetChild(i))
			{
				child->DoTransform(m, flags);
				child->PostUpdate(MAPNODE_NOTIFY_TRANSFORMED);
			}
		}
	}
	for (CBaseHelper* helper : m_Helpers)
	{
		helper->OnOwnerTransformed(m, flags);
		helper->SetOrigin(GetOrigin());
		helper->SetAngles(GetAngles());
	}
	MarkBoundsDirty(false);
}

void CMapNode::DoTransformOperation(const MapTransformRequest_t& request)
{
	VMatrix m;
	VMatrixFromMatrix3x4(request.m_Matrix, m);
	DoTransform(m, int32(request.m_nFlags | 0x100));
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		if (CMapNode* child = GetChild(i))
			child->DoTransformOperation(request);
	}
}

void CMapNode::TickHelpers()
{
	for (CBaseHelper* helper : m_Helpers)
	{
		if (helper)
			helper->Tick();
	}
}
