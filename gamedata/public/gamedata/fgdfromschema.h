// Game-data classes generated from schema classes: their bases, fields (as typed variables with choices,
// defaults and metadata keys), helpers and class-level keys, exactly as a game-data file would declare them.
//
// Schema metadata values the generator reads: texts, except integer keys (an int32), colour keys (a uint32 RGBA),
// byte keys (a uint8), pairs (SchemaMetaPair_t) and keys whose presence is the meaning (no value). Keys that name a
// function (class defaults, leaf providers, node functions) hold the name it was registered under below; nothing
// read from metadata is ever called by address.
#pragma once

#include <gamedata/gamedatatypes.h>
#include <gamedata/toolattrhost.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <unordered_map>

class GameData;
class CGameDataClass;
class CGameDataVariable;
class KeyValues3;
class CSchemaType;
class SchemaFieldIterator;
struct SchemaClassBinding;
struct SchemaClassFieldData_t;

// Fills a table with a class's default values (the value of MGetKV3ClassDefaults names one).
using SchemaClassDefaultsFn_t = void (*)(KeyValues3& defaults);
// Registered by name at start-up; the first registration of a name stays. Null when unknown.
void RegisterSchemaClassDefaultsFn(const char* name, SchemaClassDefaultsFn_t function);
SchemaClassDefaultsFn_t FindSchemaClassDefaultsFn(const char* name);
// Leaf choice and suggestion providers named by MPropertyLeafChoiceProviderFn / MPropertyLeafSuggestionProviderFn.
void RegisterSchemaLeafProviderFn(const char* name, LeafChoiceProviderFn_t function);
LeafChoiceProviderFn_t FindSchemaLeafProviderFn(const char* name);

// The subclass lists of the tool service; none is connected in this program (the lists are then empty).
class IToolService
{
public:
	// Subclass names declared in a subclass scope's file (file may be null).
	virtual void GetSubclassNamesInFile(const char* file, CUtlVector<CUtlString>& out) = 0;
	// Subclass names registered for a class.
	virtual void GetSubclassNamesOfClass(const char* className, CUtlVector<CUtlString>& out) = 0;

protected:
	~IToolService() = default;
};
extern IToolService* g_pToolService;

class CFgdFromSchema
{
public:
	CFgdFromSchema() = default;
	virtual ~CFgdFromSchema();
	CFgdFromSchema(const CFgdFromSchema&) = delete;
	CFgdFromSchema& operator=(const CFgdFromSchema&) = delete;

	// Maps a field's schema type to a game-data type; false when the field cannot be represented. field may be
	// null (a type argument has no field of its own).
	virtual bool GetFieldType(const SchemaClassFieldData_t* field, const CSchemaType* type, GameDataFullType& out,
		CGameDataVariable* variable);
	virtual CGameDataVariable* AddField(CGameDataClass* gameDataClass, const SchemaFieldIterator& field,
		const KeyValues3* defaults, CUtlString& runningGroup);
	virtual void PopulateClass(CGameDataClass* gameDataClass, const SchemaClassBinding* schemaClass);
	virtual bool ShouldSkipClass(const SchemaClassBinding* schemaClass);

	void SetTarget(GameData* gameData, const char* scopeName);
	GameData* GetTarget() const { return m_pGameData; }
	void AddClassByName(const char* className, bool addDerived);
	CGameDataClass* AddClass(const SchemaClassBinding* schemaClass, bool addDerived);
	CGameDataClass* GetOrCreateClass(const SchemaClassBinding* schemaClass, bool existingOnly);
	void AddDerivedClasses(const SchemaClassBinding* schemaClass, CUtlVector<CGameDataClass*>* out);
	void FillDerivedClassChoices(CGameDataClass* gameDataClass);
	const CUtlVector<CGameDataClass*>& GetDerivedGameDataClasses(CGameDataClass* gameDataClass);

	bool GetMapFieldType(const SchemaClassFieldData_t* field, const CSchemaType* keyType, const CSchemaType* valueType,
		GameDataFullType& out, CGameDataVariable* variable);
	CGameDataClass* GetEmbeddedSubclassClass(const CSchemaType* atomic, bool scoped);

protected:
	// Class step 1 of adding a class: find or create, populate, and the abstract-class rule.
	CGameDataClass* FindOrCreatePopulated(const SchemaClassBinding* schemaClass, bool existingOnly, bool* created);
	void ApplyClassLevelKeys(CGameDataClass* gameDataClass, const SchemaClassBinding* schemaClass);
	void ApplyFieldLevelKeys(CGameDataClass* gameDataClass, CGameDataVariable* variable,
		const SchemaFieldIterator& field, const KeyValues3* defaults, CUtlString& runningGroup);

	GameData* m_pGameData = nullptr;
	CUtlString m_ScopeName;
	std::unordered_map<CGameDataClass*, CUtlVector<CGameDataClass*>*> m_DerivedCache;
};

void InsertElementType(GameDataFullType& type, int index, int32 elementType);
// The class or one of its bases carries MPropertyPolymorphicClass.
bool IsPolymorphicSchemaClass(const SchemaClassBinding* schemaClass);
// MResourceTypeForInfoType of the handle's resource-info class argument, or null.
const char* GetHandleResourceType(const CSchemaType* handleAtomic);
// MEntitySubclassScopeFile of the EntitySubclassScope_t enumerator the atomic's integer argument names, or null.
const char* GetSubclassScopeFile(const CSchemaType* atomic);
void SetArrayElementNameKey(const char* keyText, KeyValues3& classMetadata, const SchemaClassBinding* schemaClass);
void SetStringArrayFromList(const char* text, KeyValues3& table, const char* memberName);
// Values of every entry of that name, from the class and then, recursively, its bases in order.
void CollectClassMetadata(const SchemaClassBinding* schemaClass, const char* name, CUtlVector<const void*>& out,
	int32 mode);
// Splits "name { kv3 members }" into the name and the parsed table; false when it does not split.
bool SplitNameAndKV3Args(const char* text, CUtlString& name, KeyValues3& arguments);
// KeyValues3 text without header merged into a metadata table: members of the text replace, arrays of both are
// joined with the text's elements first. Text that does not load changes nothing (false).
bool MergeCustomFGDMetadata(const char* text, KeyValues3& metadata);
