// One key of an entity class (CGameDataVariable) and the choice lists of list types (CGameDataItemSet).
#pragma once

#include <gamedata/gamedatatypes.h>
#include <keyvalues3/keyvalues3.h>

class GameData;
class CGameDataClass;
class CTextTokenizer;
class CKV3TransferLoadContext;
struct SchemaEnumBinding;

// One entry of a choice list.
struct CGameDataItem
{
	int32 m_iValue = 0;
	CUtlString m_Value;
	CUtlString m_FriendlyName;
	CUtlString m_Description;
	bool m_bDefault = false;
	bool m_bCustom = false;
	uint64 m_nFlagValue = 0;
};

class CGameDataItemSet
{
public:
	CGameDataItemSet() = default;
	explicit CGameDataItemSet(int32 type) : m_eType(type) {}
	CGameDataItemSet(const CGameDataItemSet& other);
	CGameDataItemSet& operator=(const CGameDataItemSet&) = delete;

	int AddEmptyItem();
	// Adds (value, display text); nothing for an empty value or one already present (ignoring case). A custom
	// item's value becomes the text upper-cased with every other character than letters and digits as '_'.
	void AddItem(const char* value, const char* friendlyName, bool isDefault, bool isCustom);
	void RemoveAllItems() { m_Items.RemoveAll(); }
	// Appends the items of other (same list type only) that this list lacks.
	void MergeFrom(const CGameDataItemSet& other);
	// The values of the default items joined by "|" (flags) or "," (others).
	void GetDefaultText(CUtlString& out) const;
	void FillFromUnits(const GameData* gameData);
	void FillFromItems(const GameData* gameData);
	void LoadFromKV3(CKV3TransferLoadContext& context);

	int Count() const { return m_Items.Count(); }
	const CGameDataItem& GetItem(int i) const { return m_Items[i]; }

	int32 m_eType = -1;
	CUtlVector<CGameDataItem> m_Items;
	bool m_bOverlappingFlags = false;
};

class CGameDataVariable
{
public:
	CGameDataVariable() = default;
	~CGameDataVariable();
	CGameDataVariable(const CGameDataVariable&) = delete;
	CGameDataVariable& operator=(const CGameDataVariable&) = delete;

	void SetName(const char* name) { m_Name = name; }
	void SetLongNameAndDescription(const char* longName, const char* description);
	void SetFullType(const GameDataFullType& type) { m_FullType.CopyFrom(type); }
	// Frees the current choice list and takes the new one.
	void SetItemSet(CGameDataItemSet* itemSet);
	void SetHidden(bool hidden);
	void SetGroup(const char* group);
	void SetMinMaxBiased(const char* min, const char* max, bool biased);

	const char* GetName() const { return m_Name.Get(); }
	const char* GetLongName() const { return m_LongName.Get(); }
	const char* GetDescription() const { return m_Description.Get(); }
	const GameDataFullType& GetFullType() const { return m_FullType; }
	CGameDataItemSet* GetItemSet() const { return m_pItemSet; }
	KeyValues3& GetDefaultKV3() { return m_DefaultKV3; }
	const KeyValues3& GetDefaultKV3() const { return m_DefaultKV3; }
	KeyValues3& GetMetadata() { return m_KV3Metadata; }
	const KeyValues3& GetMetadata() const { return m_KV3Metadata; }

	int32 GetType() const { return m_FullType.GetInnermostType(); }
	int32 GetTypeAt(int level) const;
	const char* GetFullTypeText(CBufferString& out) const { return m_FullType.ToString(out); }
	GameDataStorageKind_t GetStorageKind() const { return GameDataVariableStorageKind(m_FullType.m_eType); }
	bool IsUsingLegacyDefault() const { return m_bUsingLegacyDefault; }
	void GetDefaultValueString(CUtlString& out) const;
	uint64 GetResourceTypeCode() const;
	CGameDataClass* FindStructClass(const GameData* gameData) const;

	const char* GetAssociatedKey() const;
	const char* GetGroup() const;
	const char* GetMin() const;
	const char* GetMax() const;
	const char* GetStep() const;
	bool HasMin() const;
	bool HasMax() const;
	bool HasMinAndMax() const { return HasMin() && HasMax(); }
	bool HasStep() const;
	int32 GetSortPriority() const;
	bool IsBiased() const;
	bool IsHidden() const;
	bool IsHiddenWhenReadOnly() const;
	bool IsImportant() const;
	bool HasEnabledCondition() const;
	// Null without an "enabled" table; empty when the member is missing.
	const char* GetEnabledFunction() const;
	const char* GetEnabledVariable() const;
	const KeyValues3& GetEnabledFunctionParams() const;
	bool IsEnabledForValue(const char* value) const;

	// Deep copy: texts, type, defaults, both KeyValues3 values and a new copy of the choice list.
	CGameDataVariable* CopyFrom(const CGameDataVariable& other);
	// Checks a legacy default against the choice list; messages go to the game data's error report.
	void ValidateDefault(CTextTokenizer& tokenizer, GameData* gameData);
	void LoadFromKV3(CKV3TransferLoadContext& context);

	// Game-data text: 0 on failure, 2 on success.
	int Parse(CTextTokenizer& tokenizer, GameData* gameData);
	bool ParseMetadata(CTextTokenizer& tokenizer, GameData* gameData);

	CGameDataItemSet* m_pItemSet = nullptr;
	CUtlString m_Name;
	CUtlString m_LongName;
	CUtlString m_Description;
	GameDataFullType m_FullType;
	KeyValues3 m_DefaultKV3;
	int32 m_nLegacyDefaultInt = 0;
	CUtlString m_LegacyDefaultStr;
	bool m_bUsingLegacyDefault = false;
	KeyValues3 m_KV3Metadata;
};

// A choice list from a schema enum: mode 0 choices by enumerator name, modes 1-3 flag choices (2: overlapping
// flags, 3: no flag values). Enumerators marked suppressed are left out.
CGameDataItemSet* BuildItemSetFromSchemaEnum(const SchemaEnumBinding* schemaEnum, int mode);
