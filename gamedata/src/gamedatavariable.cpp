/*
 * Holds one declared variable together with its list of items, and loads both from KeyValues3.
 * Name, type and texts are plain fields, while display hints such as group, limits and the enabled
 * condition stay in a metadata table that the small getters query on each call. The default lives
 * either in the legacy string and integer or in a KeyValues3 value, and m_bUsingLegacyDefault says
 * which one counts. The variable owns its item set and replaces it through SetItemSet.
 * ValidateDefault compares a legacy default with that set, so the set must be filled first.
 */
#include <gamedata/gamedata.h>
#include <gamedata/gamedatavariable.h>

#include "gamedatakv3util.h"
#include "gamedatavariablenames.h"

#include <keyvalues3/kv3transfercontext.h>
#include <plinth0/bufferstring.h>
#include <plinth0/strtools_parse.h>
#include <plinth0/strtools_text.h>

#include <cstdio>
#include <string>
#include <unordered_set>

namespace gamedatakv3
{
// A source that is not a table changes nothing. A target that is not a table loses its value and
// becomes an empty table before the merge.
void MergeMissingMembers(KeyValues3& target, const KeyValues3& source)
{
	if (!source.IsTable())
		return;
	if (!target.IsTable())
		target.SetToEmptyTable();
	target.MergeFrom(source, 0, 0);
}
} // namespace gamedatakv3

CGameDataVariable::~CGameDataVariable()
{
	delete m_pItemSet;
}

void CGameDataVariable::SetLongNameAndDescription(const char* longName, const char* description)
{
	m_LongName = longName;
	m_Description = description;
}

// Takes ownership of the set; null just drops the current one.
void CGameDataVariable::SetItemSet(CGameDataItemSet* itemSet)
{
	// Without this test, passing the set already held would delete it and then keep the dangling
	// pointer.
	if (itemSet == m_pItemSet)
		return;
	delete m_pItemSet;
	m_pItemSet = itemSet;
}

void CGameDataVariable::SetHidden(bool hidden)
{
	m_KV3Metadata.SetMemberBool("hidden", hidden);
}

void CGameDataVariable::SetGroup(const char* group)
{
	m_KV3Metadata.SetMemberString("group", group);
}

void CGameDataVariable::SetMinMaxBiased(const char* min, const char* max, bool biased)
{
	m_KV3Metadata.SetMemberString("min", min);
	m_KV3Metadata.SetMemberString("max", max);
	m_KV3Metadata.SetMemberBool("biased", biased);
}

// Level 0 and below is the outer type, level n is nested entry n - 1, and a level past the end
// gives -1. An array of integers gives ARRAY at 0, INTEGER at 1 and -1 at 2.
int32 CGameDataVariable::GetTypeAt(int level) const
{
	if (level <= 0)
		return m_FullType.m_eType;
	return level <= m_FullType.m_NestedTypes.Count() ? m_FullType.m_NestedTypes[level - 1] : -1;
}

void CGameDataVariable::GetDefaultValueString(CUtlString& out) const
{
	// A flag set's default is whatever its list turns on: without a flags list no bit is on.
	if (m_FullType.m_eType == GDVT_FLAGS)
	{
		// The legacy default and m_DefaultKV3 are both ignored here. With items 1 (on), 2 (off)
		// and 4 (on) the result is "5".
		int32 bits = 0;
		if (m_pItemSet && m_pItemSet->m_eType == GDVT_FLAGS)
			for (const CGameDataItem& item : m_pItemSet->m_Items)
				if (item.m_bDefault)
					bits |= item.m_iValue;
		out.Format("%i", bits);
		return;
	}
	switch (GetStorageKind())
	{
	case GAMEDATA_STORAGE_TEXT:
		if (m_bUsingLegacyDefault)
			out = m_LegacyDefaultStr;
		else
			m_DefaultKV3.ToUtlString(out);
		return;
	case GAMEDATA_STORAGE_INTEGER:
	{
		int32 value = 0;
		if (m_bUsingLegacyDefault)
			value = m_nLegacyDefaultInt;
		else
		{
			switch (m_DefaultKV3.GetType())
			{
			case KV3_TYPE_BOOL:
				value = m_DefaultKV3.GetBool() ? 1 : 0;
				break;
			case KV3_TYPE_INT:
				// Keeps the low 32 bits instead of clamping, so 4294967297 gives 1. Going through
				// unsigned types makes the cut explicit.
				value = int32(uint32(uint64(m_DefaultKV3.GetInt())));
				break;
			case KV3_TYPE_UINT:
				// A pointer's value is an address and means nothing as a default, hence 0.
				value = m_DefaultKV3.GetSubType() == KV3_SUBTYPE_POINTER ? 0 : int32(uint32(m_DefaultKV3.GetUInt64()));
				break;
			case KV3_TYPE_DOUBLE:
			{
				// Truncation toward zero; out-of-range doubles are held to the int32 range rather than undefined.
				const double d = m_DefaultKV3.GetDouble();
				// d != d holds only for NaN, which gives 0. Otherwise 2.9 gives 2, -2.9 gives -2
				// and 3e9 gives 2147483647. The lower limit is written as -2147483647 - 1 because
				// 2147483648 does not fit an int literal.
				value = d != d ? 0 : d >= 2147483647.0 ? 2147483647 : d <= -2147483648.0 ? int32(-2147483647 - 1) : int32(d);
				break;
			}
			case KV3_TYPE_STRING:
				value = Z_StringToInt32(m_DefaultKV3.GetString(), 0);
				break;
			// Null, arrays and tables have no integer form and leave the value at 0.
			default:
				break;
			}
		}
		out.Format("%i", value);
		return;
	}
	// Containers have no text default; out keeps whatever the caller had in it.
	case GAMEDATA_STORAGE_CONTAINER:
		return;
	}
}

// Packs up to eight characters into one number, the first in the lowest byte: "vmdl" gives
// 0x6C646D76. Other variable types, empty data and data longer than eight characters give 0.
uint64 CGameDataVariable::GetResourceTypeCode() const
{
	const int32 type = GetType();
	if (type != GDVT_RESOURCE && type != GDVT_RESOURCE_NAME)
		return 0;
	const int length = m_FullType.m_Data.Length();
	if (length > 8)
		return 0;
	uint64 code = 0;
	const char* data = m_FullType.m_Data.Get();
	// The uint8 cast matters where char is signed: a byte of 0x80 or more would otherwise be
	// sign-extended and set the higher bytes as well.
	for (int i = 0; i < length; ++i)
		code |= uint64(uint8(data[i])) << (8 * i);
	return code;
}

// A struct type carries its class name in m_Data. The class is looked up anew on each call, so the
// result follows the current state of the game data.
CGameDataClass* CGameDataVariable::FindStructClass(const GameData* gameData) const
{
	if (!gameData || GetType() != GDVT_STRUCT)
		return nullptr;
	return gameData->FindClass(m_FullType.m_Data.Get());
}

const char* CGameDataVariable::GetAssociatedKey() const
{
	return gamedatakv3::GetString(m_KV3Metadata, "associated_key", "");
}
const char* CGameDataVariable::GetGroup() const
{
	return gamedatakv3::GetString(m_KV3Metadata, "group", "");
}
const char* CGameDataVariable::GetMin() const
{
	return gamedatakv3::GetString(m_KV3Metadata, "min", "");
}
const char* CGameDataVariable::GetMax() const
{
	return gamedatakv3::GetString(m_KV3Metadata, "max", "");
}
const char* CGameDataVariable::GetStep() const
{
	return gamedatakv3::GetString(m_KV3Metadata, "step", "");
}
bool CGameDataVariable::HasMin() const
{
	// Presence counts, not content: a member holding "" gives true, which GetMin alone cannot tell
	// from a missing one. The max and step tests work alike.
	return gamedatakv3::FindMember(m_KV3Metadata, "min") != nullptr;
}
bool CGameDataVariable::HasMax() const
{
	return gamedatakv3::FindMember(m_KV3Metadata, "max") != nullptr;
}
bool CGameDataVariable::HasStep() const
{
	return gamedatakv3::FindMember(m_KV3Metadata, "step") != nullptr;
}

// An explicit sort_priority wins, even one of 0; the fallback of 95 applies to SUBCLASS_CHOICE
// alone, and other types fall back to 0.
int32 CGameDataVariable::GetSortPriority() const
{
	const int32 fallback = m_FullType.m_eType == GDVT_SUBCLASS_CHOICE ? 95 : 0;
	if (!gamedatakv3::FindMember(m_KV3Metadata, "sort_priority"))
		return fallback;
	return gamedatakv3::GetInt(m_KV3Metadata, "sort_priority", fallback);
}

bool CGameDataVariable::IsBiased() const
{
	return gamedatakv3::GetBool(m_KV3Metadata, "biased", false);
}
bool CGameDataVariable::IsHidden() const
{
	return gamedatakv3::GetBool(m_KV3Metadata, "hidden", false);
}
bool CGameDataVariable::IsHiddenWhenReadOnly() const
{
	return gamedatakv3::GetBool(m_KV3Metadata, "hidden_when_readonly", false);
}
bool CGameDataVariable::IsImportant() const
{
	return gamedatakv3::GetBool(m_KV3Metadata, "important", false);
}
bool CGameDataVariable::HasEnabledCondition() const
{
	return gamedatakv3::FindMember(m_KV3Metadata, "enabled") != nullptr;
}

// Null means there is no enabled condition at all, while "" means there is one that names no
// function. GetEnabledVariable makes the same distinction.
const char* CGameDataVariable::GetEnabledFunction() const
{
	const KeyValues3* enabled = gamedatakv3::FindMember(m_KV3Metadata, "enabled");
	return enabled ? gamedatakv3::GetString(*enabled, "function", "") : nullptr;
}

const char* CGameDataVariable::GetEnabledVariable() const
{
	const KeyValues3* enabled = gamedatakv3::FindMember(m_KV3Metadata, "enabled");
	return enabled ? gamedatakv3::GetString(*enabled, "variable", "") : nullptr;
}

const KeyValues3& CGameDataVariable::GetEnabledFunctionParams() const
{
	// A shared null value lets the method return a reference even when the condition or its
	// parameters are missing.
	static const KeyValues3 s_Null;
	const KeyValues3* enabled = gamedatakv3::FindMember(m_KV3Metadata, "enabled");
	const KeyValues3* params = enabled ? gamedatakv3::FindMember(*enabled, "functionParams") : nullptr;
	return params ? *params : s_Null;
}

// No condition means enabled. A non-empty "value" decides alone and "values" is then not looked
// at; without either the answer is true. A "values" member that is empty or not an array matches
// nothing and gives false. Comparison ignores case, and a null value counts as "".
bool CGameDataVariable::IsEnabledForValue(const char* value) const
{
	const KeyValues3* enabled = gamedatakv3::FindMember(m_KV3Metadata, "enabled");
	if (!enabled)
		return true;
	const char* single = gamedatakv3::GetString(*enabled, "value", "");
	if (*single)
		return Z_stricmp_fast(single, value ? value : "") == 0;
	const KeyValues3* values = gamedatakv3::FindMember(*enabled, "values");
	if (!values)
		return true;
	const int count = values->IsArray() ? values->GetArrayElementCount() : 0;
	CUtlString text;
	for (int i = 0; i < count; ++i)
	{
		const KeyValues3* element = const_cast<KeyValues3*>(values)->GetArrayElement(i);
		if (!element)
			continue;
		// Elements are compared as text, so an element need not be stored as a string to match.
		element->ToUtlString(text);
		if (Z_stricmp_fast(text.Get(), value ? value : "") == 0)
			return true;
	}
	return false;
}

CGameDataVariable* CGameDataVariable::CopyFrom(const CGameDataVariable& other)
{
	if (this == &other)
		return this;
	m_Name = other.m_Name;
	m_LongName = other.m_LongName;
	m_Description = other.m_Description;
	m_FullType.CopyFrom(other.m_FullType);
	m_DefaultKV3.CopyFrom(other.m_DefaultKV3);
	m_nLegacyDefaultInt = other.m_nLegacyDefaultInt;
	m_LegacyDefaultStr = other.m_LegacyDefaultStr;
	m_bUsingLegacyDefault = other.m_bUsingLegacyDefault;
	m_KV3Metadata.CopyFrom(other.m_KV3Metadata);
	// The set is cloned because each variable deletes its own; sharing the pointer would free it
	// twice. SetItemSet then releases the set held before.
	SetItemSet(other.m_pItemSet ? new CGameDataItemSet(*other.m_pItemSet) : nullptr);
	return this;
}

// Does nothing without a legacy default and an item set. A choice default may be rewritten from a
// friendly name to its value; a bad default is reported but kept.
void CGameDataVariable::ValidateDefault(CTextTokenizer& tokenizer, GameData* gameData)
{
	if (!m_bUsingLegacyDefault || !m_pItemSet)
		return;
	const int32 innermost = GetType();
	const GameDataStorageKind_t storage = GetStorageKind();
	if (innermost == GDVT_CHOICES)
	{
		CUtlString defaultText;
		if (storage == GAMEDATA_STORAGE_TEXT)
			defaultText = m_LegacyDefaultStr;
		else if (storage == GAMEDATA_STORAGE_INTEGER)
			defaultText.Format("%d", m_nLegacyDefaultInt);
		// Values are searched through the whole list before friendly names, so a value match later
		// in the list beats an earlier item whose friendly name is the same text.
		for (const CGameDataItem& item : m_pItemSet->m_Items)
			if (item.m_Value == defaultText.Get())
				return;
		for (const CGameDataItem& item : m_pItemSet->m_Items)
		{
			// With an item of value "1" and friendly name "Yes", a default written as "Yes" is
			// stored as "1", so later readers see item values only.
			if (item.m_FriendlyName != defaultText.Get())
				continue;
			if (storage == GAMEDATA_STORAGE_TEXT)
				m_LegacyDefaultStr = item.m_Value;
			else if (storage == GAMEDATA_STORAGE_INTEGER)
				m_nLegacyDefaultInt = Z_atoi(item.m_Value.Get());
			return;
		}
		if (gameData)
			gameData->ReportParseError(tokenizer, "Variable %s has bad default value %s (no choices with that name or value)",
				m_Name.Get(), defaultText.Get());
		return;
	}
	if ((innermost == GDVT_FLAGS || innermost == GDVT_FLAGCHOICES) && storage == GAMEDATA_STORAGE_INTEGER)
	{
		uint32 valid = 0;
		for (const CGameDataItem& item : m_pItemSet->m_Items)
			valid |= uint32(item.m_nFlagValue);
		// Catches bits that belong to no item: with valid bits 1 and 4 the mask is 5, and a
		// default of 6 leaves 6 & ~5 = 2, which is reported.
		if ((uint32(m_nLegacyDefaultInt) & ~valid) != 0 && gameData)
			gameData->ReportParseError(tokenizer,
				"FGD Variable %s has bad default value %d (has bits set that are not valid choices)", m_Name.Get(),
				m_nLegacyDefaultInt);
	}
}

// Input that is not a table leaves the variable as it was. Missing texts become empty, but a
// missing m_DefaultKV3 or m_KV3Metadata keeps the current value, so loading into a used variable
// can leave earlier content behind.
void CGameDataVariable::LoadFromKV3(CKV3TransferLoadContext& context)
{
	KeyValues3* current = context.GetCurrentValue();
	if (!current || !current->IsTable())
		return;
	const KeyValues3& table = *current;
	m_Name = gamedatakv3::GetString(table, "m_Name", "");
	// An unreadable type resets the type and loading goes on with the remaining members.
	if (!m_FullType.Parse(gamedatakv3::GetString(table, "m_FullType", "")))
		m_FullType.Reset();
	m_LongName = gamedatakv3::GetString(table, "m_LongName", "");
	m_Description = gamedatakv3::GetString(table, "m_Description", "");
	m_bUsingLegacyDefault = gamedatakv3::GetBool(table, "m_bUsingLegacyDefault", false);
	if (m_bUsingLegacyDefault)
	{
		m_LegacyDefaultStr = gamedatakv3::GetString(table, "m_LegacyDefaultStr", "");
		const KeyValues3* legacyInt = gamedatakv3::FindMember(table, "m_nLegacyDefaultInt");
		m_nLegacyDefaultInt = legacyInt ? legacyInt->GetInt32() : 0;
	}
	else if (const KeyValues3* defaultValue = gamedatakv3::FindMember(table, "m_DefaultKV3"))
		m_DefaultKV3.CopyFrom(*defaultValue);
	if (const KeyValues3* metadata = gamedatakv3::FindMember(table, "m_KV3Metadata"))
		m_KV3Metadata.CopyFrom(*metadata);
	KeyValues3* itemSet = gamedatakv3::FindMember(*current, "m_pItemSet");
	if (!itemSet || itemSet->IsNull())
	{
		SetItemSet(nullptr);
		return;
	}
	CGameDataItemSet* set = new CGameDataItemSet();
	// The set reads its data from the context's current value, so the value is pushed before the
	// call. The pops must mirror the pushes in reverse order to hand the context back as it came.
	context.PushMemberName(KV3MemberName_t("m_pItemSet"));
	context.PushValue(itemSet);
	set->LoadFromKV3(context);
	context.PopValue();
	context.PopMemberName();
	SetItemSet(set);
}

// Choice lists.

CGameDataItemSet::CGameDataItemSet(const CGameDataItemSet& other) : m_eType(other.m_eType), m_Items(other.m_Items)
{
}

int CGameDataItemSet::AddEmptyItem()
{
	return m_Items.AddToTail();
}

// Ignores null, empty and already listed values (case aside), so the first item of a value stays
// unchanged.
void CGameDataItemSet::AddItem(const char* value, const char* friendlyName, bool isDefault, bool isCustom)
{
	if (!value || !*value)
		return;
	for (const CGameDataItem& item : m_Items)
		if (item.m_Value.IsEqual_FastCaseInsensitive(value))
			return;
	CGameDataItem& item = m_Items[m_Items.AddToTail()];
	if (isCustom)
	{
		// The text as given stays visible as the friendly name, and the friendlyName argument is
		// not used. The value becomes an identifier-like form: "my tag-1" turns into "MY_TAG_1". A
		// custom item is not a default, whatever the caller passed.
		item.m_FriendlyName = value;
		item.m_Value = value;
		char* p = item.m_Value.GetForModify();
		for (; p && *p; ++p)
		{
			const char c = *p;
			if (c >= 'a' && c <= 'z')
				*p = char(c - 'a' + 'A');
			else if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
				*p = '_';
		}
		isDefault = false;
	}
	else
	{
		item.m_Value = value;
		item.m_FriendlyName = friendlyName;
	}
	item.m_bDefault = isDefault;
	item.m_bCustom = isCustom;
}

// Appends the items of the other set that are new here, in their order; an item already present
// keeps its own texts and default. Sets of different types are left unmerged, and merging a set
// with itself is skipped because the loop would append to the list it walks.
void CGameDataItemSet::MergeFrom(const CGameDataItemSet& other)
{
	if (other.m_eType != m_eType || &other == this)
		return;
	// Long lists merge often (every redeclaration and inheritance pass of a list key): the items already present,
	// and those appended here, are found by hash.
	const bool byText = m_eType == GDVT_TAG_LIST || m_eType == GDVT_TAG_LIST_DYNAMIC || m_eType == GDVT_SUGGESTIONS;
	std::unordered_set<std::string> texts;
	std::unordered_set<int32> values;
	for (const CGameDataItem& item : m_Items)
	{
		if (byText)
			texts.insert(FoldGameDataName(item.m_Value.Get()));
		else
			values.insert(item.m_iValue);
	}
	for (const CGameDataItem& incoming : other.m_Items)
	{
		// insert reports true only for a key not seen before, which also drops repeats within the
		// incoming list.
		const bool added = byText ? texts.insert(FoldGameDataName(incoming.m_Value.Get())).second
								  : values.insert(incoming.m_iValue).second;
		if (added)
			m_Items.AddToTail(incoming);
	}
}

// Joins the values of the items that are on: flags 1 and 4 give "1|4", tags a and b give "a,b".
// With no item on, the result is empty.
void CGameDataItemSet::GetDefaultText(CUtlString& out) const
{
	out.Set("");
	const char* separator = m_eType == GDVT_FLAGS ? "|" : ",";
	bool first = true;
	for (const CGameDataItem& item : m_Items)
	{
		if (!item.m_bDefault)
			continue;
		if (!first)
			out.Append(separator);
		out.Append(item.m_Value.Get());
		first = false;
	}
}

// Replaces the whole list. A missing or unknown type name gives type -1, as does input that is not
// a table.
void CGameDataItemSet::LoadFromKV3(CKV3TransferLoadContext& context)
{
	KeyValues3* current = context.GetCurrentValue();
	m_Items.RemoveAll();
	if (!current || !current->IsTable())
	{
		m_eType = -1;
		return;
	}
	const char* typeName = gamedatakv3::GetString(*current, "m_eType", nullptr);
	m_eType = typeName ? GameDataVariableTypeFromName(typeName) : -1;
	KeyValues3* items = gamedatakv3::FindMember(*current, "m_Items");
	const int count = items && items->IsArray() ? items->GetArrayElementCount() : 0;
	// One slot per array element is made up front, so an element that is not a table leaves a
	// default item in its place and positions still match the array.
	m_Items.SetCount(count);
	for (int i = 0; i < count; ++i)
	{
		const KeyValues3* element = items->GetArrayElement(i);
		if (!element || !element->IsTable())
			continue;
		CGameDataItem& item = m_Items[i];
		const KeyValues3* value = gamedatakv3::FindMember(*element, "m_iValue");
		item.m_iValue = value ? value->GetInt32() : 0;
		item.m_Value = gamedatakv3::GetString(*element, "m_Value", "");
		item.m_FriendlyName = gamedatakv3::GetString(*element, "m_FriendlyName", "");
		item.m_bDefault = gamedatakv3::GetBool(*element, "m_bDefault", false);
		item.m_bCustom = gamedatakv3::GetBool(*element, "m_bCustom", false);
	}
}
