// Type tables of game data: variable types with their storage and continuation kinds, class types, input and
// output value types, plug types, and the full type record of a variable.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CBufferString;

// Variable type numbers. Several names share a number (integer/int, boolean/bool).
enum GameDataVariableType
{
	GDVT_INVALID = -1,
	GDVT_ANGLE = 0,
	GDVT_TARGET_DESTINATION = 1,
	GDVT_TARGET_NAME_OR_CLASS = 2,
	GDVT_TARGET_SOURCE = 3,
	GDVT_INTEGER = 4,
	GDVT_STRING = 5,
	GDVT_STRING_INSTANCED = 6,
	GDVT_CHOICES = 7,
	GDVT_INTCHOICES = 8,
	GDVT_FLAGS = 9,
	GDVT_COLOR255 = 10,
	GDVT_COLOR255ALPHA = 11,
	GDVT_SOUND = 12,
	GDVT_VECTOR = 13,
	GDVT_NPCCLASS = 14,
	GDVT_FILTERCLASS = 15,
	GDVT_FLOAT = 16,
	GDVT_SCENE = 17,
	GDVT_SIDE = 18,
	GDVT_SIDELIST = 19,
	GDVT_VECLINE = 20,
	GDVT_AXIS = 21,
	GDVT_POINTENTITYCLASS = 22,
	GDVT_NODE_DEST = 23,
	GDVT_SCRIPT = 24,
	GDVT_SCRIPTLIST = 25,
	GDVT_INSTANCE_FILE = 26,
	GDVT_INSTANCE_VARIABLE = 27,
	GDVT_INSTANCE_PARM = 28,
	GDVT_BOOLEAN = 29,
	GDVT_NODE_ID = 30,
	GDVT_RESOURCE = 31,
	GDVT_RESOURCE_NAME = 32,
	GDVT_TAG_LIST = 33,
	GDVT_TAG_LIST_DYNAMIC = 34,
	GDVT_WORLD_POINT = 35,
	GDVT_LOCAL_POINT = 36,
	GDVT_LOCALAXIS = 37,
	GDVT_NODE_ID_LIST = 38,
	GDVT_GAMEUNITCLASS = 39,
	GDVT_GAMEITEMCLASS = 40,
	GDVT_SEQUENCE = 41,
	GDVT_BODYGROUPCHOICES = 42,
	GDVT_MODELSTATECHOICES = 43,
	GDVT_LOD_LEVEL = 44,
	GDVT_TEXT_BLOCK = 45,
	GDVT_PARENTATTACHMENT = 46,
	GDVT_MATERIALGROUP = 47,
	GDVT_COLLISION_PROPERTY = 48,
	GDVT_SURFACE_PROPERTIES = 49,
	GDVT_ZDATA_CHOICE = 50,
	GDVT_SUBCLASS_CHOICE = 51,
	GDVT_MODEL_BONE = 52,
	GDVT_MODEL_ATTACHMENT = 53,
	GDVT_PROPDATANAME = 54,
	GDVT_MODEL_BODYGROUP = 55,
	GDVT_MODEL_BREAKPIECE = 56,
	GDVT_MODEL_MORPHCHANNEL = 57,
	GDVT_MODEL_CLOTH_EFFECT = 58,
	GDVT_MODEL_CLOTH_VERTEX_MAP = 59,
	GDVT_MODEL_CLOTH_NODE = 60,
	GDVT_MODEL_RUNTIME_CLOTH_NODE = 61,
	GDVT_MODEL_PHYSICS_SHAPE = 62,
	GDVT_REMOVE_KEY = 63,
	GDVT_CURVE = 64,
	GDVT_KV3 = 65,
	GDVT_ARRAY = 66,
	GDVT_STRUCT = 67,
	GDVT_PARTICLE_CFG = 68,
	GDVT_SUGGESTIONS = 69,
	GDVT_FLAGCHOICES = 70,
	GDVT_STRINGMAP = 71,
	GDVT_INTMAP = 72,
	GDVT_POLYMORPHIC_CLASS = 73,
	GDVT_VECTOR2D = 74,
	GDVT_VECTOR4D = 75,
	GDVT_LUMIRA_IMAGE = 76,
	GDVT_LUMIRA_LAYOUT = 77,
	GDVT_LUMIRA_STYLE = 78,
	GDVT_LUMIRA_VIDEO = 79,
	GDVT_ANIMGRAPH_ENUM = 80,
	GDVT_ANIMGRAPH = 81,
	GDVT_NPC_ABILITY_NAME = 82,
};

enum GameDataStorageKind_t
{
	GAMEDATA_STORAGE_INTEGER = 0,
	GAMEDATA_STORAGE_TEXT = 1,
	GAMEDATA_STORAGE_CONTAINER = 2,
};

enum GameDataContinuationKind_t
{
	GAMEDATA_CONTINUATION_NONE = 0,
	GAMEDATA_CONTINUATION_NESTED_TYPE = 1,
	GAMEDATA_CONTINUATION_DATA = 2,
};

// Class types; the number is a class's m_nClassType.
enum GameDataClassType
{
	GDCT_NONE = 0,
	GDCT_BASECLASS = 1,
	GDCT_STRUCT = 2,
	GDCT_OVERRIDECLASS = 3,
	GDCT_POINTCLASS = 4,
	GDCT_SOLIDCLASS = 5,
	GDCT_NPCCLASS = 6,
	GDCT_FILTERCLASS = 7,
	GDCT_MOVECLASS = 8,
	GDCT_KEYFRAMECLASS = 9,
	GDCT_PATHCLASS = 10,
	GDCT_PATHNODECLASS = 11,
	GDCT_CABLECLASS = 12,
	GDCT_NAVLINKCLASS = 13,
	GDCT_MODELGAMEDATA = 14,
	GDCT_MODELBREAKCOMMAND = 15,
	GDCT_MODELANIMEVENT = 16,
	GDCT_ZDATA = 17,
	GDCT_ZDATADERIVED = 18,
	GDCT_COUNT = 19,
};

// Plug types of input and output declarations.
enum ClassIOPlugType
{
	PLUG_TYPE_UNKNOWN = 0,
	PLUG_TYPE_INPUT = 1,
	PLUG_TYPE_OUTPUT = 2,
	PLUG_TYPE_RELAY_OMNIDIRECTIONAL_LEGACY = 3,
	PLUG_TYPE_RELAY_PREFAB_INBOUND = 4,
	PLUG_TYPE_RELAY_PREFAB_OUTBOUND = 5,
	PLUG_TYPE_RELAY_PREFAB_LOCAL = 6,
};

// Variable type tables. Names compare ignoring ASCII case; the first row of a name or number wins.
int32 GameDataVariableTypeFromName(const char* name);		 // -1 when unknown
int32 GameDataVariableTypeFromName(const char* name, int length);
const char* GameDataVariableTypeName(int32 type);			 // null when unknown
GameDataStorageKind_t GameDataVariableStorageKind(int32 type); // text when unknown
GameDataContinuationKind_t GameDataVariableContinuation(int32 type);

// Class-type table; an empty or unknown name gives 0.
int32 GameDataClassTypeFromName(const char* name);
int32 GameDataClassTypeFromName(const char* name, int length);
const char* GameDataClassTypeName(int32 type); // "" for 0 or unknown
// The tags a class of the type gets after parsing (up to two; unused entries null).
void GameDataClassTypeTags(int32 type, const char* tags[2]);

// Input/output value types; -1 when unknown.
int32 GameDataIOTypeFromName(const char* name);
// Plug types by enumerator name ("PLUG_TYPE_OUTPUT", ignoring case); 0 when none matches.
int32 ClassIOPlugTypeFromEnumeratorName(const char* name);
const char* ClassIOPlugTypeEnumeratorName(int32 plugType);
const char* ClassIOPlugTypeShortName(int32 plugType);

// Vis-group filter types ("toolsMaterial" 0, "entityTag" 1, "assetTag" 2); -1 when unknown.
int32 GameDataVisGroupFilterTypeFromName(const char* name);

// The full type of a variable: outer type, nested types of arrays and maps, and the data of a resource,
// struct or class-choice type.
class GameDataFullType
{
public:
	GameDataFullType() = default;
	GameDataFullType(const GameDataFullType& other) { CopyFrom(other); }
	GameDataFullType& operator=(const GameDataFullType& other)
	{
		CopyFrom(other);
		return *this;
	}

	// Parses a type text such as "integer", "resource:model" or "array:struct:record". An invalid text
	// leaves the type invalid (-1, no nested types, empty data) and returns false.
	bool Parse(const char* text);
	// Appends the text form to the buffer and returns the buffer's text.
	const char* ToString(CBufferString& out) const;
	void CopyFrom(const GameDataFullType& other);
	bool Equals(const GameDataFullType& other) const;
	int32 GetInnermostType() const { return m_NestedTypes.Count() ? m_NestedTypes.Tail() : m_eType; }
	bool IsValid() const { return m_eType >= 0; }
	void Reset();

	int32 m_eType = -1;
	CUtlVector<int32> m_NestedTypes;
	CUtlString m_Data;
};
