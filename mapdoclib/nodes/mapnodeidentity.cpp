// Node ids, reference ids and unique-id paths; copying one node into another; cloning and pasting subtrees.
#include <mapdoclib/nodes/mapnode.h>

#include <mapdoclib/entities/extravertexdata.h>

#include "mapdoclog.h"

#include <datamodel/datamodel.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapnodereference.h>
#include <mapdoclib/nodes/mapworld.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/murmurhash.h>
#include <plinth0/uniqueid.h>
#include <toolrenderutils/bonepose.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sys/random.h>
#include <sys/types.h>
#include <unordered_set>

namespace
{
// Where the last search for a free id ended, and in which world. The next search in that world goes on from there, so
// each node of a map being filled steps over the ids the nodes before it took once, not once per node. It is only
// a place to start: a search that meets the end goes round from 2, so a stale entry still finds a free id.
struct FreeNodeIdCursor_t
{
	const CMapWorld* m_pWorld = nullptr;
	int32 m_nFrom = 2;
};
thread_local FreeNodeIdCursor_t t_FreeNodeIdCursor;

// The worlds that have said their ids are used up, by atom serial number (never handed to a later world, as an
// address may be): a load of thousands of nodes without ids says it once, not once per node.
thread_local std::unordered_set<int32> t_WorldsReportedUsedUp;

void ReportNodeIdsUsedUp(const CMapWorld* world, const CMapNode* first)
{
	if (!t_WorldsReportedUsedUp.insert(world->GetAtomSerialNumber()).second)
		return;
	const char* file = g_pDataModel->GetFileName(world->GetFileId());
	Log_Warning(GetMapDocLogChannel(),
		"World '%s'%s%s%s: node ids are used up to %d; node '%s' and every new node after it take the next free one\n",
		world->GetName(), file ? " of '" : "", file ? file : "", file ? "'" : "", std::numeric_limits<int32>::max(),
		first->GetName());
}

// The world's next node id. A map that holds the largest int32 as an id leaves the counter there, unable to step on:
// that id is handed out while no node holds it, after it the next id no node of the world holds. Only such a map
// ever searches.
int32 TakeFreeNodeID(CMapWorld* world, const CMapNode* node)
{
	constexpr int32 kLast = std::numeric_limits<int32>::max();
	if (world->GetNextNodeID() < kLast)
		return world->TakeNextNodeID();
	if (!world->FindNodeByNodeID(kLast))
		return kLast;
	ReportNodeIdsUsedUp(world, node);
	FreeNodeIdCursor_t& cursor = t_FreeNodeIdCursor;
	if (cursor.m_pWorld != world)
		cursor = FreeNodeIdCursor_t{world, 2};
	int32 id = cursor.m_nFrom;
	for (int32 tried = 2; tried < kLast && world->FindNodeByNodeID(id); ++tried)
		id = id + 1 < kLast ? id + 1 : 2;
	cursor.m_nFrom = id + 1 < kLast ? id + 1 : 2;
	return id;
}
} // namespace

// Both ids are written through the attributes they are bound to (undo records, change callbacks); a node whose class
// binds none keeps them in its members.
void CMapNode::SetNodeIDDirect(int32 id)
{
	if (!m_pNodeIdAttribute || !m_pNodeIdAttribute->SetValue<int>(id))
	{
		m_nNodeID = id;
		++s_nNodeIdStamp;
	}
}

void CMapNode::SetReferenceID(uint64 id)
{
	if (!m_pReferenceIdAttribute || !m_pReferenceIdAttribute->SetValue<uint64>(id))
		m_nReferenceID = id;
}

void CMapNode::ResetNodeID()
{
	SetNodeIDDirect(-1);
}

void CMapNode::SetNodeIDUnlessInWorld(int32 id)
{
	if (!GetWorld())
		SetNodeIDDirect(id);
}

void CMapNode::InitWorldIdentity(CMapNode* world, CMapNode* parentWorld)
{
	world->SetNodeIDDirect(1);
	if (parentWorld && parentWorld != world)
		world->m_UniqueIdPath = parentWorld->m_UniqueIdPath;
	else
		world->m_UniqueIdPath.RemoveAll();
	world->m_UniqueIdPath.AddToTail(1);
}

uint64 CMapNode::ReferenceIDFromUniqueId(const uint8 bytes[16])
{
	const uint32 low = MurmurHash2(bytes, 8, 0x3501A674u);
	const uint32 high = MurmurHash2(bytes + 8, 8, 0x3501A674u);
	const uint64 id = (uint64(high) << 32) | low;
	return id ? id : 1;
}

namespace
{
CMapNode::ReferenceIDSource_t g_pfnReferenceIDSource = nullptr;
void* g_pReferenceIDSourceContext = nullptr;
} // namespace

void CMapNode::SetReferenceIDSource(ReferenceIDSource_t source, void* context)
{
	g_pfnReferenceIDSource = source;
	g_pReferenceIDSourceContext = context;
}

namespace
{
// Fresh unique ids for reference ids, from the random source of CreateUniqueId fetched for many ids at once: one
// system call per node was a sixth of the cost of adding a node to a world.
struct ReferenceIdBatch_t
{
	static constexpr int COUNT = 256;
	uint8 m_Bytes[COUNT * 16];
	int m_nLeft = 0;

	bool Next(uint8 out[16])
	{
		if (m_nLeft == 0 && !Refill())
			return false;
		uint8* p = m_Bytes + (--m_nLeft) * 16;
		std::memcpy(out, p, 16);
		std::memset(p, 0, 16); // an id handed out leaves no copy behind
		return true;
	}

private:
	bool Refill()
	{
		size_t got = 0;
		while (got < sizeof(m_Bytes))
		{
			const ssize_t n = getrandom(m_Bytes + got, sizeof(m_Bytes) - got, 0);
			if (n < 0 && errno == EINTR)
				continue;
			if (n <= 0)
				return false;
			got += size_t(n);
		}
		// The same version and variant bits as CreateUniqueId gives its ids.
		for (int i = 0; i < COUNT; ++i)
		{
			uint8* p = m_Bytes + i * 16;
			p[6] = uint8((p[6] & 0x0F) | 0x40);
			p[8] = uint8((p[8] & 0x3F) | 0x80);
		}
		m_nLeft = COUNT;
		return true;
	}
};
} // namespace

uint64 CMapNode::NewReferenceID()
{
	if (g_pfnReferenceIDSource)
		return g_pfnReferenceIDSource(g_pReferenceIDSourceContext);
	static_assert(sizeof(UniqueId_t) == 16, "unique ids are 16 bytes");
	static thread_local ReferenceIdBatch_t s_Batch;
	uint8 bytes[16];
	if (!s_Batch.Next(bytes))
	{
		// The random source failed for a whole batch: the single-id path reports it.
		UniqueId_t unique;
		CreateUniqueId(&unique);
		std::memcpy(bytes, &unique, 16);
	}
	return ReferenceIDFromUniqueId(bytes);
}

void CMapNode::AssignIdsInWorld(CMapNode* node, CMapWorld* world)
{
	int32 oldId = -1;
	bool moved = false;
	if (node->GetFileId() != world->GetFileId())
	{
		oldId = node->m_nNodeID;
		node->SetFileId(world->GetFileId());
		node->SetNodeIDDirect(-1);
		moved = true;
	}
	// A node that comes back to a world whose ids are used up may find the id it left behind handed to another node
	// meanwhile (only such a world gives out an id twice): it takes a free one, as a node without an id does.
	bool taken = false;
	if (node->m_nNodeID > 1 && world->GetNextNodeID() == std::numeric_limits<int32>::max())
	{
		const CMapNode* holder = world->FindNodeByNodeID(node->m_nNodeID);
		taken = holder && holder != node;
	}
	if (node->m_nNodeID <= 1 || taken)
	{
		if (taken)
			oldId = node->m_nNodeID;
		const int32 newId = TakeFreeNodeID(world, node);
		node->SetNodeIDDirect(newId);
		if ((moved || taken) && oldId >= 0)
			node->OnNodeIDChanged(oldId, newId);
	}
	if (node->m_nReferenceID == 0)
		node->SetReferenceID(NewReferenceID());
	for (;;)
	{
		CMapNode* holder = world->FindNodeByReferenceID(node->m_nReferenceID);
		if (!holder || holder == node)
			break;
		node->SetReferenceID(NewReferenceID());
	}
	if (node->m_UniqueIdPath.IsEmpty())
	{
		if (node != world)
		{
			node->m_UniqueIdPath = world->m_UniqueIdPath;
			node->m_UniqueIdPath.RemoveFromTail();
		}
		node->m_UniqueIdPath.AddToTail(node->m_nNodeID);
	}
	if (world->m_bExcludedFromHistory)
		node->m_UniqueIdPath.RemoveAll();
}

bool CMapNode::FormatUniqueIdPath(const MapNodeUniqueIdPath_t& path, char* out, int32 size, char separator)
{
	if (!out || size <= 0)
		return false;
	out[0] = '\0';
	if (path.IsEmpty())
		return true;
	char piece[32];
	int len = std::snprintf(piece, sizeof(piece), "%d", path[0]);
	if (len >= size - 1)
		return false;
	std::memcpy(out, piece, size_t(len) + 1);
	int used = len;
	for (int i = 1; i < path.Count(); ++i)
	{
		len = std::snprintf(piece, sizeof(piece), "%c%d", separator, path[i]);
		if (used + len >= size)
			return false;
		std::memcpy(out + used, piece, size_t(len) + 1);
		used += len;
	}
	return true;
}

CMapNode* CMapNode::CreateNodeOfSameClass(CMapNode* node, int32 copyFlags)
{
	const CMapClassInfo* info = node ? node->GetMapClassInfo() : nullptr;
	if (!info)
		return nullptr;
	CMapNode* copy = CreateMapNodeOfClass(info, node->GetFileId());
	if (copy)
		copy->CopyFrom(node, copyFlags);
	return copy;
}

CMapNode* CMapNode::CloneRecursive(CMapNode* node, int32 flags, MapNodeIdMap_t* idMap,
	MapNodeReferenceIdMap_t* referenceMap, MapNodeCloneMap_t* nodeMap)
{
	if ((flags & 0x1) && !node->m_bVisible)
		return nullptr;
	CMapNode* root = CreateNodeOfSameClass(node, 0);
	if (!root)
		return nullptr;

	// Depth first with an explicit stack of (original, copy, next child).
	struct Frame_t
	{
		CMapNode* m_pOriginal;
		CMapNode* m_pCopy;
		int32 m_nNext;
	};
	CUtlVector<Frame_t> stack;
	if (nodeMap)
		nodeMap->InsertOrReplace(node, root);
	stack.AddToTail(Frame_t{node, root, 0});
	while (stack.Count())
	{
		Frame_t& top = stack.Tail();
		if (top.m_nNext >= top.m_pOriginal->m_Children.Count())
		{
			if (idMap)
				idMap->InsertOrReplace(top.m_pOriginal->m_nNodeID, top.m_pCopy);
			if (referenceMap)
				referenceMap->InsertOrReplace(top.m_pOriginal->m_nReferenceID, top.m_pCopy);
			stack.RemoveMultiple(stack.Count() - 1, 1);
			continue;
		}
		CMapNode* child = top.m_pOriginal->GetChild(top.m_nNext++);
		if (!child || child->IsProxyLike() || ((flags & 0x1) && !child->m_bVisible))
			continue;
		CMapNode* childCopy = CreateNodeOfSameClass(child, 0);
		if (!childCopy)
			continue;
		if (nodeMap)
			nodeMap->InsertOrReplace(child, childCopy);
		top.m_pCopy->AddChild(childCopy);
		stack.AddToTail(Frame_t{child, childCopy, 0});
	}
	return root;
}

// Copying -----------------------------------------------------------------------------------------------------------------

void CMapNode::CopyFrom(CMapNode* other, int32 flags)
{
	if (!other || other == this)
		return;
	if (flags & 2)
		SetRenderSuspended(true);

	m_bOnClipboard = other->m_bOnClipboard;
	m_vOrigin = other->m_vOrigin;
	m_Angles = other->m_Angles;
	m_vScales = other->m_vScales;

	// The copy gets its own deep copy of the extra vertex data, its streams counted as changed.
	CopyExtraVertexData(this, other);

	if (other->m_pBonePose)
	{
		if (!m_pBonePose)
			m_pBonePose = new CBonePose;
		m_pBonePose->CopyFrom(*other->m_pBonePose);
		m_nBonePoseVersion = m_pBonePose->GetVersion();
	}
	else if (m_pBonePose)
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

	m_nRandomSeed = other->m_nRandomSeed;
	m_bExcludedFromHistory = other->m_bExcludedFromHistory;
	m_bEditorOnly = other->m_bEditorOnly;
	m_bTransformLocked = other->m_bTransformLocked;
	m_bContributesToRayTracing = other->m_bContributesToRayTracing;

	if (std::strcmp(GetCustomVisGroupName(), other->GetCustomVisGroupName()) != 0)
	{
		m_CustomVisGroupName = other->GetCustomVisGroupName();
		CMapDoc* doc = GetMapDoc();
		if (doc && !doc->IsBulkUpdating())
			doc->UpdateAutoVisGroupsForNode(this);
	}

	// The world finds its nodes by reference id: a registered node's entry moves with the id.
	if (m_nReferenceID != other->m_nReferenceID)
	{
		const uint64 oldReferenceId = m_nReferenceID;
		SetReferenceID(other->m_nReferenceID);
		if (m_pIndexWorld)
			m_pIndexWorld->MoveNodeReferenceID(this, oldReferenceId);
	}
	SetName(other->GetName());

	if (m_bForceHidden != other->m_bForceHidden)
	{
		m_bForceHidden = other->m_bForceHidden;
		if (CMapDoc* doc = GetMapDoc())
			doc->RefreshNodeStateRecursive(this);
	}

	if (CDmAttribute* names = CDmElement::FindAttribute("variableNames"))
		names->SetValueFromAttribute(other->CDmElement::FindAttribute("variableNames"));
	if (CDmAttribute* keys = CDmElement::FindAttribute("variableTargetKeys"))
		keys->SetValueFromAttribute(other->CDmElement::FindAttribute("variableTargetKeys"));

	ClearDependentEntries();
	for (int i = 0; i < other->m_Dependents.Count(); ++i)
		AppendDependentEntry(other->m_Dependents[i].Get());

	m_ParticleSnapshotFile = other->GetParticleSnapshotFile();
	if (other->m_pMarkupAttributes)
	{
		if (!m_pMarkupAttributes)
			m_pMarkupAttributes = new KeyValues3;
		*m_pMarkupAttributes = *other->m_pMarkupAttributes;
	}
	else if (m_pMarkupAttributes)
	{
		delete m_pMarkupAttributes;
		m_pMarkupAttributes = nullptr;
	}

	MarkBoundsDirty(false);
}

void CMapNode::OnClone(CMapNode* /*clone*/, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap)
{
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (!child || !cloneMap)
			continue;
		const int index = cloneMap->Find(child);
		if (index >= 0)
			child->OnClone(cloneMap->Element(index), list, cloneMap);
	}
}

void CMapNode::PostClone(CMapNode* clone, CMapNode* /*parentClone*/, MapNodeCloneMap_t* cloneMap)
{
	for (int i = 0; i < m_Children.Count(); ++i)
	{
		CMapNode* child = GetChild(i);
		if (!child || !cloneMap)
			continue;
		const int index = cloneMap->Find(child);
		if (index >= 0)
			child->PostClone(cloneMap->Element(index), clone, cloneMap);
	}
}

void CMapNode::OnPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap)
{
	if (!pasted || pasted->m_Children.Count() == 0)
		return;
	const int n = std::min(m_Children.Count(), pasted->m_Children.Count());
	for (int i = 0; i < n; ++i)
	{
		CMapNode* mine = GetChild(i);
		CMapNode* theirs = pasted->GetChild(i);
		if (mine && theirs)
			mine->OnPaste(theirs, cloneMap);
	}
}

void CMapNode::PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap)
{
	if (!pasted || pasted->m_Children.Count() == 0)
		return;
	const int n = std::min(m_Children.Count(), pasted->m_Children.Count());
	for (int i = 0; i < n; ++i)
	{
		CMapNode* mine = GetChild(i);
		CMapNode* theirs = pasted->GetChild(i);
		if (mine && theirs)
			mine->PostPaste(theirs, cloneMap);
	}
	if (CMapDoc* doc = pasted->GetMapDoc())
	{
		RemoveHelpersFromDocument(pasted, doc, false);
		pasted->RebuildHelpers(false);
	}
}

void CMapNode::RemapNodeReferences(int32 /*mode*/, const MapNodeIdMap_t* /*nodeIdMap*/,
	const MapNodeReferenceIdMap_t* referenceMap)
{
	if (!referenceMap)
		return;
	for (CMapNodeReference* reference : m_NodeReferences)
	{
		const int index = referenceMap->Find(reference->GetTargetReferenceID());
		if (index >= 0)
		{
			CMapNode* mapped = referenceMap->Element(index);
			reference->SetTargetReferenceID(mapped ? mapped->m_nReferenceID : 0);
		}
	}
}
