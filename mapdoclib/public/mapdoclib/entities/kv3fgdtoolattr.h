// Tool attributes of values that live in a KeyValues3 tree and are described by game data: one attribute object
// per place in the tree (a class variable, an undeclared member, an array element, a map value), shared by every
// instance that uses the class. The value is found anew on every call from the instance handle.
#pragma once

#include <gamedata/gamedatavariable.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <toolattributes/basetoolattr.h>

class GameData;
class CGameDataClass;
class CKV3FGDToolAttr;
class CKV3FGDToolAttrCache;

// Filled by a resolver that knows the class of the root table it hands out.
struct KV3FGDClassInfo_t
{
	int32 m_nQuery = 0;
	CGameDataClass* m_pClass = nullptr;
	// 1: the class declares a variable of the attribute's name; 2: it does not; 0: not looked at.
	int32 m_nDeclared = 0;
};

// Takes over single operations of an attribute for a resolver; each "handled" answer true means the attribute
// returns the handler's result and does nothing itself.
class IKV3FGDValueHandler
{
public:
	virtual void OnValueChanged(const HToolAttrTableInstance& instance, CKV3FGDToolAttr* attribute) = 0;
	virtual void AddCustomCommands(const HToolAttrTableInstance& instance, CKV3FGDToolAttr* attribute,
		CUtlVector<ToolAttrCommandDescription_t>* list) = 0;
	virtual int ExecuteCustomCommand(const HToolAttrTableInstance& instance, CKV3FGDToolAttr* attribute,
		const char* command) = 0;
	virtual bool IsValueDefault(const HToolAttrTableInstance& instance, bool* result, bool* supported) = 0;
	virtual bool ResetValueToDefault(const HToolAttrTableInstance& instance, CKV3FGDToolAttr* attribute,
		bool* result) = 0;
	virtual bool SetValueFromString(const HToolAttrTableInstance& instance, CKV3FGDToolAttr* attribute,
		const char* text, uint32 flags, bool* result) = 0;
	virtual bool GetValueAsString(const HToolAttrTableInstance& instance, CKV3FGDToolAttr* attribute,
		CUtlString* out) = 0;

protected:
	~IKV3FGDValueHandler() = default;
};

// Turns an instance into the root table of its values and names the game data that describes them.
class IKV3FGDTargetResolver
{
public:
	virtual GameData* GetGameData(const HToolAttrTableInstance& instance) = 0;
	// The class of the instance's root table, or null.
	virtual CGameDataClass* GetGameDataClass(const HToolAttrTableInstance& instance) = 0;
	// The root table, created when missing, ready to be written.
	virtual KeyValues3* GetRootTableForModify(const HToolAttrTableInstance& instance, CKV3FGDToolAttr* attribute) = 0;
	// The root table for reading, or null; classInfo may be null.
	virtual const KeyValues3* GetRootTable(const HToolAttrTableInstance& instance, KV3FGDClassInfo_t* classInfo) = 0;
	virtual IKV3FGDValueHandler* GetValueHandler(const HToolAttrTableInstance& instance,
		CKV3FGDToolAttr* attribute) = 0;

protected:
	~IKV3FGDTargetResolver() = default;
};

// Option bit: the value is the parent table itself, no member is looked up.
constexpr uint32 KV3FGD_ATTR_ROOT_TABLE = 1u << 0;

class CKV3FGDToolAttr final : public IBaseToolAttr,
							  public IToolAttr_Value,
							  public IToolAttr_Array,
							  public IToolAttr_Table,
							  public IToolAttr_KV3,
							  public IToolAttr_Map
{
public:
	CKV3FGDToolAttr(GameData* gameData, IKV3FGDTargetResolver* resolver, uint32 optionFlags);
	~CKV3FGDToolAttr() override;
	CKV3FGDToolAttr(const CKV3FGDToolAttr&) = delete;
	CKV3FGDToolAttr& operator=(const CKV3FGDToolAttr&) = delete;

	// Exactly one of these runs once after construction (by the cache and the container faces).
	void InitFromVariable(CGameDataClass* ownerClass, CGameDataVariable* variable, CKV3FGDToolAttr* parentTable);
	void InitDynamic(const char* name, KV3BasicType_t basicType, KV3SubType_t subType, CKV3FGDToolAttr* parentTable);
	void InitElement(CKV3FGDToolAttr* array, int index);
	void InitMapValue(CKV3FGDToolAttr* map, const char* key);

	// The value in the instance's tree, or null; classInfo may be null.
	const KeyValues3* FindValue(const HToolAttrTableInstance& instance, KV3FGDClassInfo_t* classInfo = nullptr);
	// FindValue, or the default value when the tree has none.
	const KeyValues3* GetEffectiveValue(const HToolAttrTableInstance& instance);
	// Opens the value change (on the root of the chain) and returns the value, created on the way; null only when
	// there is nothing to write to (an element past the end of its array). Every call is paired with
	// NotifyValueChanged.
	KeyValues3* GetValueForModify(const HToolAttrTableInstance& instance, uint32 flags);
	void NotifyValueChanged(const HToolAttrTableInstance& instance, uint32 flags);

	const KeyValues3& GetDefaultValue() const { return m_DefaultValue; }
	CGameDataVariable* GetVariable() const { return m_pVariable; }
	CGameDataClass* GetOwnerClass() const { return m_pOwnerClass; }
	// The variable's type record, or the attribute's own one when there is no variable.
	const CGameDataVariable& GetTypeRecord() const { return m_pVariable ? *m_pVariable : m_OwnType; }
	int32 GetTypeAtDepth() const { return GetTypeRecord().GetTypeAt(m_nDepth); }
	int GetDepth() const { return m_nDepth; }
	int GetElementIndex() const { return m_nElementIndex; }
	IKV3FGDTargetResolver* GetResolver() const { return m_pResolver; }
	GameData* GetGameDataForChildren() const { return m_pGameData; }

	// IBaseToolAttr
	const char* GetName() const override;
	const char* GetOwnerClassName() const override;
	const char* GetHelpContextName() const override;
	const char* GetHelpId() const override;
	ToolAttrValueKind_t GetValueKind() const override;
	ToolAttrEditorKind_t GetEditorKind() const override;
	const char* GetEditorParam() const override;
	const KeyValues3* GetMetadata() const override;
	IToolAttr_Value* AsValue() override;
	IToolAttr_Array* AsArray() override;
	HToolAttrTableInstance GetSubTableInstance(const HToolAttrTableInstance& instance) override;
	IToolAttr_KV3* AsKV3() override;
	IToolAttr_Map* AsMap() override;
	bool IsWritable(const HToolAttrTableInstance& instance) override;
	bool IsHiddenByDefault(const HToolAttrTableInstance& instance) override;
	bool IsSuppressed(const HToolAttrTableInstance& instance) override;
	void GetDisplayName(const HToolAttrTableInstance& instance, CUtlString* out) override;
	int32 GetAutoExpand() const override;
	const char* GetGroupName() const override;
	bool GetHelpInfo(CUtlString* context, CUtlString* id) const override;
	void GetDescription(const HToolAttrTableInstance& instance, CUtlString* out) override;
	int32 GetSortPriority() const override;
	bool IsRequired() const override;
	bool IsImportant() const override;
	bool QueryUndescribedValue(const HToolAttrTableInstance& instance, bool* out) override;
	bool RemoveOverride(const HToolAttrTableInstance& instance) override;
	int32 GetOverrideState(const HToolAttrTableInstance& instance) override;
	void SetOverride(const HToolAttrTableInstance& instance, bool override, uint32 flags = 0) override;
	bool IsDefaultValue(const HToolAttrTableInstance& instance, bool* supported) override;
	bool ResetToDefaultValue(const HToolAttrTableInstance& instance) override;
	void GetCustomCommands(const HToolAttrTableInstance& instance,
		CUtlVector<ToolAttrCommandDescription_t>* list) override;
	int32 ExecuteCustomCommand(const HToolAttrTableInstance& instance, const char* command) override;
	bool GetDefaultColor(const HToolAttrTableInstance& instance, Color* out) override;
	bool GetIcon(CUtlString* out) const override;
	bool IsValueEmpty(const HToolAttrTableInstance& instance) override;
	bool GetAlert(const HToolAttrTableInstance& instance, CUtlString* out) override;
	const char* GetEditorWidget() const override;
	void SetRebuildPropertyEditorOnChange() override;
	bool ShouldRebuildPropertyEditorOnChange() const override;
	void GetEditContext(const HToolAttrTableInstance& instance, CToolEditContextQuery_Base* query) override;

	// IToolAttr_Value
	bool SetValueFromString(const HToolAttrTableInstance& instance, const char* text, uint32 flags) override;
	void GetValueAsString(const HToolAttrTableInstance& instance, CUtlString* out) override;
	bool GetGenericChoices(void* context, const HToolAttrTableInstance& instance,
		CUtlVector<ToolAttrGenericChoice_t>* out) override;
	const ToolAttrRange_t<int32>* GetIntRange() override;
	const ToolAttrRange_t<float32>* GetFloatRange() override;

	// IToolAttr_Array
	int32 GetCount(const HToolAttrTableInstance& instance) override;
	IBaseToolAttr* GetElementAttribute(const HToolAttrTableInstance& instance, int32 index) override;
	IBaseToolAttr* InsertElement(const HToolAttrTableInstance& instance, int32 index) override;
	bool RemoveElements(const HToolAttrTableInstance& instance, int32 index, int32 count) override;
	bool SwapElements(const HToolAttrTableInstance& instance, int32 a, int32 b) override;
	bool GetElementChoices(const HToolAttrTableInstance& instance, CUtlVector<ToolAttrGenericChoice_t>* out) override;
	bool IsResizable() override { return true; }
	// out becomes an array with one table per class that a polymorphic struct array accepts: "value" (the class
	// name as a string), "name" (its friendly name) and "description".
	bool GetNewElementParams(const HToolAttrTableInstance& instance, KeyValues3* out) override;
	// params: a class name as a string, or one entry of GetNewElementParams.
	IBaseToolAttr* InsertElementFromParams(const HToolAttrTableInstance& instance, int32 index,
		const KeyValues3* params) override;
	int32 GetElementCreationMode() override;

	// IToolAttr_Table
	void GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) override;
	void GetInstanceHelpInfo(const HToolAttrTableInstance& instance, CUtlString* context, CUtlString* id) override;
	bool GetInstanceDisplayName(const HToolAttrTableInstance& instance, CUtlString* out) override;
	void GetInstanceEditContext(const HToolAttrTableInstance& instance, CToolEditContextQuery_Base* query) override;

	// IToolAttr_KV3
	const KeyValues3* GetKV3(const HToolAttrTableInstance& instance) override;
	KeyValues3* GetKV3ForModify(const HToolAttrTableInstance& instance, uint32 flags) override;
	void EndKV3Modify(const HToolAttrTableInstance& instance, uint32 flags) override;

	// IToolAttr_Map
	bool IsIntegerKeyed() override;
	IBaseToolAttr* GetValueAttribute(const HToolAttrTableInstance& instance, const char* key, bool create) override;
	void GetKeys(const HToolAttrTableInstance& instance, CUtlSymbolTable* out) override;
	bool AddKey(const HToolAttrTableInstance& instance, const char* key) override;
	bool RemoveKey(const HToolAttrTableInstance& instance, const char* key) override;
	bool RenameKey(const HToolAttrTableInstance& instance, const char* oldKey, const char* newKey) override;
	bool GetKeySuggestions(CUtlSymbolTable* out) override;

private:
	void SetName(const char* name);
	KV3MemberName_t MemberName() const { return KV3MemberName_t(m_nNameToken, -1, m_Name.Get()); }
	CKV3FGDToolAttr* Parent() const { return m_pParentTable ? m_pParentTable : m_pParentMap; }
	bool IsRootAttribute() const { return !m_pParentArray && !m_pParentTable && !m_pParentMap; }
	const KeyValues3& Metadata() const;
	const GameData* OwnerGameData() const;
	// The struct class named by the type record (innermost type struct), or null.
	CGameDataClass* GetStructClass() const;
	CGameDataClass* GetActualClass(const HToolAttrTableInstance& instance);
	IKV3FGDValueHandler* GetValueHandler(const HToolAttrTableInstance& instance) const;
	void SetDefaultFromEmptyText();
	void SetOwnTypeFromBasicType(KV3BasicType_t basicType, KV3SubType_t subType);
	bool Choices(const HToolAttrTableInstance* instance, CUtlVector<ToolAttrGenericChoice_t>* out, bool withAttribute);
	void AddClassMembers(CGameDataClass* gameDataClass, bool throughBase, KeyValues3& seen,
		CUtlVector<IBaseToolAttr*>* out);
	CKV3FGDToolAttrCache& ChildCache();
	// The key as an integer-keyed map stores it.
	const char* MapKeyText(const char* key, char (&buffer)[16]) const;
	int GetOverrideStateOfChain(const HToolAttrTableInstance& instance);

	IKV3FGDTargetResolver* m_pResolver;
	uint32 m_nNameToken = 0;
	CBufferStringN<32> m_Name;
	GameData* m_pGameData;
	CGameDataClass* m_pOwnerClass = nullptr;
	CGameDataVariable* m_pVariable = nullptr;
	KeyValues3 m_DefaultValue;
	ToolAttrRange_t<int32> m_IntRange;
	ToolAttrRange_t<float32> m_FloatRange;
	bool m_bRebuildOnChange = false;
	uint32 m_nOptionFlags;
	KV3BasicType_t m_nBasicType = KV3_TYPE_NULL;
	KV3SubType_t m_nSubType = KV3_SUBTYPE_UNSPECIFIED;
	CGameDataVariable m_OwnType;
	CUtlVector<CKV3FGDToolAttr*> m_ElementAttributes;
	CKV3FGDToolAttrCache* m_pChildCache = nullptr;
	int32 m_nDepth = 0;
	int32 m_nElementIndex = -1;
	CKV3FGDToolAttr* m_pParentArray = nullptr;
	CKV3FGDToolAttr* m_pParentTable = nullptr;
	CKV3FGDToolAttr* m_pParentMap = nullptr;
};
