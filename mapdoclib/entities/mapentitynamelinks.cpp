// Name links between entities: renamed references keep their wildcard, copied path nodes join their chain, navigation
// nodes get numbers and their node-id links follow copies, and a removed chain node closes its gap.
#include <mapdoclib/entities/mapentity.h>

#include "mapentityclass.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <cstring>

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

// Hands out the world's next navigation node number.
int32 TakeNodeNumber(CMapWorld* world)
{
	const int32 number = world->GetNextInfoNodeNumber();
	world->SetNextInfoNodeNumber(number + 1);
	return number;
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
		SetDecimalKey(this, "nodeid", TakeNodeNumber(world));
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
		SetDecimalKey(copy, "nodeid", TakeNodeNumber(world));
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
	if (copy && list && IsNavigationNodeClassName(GetClassNameText()))
		RemapNodeDestKeys(*list, GetNodeID(), copy->GetNodeID());
}

void CMapEntity::OnPaste(CMapNode* pasted, MapNodeCloneMap_t* cloneMap)
{
	CMapWorld* world = GetWorld();
	if (pasted && world && IsNavigationNodeClassName(GetClassNameText()))
	{
		if (CMapEntity* other = pasted->AsMapEntity())
			SetDecimalKey(other, "nodeid", TakeNodeNumber(world));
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
	if (!node)
		return;
	CMapEntity* entity = node->AsMapEntity();
	if (!entity)
	{
		for (int32 i = 0; i < node->GetChildCount(); ++i)
			RemapNodeDestKeysInNode(node->GetChild(i), oldId, newId);
		return;
	}
	const CGameDataClass* gameClass = EntityClassOf(entity);
	if (!gameClass)
		return;
	for (int i = 0; i < gameClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = gameClass->GetVariable(i);
		if (variable->GetType() != GDVT_NODE_DEST)
			continue;
		const char* text = entity->GetKeyValue(variable->GetName());
		if (text && Z_atoi(text) == oldId)
			SetDecimalKey(entity, variable->GetName(), newId);
	}
}
