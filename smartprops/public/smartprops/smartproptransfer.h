// Transfer pieces particular to smart-prop classes: polymorphic pointers by "_class", enum members from any KV3
// value, and the member helpers every class routine uses (table, else defaults, else the empty value).
#pragma once

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/utlvector.h>

struct SchemaClassBinding;
struct SchemaEnumBinding;
class CSmartPropElement;
class CSmartPropModifier;
class CSmartPropSelectionCriteria;
class CSmartPropVariable;
class CSmartPropChoice;

// Loads one pointer: null for KV3 null, missing/empty "_class", unknown, abstract, non-allocatable or unrelated
// classes (with the reports); otherwise a new object loaded by its own Load.
template <class Base>
void LoadPolymorphicPointer(CKV3TransferLoadContext* context, Base** out, const KeyValues3& value);
template <class Base>
void LoadPolymorphicPointerVector(CKV3TransferLoadContext* context, const KeyValues3& value, CUtlVector<Base*>& out);

// An enum member read from any basic type (names exact, numbers cast with reports).
int32 LoadEnumMember(CKV3TransferLoadContext* context, const SchemaEnumBinding* binding, const KeyValues3& value);
// Writes the enumerator's name, or the value as int32 when it has none.
void SaveEnumMember(KeyValues3* out, const SchemaEnumBinding* binding, int32 value);

// Member readers: the member of the current table, else the defaults record's, else the shared empty value.
// While reading, the member name is on the member path; "Class data is a '%s', not a table" when the current
// value is neither a table nor null.
const KeyValues3* BeginSmartPropMember(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	bool* pushed);
void LoadSmartPropInt32(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, int32* out);
void LoadSmartPropFloat(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, float* out);
void LoadSmartPropBool(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, bool* out);
void LoadSmartPropString(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults, CUtlString* out);
// The member value itself (table, defaults or empty), for members with their own conversion.
const KeyValues3& FindSmartPropMember(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults);

// Creates a member of the current table (reports a double save); null when the current value is no table.
KeyValues3* CreateSmartPropMember(CKV3TransferSaveContext* context, const char* name);

// A list member held by value: an array with one element per entry, each written by save(entry, element) one value
// deeper unless the depth limit is hit, and the list's storage counted in the saved bytes. An element is made null
// again once the context has failed, in it or earlier in the same save, so no half-written entry is kept.
template <class T, class SaveFn>
void SaveSmartPropValueVector(CKV3TransferSaveContext* context, const char* name, const CUtlVector<T>& list, SaveFn save)
{
	KeyValues3* array = CreateSmartPropMember(context, name);
	if (!array)
		return;
	context->m_nSavedBytes += uint64((int64(list.Count()) * int64(sizeof(T)) + 15) & ~int64(15));
	array->SetArrayElementCount(list.Count());
	for (int i = 0; i < list.Count(); ++i)
	{
		KeyValues3* element = array->GetArrayElement(i);
		context->PushValue(element);
		if (context->CheckDepth())
			save(list[i], element);
		context->PopValue();
		if (!context->IsOk())
			element->SetToNull();
	}
}
