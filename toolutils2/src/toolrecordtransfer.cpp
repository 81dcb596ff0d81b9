/*
 * Moves strings, string lists, colours and enumerations between tool records and KeyValues3
 * tables. A member load brackets its conversion with BeginMember and EndMember, which share the
 * pushed flag, so a return between the two would leave the pair open. A member save asks the
 * context for a new member and writes nothing when it gets null. Enumerations travel as names
 * where the table has one and as integers otherwise.
 */
#include <toolutils2/toolrecordtransfer.h>

#include <keyvalues3/keyvalues3.h>

#include <cstring>

namespace
{
// Only its address is compared: nothing reads a table through it.
const KV3TransferScope s_OwnClassDefaultsMarker(nullptr, nullptr);

// A text longer than the inline 7 characters counts its heap block.
uint64 TextEstimate(int length)
{
	// Rounds the length plus its terminator up to a multiple of 16: 8 and 15 both give 16, while
	// 16 gives 32 because the terminator needs a seventeenth byte. A length of 7 or less gives 0.
	return length > 7 ? uint64((length & ~15) + 16) : 0;
}
} // namespace

const KV3TransferScope* KV3OwnClassDefaultsMarker()
{
	return &s_OwnClassDefaultsMarker;
}

KeyValues3* ToolClassDefaultsNullValue()
{
	// One null value is shared by all callers until the program ends, so a write through the
	// returned pointer would show up for everyone.
	static KeyValues3 s_Null(KV3_TYPE_NULL, KV3_SUBTYPE_UNSPECIFIED);
	return &s_Null;
}

// ---- member loads ----

void LoadToolMemberBufferString(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CBufferString* out)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(name), defaults, &pushed);
	CUtlString text;
	value->ToUtlString(text);
	out->Set(text.Get());
	context->EndMember(pushed);
}

void LoadToolStringVector(CKV3TransferLoadContext* context, const KeyValues3& value, CUtlVector<CUtlString>& out)
{
	context->LoadStringVector(value, out);
}

void LoadToolMemberStringVector(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	CUtlVector<CUtlString>& out)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(name), defaults, &pushed);
	context->LoadStringVector(*value, out);
	context->EndMember(pushed);
}

void LoadToolMemberColor(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	Color* out)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(name), defaults, &pushed);
	*out = const_cast<KeyValues3*>(value)->GetColor(Color(0, 0, 0, 0));
	context->EndMember(pushed);
}

// ---- member saves ----

void SaveToolMemberUtlString(CKV3TransferSaveContext* context, const char* name, const CUtlString& text)
{
	if (KeyValues3* member = context->CreateMember(KV3MemberName_t(name)))
		member->SetString(text.Get(), KV3_SUBTYPE_STRING);
}

void SaveToolMemberBufferString(CKV3TransferSaveContext* context, const char* name, const CBufferString& text)
{
	if (KeyValues3* member = context->CreateMember(KV3MemberName_t(name)))
	{
		// Counted only once the member exists, so a member the context declines adds nothing to
		// the total.
		context->m_nSavedBytes += TextEstimate(text.Length());
		member->SetString(text.Get(), KV3_SUBTYPE_STRING);
	}
}

void SaveToolMemberStringVector(CKV3TransferSaveContext* context, const char* name, const CUtlVector<CUtlString>& list)
{
	KeyValues3* array = BeginToolListMember(context, name, list.Count(),
		ToolListStorageBytes(list.Count(), int32(sizeof(CUtlString))));
	if (!array)
		return;
	// BeginToolListMember has already made list.Count() elements, so each index here has a slot to
	// overwrite.
	for (int i = 0; i < list.Count(); ++i)
		array->GetArrayElement(i)->SetString(list[i].Get(), KV3_SUBTYPE_STRING);
}

void SaveToolMemberColor(CKV3TransferSaveContext* context, const char* name, Color color)
{
	if (KeyValues3* member = context->CreateMember(KV3MemberName_t(name)))
		member->SetColor(color);
}

KeyValues3* BeginToolListMember(CKV3TransferSaveContext* context, const char* name, int count, uint64 estimateBytes)
{
	KeyValues3* member = context->CreateMember(KV3MemberName_t(name));
	if (!member)
		return nullptr;
	context->m_nSavedBytes += estimateBytes;
	// Creates the elements as nulls for the caller to fill by index. An element the caller skips
	// stays null, and a count of 0 still leaves an empty array in place of a missing member.
	member->SetArrayElementCount(count, KV3_TYPE_NULL, KV3_SUBTYPE_UNSPECIFIED);
	return member;
}

// ---- enumerations ----

const ToolEnumerator_t* FindToolEnumeratorByName(const ToolEnumTable_t& table, const char* name)
{
	if (!name)
		return nullptr;
	// Names compare case-sensitively and the first match in table order wins.
	for (int32 i = 0; i < table.m_nCount; ++i)
		if (std::strcmp(table.m_pEnumerators[i].m_pszName, name) == 0)
			return &table.m_pEnumerators[i];
	return nullptr;
}

const ToolEnumerator_t* FindToolEnumeratorByValue(const ToolEnumTable_t& table, int32 value)
{
	for (int32 i = 0; i < table.m_nCount; ++i)
		if (table.m_pEnumerators[i].m_nValue == value)
			return &table.m_pEnumerators[i];
	return nullptr;
}

int32 LoadToolEnumValue(CKV3TransferLoadContext* context, const ToolEnumTable_t& table, const KeyValues3& value)
{
	if (value.IsString())
		if (const ToolEnumerator_t* named = FindToolEnumeratorByName(table, value.GetString()))
			return named->m_nValue;
	// Reached by non-strings and also by strings that name no enumerator. Starting from 0 gives a
	// defined result if the conversion writes nothing.
	int32 number = 0;
	KV3ToInt32(context, value, &number);
	return number;
}

void LoadToolMemberEnum(CKV3TransferLoadContext* context, const char* name, const KV3TransferScope* defaults,
	const ToolEnumTable_t& table, int32* out)
{
	bool pushed;
	const KeyValues3* value = context->BeginMember(KV3MemberName_t(name), defaults, &pushed);
	*out = LoadToolEnumValue(context, table, *value);
	context->EndMember(pushed);
}

void SaveToolEnumValue(KeyValues3* value, const ToolEnumTable_t& table, int32 number)
{
	// A number without an enumerator is kept as an integer: with a table of 0, 1 and 2, the value
	// 7 is stored as 7, and LoadToolEnumValue takes it back through its number path.
	if (const ToolEnumerator_t* named = FindToolEnumeratorByValue(table, number))
		value->SetString(named->m_pszName, KV3_SUBTYPE_STRING);
	else
		value->SetInt(number, KV3_SUBTYPE_INT32);
}

void SaveToolMemberEnum(CKV3TransferSaveContext* context, const char* name, const ToolEnumTable_t& table, int32 number)
{
	if (KeyValues3* member = context->CreateMember(KV3MemberName_t(name)))
		SaveToolEnumValue(member, table, number);
}
