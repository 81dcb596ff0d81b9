// CMapGameDataNode: keys, class variables, flag bits and tags as the node's editable attributes. The node's own
// attributes answer first; names they do not know are keys.
#include <mapdoclib/entities/mapgamedatanode.h>

#include "../nodes/mapdoclog.h"
#include "gamedatanodeinternal.h"
#include "kv3fgdmetadata.h"

#include <datamodel/dmattribute.h>
#include <gamedata/gamedata.h>
#include <mapdoclib/entities/editgameclassprops.h>
#include <toolattributes/basetoolattr.h>
#include <toolattributes/toolattrinterfaces.h>
#include <mapdoclib/document/mapworldsearches.h>
#include <mapdoclib/nodes/mapworld.h>
#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>
#include <plinth0/splitstring.h>
#include <plinth0/strtools.h>
#include <plinth0/strtools_lower.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace
{
// Presents an entity's keys to the attribute editor under names it can list, read, write and
// describe. Each method asks the base class first, then splits a name such as "spawnflags#2" into
// a key and one choice of it, so that single flags and tags appear as booleans over one stored
// text. Names that are neither go to nested key attributes or to the plain key. GetAttributeNames
// produces the split names that the other methods take apart, so the two sides have to keep the
// same format. Writes to flags, tags and plain keys end in SetKeyValue; nested values are changed
// through their own interface.
constexpr const char kAddCustomTag[] = "ATTR_NAME__ADD_CUSTOM_TAG";

const char* TextOf(const CUtlString& text)
{
	return text.Get() ? text.Get() : "";
}

// "key#suffix" split at the first '#'; false without one.
bool SplitAtHash(const char* name, std::string* key, std::string* suffix)
{
	// "spawnflags#3" gives "spawnflags" and "3", and "a#b#c" gives "a" and "b#c". Without a '#'
	// both outputs are left untouched.
	const char* hash = name ? std::strchr(name, '#') : nullptr;
	if (!hash)
		return false;
	key->assign(name, size_t(hash - name));
	suffix->assign(hash + 1);
	return true;
}

bool IsTagListType(int type)
{
	return type == GDVT_TAG_LIST || type == GDVT_TAG_LIST_DYNAMIC;
}

// Tags of a text: ',' and blanks separate them; empty tags are skipped.
void SplitTags(const char* text, CUtlVector<CUtlString>* out)
{
	std::string tag;
	// The loop also handles the terminating zero, which stores the last tag before it stops: "a,
	// b,,c" gives a, b and c. Tags are appended, so a caller that wants only these has to empty
	// the list first.
	for (const char* p = text ? text : "";; ++p)
	{
		// The cast is needed because std::isspace is undefined for negative values, which a plain
		// char can hold for bytes above 127.
		if (*p == 0 || *p == ',' || std::isspace(static_cast<unsigned char>(*p)))
		{
			if (!tag.empty())
				out->AddToTail(CUtlString(tag.c_str()));
			tag.clear();
			if (*p == 0)
				break;
			continue;
		}
		tag += *p;
	}
}

const CGameDataItem* FindTagItem(const CGameDataVariable* variable, const char* tag)
{
	const CGameDataItemSet* items = variable->GetItemSet();
	for (int i = 0; items && i < items->Count(); ++i)
	{
		if (Z_stricmp_fast(TextOf(items->GetItem(i).m_Value), tag) == 0)
			return &items->GetItem(i);
	}
	return nullptr;
}

// 0 unless the value is a non-empty array of numbers; then 1 when every element is an integer, 2 when one is not.
int NumberArrayKind(const KeyValues3* value)
{
	if (!value || !value->IsArray())
		return 0;
	// The elements are read from a copy, since the caller's value is const.
	KeyValues3 copy = *value;
	const int count = copy.GetArrayElementCount();
	int kind = count > 0 ? 1 : 0;
	// The kind can only move from 1 to 2 or drop to 0: [1, 2.5, 3] gives 2, because a later
	// integer does not turn it back, and [1, "x"] gives 0 and ends the loop. An empty array gives
	// 0, so callers test for it separately.
	for (int i = 0; i < count && kind; ++i)
	{
		const KeyValues3* element = copy.GetArrayElement(i);
		const KV3BasicType_t type = element ? element->GetType() : KV3_TYPE_INVALID;
		if (type == KV3_TYPE_DOUBLE)
			kind = 2;
		else if (type != KV3_TYPE_INT && type != KV3_TYPE_UINT)
			kind = 0;
	}
	return kind;
}

// Every blank-separated word an optionally signed decimal integer.
bool IsIntegerList(const char* text)
{
	const CSplitString words(text, " ");
	for (int i = 0; i < words.Count(); ++i)
	{
		const char* p = words[i];
		if (*p == '-' || *p == '+')
			++p;
		// Rejects a sign without digits. "-5 +3 10" passes, while "1.5" fails at its point.
		if (!*p)
			return false;
		for (; *p; ++p)
		{
			if (*p < '0' || *p > '9')
				return false;
		}
	}
	return true;
}

bool CaseBlindLess(const KeyChoice& a, const KeyChoice& b)
{
	return Z_stricmp_fast(TextOf(a.m_Value), TextOf(b.m_Value)) < 0;
}

// The choice index after '#'; -1 unless the suffix is a plain decimal number.
int FlagIndex(const std::string& suffix)
{
	// Nine digits at most, so the number fits an int32: the largest is 999999999. Signs and blanks
	// are refused by the loop, so "+1" gives -1.
	if (suffix.empty() || suffix.size() > 9)
		return -1;
	for (const char c : suffix)
	{
		if (c < '0' || c > '9')
			return -1;
	}
	return Z_atoi(suffix.c_str());
}
} // namespace

bool StringHasTag(const char* tag, const char* text)
{
	if (!tag || !*tag || !text || !*text)
		return false;
	CUtlVector<CUtlString> tags;
	// The text is split and whole tags are compared, so "red" is not found in "darkred,blue".
	// Letter case does not matter.
	SplitTags(text, &tags);
	for (const CUtlString& candidate : tags)
	{
		if (Z_stricmp_fast(candidate.Get(), tag) == 0)
			return true;
	}
	return false;
}

void CMapGameDataNode::GetKeyTokens(const char* key, CUtlVector<CUtlString>* out) const
{
	out->RemoveAll();
	SplitTags(GetKeyValue(key), out);
}

bool CMapGameDataNode::HasTag(const char* key, const char* tag) const
{
	return key && StringHasTag(tag, GetKeyValue(key));
}

void CMapGameDataNode::RemoveTag(const char* key, const char* tag)
{
	const char* text = GetKeyValue(key);
	// Returns before the write, so that removing a tag from an absent key does not create that
	// key.
	if (!text || !*text)
		return;
	CUtlVector<CUtlString> tags;
	SplitTags(text, &tags);
	std::string joined;
	for (const CUtlString& candidate : tags)
	{
		if (tag && Z_stricmp_fast(candidate.Get(), tag) == 0)
			continue;
		// The text is built anew with single commas: removing b from "a, b c" leaves "a,c". Every
		// occurrence of the tag goes, whatever its letter case.
		joined += (joined.empty() ? "" : ",") + std::string(candidate.Get());
	}
	SetKeyValue(key, joined.c_str());
}

// Existence and names --------------------------------------------------------------------------------------------------

bool CMapGameDataNode::HasAttribute(const char* name)
{
	if (BaseClass::HasAttribute(name))
		return true;
	if (!name)
		return false;
	// The full name is tried as a key before it is cut at '#', since a stored key may contain that
	// character.
	if (FindKeyAttribute(name))
		return true;
	std::string key;
	std::string suffix;
	const std::string cut = SplitAtHash(name, &key, &suffix) ? key : std::string(name);
	// Only the part before '#' is looked up, so the answer says that the class knows the variable,
	// not that the suffix names one of its choices. The setter checks the suffix.
	if (m_pClass && m_pClass->FindVariable(cut.c_str()))
		return true;
	return FindAssetKeyVariable(cut.c_str()) != nullptr;
}

void CMapGameDataNode::GetAttributeNames(uint32 flags, CUtlVector<CUtlString>* out, CMapDoc* doc)
{
	BaseClass::GetAttributeNames(flags, out, doc);
	// With this bit set the caller gets the base class's names only, without any keys.
	if (flags & 2)
		return;
	// Names already listed (exact) and names the class declares (letter case ignored), each looked up once per name.
	std::unordered_set<std::string> listedNames;
	for (const CUtlString& existing : *out)
		listedNames.insert(TextOf(existing));
	const auto add = [out, &listedNames](const char* name) {
		listedNames.insert(name);
		out->AddToTail(CUtlString(name));
	};
	// Listed ahead of the class variables. The name is then in listedNames, so neither of the
	// later passes adds it again.
	if ((m_pClass && m_pClass->FindVariable("targetname")) || FindKeyAttribute("targetname"))
	{
		if (!listedNames.count("targetname"))
			add("targetname");
	}
	std::unordered_set<std::string> declared;
	for (int i = 0; m_pClass && i < m_pClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = m_pClass->GetVariable(i);
		const char* name = variable->GetName();
		// Kept in lower case, so that a stored key "Health" is recognised below as the declared
		// variable "health" and not listed a second time.
		declared.insert(Z_LowerAsciiCopy(name));
		const CGameDataItemSet* items = variable->GetItemSet();
		char buffer[512];
		if (variable->GetType() == GDVT_FLAGS)
		{
			// A flags variable appears as one name per choice, numbered from 0, and not under its
			// own name. The number is the choice's position, not its bit value; FlagIndex reads it
			// back.
			for (int c = 0; items && c < items->Count(); ++c)
			{
				Z_snprintf(buffer, sizeof(buffer), "%s#%i", name, c);
				add(buffer);
			}
		}
		else if (IsTagListType(variable->GetType()))
		{
			for (int c = 0; items && c < items->Count(); ++c)
			{
				Z_snprintf(buffer, sizeof(buffer), "%s#%s", name, TextOf(items->GetItem(c).m_Value));
				add(buffer);
			}
			if (variable->GetType() == GDVT_TAG_LIST_DYNAMIC)
			{
				// This entry stands for a command and not for a tag. SetAttributeValueFromString
				// accepts it without storing anything.
				Z_snprintf(buffer, sizeof(buffer), "%s#%s", name, kAddCustomTag);
				add(buffer);
			}
		}
		else if (!listedNames.count(name))
		{
			add(name);
		}
	}
	for (CDmAttribute* key = FirstKey(); key; key = NextKey(key))
	{
		const char* name = key->GetName();
		// Adds the keys the class does not declare. The class name is left out, and flag or tag
		// keys are skipped through declared although only their split names were listed.
		if (std::strcmp(name, "classname") == 0 || declared.count(Z_LowerAsciiCopy(name)) || listedNames.count(name))
			continue;
		add(name);
	}
}

// Values -----------------------------------------------------------------------------------------------------------------

bool CMapGameDataNode::SetAttributeValueFromString(const char* name, const char* text)
{
	if (BaseClass::HasAttribute(name))
		return BaseClass::SetAttributeValueFromString(name, text);
	if (!name)
		return false;
	std::string key;
	std::string suffix;
	const CGameDataVariable* variable = nullptr;
	if (SplitAtHash(name, &key, &suffix) && m_pClass)
		variable = m_pClass->FindVariable(key.c_str());
	if (variable)
	{
		// An empty text or one that starts with '0' switches the flag or tag off.
		const bool truth = text && *text && text[0] != '0';
		const CGameDataItemSet* items = variable->GetItemSet();
		if (variable->GetType() == GDVT_FLAGS)
		{
			const int index = FlagIndex(suffix);
			if (items && index >= 0 && index < items->Count())
			{
				// The index picks the choice and the choice supplies the bits: if the choice at
				// index 2 has the value 4, "spawnflags#2" set to "1" turns on bit 4.
				SetFlagBits(key.c_str(), items->GetItem(index).m_iValue, truth);
				return true;
			}
			// A suffix that is no choice names no bit of the key: refused rather than stored as a key of that name.
			Log_Warning(GetMapDocLogChannel(), "Entity %s: \"%s\" names no flag of \"%s\"; nothing is set.\n",
				DescribeEntity(this).Get(), name, key.c_str());
			return false;
		}
		if (IsTagListType(variable->GetType()))
		{
			if (suffix == kAddCustomTag)
				return true;
			// A fixed tag list takes only its own tags; a dynamic one takes custom tags too.
			if (variable->GetType() == GDVT_TAG_LIST && !FindTagItem(variable, suffix.c_str()))
			{
				Log_Warning(GetMapDocLogChannel(), "Entity %s: \"%s\" names no tag of \"%s\"; nothing is set.\n",
					DescribeEntity(this).Get(), name, key.c_str());
				return false;
			}
			if (truth)
			{
				const char* current = GetKeyValue(key.c_str());
				if (current && !HasTag(key.c_str(), suffix.c_str()))
				{
					// An empty text takes the tag without a leading comma, so "" and blue give
					// "blue", while "red" and blue give "red,blue". The HasTag test above keeps a
					// tag from being added twice.
					const std::string joined = std::string(current) + (*current ? "," : "") + suffix;
					SetKeyValue(key.c_str(), joined.c_str());
				}
			}
			else
			{
				RemoveTag(key.c_str(), suffix.c_str());
			}
			return true;
		}
	}
	if (IBaseToolAttr* nested = FindNestedKeyAttribute(name))
	{
		if (IToolAttr_Value* value = nested->AsValue())
		{
			value->SetValueFromString(GetToolAttrTableInstance(), text ? text : "", 0);
			return true;
		}
		IToolAttr_KV3* kv3 = nested->AsKV3();
		const HToolAttrTableInstance instance = GetToolAttrTableInstance();
		const KeyValues3* current = kv3 ? kv3->GetKV3(instance) : nullptr;
		// A stored list of numbers decides its own kind, so a list of integers is written as
		// integers whatever the text holds. The text decides only for an empty list, which has no
		// element to go by.
		int kind = NumberArrayKind(current);
		// A list emptied before takes integers again when the text holds only integers, else numbers with fractions.
		if (!kind && current && current->IsArray() && current->GetArrayElementCount() == 0)
			kind = IsIntegerList(text) ? 1 : 2;
		// A kind other than 0 implies that kv3 is not null, because without it there is no current
		// value to examine.
		if (kind)
		{
			// A list of numbers, one per blank-separated word of the text.
			if (KeyValues3* modify = kv3->GetKV3ForModify(instance, 0))
			{
				const int count = CSplitString(text, " ").Count();
				if (kind == 1)
					modify->SetIntArrayFromString(count, text);
				else
					modify->SetFloatArrayFromString(count, text);
			}
			kv3->EndKV3Modify(instance, 0);
			return true;
		}
	}
	// Also reached by a name with '#' whose variable is neither a flags nor a tag type.
	// SetKeyValue creates a missing key.
	SetKeyValue(name, text);
	return true;
}

bool CMapGameDataNode::GetAttributeValueAsString(const char* name, CUtlString* out)
{
	if (BaseClass::HasAttribute(name))
		return BaseClass::GetAttributeValueAsString(name, out);
	*out = "";
	if (!name)
		return false;
	std::string key;
	std::string suffix;
	const CGameDataVariable* variable =
		SplitAtHash(name, &key, &suffix) && m_pClass ? m_pClass->FindVariable(key.c_str()) : nullptr;
	// Flags are read through GetFlagsValue, so an absent key shows the class defaults. Tags are
	// read from the stored text alone. A flag suffix that is no valid index is not refused here
	// but falls through to the nested and plain keys.
	if (variable && variable->GetType() == GDVT_FLAGS)
	{
		const CGameDataItemSet* items = variable->GetItemSet();
		const int index = FlagIndex(suffix);
		if (items && index >= 0 && index < items->Count())
		{
			// A choice may cover several bits and reads "1" only when all of them are set: for the
			// value 6, a key of 4 gives "0". A choice with the value 0 reads "0"; without that
			// test it would look set at all times.
			const int32 bits = items->GetItem(index).m_iValue;
			*out = bits != 0 && (GetFlagsValue(key.c_str()) & bits) == bits ? "1" : "0";
			return true;
		}
	}
	else if (variable && IsTagListType(variable->GetType()))
	{
		*out = HasTag(key.c_str(), suffix.c_str()) ? "1" : "0";
		return true;
	}
	if (IBaseToolAttr* nested = FindNestedKeyAttribute(name))
	{
		if (IToolAttr_Value* value = nested->AsValue())
		{
			value->GetValueAsString(GetToolAttrTableInstance(), out);
			return true;
		}
		IToolAttr_KV3* kv3 = nested->AsKV3();
		const KeyValues3* current = kv3 ? kv3->GetKV3(GetToolAttrTableInstance()) : nullptr;
		// Handled before the number test, because NumberArrayKind gives 0 for an empty array and
		// the name would then be looked up as a plain key.
		if (current && current->IsArray() && current->GetArrayElementCount() == 0)
		{
			*out = "";
			return true;
		}
		if (const int kind = NumberArrayKind(current))
		{
			KeyValues3 copy = *current;
			const int count = copy.GetArrayElementCount();
			if (kind == 1)
				copy.IntArrayToUtlString(count, *out);
			else
				copy.FloatArrayToUtlString(count, *out);
			return true;
		}
	}
	const char* text = GetKeyValue(name);
	if (!text)
		return false;
	*out = text;
	return true;
}

// Descriptions -------------------------------------------------------------------------------------------------------

namespace
{
const CGameDataVariable* HashVariable(const CGameDataClass* gameDataClass, const char* name, std::string* key,
	std::string* suffix)
{
	// Null for a name without '#' and for variables that are neither flags nor tags, which callers
	// then treat under their full name. key and suffix may be filled in even when the result is
	// null.
	if (!gameDataClass || !SplitAtHash(name, key, suffix))
		return nullptr;
	const CGameDataVariable* variable = gameDataClass->FindVariable(key->c_str());
	if (variable && (variable->GetType() == GDVT_FLAGS || IsTagListType(variable->GetType())))
		return variable;
	return nullptr;
}
} // namespace

bool CMapGameDataNode::GetAttributeInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	if (BaseClass::HasAttribute(name))
		return BaseClass::GetAttributeInfo(name, out);
	// Cleared first because the caller may pass in a description used before, and nested types are
	// appended to its value list.
	out->m_nVariableType = -1;
	out->m_ValueList.RemoveAll();
	out->m_EditorParam = "";
	if (!name)
		return false;
	std::string key;
	std::string suffix;
	// A single flag or tag is a yes-or-no value, whatever the type of the variable it belongs to.
	// The suffix is not checked here; GetAttributeEditorInfo does that.
	if (HashVariable(m_pClass, name, &key, &suffix))
	{
		out->m_nVariableType = GDVT_BOOLEAN;
		return true;
	}
	const CGameDataVariable* variable = m_pClass ? m_pClass->FindVariable(name) : nullptr;
	// The class's own declaration wins over one that comes with an asset.
	if (!variable)
		variable = FindAssetKeyVariable(name);
	if (variable)
	{
		const GameDataFullType& type = variable->GetFullType();
		out->m_nVariableType = type.m_eType;
		for (const int32 nested : type.m_NestedTypes)
			out->m_ValueList.AddToTail(nested);
		CBufferString text;
		out->m_EditorParam = variable->GetFullTypeText(text);
		return true;
	}
	if (FindKeyAttribute(name))
	{
		// A key that nothing declares has no type to report, so it is edited as plain text.
		out->m_nVariableType = GDVT_STRING;
		return true;
	}
	return false;
}

bool CMapGameDataNode::GetAttributeEditorInfo(const char* name, MapNodeAttributeDescription_t* out)
{
	if (BaseClass::HasAttribute(name))
		return BaseClass::GetAttributeEditorInfo(name, out);
	if (!name)
		return false;
	if (m_pClass)
	{
		out->m_HelpContextName = m_pClass->GetHelpContextName();
		CUtlString topic;
		// For brightness of the class light the topic is "Attribute.light.brightness". For a split
		// name the '#' and its suffix are part of the topic.
		topic.Format("Attribute.%s.%s", m_pClass->GetName(), name);
		out->m_HelpId = topic;
	}
	std::string key;
	std::string suffix;
	if (const CGameDataVariable* variable = HashVariable(m_pClass, name, &key, &suffix))
	{
		const CGameDataItemSet* items = variable->GetItemSet();
		if (variable->GetType() == GDVT_FLAGS)
		{
			const int index = FlagIndex(suffix);
			if (!items || index < 0 || index >= items->Count())
				return false;
			const CGameDataItem& item = items->GetItem(index);
			const int32 defaults = GetDefaultFlags(key.c_str());
			out->m_nVariableType = GDVT_BOOLEAN;
			out->m_DisplayName = item.m_FriendlyName;
			out->m_Group = key.c_str();
			out->m_bAllowLinking = false;
			out->m_nEditorKind = 0;
			// Only the bits of this choice are compared, so one changed flag does not mark its
			// neighbours as changed: with defaults 5 and a value of 4, the flag 1 differs while
			// the flag 4 is still at its default.
			out->m_bIsDefault = (defaults & item.m_iValue) == (GetFlagsValue(key.c_str()) & item.m_iValue);
			out->m_DefaultText.Format("%i", defaults & item.m_iValue);
			return true;
		}
		const bool custom = suffix == kAddCustomTag;
		const CGameDataItem* item = custom ? nullptr : FindTagItem(variable, suffix.c_str());
		if (!custom && !item)
			return false;
		out->m_nVariableType = GDVT_BOOLEAN;
		out->m_Group = variable->GetLongName();
		out->m_bAllowLinking = true;
		out->m_nEditorKind = 0;
		if (custom)
		{
			out->m_DisplayName = "Add Custom Tag...";
			out->m_DefaultText = "";
			out->m_bIsCommand = true;
			out->m_bIsDefault = true;
			return true;
		}
		CUtlString defaultText;
		GetVariableDefaultText(variable, &defaultText);
		out->m_DisplayName = item->m_FriendlyName;
		out->m_DefaultText = defaultText;
		out->m_bIsDefault = StringHasTag(suffix.c_str(), TextOf(defaultText)) == HasTag(key.c_str(), suffix.c_str());
		return true;
	}

	const CGameDataVariable* variable = m_pClass ? m_pClass->FindVariable(name) : nullptr;
	if (!variable)
		variable = FindAssetKeyVariable(name);
	const char* text = GetKeyValue(name);
	if (!variable && !FindKeyAttribute(name))
		return false;
	// Fills in the type and its text first, as some types further down replace the editor
	// parameter set here.
	GetAttributeInfo(name, out);
	const char* mapVariable = GetVariableNameForKey(name);
	out->m_ConnectedVariable = mapVariable ? mapVariable : "";
	out->m_bIsCustom = variable == nullptr;
	const CEditGameClassProps* props = GetProperties();
	// Marks a key that is not stored as a string. SetKeyValue refuses to write over such a value.
	out->m_bIsTyped = props && props->GetKeyType(name) != AT_STRING;
	if (!variable)
	{
		out->m_bIsDefault = text == nullptr;
		return true;
	}

	const KeyValues3& metadata = variable->GetMetadata();
	const CGameDataItemSet* items = variable->GetItemSet();
	out->m_nChoiceCount = items ? items->Count() : 0;
	out->m_DisplayName = variable->GetLongName();
	out->m_Group = kv3fgd::GetTextOrEmpty(metadata, "group");
	// Linking is allowed unless the metadata says otherwise, so the member's presence is tested
	// before its value is read.
	out->m_bAllowLinking = kv3fgd::FindMember(metadata, "allow_linking") ? kv3fgd::GetBool(metadata, "allow_linking") : true;
	out->m_bImportant = variable->IsImportant();
	out->m_bHidden = variable->IsHidden();
	out->m_nSortPriority = variable->GetSortPriority();
	if (variable->HasMin() || variable->HasMax())
	{
		// 1 stands for both limits, 5 for a minimum only and 6 for a maximum only. An absent limit
		// is stored as 0, so the kind has to be read to tell it from a real 0. The list and
		// suggestion types below replace this value.
		out->m_nEditorKind = variable->HasMinAndMax() ? 1 : (variable->HasMin() ? 5 : 6);
		out->m_nRangeMin = variable->HasMin() ? Z_atoi(variable->GetMin()) : 0;
		out->m_nRangeMax = variable->HasMax() ? Z_atoi(variable->GetMax()) : 0;
		out->m_bRangeFlag = variable->IsBiased();
	}

	// Read-only: the controlling key's value, then the named condition, then the plain flag.
	bool readOnly = false;
	if (const char* controlling = variable->GetEnabledVariable(); controlling && *controlling)
	{
		CUtlString current;
		// Read as an attribute and not as a raw key, so that a single flag such as "spawnflags#0"
		// can control another variable. If the value cannot be read, this test leaves the variable
		// editable.
		if (GetAttributeValueAsString(controlling, &current))
			readOnly = !variable->IsEnabledForValue(TextOf(current));
	}
	if (const char* function = variable->GetEnabledFunction(); !readOnly && function && *function)
		readOnly = !EvaluateKeyCondition(function, &variable->GetEnabledFunctionParams());
	if (!readOnly)
		readOnly = kv3fgd::GetBool(metadata, "readonly");
	out->m_bReadOnly = readOnly;
	if (readOnly && variable->IsHiddenWhenReadOnly())
		out->m_bHidden = true;

	CUtlString defaultText;
	GetVariableDefaultText(variable, &defaultText);
	out->m_DefaultText = defaultText;
	// An absent key is at its default by definition. Booleans are compared by meaning, so "1"
	// equals "true"; other types are compared as text, so "1.0" differs from "1".
	if (!text)
		out->m_bIsDefault = true;
	else if (variable->GetType() == GDVT_BOOLEAN)
		out->m_bIsDefault = Z_StringToBool(text, false) == Z_StringToBool(TextOf(defaultText), false);
	else
		out->m_bIsDefault = Z_stricmp_fast(text, TextOf(defaultText)) == 0;

	const int type = variable->GetType();
	// The types in the first group become lists only when the class gives them choices; a plain
	// integer keeps its range editor. The last three need no declared choices, because
	// GetKeyChoices gathers theirs from elsewhere.
	const bool listType = ((type == GDVT_INTEGER || type == GDVT_CHOICES || type == GDVT_GAMEUNITCLASS ||
							   type == GDVT_GAMEITEMCLASS) &&
							  out->m_nChoiceCount > 0) ||
		type == GDVT_MATERIALGROUP || type == GDVT_ANIMGRAPH_ENUM || type == GDVT_ANIMGRAPH;
	const bool suggestions = type == GDVT_SUGGESTIONS || type == GDVT_SEQUENCE || type == GDVT_PARENTATTACHMENT ||
		type == GDVT_NPC_ABILITY_NAME;
	if (listType)
		out->m_nEditorKind = 2;
	else if (suggestions)
		out->m_nEditorKind = 3;
	else if (type == GDVT_ZDATA_CHOICE)
	{
		CBufferString typeText;
		out->m_EditorParam = variable->GetFullTypeText(typeText);
	}
	else if (type == GDVT_SUBCLASS_CHOICE)
	{
		CBufferString typeText;
		// The entity's class name follows the type text after a '!', and is empty when the node
		// has no class.
		out->m_EditorParam.Format("%s!%s", variable->GetFullTypeText(typeText), m_pClass ? m_pClass->GetName() : "");
	}
	else if (type == GDVT_RESOURCE || type == GDVT_RESOURCE_NAME)
	{
		if (const char* filter = kv3fgd::GetText(metadata, "initial_filter_string"))
			out->m_EditorParam.Format("*initialFilterString=%s", filter);
	}
	return true;
}

// Choices --------------------------------------------------------------------------------------------------------------

bool CMapGameDataNode::GetKeyChoices(const char* name, CUtlVector<KeyChoice>* choices)
{
	const CGameDataVariable* variable = m_pClass && name ? m_pClass->FindVariable(name) : nullptr;
	if (!variable)
		variable = FindAssetKeyVariable(name);
	if (!variable)
		return false;
	const int type = variable->GetType();
	// The sort is stable, so choices whose values differ only in letter case keep the order in
	// which they were gathered. It covers the whole list, including entries the caller passed in.
	const auto sorted = [choices]() { std::stable_sort(choices->begin(), choices->end(), CaseBlindLess); };
	switch (type)
	{
	case GDVT_SEQUENCE:
		// Adds an empty choice, so that the user can select nothing. An empty value compares
		// lowest, which keeps it at the top after the sort.
		choices->AddToTail();
		GetSequenceChoices(choices);
		sorted();
		return true;
	case GDVT_PARENTATTACHMENT:
		choices->AddToTail();
		GetParentAttachmentChoices(choices);
		sorted();
		return true;
	case GDVT_MATERIALGROUP:
		GetMaterialGroupChoices(variable->GetAssociatedKey(), choices);
		return true;
	case GDVT_ANIMGRAPH_ENUM:
		GetAnimGraphParameterChoices(name, choices);
		return true;
	case GDVT_ANIMGRAPH:
		GetAnimGraphChoices(choices);
		return true;
	case GDVT_NPC_ABILITY_NAME:
		GetNPCSubclassChoices(choices);
		break;
	default:
		break;
	}
	if (const CGameDataItemSet* items = variable->GetItemSet())
	{
		// Sets the size of the whole list, and each slot is reset before it is filled, so nothing
		// of an earlier entry in a reused slot remains.
		choices->SetCount(items->Count());
		for (int i = 0; i < items->Count(); ++i)
		{
			const CGameDataItem& item = items->GetItem(i);
			KeyChoice& choice = (*choices)[i];
			choice = KeyChoice();
			choice.m_Value = item.m_Value;
			choice.m_DisplayText = item.m_FriendlyName;
			choice.m_Text4 = item.m_Description;
			choice.m_nValue64 = item.m_nFlagValue;
		}
	}
	return true;
}

bool CMapGameDataNode::GetAttributeChoices(const char* name, CUtlVector<MapNodeAttributeChoice_t>* out)
{
	if (BaseClass::HasAttribute(name))
		return BaseClass::GetAttributeChoices(name, out);
	CUtlVector<KeyChoice> choices;
	if (!GetKeyChoices(name, &choices))
		return false;
	for (const KeyChoice& choice : choices)
	{
		MapNodeAttributeChoice_t& entry = out->Element(out->AddToTail());
		// The entry has fixed-size buffers, so a longer value or label is cut to fit.
		_Z_strncpy(entry.m_szValue, TextOf(choice.m_Value), sizeof(entry.m_szValue));
		_Z_strncpy(entry.m_szLabel, TextOf(choice.m_DisplayText), sizeof(entry.m_szLabel));
	}
	return true;
}

namespace
{
// Both sources are supplied from outside and are not owned here. Each stays null until it is set,
// so every use tests it; whoever sets one has to keep it alive or set null again.
IModelMaterialGroupSource* g_pMaterialGroupSource = nullptr;
INPCSubclassSource* g_pNPCSubclassSource = nullptr;
} // namespace

void SetNPCSubclassSource(INPCSubclassSource* source)
{
	g_pNPCSubclassSource = source;
}

INPCSubclassSource* GetNPCSubclassSource()
{
	return g_pNPCSubclassSource;
}

void SetModelMaterialGroupSource(IModelMaterialGroupSource* source)
{
	g_pMaterialGroupSource = source;
}

void CMapGameDataNode::GetMaterialGroupChoices(const char* modelKey, CUtlVector<KeyChoice>* out)
{
	CUtlVector<CUtlString> groups;
	if (g_pMaterialGroupSource)
	{
		// With a model key, the groups come from the model that key names, provided the path
		// passes IsSafeAssetPath. Without a model key, the node itself is asked. A model key that
		// is unset or refused yields no groups, which leads to the single "default" below.
		const char* model = modelKey && *modelKey ? GetKeyValue(modelKey) : nullptr;
		if (model && IsSafeAssetPath(model, this))
			g_pMaterialGroupSource->GetMaterialGroups(model, &groups);
		else if (!modelKey || !*modelKey)
			g_pMaterialGroupSource->GetMaterialGroupsOfNode(this, &groups);
	}
	for (const CUtlString& group : groups)
	{
		KeyChoice& choice = out->Element(out->AddToTail());
		choice.m_Value = group;
		choice.m_DisplayText = group;
	}
	if (out->IsEmpty())
	{
		KeyChoice& choice = out->Element(out->AddToTail());
		choice.m_Value = "default";
		choice.m_DisplayText = "default";
	}
}

void CMapGameDataNode::GetNPCSubclassChoices(CUtlVector<KeyChoice>* out)
{
	CMapWorld* world = GetWorld();
	if (!world)
		return;
	CUtlVector<CUtlString> names;
	INPCSubclassSource* source = GetNPCSubclassSource();
	CUtlVector<CMapNode*> found;
	const char* npcName = GetKeyValue("m_iszNPC");
	FindEntitiesByName(world, &found, npcName ? npcName : "", 0);
	bool asked = false;
	for (CMapNode* node : found)
	{
		const CMapGameDataNode* npc = dynamic_cast<const CMapGameDataNode*>(node);
		// The search by name can return any kind of node. Only entities whose class is an NPC
		// class are asked for their subclasses.
		if (!npc || !npc->GetClass() || npc->GetClass()->GetClassType() != GDCT_NPCCLASS)
			continue;
		const char* subclass = npc->GetKeyValue("subclass_name");
		// The NPC's own subclass is preferred, and its class name stands in when that key is
		// absent or empty.
		if (source)
			source->AppendSubclassNames(subclass && *subclass ? subclass : npc->GetClassName(), &names);
		asked = true;
	}
	// When no NPC matched the name, the source is asked with an empty name, so the list does not
	// depend on the NPC being in the map already.
	if (!asked && source)
		source->AppendSubclassNames("", &names);
	for (const CUtlString& name : names)
	{
		KeyChoice& choice = out->Element(out->AddToTail());
		choice.m_Value = name;
		choice.m_DisplayText = name;
	}
}

bool CMapGameDataNode::IsAssetSpecificKey(const char* name) const
{
	if (!name || !*name || !m_pClass)
		return false;
	// True when the state of some variable depends on this key, either directly as its enabling
	// variable or through a named condition that uses it. If variable B is enabled by key A, the
	// answer for A is true.
	for (int i = 0; i < m_pClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = m_pClass->GetVariable(i);
		const char* controlling = variable->GetEnabledVariable();
		if (controlling && Z_stricmp_fast(controlling, name) == 0)
			return true;
		const char* function = variable->GetEnabledFunction();
		if (function && *function && KeyConditionUsesKey(function, name))
			return true;
	}
	const CGameDataVariable* variable = m_pClass->FindVariable(name);
	// The remaining case is the key's own declaration: it names a destination for asset-specific
	// keys in its metadata. The presence of the member is enough; its value is not read.
	return variable && kv3fgd::FindMember(variable->GetMetadata(), "asset_specific_keys_destination") != nullptr;
}
