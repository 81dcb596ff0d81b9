// The faces an attribute hands out: value (text and typed), table, array, map and KeyValues3.
#pragma once

#include <toolattributes/toolattrtypes.h>

class KeyValues3;
class CUtlSymbolTable;

// The attribute table of one kind of object or record.
class IToolAttr_Table
{
public:
	// Appends the attributes of the instance; the pointers stay owned by their tables.
	virtual void GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out) = 0;
	virtual void GetInstanceHelpInfo(const HToolAttrTableInstance&, CUtlString* /*context*/, CUtlString* /*id*/) {}
	virtual bool QueryTableConditionA(const HToolAttrTableInstance&) { return false; }
	virtual bool GetInstanceDisplayName(const HToolAttrTableInstance&, CUtlString* /*out*/) { return false; }
	virtual const char* QueryTableText(const HToolAttrTableInstance&) { return ""; }
	virtual bool QueryTableConditionB(const HToolAttrTableInstance&) { return false; }
	virtual bool QueryTableConditionC(const HToolAttrTableInstance&) { return false; }
	virtual bool QueryTableConditionD(const HToolAttrTableInstance&) { return false; }
	// The default answers the instance unchanged.
	virtual HToolAttrTableInstance ResolveInstance(const HToolAttrTableInstance& instance) { return instance; }
	// The first attribute whose name equals name byte for byte (ToolAttrTable_FindAttributeByName).
	virtual IBaseToolAttr* FindAttribute(const HToolAttrTableInstance& instance, const char* name);
	// Named apart from IBaseToolAttr::GetEditContext so that a class with both faces can answer each its own way.
	virtual void GetInstanceEditContext(const HToolAttrTableInstance&, CToolEditContextQuery_Base*) {}

protected:
	~IToolAttr_Table() = default;
};

// Text access shared by value attributes of every type. Writing never consults IsWritable.
class IToolAttr_Value
{
public:
	// A text that does not parse writes the type's default, and still notifies.
	virtual bool SetValueFromString(const HToolAttrTableInstance& instance, const char* text, uint32 flags) = 0;
	virtual void GetValueAsString(const HToolAttrTableInstance& instance, CUtlString* out) = 0;
	// The text GetValueAsString would give, where the owner holds it (valid until the value changes); false, with out
	// unchanged, when the text has to be made.
	virtual bool PeekValueText(const HToolAttrTableInstance& /*instance*/, const char** /*out*/) { return false; }
	// The choices in text form; false (out unchanged) when there are none. The context is passed through.
	virtual bool GetGenericChoices(void* context, const HToolAttrTableInstance& instance,
		CUtlVector<ToolAttrGenericChoice_t>* out) = 0;
	virtual const ToolAttrRange_t<int32>* GetIntRange() { return nullptr; }
	virtual const ToolAttrRange_t<float32>* GetFloatRange() { return nullptr; }

protected:
	~IToolAttr_Value() = default;
};

template <typename T>
class IToolAttr_TypedValue : public IToolAttr_Value
{
public:
	virtual bool SetValue(const HToolAttrTableInstance& instance, const T& value, uint32 flags) = 0;
	virtual void GetValue(const HToolAttrTableInstance& instance, T* out) = 0;
	virtual bool GetValueSuggestions(const HToolAttrTableInstance& instance, CUtlVector<ToolAttrChoice_t<T>>* out) = 0;

protected:
	~IToolAttr_TypedValue() = default;
};

// Element-wise access to an array value. Indexes are checked: an element index outside 0 .. count - 1, an insertion
// outside 0 .. count, or a removal with count < 1 or reaching past the end changes nothing and answers null/false.
class IToolAttr_Array
{
public:
	virtual int32 GetCount(const HToolAttrTableInstance& instance) = 0;
	virtual IBaseToolAttr* GetElementAttribute(const HToolAttrTableInstance& instance, int32 index) = 0;
	virtual IBaseToolAttr* InsertElement(const HToolAttrTableInstance& instance, int32 index) = 0;
	virtual bool RemoveElements(const HToolAttrTableInstance& instance, int32 index, int32 count) = 0;
	virtual bool SwapElements(const HToolAttrTableInstance& instance, int32 indexA, int32 indexB) = 0;
	virtual bool GetElementChoices(const HToolAttrTableInstance& instance, CUtlVector<ToolAttrGenericChoice_t>* out) = 0;
	virtual bool IsResizable() = 0;
	virtual const void* GetElementRange() { return nullptr; }
	virtual void* QueryArrayExtra() { return nullptr; }
	virtual bool GetNewElementParams(const HToolAttrTableInstance& instance, KeyValues3* out) = 0;
	virtual IBaseToolAttr* InsertElementFromParams(const HToolAttrTableInstance& instance, int32 index,
		const KeyValues3* params) = 0;
	// 0 plain insertion, 1 a creator without parameters, 2 ask GetNewElementParams first.
	virtual int32 GetElementCreationMode() = 0;

protected:
	~IToolAttr_Array() = default;
};

// String- or integer-keyed maps.
class IToolAttr_Map
{
public:
	virtual bool IsIntegerKeyed() = 0;
	virtual IBaseToolAttr* GetValueAttribute(const HToolAttrTableInstance& instance, const char* key, bool create) = 0;
	virtual void GetKeys(const HToolAttrTableInstance& instance, CUtlSymbolTable* out) = 0;
	virtual bool AddKey(const HToolAttrTableInstance& instance, const char* key) = 0;
	virtual bool RemoveKey(const HToolAttrTableInstance& instance, const char* key) = 0;
	virtual bool RenameKey(const HToolAttrTableInstance& instance, const char* oldKey, const char* newKey) = 0;
	virtual bool GetKeySuggestions(CUtlSymbolTable* out) = 0;

protected:
	~IToolAttr_Map() = default;
};

// Direct access to a value held as KeyValues3. A write taken with GetKV3ForModify must end with EndKV3Modify.
class IToolAttr_KV3
{
public:
	virtual const KeyValues3* GetKV3(const HToolAttrTableInstance& instance) = 0;
	virtual KeyValues3* GetKV3ForModify(const HToolAttrTableInstance& instance, uint32 flags) = 0;
	virtual void EndKV3Modify(const HToolAttrTableInstance& instance, uint32 flags) = 0;

protected:
	~IToolAttr_KV3() = default;
};
