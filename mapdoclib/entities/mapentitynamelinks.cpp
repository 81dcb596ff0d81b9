// Name links between entities: renamed references keep their wildcard, copied path nodes join their chain, navigation
// nodes get numbers and their node-id links follow copies, and a removed chain node closes its gap.
#include <mapdoclib/entities/mapentity.h>

#include "mapentityclass.h"
#include "../nodes/mapdoclog.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
struct PathClass_t
{
	const char* m_pClass;
	const char* m_pLinkKey;
};
constexpr PathClass_t kPathClasses[] = {
	{"path_corner", "target"},
	{"path_track", "target"},
	{"info_blob_spit_path", "NextPath"},
	{"info_tosk_toner_path_node", "target"},
	{"zip_line_node", "connection_1"},
	{"payload_path_marker", "target"},
};

// The replacement of a reference to the old name: the new name (at most 1023 characters), with the reference's
// wildcard kept at its place.
CUtlString RenamedReference(const char* reference, const char* newName)
{
	char replacement[1024];
	_Z_strncpy(replacement, newName ? newName : "", int(sizeof(replacement)));
	if (const char* star = std::strchr(reference, '*'))
	{
		const size_t k = size_t(star - reference);
		if (k + 1 < sizeof(replacement) && k <= std::strlen(replacement))
		{
			replacement[k] = '*';
			replacement[k + 1] = '\0';
		}
	}
	return CUtlString(replacement);
}

bool ReferenceMatches(const char* reference, const char* oldName)
{
	return reference && *reference && Z_CompareNameWithWildcards(reference, oldName, false) == 0;
}

void SetDecimalKey(CMapGameDataNode* node, const char* key, int32 value)
{
	char text[16];
	std::snprintf(text, sizeof(text), "%d", value);
	node->SetKeyValue(key, text);
}

// Hands out the world's next navigation node number for node. A map can hold a number as high as an int32 goes; the
// counter then stays at the last number instead of wrapping round to negative ones.
int32 TakeNodeNumber(CMapWorld* world, const CMapEntity* node)
{
	const int32 number = world->GetNextInfoNodeNumber();
	if (number < std::numeric_limits<int32>::max())
	{
		world->SetNextInfoNodeNumber(number + 1);
		return number;
	}
	const char* name = node ? node->GetTargetName() : "";
	Log_Warning(GetMapDocLogChannel(), "%s '%s': navigation node numbers are used up; it takes %d, the last one\n",
		node ? node->GetClassNameText() : "", name ? name : "", number);
	return number;
}
// Several node-id remaps run one after another, answered for any id in one look-up: ids that end on the same value
// share one group whose value is moved by each later remap of it.
class CChainedNodeIdRemap
{
public:
	bool IsEmpty() const { return m_GroupOfOriginal.empty(); }
	void Add(int32 oldId, int32 newId)
	{
		if (oldId == newId)
			return;
		// An id that no remap has moved yet still holds its own value, so it is among the ids now at oldId.
		if (m_GroupOfOriginal.find(oldId) == m_GroupOfOriginal.end())
		{
			auto at = m_GroupAtValue.find(oldId);
			const int32 group = at != m_GroupAtValue.end() ? at->second : NewGroup(oldId);
			m_GroupOfOriginal.emplace(oldId, group);
		}
		auto from = m_GroupAtValue.find(oldId);
		if (from == m_GroupAtValue.end())
			return;
		const int32 moved = from->second;
		m_GroupAtValue.erase(from);
		auto to = m_GroupAtValue.find(newId);
		if (to == m_GroupAtValue.end())
		{
			m_Value[size_t(moved)] = newId;
			m_GroupAtValue.emplace(newId, moved);
		}
		else
		{
			m_Parent[size_t(moved)] = to->second;
		}
	}
	// The id after every remap, for an id that some remap moved (or moved back).
	bool Lookup(int32 id, int32* to)
	{
		auto it = m_GroupOfOriginal.find(id);
		if (it == m_GroupOfOriginal.end())
			return false;
		*to = m_Value[size_t(Root(it->second))];
		return true;
	}

private:
	int32 NewGroup(int32 value)
	{
		const int32 group = int32(m_Parent.size());
		m_Parent.push_back(group);
		m_Value.push_back(value);
		m_GroupAtValue.emplace(value, group);
		return group;
	}
	int32 Root(int32 group)
	{
		while (m_Parent[size_t(group)] != group)
		{
			m_Parent[size_t(group)] = m_Parent[size_t(m_Parent[size_t(group)])];
			group = m_Parent[size_t(group)];
		}
		return group;
	}

	std::unordered_map<int32, int32> m_GroupOfOriginal;
	std::unordered_map<int32, int32> m_GroupAtValue;
	std::vector<int32> m_Parent;
	std::vector<int32> m_Value;
};

// Every node-reference key of the entities that the remap reaches from node (the node itself when it is an entity,
// else the entities below it through plain nodes) whose id the remap moves gets the new id. With visited, an entity
// met before is left alone.
template <typename Remap>
void RemapNodeDestKeysBelow(CMapNode* node, const Remap& remap, std::unordered_set<const CMapEntity*>* visited = nullptr)
{
	if (!node)
		return;
	CMapEntity* entity = node->AsMapEntity();
	if (!entity)
	{
		for (int32 i = 0; i < node->GetChildCount(); ++i)
			RemapNodeDestKeysBelow(node->GetChild(i), remap, visited);
		return;
	}
	if (visited && !visited->insert(entity).second)
		return;
	const CGameDataClass* gameClass = EntityClassOf(entity);
	if (!gameClass)
		return;
	for (int i = 0; i < gameClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = gameClass->GetVariable(i);
		if (variable->GetType() != GDVT_NODE_DEST)
			continue;
		const char* text = entity->GetKeyValue(variable->GetName());
		int32 newId = 0;
		if (text && remap(Z_atoi(text), &newId))
			SetDecimalKey(entity, variable->GetName(), newId);
	}
}
} // namespace

bool CMapEntity::IsNavigationNodeClassName(const char* className)
{
	return className && Z_strnicmp_fast(className, "info_node", 9) == 0 && Z_stricmp_fast(className, "info_node_link") != 0;
}

const char* CMapEntity::GetPathLinkKey() const
{
	const char* className = GetClassNameText();
	for (const PathClass_t& row : kPathClasses)
	{
		if (Z_stricmp_fast(className, row.m_pClass) == 0)
			return row.m_pLinkKey;
	}
	return nullptr;
}

CMapEntity* CMapEntity::FindEntityByKeyValue(const char* key, const char* value)
{
	if (!key || !value)
		return nullptr;
	const char* text = GetKeyValue(key);
	if (text && Z_stricmp_fast(text, value) == 0)
		return this;
	return CMapGameDataNode::FindEntityByKeyValue(key, value);
}

// The rename of the entities below a node: a node that is no entity passes it on to its children.
static void ApplyToEntityTextBelow(CMapNode* node, const char* oldName, const char* newName)
{
	for (int32 i = 0; i < node->GetChildCount(); ++i)
	{
		CMapNode* child = node->GetChild(i);
		if (!child)
			continue;
		if (CMapEntity* entity = child->AsMapEntity())
			entity->ApplyToEntityText(oldName, newName);
		else
			ApplyToEntityTextBelow(child, oldName, newName);
	}
}

void CMapEntity::ApplyToEntityText(const char* oldName, const char* newName)
{
	if (!oldName || !*oldName || std::strcmp(oldName, newName ? newName : "") == 0)
		return;
	// Keys first (names collected before any is set, so the walk does not see its own changes).
	CUtlVector<CUtlString> keys, replacements;
	for (CDmAttribute* key = FirstKey(); key; key = NextKey(key))
	{
		const char* text = GetKeyString(key);
		if (ReferenceMatches(text, oldName))
		{
			keys.AddToTail(CUtlString(GetKeyName(key)));
			replacements.AddToTail(RenamedReference(text, newName));
		}
	}
	for (int32 i = 0; i < keys.Count(); ++i)
		SetKeyValue(keys[i].Get(), replacements[i].Get());

	// The connections by position: a reference's 16-bit index cannot reach past the 32768th connection.
	for (int32 i = 0; i < GetConnectionCount(); ++i)
	{
		CMapEntityConnection* connection = GetConnection(i);
		if (ReferenceMatches(connection->GetTargetName(), oldName))
			connection->SetTargetName(RenamedReference(connection->GetTargetName(), newName).Get());
		if (ReferenceMatches(connection->GetSenderName(), oldName))
			connection->SetSenderName(RenamedReference(connection->GetSenderName(), newName).Get());
		if (ReferenceMatches(connection->GetOverrideParam(), oldName))
			connection->SetOverrideParam(RenamedReference(connection->GetOverrideParam(), newName).Get());
	}
	ApplyToEntityTextBelow(this, oldName, newName);
}

void CMapEntity::OnAddedToWorld(CMapWorld* world)
{
	CMapGameDataNode::OnAddedToWorld(world);
	if (CMapDoc* doc = GetMapDoc())
		doc->OnEntityTargetNameChanged(this);
	if (world && IsNavigationNodeClassName(GetClassNameText()) && !GetKeyValue("nodeid"))
		SetDecimalKey(this, "nodeid", TakeNodeNumber(world, this));
}

void CMapEntity::OnRemovedFromWorld(CMapWorld* world)
{
	if (world)
		world->RemoveRaytraceEnvironmentOwner(this);
	if (world && Z_stricmp_fast(GetClassNameText(), "info_tosk_toner_path_node") == 0)
	{
		const char* ownName = GetTargetName();
		const char* next = GetKeyValue("target");
		if (ownName && *ownName && next && *next)
		{
			CMapEntity* before = world->FindEntityByKeyValue("target", ownName);
			CMapEntity* after = world->FindEntityByKeyValue("targetname", next);
			if (before && after && before != after && before != this && after != this)
			{
				GetActiveHistory()->MarkModified(before, 1);
				before->SetKeyValue("target", after->GetTargetName());
			}
		}
	}
	CMapGameDataNode::OnRemovedFromWorld(world);
}

void CMapEntity::PostClone(CMapNode* clone, CMapNode* parentClone, MapNodeCloneMap_t* cloneMap)
{
	CMapGameDataNode::PostClone(clone, parentClone, cloneMap);
	CMapEntity* copy = clone ? clone->AsMapEntity() : nullptr;
	CMapWorld* world = GetWorld();
	if (!world)
		world = GetMapDoc() ? GetMapDoc()->GetWorld() : nullptr;
	// Only the copy of the selected objects makes a new path node: other copies keep the copied chain as it was.
	if (copy && world && GetPathLinkKey() && CMapDoc::GetCloneMode(cloneMap) == 1)
	{
		const char* base = GetTargetName();
		CUtlString unique;
		MakeUniqueEntityName(world, base && *base ? base : "path", &unique, true, nullptr, nullptr);
		copy->SetTargetName(unique.Get(), true);
	}
	if (copy && world && IsNavigationNodeClassName(GetClassNameText()))
		SetDecimalKey(copy, "nodeid", TakeNodeNumber(world, copy));
}

void CMapEntity::OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap)
{
	CMapGameDataNode::OnClone(clone, list, cloneMap);
	CMapEntity* copy = clone ? clone->AsMapEntity() : nullptr;
	const char* linkKey = CMapDoc::GetCloneMode(cloneMap) == 1 ? GetPathLinkKey() : nullptr;
	if (linkKey)
	{
		if (!copy)
			return;
		if (std::strcmp(linkKey, "connection_1") == 0)
		{
			copy->SetKeyValue("connection_1", GetTargetName());
		}
		else if (const char* successor = GetKeyValue(linkKey))
		{
			// The copy goes in right after this node and takes over this node's former successor.
			CUtlString next(successor);
			if (Z_stricmp_fast(next.Get(), copy->GetTargetName()) == 0 || Z_stricmp_fast(next.Get(), GetTargetName()) == 0)
				next = "";
			copy->SetKeyValue(linkKey, next.Get() ? next.Get() : "");
			SetKeyValue(linkKey, copy->GetTargetName());
		}
	}
	if (copy && list && IsNavigationNodeClassName(GetClassNameText()) &&
		!CNodeDestRemapBatch::Defer(list, GetNodeID(), copy->GetNodeID()))
		RemapNodeDestKeys(*list, GetNodeID(), copy->GetNodeID());
}

void CMapEntity::OnPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap)
{
	CMapWorld* world = GetWorld();
	if (pasted && world && IsNavigationNodeClassName(GetClassNameText()))
	{
		if (CMapEntity* other = pasted->AsMapEntity())
			SetDecimalKey(other, "nodeid", TakeNodeNumber(world, other));
	}
	CMapGameDataNode::OnPaste(pasted, cloneMap);
}

void CMapEntity::PostPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap)
{
	if (pasted && cloneMap && IsNavigationNodeClassName(GetClassNameText()))
	{
		CUtlVector<CMapNode*> nodes;
		for (int i = cloneMap->FirstIndex(); i != cloneMap->InvalidIndex(); i = cloneMap->NextIndex(i))
			nodes.AddToTail(cloneMap->Element(i));
		RemapNodeDestKeys(nodes, GetNodeID(), pasted->GetNodeID());
	}
	CMapGameDataNode::PostPaste(pasted, cloneMap);
}

void CMapEntity::RemapNodeDestKeys(const CUtlVector<CMapNode*>& nodes, int32 oldId, int32 newId)
{
	if (oldId == newId)
		return;
	for (CMapNode* node : nodes)
		RemapNodeDestKeysInNode(node, oldId, newId);
}

void CMapEntity::RemapNodeDestKeysInNode(CMapNode* node, int32 oldId, int32 newId)
{
	RemapNodeDestKeysBelow(node, [oldId, newId](int32 id, int32* to) {
		*to = newId;
		return id == oldId;
	});
}

void CMapEntity::RemapNodeDestKeysInOrder(const CUtlVector<CMapNode*>& nodes, const CUtlVector<int32>& pairs)
{
	CChainedNodeIdRemap remap;
	for (int i = 0; i + 1 < pairs.Count(); i += 2)
		remap.Add(pairs[i], pairs[i + 1]);
	if (remap.IsEmpty())
		return;
	// One after another, the remaps reach each entity once each; so the chained remap reaches each entity once.
	std::unordered_set<const CMapEntity*> visited;
	for (CMapNode* node : nodes)
	{
		RemapNodeDestKeysBelow(node, [&remap](int32 id, int32* to) { return remap.Lookup(id, to); }, &visited);
	}
}

namespace
{
CMapEntity::CNodeDestRemapBatch* g_pNodeDestRemapBatch = nullptr;
} // namespace

CMapEntity::CNodeDestRemapBatch::CNodeDestRemapBatch(const CUtlVector<CMapNode*>* list)
	: m_pList(list)
	, m_pOuter(g_pNodeDestRemapBatch)
{
	g_pNodeDestRemapBatch = this;
}

CMapEntity::CNodeDestRemapBatch::~CNodeDestRemapBatch()
{
	Close();
}

void CMapEntity::CNodeDestRemapBatch::Close()
{
	if (!m_bOpen)
		return;
	m_bOpen = false;
	// Batches live in scopes, so the innermost open one is on top once the closed ones above it are gone.
	while (g_pNodeDestRemapBatch && !g_pNodeDestRemapBatch->m_bOpen)
		g_pNodeDestRemapBatch = g_pNodeDestRemapBatch->m_pOuter;
	if (m_pList && m_Pairs.Count())
		RemapNodeDestKeysInOrder(*m_pList, m_Pairs);
	m_Pairs.Purge();
}

bool CMapEntity::CNodeDestRemapBatch::Defer(const CUtlVector<CMapNode*>* list, int32 oldId, int32 newId)
{
	CNodeDestRemapBatch* batch = g_pNodeDestRemapBatch;
	while (batch && !(batch->m_bOpen && batch->m_pList == list))
		batch = batch->m_pOuter;
	if (!batch || !list)
		return false;
	if (oldId != newId)
	{
		batch->m_Pairs.AddToTail(oldId);
		batch->m_Pairs.AddToTail(newId);
	}
	return true;
}
