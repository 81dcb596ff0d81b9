// What every converted node takes from its old block: its name, class, keys and transform, its editor block (group,
// visibility groups, hidden bits), the removal of keys the new engine no longer has; and the resource key lists
// built from the new game's data.
#include <zmftozmap/zmftozmap.h>

#include "keynumbers.h"

#include <gamedata/gamedata.h>
#include <gamedata/gamedataclass.h>
#include <gamedata/gamedatatypes.h>
#include <gamedata/gamedatavariable.h>
#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/maprootelement.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/entities/mapentityionode.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/instances/mapgroup.h>
#include <mapdoclib/instances/mapprefab.h>
#include <mapdoclib/instances/mapvariableset.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <plinth0/bufferstring.h>
#include <plinth0/keyvalues.h>
#include <plinth0/murmurhash.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cmath>
#include <cstring>

namespace
{
// Keys of the old engine that mean nothing to the new one, removed from every converted game-data node.
const char* const OBSOLETE_ENTITY_KEYS[] = {"uniformscale", "shadowdepth", "shadowdepthnocache",
	"preventpropcombine", "enablelightbounce", "mingpulevel", "mincpulevel", "maxgpulevel", "maxcpulevel",
	"ignorenormals", "drawinfastreflection", "disableX360", "disablevertexlighting", "disableshadowdepth",
	"disableflashlight", "disableselfshadowing", "quarn1_brushmodel_index", "cubemapsize", "_cone",
	"_constant_attn", "_distance", "_exponent", "_hardfalloff", "_inner_cone", "_light", "_lightHDR",
	"_lightscaleHDR", "_linear_attn", "_quadratic_attn", "_fifty_percent_distance", "_zero_percent_distance",
	"attenuation0", "body", "DisableBoneFollowers", "is_autoaim_target", "SetBodyGroup", "locked_sentence",
	"min_use_angle", "sounds", "unlocked_sentence"};

struct ResourceKeyKind_t
{
	const char* m_pszTypeText;
	CUtlVector<ZmfClassKeyEntry_t> CZMFtoZMAP::*m_pList;
	CClassKeyEntryIndex CZMFtoZMAP::*m_pIndex;
};

const ResourceKeyKind_t RESOURCE_KEY_KINDS[] = {
	{"resource:material", &CZMFtoZMAP::m_MaterialKeys, &CZMFtoZMAP::m_MaterialKeyIndex},
	{"resource:texture", &CZMFtoZMAP::m_TextureKeys, &CZMFtoZMAP::m_TextureKeyIndex},
	{"resource:particle", &CZMFtoZMAP::m_ParticleKeys, &CZMFtoZMAP::m_ParticleKeyIndex},
	{"resource:model", &CZMFtoZMAP::m_ModelKeys, &CZMFtoZMAP::m_ModelKeyIndex},
};

bool IsBlankChar(char c)
{
	return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// "%f %f %f"; a missing number reads as 0, and so does NaN or an infinity: no place, turn or size a node can take.
Vector ReadBasicsVector(const char* text)
{
	Vector v(0.0f, 0.0f, 0.0f);
	Z_sscanf(text, "%f %f %f", &v.x, &v.y, &v.z);
	for (int i = 0; i < 3; ++i)
		v[i] = KeyFiniteOr(v[i], 0.0f);
	return v;
}

// "parentname" may carry the attachment after a comma: "door_frame, hinge".
void SetParentNameKeys(CMapGameDataNode* node, const char* value)
{
	const char* comma = std::strchr(value, ',');
	if (!comma)
	{
		node->SetKeyValue("parentname", value);
		return;
	}
	const char* end = comma;
	while (end > value && IsBlankChar(end[-1]))
		--end;
	CBufferStringN<MAX_PATH> parent;
	parent.Set(value, int(end - value));
	node->SetKeyValue("parentname", parent.Get());
	const char* attachment = comma + 1;
	while (IsBlankChar(*attachment))
		++attachment;
	if (*attachment)
		node->SetKeyValue("parentAttachmentName", attachment);
}

// The game-data class the block's "classname" names (blanks around it ignored, as the node's class is set).
const CGameDataClass* FindBlockGameDataClass(KeyValues* block)
{
	CEditorGameConfig* config = GetActiveGameConfig();
	const char* text = block->GetString("classname");
	while (IsBlankChar(*text))
		++text;
	const char* end = text + std::strlen(text);
	while (end > text && IsBlankChar(end[-1]))
		--end;
	if (!config || end == text)
		return nullptr;
	const CUtlString name(text, int(end - text));
	return config->FindClass(name.Get());
}

// A "$name" value binds the key to the map variable of that name, made with the key's game-data type and default
// from the block's class: old files may list keys before "classname", so the node's class may not be set yet.
void BindKeyToMapVariable(CMapDoc* doc, CMapGameDataNode* node, KeyValues* block, const char* key, const char* value)
{
	CMapVariableSet* variables = doc ? GetMapVariableSet(doc->GetRootElement())
									 : nullptr;
	if (!variables)
		return; // no variables: the key is left out
	GameDataValueType type;
	CUtlString defaultText;
	const CGameDataClass* gameDataClass = FindBlockGameDataClass(block);
	if (const CGameDataVariable* variable = gameDataClass ? gameDataClass->FindVariable(key) : nullptr)
	{
		type = variable->GetFullType();
		variable->GetDefaultValueString(defaultText);
	}
	else
		type.Parse("string");
	variables->FindOrAddVariable(value + 1, type, "", defaultText.Get());
	node->SetKeyValue(key, defaultText.Get());
	BindKeyToVariable(node, key, value + 1);
}
} // namespace

int CZMFtoZMAP::FindOrAddClassKeyEntry(CUtlVector<ZmfClassKeyEntry_t>& list, const char* className)
{
	for (int i = 0; i < list.Count(); ++i)
	{
		if (std::strcmp(list[i].m_ClassName.Get(), className ? className : "") == 0)
			return i;
	}
	const int index = list.AddToTail();
	list[index].m_ClassName.Set(className ? className : "");
	return index;
}

void CZMFtoZMAP::AddClassKey(const char* className, const char* keyName, CUtlVector<ZmfClassKeyEntry_t>& list)
{
	const int index = FindOrAddClassKeyEntry(list, className);
	list[index].m_KeyNames.AddToTail(CUtlString(keyName ? keyName : ""));
}

namespace
{
uint32 ClassKeyHash(const char* className)
{
	return MurmurHash2(className, int(std::strlen(className)), 0x31415926u);
}
} // namespace

void CClassKeyEntryIndex::Place(int entry, uint32 hash)
{
	const int mask = m_Slots.Count() - 1;
	int slot = int(hash) & mask;
	while (m_Slots[slot] >= 0)
		slot = (slot + 1) & mask;
	m_Slots[slot] = entry;
}

void CClassKeyEntryIndex::CatchUp(const CUtlVector<ZmfClassKeyEntry_t>& list)
{
	if (m_nIndexed > list.Count())
		Clear();
	if (m_nIndexed == list.Count())
		return;
	if (list.Count() * 2 > m_Slots.Count())
	{
		int size = 64;
		while (size < list.Count() * 2)
			size *= 2;
		m_Slots.SetCount(size);
		m_nIndexed = 0;
	}
	if (m_nIndexed == 0)
		for (int32& slot : m_Slots)
			slot = -1;
	for (; m_nIndexed < list.Count(); ++m_nIndexed)
	{
		// The first of equal entries keeps its place.
		const char* name = list[m_nIndexed].m_ClassName.Get();
		const uint32 hash = ClassKeyHash(name);
		if (FindIndex(list, name, hash) < 0)
			Place(m_nIndexed, hash);
	}
}

int CClassKeyEntryIndex::FindIndex(const CUtlVector<ZmfClassKeyEntry_t>& list, const char* className, uint32 hash) const
{
	if (m_Slots.Count() == 0)
		return -1;
	const int mask = m_Slots.Count() - 1;
	for (int slot = int(hash) & mask; m_Slots[slot] >= 0; slot = (slot + 1) & mask)
	{
		const int entry = m_Slots[slot];
		if (entry < list.Count() && list[entry].m_ClassName == className)
			return entry;
	}
	return -1;
}

const ZmfClassKeyEntry_t* CClassKeyEntryIndex::Find(const CUtlVector<ZmfClassKeyEntry_t>& list, const char* className)
{
	if (!className)
		className = "";
	CatchUp(list);
	const int index = FindIndex(list, className, ClassKeyHash(className));
	return index >= 0 ? &list[index] : nullptr;
}

int CClassKeyEntryIndex::FindOrAdd(CUtlVector<ZmfClassKeyEntry_t>& list, const char* className)
{
	if (!className)
		className = "";
	CatchUp(list);
	const int found = FindIndex(list, className, ClassKeyHash(className));
	if (found >= 0)
		return found;
	const int index = list.AddToTail();
	list[index].m_ClassName.Set(className);
	CatchUp(list);
	return index;
}

void CClassKeyEntryIndex::Clear()
{
	m_Slots.RemoveAll();
	m_nIndexed = 0;
}

bool CZMFtoZMAP::BuildResourceKeyLists()
{
	for (const ResourceKeyKind_t& kind : RESOURCE_KEY_KINDS)
	{
		(this->*kind.m_pList).Purge();
		(this->*kind.m_pIndex).Clear();
	}

	GameData gameData;
	CBufferString errors;
	// The map is not converted without its game data: say which file failed and where, or the map fails unexplained.
	if (!gameData.LoadFromGameInfo(&errors, true))
	{
		Log_Warning(LOG_ZMFTOZMAP, "%s\n", errors.Get());
		return false;
	}
	CollectResourceKeys(gameData);
	return true;
}

void CZMFtoZMAP::CollectResourceKeys(const GameData& gameData)
{
	// The game data keeps a resource type in its parsed form ("resource:material" names its files by extension), so
	// the kinds are compared parsed as well.
	GameDataFullType kindTypes[sizeof(RESOURCE_KEY_KINDS) / sizeof(RESOURCE_KEY_KINDS[0])];
	for (int k = 0; k < int(sizeof(RESOURCE_KEY_KINDS) / sizeof(RESOURCE_KEY_KINDS[0])); ++k)
		kindTypes[k].Parse(RESOURCE_KEY_KINDS[k].m_pszTypeText);
	for (int c = 0; c < gameData.GetClassCount(); ++c)
	{
		const CGameDataClass* gameDataClass = gameData.GetClass(c);
		for (int v = 0; v < gameDataClass->GetVariableCount(); ++v)
		{
			const CGameDataVariable* variable = gameDataClass->GetVariable(v);
			if (variable->GetFullType().m_eType != GDVT_RESOURCE)
				continue;
			for (int k = 0; k < int(sizeof(RESOURCE_KEY_KINDS) / sizeof(RESOURCE_KEY_KINDS[0])); ++k)
			{
				if (!variable->GetFullType().Equals(kindTypes[k]))
					continue;
				// Through the list's index: a large mod's game data has thousands of classes with such keys.
				CUtlVector<ZmfClassKeyEntry_t>& list = this->*RESOURCE_KEY_KINDS[k].m_pList;
				const int index = (this->*RESOURCE_KEY_KINDS[k].m_pIndex).FindOrAdd(list, gameDataClass->GetName());
				list[index].m_KeyNames.AddToTail(CUtlString(variable->GetName()));
			}
		}
	}
}

void CZMFtoZMAP::ApplyEntityBasics(CMapNode* node, KeyValues* block)
{
	if (!node || !block)
		return;
	if (auto* ioNode = dynamic_cast<CMapEntityIONode*>(node); ioNode && block->FindKey("targetname"))
		ioNode->SetTargetName(block->GetString("targetname"), false);

	auto* gameDataNode = dynamic_cast<CMapGameDataNode*>(node);
	if (gameDataNode)
	{
		for (KeyValues* key = block->GetFirstValue(); key; key = key->GetNextValue())
		{
			const char* name = key->GetName();
			const char* value = key->GetString();
			if (Z_stricmp_fast(name, "classname") == 0)
				gameDataNode->SetClassName(value, false);
			else if (Z_stricmp_fast(name, "parentname") == 0)
				SetParentNameKeys(gameDataNode, value);
			else if (Z_stricmp_fast(name, "id") == 0 || Z_stricmp_fast(name, "origin") == 0 ||
					 Z_stricmp_fast(name, "angles") == 0 || Z_stricmp_fast(name, "scales") == 0)
				continue;
			else if (value[0] == '$')
				BindKeyToMapVariable(m_pDoc, gameDataNode, block, name, value);
			else
				gameDataNode->SetKeyValue(name, value);
		}
	}

	if (!gameDataNode && !dynamic_cast<CMapPrefab*>(node))
		return;
	// Later keys win: a "uniformscale" after "scales" replaces it, and the other way round.
	for (KeyValues* key = block->GetFirstValue(); key; key = key->GetNextValue())
	{
		const char* name = key->GetName();
		if (Z_stricmp_fast(name, "origin") == 0)
			node->SetOrigin(ReadBasicsVector(key->GetString()));
		else if (Z_stricmp_fast(name, "angles") == 0)
		{
			const Vector angles = ReadBasicsVector(key->GetString());
			node->SetAngles(QAngle(angles.x, angles.y, angles.z));
		}
		else if (Z_stricmp_fast(name, "scales") == 0)
			node->SetScales(ReadBasicsVector(key->GetString()));
		else if (Z_stricmp_fast(name, "uniformscale") == 0)
		{
			// A uniform scale of no number says nothing: the scales stay as the keys before it left them.
			const float scale = key->GetFloat();
			if (std::isfinite(scale))
				node->SetScales(Vector(scale, scale, scale));
		}
	}
}

void CZMFtoZMAP::ApplyEditorBlock(CMapNode* node, KeyValues* block)
{
	KeyValues* editor = (node && block) ? block->FindKey("editor") : nullptr;
	if (!editor || !editor->GetFirstSubKey())
		return;
	const int groupId = editor->GetInt("groupid", -1);
	if (CMapGroup* group = FindGroupNodeById(groupId))
		group->AddChild(node);

	for (KeyValues* key = editor->GetFirstValue(); key; key = key->GetNextValue())
	{
		if (Z_stricmp_fast(key->GetName(), "visgroupid") != 0)
			continue;
		const int id = key->GetInt(nullptr, -1);
		const auto index = id >= 0 ? m_VisGroupSetsById.Find(id) : m_VisGroupSetsById.InvalidIndex();
		if (index == m_VisGroupSetsById.InvalidIndex() || !m_VisGroupSetsById[index])
			continue;
		CObjectSelectionSet single(node);
		m_VisGroupSetsById[index]->AddItemsFromSelection(&single, SELECTION_MODE_ADD, 0);
	}

	CMapNode* world = m_pDoc ? static_cast<CMapNode*>(m_pDoc->GetWorld()) : static_cast<CMapNode*>(node->GetWorldIncludingSelf());
	CVisibilityMgr* visibility = world ? CVisibilityMgr::GetForWorld(world) : nullptr;
	if (!visibility)
		return;
	if (editor->GetInt("visgroupshown", 1) == 0)
		visibility->ModifyHiddenFlags(node, 1, false);
	if (editor->GetInt("visgroupautoshown", 1) == 0)
		visibility->ModifyHiddenFlags(node, 2, false);
}

void CZMFtoZMAP::RemoveObsoleteEntityKeys(CMapNode* node)
{
	auto* gameDataNode = dynamic_cast<CMapGameDataNode*>(node);
	if (!gameDataNode)
		return;
	for (const char* key : OBSOLETE_ENTITY_KEYS)
		gameDataNode->ClearKey(key);
}

CMapGroup* CZMFtoZMAP::FindGroupNodeById(int32 id) const
{
	if (id < 0)
		return nullptr;
	const auto index = m_GroupsById.Find(id);
	return index == m_GroupsById.InvalidIndex() ? nullptr : m_GroupsById[index];
}
