// The named key conditions through which the property editor asks whether a key applies to an entity.
#include <mapdoclib/entities/mapentity.h>

#include "mapentityclass.h"

#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/strtools_text.h>

// Key conditions ---------------------------------------------------------------------------------------------------

namespace
{
using KeyCondition_t = bool (*)(CMapEntity* entity, const KeyValues3* parameters);

// m_pKeys lists the keys whose change can alter the result; KeyConditionUsesKey skips a slot
// holding an empty name.
struct KeyConditionRow_t
{
	const char* m_pName;
	KeyCondition_t m_pfnCondition;
	const char* m_pKeys[2];
};

bool ModelHasAnimgraph(CMapEntity* e, const KeyValues3*)
{
	return ModelHelperHasAnimGraph(e->FindModelHelper());
}
bool NotModelHasAnimgraph(CMapEntity* e, const KeyValues3* p)
{
	// Exact inverse, so for a given entity state one of the pair holds and the other does not.
	return !ModelHasAnimgraph(e, p);
}
bool UsingAnimgraph(CMapEntity* e, const KeyValues3*)
{
	return ModelHelperAnimGraphEnabled(e->FindModelHelper());
}
bool NotUsingAnimGraph(CMapEntity* e, const KeyValues3* p)
{
	return !UsingAnimgraph(e, p);
}
bool ParentHasMetadata(CMapEntity* e, const KeyValues3* p)
{
	return CMapEntity::DoesParentHaveMetadata(e, p);
}

constexpr KeyConditionRow_t kKeyConditions[] = {
	{"ModelHasAnimgraph", &ModelHasAnimgraph, {"model", ""}},
	{"NotModelHasAnimgraph", &NotModelHasAnimgraph, {"model", ""}},
	{"UsingAnimgraph", &UsingAnimgraph, {"model", "use_animgraph"}},
	{"NotUsingAnimGraph", &NotUsingAnimGraph, {"model", "use_animgraph"}},
	{"DoesParentHaveMetadata", &ParentHasMetadata, {"parentname", ""}},
};

const KeyConditionRow_t* FindKeyCondition(const char* name)
{
	if (!name)
		return nullptr;
	// Names match without regard to case, and the first matching row wins.
	for (const KeyConditionRow_t& row : kKeyConditions)
	{
		if (Z_stricmp_fast(row.m_pName, name) == 0)
			return &row;
	}
	return nullptr;
}
} // namespace

// An unknown or null condition name yields false, even one meant as a negation. The parameters
// matter only to the parent metadata condition; the animgraph ones ignore them.
bool CMapEntity::EvaluateKeyCondition(const char* condition, const KeyValues3* parameters)
{
	const KeyConditionRow_t* row = FindKeyCondition(condition);
	return row && row->m_pfnCondition(this, parameters);
}

// For example, "use_animgraph" counts for UsingAnimgraph but not for ModelHasAnimgraph, whose row
// lists only "model".
bool CMapEntity::KeyConditionUsesKey(const char* condition, const char* key) const
{
	const KeyConditionRow_t* row = FindKeyCondition(condition);
	if (!row || !key)
		return false;
	for (const char* name : row->m_pKeys)
	{
		if (*name && Z_stricmp_fast(name, key) == 0)
			return true;
	}
	return false;
}

bool CMapEntity::DoesParentHaveMetadata(CMapEntity* entity, const KeyValues3* argument)
{
	if (!entity)
		return false;
	// A parentname bound to a variable passes at once, before any parent is looked up or the
	// argument is read.
	if (entity->GetVariableNameForKey("parentname"))
		return true;
	CUtlVector<CMapEntity*> parents;
	// A non-empty name rules out the tree parent: if it finds no entity, the list stays empty and
	// the result is false.
	const char* parentName = entity->GetKeyValue("parentname");
	if (parentName && *parentName)
	{
		// Asked per key of an entity: the name is looked up in the world's target-name index, not matched against
		// every listed entity (a pattern still scans the list).
		CUtlVector<CMapNode*> found;
		if (CMapWorld* world = entity->GetWorldIncludingSelf())
			FindEntitiesByName(world, &found, parentName, 0);
		for (CMapNode* node : found)
		{
			if (CMapEntity* parent = node->AsMapEntity(); parent && parent->TargetNameMatches(parentName))
				parents.AddToTail(parent);
		}
	}
	else
	{
		// Without a name, the nearest ancestor that is an entity is used. Other nodes in between
		// are stepped over, and the world ends the walk without counting as a parent.
		for (CMapNode* n = entity->GetParent(); n && !n->IsWorld(); n = n->GetParent())
		{
			if (CMapEntity* parent = n->AsMapEntity())
			{
				parents.AddToTail(parent);
				break;
			}
		}
	}
	// One parent that meets the whole argument is enough; parents without a game class are passed
	// over.
	for (CMapEntity* parent : parents)
	{
		const CGameDataClass* gameClass = EntityClassOf(parent);
		if (!gameClass)
			continue;
		KeyValues3& metadata = const_cast<KeyValues3&>(gameClass->GetMetaData());
		bool all = true;
		// A null or non-table argument gives a count of 0, so all stays true and the first parent
		// with a game class passes. With two wanted members and a parent that has only the first,
		// the second lookup clears all and the next parent is tried.
		const int count = argument && argument->IsTable() ? argument->GetMemberCount() : 0;
		for (int i = 0; i < count && all; ++i)
		{
			const KeyValues3* wanted = argument->GetMember(i);
			const KeyValues3* have = metadata.FindMemberNoHint(argument->GetMemberNameText(i));
			all = have && wanted && have->IsEqual(*wanted);
		}
		if (all)
			return true;
	}
	return false;
}
