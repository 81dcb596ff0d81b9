/*
 * Translates between the names used in game-data text and the numbers kept for them, for variable,
 * class, input/output, plug and filter types. Constant tables hold the pairs and lookups scan them
 * from the top, ignoring case, so nothing here is allocated or changed and returned names are
 * string literals that outlive the caller. In some tables a row's position is itself the number,
 * in others the row carries it. The failure value depends on the table: -1 for variable,
 * input/output and filter types, where 0 is a real entry, and 0 or "" for classes and plugs.
 */
#include <gamedata/gamedatatypes.h>

#include <plinth0/bufferstring.h>
#include <plinth0/strtools_text.h>

namespace
{
// The number is stored in the row, so rows may stand in an order unrelated to it and two names may
// share one number.
struct VariableTypeRow_t
{
	const char* m_pName;
	int32 m_nType;
};

// Name order matters: a lookup by name or number takes the first row.
constexpr VariableTypeRow_t s_VariableTypes[] = {
	{"angle", 0}, {"choices", 7}, {"intchoices", 8}, {"suggestions", 69}, {"flagchoices", 70}, {"color255", 10},
	{"color255alpha", 11}, {"flags", 9}, {"integer", 4}, {"int", 4}, {"sound", 12}, {"string", 5},
	{"string_instanced", 6}, {"text_block", 45}, {"target_destination", 1}, {"target_source", 3},
	{"target_name_or_class", 2}, {"vector2d", 74}, {"vector", 13}, {"vector4d", 75}, {"npcclass", 14},
	{"filterclass", 15}, {"float", 16}, {"scene", 17}, {"side", 18}, {"sidelist", 19}, {"axis", 21},
	{"vecline", 20}, {"pointentityclass", 22}, {"node_dest", 23}, {"script", 24}, {"scriptlist", 25},
	{"instance_file", 26}, {"instance_variable", 27}, {"instance_parm", 28}, {"boolean", 29}, {"bool", 29},
	{"node_id", 30}, {"resource", 31}, {"resource_name", 32}, {"kv3", 65}, {"tag_list", 33},
	{"tag_list_dynamic", 34}, {"world_point", 35}, {"local_point", 36}, {"localaxis", 37}, {"node_id_List", 38},
	{"gameunitclass", 39}, {"gameitemclass", 40}, {"sequence", 41}, {"bodygroupchoices", 42},
	{"modelstatechoices", 43}, {"lod_level", 44}, {"parentAttachment", 46}, {"materialgroup", 47},
	{"model_bone", 52}, {"model_attachment", 53}, {"propdataname", 54}, {"model_bodygroup", 55},
	{"model_breakpiece", 56}, {"model_morphchannel", 57}, {"remove_key", 63}, {"curve", 64},
	{"collision_property", 48}, {"surface_properties", 49}, {"array", 66}, {"struct", 67},
	{"model_cloth_effect", 58}, {"model_cloth_vertex_map", 59}, {"model_cloth_node", 60},
	{"model_runtime_cloth_node", 61}, {"model_physics_shape", 62}, {"zdata_choice", 50}, {"subclass_choice", 51},
	{"particle_cfg", 68}, {"stringmap", 71}, {"intmap", 72}, {"polymorphic_class", 73}, {"lumira_image", 76},
	{"lumira_layout", 77}, {"lumira_style", 78}, {"lumira_video", 79}, {"animgraph_enum", 80}, {"animgraph", 81},
	{"npc_ability_name", 82},
};
// The numbers 0 to 82 appear here, with 4 and 29 twice for their second spellings "int" and
// "bool", which makes 85 rows. Adding a row means raising this count.
static_assert(sizeof(s_VariableTypes) / sizeof(s_VariableTypes[0]) == 85);

struct ClassTypeRow_t
{
	const char* m_pName;
	const char* m_pTags[2];
};

// The row's index is the class type number, so the order must follow the GDCT enumeration. Row 0
// stands for no class type; the name lookups start at 1 and leave it out.
constexpr ClassTypeRow_t s_ClassTypes[GDCT_COUNT] = {
	{"", {nullptr, nullptr}},
	{"baseclass", {nullptr, nullptr}},
	{"struct", {nullptr, nullptr}},
	{"overrideclass", {nullptr, nullptr}},
	{"pointclass", {"point", nullptr}},
	{"solidclass", {"solid", nullptr}},
	{"npcclass", {"point", "npc"}},
	{"filterclass", {"filter", nullptr}},
	{"moveclass", {"move", nullptr}},
	{"keyframeclass", {"keyframe", nullptr}},
	{"pathclass", {"path", nullptr}},
	{"pathnodeclass", {"pathnode", nullptr}},
	{"cableclass", {"cable", nullptr}},
	{"navlinkclass", {"navlink", nullptr}},
	{"modelgamedata", {nullptr, nullptr}},
	{"modelbreakcommand", {nullptr, nullptr}},
	{"modelanimevent", {nullptr, nullptr}},
	{"zdata", {nullptr, nullptr}},
	{"zdataderived", {nullptr, nullptr}},
};

struct NamedNumber_t
{
	const char* m_pName;
	int32 m_nValue;
};

// Several names may share a value: "target_destination" and "ehandle" both give 6.
constexpr NamedNumber_t s_IOTypes[] = {
	{"void", 0}, {"integer", 1}, {"bool", 2}, {"boolean", 2}, {"string", 3}, {"float", 4}, {"vector", 5},
	{"target_destination", 6}, {"color255", 7}, {"ehandle", 6}, {"script", 8},
};

struct PlugTypeRow_t
{
	const char* m_pEnumerator;
	const char* m_pShort;
};

// Indexed by plug type number, so a new row belongs at the position of its enumerator.
constexpr PlugTypeRow_t s_PlugTypes[] = {
	{"PLUG_TYPE_UNKNOWN", "unknown"},
	{"PLUG_TYPE_INPUT", "input"},
	{"PLUG_TYPE_OUTPUT", "output"},
	{"PLUG_TYPE_RELAY_OMNIDIRECTIONAL_LEGACY", "omni"},
	{"PLUG_TYPE_RELAY_PREFAB_INBOUND", "inbound"},
	{"PLUG_TYPE_RELAY_PREFAB_OUTBOUND", "outbound"},
	{"PLUG_TYPE_RELAY_PREFAB_LOCAL", "local"},
};

constexpr NamedNumber_t s_VisGroupFilterTypes[] = {{"toolsMaterial", 0}, {"entityTag", 1}, {"assetTag", 2}};

// Whether the zero-terminated row name equals the range, ignoring ASCII case.
bool RowEquals(const char* row, const char* name, int length)
{
	// The prefix test alone would accept longer rows: "int" with length 3 also matches the start
	// of "intchoices", but there row[3] is 'c' and not the terminator. That byte is read only once
	// the prefix has matched.
	return Z_strnicmp_fast(row, name, length) == 0 && row[length] == 0;
}

// Gives -1 for a null or unknown name, because 0 is a real value in both tables ("void" and
// "toolsMaterial").
template <size_t N>
int32 LookUp(const NamedNumber_t (&table)[N], const char* name)
{
	if (!name)
		return -1;
	for (const NamedNumber_t& row : table)
		if (Z_stricmp_fast(row.m_pName, name) == 0)
			return row.m_nValue;
	return -1;
}
} // namespace

int32 GameDataVariableTypeFromName(const char* name)
{
	if (!name)
		return -1;
	for (const VariableTypeRow_t& row : s_VariableTypes)
		if (Z_stricmp_fast(row.m_pName, name) == 0)
			return row.m_nType;
	return -1;
}

// For names that are a slice of a longer text and so have no terminator of their own; null, zero
// and negative lengths give -1.
int32 GameDataVariableTypeFromName(const char* name, int length)
{
	if (!name || length <= 0)
		return -1;
	for (const VariableTypeRow_t& row : s_VariableTypes)
		if (RowEquals(row.m_pName, name, length))
			return row.m_nType;
	return -1;
}

// Reverse lookup in which the first row wins: 29 gives "boolean" although "bool" also maps to 29.
// An unknown number gives null, not "", so callers must test the result.
const char* GameDataVariableTypeName(int32 type)
{
	for (const VariableTypeRow_t& row : s_VariableTypes)
		if (row.m_nType == type)
			return row.m_pName;
	return nullptr;
}

// Tells which form a default value takes. Types not listed, -1 and FLAGCHOICES among them, count
// as text, while FLAGS and INTCHOICES are integers.
GameDataStorageKind_t GameDataVariableStorageKind(int32 type)
{
	switch (type)
	{
	case GDVT_INTCHOICES:
	case GDVT_FLAGS:
	case GDVT_INTEGER:
	case GDVT_NODE_DEST:
	case GDVT_NODE_ID:
	case GDVT_LOD_LEVEL:
		return GAMEDATA_STORAGE_INTEGER;
	case GDVT_ARRAY:
	case GDVT_STRUCT:
		return GAMEDATA_STORAGE_CONTAINER;
	default:
		return GAMEDATA_STORAGE_TEXT;
	}
}

// Independent of the storage kind: STRUCT and ARRAY are both containers, yet one continues with
// data and the other with a nested type. STRINGMAP and INTMAP nest a type too but are stored as
// text.
GameDataContinuationKind_t GameDataVariableContinuation(int32 type)
{
	switch (type)
	{
	case GDVT_ARRAY:
	case GDVT_STRINGMAP:
	case GDVT_INTMAP:
		return GAMEDATA_CONTINUATION_NESTED_TYPE;
	case GDVT_RESOURCE:
	case GDVT_RESOURCE_NAME:
	case GDVT_KV3:
	case GDVT_STRUCT:
	case GDVT_ZDATA_CHOICE:
	case GDVT_SUBCLASS_CHOICE:
	case GDVT_POLYMORPHIC_CLASS:
		return GAMEDATA_CONTINUATION_DATA;
	default:
		return GAMEDATA_CONTINUATION_NONE;
	}
}

// Unknown, empty and null names all give 0, so a caller cannot tell them apart by the result.
int32 GameDataClassTypeFromName(const char* name)
{
	if (!name || !*name)
		return 0;
	for (int32 i = 1; i < GDCT_COUNT; ++i)
		if (Z_stricmp_fast(s_ClassTypes[i].m_pName, name) == 0)
			return i;
	return 0;
}

int32 GameDataClassTypeFromName(const char* name, int length)
{
	if (!name || length <= 0)
		return 0;
	for (int32 i = 1; i < GDCT_COUNT; ++i)
		if (RowEquals(s_ClassTypes[i].m_pName, name, length))
			return i;
	return 0;
}

const char* GameDataClassTypeName(int32 type)
{
	return type > 0 && type < GDCT_COUNT ? s_ClassTypes[type].m_pName : "";
}

// Both slots are written even for an unknown type, so the caller need not clear them. Type 6,
// "npcclass", gives "point" and "npc"; "pointclass" gives "point" and null.
void GameDataClassTypeTags(int32 type, const char* tags[2])
{
	tags[0] = tags[1] = nullptr;
	if (type > 0 && type < GDCT_COUNT)
	{
		tags[0] = s_ClassTypes[type].m_pTags[0];
		tags[1] = s_ClassTypes[type].m_pTags[1];
	}
}

int32 GameDataIOTypeFromName(const char* name)
{
	return LookUp(s_IOTypes, name);
}

// Accepts the enumerator spelling and not the short one: "PLUG_TYPE_INPUT" gives 1, "input" gives
// 0, the same as PLUG_TYPE_UNKNOWN.
int32 ClassIOPlugTypeFromEnumeratorName(const char* name)
{
	if (!name)
		return 0;
	for (int32 i = 0; i < int32(sizeof(s_PlugTypes) / sizeof(s_PlugTypes[0])); ++i)
		if (Z_stricmp_fast(s_PlugTypes[i].m_pEnumerator, name) == 0)
			return i;
	return 0;
}

const char* ClassIOPlugTypeEnumeratorName(int32 plugType)
{
	// The bound 7 is the row count of s_PlugTypes, here and in the short-name lookup, and has to
	// grow with that table.
	return plugType >= 0 && plugType < 7 ? s_PlugTypes[plugType].m_pEnumerator : "";
}

const char* ClassIOPlugTypeShortName(int32 plugType)
{
	return plugType >= 0 && plugType < 7 ? s_PlugTypes[plugType].m_pShort : "";
}

int32 GameDataVisGroupFilterTypeFromName(const char* name)
{
	return LookUp(s_VisGroupFilterTypes, name);
}
