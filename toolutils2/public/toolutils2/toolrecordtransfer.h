// The KeyValues3 transfer pieces every schema-described record of the tool utilities uses: class defaults tables,
// member loads and saves of the module's own member types, record lists (their loads, saves and the element
// operations the schema system edits them with) and enumerations by enumerator name.
#pragma once

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <new>
#include <utility>

// ---- class defaults tables ----

// Given to a member load in place of a defaults table: "the declaring class's own class defaults table".
const KV3TransferScope* KV3OwnClassDefaultsMarker();
inline const KV3TransferScope* ResolveToolClassDefaults(const KV3TransferScope* given,
	const KV3TransferScope* (*own)())
{
	return given == KV3OwnClassDefaultsMarker() ? own() : given;
}

// The null value (subtype unspecified) every class defaults scope of the module keeps beside its table.
KeyValues3* ToolClassDefaultsNullValue();

// Saves a default record into root (made a table; with className also given "_class"), pushed as the current
// value at depth 1; the root becomes null when the save reports an error. Returns the scope of root and the
// module's null value.
template <class Save>
KV3TransferScope MakeToolClassDefaults(KeyValues3* root, const char* className, Save&& save)
{
	CKV3TransferSaveContext context;
	context.PrepareClassTable(root,
		className ? CKV3TransferSaveContext::CLASS_KIND_POLYMORPHIC : CKV3TransferSaveContext::CLASS_KIND_PLAIN,
		className);
	context.PushValue(root);
	if (context.CheckDepth())
		save(&context);
	context.PopValue();
	if (!context.IsOk())
		root->SetToNull();
	return KV3TransferScope(root, ToolClassDefaultsNullValue());
}

// The body of a class's defaults getter: built on the first call (thread-safe), kept until the program ends.
#define TOOL_CLASS_DEFAULTS(RecordType, className, saveExpression)                                                  \
	static CKeyValues3Context s_DefaultsContext(false);                                                              \
	static const KV3TransferScope s_Defaults = MakeToolClassDefaults(s_DefaultsContext.Root(), className,          \
		[](CKV3TransferSaveContext* context) {                                                                      \
			const RecordType record;                                                                                 \
			saveExpression;                                                                                          \
		});                                                                                                          \
	return &s_Defaults

// ---- member loads: the member of the current table, else the defaults table's, else the null value ----

void LoadToolMemberBufferString(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CBufferString* out);
// One text per array element (its text form); none when the value is no array.
void LoadToolMemberStringVector(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CUtlVector<CUtlString>& out);
void LoadToolStringVector(CKV3TransferLoadContext* context, const KeyValues3& value, CUtlVector<CUtlString>& out);
void LoadToolMemberColor(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	Color* out);

// ---- member saves ----

// Each creates the member ("Double-save to Member '%s'" and overwrite when it exists). A buffer string longer than
// 7 characters and the element storage of a list count in the context's running memory estimate.
void SaveToolMemberUtlString(CKV3TransferSaveContext* context, const char* name, const CUtlString& text);
void SaveToolMemberBufferString(CKV3TransferSaveContext* context, const char* name, const CBufferString& text);
void SaveToolMemberStringVector(CKV3TransferSaveContext* context, const char* name, const CUtlVector<CUtlString>& list);
void SaveToolMemberColor(CKV3TransferSaveContext* context, const char* name, Color color);

// ---- enumerations ----

struct ToolEnumerator_t
{
	const char* m_pszName;
	int32 m_nValue;
	const char* m_pszFriendlyName; // MPropertyFriendlyName, or null
};
struct ToolEnumTable_t
{
	const char* m_pszName;
	const ToolEnumerator_t* m_pEnumerators;
	int32 m_nCount;
	uint8 m_nFlags;
};
const ToolEnumerator_t* FindToolEnumeratorByName(const ToolEnumTable_t& table, const char* name);
const ToolEnumerator_t* FindToolEnumeratorByValue(const ToolEnumTable_t& table, int32 value);
// A string naming an enumerator (case-sensitive) gives its value; anything else is converted as a 32-bit number
// (null 0, bools 0 or 1, doubles truncated), with the conversion's reports.
int32 LoadToolEnumValue(CKV3TransferLoadContext* context, const ToolEnumTable_t& table, const KeyValues3& value);
void LoadToolMemberEnum(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	const ToolEnumTable_t& table, int32* out);
// The enumerator's name, or the number as an int32 when the value has none.
void SaveToolEnumValue(KeyValues3* value, const ToolEnumTable_t& table, int32 number);
void SaveToolMemberEnum(CKV3TransferSaveContext* context, const char* name, const ToolEnumTable_t& table, int32 number);

// ---- record lists (CUtlVector of a record held by value) ----

// Element operations: 0 count; 1 and 2 the address of element a; 3 swap elements a and b; 4 insert b
// default-constructed elements before a; 5 remove b elements at a; 6 set the count to a. Any other code, and an
// index or count outside the list (or beyond storage the list cannot grow), answers -1 and changes nothing.
template <class T>
int64 ToolRecordListOps(int32 operation, void* list, int32 a, int32 b)
{
	CUtlVector<T>& v = *static_cast<CUtlVector<T>*>(list);
	const int32 count = v.Count();
	const auto fits = [&v](int64 total) {
		return total <= int64(0x7FFFFFFF) && (!v.IsExternallyAllocated() || total <= v.NumAllocated());
	};
	switch (operation)
	{
	case 0:
		return count;
	case 1:
	case 2:
		if (a < 0 || a >= count)
			return -1;
		return int64(reinterpret_cast<intptr_t>(&v[a]));
	case 3:
	{
		if (a < 0 || a >= count || b < 0 || b >= count)
			return -1;
		if (a != b)
		{
			T temporary;
			temporary = std::move(v[a]);
			v[a] = std::move(v[b]);
			v[b] = std::move(temporary);
		}
		return 0;
	}
	case 4:
		if (a < 0 || a > count || b < 0 || !fits(int64(count) + b))
			return -1;
		v.InsertMultipleBefore(a, b);
		return 0;
	case 5:
		if (a < 0 || b < 0 || int64(a) + b > count)
			return -1;
		v.RemoveMultiple(a, b);
		return 0;
	case 6:
		if (a < 0 || !fits(a))
			return -1;
		v.SetCount(a);
		return 0;
	default:
		return -1;
	}
}

// Sets the list to n elements (new ones default-constructed at the end, surplus destroyed); with a scratch-memory
// context the element storage is taken from the context first.
template <class T>
void SetToolRecordListCount(CKV3TransferLoadContext* context, CUtlVector<T>& list, int n)
{
	if (n > 0 && n >= list.Count())
	{
		if (void* block = context->AllocScratch(n, int32(sizeof(T))))
		{
			T* elements = static_cast<T*>(block);
			const int live = list.Count();
			for (int i = 0; i < live; ++i)
				::new (static_cast<void*>(elements + i)) T(std::move(list[i]));
			// The old storage is freed; the list then borrows the block, which it never frees.
			list.~CUtlVector<T>();
			::new (static_cast<void*>(&list)) CUtlVector<T>(elements, n, live);
		}
	}
	list.SetCount(n);
}

// Loads a list from a KV3 value: n = its element count when it is an array, else 0; element i loads from array
// element i with loadElement (context, element) while the element is the current value ("Stack depth limit hit
// (%d)" at depth 64 or more leaves it at its defaults).
template <class T, class LoadElement>
void LoadToolRecordList(CKV3TransferLoadContext* context, const KeyValues3& value, CUtlVector<T>& list,
	LoadElement&& loadElement)
{
	KeyValues3& array = const_cast<KeyValues3&>(value);
	const int n = array.IsArray() ? array.GetArrayElementCount() : 0;
	SetToolRecordListCount(context, list, n);
	for (int i = 0; i < n && i < array.GetArrayElementCount(); ++i)
	{
		context->PushArrayIndex(i);
		context->PushValue(array.GetArrayElement(i));
		if (context->CheckDepth())
			loadElement(context, list[i]);
		context->PopValue();
		context->PopMemberName();
	}
}

// Bytes of element storage as the memory estimate counts them: count times the element size, rounded up to 16.
inline uint64 ToolListStorageBytes(int count, int elementSize)
{
	return (uint64(count) * uint64(elementSize) + 15) & ~uint64(15);
}
// The member (found, with "Double-save to Member '%s'", or created) made an array of count null elements, after
// estimateBytes were added to the running memory estimate; null outside a table.
KeyValues3* BeginToolListMember(CKV3TransferSaveContext* context, const char* name, int count, uint64 estimateBytes);
// Saves element into slot as a plain table with saveElement (context, element); at depth 64 or more "Stack depth
// limit hit (%d)" instead. The slot is null once the context has recorded an error.
template <class T, class SaveElement>
void SaveToolRecordElement(CKV3TransferSaveContext* context, KeyValues3* slot, const T& element,
	SaveElement&& saveElement)
{
	if (!context->PrepareClassTable(slot, CKV3TransferSaveContext::CLASS_KIND_PLAIN, nullptr))
		return;
	context->PushValue(slot);
	if (context->CheckDepth())
		saveElement(context, element);
	context->PopValue();
	if (!context->IsOk())
		slot->SetToNull();
}
template <class T, class SaveElement>
void SaveToolRecordList(CKV3TransferSaveContext* context, const char* name, const CUtlVector<T>& list,
	SaveElement&& saveElement)
{
	KeyValues3* array =
		BeginToolListMember(context, name, list.Count(), ToolListStorageBytes(list.Count(), int32(sizeof(T))));
	if (!array)
		return;
	for (int i = 0; i < list.Count(); ++i)
		SaveToolRecordElement(context, array->GetArrayElement(i), list[i], saveElement);
}
