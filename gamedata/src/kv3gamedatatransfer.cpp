/*
 * Converts KeyValues3 values to and from text, types them, fills in defaults and strips defaults,
 * with each game data variable's type at a given array depth choosing the treatment. Imprinting
 * picks a table's real class, then types the members that are present and copies defaults for
 * those that are absent. Stripping first collects nested tables with their classes, outer before
 * inner, then removes default members in reverse order. Cleaning drops undeclared members from
 * tables that name a known class and imprints them, deepest first. The outermost of these three
 * operations on a thread owns a cache of member tokens that nested calls share.
 */
#include <gamedata/kv3gamedatatransfer.h>

#include <gamedata/gamedata.h>
#include <gamedata/toolattrhost.h>

#include "gamedatakv3util.h"

#include <plinth0/splitstring.h>
#include <plinth0/strtools_parse.h>

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace
{
// Not owned. While it is null, names held by linked class variables are looked up untranslated.
IGameDataLinkedClassService* g_pLinkedClassService = nullptr;

// The member tokens of each class's variable names, made once per class while one operation runs over a tree:
// every table of a class is looked up by the same names.
class CVariableTokens
{
public:
	const std::vector<uint32>& Of(const CGameDataClass* gameDataClass)
	{
		// A new entry starts empty, so a class with 3 variables fails the count test (0 against 3)
		// and is filled here. Only a changed count causes a rebuild, so variables must not be
		// renamed or reordered while the cache lives.
		std::vector<uint32>& tokens = m_Tokens[gameDataClass];
		if (tokens.size() != size_t(gameDataClass->GetVariableCount()))
		{
			tokens.clear();
			for (int i = 0; i < gameDataClass->GetVariableCount(); ++i)
				tokens.push_back(KV3MemberToken(gameDataClass->GetVariable(i)->GetName()));
		}
		return tokens;
	}

	// Whether the class has a variable of the member's name (ignoring case).
	bool Declares(const CGameDataClass* gameDataClass, const KV3MemberName_t& member)
	{
		const std::vector<uint32>& tokens = Of(gameDataClass);
		// Tokens are compared first because that is cheap. The text must match as well, since two
		// different names can share one token.
		for (size_t i = 0; i < tokens.size(); ++i)
			if (tokens[i] == member.m_nToken &&
				gameDataClass->GetVariable(int(i))->m_Name.IsEqual_FastCaseInsensitive(member.m_pszText))
				return true;
		return false;
	}

private:
	// Keyed by class address, so the classes must outlive the operation that owns the cache.
	std::unordered_map<const CGameDataClass*, std::vector<uint32>> m_Tokens;
};

// The cache of the outermost operation running on this thread.
thread_local CVariableTokens* t_pVariableTokens = nullptr;

// The first scope on a thread publishes its own cache, and scopes opened inside it find the
// pointer set and leave it alone. Each destructor restores what its constructor saw, so the
// pointer is null again once the outermost scope ends. Scopes must therefore end in reverse order,
// as locals do.
class CVariableTokenScope
{
public:
	CVariableTokenScope() : m_pPrevious(t_pVariableTokens)
	{
		if (!t_pVariableTokens)
			t_pVariableTokens = &m_Tokens;
	}
	~CVariableTokenScope() { t_pVariableTokens = m_pPrevious; }
	// A copy would restore the thread pointer a second time, and the pointer may refer to a member
	// of the original object.
	CVariableTokenScope(const CVariableTokenScope&) = delete;
	CVariableTokenScope& operator=(const CVariableTokenScope&) = delete;
	CVariableTokens& Tokens() { return *t_pVariableTokens; }

private:
	CVariableTokens m_Tokens;
	CVariableTokens* m_pPrevious;
};

// The member name of variable i of a class, its token from the running operation's cache.
KV3MemberName_t VariableMemberName(const CGameDataClass* gameDataClass, int i)
{
	const char* name = gameDataClass->GetVariable(i)->GetName();
	// No scope is open when, for example, IsValueAtGameDataDefault is called directly. The member
	// name is then made from the text alone.
	if (!t_pVariableTokens)
		return KV3MemberName_t(name);
	return KV3MemberName_t(t_pVariableTokens->Of(gameDataClass)[size_t(i)], -1, name);
}

KeyValues3* FindVariableMember(KeyValues3& table, const CGameDataClass* gameDataClass, int i)
{
	return table.IsTable() ? table.FindMemberNoHint(VariableMemberName(gameDataClass, i), nullptr) : nullptr;
}

KeyValues3& Mutable(const KeyValues3& value)
{
	// Reads of arrays expand typed arrays in place; the values stay equal.
	return const_cast<KeyValues3&>(value);
}

// The class named by a kv3 variable's "ParticleCompileBinaryIdenticalHack_underlying_struct".
CGameDataClass* UnderlyingStructClass(const GameData* gameData, const CGameDataVariable& variable)
{
	const char* name =
		gamedatakv3::GetString(variable.GetMetadata(), "ParticleCompileBinaryIdenticalHack_underlying_struct", "");
	return gameData && *name ? gameData->FindClass(name) : nullptr;
}

CGameDataClass* StructClass(const GameData* gameData, const CGameDataVariable& variable)
{
	return gameData ? gameData->FindClass(variable.GetFullType().m_Data.Get()) : nullptr;
}

void AppendNumbers(const KeyValues3& value, int count, CUtlString& out)
{
	float numbers[4] = {};
	Mutable(value).GetFloatArray(count, numbers);
	char text[64];
	out.Set("");
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(text, sizeof(text), i ? " %g" : "%g", double(numbers[i]));
		out.Append(text);
	}
}

void AppendIntegers(const KeyValues3& value, int count, CUtlString& out)
{
	int32 numbers[4] = {};
	Mutable(value).GetIntArray(count, numbers);
	char text[32];
	out.Set("");
	for (int i = 0; i < count; ++i)
	{
		std::snprintf(text, sizeof(text), i ? " %d" : "%d", numbers[i]);
		out.Append(text);
	}
}

// An array of exactly count doubles; a value that is no array starts over as an empty one.
void ConvertToDoubleArray(KeyValues3& value, int count)
{
	if (!value.IsArray())
	{
		value.SetToNull();
		value.SetToEmptyArray();
	}
	value.SetArrayElementCount(count);
	for (int i = 0; i < count; ++i)
		if (KeyValues3* element = value.GetArrayElement(i))
			element->ConvertToType(KV3_TYPE_DOUBLE, KV3_SUBTYPE_UNSPECIFIED);
}

// Returns the name of the member that holds a table's real class, or null if the class is not
// polymorphic. A polymorphic variable takes precedence over the "is_polymorphic" flag, and only
// such a variable can set linked.
const char* PolymorphicKey(const CGameDataClass* gameDataClass, bool* linked)
{
	*linked = false;
	if (const CGameDataVariable* variable = gameDataClass->FindPolymorphicVariable())
	{
		*linked = gamedatakv3::GetBool(variable->GetMetadata(), "LinkedEntityClass", false);
		return variable->GetName();
	}
	if (gamedatakv3::GetBool(gameDataClass->GetMetaData(), "is_polymorphic", false))
		return "_class";
	return nullptr;
}

// Pairs of (table, class) collected for stripping; a few live on the stack before the heap is used.
struct StripPair_t
{
	KeyValues3* m_pTable;
	CGameDataClass* m_pClass;
};

// Declared ahead because AddStripPair and CollectForStripping call each other.
void CollectForStripping(CUtlVectorFixedGrowable<StripPair_t, 64>& pairs, KeyValues3& value,
	const CGameDataVariable& variable, const GameData* gameData, int depth);

void AddStripPair(CUtlVectorFixedGrowable<StripPair_t, 64>& pairs, KeyValues3& table, CGameDataClass* gameDataClass)
{
	if (!gameDataClass || gamedatakv3::GetBool(gameDataClass->GetMetaData(), "SkipRemoveKeysInKV3AtFGDDefault", false))
		return;
	// The table is added before its members are visited, so an outer table always has a lower
	// index than the tables inside it. RemoveKeysInKV3AtGameDataDefault depends on this order. A
	// null class or the skip flag above ends the whole branch, nested tables included.
	pairs.AddToTail({&table, gameDataClass});
	for (int i = 0; i < gameDataClass->GetVariableCount(); ++i)
		if (KeyValues3* member = FindVariableMember(table, gameDataClass, i))
			CollectForStripping(pairs, *member, *gameDataClass->GetVariable(i), gameDataClass->GetGameData(), 0);
}

// Depth selects a level of the variable's type, not of the table tree. For an array of structs,
// depth 0 is the array and its elements are visited with depth 1, where the type is the struct.
// Members of a struct start again at 0.
void CollectForStripping(CUtlVectorFixedGrowable<StripPair_t, 64>& pairs, KeyValues3& value,
	const CGameDataVariable& variable, const GameData* gameData, int depth)
{
	switch (GetGameDataVariableTypeAtDepth(variable, depth))
	{
	case GDVT_KV3:
		if (CGameDataClass* underlying = UnderlyingStructClass(gameData, variable))
			AddStripPair(pairs, value, underlying);
		break;
	case GDVT_ARRAY:
	{
		const int count = value.IsArray() ? value.GetArrayElementCount() : 0;
		for (int i = 0; i < count; ++i)
			if (KeyValues3* element = value.GetArrayElement(i))
				CollectForStripping(pairs, *element, variable, gameData, depth + 1);
		break;
	}
	case GDVT_STRUCT:
		if (CGameDataClass* structClass = StructClass(gameData, variable))
			AddStripPair(pairs, value, ResolveGameDataClassForKV3(structClass, value, nullptr));
		break;
	default:
		break;
	}
}
} // namespace

// Stores the bare pointer, so the service must stay alive until it is replaced. Null turns
// translation off.
void SetGameDataLinkedClassService(IGameDataLinkedClassService* service)
{
	g_pLinkedClassService = service;
}

int32 GetGameDataVariableTypeAtDepth(const CGameDataVariable& variable, int depth)
{
	return variable.GetTypeAt(depth);
}

// Writes the form that SetKV3FromGameDataText reads back, with several numbers separated by
// spaces. IsValueAtGameDataDefault relies on the two agreeing.
void GameDataValueToText(const KeyValues3& value, const CGameDataVariable& variable, int depth, CUtlString& out)
{
	switch (GetGameDataVariableTypeAtDepth(variable, depth))
	{
	case GDVT_ANGLE:
	case GDVT_VECTOR:
	case GDVT_VECLINE:
	case GDVT_WORLD_POINT:
	case GDVT_LOCAL_POINT:
		AppendNumbers(value, 3, out);
		return;
	case GDVT_VECTOR2D:
		AppendNumbers(value, 2, out);
		return;
	case GDVT_VECTOR4D:
		AppendNumbers(value, 4, out);
		return;
	case GDVT_INTEGER:
	case GDVT_INTCHOICES:
		out.Format("%lld", static_cast<long long>(value.GetInt()));
		return;
	case GDVT_COLOR255:
		AppendIntegers(value, 3, out);
		return;
	case GDVT_COLOR255ALPHA:
		// A colour that does not have exactly four elements is written as opaque, so 10, 20, 30
		// becomes "10 20 30 255".
		if (value.IsArray() && Mutable(value).GetArrayElementCount() == 4)
			AppendIntegers(value, 4, out);
		else
		{
			AppendIntegers(value, 3, out);
			out.Append(" 255");
		}
		return;
	case GDVT_FLOAT:
	{
		char text[64];
		std::snprintf(text, sizeof(text), "%g", value.GetDouble());
		out.Set(text);
		return;
	}
	case GDVT_BOOLEAN:
		out.Set(value.GetBool() ? "true" : "false");
		return;
	case GDVT_RESOURCE:
	case GDVT_RESOURCE_NAME:
		out.Set(value.IsString() ? value.GetString() : "");
		return;
	case GDVT_TAG_LIST:
	case GDVT_TAG_LIST_DYNAMIC:
	case GDVT_NODE_ID_LIST:
		out.Set("");
		return;
	// Unlike the list types above, these leave out as the caller passed it.
	case GDVT_AXIS:
	case GDVT_LOCALAXIS:
		return;
	default:
		value.ToUtlString(out);
		return;
	}
}

// Sets a value from text by the variable's type. Arrays, structs and maps ignore the text and
// become empty containers, and the axis and list types leave the value unchanged.
void SetKV3FromGameDataText(KeyValues3& value, const GameData* gameData, const CGameDataVariable& variable, int depth,
	const char* text)
{
	if (!text)
		text = "";
	switch (GetGameDataVariableTypeAtDepth(variable, depth))
	{
	case GDVT_ANGLE:
	case GDVT_VECTOR:
	case GDVT_VECLINE:
	case GDVT_WORLD_POINT:
	case GDVT_LOCAL_POINT:
		value.SetFloatArrayFromString(3, text);
		return;
	case GDVT_VECTOR2D:
		value.SetFloatArrayFromString(2, text);
		return;
	case GDVT_VECTOR4D:
		value.SetFloatArrayFromString(4, text);
		return;
	case GDVT_TARGET_DESTINATION:
	case GDVT_TARGET_SOURCE:
		value.SetString(text, KV3_SUBTYPE_ENTITY_NAME);
		return;
	case GDVT_SOUND:
		value.SetString(text, KV3_SUBTYPE_SOUNDEVENT);
		return;
	case GDVT_RESOURCE:
		value.SetString(text, KV3_SUBTYPE_RESOURCE);
		return;
	case GDVT_RESOURCE_NAME:
		value.SetString(text, KV3_SUBTYPE_RESOURCE_NAME);
		return;
	case GDVT_LUMIRA_IMAGE:
		value.SetString(text, KV3_SUBTYPE_LUMIRA);
		return;
	case GDVT_INTEGER:
	case GDVT_INTCHOICES:
		if (value.IsString())
			value.SetToNull();
		value.SetIntFromString(text);
		return;
	case GDVT_COLOR255:
		value.SetIntArrayFromString(3, text);
		return;
	case GDVT_COLOR255ALPHA:
		value.SetIntArrayFromString(4, text);
		return;
	case GDVT_FLOAT:
		value.SetDoubleFromString(text);
		return;
	case GDVT_BOOLEAN:
		// The text form written above is "true"/"false": the words must read back, or a round trip stores false.
		value.SetBoolFromString(text, PARSE_REPORT_ERRORS | PARSE_REPORT_VALUE_LOSS | PARSE_BOOL_WORDS);
		return;
	case GDVT_KV3:
		// A space alone decides the form: "1 0 0" becomes an array of three doubles, while "abc"
		// or "1" is kept as a string.
		if (std::strchr(text, ' '))
		{
			const CSplitString pieces(text, " ");
			value.SetToNull();
			value.SetToEmptyArray();
			value.SetArrayElementCount(pieces.Count());
			for (int i = 0; i < pieces.Count(); ++i)
				value.GetArrayElement(i)->SetDoubleFromString(pieces[i]);
		}
		else
			value.SetString(text, KV3_SUBTYPE_STRING);
		return;
	case GDVT_ARRAY:
		value.SetToNull();
		value.SetToEmptyArray();
		return;
	case GDVT_STRUCT:
	{
		value.SetToNull();
		value.SetToEmptyTable();
		const CGameDataClass* structClass = StructClass(gameData, variable);
		// The subtype marks the empty table as an embedded subclass. If the struct's class is not
		// found, a plain table remains.
		if (structClass && gamedatakv3::GetBool(structClass->GetMetaData(), "IsEmbeddedSubClass", false))
			value.ConvertToType(KV3_TYPE_TABLE, KV3_SUBTYPE_SUBCLASS);
		return;
	}
	case GDVT_STRINGMAP:
	case GDVT_INTMAP:
		value.SetToNull();
		value.SetToEmptyTable();
		return;
	case GDVT_AXIS:
	case GDVT_LOCALAXIS:
	case GDVT_TAG_LIST:
	case GDVT_TAG_LIST_DYNAMIC:
	case GDVT_NODE_ID_LIST:
		return;
	default:
		value.SetString(text, KV3_SUBTYPE_STRING);
		return;
	}
}

// A true answer lets RemoveKeysInKV3AtGameDataDefault delete the member, so a struct whose class
// is unknown answers false and is kept.
bool IsValueAtGameDataDefault(const GameData* gameData, const KeyValues3& value, const CGameDataVariable& variable,
	int depth)
{
	const int32 type = GetGameDataVariableTypeAtDepth(variable, depth);
	switch (type)
	{
	case GDVT_STRUCT:
	{
		const CGameDataClass* structClass = StructClass(gameData, variable);
		if (!structClass)
			return false;
		// Counts members that match a variable and are at its default. The table is at default
		// only if that covers all of its members: with three members of which two match, 2 differs
		// from 3 and the undeclared key keeps the table. An empty table gives 0 against 0 and is
		// at default.
		int present = 0;
		for (int i = 0; i < structClass->GetVariableCount(); ++i)
		{
			const CGameDataVariable* member = structClass->GetVariable(i);
			const KeyValues3* memberValue = FindVariableMember(Mutable(value), structClass, i);
			if (!memberValue)
				continue;
			if (!IsValueAtGameDataDefault(gameData, *memberValue, *member, 0))
				return false;
			++present;
		}
		return present == (value.IsTable() ? value.GetMemberCount() : 0);
	}
	// An empty array is at default whatever default the variable declares, and so is a value that
	// is no array.
	case GDVT_ARRAY:
		return !value.IsArray() || Mutable(value).GetArrayElementCount() == 0;
	case GDVT_COLOR255:
	case GDVT_COLOR255ALPHA:
		return Mutable(variable.GetDefaultKV3()).GetColor().GetRawColor() == Mutable(value).GetColor().GetRawColor();
	case GDVT_KV3:
		if (const CGameDataClass* underlying = UnderlyingStructClass(gameData, variable))
		{
			const char* testName = gamedatakv3::GetString(underlying->GetMetaData(), "KV3DefaultTestFnName", "");
			// The class may name its own comparison, which receives the default first and the
			// value second. If no function is registered under that name, the general comparison
			// below decides.
			if (*testName)
			{
				const ToolAttrDefaultTestFn_t& test = FindDefaultTestFunction(testName);
				if (test)
					return test(variable.GetDefaultKV3(), value);
			}
		}
		break;
	default:
		break;
	}
	if (!variable.IsUsingLegacyDefault())
		return variable.GetDefaultKV3().IsEqual(value);
	CUtlString defaultText;
	variable.GetDefaultValueString(defaultText);
	// A legacy default exists as text. A string value must equal that text exactly.
	if (value.IsString())
		return std::strcmp(value.GetString(), defaultText.Get()) == 0;
	// Other values are written as text and parsed again, and the default text is parsed by the
	// same rules, so both sides have the same type and rounding. For a float with the default
	// "1.0", a value of 1.0000001 is written as "1" and counts as equal.
	KeyValues3 parsedDefault;
	SetKV3FromGameDataText(parsedDefault, gameData, variable, depth, defaultText.Get());
	CUtlString valueText;
	GameDataValueToText(value, variable, depth, valueText);
	KeyValues3 parsedValue;
	SetKV3FromGameDataText(parsedValue, gameData, variable, depth, valueText.Get());
	return parsedDefault.IsEqual(parsedValue);
}

// Floats are judged by number, with types that hold no number counted as zero. Outside floats and
// arrays, only a string with text in it counts as content.
bool IsValueZeroOrEmpty(const GameData*, const KeyValues3& value, const CGameDataVariable& variable, int depth)
{
	switch (GetGameDataVariableTypeAtDepth(variable, depth))
	{
	case GDVT_FLOAT:
		switch (value.GetType())
		{
		case KV3_TYPE_BOOL:
		case KV3_TYPE_INT:
		case KV3_TYPE_UINT:
		case KV3_TYPE_DOUBLE:
		case KV3_TYPE_STRING:
			return value.GetDouble() == 0.0;
		default:
			return true;
		}
	case GDVT_ARRAY:
		return !value.IsArray() || Mutable(value).GetArrayElementCount() == 0;
	default:
		return !value.IsString() || *value.GetString() == 0;
	}
}

// Falls back to the given class whenever the table names none, the translation fails or the name
// is unknown, so the result is null only if the argument was. The polymorphic flag tells whether
// the class has a naming key at all, even when the fallback is used.
CGameDataClass* ResolveGameDataClassForKV3(CGameDataClass* gameDataClass, const KeyValues3& table, bool* polymorphic)
{
	bool local = false;
	bool& isPolymorphic = polymorphic ? *polymorphic : local;
	isPolymorphic = false;
	if (!gameDataClass)
		return nullptr;
	bool linked = false;
	const char* key = PolymorphicKey(gameDataClass, &linked);
	if (!key)
		return gameDataClass;
	isPolymorphic = true;
	const char* name = gamedatakv3::GetString(table, key, "");
	if (!name || !*name)
		return gameDataClass;
	if (linked && g_pLinkedClassService)
	{
		name = g_pLinkedClassService->TranslateLinkedClassName(name);
		if (!name)
			return gameDataClass;
	}
	CGameDataClass* real = *name && gameDataClass->GetGameData() ? gameDataClass->GetGameData()->FindClass(name) : nullptr;
	return real ? real : gameDataClass;
}

void ImprintGameDataClassOnKV3(KeyValues3& table, CGameDataClass* gameDataClass)
{
	CVariableTokenScope scope;
	if (!gameDataClass || gamedatakv3::GetBool(gameDataClass->GetMetaData(), "SkipImprintFGDClassOnKV3", false))
		return;
	bool polymorphic = false;
	CGameDataClass* real = ResolveGameDataClassForKV3(gameDataClass, table, &polymorphic);
	// A polymorphic table needs "_class" so that its real class can be found again, and a name
	// already there is not overwritten. For other classes the key is removed, so code that needs
	// it must read it before imprinting.
	if (polymorphic)
	{
		if (!gamedatakv3::FindMember(table, "_class"))
			table.SetMemberString("_class", real->GetName(), KV3_SUBTYPE_STRING);
	}
	else if (table.IsTable())
		table.RemoveMemberByName("_class");

	const GameData* gameData = gameDataClass->GetGameData();
	for (int i = 0; i < real->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = real->GetVariable(i);
		// Only members that were already present are descended into, and copied defaults are not
		// visited again. The recursion is therefore bounded by the data, and a class that contains
		// itself does not expand forever.
		if (KeyValues3* member = FindVariableMember(table, real, i))
			ApplyGameDataTypeToKV3(*member, gameData, *variable, 0);
		else
			table.FindOrCreateMember(VariableMemberName(real, i))->CopyFrom(variable->GetDefaultKV3());
	}
}

// Converts in place and recurses through arrays, and through ImprintGameDataClassOnKV3 for structs
// and typed kv3 variables. Types without a case of their own, colours among them, are left as they
// are.
void ApplyGameDataTypeToKV3(KeyValues3& value, const GameData* gameData, const CGameDataVariable& variable, int depth)
{
	switch (GetGameDataVariableTypeAtDepth(variable, depth))
	{
	case GDVT_ANGLE:
	case GDVT_VECTOR:
		ConvertToDoubleArray(value, 3);
		return;
	case GDVT_VECTOR2D:
		ConvertToDoubleArray(value, 2);
		return;
	case GDVT_VECTOR4D:
		ConvertToDoubleArray(value, 4);
		return;
	case GDVT_INTEGER:
		value.ConvertToType(KV3_TYPE_INT, KV3_SUBTYPE_UNSPECIFIED);
		return;
	case GDVT_STRING:
	case GDVT_CHOICES:
	case GDVT_FLAGCHOICES:
		value.ConvertToType(KV3_TYPE_STRING, KV3_SUBTYPE_UNSPECIFIED);
		return;
	case GDVT_FLOAT:
		value.ConvertToType(KV3_TYPE_DOUBLE, KV3_SUBTYPE_UNSPECIFIED);
		return;
	case GDVT_BOOLEAN:
		value.ConvertToType(KV3_TYPE_BOOL, KV3_SUBTYPE_UNSPECIFIED);
		return;
	// Only the subtype changes here, as the value keeps whatever type it has.
	case GDVT_RESOURCE:
		value.ConvertToType(value.GetType(), KV3_SUBTYPE_RESOURCE);
		return;
	case GDVT_RESOURCE_NAME:
		value.ConvertToType(value.GetType(), KV3_SUBTYPE_RESOURCE_NAME);
		return;
	case GDVT_KV3:
		if (CGameDataClass* underlying = UnderlyingStructClass(gameData, variable))
			ImprintGameDataClassOnKV3(value, underlying);
		return;
	case GDVT_ARRAY:
	{
		// A value that is no array is discarded, not wrapped as the first element.
		if (!value.IsArray())
		{
			value.SetToNull();
			value.SetToEmptyArray();
		}
		const int count = value.GetArrayElementCount();
		for (int i = 0; i < count; ++i)
			if (KeyValues3* element = value.GetArrayElement(i))
				ApplyGameDataTypeToKV3(*element, gameData, variable, depth + 1);
		return;
	}
	case GDVT_STRUCT:
		value.ConvertToType(KV3_TYPE_TABLE, KV3_SUBTYPE_UNSPECIFIED);
		if (CGameDataClass* structClass = StructClass(gameData, variable))
			ImprintGameDataClassOnKV3(value, structClass);
		return;
	default:
		return;
	}
}

// Adds absent members only. Present ones are neither converted nor descended into, and the class
// is used as given without looking for a more specific one in the table.
void ImprintGameDataDefaults(KeyValues3& table, const CGameDataClass* gameDataClass, bool skipEmptyDefaults)
{
	if (!gameDataClass)
		return;
	for (int i = 0; i < gameDataClass->GetVariableCount(); ++i)
	{
		const CGameDataVariable* variable = gameDataClass->GetVariable(i);
		if (gamedatakv3::FindMember(table, variable->GetName()))
			continue;
		if (variable->IsUsingLegacyDefault())
		{
			// The legacy text is parsed by the variable's type, so "1 2 3" on a vector variable
			// becomes an array of three numbers.
			CUtlString text;
			variable->GetDefaultValueString(text);
			if (skipEmptyDefaults && text.IsEmpty())
				continue;
			KeyValues3* member = table.FindOrCreateMember(KV3MemberName_t(variable->GetName()));
			SetKV3FromGameDataText(*member, gameDataClass->GetGameData(), *variable, 0, text.Get());
		}
		else
		{
			if (skipEmptyDefaults && variable->GetDefaultKV3().IsNull())
				continue;
			table.FindOrCreateMember(KV3MemberName_t(variable->GetName()))->CopyFrom(variable->GetDefaultKV3());
		}
	}
}

void CleanKV3ByGameData(KeyValues3& root, const GameData* gameData)
{
	CVariableTokenScope scope;
	struct Recorded_t
	{
		KeyValues3* m_pTable;
		int m_nDepth;
		bool m_bHandled;
	};
	// Holds bare pointers into the tree, so a table must be handled before the one that contains
	// it is changed.
	CUtlVectorFixedGrowable<Recorded_t, 64> tables;
	int deepest = 0;
	struct Walker
	{
		static void Visit(KeyValues3& value, int depth, CUtlVectorFixedGrowable<Recorded_t, 64>& tables, int& deepest)
		{
			if (value.IsTable())
			{
				tables.AddToTail({&value, depth, false});
				if (depth > deepest)
					deepest = depth;
				for (int i = 0; i < value.GetMemberCount(); ++i)
					Visit(*value.GetMember(i), depth + 1, tables, deepest);
			}
			else if (value.IsArray())
			{
				for (int i = 0; i < value.GetArrayElementCount(); ++i)
					if (KeyValues3* element = value.GetArrayElement(i))
						Visit(*element, depth + 1, tables, deepest);
			}
		}
	};
	Walker::Visit(root, 1, tables, deepest);
	if (!gameData)
		return;
	CVariableTokens& variableTokens = scope.Tokens();
	// Deepest tables go first for two reasons. Removing a member of an outer table could destroy
	// an inner one still waiting in the list, and imprinting the outer table can strip the
	// "_class" that the inner one is looked up by. Array elements add a level too, so tables in an
	// array directly under the root have depth 3 and the pass for 2 may handle none.
	for (int depth = deepest; depth >= 1; --depth)
	{
		for (Recorded_t& recorded : tables)
		{
			if (recorded.m_bHandled || recorded.m_nDepth < depth)
				continue;
			recorded.m_bHandled = true;
			KeyValues3& table = *recorded.m_pTable;
			// Tables without a known "_class" are skipped here, but imprinting the table around
			// them can still type them as struct members.
			CGameDataClass* gameDataClass = gameData->FindClass(gamedatakv3::GetString(table, "_class", ""));
			if (!gameDataClass)
				continue;
			// Runs backwards because a removal shifts the members after it. "_class" is spared so
			// that imprinting decides whether it stays.
			for (int i = table.GetMemberCount() - 1; i >= 0; --i)
			{
				const KV3MemberName_t name = table.GetMemberName(i);
				if (std::strcmp(name.m_pszText, "_class") != 0 && !variableTokens.Declares(gameDataClass, name))
					table.RemoveMemberAt(i);
			}
			ImprintGameDataClassOnKV3(table, gameDataClass);
		}
	}
}

void RemoveKeysInKV3AtGameDataDefault(KeyValues3& table, CGameDataClass* gameDataClass)
{
	CVariableTokenScope scope;
	if (!gameDataClass || gamedatakv3::GetBool(gameDataClass->GetMetaData(), "SkipRemoveKeysInKV3AtFGDDefault", false))
		return;
	CUtlVectorFixedGrowable<StripPair_t, 64> pairs;
	AddStripPair(pairs, table, gameDataClass);
	// Inner tables are stripped before the tables that hold them. A struct left empty by its own
	// pass then counts as default and is removed too, and no pointer later in the list is used
	// after its table is gone. A struct that still has an undeclared "_class" member stays.
	for (int p = pairs.Count() - 1; p >= 0; --p)
	{
		KeyValues3& current = *pairs[p].m_pTable;
		CGameDataClass* resolved = ResolveGameDataClassForKV3(pairs[p].m_pClass, current, nullptr);
		const GameData* gameData = resolved->GetGameData();
		// Goes over the class's variables, not the table's members, so removing a member does not
		// disturb the index.
		for (int i = 0; i < resolved->GetVariableCount(); ++i)
		{
			const CGameDataVariable* variable = resolved->GetVariable(i);
			const KeyValues3* member = FindVariableMember(current, resolved, i);
			if (member && IsValueAtGameDataDefault(gameData, *member, *variable, 0))
				current.RemoveMemberByValue(member);
		}
	}
}
