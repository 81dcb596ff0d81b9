// One entity class of a GameData: type, bases, variables, inputs, outputs, helpers, box, colour, tags, metadata.
#pragma once

#include <gamedata/gamedataio.h>
#include <gamedata/gamedatavariable.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlsymbollarge.h>

class GameData;
class CTextTokenizer;
class CKV3TransferLoadContext;

// An editor helper: text parameters, or a table of parameters.
struct CGameDataHelper
{
	CUtlString m_Name;
	CUtlVector<CUtlString> m_Parameters;
	bool m_bKV3Parameters = false;
	KeyValues3 m_ParametersKV3{KV3_TYPE_TABLE};
};

// Five texts that the entity code attaches to a class; stored and freed here only.
struct GameDataIORecord
{
	CUtlString m_Texts[5];
};

class CGameDataClass
{
public:
	CGameDataClass();
	~CGameDataClass();
	CGameDataClass(const CGameDataClass&) = delete;
	CGameDataClass& operator=(const CGameDataClass&) = delete;

	GameData* GetGameData() const { return m_pGameData; }
	void SetGameData(GameData* gameData) { m_pGameData = gameData; }
	bool SetName(const char* name);
	const char* GetName() const { return m_Name.Get(); }
	void SetClassType(int32 type) { m_nClassType = type; }
	int32 GetClassType() const { return m_nClassType; }
	void SetFriendlyName(const char* name);
	void SetDescription(const char* description) { m_Description = description; }
	const char* GetDescription() const { return m_Description.Get(); }
	void SetHelpContextName(const char* name);
	const char* GetHelpContextName() const { return m_HelpContextName.String(); }
	const char* GetDisplayName() const;
	bool HasFriendlyName() const { return !m_FriendlyName.IsEmpty(); }
	Color GetColor() const { return m_rgbColor; }

	int GetVariableCount() const { return m_Variables.Count(); }
	CGameDataVariable* GetVariable(int index) const;
	CGameDataVariable* FindVariable(const char* name, int* indexOut = nullptr) const;
	// Adds or replaces by name; false when the class does not hold the given variable afterwards.
	bool AddVariable(CGameDataVariable* variable);

	int GetBaseClassCount() const { return m_BaseClasses.Count(); }
	CGameDataClass* GetBaseClass(int index) const { return m_BaseClasses[index]; }
	void AddBaseClass(CGameDataClass* base);

	int GetTagCount() const { return m_Tags.Count(); }
	const char* GetTag(int index) const { return m_Tags[index].Get(); }
	void AddTag(const char* tag);
	bool HasTag(const char* tag) const;

	int GetInputCount() const { return m_Inputs.Count(); }
	int GetOutputCount() const { return m_Outputs.Count(); }
	void AddInput(CClassInput* input);
	void AddOutput(CClassOutput* output);
	CClassInput* FindInput(const char* name) const;
	CClassOutput* FindOutput(const char* name) const;
	CClassInput* GetInput(int index) const { return m_Inputs[index]; }
	CClassOutput* GetOutput(int index) const { return m_Outputs[index]; }
	void AppendInputsTo(CUtlVector<CClassInput*>& list) const;
	void AppendOutputsTo(CUtlVector<CClassOutput*>& list) const;

	int GetHelperCount() const { return m_Helpers.Count(); }
	CGameDataHelper* GetHelper(int index) const { return m_Helpers[index]; }
	void AddHelper(CGameDataHelper* helper);

	int AddInputRecord(GameDataIORecord* record);
	int AddOutputRecord(GameDataIORecord* record);
	GameDataIORecord* GetInputRecord(int index) const { return m_InputRecords[index]; }
	GameDataIORecord* GetOutputRecord(int index) const { return m_OutputRecords[index]; }

	bool GetBounds(Vector& mins, Vector& maxs) const;
	bool IsA(const char* className) const;
	bool IsDerivedFrom(const CGameDataClass* other) const;
	CGameDataClass* FindDeclaringClass(const char* variableName);
	void GetHierarchyNames(CUtlVector<CUtlString>& names) const;
	CGameDataVariable* FindPolymorphicVariable() const;

	KeyValues3& GetMetaData() { return m_MetaData; }
	const KeyValues3& GetMetaData() const { return m_MetaData; }
	bool IsStaticProp() const;
	bool IsStaticPropOrDeformable() const;
	bool HasStaticMesh() const;
	void SetMetaDataBool(const char* key, bool value);
	void SetMetaDataIntIfAbsent(const char* key, int32 value);
	void MarkPopulatedFromSchemaModule();

	void InheritFrom(CGameDataClass* base, const KeyValues3* overrides);
	void ResolveInheritance();
	void MergeFromBase(CGameDataClass* base);
	void MergeOverride(CGameDataClass* overrideClass);
	void LoadFromKV3(CKV3TransferLoadContext& context);

	// Game-data text.
	bool Parse(CTextTokenizer& tokenizer);
	bool ParseHeaderProperties(CTextTokenizer& tokenizer);
	bool ParseBaseList(CTextTokenizer& tokenizer);
	bool ParseSize(CTextTokenizer& tokenizer);
	bool ParseHelper(CTextTokenizer& tokenizer, const char* helperName);
	bool ParseBody(CTextTokenizer& tokenizer);
	bool ParseInputOutput(CTextTokenizer& tokenizer, CClassInputOutputBase* declaration);

	GameData* m_pGameData = nullptr;
	Color m_rgbColor{220, 30, 220, 255};
	int32 m_nClassType = 0;
	bool m_bHalfGridSnap = false;
	bool m_bBoundsSet = false;
	bool m_bColorSet = false;
	CUtlString m_Name;
	CUtlString m_FriendlyName;
	CUtlString m_Description;
	CUtlVector<CGameDataVariable*> m_Variables;
	CUtlVector<CClassInput*> m_Inputs;
	CUtlVector<CClassOutput*> m_Outputs;
	CUtlVector<CGameDataHelper*> m_Helpers;
	Vector m_bmins{-8.0f, -8.0f, -8.0f};
	Vector m_bmaxs{8.0f, 8.0f, 8.0f};
	CUtlVector<CUtlString> m_Tags;
	KeyValues3 m_MetaData{KV3_TYPE_TABLE};
	CUtlVector<CGameDataClass*> m_BaseClasses;
	CUtlSymbolLarge m_HelpContextName;
	CUtlVector<GameDataIORecord*> m_InputRecords;
	CUtlVector<GameDataIORecord*> m_OutputRecords;

	// Inputs and outputs copied from bases by the last inheritance pass, so a later pass drops them first.
	CUtlVector<CClassInputOutputBase*> m_InheritedIO;
	// Variables taken from the bases by the last pass (the bases' own objects): a later pass takes them afresh.
	CUtlVector<CGameDataVariable*> m_InheritedVariables;
	// remove_key variables of the class that took an inherited key out; applied again by every later pass.
	CUtlVector<CGameDataVariable*> m_RemovedKeys;
};

// Reads the text as KeyValues3 without header and writes its members into the table, replacing same-named ones.
bool MergeKV3TextIntoTable(const char* text, KeyValues3& table);
// A new variable of the class's owner with the field's name and texts, added to the class.
CGameDataVariable* CreateGameDataVariableFromSchemaField(CGameDataClass* gameDataClass, const char* fieldName,
	const char* displayName, const char* description, const KeyValues3* defaults);
