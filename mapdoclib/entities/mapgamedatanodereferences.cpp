// CMapGameDataNode: keys that refer to other things (entity names, node ids, points in the world, asset paths) follow
// renames, copies, flattened instances, moves and asset replacements; identity texts made from the node's id path.
#include <mapdoclib/entities/mapgamedatanode.h>

#include "../nodes/mapdoclog.h"
#include "gamedatanodeinternal.h"
#include "keytext.h"
#include "kv3fgdmetadata.h"

#include <gamedata/gamedata.h>
#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/resourcename.h>
#include <mapdoclib/document/mapassetreferences.h>
#include <mapdoclib/document/mapresourcetable.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mathlib/matrix3x4.h>
#include <plinth0/strtools.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The types whose keys a fix-up or a rename rewrites.
bool IsRenamedEntityNameType(int type)
{
	// GDVT_TARGET_SOURCE is left out on purpose of the rewriting loops here:
	// IsEntityNameVariableType counts it as an entity name, but neither the prefixing nor the
	// renaming below touches such a key.
	return type == GDVT_TARGET_DESTINATION || type == GDVT_TARGET_NAME_OR_CLASS || type == GDVT_NPCCLASS ||
		type == GDVT_FILTERCLASS || type == GDVT_POINTENTITYCLASS;
}

bool IsClassName(const char* name)
{
	return FindGameDataClass(name) != nullptr;
}

// Names an instance fix-up prefixes: not empty, not special ('!', '*', '?', '@'), not a class name.
bool ShouldPrefixName(const char* name)
{
	if (!name || !*name)
		return false;
	// The first character alone decides, so "!self" and "@group" stay as they are, while "door*"
	// gets the prefix.
	if (name[0] == '!' || name[0] == '*' || name[0] == '?' || name[0] == '@')
		return false;
	return !IsClassName(name);
}

// Splits at white space and drops empty parts: "  4  7 " gives "4" and "7".
std::vector<std::string> SplitBlanks(const char* text)
{
	std::vector<std::string> parts;
	std::string part;
	for (const char* p = text ? text : ""; ; ++p)
	{
		// The terminator counts as a blank, so the last part is stored before the loop ends. The
		// cast is needed because isspace is undefined for negative char values.
		if (*p == 0 || std::isspace(static_cast<unsigned char>(*p)))
		{
			if (!part.empty())
				parts.push_back(part);
			part.clear();
			if (*p == 0)
				break;
			continue;
		}
		part += *p;
	}
	return parts;
}

// Every entity-name string below value, depth first.
void CollectEntityNames(KeyValues3* value, std::vector<KeyValues3*>* out)
{
	if (!value)
		return;
	// The subtype tells an entity name from any other text; a plain string is passed over. The
	// collected pointers lead into the tree itself, so callers change the names in place and must
	// do so before the tree changes shape.
	if (value->IsString() && value->GetSubType() == KV3_SUBTYPE_ENTITY_NAME)
	{
		out->push_back(value);
		return;
	}
	if (value->IsArray())
	{
		for (int i = 0; i < value->GetArrayElementCount(); ++i)
			CollectEntityNames(value->GetArrayElement(i), out);
	}
	else if (value->IsTable())
	{
		for (int i = 0; i < value->GetMemberCount(); ++i)
			CollectEntityNames(value->GetMember(i), out);
	}
}

// Tells three cases apart: an id the map does not know (mapped is false), an id mapped to a node,
// and an id mapped to null. A null map knows no id.
const CMapNode* MappedNode(const MapNodeIdMap_t* map, int id, bool* mapped)
{
	const int index = map ? map->Find(id) : -1;
	*mapped = index >= 0;
	return *mapped ? map->Element(index) : nullptr;
}
} // namespace

bool IsEntityNameVariableType(int type)
{
	return type == GDVT_TARGET_SOURCE || IsRenamedEntityNameType(type);
}

// Puts the prefix before the names in the class's keys and in the nested values of the asset keys,
// then lets the base class do its part. The base call runs even without a class or a prefix.
void CMapGameDataNode::FixupEntityNames(const char* prefix, void* instanceNames)
{
	if (m_pClass && prefix)
	{
		if (kv3fgd::GetBool(m_pClass->GetMetaData(), "entity_name_fixup_persist"))
		{
			const char* current = GetKeyValue("_entname_fixup_prefix");
			// The new prefix goes in front of the stored one, just as it goes in front of names.
			// With "in_" stored and "out_" arriving, the key becomes "out_in_", and a name already
			// fixed to "in_door" becomes "out_in_door".
			const std::string joined = std::string(prefix) + (current ? current : "");
			SetKeyValue("_entname_fixup_prefix", joined.c_str());
		}
		for (int i = 0; i < m_pClass->GetVariableCount(); ++i)
		{
			const CGameDataVariable* variable = m_pClass->GetVariable(i);
			if (!IsRenamedEntityNameType(variable->GetType()))
				continue;
			const char* name = GetKeyValue(variable->GetName());
			if (!ShouldPrefixName(name))
				continue;
			const std::string prefixed = std::string(prefix) + name;
			SetKeyValue(variable->GetName(), prefixed.c_str());
		}
		for (const CMapGameDataNodeAssetKey* record : m_AssetKeys)
		{
			std::vector<KeyValues3*> names;
			CollectEntityNames(FindOrCreateNestedMember(record->GetDestination().Get()), &names);
			for (KeyValues3* name : names)
			{
				const char* text = name->GetString();
				if (ShouldPrefixName(text))
				{
					const std::string prefixed = std::string(prefix) + text;
					// The subtype is given again so that the value is still recognized as an
					// entity name at the next fix-up or rename.
					name->SetString(prefixed.c_str(), KV3_SUBTYPE_ENTITY_NAME);
				}
			}
		}
	}
	BaseClass::FixupEntityNames(prefix, instanceNames);
}

void CMapGameDataNode::RenameEntityReferences(const char* oldName, const char* newName)
{
	// A key of these types may hold a class name instead of an entity name. When the old name is
	// also a class name the two cannot be told apart, so this node's keys are left alone.
	if (m_pClass && oldName && newName && !IsClassName(oldName))
	{
		for (int i = 0; i < m_pClass->GetVariableCount(); ++i)
		{
			const CGameDataVariable* variable = m_pClass->GetVariable(i);
			if (!IsRenamedEntityNameType(variable->GetType()))
				continue;
			const char* text = GetKeyValue(variable->GetName());
			// The whole text must match, without regard to case; renaming "door" does not touch
			// "door2".
			if (text && Z_stricmp_fast(text, oldName) == 0)
				SetKeyValue(variable->GetName(), newName);
		}
		for (const CMapGameDataNodeAssetKey* record : m_AssetKeys)
		{
			std::vector<KeyValues3*> names;
			CollectEntityNames(FindOrCreateNestedMember(record->GetDestination().Get()), &names);
			for (KeyValues3* name : names)
			{
				if (Z_stricmp_fast(name->GetString(), oldName) == 0)
					name->SetString(newName, KV3_SUBTYPE_ENTITY_NAME);
			}
		}
	}
	BaseClass::RenameEntityReferences(oldName, newName);
}

void CMapGameDataNode::OnKeyValueChanged(const char* key, const char* oldValue, const char* newValue)
{
	// Only a change of the entity's own name matters here. An entity that had no name before
	// cannot have been referred to by one, so a first naming stops here.
	if (!key || Z_stricmp_fast(key, "targetname") != 0 || !oldValue || !*oldValue)
		return;
	// The search includes the node itself, so a world that is renamed updates the references
	// inside it as well.
	CMapWorld* world = GetWorldIncludingSelf();
	if (!world)
		return;
	RenameConnectionTargets(world, oldValue, newValue);
	CMapNodeIterator it;
	for (CMapNode* node = world->FirstDescendant(it); node; node = CMapNode::NextDescendant(it))
	{
		// The world's own connections were handled before the loop, hence the exclusion. The class
		// test must come before the static_cast, which checks nothing.
		if (node != world && node->IsKindOfMapClass("CMapEntityIONode"))
			RenameConnectionTargets(static_cast<CMapEntityIONode*>(node), oldValue, newValue);
	}
	// Connections store their targets apart from keys; this second pass reaches the names held in
	// key values.
	world->RenameEntityReferences(oldValue, newValue ? newValue : "");
}

// Rewrites node ids in keys after nodes received new ids. Mode 1 also removes references to ids
// that the map does not know; in other modes they stay.
void CMapGameDataNode::RemapNodeReferences(int32 mode, const MapNodeIdMap_t* nodeIdMap,
	const MapNodeReferenceIdMap_t* referenceMap)
{
	BaseClass::RemapNodeReferences(mode, nodeIdMap, referenceMap);
	for (int i = 0; m_pClass && i < m_pClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = m_pClass->GetVariable(i);
		const char* name = variable->GetName();
		if (variable->GetType() == GDVT_NODE_ID)
		{
			const char* text = GetKeyValue(name);
			bool mapped = false;
			const CMapNode* node = MappedNode(nodeIdMap, text ? Z_atoi(text) : 0, &mapped);
			// An id mapped to null satisfies neither branch, so a single-id key then keeps its
			// text, whereas a list drops such an entry.
			if (mapped && node)
				SetKeyValueInt(name, node->GetNodeID());
			else if (!mapped && mode == 1)
				SetKeyValue(name, "-1");
		}
		else if (variable->GetType() == GDVT_NODE_ID_LIST)
		{
			const char* text = GetKeyValue(name);
			if (!text || !*text)
				continue;
			// The list is built anew. For "4 7 9" with 4 mapped to a node with id 12, 7 mapped to
			// null and 9 unknown, mode 1 gives "12" and any other mode gives "12 9".
			std::string list;
			for (const std::string& token : SplitBlanks(text))
			{
				const int id = Z_atoi(token.c_str());
				bool mapped = false;
				const CMapNode* node = MappedNode(nodeIdMap, id, &mapped);
				if ((mapped && !node) || (!mapped && mode == 1))
					continue;
				list += (list.empty() ? "" : " ") + std::to_string(mapped ? node->GetNodeID() : id);
			}
			// Written even if nothing was remapped, so runs of blanks in the old text shrink to
			// one; a list whose entries were all dropped becomes empty.
			SetKeyValue(name, list.c_str());
		}
	}
}

// Moves the keys that hold points. Text that does not scan into the expected count of numbers is
// left unchanged.
void CMapGameDataNode::TransformKeys(const matrix3x4_t& m)
{
	for (int i = 0; m_pClass && i < m_pClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = m_pClass->GetVariable(i);
		const int type = variable->GetType();
		if (type != GDVT_VECLINE && type != GDVT_WORLD_POINT && type != GDVT_AXIS)
			continue;
		const char* text = GetKeyValue(variable->GetName());
		if (!text || !*text)
			continue;
		float values[6] = {};
		char buffer[80];
		if (type == GDVT_AXIS)
		{
			if (ScanKeyAxis(text, values) != 6)
				continue;
			// An axis key holds two points, not a point and a direction, so both get the full
			// transform including translation. A move by 10 along x turns (0, 0, 0) and (0, 0, 64)
			// into (10, 0, 0) and (10, 0, 64).
			const Vector a = Matrix3x4TransformPoint(m, Vector(values[0], values[1], values[2]));
			const Vector b = Matrix3x4TransformPoint(m, Vector(values[3], values[4], values[5]));
			const float first[3] = {a.x, a.y, a.z};
			const float second[3] = {b.x, b.y, b.z};
			char left[40];
			char right[40];
			FormatKeyFloats(left, sizeof(left), first, 3, false);
			FormatKeyFloats(right, sizeof(right), second, 3, false);
			Z_snprintf(buffer, sizeof(buffer), "%s, %s", left, right);
		}
		else
		{
			if (ScanKeyFloats(text, values, 3) != 3)
				continue;
			const Vector point = Matrix3x4TransformPoint(m, Vector(values[0], values[1], values[2]));
			const float moved[3] = {point.x, point.y, point.z};
			FormatKeyFloats(buffer, sizeof(buffer), moved, 3, false);
		}
		SetKeyValue(variable->GetName(), buffer);
	}
}

namespace
{
// Registers every offer in a resource table and changes nothing.
class CAssetTableRegistrar final : public IAssetReferenceVisitor
{
public:
	// The table is borrowed and must outlive the registrar.
	explicit CAssetTableRegistrar(IMapResourceRegistrationTable* table) : m_pTable(table) {}
	bool VisitNamedReference(const char* kind, CUtlString* text) override
	{
		if (text && !text->IsEmpty())
			m_pTable->RegisterNamedReference(kind, text->Get());
		// False means that the text was not edited, which keeps the walk over the keys from
		// writing any of them back.
		return false;
	}
	bool VisitResource(int32 flags, CUtlString* resourceName) override
	{
		CResourceNameTyped name;
		// Names that CResourceNameTyped refuses are left out of the table.
		if (resourceName && !resourceName->IsEmpty() && name.SetName(resourceName->Get()))
			m_pTable->RegisterResource(flags, name);
		return false;
	}

private:
	IMapResourceRegistrationTable* m_pTable;
};
} // namespace

void CMapGameDataNode::CollectAssetReferences(MapAssetReferenceList_t* references)
{
	// The base part runs even when there is no table; the keys are walked only if there is one to
	// register in.
	CMapNode::CollectAssetReferences(references);
	if (!references || !references->m_pTable)
		return;
	CAssetTableRegistrar registrar(references->m_pTable);
	CollectAssetReferences(&registrar);
}

// Offers the asset names in the keys to the visitor. The visitor gets a copy and may edit it; its
// return value decides whether the copy is written back to the key.
void CMapGameDataNode::CollectAssetReferences(IAssetReferenceVisitor* visitor)
{
	if (!visitor || !m_pClass)
		return;
	for (int i = 0; i < m_pClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = m_pClass->GetVariable(i);
		const char* key = variable->GetName();
		const char* text = GetKeyValue(key);
		if (!text || !*text)
			continue;
		switch (variable->GetType())
		{
		case GDVT_SOUND:
		{
			CUtlString edited(text);
			if (visitor->VisitNamedReference("soundevent", &edited))
				SetKeyValue(key, edited.Get() ? edited.Get() : "");
			break;
		}
		case GDVT_SCRIPT:
		case GDVT_SCRIPTLIST:
		{
			std::string joined;
			bool changed = false;
			for (const std::string& part : SplitBlanks(text))
			{
				// A script name is completed to a full path before it is offered. "door" and
				// "door.txt" both become "scripts/zscripts/door.lua"; a part that already contains
				// the folder keeps its path.
				std::string path = std::strstr(part.c_str(), "scripts/zscripts/") ? part : "scripts/zscripts/" + part;
				const size_t slash = path.find_last_of("/\\");
				const size_t dot = path.find_last_of('.');
				// Only a dot after the last slash starts an extension. In "a.b/door" the dot
				// belongs to the folder, so nothing is cut and the result ends in "a.b/door.lua".
				if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
					path.resize(dot);
				path += ".lua";
				if (!IsSafeAssetPath(path.c_str(), this))
					continue;
				CResourceNameTyped name;
				name.SetName(path.c_str());
				CUtlString offered(name.GetName() ? name.GetName() : "");
				// The visitor stands on the left of the or, so it still sees the later parts after
				// one of them has changed.
				changed = visitor->VisitResource(1, &offered) || changed;
				joined += std::string(offered.Get() ? offered.Get() : "") + " ";
			}
			// The key is rewritten as a whole, with completed paths and a blank after each part.
			// SplitBlanks ignores the last blank when the key is read again.
			if (changed)
				SetKeyValue(key, joined.c_str());
			break;
		}
		case GDVT_INSTANCE_FILE:
		case GDVT_RESOURCE:
		case GDVT_ANIMGRAPH:
		{
			if (!IsSafeAssetPath(text, this))
				break;
			CResourceNameTyped name;
			name.SetName(text);
			CUtlString offered(name.GetName() ? name.GetName() : "");
			if (visitor->VisitResource(1, &offered))
				SetKeyValue(key, offered.Get() ? offered.Get() : "");
			break;
		}
		default:
			break;
		}
	}
}

bool CMapGameDataNode::ReplaceAssetReference(IAssetRef* reference, const char* a, const char* b)
{
	if (!reference || !m_pClass)
		return false;
	const char* replacement = reference->GetReplacementText(a, b);
	// Without a replacement text the function ends before any key is touched, so a key is never
	// emptied by it.
	if (!replacement || !*replacement)
		return false;
	const uint64 type = reference->GetResourceType();
	bool replaced = false;
	for (int i = 0; i < m_pClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = m_pClass->GetVariable(i);
		if (variable->GetType() != GDVT_RESOURCE && variable->GetType() != GDVT_RESOURCE_NAME)
			continue;
		if (variable->GetResourceTypeCode() != type)
			continue;
		SetKeyValue(variable->GetName(), replacement);
		replaced = true;
	}
	return replaced;
}

namespace
{
// Joins the ids of the node's path: ids 3 and 17 with the separator "_" give "3_17". An empty path
// gives an empty text.
std::string IdPathText(const CMapNode* node, const char* separator)
{
	CMapNodeIdPath path;
	node->GetNodeIDPath(CMapInstancePath(), &path);
	std::string text;
	for (int i = 0; i < path.Count(); ++i)
		text += (i ? separator : "") + std::to_string(path[i]);
	return text;
}
} // namespace

// Builds the lump name from the first template whose lumpMode is "children". For id path 3, 17 and
// target key "items" the name is "3_17#items". On a false return the output is empty.
bool CMapGameDataNode::GetEntityLumpName(CUtlString* out)
{
	*out = "";
	if (!m_pClass)
		return false;
	const KeyValues3* templates = kv3fgd::FindMember(m_pClass->GetMetaData(), "create_entity_template_lumps");
	if (!templates || !templates->IsArray())
		return false;
	// The cast only gives access to the element getters; the metadata is read and not changed.
	KeyValues3* list = const_cast<KeyValues3*>(templates);
	for (int i = 0; i < list->GetArrayElementCount(); ++i)
	{
		const KeyValues3* element = list->GetArrayElement(i);
		if (!element || !element->IsTable())
			continue;
		if (Z_stricmp_fast(kv3fgd::GetTextOrEmpty(*element, "lumpMode"), "children") != 0)
			continue;
		const char* targetKey = kv3fgd::GetTextOrEmpty(*element, "targetLumpKey");
		// The first matching template decides. If it has no target key the search ends here and
		// later templates are not tried.
		if (!*targetKey)
			return false;
		const std::string name = IdPathText(this, "_") + "#" + targetKey;
		*out = name.c_str();
		return true;
	}
	return false;
}

void CMapGameDataNode::RenameConnectionTargets(CMapEntityIONode* node, const char* oldName, const char* newName)
{
	if (!node || !oldName)
		return;
	// By position: a reference's 16-bit index cannot reach past the 32768th connection.
	for (int32 i = 0; i < node->GetConnectionCount(); ++i)
	{
		CMapEntityConnection* connection = node->GetConnection(i);
		if (Z_stricmp_fast(connection->GetTargetName(), oldName) == 0)
			connection->SetTargetName(newName);
	}
}

void SetDravikUniqueIdMember(KeyValues3* table, const CMapNode* node)
{
	if (!table || !node)
		return;
	std::string text = IdPathText(node, ":");
	// The text consists of digits and colons, so the cut cannot split a multi-byte character.
	if (text.size() > 255)
		text.resize(255);
	// A value of any other type is replaced by an empty table, which discards what it held.
	if (!table->IsTable())
		table->SetToEmptyTable();
	table->FindOrCreateMember(KV3MemberName_t("dravikUniqueId"))->SetString(text.c_str(), KV3_SUBTYPE_STRING);
}

// Asset names from keys: a ".." component, an absolute path or a drive prefix would reach outside the game's trees.
bool IsSafeAssetPath(const char* path, const CMapGameDataNode* node)
{
	bool safe = path != nullptr;
	if (safe)
	{
		const bool absolute = path[0] == '/' || path[0] == '\\';
		const bool drive = std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
		bool parent = false;
		for (const char* p = path; *p; ++p)
		{
			// Looks for ".." as a whole component, between slashes of either kind or the ends of
			// the text. "a/../b" and "a/.." are refused; "a..b" and "..x" are not. p[2] is read
			// only after p[1] proved to be a dot, so the scan stays within the text.
			const bool start = p == path || p[-1] == '/' || p[-1] == '\\';
			const bool end = p[1] == '.' && (p[2] == 0 || p[2] == '/' || p[2] == '\\');
			parent = parent || (start && p[0] == '.' && end);
		}
		safe = !absolute && !drive && !parent;
	}
	// The warning needs a node to describe; without one the path is refused silently.
	if (!safe && node)
	{
		Log_Warning(GetMapDocLogChannel(), "Entity %s names the asset \"%s\" outside the game's folders; it is skipped.\n",
			DescribeEntity(node).Get(), path ? path : "");
	}
	return safe;
}
