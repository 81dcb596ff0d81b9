// The node selection set: nodes as items, their selected marks and transforms, the saved state and stored form.
#include <mapdoclib/selection/objectselectionset.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/instances/mapinstance.h>
#include <mapdoclib/nodes/mapnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/selection/gridsnapcontext.h>
#include <mapdoclib/selection/polyedgeselectionset.h>
#include <mapdoclib/selection/polyfaceselectionset.h>
#include <mapdoclib/selection/polyvertexselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectiondataelements.h>
#include <mapdoclib/selection/selectionsetimpl.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <plinth0/utlhashmap.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>

// Keeps whole map nodes as its items and carries selection changes, transforms, hiding and saving
// out on them. Edits pass through ModifySelection, and the change hooks at the end then update the
// nodes' selected marks, highlights, cached ancestors and any running transform. A transform is
// bracketed by BeginItemTransform and EndItemTransform, which share a flag, the transform flags
// and one held reference. The first item has a special role, as it supplies the default pivot and
// the point that is snapped to the grid. Items can be null, so most loops test each node before
// using it.
int CObjectSelectionSet::s_nKind = static_cast<int>(OBJECT_SELECTION_SET_KIND);

namespace
{
// The saved items of an object set. Handles, not pointers: a destroyed node resolves to null.
class CObjectSelectionData : public ISelectionState
{
public:
	CUtlVector<DmElementHandle_t> m_Nodes;
	// A plain pointer for reference; RestoreSelectionState works on the set it is called on and
	// does not read this.
	CObjectSelectionSet* m_pSet = nullptr;
	Vector m_vPivot{0.0f, 0.0f, 0.0f};
};

// The nodes' own baselines of an interactive transform, with the pivot.
class CObjectTransformationBaseline : public ITransformationBaseline
{
public:
	~CObjectTransformationBaseline() override { Release(); }
	// Deletes the baselines but not the nodes, which belong to the map.
	void Release()
	{
		for (ITransformationBaseline* baseline : m_NodeBaselines)
			delete baseline;
		m_NodeBaselines.RemoveAll();
		m_Nodes.RemoveAll();
	}

	Vector m_vPivot{0.0f, 0.0f, 0.0f};
	// Raw pointers that can outlive their nodes, so RestoreTransformationBaseline asks the set
	// about each one before following it.
	CUtlVector<CMapNode*> m_Nodes;
	// Paired by index with m_Nodes; a null entry stands for a null node and keeps the pairs
	// aligned.
	CUtlVector<ITransformationBaseline*> m_NodeBaselines;
};

// Gives null when there is no data model as well as when the handle no longer resolves.
CMapNode* ResolveNode(DmElementHandle_t handle)
{
	return g_pDataModel ? g_pDataModel->GetElement<CMapNode>(handle) : nullptr;
}
} // namespace

// Edits added, a list of indexes into items, so that no node is kept beneath one given earlier.
// With a parent at 0 and its child at 1, index 1 is dropped. With the child at 0 and the parent at
// 1 both stay, because only ancestors are looked up. Sets of other kinds are left alone.
void RefuseNodesBelowEarlierOnes(ISelectionSet* set, CMapNode* const* items, CUtlVector<int>& added)
{
	if (!IsObjectSelectionSet(set))
		return;
	// Walked in the order given; a node refused here shelters nothing below it.
	CUtlVector<int> given(added);
	// Sorting a copy recovers the order of items while added keeps its own order for the
	// compaction below.
	std::sort(given.begin(), given.end());
	std::unordered_set<const CMapNode*> taken;
	std::unordered_set<int> refused;
	for (int i : given)
	{
		// A null node has no ancestors to check and is therefore kept.
		CMapNode* node = items[i];
		bool below = false;
		for (CMapNode* parent = node ? node->GetParent() : nullptr; parent && !below; parent = parent->GetParent())
			below = taken.count(parent) != 0;
		if (below)
			refused.insert(i);
		else
			taken.insert(node);
	}
	if (refused.empty())
		return;
	// Moves the kept indexes forward in place without reordering them, then trims the tail. From
	// [4, 1, 3] with 1 refused this leaves [4, 3].
	int kept = 0;
	for (int k = 0; k < added.Count(); ++k)
	{
		if (!refused.count(added[k]))
			added[kept++] = added[k];
	}
	added.RemoveMultipleFromTail(added.Count() - kept);
}

CObjectSelectionSet::CObjectSelectionSet() : CSelectionSet<CMapNode*>(nullptr)
{
	m_nElementType = SELECTION_ELEMENT_OBJECTS;
}

CObjectSelectionSet::CObjectSelectionSet(int elementType, CSelection* owner) : CSelectionSet<CMapNode*>(owner)
{
	m_nElementType = elementType;
}

CObjectSelectionSet::CObjectSelectionSet(CMapNode* node) : CSelectionSet<CMapNode*>(nullptr)
{
	m_nElementType = SELECTION_ELEMENT_OBJECTS;
	AddRef();
	ModifySelection(&node, 1, SELECTION_MODE_ADD, 0);
	Release();
}

CObjectSelectionSet::~CObjectSelectionSet() = default;

// The caller receives a new object that owns one baseline per node, plus the pivot as it stands
// now.
ITransformationBaseline* CObjectSelectionSet::CreateTransformationBaseline()
{
	auto* baseline = new CObjectTransformationBaseline;
	baseline->m_vPivot = m_vPivot;
	for (CMapNode* node : m_Items)
	{
		baseline->m_Nodes.AddToTail(node);
		baseline->m_NodeBaselines.AddToTail(node ? node->CreateTransformationBaseline() : nullptr);
	}
	return baseline;
}

void CObjectSelectionSet::RestoreTransformationBaseline(ITransformationBaseline* baseline)
{
	auto* own = dynamic_cast<CObjectTransformationBaseline*>(baseline);
	if (!own)
		return;
	for (int i = 0; i < own->m_Nodes.Count(); ++i)
	{
		CMapNode* node = own->m_Nodes[i];
		// Nodes that have left the set since are skipped. The membership test comes first because
		// the stored pointer may no longer lead to a live node.
		if (ContainsItem(node) && own->m_NodeBaselines[i])
			node->RestoreTransformationBaseline(own->m_NodeBaselines[i]);
	}
	// Follows the nodes' own restoration because SetPivot can write a helper origin into a lone
	// node, which the node's baseline would otherwise overwrite.
	SetPivot(own->m_vPivot);
}

ISelectionSet* CObjectSelectionSet::CreateEmptyCopy()
{
	auto* copy = new CObjectSelectionSet;
	copy->m_nElementType = m_nElementType;
	return copy;
}

bool CObjectSelectionSet::SelectObjects(const CUtlVector<CMapNode*>& nodes, SelectionMode_t mode)
{
	return SetItems(nodes, mode, SELECTION_FLAG_MOVE_TO_FRONT);
}

// Does nothing if the old node is not held, and then the new one is not added either. The outer
// AddRef and Release span both steps, so the set stays referenced even while it is empty between
// them.
void CObjectSelectionSet::ReplaceObject(CMapNode* oldNode, CMapNode* newNode)
{
	if (!ContainsItem(oldNode))
		return;
	AddRef();
	AddRef();
	if (ModifySelection(&oldNode, 1, SELECTION_MODE_REMOVE, 0))
		RecenterPivot();
	Release();
	AddRef();
	if (ModifySelection(&newNode, 1, SELECTION_MODE_ADD, 0))
		RecenterPivot();
	Release();
	Release();
}

bool CObjectSelectionSet::ContainsObject(CMapNode* node)
{
	return ContainsItem(node);
}

void CObjectSelectionSet::PurgeItemsOfObject(CMapNode* node)
{
	// The only item of a node is the node itself, and the index says whether it is held: no item needs looking at,
	// so removing many members of a large set one by one costs each removal a lookup, not a pass over the set.
	if (ContainsObject(node))
		PurgeItems(&node, 1);
}

// Only the clone matters here: the set it was cloned from and the source node are not consulted,
// and the source is not deselected.
void CObjectSelectionSet::AddClonedItems(ISelectionSet* /*other*/, CMapNode* /*node*/, CMapNode* clone)
{
	AddRef();
	if (ModifySelection(&clone, 1, SELECTION_MODE_ADD, 0))
		RecenterPivot();
	Release();
}

// Item 0 is the reference node of the set: GetDefaultPivot returns its origin, and SnapToGrid
// aligns the whole selection by it.
CMapNode* CObjectSelectionSet::GetFirstObject()
{
	return m_Items.Count() ? m_Items[0] : nullptr;
}

void CObjectSelectionSet::GetObjects(CUtlVector<CMapNode*>* out)
{
	// Replaces the contents of out, where the mixed set appends. The test guards against copying
	// the item array onto itself.
	if (out != &m_Items)
		out->CopyArray(m_Items.Base(), m_Items.Count());
}

void CObjectSelectionSet::GetUndoableObjects(CUtlVector<IUndoable*>* out)
{
	out->RemoveAll();
	for (CMapNode* node : m_Items)
		out->AddToTail(node ? static_cast<IUndoable*>(node) : nullptr);
}

// Destroys nothing itself: the nodes are handed to the caller, and the set is emptied. The copy
// must be taken first, since RemoveAll clears the source.
void CObjectSelectionSet::DeleteSelectedItems(CUtlVector<CMapNode*>* nodesToRemove)
{
	GetObjects(nodesToRemove);
	RemoveAll();
}

void CObjectSelectionSet::CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeCloneMap_t* cloneMap)
{
	CloneSelectedItems(out, nullptr, nullptr, cloneMap);
}

// Clones node by node but passes the same maps to each call, so entries made for one node are
// there for the next. The result has one entry per item, in item order, and out must not be the
// item array because it is cleared first.
void CObjectSelectionSet::CloneSelectedItems(CUtlVector<CMapNode*>* out, MapNodeIdMap_t* idMap,
	MapNodeReferenceIdMap_t* referenceMap, MapNodeCloneMap_t* cloneMap)
{
	out->RemoveAll();
	for (CMapNode* node : m_Items)
		out->AddToTail(CMapNode::CloneRecursive(node, 0, idMap, referenceMap, cloneMap));
}

void CObjectSelectionSet::SetActive(bool active)
{
	for (CMapNode* node : m_Items)
	{
		if (node)
			node->SetSelected(active ? 1 : 0);
	}
	// Deactivating also empties the set, after the marks have been cleared on the nodes it still
	// holds.
	if (!active)
		RemoveAll();
}

// True only if the set has items and each one is editable; a null item makes the answer false.
bool CObjectSelectionSet::IsEditable()
{
	if (!m_Items.Count())
		return false;
	for (CMapNode* node : m_Items)
	{
		if (!node || !node->IsEditable())
			return false;
	}
	return true;
}

// Asks for every bit in the mask from every node: with mask 3, a node offering only 1 gives 1 & 3
// = 1, which is not 3, so the answer is false. One locked node is enough to refuse. An empty set
// supports everything.
bool CObjectSelectionSet::SupportsTransformCapabilities(int mask)
{
	const bool several = m_Items.Count() > 1;
	for (CMapNode* node : m_Items)
	{
		if (node && (node->IsTransformLocked() || (node->GetTransformCapabilities(several) & mask) != mask))
			return false;
	}
	return true;
}

// Returns a reference to the cached list, which a later rebuild overwrites, so a caller that goes
// on to change the set needs a copy. Two siblings under G, itself under W, yield G and W once
// each, nearest ancestor first.
const CUtlVector<CMapNode*>& CObjectSelectionSet::CollectAncestors()
{
	// Only a tracking set hears of every added and removed item; an untracked one builds the list afresh.
	if (m_bAncestorsValid && m_bTrackChanges)
		return m_Ancestors;
	m_Ancestors.RemoveAll();
	m_Ancestors.EnsureCapacityExact(std::min(m_Items.Count() * 2, 16));
	CUtlHashMap<CMapNode*, int> seen;
	for (CMapNode* node : m_Items)
	{
		for (CMapNode* parent = node ? node->GetParent() : nullptr; parent; parent = parent->GetParent())
		{
			if (seen.Find(parent) != seen.InvalidIndex())
				continue;
			seen.Insert(parent, 0);
			m_Ancestors.AddToTail(parent);
		}
	}
	m_bAncestorsValid = true;
	return m_Ancestors;
}

// The node itself when it has no children, then every descendant without children.
static void CollectChildlessNodes(CMapNode* node, CUtlVector<CMapNode*>* out)
{
	if (!node)
		return;
	if (node->GetChildCount() == 0)
		out->AddToTail(node);
	CMapNodeIterator it;
	for (CMapNode* d = node->FirstDescendant(it); d; d = CMapNode::NextDescendant(it))
	{
		if (d->GetChildCount() == 0)
			out->AddToTail(d);
	}
}

void CObjectSelectionSet::ConvertFromSelectionSet(ISelectionSet* other, int /*conversion*/)
{
	// Element type 0 takes no conversion, and the set keeps its items.
	if (m_nElementType == 0 || !other)
		return;
	const int kind = *other->GetSelectionKind();
	CUtlVector<CMapNode*> sources;
	if (kind == CPolyFaceSelectionSet::s_nKind || kind == CPolyEdgeSelectionSet::s_nKind ||
		kind == CPolyVertexSelectionSet::s_nKind)
	{
		// The nodes owning the components, one entry per component.
		other->GetItemObjects(&sources);
	}
	else if (IsObjectSelectionSet(other) && (m_nElementType == 1 || m_nElementType == 2))
	{
		// Each node is replaced by the childless nodes beneath it, so a group contributes its
		// contents rather than itself.
		for (CMapNode* node : static_cast<CObjectSelectionSet*>(other)->GetItems())
			CollectChildlessNodes(node, &sources);
	}
	else
		return;
	// Three faces of one mesh name that mesh three times, and the repeats are passed on to
	// ReplaceItems. Nodes without a selection owner for this element type drop out.
	CUtlVector<CMapNode*> targets;
	targets.EnsureCapacityExact(sources.Count());
	for (CMapNode* node : sources)
	{
		if (CMapNode* target = node ? node->GetSelectionOwner(m_nElementType) : nullptr)
			targets.AddToTail(target);
	}
	ReplaceItems(targets);
}

// The list must not be the set's own item array, because the set is emptied before the list is
// read. An empty list simply clears the selection.
void CObjectSelectionSet::ReplaceItems(const CUtlVector<CMapNode*>& nodes)
{
	AddRef();
	if (m_Items.Count())
		RemoveAll();
	ModifySelection(nodes.Base(), nodes.Count(), SELECTION_MODE_ADD, 0);
	RecenterPivot();
	Release();
}

void CObjectSelectionSet::SelectTopLevelObjectsFrom(ISelectionSet* other, SelectionMode_t mode)
{
	if (!IsObjectSelectionSet(other))
		return;
	// Holds each ancestor of the other set's items, at every level up to the root. It is copied
	// because the other set may be this one, whose cached list can be rebuilt once its items
	// change.
	const CUtlVector<CMapNode*> ancestors = static_cast<CObjectSelectionSet*>(other)->CollectAncestors();
	SetItems(ancestors, mode, 0);
}

bool CObjectSelectionSet::SelectFromSet(ISelectionSet* other, SelectionMode_t mode, uint32 flags)
{
	if (!IsObjectSelectionSet(other))
		return false;
	// Copied because the other set may be this one, and SetItems would then read a list that it is
	// changing.
	const CUtlVector<CMapNode*> items = static_cast<CObjectSelectionSet*>(other)->GetItems();
	return SetItems(items, mode, flags);
}

// Every descendant of the map's world mapped to its selection target for this set's element type.
static void CollectSelectableTargets(CObjectSelectionSet* set, int elementType, CUtlVector<CMapNode*>* out)
{
	out->EnsureCapacityExact(2048);
	CDmElement* root = nullptr;
	// The map is looked up in order: from the first selected node, then the document's active edit
	// scope, then its world. Without a world the list stays empty.
	if (CMapNode* first = set->GetFirstObject())
		root = first->GetMapRootElement();
	if (!root && set->GetOwner() && set->GetOwner()->GetDocument())
	{
		CMapDoc* doc = set->GetOwner()->GetDocument();
		root = doc->GetActiveEditScopeRootElement();
		if (!root && doc->GetWorld())
			root = doc->GetWorld()->GetMapRootElement();
	}
	auto* mapRoot = dynamic_cast<CMapRootElement*>(root);
	CMapNode* world = mapRoot ? dynamic_cast<CMapNode*>(mapRoot->GetWorldElement()) : nullptr;
	if (!world)
		return;
	CMapNodeIterator it;
	for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
	{
		// Several descendants can share a target, so out may hold the same node more than once.
		CMapNode* target = node->GetSelectionOwner(elementType);
		if (target && target->IsEligibleForSelectionAction())
			out->AddToTail(target);
	}
}

// Targets are collected before the old items go, as the first of them can be what leads to the
// map. If no map is found, the set ends up empty.
void CObjectSelectionSet::SelectAll()
{
	CUtlVector<CMapNode*> targets;
	CollectSelectableTargets(this, m_nElementType, &targets);
	ReplaceItems(targets);
}

// Selects everything, then corrects the result around each node that was selected before. Take
// group G with children A, B and C, where A was selected and SelectAll picks G: removal gets A, G
// and the ancestors of G, while addition gets A, B and C, so that the siblings of A can take the
// place of G.
void CObjectSelectionSet::InvertSelection()
{
	AddRef();
	const CUtlVector<CMapNode*> before = m_Items;
	SelectAll();
	CUtlVector<CMapNode*> removal, addition;
	for (CMapNode* node : before)
	{
		if (!node)
			continue;
		removal.AddToTail(node);
		CMapNodeIterator it;
		for (CMapNode* d = node->FirstDescendant(it); d; d = CMapNode::NextDescendant(it))
			removal.AddToTail(d);
		// Breadth-first over the ancestors; an activated instance that targets one leads on to its own parent. A
		// node queued once is not queued again, so instances that target their own ancestors end the walk.
		CUtlVector<CMapNode*> queue;
		auto enqueue = [&queue](CMapNode* next) {
			if (next && queue.Find(next) < 0)
				queue.AddToTail(next);
		};
		enqueue(node->GetParent());
		// Walked by index because enqueue extends the queue during the loop.
		for (int q = 0; q < queue.Count(); ++q)
		{
			CMapNode* ancestor = queue[q];
			removal.AddToTail(ancestor);
			enqueue(ancestor->GetParent());
			CUtlVector<CMapNode*> referrers;
			CMapNode::GetTargetingNodes(ancestor, &referrers);
			for (CMapNode* referrer : referrers)
			{
				if (!referrer)
					continue;
				// An activated instance counts as a further container of the old selection, so it
				// is deselected and its parents are followed. Another kind of referrer is selected
				// instead.
				if (referrer->IsInstance() && static_cast<CMapInstance*>(referrer)->IsActivated())
				{
					removal.AddToTail(referrer);
					enqueue(referrer->GetParent());
				}
				else
					addition.AddToTail(referrer);
			}
			// The set still holds the result of SelectAll here, since both lists are applied only
			// after the loop.
			if (ContainsItem(ancestor))
			{
				CUtlVector<CMapNode*> children;
				ancestor->GetChildren(&children);
				addition.AddVectorToTail(children);
			}
		}
	}
	AddRef();
	// Additions have to precede removals. A previously selected child is in both lists through its
	// parent, and in the opposite order it would come back.
	if (ModifySelection(addition.Base(), addition.Count(), SELECTION_MODE_ADD, 0))
		RecenterPivot();
	Release();
	AddRef();
	if (ModifySelection(removal.Base(), removal.Count(), SELECTION_MODE_REMOVE, 0))
		RecenterPivot();
	Release();
	Release();
}

void CObjectSelectionSet::SelectSimilar()
{
	// No node class answers the similarity query yet: nothing is similar.
}

void CObjectSelectionSet::GrowSelection()
{
	// Neighbours of all items are collected before any is added, so one call grows the selection
	// by a single step.
	CUtlVector<CMapNode*> neighbours;
	for (CMapNode* node : m_Items)
	{
		if (node)
			node->GetNeighborNodes(&neighbours);
	}
	AddRef();
	ModifySelection(neighbours.Base(), neighbours.Count(), SELECTION_MODE_ADD, 0);
	RecenterPivot();
	Release();
}

// Counts how often each item is named as a neighbour by the selected nodes and drops those with
// the lowest count. In a row A, B, C the counts are 1, 2, 1, so A and C go and B stays. If all
// counts are equal, every item is dropped; a lone node with count 0 is such a case.
void CObjectSelectionSet::ShrinkSelection()
{
	if (!m_Items.Count())
		return;
	CUtlHashMap<CMapNode*, int> counters;
	for (CMapNode* node : m_Items)
		counters.Insert(node, 0);
	CUtlVector<CMapNode*> neighbours;
	for (CMapNode* node : m_Items)
	{
		neighbours.RemoveAll();
		if (node)
			node->GetNeighborNodes(&neighbours);
		for (CMapNode* neighbour : neighbours)
		{
			// Neighbours outside the selection have no counter and are ignored.
			const auto i = counters.Find(neighbour);
			if (i != counters.InvalidIndex())
				++counters.Element(i);
		}
	}
	int smallest = INT32_MAX;
	for (CMapNode* node : m_Items)
		smallest = std::min(smallest, counters.Element(counters.Find(node)));
	CUtlVector<CMapNode*> drop;
	for (CMapNode* node : m_Items)
	{
		if (counters.Element(counters.Find(node)) == smallest)
			drop.AddToTail(node);
	}
	AddRef();
	ModifySelection(drop.Base(), drop.Count(), SELECTION_MODE_REMOVE, 0);
	RecenterPivot();
	Release();
}

// A null frame means identity. Only the top three rows of the matrix are used, and nodes that
// report no bounds are skipped. Either output pointer may be null.
void CObjectSelectionSet::GetBounds(const VMatrix* frame, Vector* mins, Vector* maxs)
{
	BoundingBox_t box;
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	if (frame)
	{
		for (int r = 0; r < 3; ++r)
		{
			for (int c = 0; c < 4; ++c)
				m[r][c] = (*frame)[r][c];
		}
	}
	for (CMapNode* node : m_Items)
	{
		Vector lo, hi;
		if (node && node->GetBoundsInSpace(m, lo, hi))
			box.AddMinsMaxs(lo, hi);
	}
	if (mins)
		*mins = box.m_vMinBounds;
	if (maxs)
		*maxs = box.m_vMaxBounds;
}

// Takes the origin of the first node rather than an average as in the mixed set, so the order of
// the items decides the default pivot.
void CObjectSelectionSet::GetDefaultPivot(Vector* out)
{
	*out = Vector(0.0f, 0.0f, 0.0f);
	if (m_Items.Count() && m_Items[0])
		*out = m_Items[0]->GetOrigin();
}

void CObjectSelectionSet::GetItemPosition(int index, Vector* out)
{
	*out = m_Items[index] ? m_Items[index]->GetOrigin() : Vector(0.0f, 0.0f, 0.0f);
}

void CObjectSelectionSet::GetItemWorldBounds(int index, BoundingBox_t* out)
{
	if (m_Items[index])
		*out = m_Items[index]->GetWorldBounds();
	else
		out->Clear();
}

void CObjectSelectionSet::GetItemLocalBounds(int index, BoundingBox_t* out)
{
	if (m_Items[index])
		*out = m_Items[index]->GetLocalBounds();
	else
		out->Clear();
}

// Gives the node's local matrix widened to 4x4, or identity for a null item.
void CObjectSelectionSet::GetItemTransform(int index, VMatrix* out)
{
	SetIdentityVMatrix(*out);
	if (!m_Items[index])
		return;
	matrix3x4_t m;
	m_Items[index]->GetLocalMatrix(m);
	VMatrixFromMatrix3x4(m, *out);
}

void CObjectSelectionSet::BeginItemTransform(uint32 flags)
{
	// The flag and the flags are stored before any node begins, because OnItemAdded and
	// OnItemRemoved use them for nodes that come or go during the transform.
	m_bInTransform = true;
	m_nTransformFlags = flags;
	// Deliberately left open here: EndItemTransform gives this reference back, so the set stays
	// referenced throughout the transform.
	AddRef();
	for (CMapNode* node : m_Items)
	{
		// Mark 2 stands for a selected node under transform, and EndItemTransform sets it back to
		// 1. All nodes get the mark before the first of them begins.
		if (node)
			node->SetSelected(2);
	}
	for (CMapNode* node : m_Items)
	{
		if (node)
			node->BeginTransform(1, flags);
	}
}

// The matrix must not be null, since it is dereferenced for each node. The pivot follows unless
// bit 0x10 or 0x40 is set, and the bounds are recomputed after the nodes have moved.
void CObjectSelectionSet::TransformItems(const VMatrix* matrix, uint32 flags, const NodeBaselineMap* /*baselines*/)
{
	for (CMapNode* node : m_Items)
	{
		if (node)
			node->TransformAndPostUpdate(*matrix, static_cast<int32>(flags));
	}
	if (!(flags & (0x10 | 0x40)))
		TransformPivot(matrix);
	RecomputeBounds();
}

// Matrices are paired with items by index: two matrices for five nodes move only items 0 and 1.
// The pivot is left alone, as no single matrix describes the move.
void CObjectSelectionSet::TransformItemsEach(const CUtlVector<VMatrix>& matrices, uint32 flags)
{
	// A shorter matrix list leaves the remaining nodes where they are.
	const int n = std::min(matrices.Count(), m_Items.Count());
	for (int i = 0; i < n; ++i)
	{
		if (m_Items[i])
			m_Items[i]->TransformAndPostUpdate(matrices[i], static_cast<int32>(flags));
	}
	RecomputeBounds();
}

// Each node receives the operation itself; the matrix is extracted only to carry the pivot along.
void CObjectSelectionSet::ApplyTransformOperation(const TransformOperation_t& operation,
	const NodeBaselineMap* /*baselines*/)
{
	for (CMapNode* node : m_Items)
	{
		if (node)
			node->TransformOperationAndPostUpdate(operation);
	}
	if (!(operation.m_nFlags & (0x10 | 0x40)))
	{
		VMatrix matrix;
		VMatrixFromMatrix3x4(operation.m_Matrix, matrix);
		TransformPivot(&matrix);
	}
	RecomputeBounds();
}

void CObjectSelectionSet::SnapToGrid(const GridSnapContext& grid)
{
	CMapNode* first = GetFirstObject();
	if (!first)
		return;
	// Recorded before the move, while the nodes still have their old positions.
	if (CHistory* history = GetActiveHistory())
		history->MarkModifiedList(m_Items, 1);
	// The whole selection moves by the offset that lands the first node's origin on the grid.
	const Vector origin = first->GetOrigin();
	// If SnapPoint turns an origin of (10, 0, 0) into (8, 0, 0), the offset is (-2, 0, 0) and
	// every node moves by it. Distances between nodes are kept, so the others need not land on the
	// grid.
	const Vector offset = grid.SnapPoint(origin) - origin;
	// Built from the editor's locking options: texture and component locking together give 1 | 4 =
	// 5. Without configured options it stays 0. None of these bits holds the pivot back, so it
	// moves with the nodes.
	uint32 flags = 0;
	const CEditorOptions& options = GetEditorOptions();
	if (options.IsConfigured())
	{
		flags = options.GetLockingTextures() ? 1u : 0u;
		if (options.GetScaleLockingTextures())
			flags |= 2;
		if (options.GetComponentLockingTextures())
			flags |= 4;
	}
	VMatrix move;
	SetIdentityVMatrix(move);
	// The translation occupies the fourth column of the matrix.
	move[0][3] = offset.x;
	move[1][3] = offset.y;
	move[2][3] = offset.z;
	TransformItems(&move, flags, nullptr);
}

void CObjectSelectionSet::EndItemTransform()
{
	// Every node ends its transform before the first one gets its plain selected mark back.
	for (CMapNode* node : m_Items)
	{
		if (node)
			node->EndTransform();
	}
	for (CMapNode* node : m_Items)
	{
		if (node)
			node->SetSelected(1);
	}
	RecomputeBounds();
	// Pairs with the AddRef in BeginItemTransform. The test keeps a call without a matching begin
	// from giving up a reference that was never taken.
	if (m_bInTransform)
		Release();
	m_bInTransform = false;
	m_nTransformFlags = 0;
}

void CObjectSelectionSet::SetPivot(const Vector& pivot)
{
	// An unchanged pivot returns early, so the helper origin and the node's bounds are not touched
	// for nothing.
	if (pivot.x == m_vPivot.x && pivot.y == m_vPivot.y && pivot.z == m_vPivot.z)
		return;
	CSelectionSet<CMapNode*>::SetPivot(pivot);
	// A lone node whose pivot is a helper of its own takes the pivot as that helper's origin.
	CMapNode* node = m_Items.Count() == 1 ? m_Items[0] : nullptr;
	if (node && node->HasRenderableHelper() && node->HasPivotHelper())
	{
		Vector origin = pivot;
		node->ApplyHelperOrigin(origin);
		// The helper's origin has just changed, so the node's bounds are brought up to date.
		node->UpdateBounds(0);
	}
}

ISelectionState* CObjectSelectionSet::CreateSelectionState()
{
	auto* state = new CObjectSelectionData;
	state->m_pSet = this;
	state->m_vPivot = m_vPivot;
	state->m_Nodes.EnsureCapacityExact(m_Items.Count());
	// A null item is stored as an invalid handle, which RestoreSelectionState later leaves out.
	for (CMapNode* node : m_Items)
		state->m_Nodes.AddToTail(node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID);
	return state;
}

void CObjectSelectionSet::RestoreSelectionState(ISelectionState* state)
{
	auto* saved = dynamic_cast<CObjectSelectionData*>(state);
	if (!saved)
		return;
	CUtlVector<CMapNode*> nodes;
	for (DmElementHandle_t handle : saved->m_Nodes)
	{
		if (CMapNode* node = ResolveNode(handle))
			nodes.AddToTail(node);
	}
	// If the set already holds exactly these nodes, it is not emptied and refilled, which spares
	// the nodes a round of deselecting and selecting. Order is not compared: saved A, B against
	// current B, A counts as the same.
	bool same = nodes.Count() == m_Items.Count();
	for (int i = 0; i < nodes.Count() && same; ++i)
		same = ContainsItem(nodes[i]);
	if (!same)
		ReplaceItems(nodes);
	// Set last because ReplaceItems recentres the pivot and would overwrite the saved one.
	SetPivot(saved->m_vPivot);
}

bool CObjectSelectionSet::HideItems(CMapNode* world, int hideMode, bool unhide, bool removeFromSelection)
{
	CMapDoc* doc = world ? world->GetMapDoc() : nullptr;
	if (!doc)
		return false;
	// Only items in the given world are affected. They are listed separately because removing them
	// later changes the item array.
	CUtlVector<CMapNode*> inWorld;
	for (CMapNode* node : m_Items)
	{
		if (IsItemInWorld(world, node))
			inWorld.AddToTail(node);
	}
	if (!inWorld.Count())
		return false;
	doc->SetNodesHidden(inWorld, hideMode, unhide, true);
	if (removeFromSelection)
	{
		AddRef();
		if (ModifySelection(inWorld.Base(), inWorld.Count(), SELECTION_MODE_REMOVE, 0))
			RecenterPivot();
		Release();
	}
	return true;
}

int CObjectSelectionSet::CountItemsMatchingFilter(uint32 filter)
{
	// The document of the first item judges all of them, so a null first item or one without a
	// document gives 0.
	if (!m_Items.Count() || !m_Items[0] || !m_Items[0]->GetMapDoc())
		return 0;
	CMapDoc* doc = m_Items[0]->GetMapDoc();
	int count = 0;
	for (CMapNode* node : m_Items)
	{
		if (node && doc->PassesVisibilityFilter(node, filter))
			++count;
	}
	return count;
}

// Nodes know only highlighted or not, so any nonzero mode turns it on. The full value is kept for
// nodes that are added later.
void CObjectSelectionSet::SetHighlightMode(uint32 mode)
{
	m_nHighlightMode = mode;
	for (CMapNode* node : m_Items)
	{
		if (node)
			node->SetHighlight(mode != 0);
	}
}

// Any count but one is given as a number, including "0 objects". A single node describes itself.
void CObjectSelectionSet::Describe(CUtlString* out)
{
	if (m_Items.Count() != 1)
	{
		out->Format("%d objects", m_Items.Count());
		return;
	}
	out->Set(m_Items[0] ? m_Items[0]->GetDescription() : "1 object");
}

CSelectionSetDataElement* CObjectSelectionSet::CreateDataElement(DmFileHandle_t file)
{
	if (!g_pDataModel)
		return nullptr;
	const DmElementHandle_t handle =
		g_pDataModel->CreateElement("CObjectSelectionSetDataElement", "objectSelectionSetData", file);
	auto* element = g_pDataModel->GetElement<CObjectSelectionSetDataElement>(handle);
	if (!element)
		return nullptr;
	// Stores element handles in item order; a null item keeps its place as an invalid handle.
	CUtlVector<DmElementHandle_t> handles;
	handles.EnsureCapacityExact(m_Items.Count());
	for (CMapNode* node : m_Items)
		handles.AddToTail(node ? node->GetHandle() : DMELEMENT_HANDLE_INVALID);
	CDmAttribute* attribute = element->FindAttribute("selectedObjects");
	CDmArrayAttributeOp<DmElementHandle_t>(attribute).CopyArray(handles.Base(), handles.Count());
	if (attribute)
		attribute->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
	return element;
}

void CObjectSelectionSet::LoadFromDataElement(CSelectionSetDataElement* element)
{
	// An element that belongs to another kind of set is ignored, and the selection stays as it
	// was.
	if (auto* objects = dynamic_cast<CObjectSelectionSetDataElement*>(element))
		objects->ApplyToSelectionSet(this);
}

// A node is valid if it has a parent, or is a world with a document, and none of its ancestors is
// selected. When the set has a document, the node must also lie in the active edit scope without
// being that scope's root.
bool CObjectSelectionSet::IsItemValid(CMapNode* const& node)
{
	if (!node)
		return false;
	CMapNode* const firstParent = node->GetParent();
	// Siblings share their ancestors, so during a validity sweep the answer for the last parent is
	// reused. A hundred children of one group checked in a row walk the chain once. The sweep
	// number keeps an answer from an earlier sweep from being taken over.
	const bool reuse = m_bInValiditySweep && m_bSweptParentValid && m_nSweptParentLoop == m_nValiditySweep &&
		m_pSweptParent == firstParent;
	bool chainSelected = reuse && m_bSweptParentChainSelected;
	if (!reuse)
	{
		// Walks up to the root and stops at the first selected ancestor: a child of a selected
		// group is already covered by that group.
		for (CMapNode* parent = firstParent; parent && !chainSelected; parent = parent->GetParent())
			chainSelected = ContainsItem(parent);
		if (m_bInValiditySweep)
		{
			m_pSweptParent = firstParent;
			m_nSweptParentLoop = m_nValiditySweep;
			m_bSweptParentValid = true;
			m_bSweptParentChainSelected = chainSelected;
		}
	}
	if (chainSelected)
		return false;
	if (node->IsWorld())
	{
		if (!node->GetMapDoc())
			return false;
	}
	else if (!node->GetParent())
	{
		return false;
	}
	// Without an owner or document there is no edit scope to test against, and the checks above
	// are enough.
	CMapDoc* doc = m_pOwner ? m_pOwner->GetDocument() : nullptr;
	if (!doc)
		return true;
	if (!doc->IsNodeInActiveEditScope(node))
		return false;
	if (IMapEditScope* top = doc->GetEditScopeStack().Top())
	{
		if (top->GetEditScopeRootNode() == node)
			return false;
	}
	return true;
}

bool CObjectSelectionSet::IsItemVisible(CMapNode* const& node)
{
	return node && node->IsVisible();
}

bool CObjectSelectionSet::IsItemInWorld(CMapNode* world, CMapNode* const& node)
{
	return node && static_cast<CMapNode*>(node->GetWorldIncludingSelf()) == world;
}

// Each node refreshes its bounds before they are read; otherwise a stale box could enter the
// union. An empty set gives a cleared box.
void CObjectSelectionSet::ComputeBounds(BoundingBox_t* out)
{
	out->Clear();
	for (CMapNode* node : m_Items)
	{
		if (!node)
			continue;
		node->EnsureBoundsUpToDate(0);
		out->AddBox(node->GetWorldBounds());
	}
}

// A lone node that is not a group answers with its own origin, several nodes or a group with the
// pivot, and an empty set with zero.
Vector CObjectSelectionSet::GetSelectionOrigin()
{
	if (m_Items.Count() == 1 && m_Items[0] && !m_Items[0]->IsGroup())
		return m_Items[0]->GetOrigin();
	return m_Items.Count() ? *GetPivot() : Vector(0.0f, 0.0f, 0.0f);
}

// Does its work only while origin tracking is on. The tolerance is zero, so the smallest
// difference on one axis counts as a move. The changed flag is raised here but not cleared.
void CObjectSelectionSet::RefreshSelectionOrigin()
{
	if (!m_bTrackOrigin)
		return;
	const Vector origin = GetSelectionOrigin();
	// Written so that a component that does not compare (NaN) counts as moved.
	bool moved = false;
	for (int i = 0; i < 3; ++i)
		moved = moved || !(std::fabs(origin[i] - m_vCachedOrigin[i]) <= 0.0f);
	if (!moved)
		return;
	m_vCachedOrigin = origin;
	m_bOriginChanged = true;
}

void CObjectSelectionSet::OnItemsChanged(const CUtlVector<CMapNode*>& added, const CUtlVector<CMapNode*>& removed)
{
	// Comes before the return below, so that the origin is tracked even for a set that is not the
	// owner's current one.
	RefreshSelectionOrigin();
	if (!m_pOwner || m_pOwner->GetCurrentSelectionSet() != this)
		return;
	// Removed nodes are unmarked before added ones are marked, so a node in both lists stays
	// selected.
	for (CMapNode* node : removed)
	{
		if (node)
		{
			node->SetSelected(0);
			node->SetHighlight(false);
		}
	}
	for (CMapNode* node : added)
	{
		if (node)
		{
			node->SetSelected(1);
			node->SetHighlight(m_nHighlightMode != 0);
		}
	}
}

// A node that joins during a transform is begun with the same flags as the rest, because
// EndItemTransform will end every item it finds.
void CObjectSelectionSet::OnItemAdded(CMapNode* const& node)
{
	m_bAncestorsValid = false;
	if (m_bInTransform && node)
		node->BeginTransform(1, m_nTransformFlags);
}

// A node that leaves during a transform must be ended here, as EndItemTransform walks only the
// items still held.
void CObjectSelectionSet::OnItemRemoved(CMapNode* const& node)
{
	m_bAncestorsValid = false;
	if (m_bInTransform && node)
		node->EndTransform();
}
