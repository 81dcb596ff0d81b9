// Tree queries and walks, instance targets and paths, and node-id paths. Every walk over a subtree keeps its own
// stack on the heap: a tree read from a file may be a chain of any depth.
#include <mapdoclib/nodes/mapnode.h>

#include <mapdoclib/instances/mapinstance.h>

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/nodeinstancedata.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/utlhashmap.h>

#include <algorithm>
#include <vector>

namespace
{
bool PassesClassTest(const CMapNode* node, const char* className, int32 flags)
{
	if (!className)
		return true;
	return (flags & MAPNODE_FILTER_KIND_OF_CLASS) ? node->IsKindOfMapClass(className) : node->IsMapClass(className);
}
} // namespace

bool CMapNode::PassesWalkFilter(int32 flags) const
{
	if (flags & MAPNODE_FILTER_SKIP_WORLDS)
	{
		if (IsWorld())
			return false;
	}
	else if ((flags & MAPNODE_FILTER_SKIP_MANAGED_WORLDS) && IsWorld() && IsKindOfMapClass("CMapWorld") &&
		static_cast<const CMapWorld*>(this)->IsManagedWorld())
		return false;
	if ((flags & MAPNODE_FILTER_SKIP_INSTANCED) && GetTargetCount(this, 0) > 0)
		return false;
	if ((flags & MAPNODE_FILTER_SKIP_PROXIES) && IsProxyLike())
		return false;
	if ((flags & MAPNODE_FILTER_SKIP_HIDDEN) && !m_bVisible)
		return false;
	return true;
}

CMapWorld* CMapNode::GetWorld() const
{
	for (CMapNode* p = m_pParent; p; p = p->m_pParent)
	{
		if (p->IsWorld())
			return static_cast<CMapWorld*>(p);
	}
	return nullptr;
}

CMapWorld* CMapNode::GetWorldIncludingSelf() const
{
	if (IsWorld())
		return static_cast<CMapWorld*>(const_cast<CMapNode*>(this));
	return GetWorld();
}

bool CMapNode::IsDescendantOf(const CMapNode* candidate) const
{
	if (!candidate)
		return false;
	// Up through the parents; a node that instances show is also reached through each of them, so the walk goes on
	// above every such instance too. Most trees show nothing: the plain walk answers without keeping anything.
	bool shown = false;
	for (const CMapNode* y = this; y; y = y->m_pParent)
	{
		if (y == candidate)
			return true;
		shown = shown || y->m_TargetingInstances.Count() > 0;
	}
	if (!shown)
		return false;
	// Each instance is walked up from once: a map that shows itself does not send the walk round for ever. The
	// instances followed are hashed: a map that thousands of instances show is checked against each in constant time.
	CUtlVector<const CMapNode*> pending;
	CUtlHashMap<const CMapNode*, int> followed;
	pending.AddToTail(this);
	while (pending.Count())
	{
		const CMapNode* start = pending.Tail();
		pending.RemoveMultiple(pending.Count() - 1, 1);
		for (const CMapNode* y = start; y; y = y->m_pParent)
		{
			if (y == candidate)
				return true;
			for (const TargetingInstance_t& entry : y->m_TargetingInstances)
			{
				if (entry.m_pInstance && followed.Find(entry.m_pInstance) == followed.InvalidIndex())
				{
					followed.Insert(entry.m_pInstance, 0);
					pending.AddToTail(entry.m_pInstance);
				}
			}
		}
	}
	return false;
}

CMapNode* CMapNode::GetOwningEntity()
{
	for (CMapNode* n = this; n; n = n->m_pParent)
	{
		if (n->IsKindOfMapClass("CMapEntity"))
			return n;
	}
	return nullptr;
}

bool CMapNode::IsInManagedWorld() const
{
	for (const CMapNode* n = GetWorldIncludingSelf(); n; n = n->m_pParent)
	{
		if (n->IsWorld() && static_cast<const CMapWorld*>(n)->IsManagedWorld())
			return true;
	}
	return false;
}

bool CMapNode::AnyChildSelected() const
{
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		const CMapNode* child = GetChild(i);
		if (child && child->m_nSelectionState != 0)
			return true;
	}
	return false;
}

void CMapNode::GetChildren(CUtlVector<CMapNode*>* out) const
{
	out->RemoveAll();
	out->EnsureCapacityExact(m_Children.Count());
	for (int i = 0; i < m_Children.Count(); ++i)
		out->AddToTail(GetChild(i));
}

void CMapNode::CollectDescendants(CUtlVector<CMapNode*>* out, const char* className, int32 flags, int32 order) const
{
	out->EnsureCapacityExact(out->Count() + m_Children.Count());
	if (order != MAPNODE_ORDER_CHILDREN_FIRST && order != MAPNODE_ORDER_PARENT_FIRST)
	{
		for (int i = 0; i < m_Children.Count(); ++i)
		{
			CMapNode* child = GetChild(i);
			if (child && child->PassesWalkFilter(flags) && PassesClassTest(child, className, flags))
				out->AddToTail(child);
		}
		return;
	}
	CMapNodeIterator it;
	it.m_nOrder = order;
	it.m_nFilterFlags = flags;
	for (CMapNode* n = const_cast<CMapNode*>(this)->FirstDescendant(it); n; n = NextDescendant(it))
	{
		if (PassesClassTest(n, className, flags))
			out->AddToTail(n);
	}
}

bool CMapNode::EnumChildren(int (*callback)(CMapNode* node, void* user), void* user, const char* className,
	int32 flags) const
{
	CMapNodeIterator it;
	it.m_nOrder = MAPNODE_ORDER_PARENT_FIRST;
	it.m_nFilterFlags = flags;
	for (CMapNode* n = const_cast<CMapNode*>(this)->FirstDescendant(it); n; n = NextDescendant(it))
	{
		if (PassesClassTest(n, className, flags) && callback(n, user) == 0)
			return false;
	}
	return true;
}

CMapNode* CMapNode::FirstDescendant(CMapNodeIterator& it)
{
	it.m_Stack.RemoveAll();
	CMapNodeIterator::Frame_t& frame = it.m_Stack[it.m_Stack.AddToTail()];
	frame.m_pNode = this;
	frame.m_nNextChild = m_Children.Count() ? 0 : -1;
	if (frame.m_nNextChild < 0)
	{
		it.m_Stack.RemoveAll();
		return nullptr;
	}
	return NextDescendant(it);
}

CMapNode* CMapNode::NextDescendant(CMapNodeIterator& it)
{
	while (it.m_Stack.Count())
	{
		CMapNodeIterator::Frame_t& top = it.m_Stack.Tail();
		if (top.m_nNextChild >= 0)
		{
			CMapNode* parent = top.m_pNode;
			CMapNode* child = parent->GetChild(top.m_nNextChild);
			++top.m_nNextChild;
			if (top.m_nNextChild >= parent->m_Children.Count())
				top.m_nNextChild = -1;
			if (!child || !child->PassesWalkFilter(it.m_nFilterFlags))
				continue;
			if (child->m_Children.Count() == 0)
				return child;
			// The stack grows as deep as the tree: no subtree is dropped.
			it.m_Stack.AddToTail(CMapNodeIterator::Frame_t{child, 0});
			if (it.m_nOrder == MAPNODE_ORDER_PARENT_FIRST)
				return child;
			continue;
		}
		CMapNode* done = top.m_pNode;
		const bool isStart = it.m_Stack.Count() == 1;
		it.m_Stack.RemoveMultiple(it.m_Stack.Count() - 1, 1);
		if (it.m_nOrder == MAPNODE_ORDER_CHILDREN_FIRST && !isStart)
			return done;
	}
	return nullptr;
}

void CMapNode::MarkRenderDirtyInSubtree(const char* className)
{
	CMapNodeIterator it;
	for (CMapNode* n = FirstDescendant(it); n; n = NextDescendant(it))
	{
		if (!className || n->IsMapClass(className))
			n->MarkRenderDirty(1);
	}
}

void CMapNode::SetContributesToRayTracingInSubtree(bool value)
{
	m_bContributesToRayTracing = value;
	CMapNodeIterator it;
	for (CMapNode* n = FirstDescendant(it); n; n = NextDescendant(it))
		n->m_bContributesToRayTracing = value;
}

void CMapNode::RemapNodeReferencesInSubtree(int32 mode, const MapNodeIdMap_t* nodeIdMap,
	const MapNodeReferenceIdMap_t* referenceMap)
{
	CMapNodeIterator it;
	it.m_nOrder = MAPNODE_ORDER_CHILDREN_FIRST;
	it.m_nFilterFlags = MAPNODE_FILTER_SKIP_WORLDS;
	for (CMapNode* n = FirstDescendant(it); n; n = NextDescendant(it))
		n->RemapNodeReferences(mode, nodeIdMap, referenceMap);
	RemapNodeReferences(mode, nodeIdMap, referenceMap);
}

// Instance targets and paths ------------------------------------------------------------------------------------------

int32 CMapNode::GetTargetCount(const CMapNode* node, int32 kind)
{
	switch (kind)
	{
	case 0: return node->m_nOrdinaryTargetingCount;
	case 1: return node->m_nProxyTargetingCount;
	case 3: return node->m_nOrdinaryTargetingCount + node->m_nProxyTargetingCount;
	default: return -1;
	}
}

bool CMapNode::GetTargetingNodes(const CMapNode* node, CUtlVector<CMapNode*>* out)
{
	for (const TargetingInstance_t& entry : node->m_TargetingInstances)
		out->AddToTail(entry.m_pInstance);
	return out->Count() > 0;
}

void CMapNode::AddTargetingInstance(CMapNode* target, CMapNode* instance, bool proxy)
{
	if (!target || !instance || instance->m_pTargetingHost == target)
		return;
	// Only a list that took an instance held elsewhere can hold one without naming it: look there.
	if (target->m_bTargetingUntracked || instance->m_pTargetingHost)
	{
		for (const TargetingInstance_t& entry : target->m_TargetingInstances)
		{
			if (entry.m_pInstance == instance)
				return;
		}
	}
	target->m_TargetingInstances.AddToTail(TargetingInstance_t{instance, proxy});
	++(proxy ? target->m_nProxyTargetingCount : target->m_nOrdinaryTargetingCount);
	if (instance->m_pTargetingHost)
		target->m_bTargetingUntracked = true;
	else
	{
		instance->m_pTargetingHost = target;
		instance->m_nTargetingEntryAtAdd = target->m_TargetingInstances.Count() - 1;
		instance->m_nTargetingLossesAtAdd = target->m_nTargetingLosses;
		instance->SetBoundsState(instance->m_nBoundsState);
	}
	target->MarkBoundsDirty();
}

void CMapNode::RemoveTargetingInstance(CMapNode* target, CMapNode* instance)
{
	if (!target)
		return;
	if (instance && instance->m_pTargetingHost == target)
	{
		// The entry lies between where it came in and as many places before as entries went since: search that
		// range from both ends, so that instances leaving first-come-first or last-come-first are found at once.
		const CUtlVector<TargetingInstance_t>& list = target->m_TargetingInstances;
		const int high = std::min(instance->m_nTargetingEntryAtAdd, list.Count() - 1);
		const uint32 losses = target->m_nTargetingLosses - instance->m_nTargetingLossesAtAdd;
		const int low = losses >= uint32(high) ? 0 : high - int(losses);
		for (int lo = low, hi = high; lo <= hi; ++lo, --hi)
		{
			const int i = list[lo].m_pInstance == instance ? lo : list[hi].m_pInstance == instance ? hi : -1;
			if (i >= 0)
			{
				target->DropTargetingEntry(i);
				target->MarkBoundsDirty();
				return;
			}
		}
	}
	for (int i = 0; i < target->m_TargetingInstances.Count(); ++i)
	{
		if (target->m_TargetingInstances[i].m_pInstance == instance)
		{
			target->DropTargetingEntry(i);
			target->MarkBoundsDirty();
			return;
		}
	}
}

void CMapNode::DropTargetingEntry(int index)
{
	CMapNode* instance = m_TargetingInstances[index].m_pInstance;
	--(m_TargetingInstances[index].m_bProxy ? m_nProxyTargetingCount : m_nOrdinaryTargetingCount);
	// The list keeps its order: callers see the instances in the order they came.
	m_TargetingInstances.Remove(index);
	++m_nTargetingLosses;
	if (instance && instance->m_pTargetingHost == this)
	{
		instance->LeaveUnmarkedTargeting();
		instance->m_pTargetingHost = nullptr;
	}
	if (m_TargetingInstances.Count() == 0)
		m_bTargetingUntracked = false;
}

bool CMapNode::IsInShownMap(const CMapNode* node, int32 kind)
{
	for (const CMapNode* n = node; n; n = n->GetParent())
	{
		if (GetTargetCount(n, kind) > 0)
			return true;
	}
	return false;
}

namespace
{
// The places at which a node is seen. The walk up goes through worlds (a prefab shows a whole loaded world) and stops
// at a proxy, or at the first node that ordinary instances show: the node lies in that map and is seen once for
// every place of every instance on the way. Without such a node it is also seen directly in its document. An instance
// asked for its own places ends each of them with itself. visiting holds the instances already on the way, so a map
// that shows itself is followed once; it is hashed, so a place deep in nested maps costs the same at every level.
using VisitingInstances_t = CUtlHashMap<const CMapNode*, int>;

void CollectInstancePaths(const CMapNode* node, CUtlVector<CMapInstancePath>* out, int32 mode,
	VisitingInstances_t& visiting)
{
	if ((mode == 1 || mode == 2) && !node->IsVisible())
		return;
	CUtlVector<CMapNode*> showing;
	bool inShownMap = false;
	for (const CMapNode* y = node; y && y->IsNotProxy(); y = y->GetParent())
	{
		if (CMapNode::GetTargetCount(y, 3) <= 0)
			continue;
		CMapNode::GetTargetingNodes(y, &showing);
		if (CMapNode::GetTargetCount(y, 0) > 0)
		{
			inShownMap = true;
			break;
		}
	}
	const int first = out->Count();
	if (!inShownMap)
		out->AddToTail(CMapInstancePath());
	for (CMapNode* instance : showing)
	{
		if (!instance || visiting.HasElement(instance))
			continue;
		if (mode == 1 || mode == 2)
		{
			if (mode == 1 && !instance->IsVisible())
				continue;
			const bool showsContents = instance->IsVisible() && instance->IsInstance() &&
				static_cast<const CMapInstance*>(instance)->GetShowContents();
			if (!node->IsWorld() && !showsContents)
				continue;
		}
		visiting.Insert(instance, 0);
		CollectInstancePaths(instance, out, mode, visiting);
		visiting.Remove(instance);
	}
	if (node->IsInstance())
	{
		for (int i = first; i < out->Count(); ++i)
			(*out)[i].AddToTail(const_cast<CMapNode*>(node));
	}
}
} // namespace

void CMapNode::GetInstancePaths(const CMapNode* node, CUtlVector<CMapInstancePath>* out, int32 mode)
{
	VisitingInstances_t visiting;
	CollectInstancePaths(node, out, mode, visiting);
}

namespace
{
bool IsInInstanceTargetWalk(const CMapNode* node, const CMapNode* root, bool nested,
	CUtlVector<const CMapNode*>& visiting)
{
	for (const CMapNode* n = node; n; n = n->GetParent())
	{
		if (n == root)
			return true;
		if (n->IsWorld())
			return false;
		if (CMapNode::GetTargetCount(n, 3) <= 0)
			continue;
		// The root of another map: only through the instances that show it, each followed once on the way.
		if (!nested)
			return false;
		CUtlVector<CMapNode*> showing;
		CMapNode::GetTargetingNodes(n, &showing);
		for (const CMapNode* through : showing)
		{
			if (visiting.Find(through) >= 0)
				continue;
			visiting.AddToTail(through);
			const bool found = IsInInstanceTargetWalk(through, root, nested, visiting);
			visiting.RemoveMultiple(visiting.Count() - 1, 1);
			if (found)
				return true;
		}
		return false;
	}
	return false;
}
} // namespace

bool CMapNode::IsInInstanceTarget(const CMapNode* node, const CMapNode* instance, bool nested)
{
	if (!node || !instance || !instance->IsInstance())
		return false;
	const CMapNode* root = static_cast<const CMapInstance*>(instance)->GetTargetNode(0);
	if (!root)
		return false;
	CUtlVector<const CMapNode*> visiting;
	return IsInInstanceTargetWalk(node, root, nested, visiting);
}

bool CMapNode::BuildIdPathThroughInstances(const CMapNode* node, const CMapInstancePath* path, MapNodeIdList_t* out)
{
	CMapInstancePath working;
	if (path)
		working = *path;
	// Innermost first: the node's ids up to the root of its map, then on through the instance that shows that root.
	CUtlVector<int32> ids;
	for (const CMapNode* y = node; y;)
	{
		if (GetTargetCount(y, 0) > 0)
		{
			// The root of an instance's map: the working path's innermost instance must show it.
			const CMapNode* instance = working.Tail();
			if (!instance || !instance->IsInstance() || static_cast<const CMapInstance*>(instance)->GetTargetNode(0) != y)
				return false;
			ids.AddToTail(y->m_nNodeID);
			working.RemoveTail();
			y = instance;
			continue;
		}
		if (y->GetParent())
			ids.AddToTail(y->m_nNodeID);
		y = y->GetParent();
	}
	out->RemoveAll();
	for (int i = ids.Count() - 1; i >= 0; --i)
		out->AddToTail(ids[i]);
	return true;
}

bool CMapNode::AppendIdPath(CMapNode* node, const CMapInstancePath& path, CUtlVector<MapNodeIdList_t>* out,
	CUtlVector<CMapNode*>* nodes)
{
	MapNodeIdList_t ids;
	if (!BuildIdPathThroughInstances(node, &path, &ids))
		return false;
	out->AddToTail(ids);
	if (nodes)
		nodes->AddToTail(node);
	node->CollectIdPaths(ids, out, nodes);
	return true;
}

void CMapNode::CollectChildrenWithInstancePaths(CMapNode* node, CUtlVector<CMapNode*>* nodes,
	CUtlVector<CMapInstancePath>* paths, bool skipProxies)
{
	if (IsInShownMap(node, 0))
		return;
	nodes->EnsureCapacityExact(nodes->Count() + node->m_Children.Count() + 32);
	paths->EnsureCapacityExact(paths->Count() + node->m_Children.Count() + 32);
	node->CollectDescendantsWithInstancePaths(nodes, paths, CMapInstancePath(), skipProxies);
}

void CMapNode::CollectDescendantsWithInstancePaths(CUtlVector<CMapNode*>* nodes, CUtlVector<CMapInstancePath>* paths,
	const CMapInstancePath& current, bool skipProxies)
{
	// Explicit stack, children in order (pre-order as the recursive form visits them).
	CUtlVector<CMapNodeIterator::Frame_t> stack;
	stack.AddToTail({this, 0});
	while (stack.Count())
	{
		CMapNodeIterator::Frame_t& top = stack.Tail();
		if (top.m_nNextChild >= top.m_pNode->m_Children.Count())
		{
			stack.RemoveMultiple(stack.Count() - 1, 1);
			continue;
		}
		CMapNode* child = top.m_pNode->GetChild(top.m_nNextChild++);
		if (!child || (skipProxies && child->IsMapClass("CMapProxyInstance")) || GetTargetCount(child, 0) > 0)
			continue;
		nodes->AddToTail(child);
		paths->AddToTail(current);
		// An instance continues the walk into what it shows.
		if (child->IsInstance())
			child->CollectDescendantsWithInstancePaths(nodes, paths, current, skipProxies);
		else
			stack.AddToTail({child, 0});
	}
}

namespace
{
// Nodes whose id paths go on in what they show rather than in their children: an instance (its target) and a tile
// mesh (the tiles on its faces, keyed by face index). The walks below stay loops for every other node, so a deep
// tree costs no stack.
bool WalksIdPathsItself(CMapNode* node)
{
	return node->IsInstance() || node->IsMapClass("CMapTileMesh");
}
} // namespace

void CMapNode::CollectIdPaths(const MapNodeIdList_t& prefix, CUtlVector<MapNodeIdList_t>* paths,
	CUtlVector<CMapNode*>* nodes)
{
	struct Frame_t
	{
		CMapNode* m_pNode;
		int32 m_nNext;
		MapNodeIdList_t m_Prefix;
	};
	CUtlVector<Frame_t> stack;
	stack.AddToTail(Frame_t{this, 0, prefix});
	while (stack.Count())
	{
		Frame_t& top = stack.Tail();
		if (top.m_nNext >= top.m_pNode->m_Children.Count())
		{
			stack.RemoveMultiple(stack.Count() - 1, 1);
			continue;
		}
		CMapNode* child = top.m_pNode->GetChild(top.m_nNext++);
		if (!child || GetTargetCount(child, 0) > 0)
			continue;
		MapNodeIdList_t childPath = top.m_Prefix;
		childPath.AddToTail(child->m_nNodeID);
		paths->AddToTail(childPath);
		if (nodes)
			nodes->AddToTail(child);
		if (WalksIdPathsItself(child))
			child->CollectIdPaths(childPath, paths, nodes);
		else
			stack.AddToTail(Frame_t{child, 0, childPath});
	}
}

uint64 CMapNode::s_nNodeIdStamp = 0;

namespace
{
// Below this many children a scan is as quick as an index and keeps no memory.
constexpr int kChildIdIndexMinChildren = 16;
} // namespace

void CMapNode::DropChildIdIndex()
{
	delete m_pChildIdIndex;
	m_pChildIdIndex = nullptr;
}

CMapNode* CMapNode::FindFirstChildWithId(int32 id)
{
	const int count = m_Children.Count();
	auto scan = [this, count, id]() -> CMapNode* {
		for (int i = 0; i < count; ++i)
		{
			CMapNode* child = GetChild(i);
			if (child && child->m_nNodeID == id)
				return child;
		}
		return nullptr;
	};
	if (count < kChildIdIndexMinChildren)
	{
		DropChildIdIndex();
		return scan();
	}
	if (!m_pChildIdIndex || m_nChildIdIndexListStamp != m_nChildListStamp || m_nChildIdIndexIdStamp != s_nNodeIdStamp)
	{
		if (!m_pChildIdIndex)
			m_pChildIdIndex = new CUtlHashMap<int32, int32>(count);
		m_pChildIdIndex->RemoveAll();
		m_pChildIdIndex->Reserve(count);
		// Ids repeat until a paste is renumbered: the first child in order keeps the id.
		for (int i = 0; i < count; ++i)
		{
			if (const CMapNode* child = GetChild(i))
				m_pChildIdIndex->Insert(child->m_nNodeID, i);
		}
		m_nChildIdIndexListStamp = m_nChildListStamp;
		m_nChildIdIndexIdStamp = s_nNodeIdStamp;
	}
	const int slot = m_pChildIdIndex->Find(id);
	if (slot < 0)
		return nullptr;
	CMapNode* child = GetChild(m_pChildIdIndex->Element(slot));
	if (child && child->m_nNodeID == id)
		return child;
	// The indexed child was destroyed in place (its handle no longer resolves): the next one in order may hold the id.
	m_nChildIdIndexIdStamp = s_nNodeIdStamp - 1;
	return scan();
}

CMapNode* CMapNode::FindChildByIdPath(MapNodeIdList_t& idPath, void* context)
{
	// Ids are consumed from the tail, as the path is handed down one level at a time.
	CMapNode* node = this;
	while (!idPath.IsEmpty())
	{
		const int32 id = idPath[idPath.Count() - 1];
		idPath.RemoveFromTail();
		CMapNode* found = node->FindFirstChildWithId(id);
		if (!found)
			return nullptr;
		// The rest of the path lies in what the node shows, when it walks its paths itself.
		if (!idPath.IsEmpty() && WalksIdPathsItself(found))
			return found->FindChildByIdPath(idPath, context);
		node = found;
	}
	return node == this ? nullptr : node;
}

void CMapNode::GetNodeIDPath(const CMapInstancePath& instancePath, CMapNodeIdPath* out) const
{
	// Innermost first, then reversed: the node's own id, the collapsed-instance ids on the way up, and at the root
	// of an instance's map the id of the instance of the given path that shows it; the walk goes on above that
	// instance. A root that no instance of the path shows ends the walk, and so does a root shown by an instance
	// the walk has already passed (a map that shows itself, as a damaged file can hold, would lead back forever).
	// The first ordinary instance of a root's list that the path holds. The path is short and the list may be long (a
	// map placed thousands of times): the path's own entries are asked whether the root's list holds them. That
	// answers alone when one instance of the path is there; with several (a map that shows itself) the list's order
	// decides, and a list that also holds instances kept by another list is searched too.
	auto firstOrdinaryOnPath = [&instancePath](const CMapNode* root) -> const CMapNode* {
		const CMapNode* found = nullptr;
		bool several = root->m_bTargetingUntracked;
		for (int i = 0; i < instancePath.Count() && !several; ++i)
		{
			const CMapNode* entry = instancePath[i];
			if (!entry || entry->m_pTargetingHost != root || entry == found)
				continue;
			if (entry->IsInstance() && static_cast<const CMapInstance*>(entry)->IsProxyInstance())
				continue;
			several = found != nullptr;
			found = entry;
		}
		if (!several)
			return found;
		for (const TargetingInstance_t& entry : root->m_TargetingInstances)
		{
			if (!entry.m_bProxy && instancePath.Contains(entry.m_pInstance))
				return entry.m_pInstance;
		}
		return nullptr;
	};
	CUtlVector<int32> ids;
	CUtlVector<const CMapNode*> passed;
	ids.AddToTail(GetCopiedFromNodeID());
	for (const CMapNode* n = this; n;)
	{
		if (GetTargetCount(n, 0) <= 0)
		{
			if (n->m_nCollapsedInstanceNodeID >= 0)
				ids.AddToTail(n->m_nCollapsedInstanceNodeID);
			n = n->GetParent();
			continue;
		}
		const CMapNode* through = firstOrdinaryOnPath(n);
		if (!through || passed.Find(through) >= 0)
			break;
		passed.AddToTail(through);
		ids.AddToTail(through->GetCopiedFromNodeID());
		n = through;
	}
	out->Clear();
	for (int i = ids.Count() - 1; i >= 0; --i)
		out->AddToTail(ids[i]);
}

namespace
{
// The places one part of a presence walk is seen at: those it was given, or those of an instance's target (the
// places the instance was reached at, each ended by the instance), made from the set before it. A set's paths are
// only made when the document has records to hand over: helpers are told the innermost instance alone, which the set
// names.
struct PresencePlaces_t
{
	CUtlVector<CMapInstancePath> m_Paths;
	bool m_bBuilt = false;
	int m_nParent = -1;
	CMapNode* m_pThrough = nullptr;
	// Frames still to walk with these places and sets made from them; the set is freed for reuse at zero.
	int m_nPending = 0;
};

// A node to walk with a set of places; at the target of an instance, the walk of the instance's contents starts
// (m_pInstance), and a frame without a node ends it.
struct PresenceFrame_t
{
	CMapNode* m_pNode;
	int m_nPlaces;
	const CMapNode* m_pInstance;
};

class CPresencePlaces
{
public:
	explicit CPresencePlaces(const CUtlVector<CMapInstancePath>& given) : m_Given(given)
	{
		for (const CMapInstancePath& path : given)
		{
			for (int i = 0; i < path.Count(); ++i)
			{
				if (path[i] && !m_OnGivenPaths.HasElement(path[i]))
					m_OnGivenPaths.Insert(path[i], 0);
			}
		}
	}

	// The places of the target of instance, reached with the places of set; held once.
	int Extend(int set, CMapNode* instance)
	{
		int made;
		if (!m_Free.empty())
		{
			made = m_Free.back();
			m_Free.pop_back();
		}
		else
		{
			made = int(m_Sets.size());
			m_Sets.emplace_back();
		}
		PresencePlaces_t& extended = m_Sets[size_t(made)];
		extended.m_bBuilt = false;
		extended.m_nParent = set;
		extended.m_pThrough = instance;
		extended.m_nPending = 1;
		Hold(set);
		return made;
	}
	void Hold(int set)
	{
		if (set >= 0)
			++m_Sets[size_t(set)].m_nPending;
	}
	// A set is held by the frames that walk with it and by the sets made from it (their chain leads through it).
	void Release(int set)
	{
		while (set >= 0 && --m_Sets[size_t(set)].m_nPending == 0)
		{
			m_Sets[size_t(set)].m_Paths.Purge();
			m_Sets[size_t(set)].m_bBuilt = false;
			m_Free.push_back(set);
			set = m_Sets[size_t(set)].m_nParent;
		}
	}
	// The instances whose contents are being walked: the walk is depth first, so they are those on the way to the
	// node at hand, entered as the walk of their contents starts and left as it ends.
	void Enter(const CMapNode* instance) { m_OnTheWay.Insert(instance, 0); }
	void Leave(const CMapNode* instance) { m_OnTheWay.Remove(instance); }
	bool IsOnTheWay(const CMapNode* instance) const
	{
		return m_OnTheWay.HasElement(instance) || m_OnGivenPaths.HasElement(instance);
	}
	// The innermost instance of the set's places (each ends with it), null when there are none.
	CMapNode* Tail(int set) const
	{
		if (!m_Given.Count())
			return nullptr;
		return set < 0 ? m_Given[0].Tail() : m_Sets[size_t(set)].m_pThrough;
	}
	// The set's paths, made (with those of the sets before it) on first use; valid until the next Extend.
	const CUtlVector<CMapInstancePath>& Paths(int set)
	{
		m_Unbuilt.clear();
		for (int s = set; s >= 0 && !m_Sets[size_t(s)].m_bBuilt; s = m_Sets[size_t(s)].m_nParent)
			m_Unbuilt.push_back(s);
		for (auto it = m_Unbuilt.rbegin(); it != m_Unbuilt.rend(); ++it)
		{
			PresencePlaces_t& made = m_Sets[size_t(*it)];
			const int parent = made.m_nParent;
			made.m_Paths.AddVectorToTail(parent < 0 ? m_Given : m_Sets[size_t(parent)].m_Paths);
			for (CMapInstancePath& path : made.m_Paths)
			{
				if (path.Tail() != made.m_pThrough)
					path.AddToTail(made.m_pThrough);
			}
			made.m_bBuilt = true;
		}
		return set < 0 ? m_Given : m_Sets[size_t(set)].m_Paths;
	}

private:
	const CUtlVector<CMapInstancePath>& m_Given;
	CUtlHashMap<const CMapNode*, int> m_OnGivenPaths;
	CUtlHashMap<const CMapNode*, int> m_OnTheWay;
	std::vector<PresencePlaces_t> m_Sets;
	std::vector<int> m_Free;
	std::vector<int> m_Unbuilt;
};

// One frame's places as the node's step sees them: the set's paths are made only when the step asks for them.
class CPresenceFramePlaces final : public IMapInstancePlaces
{
public:
	CPresenceFramePlaces(CPresencePlaces& places, int set) : m_Places(places), m_nSet(set) {}
	const CUtlVector<CMapInstancePath>& GetPaths() override { return m_Places.Paths(m_nSet); }

private:
	CPresencePlaces& m_Places;
	int m_nSet;
};

bool HasInstanceRecords(const CMapDoc* doc)
{
	const CNodeInstanceDataStore* store = doc ? doc->GetNodeInstanceDataStore() : nullptr;
	return store && store->Count() > 0;
}
} // namespace

void CMapNode::OnInstancePathPresence(CMapDoc* doc, CMapNode* innermostInstance, IMapInstancePlaces& places,
	bool present)
{
	for (CBaseHelper* helper : m_Helpers)
		helper->OnOwningInstanceChanged(innermostInstance);
	// Only a document holding records is handed the places themselves (it has nothing to hand over otherwise).
	if (present && HasInstanceRecords(doc))
		doc->SetNodeInstancePathPresence(this, places.GetPaths(), true);
}

void CMapNode::UpdateInstancePathPresence(CMapDoc* doc, const CUtlVector<CMapInstancePath>& paths, bool present)
{
	// Pre-order over the subtree with an explicit stack; each node takes its own step with the places it is reached
	// at, before its children are read (a step may change them). An instance goes on, after its own children, into
	// its target under its places each ended by itself, as the places of a node are collected: a child that is the
	// root of a map instances show is seen through them only, and an instance already on the way (a map inside the
	// contents it shows) is not followed again. So every place of every node is told once.
	CPresencePlaces places(paths);
	CUtlVector<PresenceFrame_t> stack;
	stack.AddToTail({this, -1, nullptr});
	while (stack.Count())
	{
		const PresenceFrame_t frame = stack.Tail();
		stack.RemoveMultiple(stack.Count() - 1, 1);
		CMapNode* n = frame.m_pNode;
		if (!n)
		{
			places.Leave(frame.m_pInstance);
			continue;
		}
		if (frame.m_pInstance)
			places.Enter(frame.m_pInstance);
		CPresenceFramePlaces at(places, frame.m_nPlaces);
		n->OnInstancePathPresence(doc, places.Tail(frame.m_nPlaces), at, present);

		// The target is walked after the children: pushed first, above the end of its walk. The node the walk starts
		// at is followed whatever its places hold (they may end with it already).
		CMapNode* target = n->IsInstance() ? static_cast<CMapInstance*>(n)->GetTargetNode(0) : nullptr;
		const bool start = frame.m_nPlaces < 0 && n == this;
		if (target && (start || !places.IsOnTheWay(n)))
		{
			stack.AddToTail({nullptr, -1, n});
			stack.AddToTail({target, places.Extend(frame.m_nPlaces, n), n});
		}
		for (int i = n->m_Children.Count() - 1; i >= 0; --i)
		{
			CMapNode* child = n->GetChild(i);
			if (!child || GetTargetCount(child, 0) > 0)
				continue;
			places.Hold(frame.m_nPlaces);
			stack.AddToTail({child, frame.m_nPlaces, nullptr});
		}
		places.Release(frame.m_nPlaces);
	}
}
