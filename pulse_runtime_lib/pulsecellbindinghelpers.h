// Helpers of the runtime's own cells and libraries: argument reads and result writes of invoke functions, the
// parameter records they describe, and the member transfer their stored forms share.
#pragma once

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlstring.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecell.h>
#include <plinth0/utlleanvector.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsegraphdef.h>
#include <pulse_runtime_lib/pulsevaluetype.h>
#include <pulse_runtime_lib/pulsevariant.h>

namespace pulsecells
{
// The value of an argument by name (or, without a name in the list, by position); null when absent.
inline const void* Arg(const CPulseArgumentList* in, const char* name, int32 position)
{
	if (!in)
		return nullptr;
	int32 slot = in->FindSlotByName(name);
	if (slot < 0)
		slot = position;
	return slot >= 0 && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
}

template <class T>
T ArgOr(const CPulseArgumentList* in, const char* name, int32 position, T missing)
{
	const void* value = Arg(in, name, position);
	return value ? *static_cast<const T*>(value) : missing;
}

inline const char* StringArg(const CPulseArgumentList* in, const char* name, int32 position)
{
	const void* value = Arg(in, name, position);
	const char* text = value ? static_cast<const CUtlString*>(value)->Get() : nullptr;
	return text ? text : "";
}

// A variant argument (a variant slot, or any other typed slot wrapped).
inline CPulseVariant VariantArg(const CPulseArgumentList* in, const char* name, int32 position)
{
	CPulseVariant out;
	if (!in)
		return out;
	int32 slot = in->FindSlotByName(name);
	if (slot < 0)
		slot = position;
	const void* value = slot >= 0 && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	if (!value)
		return out;
	CPulseValueFullType type;
	in->GetSlotType(slot, type);
	if (type.IsType(PVAL_VARIANT))
		return *static_cast<const CPulseVariant*>(value);
	out.SetValue(type, value);
	return out;
}

template <class T>
void SetResult(CPulseArgumentList* out, const CPulseValueFullType& type, const T& value)
{
	if (void* slot = out ? out->GetResultSlot("retval", 0, type) : nullptr)
		type.CopyValue(&value, slot);
}

// The cell an invoke function is called for, as its own class (null for another class).
template <class Cell>
Cell* CellOf(CPulseCell_Base* cell)
{
	return dynamic_cast<Cell*>(cell);
}

// Invoke functions of a cell method taking only the calling cursor: -2 without the cell or the cursor.
template <class Cell, void (Cell::*Method)(IPulseHost_YieldingCursor*)>
int32 InvokeYielding(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*,
	CPulseArgumentList*, uint32, CPulseArgumentList*)
{
	auto* cell = CellOf<Cell>(base);
	if (!cell || !cursor)
		return -2;
	(cell->*Method)(cursor);
	return 0;
}

template <class Cell, void (Cell::*Method)(IPulseHost_Cursor*)>
int32 InvokeFlow(CBasePulseGraphInstance*, CPulseExecCursor* cursor, CPulseCell_Base* base, void*, CPulseArgumentList*,
	uint32, CPulseArgumentList*)
{
	auto* cell = CellOf<Cell>(base);
	if (!cell || !cursor)
		return -2;
	(cell->*Method)(cursor);
	return 0;
}

inline PulseBindingParam_t MakeParam(const char* name, int32 type, const char* subType = nullptr)
{
	return MakePulseBindingParam(name, type, subType);
}

// The tag parameters that the tag waits and the cursor functions share: "pTagName" (a string) and "tagValue" (a
// variant defaulting to the empty string), with their editor metadata.
PulseBindingParam_t TagNameParam();
PulseBindingParam_t TagValueParam();

// The class-defaults scope of a cell's most derived class.
inline KV3TransferScope DefaultsOf(const CPulseCell_Base& cell)
{
	return KV3TransferScope(const_cast<KeyValues3*>(GetPulseCellClassDefaults(cell.GetSchemaBinding())), nullptr);
}

// A connection member: written as a table; read from the member (or the defaults) when it is a table.
void SaveConnectionMember(const char* name, const CPulse_OutflowConnection& connection, CKV3TransferSaveContext* context);
void LoadConnectionMember(const char* name, CPulse_OutflowConnection& connection, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults);
void SaveSymbolMember(const char* name, const PulseSymbol_t& symbol, CKV3TransferSaveContext* context);
void LoadSymbolMember(const char* name, PulseSymbol_t& symbol, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults);
} // namespace pulsecells

namespace pulsecells
{
void SaveTypeMember(const char* name, const CPulseValueFullType& type, CKV3TransferSaveContext* context);
void LoadTypeMember(const char* name, CPulseValueFullType& type, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults);
// An array of method-argument tables.
void SaveMethodArgsMember(const char* name, const CUtlLeanVector<CPulseRuntimeMethodArg>& args,
	CKV3TransferSaveContext* context);
void LoadMethodArgsMember(const char* name, CUtlLeanVector<CPulseRuntimeMethodArg>& args,
	CKV3TransferLoadContext* context, const KV3TransferScope* defaults);
// An enumerator name (a number when the value has none) / either form back.
void SaveEnumMember(const char* name, int32 value, const SchemaEnumBinding* binding, CKV3TransferSaveContext* context);
void LoadEnumMember(const char* name, int32& value, const SchemaEnumBinding* binding, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults);
} // namespace pulsecells

namespace pulsecells
{
// An array member of record tables, each written by save(item, context) with the element as the current value.
template <class T, class Save>
void SaveRecordArrayMember(const char* name, const CUtlVector<T>& items, CKV3TransferSaveContext* context, Save save)
{
	KeyValues3* member = context->CreateMember(name);
	if (!member)
		return;
	member->SetArrayElementCount(items.Count(), KV3_TYPE_NULL);
	for (int32 i = 0; i < items.Count(); ++i)
	{
		KeyValues3* element = member->GetArrayElement(i);
		element->SetToEmptyTable();
		context->PushValue(element);
		if (context->CheckDepth())
			save(items[i], context);
		else
			element->SetToNull();
		context->PopValue();
	}
}

// The items take the array's length; each starts from the record's defaults and load(item, context) reads a table
// element as the current value. A null element keeps the defaults; any other element that is no table is damaged data
// and is reported, keeping the defaults too.
template <class T, class Load>
void LoadRecordArrayElements(KeyValues3* array, CUtlVector<T>& items, CKV3TransferLoadContext* context, Load load)
{
	const int32 count = array->GetArrayElementCount();
	items.SetCount(count);
	for (int32 i = 0; i < count; ++i)
	{
		items[i] = T();
		KeyValues3* element = array->GetArrayElement(i);
		if (element->IsNull())
			continue;
		context->PushArrayIndex(i);
		if (!element->IsTable())
			ReportTransferError(context, "Class data is a '%s', not a table\n", KV3BasicTypeToString(element->GetType()));
		else
		{
			context->PushValue(element);
			if (context->CheckDepth())
				load(items[i], context);
			context->PopValue();
		}
		context->PopMemberName();
	}
}

// The array member read into items as above (none for a value that is not an array).
template <class T, class Load>
void LoadRecordArrayMember(const char* name, CUtlVector<T>& items, CKV3TransferLoadContext* context,
	const KV3TransferScope* defaults, Load load)
{
	items.RemoveAll();
	bool pushed = false;
	const KeyValues3* stored = context->BeginMember(name, defaults, &pushed);
	if (stored && stored->IsArray())
		LoadRecordArrayElements(const_cast<KeyValues3*>(stored), items, context, load);
	context->EndMember(pushed);
}

inline void SaveConnectionArrayMember(const char* name, const CUtlVector<CPulse_OutflowConnection>& items,
	CKV3TransferSaveContext* context)
{
	SaveRecordArrayMember(name, items, context,
		[](const CPulse_OutflowConnection& c, CKV3TransferSaveContext* ctx) { SaveOutflowConnection(c, ctx); });
}

inline void LoadConnectionArrayMember(const char* name, CUtlVector<CPulse_OutflowConnection>& items,
	CKV3TransferLoadContext* context, const KV3TransferScope* defaults)
{
	LoadRecordArrayMember(name, items, context, defaults,
		[](CPulse_OutflowConnection& c, CKV3TransferLoadContext* ctx) { LoadOutflowConnection(c, ctx); });
}
} // namespace pulsecells

// Each cell file links its classes and binding records (called once, from LinkPulseBaseCells).
void LinkPulseWaitCells();
void LinkPulseCycleCells();
void LinkPulseStepCells();
void LinkPulseExternalCallCell();
void LinkPulseSelectorCells();
void LinkPulseCursorFuncs();
void LinkPulseMathlib();
void LinkPulseArraylib();
void LinkPulseTestScriptLib();
void LinkPulseTimedCells();
void LinkPulseStateCells();
void DeclarePulseRuntimeRecords();
