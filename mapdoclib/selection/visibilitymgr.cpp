// The visibility manager: hidden bits per node in two parallel saved arrays, and the node index over them.
#include <mapdoclib/selection/visibilitymgr.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmattribute.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include "../nodes/mapdoclog.h"

// Records which map nodes are hidden: m_Nodes lists their handles and m_HiddenFlags holds the bits
// at the same position. m_NodeIndex maps a node to that position and is rebuilt by FindNode when
// it is stale or its size differs. Changes of a node's bits end in StoreFlags, which also
// refreshes the node in the document. Loading evens out and filters the two arrays. Saving
// replaces them with a reduced list, so PreSaveToFile must be followed by PostSaveToFile, which
// puts the full arrays back.
IMPLEMENT_ELEMENT_FACTORY_LIST(CVisibilityMgr, CVisibilityMgr, CMapNode, 0)

namespace
{
CMapNode* ResolveVisibilityNode(DmElementHandle_t handle)
{
	return g_pDataModel->GetElement<CMapNode>(handle);
}

// The map root element that names the element through the given attribute.
CMapRootElement* FindReferringRoot(const CDmElement* element, const char* attributeName)
{
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(element->GetHandle()); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
	{
		CDmAttribute* attribute = g_pDataModel->GetAttributeOfReference(ref);
		if (!attribute)
			continue;
		auto* root = dynamic_cast<CMapRootElement*>(attribute->GetOwner());
		// All three must hold: the owner is a map root, the attribute has the given name, and the
		// root belongs to the element's own file. References from roots of other files are passed
		// over.
		if (root && std::strcmp(attribute->GetName(), attributeName) == 0 && root->GetFileId() == element->GetFileId())
			return root;
	}
	return nullptr;
}

int CountReferences(DmElementHandle_t handle)
{
	int count = 0;
	for (const DmAttributeReference_t* ref = g_pDataModel->FirstAttributeReference(handle); ref;
		 ref = g_pDataModel->NextAttributeReference(ref))
		++count;
	return count;
}
} // namespace

// Every change of "nodes" goes through the attribute, so the data model knows who refers to the nodes. The bits go
// through theirs as well: an undo then gives back both arrays together, never one without the other.
CDmArrayAttributeOp<DmElementHandle_t> CVisibilityMgr::NodesOp()
{
	return CDmArrayAttributeOp<DmElementHandle_t>(CDmElement::FindAttribute("nodes"));
}

CDmArrayAttributeOp<int> CVisibilityMgr::FlagsOp()
{
	return CDmArrayAttributeOp<int>(CDmElement::FindAttribute("hiddenFlags"));
}

const CMapClassInfo& CVisibilityMgr::GetClassInfo()
{
	static const CMapClassInfo s_Info("CVisibilityMgr", "CMapNode", &CreateMapNodeOfType<CVisibilityMgr>);
	return s_Info;
}

static CMapClassRegistration s_VisibilityMgrRegistration(&CVisibilityMgr::GetClassInfo);

void CVisibilityMgr::OnConstruction()
{
	ConstructAtom();
	ConstructPoint();
	ConstructNodeAttributes();
	m_bShowHiddenNodes = false;
	m_bScopeIsolation = false;
	CDmAttribute* nodes = AddExternalAttribute("nodes", AT_ELEMENT_ARRAY, &m_Nodes);
	if (nodes && g_pDataModel->HasElementFactory("CMapNode"))
		nodes->SetElementTypeSymbol(g_pDataModel->GetSymbol("CMapNode"));
	AddExternalAttribute("hiddenFlags", AT_INT_ARRAY, &m_HiddenFlags);
	m_Nodes.EnsureCapacityExact(256);
	m_HiddenFlags.EnsureCapacityExact(256);
	m_NodeIndex.EnsureCapacity(256);
}

void CVisibilityMgr::OnDestruction()
{
	ReleaseSnapshot();
	m_NodeIndex.Purge();
	DestructNodeAttributes();
}

CVisibilityMgr* CVisibilityMgr::GetForWorld(CMapNode* world)
{
	if (!world || !g_pDataModel)
		return nullptr;
	auto* root = dynamic_cast<CMapRootElement*>(world->GetMapRootElement());
	// The world is asked for its root first; the walk over its references is only the fallback.
	if (!root)
		root = FindReferringRoot(world, "world");
	return root ? g_pDataModel->GetElement<CVisibilityMgr>(root->m_hVisibility) : nullptr;
}

CDmElement* CVisibilityMgr::GetMapRootElement() const
{
	return FindReferringRoot(this, "visbility");
}

CMapDoc* CVisibilityMgr::FindDocument() const
{
	// The cast holds because GetMapRootElement returns either null or a root found by
	// FindReferringRoot. Null comes back if any link up to the document is absent, and callers
	// then skip the refresh.
	auto* root = static_cast<CMapRootElement*>(GetMapRootElement());
	auto* world = root ? dynamic_cast<CMapNode*>(root->GetWorldElement()) : nullptr;
	return world ? world->GetMapDoc() : nullptr;
}

void CVisibilityMgr::OnAttributeArrayElementAdded(CDmAttribute* attribute, int first, int last)
{
	CMapNode::OnAttributeArrayElementAdded(attribute, first, last);
	NoteNodesChanged(attribute);
}

void CVisibilityMgr::OnAttributeArrayElementRemoved(CDmAttribute* attribute, int first, int last)
{
	CMapNode::OnAttributeArrayElementRemoved(attribute, first, last);
	NoteNodesChanged(attribute);
}

void CVisibilityMgr::NoteNodesChanged(const CDmAttribute* attribute)
{
	// FindOrAddNode and RemoveNode keep the index right themselves and raise m_nOwnNodeEdits
	// meanwhile, so their edits do not cause a rebuild. Any other reported edit marks the index
	// stale, which matters when the number of entries stays the same and the size test in FindNode
	// sees nothing.
	if (m_nOwnNodeEdits == 0 && attribute && std::strcmp(attribute->GetName(), "nodes") == 0)
		m_bNodeIndexStale = true;
}

void CVisibilityMgr::RebuildNodeIndex()
{
	m_bNodeIndexStale = false;
	m_NodeIndex.RemoveAll();
	m_NodeIndex.EnsureCapacity(m_Nodes.Count());
	// The later position wins for a repeated node: A, B, A gives A at 2 and B at 1.
	for (int i = 0; i < m_Nodes.Count(); ++i)
		m_NodeIndex.InsertOrReplace(ResolveVisibilityNode(m_Nodes[i]), i);
}

int CVisibilityMgr::FindNode(CMapNode* node)
{
	// The size test also catches an index emptied on purpose, as saving and CopyFrom do.
	if (m_bNodeIndexStale || m_NodeIndex.Count() != m_Nodes.Count())
		RebuildNodeIndex();
	const int i = m_NodeIndex.Find(node);
	return i == m_NodeIndex.InvalidIndex() ? -1 : m_NodeIndex.Element(i);
}

int CVisibilityMgr::FindOrAddNode(CMapNode* node)
{
	// Only nodes of the manager's own file get an entry; for others, and for null, the result is
	// -1.
	if (!node || node->GetFileId() != GetFileId())
		return -1;
	// This lookup also brings the index up to date, so the single insertion below is enough to
	// keep it complete.
	const int found = FindNode(node);
	if (found >= 0)
		return found;
	const int position = m_Nodes.Count();
	++m_nOwnNodeEdits;
	NodesOp().InsertBefore(position, node->GetHandle());
	--m_nOwnNodeEdits;
	// The new entry has no hidden bits, so adding it does not hide the node. It goes to the end of
	// both arrays to keep them parallel: with five entries in each, the new one is at position 5.
	FlagsOp().InsertBefore(m_HiddenFlags.Count(), 0);
	m_NodeIndex.InsertOrReplace(node, position);
	return position;
}

int CVisibilityMgr::GetHiddenFlags(CMapNode* node)
{
	const int position = FindNode(node);
	// Reading does not add an entry: a node that is not listed counts as having no hidden bits.
	return position >= 0 && position < m_HiddenFlags.Count() ? m_HiddenFlags[position] : 0;
}

bool CVisibilityMgr::IsNodeVisible(CMapNode* node, int mask)
{
	// Any shared bit hides the node: with flags 5, mask 2 finds it visible and mask 4 finds it
	// hidden.
	return (GetHiddenFlags(node) & mask) == 0;
}

void CVisibilityMgr::StoreFlags(int position, CMapNode* node, int bits)
{
	// Unchanged bits cause neither an attribute write nor a refresh of the node and what lies
	// below it.
	if (m_HiddenFlags[position] == bits)
		return;
	FlagsOp().Set(position, bits);
	if (CMapDoc* doc = FindDocument())
		doc->RefreshNodeStateRecursive(node);
}

void CVisibilityMgr::SetHiddenFlags(CMapNode* node, int bits)
{
	const int position = FindOrAddNode(node);
	if (position >= 0)
		StoreFlags(position, node, bits);
}

void CVisibilityMgr::ModifyHiddenFlags(CMapNode* node, int mask, bool clear)
{
	const int position = FindOrAddNode(node);
	if (position < 0)
		return;
	const int old = m_HiddenFlags[position];
	// With old bits 5 and mask 4, clearing stores 1, while setting gives 5 again and StoreFlags
	// returns at once.
	StoreFlags(position, node, clear ? (old & ~mask) : (old | mask));
}

void CVisibilityMgr::RemoveNode(CMapNode* node)
{
	const int p = FindNode(node);
	if (p < 0)
		return;
	// The entry trades places with the last one and is then cut off the end, so no others shift.
	// Removing B from A, B, C, D has p = 1 and q = 3: the arrays become A, D, C, B and then A, D,
	// C. The order of entries is therefore not kept.
	const int q = m_Nodes.Count() - 1;
	++m_nOwnNodeEdits;
	if (p != q)
	{
		// The index is corrected before the swap, while position q still names the node that is
		// about to move.
		const int moved = m_NodeIndex.Find(ResolveVisibilityNode(m_Nodes[q]));
		if (moved != m_NodeIndex.InvalidIndex())
			m_NodeIndex.Element(moved) = p;
		const DmElementHandle_t removed = m_Nodes[p];
		NodesOp().Set(p, m_Nodes[q]);
		NodesOp().Set(q, removed);
		const int bits = m_HiddenFlags[p];
		FlagsOp().Set(p, m_HiddenFlags[q]);
		FlagsOp().Set(q, bits);
	}
	NodesOp().Remove(q);
	--m_nOwnNodeEdits;
	// This edit can stand outside the counter, since NoteNodesChanged reacts to "nodes" alone.
	FlagsOp().Remove(m_HiddenFlags.Count() - 1);
	m_NodeIndex.Remove(node);
}

void CVisibilityMgr::SetShowHiddenNodes(bool show)
{
	if (m_bShowHiddenNodes == show)
		return;
	m_bShowHiddenNodes = show;
	if (CMapDoc* doc = FindDocument())
		doc->RequestFullStateRefresh();
}

void CVisibilityMgr::SetScopeIsolation(bool on)
{
	if (m_bScopeIsolation == on)
		return;
	m_bScopeIsolation = on;
	if (CMapDoc* doc = FindDocument())
		doc->RequestFullStateRefresh();
}

// Both arrays are written once with the entries kept, in their order: dropping entries one at a time would close
// up the arrays after each, and a file with many dead entries would take time growing with their square.
void CVisibilityMgr::KeepEntries(const CUtlVector<bool>& keep)
{
	CUtlVector<DmElementHandle_t> nodes;
	CUtlVector<int> flags;
	nodes.EnsureCapacity(m_Nodes.Count());
	flags.EnsureCapacity(m_HiddenFlags.Count());
	for (int i = 0; i < m_Nodes.Count(); ++i)
	{
		// Entries past the end of the keep list are kept.
		if (i < keep.Count() && !keep[i])
			continue;
		nodes.AddToTail(m_Nodes[i]);
		if (i < m_HiddenFlags.Count())
			flags.AddToTail(m_HiddenFlags[i]);
	}
	// An equal count means nothing was dropped, so the attributes are not written.
	if (nodes.Count() == m_Nodes.Count())
		return;
	NodesOp().CopyArray(nodes.Base(), nodes.Count());
	FlagsOp().CopyArray(flags.Base(), flags.Count());
}

void CVisibilityMgr::Resolve()
{
	CMapNode::Resolve();
	CUtlVector<DmElementHandle_t> nodes;
	CUtlVector<int> flags;
	// Stopping at the shorter array drops any unpaired tail, and the copies come out equally long.
	for (int i = 0; i < m_Nodes.Count() && i < m_HiddenFlags.Count(); ++i)
	{
		CMapNode* node = ResolveVisibilityNode(m_Nodes[i]);
		if (node && node->GetFileId() == GetFileId())
		{
			nodes.AddToTail(m_Nodes[i]);
			flags.AddToTail(m_HiddenFlags[i]);
		}
	}
	NodesOp().CopyArray(nodes.Base(), nodes.Count());
	FlagsOp().CopyArray(flags.Base(), flags.Count());
}

void CVisibilityMgr::PostLoadFromFile()
{
	// Uneven arrays are cut to the shorter: five nodes and three flags give a count of 3, so two
	// nodes are removed from position 3 on and no flags.
	const int count = std::min(m_Nodes.Count(), m_HiddenFlags.Count());
	NodesOp().RemoveMultiple(count, m_Nodes.Count() - count);
	FlagsOp().RemoveMultiple(count, m_HiddenFlags.Count() - count);
	// Transient bits, which quick hiding uses, do not outlast a load; the other hidden bits stay.
	for (int i = 0; i < count; ++i)
		FlagsOp().Set(i, m_HiddenFlags[i] & ~VISIBILITY_HIDDEN_TRANSIENT);

	CUtlVector<bool> keep;
	keep.SetCount(m_Nodes.Count());
	for (int i = 0; i < keep.Count(); ++i)
		keep[i] = true;
	auto* root = static_cast<CMapRootElement*>(GetMapRootElement());
	CDmElement* world = root ? root->GetWorldElement() : nullptr;
	// If no world can be found, this filter is skipped and drops nothing.
	if (world)
	{
		for (int i = m_Nodes.Count() - 1; i >= 0; --i)
		{
			CMapNode* node = ResolveVisibilityNode(m_Nodes[i]);
			if (!node || static_cast<CDmElement*>(node->GetWorldIncludingSelf()) != world)
				keep[i] = false;
		}
	}

	// A node listed twice keeps its later entry: otherwise the index would hold fewer entries than the arrays and
	// be rebuilt on every lookup.
	CUtlMap<DmElementHandle_t, int> seen;
	// Walking backwards meets the later entry first. For A, B, A, position 2 is noted and position
	// 0 is dropped.
	for (int i = m_Nodes.Count() - 1; i >= 0; --i)
	{
		if (!keep[i] || m_Nodes[i] == DMELEMENT_HANDLE_INVALID)
			continue;
		if (seen.Find(m_Nodes[i]) != seen.InvalidIndex())
		{
			CMapNode* node = ResolveVisibilityNode(m_Nodes[i]);
			Log_Warning(GetMapDocLogChannel(), "Visibility manager lists node \"%s\" twice; keeping its later entry\n",
				node ? node->GetName() : "");
			keep[i] = false;
			continue;
		}
		seen.Insert(m_Nodes[i], i);
	}
	KeepEntries(keep);
	RebuildNodeIndex();
}

void CVisibilityMgr::ReleaseSnapshot()
{
	m_SnapshotNodes.Purge();
	m_SnapshotFlags.Purge();
}

// The manager's own node attributes (origin, children, seed) mean nothing and are not written: only its two arrays.
void CVisibilityMgr::PreSaveToFile()
{

	// Collected first and removed afterwards, because RemoveNode moves the last entry into the gap
	// and would upset a walk over m_Nodes.
	CUtlVector<CMapNode*> drop;
	for (int i = 0; i < m_Nodes.Count(); ++i)
	{
		CMapNode* node = ResolveVisibilityNode(m_Nodes[i]);
		// The manager's own reference is one: a node referred to by nothing else has left the document.
		if (node && CountReferences(m_Nodes[i]) <= 1)
			drop.AddToTail(node);
	}
	for (CMapNode* node : drop)
		RemoveNode(node);
	// Entries naming no node at all go too.
	CUtlVector<bool> keep;
	keep.SetCount(m_Nodes.Count());
	for (int i = 0; i < keep.Count(); ++i)
		keep[i] = ResolveVisibilityNode(m_Nodes[i]) != nullptr;
	KeepEntries(keep);
	// The arrays are rewritten below, so the positions in the index no longer count; the next
	// lookup builds it anew.
	m_NodeIndex.RemoveAll();

	// Taken after the dead entries are gone, so PostSaveToFile does not bring them back.
	m_SnapshotNodes = m_Nodes;
	m_SnapshotFlags = m_HiddenFlags;
	NodesOp().RemoveAll();
	FlagsOp().RemoveAll();
	for (int i = 0; i < m_SnapshotNodes.Count(); ++i)
	{
		CMapNode* node = ResolveVisibilityNode(m_SnapshotNodes[i]);
		// Only nodes that can be selected in the viewport go into the file. The rest stay in the
		// snapshot and return after the save.
		if (node && node->IsSelectableInViewport())
		{
			NodesOp().InsertBefore(m_Nodes.Count(), m_SnapshotNodes[i]);
			FlagsOp().InsertBefore(m_HiddenFlags.Count(), m_SnapshotFlags[i]);
		}
	}
	// Filled through the members: marked so that the file carries them.
	for (const char* name : {"nodes", "hiddenFlags"})
	{
		if (CDmAttribute* attribute = CDmElement::FindAttribute(name))
			attribute->RemoveFlag(FATTRIB_NOT_YET_CHANGED);
	}
}

// Run this once after each PreSaveToFile. The snapshot is released at the end, so a call without a
// fresh one would empty both arrays.
void CVisibilityMgr::PostSaveToFile()
{
	NodesOp().CopyArray(m_SnapshotNodes.Base(), m_SnapshotNodes.Count());
	FlagsOp().CopyArray(m_SnapshotFlags.Base(), m_SnapshotFlags.Count());
	ReleaseSnapshot();
	m_NodeIndex.RemoveAll();
}

void CVisibilityMgr::CopyFrom(CMapNode* other, int32 flags)
{
	auto* source = dynamic_cast<CVisibilityMgr*>(other);
	if (!source)
	{
		CMapNode::CopyFrom(other, flags);
		return;
	}
	// A source whose arrays differ in length is not copied at all, not even its plain node
	// attributes.
	if (source->m_Nodes.Count() != source->m_HiddenFlags.Count())
		return;
	CMapDoc* doc = FindDocument();
	// Nodes listed until now are remembered, because one that loses its entry also changes its
	// state and needs a refresh.
	CUtlVector<CMapNode*> before;
	for (DmElementHandle_t handle : m_Nodes)
	{
		if (CMapNode* node = ResolveVisibilityNode(handle))
			before.AddToTail(node);
	}
	NodesOp().RemoveAll();
	FlagsOp().RemoveAll();
	m_Nodes.EnsureCapacityExact(source->m_Nodes.Count());
	m_HiddenFlags.EnsureCapacityExact(source->m_Nodes.Count());
	for (int i = 0; i < source->m_Nodes.Count(); ++i)
	{
		CMapNode* node = ResolveVisibilityNode(source->m_Nodes[i]);
		if (node && node->GetFileId() == GetFileId())
		{
			NodesOp().InsertBefore(m_Nodes.Count(), source->m_Nodes[i]);
			FlagsOp().InsertBefore(m_HiddenFlags.Count(), source->m_HiddenFlags[i]);
		}
	}
	m_NodeIndex.RemoveAll();
	// A change of the show setting refreshes the whole document, which covers the nodes; only
	// otherwise are the old and new entries refreshed one by one.
	if (source->m_bShowHiddenNodes != m_bShowHiddenNodes)
	{
		m_bShowHiddenNodes = source->m_bShowHiddenNodes;
		if (doc)
			doc->RequestFullStateRefresh();
	}
	else if (doc)
	{
		for (CMapNode* node : before)
			doc->RefreshNodeStateRecursive(node);
		for (DmElementHandle_t handle : m_Nodes)
			doc->RefreshNodeStateRecursive(ResolveVisibilityNode(handle));
	}
	CMapNode::CopyFrom(other, flags);
}
