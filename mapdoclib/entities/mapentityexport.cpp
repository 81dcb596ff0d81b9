// The flat forms of an entity: its KeyValues export block, its build record for the world build, and the per-world
// registry of procedural placements.
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/entities/mapentitybuild.h>

#include "keytext.h"
#include "mapentityclass.h"

#include <mapdoclib/entities/editgameclassprops.h>

#include <datamodel/datamodel.h>
#include <keyvalues3/kv3file.h>
#include <mapdoclib/nodes/mapworld.h>
#include <plinth0/bufferstring.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <cstdio>
#include <cstring>

// The KeyValues export -----------------------------------------------------------------------------------------------

namespace
{
// The "connections" block of the export: one "ConnectionData" per connection, in the node's order. The records are
// walked by position, not through references: a reference's handle holds a 16-bit index, so past the 32768th
// connection references stop resolving (and from the 65537th alias the first ones), which dropped connections from
// the export of an entity that has that many.
void WriteConnectionBlock(const CMapEntityIONode* node, KeyValues* block)
{
	KeyValues* connections = block->AddKey("connections");
	for (int32 i = 0; i < node->GetConnectionCount(); ++i)
	{
		const CMapEntityConnection* c = node->GetConnection(i);
		if (!c)
			continue;
		KeyValues* data = connections->AddKey("ConnectionData");
		data->SetString("outputName", c->GetOutputName());
		data->SetInt("targetType", c->m_nTargetType);
		data->SetString("targetName", c->GetTargetName());
		data->SetString("inputName", c->GetInputName());
		data->SetString("overrideParam", c->GetOverrideParam());
		data->SetFloat("delay", c->m_flDelay);
		data->SetInt("timesToFire", c->m_nTimesToFire);
		CUtlString text, error;
		if (!SaveKV3Text_ToString(g_KV3Format_Generic, &c->m_ParamMap, &error, &text))
			text = "";
		data->SetString("paramMapKV3", text.Get() ? text.Get() : "");
	}
}
} // namespace

bool CMapEntity::WriteKeyValues(KeyValues* block)
{
	CGameDataClass* gameClass = EntityClassOf(this);
	if (ClassMetadataBool(gameClass, "editor_only"))
		return false;

	char name[300];
	for (CDmAttribute* key = FirstKey(); key; key = NextKey(key))
	{
		const char* keyName = GetKeyName(key);
		const char* text = GetKeyString(key);
		const int32 keyType = GetProperties() ? GetProperties()->GetKeyType(keyName) : AT_STRING;
		if (keyType == AT_INT)
		{
			std::snprintf(name, sizeof(name), "_attr_%s", keyName);
			block->SetInt(name, Z_atoi(text ? text : ""));
			continue;
		}
		if (keyType == AT_FLOAT)
		{
			std::snprintf(name, sizeof(name), "_attr_%s", keyName);
			block->SetFloat(name, Z_atofloat32(text ? text : ""));
			continue;
		}
		const CGameDataVariable* variable = gameClass ? gameClass->FindVariable(keyName) : nullptr;
		switch (variable ? variable->GetType() : -1)
		{
		case GDVT_BOOLEAN: block->SetString(keyName, GetKeyValueBool(keyName, false) ? "1" : "0"); break;
		case GDVT_INTEGER:
		{
			char number[32];
			std::snprintf(number, sizeof(number), "%d", GetKeyValueInt(keyName, 0));
			block->SetString(keyName, number);
			break;
		}
		case GDVT_VECTOR2D:
		{
			Vector2D v;
			GetKeyValueVector2D(&v, keyName, Vector2D(0.0f, 0.0f));
			char pair[96];
			const float values[2] = {v.x, v.y};
			FormatKeyFloats(pair, int(sizeof(pair)), values, 2, true);
			block->SetString(keyName, pair);
			break;
		}
		default: block->SetString(keyName, text ? text : ""); break;
		}
	}
	if (GetConnectionCount() > 0)
		WriteConnectionBlock(this, block);
	if (gameClass && gameClass->IsA("PosableSkeleton"))
	{
		CUtlString bones;
		if (BonePoseToText(this, &bones))
			block->SetString("boneTransforms", bones.Get());
	}
	if (gameClass)
	{
		KeyValues3* gameKeys = const_cast<KeyValues3&>(gameClass->GetMetaData()).FindMemberNoHint("class_game_keys");
		if (gameKeys && gameKeys->IsArray())
		{
			for (int i = 0; i < gameKeys->GetArrayElementCount(); ++i)
			{
				KeyValues3* element = gameKeys->GetArrayElement(i);
				KeyValues3* keyMember = element ? element->FindMemberNoHint("key") : nullptr;
				const char* keyText = keyMember ? keyMember->GetString() : "";
				if (!keyText || !*keyText)
					continue;
				KeyValues3* valueMember = element->FindMemberNoHint("value");
				CBufferStringN<256> valueText;
				block->SetString(keyText, valueMember ? valueMember->ToString(valueText) : "");
			}
		}
	}
	CMapGameDataNode::WriteKeyValues(block);
	return true;
}

// Build records ------------------------------------------------------------------------------------------------------

namespace
{
void CopyCut(CMapNode* node, const char* what, char (&out)[260], const char* text)
{
	ReportCutText(node, what, text, int(sizeof(out)) - 1);
	_Z_strncpy(out, text ? text : "", int(sizeof(out)));
}
} // namespace

void CMapEntity::CollectModelKeyValues(void* listPointer)
{
	auto* list = static_cast<CUtlVector<CMapEntityBuildRecord*>*>(listPointer);
	if (!list)
		return;
	KeyValues* block = new KeyValues("entity");
	if (!WriteKeyValues(block))
	{
		block->deleteThis();
		return;
	}
	auto* record = new CMapEntityBuildRecord();
	record->m_nIndex = list->AddToTail(record);

	// The keys are taken from the block itself, not from its text: that text has no escapes, so a value holding a
	// double quote (the KeyValues3 text of every parameter map with a string in it) would end there and the rest of
	// the record would be read wrong.
	LoadKV3FromKeyValues(&record->m_Keys, block);

	CopyCut(this, "class name", record->m_szClassName, GetClassNameText());
	CopyCut(this, "model name", record->m_szModelName, GetKeyValue("model"));
	record->m_vOrigin = GetOrigin();
	record->m_Angles = GetAngles();
	record->m_vScales = GetScales();
	const CGameDataClass* gameClass = EntityClassOf(this);
	if (gameClass && gameClass->IsA("PosableSkeleton"))
		BonePoseToText(this, &record->m_SkeletonData);
	ExportModelHelperData(this, record);
	block->deleteThis();
}

int32 AddDefaultBuildItem(CUtlVector<CMapModelInstanceBuildItem>* items)
{
	return items->AddToTail(CMapModelInstanceBuildItem());
}

// Procedural placements ---------------------------------------------------------------------------------------------

void CProceduralEntityRegistry::AddPlacement(const char* accessKey, const ProceduralPlacement_t& placement)
{
	FindOrAddGroup(accessKey).m_Placements.AddToTail(placement);
	m_PlacedNodeIds.insert(placement.m_nNodeId);
}

bool CProceduralEntityRegistry::ContainsNode(int32 nodeId) const
{
	return m_PlacedNodeIds.count(nodeId) != 0;
}

CProceduralEntityRegistry::Group_t& CProceduralEntityRegistry::FindOrAddGroup(const char* accessKey)
{
	const auto [at, added] = m_GroupOfKey.try_emplace(accessKey ? accessKey : "", m_Groups.Count());
	if (!added)
		return m_Groups[at->second];
	Group_t& group = m_Groups[m_Groups.AddToTail()];
	group.m_AccessKey = at->first.c_str();
	return group;
}

void CProceduralEntityRegistry::ClearGroups()
{
	for (Group_t& group : m_Groups)
		group.m_Placements.RemoveAll();
	m_PlacedNodeIds.clear();
}

void CMapEntity::RegisterProceduralPlacement(CMapEntity* entity, const char* key, const char* /*assetType*/)
{
	const char* text = entity ? entity->GetKeyValue(key) : nullptr;
	if (!text)
		return;
	CProceduralEntityRegistry* registry = entity->GetWorldIncludingSelf() ? entity->GetWorldIncludingSelf()->GetProceduralEntityRegistry() : nullptr;
	if (!registry || registry->ContainsNode(entity->GetNodeID()))
		return;
	// The asset's access key: its name as the asset system would address it (lower case, forward slashes).
	char accessKey[260];
	ReportCutText(entity, "asset name", text, int(sizeof(accessKey)) - 1);
	_Z_strncpy(accessKey, text, int(sizeof(accessKey)));
	for (char* c = accessKey; *c; ++c)
	{
		if (*c == '\\')
			*c = '/';
		else if (*c >= 'A' && *c <= 'Z')
			*c = char(*c - 'A' + 'a');
	}
	ProceduralPlacement_t placement;
	placement.m_vOrigin = entity->GetOrigin();
	placement.m_vHitNormal = entity->GetHitNormal();
	placement.m_nGeneration = registry->GetGeneration();
	placement.m_nNodeId = entity->GetNodeID();
	registry->AddPlacement(accessKey, placement);
}
