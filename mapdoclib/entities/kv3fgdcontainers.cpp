// The container faces of a game-data attribute: array elements, struct members, map values and the raw value.
#include <mapdoclib/entities/kv3fgdtoolattr.h>

#include <mapdoclib/entities/kv3fgdtoolattrcache.h>

#include "kv3fgdeditcontext.h"
#include "kv3fgdmetadata.h"

#include <gamedata/gamedataclass.h>
#include <gamedata/kv3gamedatatransfer.h>
#include <plinth0/utlsymbol.h>

#include <climits>
#include <cstdio>
#include <cstdlib>

// Made on first use, so an attribute whose members are never asked for carries no cache. This
// attribute owns it and deletes it in its destructor.
CKV3FGDToolAttrCache& CKV3FGDToolAttr::ChildCache()
{
	if (!m_pChildCache)
		m_pChildCache = new CKV3FGDToolAttrCache();
	return *m_pChildCache;
}

CGameDataClass* CKV3FGDToolAttr::GetActualClass(const HToolAttrTableInstance& instance)
{
	// Only a declared variable can have a struct class. The class is resolved from the effective
	// value, so an instance that stores nothing is judged by the default value.
	if (!m_pVariable)
		return nullptr;
	CGameDataClass* structClass = GetStructClass();
	return structClass ? ResolveGameDataClassForKV3(structClass, *GetEffectiveValue(instance), nullptr) : nullptr;
}

// Array face.

int32 CKV3FGDToolAttr::GetCount(const HToolAttrTableInstance& instance)
{
	const KeyValues3* value = GetEffectiveValue(instance);
	return value->IsArray() ? value->GetArrayElementCount() : 0;
}

IBaseToolAttr* CKV3FGDToolAttr::GetElementAttribute(const HToolAttrTableInstance& instance, int32 index)
{
	// Only elements that exist get an attribute: a stray index must neither reach past the array nor make
	// attributes for positions that were never there.
	const KeyValues3* value = GetEffectiveValue(instance);
	const int count = value->IsArray() ? value->GetArrayElementCount() : 0;
	if (index < 0 || index >= count)
		return nullptr;
	// Attributes are made in order up to the index asked for: with one made and index 3 wanted,
	// positions 1, 2 and 3 are added. They stand for positions and not for contents, so inserting,
	// removing or swapping values leaves this list as it is.
	while (m_ElementAttributes.Count() <= index)
	{
		const int position = m_ElementAttributes.Count();
		CKV3FGDToolAttr* element = new CKV3FGDToolAttr(m_pGameData, m_pResolver, 0);
		element->InitElement(this, position);
		// InitElement sets neither depth nor default. Both branches settle the type and depth
		// first, because SetDefaultFromEmptyText below reads them. A declared element is one level
		// deeper in the variable's type; an undeclared one takes its type from the item found at
		// its position.
		if (m_pVariable)
			element->m_nDepth = m_nDepth + 1;
		else
		{
			const KeyValues3* item = const_cast<KeyValues3*>(value)->GetArrayElement(position);
			element->SetOwnTypeFromBasicType(item ? item->GetType() : KV3_TYPE_NULL, KV3_SUBTYPE_UNSPECIFIED);
		}
		element->SetDefaultFromEmptyText();
		m_ElementAttributes.AddToTail(element);
	}
	return m_ElementAttributes[index];
}

IBaseToolAttr* CKV3FGDToolAttr::InsertElement(const HToolAttrTableInstance& instance, int32 index)
{
	// An index equal to the count is allowed and appends.
	if (index < 0 || index > GetCount(instance))
		return nullptr;
	KeyValues3* value = GetValueForModify(instance, 0);
	if (!value)
	{
		// GetValueForModify has already begun a change at the root attribute, even when it answers
		// null. Each path after it must therefore reach NotifyValueChanged, which ends that
		// change; the other writers here follow the same rule.
		NotifyValueChanged(instance, 0);
		return nullptr;
	}
	if (!value->IsArray())
		value->ConvertToType(KV3_TYPE_ARRAY, KV3_SUBTYPE_UNSPECIFIED);
	value->InsertArrayElements(index, 1);
	// The new element gets the value that empty text stands for in the element type, one level
	// below the array's. Without a variable it stays as the insertion made it.
	if (m_pVariable)
		SetKV3FromGameDataText(*value->GetArrayElement(index), OwnerGameData(), *m_pVariable, m_nDepth + 1, "");
	NotifyValueChanged(instance, 0);
	return GetElementAttribute(instance, index);
}

bool CKV3FGDToolAttr::RemoveElements(const HToolAttrTableInstance& instance, int32 index, int32 count)
{
	const int elements = GetCount(instance);
	// The last test subtracts instead of adding index and count, so a huge count cannot overflow.
	// With 5 elements and index 3, the difference is 2 and a count of 3 is refused.
	if (count < 1 || index < 0 || index >= elements || count > elements - index)
		return false;
	KeyValues3* value = GetValueForModify(instance, 0);
	// The length is checked again because GetCount may have measured the default value, while the
	// value to modify is the stored one or a member just created.
	const bool removed = value && value->IsArray() && index + count <= value->GetArrayElementCount();
	if (removed)
		value->RemoveArrayElements(index, count);
	NotifyValueChanged(instance, 0);
	return removed;
}

bool CKV3FGDToolAttr::SwapElements(const HToolAttrTableInstance& instance, int32 a, int32 b)
{
	// A swap out of range changes nothing, and is still announced as a change.
	KeyValues3* value = GetValueForModify(instance, 0);
	bool swapped = false;
	if (value && value->IsArray())
	{
		const int count = value->GetArrayElementCount();
		// Equal positions pass this test and count as a swap.
		if (a >= 0 && a < count && b >= 0 && b < count)
		{
			value->SwapArrayElements(a, b);
			swapped = true;
		}
	}
	NotifyValueChanged(instance, 0);
	return swapped;
}

bool CKV3FGDToolAttr::GetElementChoices(const HToolAttrTableInstance& instance,
	CUtlVector<ToolAttrGenericChoice_t>* out)
{
	// The false keeps out choice lists that come from a named callback; just the variable's own
	// item set can answer here.
	return Choices(&instance, out, false);
}

bool CKV3FGDToolAttr::GetNewElementParams(const HToolAttrTableInstance& instance, KeyValues3* out)
{
	(void)instance;
	const CGameDataClass* structClass = GetStructClass();
	if (!structClass)
		return false;
	// The choices for a new element are the items of the struct's polymorphic variable, that is,
	// the classes it can become. InsertElementFromParams takes one of these entries back and reads
	// its "value".
	const CGameDataVariable* selector = structClass->FindPolymorphicVariable();
	const CGameDataItemSet* choices = selector ? selector->GetItemSet() : nullptr;
	if (!choices || !out)
		return false;
	// An array passed in keeps its entries and the choices are added behind them; anything else is
	// replaced by an empty array.
	if (!out->IsArray())
	{
		out->SetToNull();
		out->SetToEmptyArray();
	}
	for (int i = 0; i < choices->Count(); ++i)
	{
		const CGameDataItem& item = choices->GetItem(i);
		KeyValues3* entry = out->ArrayAddToTail();
		entry->SetToEmptyTable();
		entry->SetMemberString("value", item.m_Value.Get(), KV3_SUBTYPE_STRING);
		entry->SetMemberString("name", item.m_FriendlyName.Get());
		entry->SetMemberString("description", item.m_Description.Get());
	}
	return true;
}

IBaseToolAttr* CKV3FGDToolAttr::InsertElementFromParams(const HToolAttrTableInstance& instance, int32 index,
	const KeyValues3* params)
{
	IBaseToolAttr* element = InsertElement(instance, index);
	if (!element)
		return nullptr;
	// The parameters may be a whole entry from GetNewElementParams or just the class name as a
	// string. Anything else gives an empty class name.
	const KeyValues3* classValue = params && params->IsTable() ? kv3fgd::FindMember(*params, "value") : params;
	const char* className = classValue && classValue->IsString() ? classValue->GetString() : "";
	// The class is written through the element's own table, which is why the element has to be
	// inserted first. The write is a change of its own after the insertion, and without a "_class"
	// attribute the element is still returned, with its class left as inserted.
	const HToolAttrTableInstance sub = element->GetSubTableInstance(instance);
	if (sub.IsValid())
		if (IBaseToolAttr* selector = sub.m_pTable->FindAttribute(sub, "_class"))
			if (IToolAttr_Value* value = selector->AsValue())
				value->SetValueFromString(sub, className, 0);
	return element;
}

int32 CKV3FGDToolAttr::GetElementCreationMode()
{
	return m_pVariable && kv3fgd::GetBool(m_pVariable->GetMetadata(), "owns_polymorphic_data") ? 2 : 0;
}

// Table face.

void CKV3FGDToolAttr::AddClassMembers(CGameDataClass* gameDataClass, bool throughBase, KeyValues3& seen,
	CUtlVector<IBaseToolAttr*>* out)
{
	// GetAttributes runs this for the base class first and then for the actual class, with one
	// shared seen table, so a name listed by the base is not listed twice.
	if (!gameDataClass || !m_pVariable)
		return;
	const bool owns = kv3fgd::GetBool(m_pVariable->GetMetadata(), "owns_polymorphic_data");
	for (int i = 0; i < gameDataClass->GetVariableCount(); ++i)
	{
		CGameDataVariable* variable = gameDataClass->GetVariable(i);
		const KV3MemberName_t name(variable->GetName());
		if (seen.FindMemberNoHint(name))
			continue;
		const bool polymorphic = variable->GetFullType().m_eType == GDVT_POLYMORPHIC_CLASS;
		// A polymorphic variable is listed only when this attribute's variable owns its
		// polymorphic data. In the base pass an ordinary variable also needs the
		// "ShouldPunchThroughPolymorphism" flag; in the actual class's pass it needs nothing more.
		const bool listed =
			(!polymorphic || owns) &&
			(!throughBase || polymorphic || kv3fgd::GetBool(variable->GetMetadata(), "ShouldPunchThroughPolymorphism"));
		if (!listed)
			continue;
		out->AddToTail(ChildCache().FindOrCreateClassMember(gameDataClass, variable, this, m_pResolver, 0));
		// Only listed names are recorded, so a base variable passed over in the first pass can
		// still be listed by the actual class.
		seen.SetMemberBool(name, true);
	}
}

void CKV3FGDToolAttr::GetAttributes(const HToolAttrTableInstance& instance, CUtlVector<IBaseToolAttr*>* out)
{
	CKV3FGDToolAttrCache& cache = ChildCache();
	CGameDataClass* base = GetStructClass();
	const KeyValues3* value = GetEffectiveValue(instance);
	CGameDataClass* actual = base ? ResolveGameDataClassForKV3(base, *value, nullptr) : nullptr;
	// Holds the names already listed. The order is base class, actual class, then the keys of the
	// value that neither pass listed.
	KeyValues3 seen(KV3_TYPE_TABLE);
	if (actual)
	{
		// When the value resolves to the base class itself, the second call alone lists its
		// variables, without the stricter base rules.
		if (actual != base)
			AddClassMembers(base, true, seen, out);
		AddClassMembers(actual, false, seen, out);
	}
	if (!value->IsTable())
		return;
	const int memberCount = value->GetMemberCount();
	for (int m = 0; m < memberCount; ++m)
	{
		const KV3MemberName_t name = value->GetMemberName(m);
		if (seen.FindMemberNoHint(name))
			continue;
		const KeyValues3* member = value->GetMember(m);
		// A key that no class pass listed gets an attribute typed by what the value holds now.
		// Without a struct class all members come through here.
		out->AddToTail(cache.FindOrCreateDynamicMember(
			m_pGameData, name.m_pszText, member->GetType(), member->GetSubType(), this, m_pResolver));
	}
}

void CKV3FGDToolAttr::GetInstanceHelpInfo(const HToolAttrTableInstance& instance, CUtlString* context,
	CUtlString* id)
{
	// Without a class both outputs keep what the caller put in them.
	const CGameDataClass* actual = GetActualClass(instance);
	if (!actual)
		return;
	context->Set(actual->GetHelpContextName());
	id->Format("Element.%s", actual->GetName());
}

bool CKV3FGDToolAttr::GetInstanceDisplayName(const HToolAttrTableInstance& instance, CUtlString* out)
{
	const CGameDataClass* actual = GetActualClass(instance);
	if (!actual)
		return false;
	const char* key = kv3fgd::GetText(actual->GetMetaData(), "element_name_key");
	// This reads the stored value and not the effective one, so an instance without a value is not
	// named after its default and falls through to the class's friendly name.
	const KeyValues3* value = key && *key ? FindValue(instance) : nullptr;
	const KeyValues3* named = value ? kv3fgd::FindMember(*value, key) : nullptr;
	if (named)
	{
		named->ToUtlString(*out);
		// The member's text is itself a key into the optional map of friendly names. A member
		// holding "a" shows as "a", unless the map has a string under "a", which then replaces it.
		if (const KeyValues3* friendly =
				kv3fgd::FindMember(actual->GetMetaData(), "element_name_key_friendly_name_map"))
			if (const char* text = kv3fgd::GetText(*friendly, out->Get()))
				out->Set(text);
		return true;
	}
	if (!actual->HasFriendlyName())
		return false;
	out->Set(actual->m_FriendlyName.Get());
	return true;
}

void CKV3FGDToolAttr::GetInstanceEditContext(const HToolAttrTableInstance& instance,
	CToolEditContextQuery_Base* query)
{
	CGameDataClass* actual = GetActualClass(instance);
	if (!actual)
		return;
	CToolEditContextQuery_String* stringQuery = dynamic_cast<CToolEditContextQuery_String*>(query);
	if (!stringQuery)
		return;
	// Which member provides which context is fixed by the class: it is worked out once and kept in the class's
	// metadata.
	KeyValues3& classMetadata = actual->GetMetaData();
	const KV3MemberName_t lookupName("__CACHED_editcontext_provider_lookup");
	// A table left by an earlier query is used as it stands; variables are scanned only when there
	// is none.
	KeyValues3* lookup = classMetadata.IsTable() ? classMetadata.FindMemberNoHint(lookupName) : nullptr;
	if (!lookup)
	{
		for (int i = 0; i < actual->GetVariableCount(); ++i)
		{
			const CGameDataVariable* variable = actual->GetVariable(i);
			const char* provided = kv3fgd::GetText(variable->GetMetadata(), "MPropertyProvidesEditContextString");
			if (!provided || !*provided)
				continue;
			// The table is made at the first provider, so a class with none keeps its metadata as
			// it was and is scanned again at the next query.
			if (!lookup)
			{
				if (!classMetadata.IsTable())
					classMetadata.SetToEmptyTable();
				lookup = classMetadata.SetMemberEmptyTable(lookupName);
			}
			// Maps the context name to the name of the variable that provides it. The query is
			// answered with that key name, not with the value stored under the key.
			lookup->SetMemberString(KV3MemberName_t(provided), variable->GetName());
		}
	}
	if (!lookup)
		return;
	const char* name = kv3fgd::GetText(*lookup, stringQuery->m_sRequestedContext.Get());
	if (name && *name)
		AnswerEditContextWithKeyName(*stringQuery, name);
}

// KeyValues3 face.

const KeyValues3* CKV3FGDToolAttr::GetKV3(const HToolAttrTableInstance& instance)
{
	// Never null: without a stored value this is the attribute's own default, so it may only be
	// read.
	return GetEffectiveValue(instance);
}

KeyValues3* CKV3FGDToolAttr::GetKV3ForModify(const HToolAttrTableInstance& instance, uint32 flags)
{
	// This begins a change, and EndKV3Modify must follow it even when the answer is null.
	return GetValueForModify(instance, flags);
}

void CKV3FGDToolAttr::EndKV3Modify(const HToolAttrTableInstance& instance, uint32 flags)
{
	NotifyValueChanged(instance, flags);
}

// Map face.

bool CKV3FGDToolAttr::IsIntegerKeyed()
{
	return GetTypeAtDepth() == GDVT_INTMAP;
}

// Brings a key to the one form the map stores. In an integer map "007" becomes "7", "abc" becomes
// "0", and a number beyond 32 bits becomes the nearest limit. The answer may point into buffer, so
// buffer has to live as long as the key is used.
const char* CKV3FGDToolAttr::MapKeyText(const char* key, char (&buffer)[16]) const
{
	if (!key)
		key = "";
	if (GetTypeAtDepth() != GDVT_INTMAP)
		return key;
	const long long number = std::strtoll(key, nullptr, 10);
	// Clamped while still 64 bits wide, since narrowing first would wrap. The longest result,
	// "-2147483648", takes 12 bytes with its end and fits the buffer.
	const int32 clamped = int32(number < INT_MIN ? INT_MIN : number > INT_MAX ? INT_MAX : number);
	std::snprintf(buffer, sizeof(buffer), "%d", clamped);
	return buffer;
}

IBaseToolAttr* CKV3FGDToolAttr::GetValueAttribute(const HToolAttrTableInstance& instance, const char* key,
	bool create)
{
	if (!key)
		return nullptr;
	// With create set, only the attribute is made for a missing key. The value gains the member
	// when AddKey or a write through that attribute puts it there.
	if (!create && !kv3fgd::FindMember(*GetEffectiveValue(instance), key))
		return nullptr;
	return ChildCache().FindOrCreateMapValue(key, this, m_pResolver);
}

void CKV3FGDToolAttr::GetKeys(const HToolAttrTableInstance& instance, CUtlSymbolTable* out)
{
	const KeyValues3* value = GetEffectiveValue(instance);
	if (!value->IsTable())
		return;
	for (int m = 0; m < value->GetMemberCount(); ++m)
		out->AddString(value->GetMemberNameText(m));
}

bool CKV3FGDToolAttr::AddKey(const HToolAttrTableInstance& instance, const char* key)
{
	char buffer[16];
	// The key is normalised before the duplicate test, so in an integer map "07" is refused when
	// "7" is there.
	key = MapKeyText(key, buffer);
	if (kv3fgd::FindMember(*GetEffectiveValue(instance), key))
		return false;
	KeyValues3* value = GetValueForModify(instance, 0);
	if (!value)
	{
		NotifyValueChanged(instance, 0);
		return false;
	}
	if (!value->IsTable())
		value->ConvertToType(KV3_TYPE_TABLE, KV3_SUBTYPE_UNSPECIFIED);
	KeyValues3* member = value->FindOrCreateMember(KV3MemberName_t(key));
	if (m_pVariable)
	{
		// A new map entry starts from the variable's declared default text, read one level below
		// the map's type. A map without a variable leaves the member as it was created.
		CUtlString defaultText;
		m_pVariable->GetDefaultValueString(defaultText);
		SetKV3FromGameDataText(*member, OwnerGameData(), *m_pVariable, m_nDepth + 1, defaultText.Get());
	}
	NotifyValueChanged(instance, 0);
	return true;
}

bool CKV3FGDToolAttr::RemoveKey(const HToolAttrTableInstance& instance, const char* key)
{
	KeyValues3* value = GetValueForModify(instance, 0);
	const bool removed = value && key && value->IsTable() && value->RemoveMemberByName(KV3MemberName_t(key));
	NotifyValueChanged(instance, 0);
	return removed;
}

bool CKV3FGDToolAttr::RenameKey(const HToolAttrTableInstance& instance, const char* oldKey, const char* newKey)
{
	char buffer[16];
	newKey = MapKeyText(newKey, buffer);
	KeyValues3* value = GetValueForModify(instance, 0);
	bool renamed = false;
	// An empty new name is refused. In an integer map MapKeyText has already turned an empty or
	// null name into "0", so there the test passes.
	if (value && oldKey && value->IsTable() && *newKey)
		renamed = value->RenameMember(KV3MemberName_t(oldKey), KV3MemberName_t(newKey)) != nullptr;
	NotifyValueChanged(instance, 0);
	return renamed;
}

bool CKV3FGDToolAttr::GetKeySuggestions(CUtlSymbolTable* out)
{
	const KeyValues3* keys = m_pVariable ? kv3fgd::FindMember(m_pVariable->GetMetadata(), "mapkeys") : nullptr;
	if (!keys)
		return false;
	if (keys->IsArray())
		for (int i = 0; i < keys->GetArrayElementCount(); ++i)
		{
			const KeyValues3* key = const_cast<KeyValues3*>(keys)->GetArrayElement(i);
			// Entries that are not strings are passed over.
			if (key && key->IsString())
				out->AddString(key->GetString());
		}
	// False can mean that there is no key list or that the list is only a suggestion; in the
	// second case out has still been filled.
	return !kv3fgd::GetBool(m_pVariable->GetMetadata(), "mapkeys_is_suggestion");
}
