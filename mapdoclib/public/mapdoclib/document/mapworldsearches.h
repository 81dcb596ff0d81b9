// Services of a world over its entities as a whole: searches by target name, class or key value (reaching into
// nested worlds on request), unique target names, the fix-up of entity names, invalid-node collection and the
// world's map settings (usage type, default name fix-up) with their part in the KeyValues export.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CMapWorld;
class KeyValues;
struct MapAssetReferenceList_t;

// Search flags.
enum MapEntitySearchFlags_t : int32
{
	MAP_SEARCH_VISIBLE_ONLY = 0x1,
	MAP_SEARCH_NESTED_WORLDS = 0x2,
	MAP_SEARCH_APPEND = 0x4,
};

// What FindEntities compares the pattern with.
enum MapEntitySearchKinds_t : int32
{
	MAP_SEARCH_TARGET_NAME = 0x1,
	MAP_SEARCH_CLASS_NAME = 0x2,
	MAP_SEARCH_CLASS_OR_BASE = 0x4,
};

// Each search answers whether out holds anything afterwards. out is emptied first unless MAP_SEARCH_APPEND is set.
bool FindEntities(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* pattern, int32 kinds, int32 flags);
bool FindEntitiesByClassName(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* className, int32 flags);
bool FindEntitiesDerivedFromClass(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* className,
	int32 flags);
// Every listed entity node (any I/O node kind) whose target name matches; an empty name finds nothing.
bool FindEntitiesByName(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* name, int32 flags);
// Entities having the key, and, when value is given, that value (case-blind).
bool FindEntitiesByKeyValue(const CMapWorld* world, CUtlVector<CMapNode*>* out, const char* key, const char* value,
	int32 flags);
// The nested worlds a search with these flags enters (appended).
void GetChildWorlds(const CMapWorld* world, CUtlVector<CMapWorld*>* out, int32 flags);
void CollectChildWorldsRecursive(const CMapWorld* world, CUtlVector<CMapWorld*>* out);
// mode 1: the recursive collection; mode 0: the direct child worlds; other modes leave out empty.
void CopyChildWorlds(const CMapWorld* world, CUtlVector<CMapWorld*>* out, int32 mode);

// A target name no listed entity carries and that is not among the exclusions: prefix + base ("entity" when that
// is empty), with trailing digits counted up (door09 -> door10) or "1" appended until it is free. Always succeeds.
bool MakeUniqueEntityName(const CMapWorld* world, const char* base, CUtlString* out, bool check, const char* prefix,
	const CUtlVector<CUtlString>* exclusions);
// Hands the target names of all listed entities, in list order, with the prefix to the world's own fix-up.
void FixupEntityNames(CMapWorld* world, const char* prefix);
// Appends every direct child of the world whose IsValid answers false.
void CollectInvalidNodes(const CMapWorld* world, CUtlVector<CMapNode*>* out);

// Lets the nodes below the world add their asset references: with MAP_ASSETS_ALL every node; otherwise visible
// nodes, and of those inside a map placed by instances only the ones seen through a visible placement.
enum : int32
{
	MAP_ASSETS_ALL = 0x2,
};
void CollectWorldAssetReferences(CMapWorld* world, MapAssetReferenceList_t* references, int32 flags);

// Map settings ----------------------------------------------------------------------------------------------------
enum MapUsageType_t : int32
{
	MAP_USAGE_STANDARD = 0,
	MAP_USAGE_BACKGROUND = 1,
	MAP_USAGE_SKYBOX = 2,
	MAP_USAGE_MINIGAME = 3,
	MAP_USAGE_SHARED_ENVIRONMENT = 4,
};
struct MapUsageTypeRow_t
{
	const char* m_pszName;
	int32 m_nValue;
};
struct MapTypeChoice_t
{
	const char* m_pszLabel;
	const char* m_pszValue;
};
// The five usage types and the five "Map Type" choices, in table order.
const MapUsageTypeRow_t* GetMapUsageTypeRows(int32* count);
const MapTypeChoice_t* GetMapTypeChoices(int32* count);

// The value of the stored usage type; 0 when it is empty or matches no row.
int32 GetMapUsageType(const CMapWorld* world);
// Stores the name of the row with that value, "standard" for any other value.
void SetMapUsageType(CMapWorld* world, int32 value);
bool GetFixupEntityNames(const CMapWorld* world);
// The "Map Type" field: the canonical name of the stored type ("standard" when empty or unknown) ...
bool GetMapTypeField(const CMapNode* node, CUtlString* out);
// ... and the store of the row matching text case-blind, "standard" when none does. Refuses null text and nodes
// that are not worlds.
bool SetMapTypeField(CMapNode* node, const char* text);
// The "Fixup Entity Names By Default" field.
bool GetFixupEntityNamesField(const CMapNode* node, bool* out);
bool SetFixupEntityNamesField(CMapNode* node, bool value);

// The world's KeyValues export: the game-data keys, every "entity_properties" attribute but "connections" as text,
// and "backgroundMap" 1 for a background map.
void WriteWorldKeyValues(const CMapWorld* world, KeyValues* out);
