// Variable types, type texts, defaults and choice lists.
#include "gamedatatestsupport.h"

#include <gamedata/gamedataclass.h>
#include <keyvalues3/texttokenizer.h>
#include <plinth0/keyvalues.h>

#include <gtest/gtest.h>

using gamedatatest::LoadText;
using gamedatatest::TypeText;

// Each text is parsed into a fresh type, and the parts are compared one by one. The type is then
// turned back into text, which shows the canonical spelling: "INT" becomes "integer" and "studio"
// becomes "resource:zmdl".
TEST(GameDataFullTypeText, ParsesTheTypeTable)
{
	struct Case
	{
		const char* m_pText;
		bool m_bValid;
		// The outermost type, or -1 when the text does not parse.
		int32 m_nType;
		// The types inside the outermost one, from outside to inside. For "stringmap:array:float"
		// the outer type is the string map and this holds array, then float.
		std::vector<int32> m_Nested;
		// The part after the last type: a record name for a struct, or a resource extension. Known
		// resource words are mapped, so "model" becomes "zmdl", while "zvfx" stays as written.
		const char* m_pData;
		const char* m_pTextForm;
	};
	// The rejected texts cover data on a type that takes none ("integer:5", "studio:x"), a missing
	// inner part ("resource", "array"), an unknown inner type, one part too many ("resource:a:b")
	// and a missing separator ("resource model").
	const Case cases[] = {
		{"integer", true, GDVT_INTEGER, {}, "", "integer"},
		{"INT", true, GDVT_INTEGER, {}, "", "integer"},
		{"bool", true, GDVT_BOOLEAN, {}, "", "boolean"},
		{"resource:model", true, GDVT_RESOURCE, {}, "zmdl", "resource:zmdl"},
		{"resource_name:Texture", true, GDVT_RESOURCE_NAME, {}, "ztex", "resource_name:ztex"},
		{"resource:zvfx", true, GDVT_RESOURCE, {}, "zvfx", "resource:zvfx"},
		{"array:struct:my_record", true, GDVT_ARRAY, {GDVT_STRUCT}, "my_record", "array:struct:my_record"},
		{"stringmap:array:float", true, GDVT_STRINGMAP, {GDVT_ARRAY, GDVT_FLOAT}, "", "stringmap:array:float"},
		{"studio", true, GDVT_RESOURCE, {}, "zmdl", "resource:zmdl"},
		{"Material", true, GDVT_RESOURCE, {}, "zmat", "resource:zmat"},
		{"ehandle", true, GDVT_TARGET_DESTINATION, {}, "", "target_destination"},
		{" vector ", true, GDVT_VECTOR, {}, "", "vector"},
		// Quotes and comments follow the tokenizer's rules; a quoted ':' is no separator.
		{"\"resource\" : \"model\"", true, GDVT_RESOURCE, {}, "zmdl", "resource:zmdl"},
		{"integer /* note */", true, GDVT_INTEGER, {}, "", "integer"},
		{"resource:\":\"", true, GDVT_RESOURCE, {}, ":", "resource::"},
		{"resource \":\" model", false, -1, {}, "", ""},
		{"integer:5", false, -1, {}, "", ""},
		{"studio:x", false, -1, {}, "", ""},
		{"resource", false, -1, {}, "", ""},
		{"array", false, -1, {}, "", ""},
		{"array:nothing", false, -1, {}, "", ""},
		{"resource:a:b", false, -1, {}, "", ""},
		{"resource model", false, -1, {}, "", ""},
		{"", false, -1, {}, "", ""},
		{"nothing", false, -1, {}, "", ""},
	};
	for (const Case& c : cases)
	{
		// Declared inside the loop, so the empty fields expected after a failed parse cannot be
		// hidden by leftovers from an earlier case.
		GameDataFullType type;
		EXPECT_EQ(type.Parse(c.m_pText), c.m_bValid) << c.m_pText;
		EXPECT_EQ(type.m_eType, c.m_nType) << c.m_pText;
		std::vector<int32> nested(type.m_NestedTypes.begin(), type.m_NestedTypes.end());
		EXPECT_EQ(nested, c.m_Nested) << c.m_pText;
		EXPECT_STREQ(type.m_Data.Get(), c.m_pData) << c.m_pText;
		CBufferString text;
		// ToString fills the buffer and also returns its text, so the result can be compared
		// directly. A type that failed to parse gives an empty text.
		EXPECT_STREQ(type.ToString(text), c.m_pTextForm) << c.m_pText;
	}
}

TEST(GameDataFullTypeText, EqualityIgnoresTheCaseOfDataOnly)
{
	GameDataFullType a, b, c;
	ASSERT_TRUE(a.Parse("struct:Record"));
	// The type word in capitals parses to the same number, so the only difference left between a
	// and b is the case of the record name.
	ASSERT_TRUE(b.Parse("STRUCT:record"));
	ASSERT_TRUE(c.Parse("array:struct:record"));
	EXPECT_TRUE(a.Equals(b));
	EXPECT_FALSE(a.Equals(c));
	// The innermost type is the last nested one, here the struct inside the array.
	EXPECT_EQ(c.GetInnermostType(), GDVT_STRUCT);
}

TEST(GameDataTypeTables, NamesNumbersAndKinds)
{
	EXPECT_EQ(GameDataVariableTypeFromName("NODE_ID_LIST"), GDVT_NODE_ID_LIST);
	// Lookup by name ignores case, but the way back returns the table's own spelling, mixed case
	// included.
	EXPECT_STREQ(GameDataVariableTypeName(GDVT_NODE_ID_LIST), "node_id_List");
	EXPECT_STREQ(GameDataVariableTypeName(GDVT_INTEGER), "integer");
	// A number without a table entry has no name and gives null, so callers must check before
	// printing it.
	EXPECT_EQ(GameDataVariableTypeName(83), nullptr);
	EXPECT_EQ(GameDataVariableStorageKind(GDVT_LOD_LEVEL), GAMEDATA_STORAGE_INTEGER);
	EXPECT_EQ(GameDataVariableStorageKind(GDVT_STRUCT), GAMEDATA_STORAGE_CONTAINER);
	// An unknown number is still given a storage kind, and that kind is text.
	EXPECT_EQ(GameDataVariableStorageKind(500), GAMEDATA_STORAGE_TEXT);
	EXPECT_EQ(GameDataClassTypeFromName("NPCClass"), GDCT_NPCCLASS);
	// The lookups differ on failure: an empty class type name gives 0, while an unknown
	// input/output type name gives -1.
	EXPECT_EQ(GameDataClassTypeFromName(""), 0);
	EXPECT_EQ(GameDataIOTypeFromName("EHandle"), 6);
	EXPECT_EQ(GameDataIOTypeFromName("cpp"), -1);
	EXPECT_EQ(ClassIOPlugTypeFromEnumeratorName("plug_type_relay_prefab_local"), PLUG_TYPE_RELAY_PREFAB_LOCAL);
	EXPECT_STREQ(ClassIOPlugTypeShortName(PLUG_TYPE_RELAY_OMNIDIRECTIONAL_LEGACY), "omni");
	EXPECT_EQ(GameDataVisGroupFilterTypeFromName("ASSETTAG"), 2);
}

// The variables in this text are chosen so that each leaves a different part out or in an unusual
// form. A default can be absent, of a type that does not keep it, or followed by a description
// that must still be found.
TEST(GameDataVariables, DefaultsFromText)
{
	GameData gameData;
	const auto loaded = LoadText(gameData, R"fgd(@PointClass = a
[
	count(integer) : "Count" : 100
	quoted(integer) : "Quoted" : "0.5"
	label(string) : "Label" : "hello" : "Desc"
	empty(string) : "Empty" : : "Only a description"
	list(array:float) : "List" : "1 2" : "Ignored default"
	long(string) : "Two " + "parts"
	next(string) : : 7
	tags(tag_list) : "Tags" = [ "a" : "A" : 1  "b" : "B" : 0  "A" : "again" : 1  "c" : "C" : 1 ]
	sure(boolean) : "Sure"
]
)fgd");
	for (const std::string& error : loaded.m_Errors)
		ADD_FAILURE() << error;
	ASSERT_TRUE(loaded.m_bLoaded);
	const CGameDataClass* a = gameData.FindClass("a");
	ASSERT_EQ(a->GetVariableCount(), 9);

	// An ASSERT inside a lambda returns from the lambda only, so a missing variable fails its own
	// check and the remaining ones still run.
	auto check = [&](const char* name, bool legacy, int32 legacyInt, const char* legacyText, const char* longName,
					 const char* description) {
		const CGameDataVariable* variable = a->FindVariable(name);
		ASSERT_NE(variable, nullptr) << name;
		EXPECT_EQ(variable->IsUsingLegacyDefault(), legacy) << name;
		EXPECT_EQ(variable->m_nLegacyDefaultInt, legacyInt) << name;
		EXPECT_STREQ(variable->m_LegacyDefaultStr.Get(), legacyText) << name;
		EXPECT_STREQ(variable->GetLongName(), longName) << name;
		EXPECT_STREQ(variable->GetDescription(), description) << name;
	};
	check("count", true, 100, "", "Count", "");
	// A quoted default of an integer variable is read as a whole number, so "0.5" becomes 0 and
	// still counts as a given default.
	check("quoted", true, 0, "", "Quoted", "");
	check("label", true, 0, "hello", "Label", "Desc");
	// Nothing stands between the two colons, so no default is recorded, yet the text after the
	// second colon is still taken as the description.
	check("empty", false, 0, "", "Empty", "Only a description");
	// For an array the default text is consumed but not kept as a legacy default. It must be
	// consumed all the same, or "1 2" would end up as the description.
	check("list", false, 0, "", "List", "Ignored default");
	// The long name is joined from two literals with a plus sign; the space comes from the end of
	// the first.
	check("long", false, 0, "", "Two parts", "");
	// A ":" followed by no string literal gives an empty long name; the token after it is read next.
	check("next", true, 0, "7", "", "");
	// The default text lists the tags that are on, in list order: a is on, b is off and c is on.
	// The later "A" repeats "a" in another case and is dropped, which is why the list holds three
	// items.
	check("tags", true, 0, "a,c", "Tags", "");
	check("sure", false, 0, "", "Sure", "");
	EXPECT_EQ(a->FindVariable("tags")->GetItemSet()->Count(), 3);
	EXPECT_EQ(TypeText(*a->FindVariable("sure")), "boolean");
}

// Each case sets either the legacy default or the KeyValues3 default and reads the text back. The
// storage kind of the type decides how it is formed.
TEST(GameDataVariables, DefaultValueTextByStorageKind)
{
	struct Case
	{
		const char* m_pType;
		// Chooses the source: when true the legacy integer or text is used, otherwise the
		// KeyValues3 default.
		bool m_bLegacy;
		int32 m_nLegacyInt;
		const char* m_pLegacyText;
		KeyValues3 m_Default;
		const char* m_pExpected;
	};
	KeyValues3 boolTrue;
	boolTrue.SetBool(true);
	KeyValues3 bigInt;
	// Only the low 32 bits survive in an integer variable: 0x100000005 gives 5.
	bigInt.SetInt64(0x100000005LL);
	KeyValues3 fraction;
	// Fractions are cut toward zero, so -7.9 gives -7 and not -8.
	fraction.SetDouble(-7.9);
	KeyValues3 text;
	text.SetString("42");
	KeyValues3 pointer;
	// A pointer has no integer reading and comes out as 0, whatever the address is.
	pointer.SetPointer(&pointer);
	KeyValues3 floatDefault;
	floatDefault.SetDouble(1.5);
	const Case cases[] = {
		{"integer", true, 12, "", KeyValues3(), "12"},
		{"integer", false, 0, "", boolTrue, "1"},
		{"integer", false, 0, "", bigInt, "5"},
		{"integer", false, 0, "", fraction, "-7"},
		{"integer", false, 0, "", text, "42"},
		{"integer", false, 0, "", pointer, "0"},
		{"string", true, 0, "legacy", KeyValues3(), "legacy"},
		{"float", false, 0, "", floatDefault, "1.5"},
		{"array:float", false, 0, "", floatDefault, "unchanged"},
	};
	for (const Case& c : cases)
	{
		CGameDataVariable variable;
		GameDataFullType type;
		ASSERT_TRUE(type.Parse(c.m_pType));
		variable.SetFullType(type);
		variable.m_bUsingLegacyDefault = c.m_bLegacy;
		variable.m_nLegacyDefaultInt = c.m_nLegacyInt;
		variable.m_LegacyDefaultStr = c.m_pLegacyText;
		variable.GetDefaultKV3().CopyFrom(c.m_Default);
		// The marker text tells an output that was left alone from one that was cleared. An array
		// has no default text, so its case expects the marker to remain.
		CUtlString out("unchanged");
		variable.GetDefaultValueString(out);
		EXPECT_STREQ(out.Get(), c.m_pExpected) << c.m_pType;
	}

	// Flags: the OR of the default items.
	CGameDataVariable flags;
	GameDataFullType flagsType;
	ASSERT_TRUE(flagsType.Parse("flags"));
	flags.SetFullType(flagsType);
	CGameDataItemSet* set = new CGameDataItemSet(GDVT_FLAGS);
	// Bits 1 and 4 are on and bit 2 is off, so the text is 1 | 4 = 5.
	for (auto [bit, on] : {std::pair{1, true}, std::pair{2, false}, std::pair{4, true}})
	{
		CGameDataItem& item = set->m_Items[set->AddEmptyItem()];
		item.m_iValue = bit;
		item.m_bDefault = on;
	}
	flags.SetItemSet(set);
	CUtlString out;
	flags.GetDefaultValueString(out);
	EXPECT_STREQ(out.Get(), "5");

	// A flag set without a flags list has no bit on, whatever its legacy or KeyValues3 default says.
	for (const bool withChoices : {false, true})
	{
		CGameDataVariable bare;
		bare.SetFullType(flagsType);
		// The legacy default 7, the KeyValues3 default 3 and the choices item 1 are all different
		// and non-zero, so if any of them leaked into the result the expected 0 would fail and
		// show which one it was.
		bare.m_bUsingLegacyDefault = true;
		bare.m_nLegacyDefaultInt = 7;
		bare.GetDefaultKV3().SetInt(3);
		if (withChoices)
		{
			// A list of another type does not stand in for a flags list, even when it has an item
			// that is on by default.
			CGameDataItemSet* choices = new CGameDataItemSet(GDVT_CHOICES);
			CGameDataItem& item = choices->m_Items[choices->AddEmptyItem()];
			item.m_iValue = 1;
			item.m_bDefault = true;
			bare.SetItemSet(choices);
		}
		CUtlString bareOut("unchanged");
		bare.GetDefaultValueString(bareOut);
		EXPECT_STREQ(bareOut.Get(), "0") << (withChoices ? "with a choices list" : "without a list");
		// With the legacy default switched off, the KeyValues3 default would be next in line; it
		// must be passed over as well.
		bare.m_bUsingLegacyDefault = false;
		bare.GetDefaultValueString(bareOut);
		EXPECT_STREQ(bareOut.Get(), "0") << (withChoices ? "with a choices list, KeyValues3 default" : "KeyValues3 default");
	}
}

TEST(GameDataVariables, FlagDefaultsOutsideTheChoicesAreRecorded)
{
	GameData gameData;
	CGameDataMemoryFileSource source;
	CUtlVector<CUtlString> errors;
	// The tokenizer has no text to read. It only supplies the file name and position for the
	// message, hence flags.fgd(1,1).
	CTextTokenizer tokenizer("", "flags.fgd");
	CGameDataVariable variable;
	variable.SetName("bits");
	ASSERT_TRUE(variable.m_FullType.Parse("flags"));
	CGameDataItemSet* set = new CGameDataItemSet(GDVT_FLAGS);
	// The two items allow bits 1 and 4, so any default is valid as long as it uses no other bit.
	set->m_Items[set->AddEmptyItem()].m_nFlagValue = 1;
	set->m_Items[set->AddEmptyItem()].m_nFlagValue = 4;
	variable.SetItemSet(set);
	variable.m_bUsingLegacyDefault = true;
	gameData.SetErrorList(&errors);
	// 5 is 4 | 1, both of which have an item, so nothing is recorded.
	variable.m_nLegacyDefaultInt = 5;
	variable.ValidateDefault(tokenizer, &gameData);
	EXPECT_EQ(errors.Count(), 0);
	// 7 adds bit 2, which has no item. The message reports the whole value, not just the stray
	// bit.
	variable.m_nLegacyDefaultInt = 7;
	variable.ValidateDefault(tokenizer, &gameData);
	ASSERT_EQ(errors.Count(), 1);
	EXPECT_STREQ(errors[0].Get(),
		"flags.fgd(1,1): FGD Parse error:  FGD Variable bits has bad default value 7 (has bits set that are not valid "
		"choices)\n");
	// The error list is a local declared after gameData and is destroyed before it, so the pointer
	// is cleared first.
	gameData.SetErrorList(nullptr);
}

// Follows one variable from empty metadata through several merges, so each step relies on what the
// steps before it left in the metadata table.
TEST(GameDataVariables, MetadataAccessorsAndEnabledConditions)
{
	CGameDataVariable variable;
	EXPECT_FALSE(variable.HasEnabledCondition());
	EXPECT_EQ(variable.GetEnabledFunction(), nullptr);
	// Without a condition any value enables the variable.
	EXPECT_TRUE(variable.IsEnabledForValue("anything"));
	EXPECT_TRUE(variable.GetEnabledFunctionParams().IsNull());

	ASSERT_TRUE(variable.m_FullType.Parse("subclass_choice:thing"));
	// 95 comes from the variable's type, as no priority has been set yet. An explicit
	// sort_priority in the metadata takes precedence over it.
	EXPECT_EQ(variable.GetSortPriority(), 95);
	variable.GetMetadata().SetMemberInt("sort_priority", 3);
	EXPECT_EQ(variable.GetSortPriority(), 3);
	variable.SetMinMaxBiased("0", "10", true);
	EXPECT_TRUE(variable.HasMinAndMax());
	EXPECT_STREQ(variable.GetMax(), "10");
	EXPECT_TRUE(variable.IsBiased());
	EXPECT_FALSE(variable.HasStep());
	variable.SetHidden(true);
	EXPECT_TRUE(variable.IsHidden());

	// An empty table still counts as a condition. Its function name then reads as an empty string,
	// not null as before, and with nothing to compare against every value passes.
	ASSERT_TRUE(MergeKV3TextIntoTable("{ enabled = { } }", variable.GetMetadata()));
	EXPECT_TRUE(variable.HasEnabledCondition());
	EXPECT_STREQ(variable.GetEnabledFunction(), "");
	EXPECT_TRUE(variable.IsEnabledForValue("whatever"));
	// The number 2 in the list is compared as text, so the value "2" matches it; "a" matches "A"
	// because case is ignored.
	ASSERT_TRUE(MergeKV3TextIntoTable("{ enabled = { variable = \"mode\" values = [ \"A\", 2 ] } }", variable.GetMetadata()));
	EXPECT_STREQ(variable.GetEnabledVariable(), "mode");
	EXPECT_TRUE(variable.IsEnabledForValue("a"));
	EXPECT_TRUE(variable.IsEnabledForValue("2"));
	EXPECT_FALSE(variable.IsEnabledForValue("b"));
	// When a single value and a list are both present, the single value decides, so "x" is refused
	// although it is in the list.
	ASSERT_TRUE(MergeKV3TextIntoTable("{ enabled = { value = \"On\" values = [ \"x\" ] } }", variable.GetMetadata()));
	EXPECT_TRUE(variable.IsEnabledForValue("ON"));
	EXPECT_FALSE(variable.IsEnabledForValue("x"));
}

TEST(GameDataVariables, ResourceTypeCodesAndStructClasses)
{
	GameData gameData;
	CGameDataClass* record = gameData.FindOrAddClass("Record", nullptr);
	CGameDataVariable variable;
	ASSERT_TRUE(variable.m_FullType.Parse("resource:zmdl"));
	// The characters are packed with the first one in the lowest byte.
	EXPECT_EQ(variable.GetResourceTypeCode(), uint64('z') | uint64('m') << 8 | uint64('d') << 16 | uint64('l') << 24);
	// The code is 64 bits wide and holds at most eight characters. Nine do not fit, and the result
	// is 0 instead of a shortened code.
	ASSERT_TRUE(variable.m_FullType.Parse("resource:ninechars"));
	EXPECT_EQ(variable.GetResourceTypeCode(), 0u);
	ASSERT_TRUE(variable.m_FullType.Parse("string"));
	EXPECT_EQ(variable.GetResourceTypeCode(), 0u);
	ASSERT_TRUE(variable.m_FullType.Parse("array:struct:record"));
	// The search looks through the array to the struct inside it and finds the class "Record"
	// although the type says "record".
	EXPECT_EQ(variable.FindStructClass(&gameData), record);
	EXPECT_EQ(variable.FindStructClass(nullptr), nullptr);
}

// Item sets are held by pointer, so copying a variable must make a new set; otherwise a change to
// one variable's choices would show up in the other.
TEST(GameDataVariables, CopyIsDeep)
{
	CGameDataVariable source;
	source.SetName("n");
	ASSERT_TRUE(source.m_FullType.Parse("choices"));
	source.GetDefaultKV3().SetString("x");
	source.SetGroup("G");
	CGameDataItemSet* set = new CGameDataItemSet(GDVT_CHOICES);
	set->AddItem("x", "X", false, false);
	source.SetItemSet(set);
	CGameDataVariable copy;
	copy.CopyFrom(source);
	ASSERT_NE(copy.GetItemSet(), nullptr);
	EXPECT_NE(copy.GetItemSet(), source.GetItemSet());
	EXPECT_EQ(copy.GetItemSet()->Count(), 1);
	EXPECT_STREQ(copy.GetGroup(), "G");
	EXPECT_TRUE(copy.GetDefaultKV3().IsEqual(source.GetDefaultKV3()));
	// Copying also has to remove things: the target still has its set from the first copy and must
	// end up without one.
	source.SetItemSet(nullptr);
	copy.CopyFrom(source);
	EXPECT_EQ(copy.GetItemSet(), nullptr);
}

TEST(GameDataItemSets, AddMergeAndDefaultText)
{
	CGameDataItemSet tags(GDVT_TAG_LIST);
	// An empty value is refused, so this call adds nothing. The later "FIRST" is refused too, as
	// it repeats "first" in another case, and two items remain.
	tags.AddItem("", "Empty", true, false);
	tags.AddItem("first", "First", true, false);
	tags.AddItem("FIRST", "Again", false, false);
	// A custom tag is normalised: letters go to upper case, and the space and the hyphen become
	// underscores. The typed text is kept as the friendly name in place of the one passed in, and
	// the item is not on by default although the call asks for it.
	tags.AddItem("my tag-2", "ignored", true, true);
	ASSERT_EQ(tags.Count(), 2);
	EXPECT_STREQ(tags.GetItem(1).m_Value.Get(), "MY_TAG_2");
	EXPECT_STREQ(tags.GetItem(1).m_FriendlyName.Get(), "my tag-2");
	EXPECT_FALSE(tags.GetItem(1).m_bDefault);
	EXPECT_TRUE(tags.GetItem(1).m_bCustom);

	CGameDataItemSet other(GDVT_TAG_LIST);
	// Matches the existing "first" when case is ignored, so the merge adds only "second".
	other.AddItem("First", "", true, false);
	other.AddItem("second", "Second", true, false);
	tags.MergeFrom(other);
	ASSERT_EQ(tags.Count(), 3);
	EXPECT_STREQ(tags.GetItem(2).m_Value.Get(), "second");
	CUtlString defaults;
	tags.GetDefaultText(defaults);
	// MY_TAG_2 is missing from the text because it is not on by default.
	EXPECT_STREQ(defaults.Get(), "first,second");
	CGameDataItemSet choices(GDVT_CHOICES);
	// A merge from a list of another type adds nothing.
	choices.MergeFrom(other);
	EXPECT_EQ(choices.Count(), 0);

	// Flags merge by bit: the list's own first, missing ones after.
	CGameDataItemSet flags(GDVT_FLAGS);
	CGameDataItemSet moreFlags(GDVT_FLAGS);
	for (int bit : {2, 4})
		flags.m_Items[flags.AddEmptyItem()].m_iValue = bit;
	for (int bit : {1, 2})
		moreFlags.m_Items[moreFlags.AddEmptyItem()].m_iValue = bit;
	flags.MergeFrom(moreFlags);
	ASSERT_EQ(flags.Count(), 3);
	EXPECT_EQ(flags.GetItem(0).m_iValue, 2);
	EXPECT_EQ(flags.GetItem(1).m_iValue, 4);
	EXPECT_EQ(flags.GetItem(2).m_iValue, 1);
	// Only the first and last items are switched on. The text follows list order, not bit order,
	// and joins flags with a vertical bar where tags use a comma.
	flags.m_Items[0].m_bDefault = flags.m_Items[2].m_bDefault = true;
	flags.m_Items[0].m_Value = "2";
	flags.m_Items[2].m_Value = "1";
	flags.GetDefaultText(defaults);
	EXPECT_STREQ(defaults.Get(), "2|1");
}

// A merge matches each incoming item against the list as it grows, so an incoming list that repeats an item adds it
// once; tag and suggestion lists match by value ignoring case, the others by integer value.
TEST(GameDataItemSets, MergeMatchesItemsTheSameMergeAppended)
{
	// Shows an item as its text, an equals sign and its integer, so one comparison covers content,
	// order and the field that was matched on.
	const auto values = [](const CGameDataItemSet& set) {
		std::vector<std::string> out;
		for (int i = 0; i < set.Count(); ++i)
			out.push_back(std::string(set.GetItem(i).m_Value.Get()) + "=" + std::to_string(set.GetItem(i).m_iValue));
		return out;
	};
	for (const int32 type : {GDVT_TAG_LIST, GDVT_TAG_LIST_DYNAMIC, GDVT_SUGGESTIONS})
	{
		CGameDataItemSet target(type);
		CGameDataItemSet incoming(type);
		for (const char* value : {"a", "b"})
			target.m_Items[target.AddEmptyItem()].m_Value = value;
		// Filled through AddEmptyItem, since AddItem would already refuse the repeats. B matches
		// b, c is appended, C matches the c just added, d is appended, A matches a, and the last d
		// matches the new one.
		for (const char* value : {"B", "c", "C", "d", "A", "d"})
			incoming.m_Items[incoming.AddEmptyItem()].m_Value = value;
		target.MergeFrom(incoming);
		EXPECT_EQ(values(target), (std::vector<std::string>{"a=0", "b=0", "c=0", "d=0"})) << type;
	}
	CGameDataItemSet flags(GDVT_FLAGS);
	CGameDataItemSet moreFlags(GDVT_FLAGS);
	for (const int bit : {4, 1})
		flags.m_Items[flags.AddEmptyItem()].m_iValue = bit;
	for (const int bit : {8, 1, 8, 16, 4, 16})
	{
		CGameDataItem& item = moreFlags.m_Items[moreFlags.AddEmptyItem()];
		item.m_iValue = bit;
		// Only the incoming flags get text. In the result "=4" and "=1" are therefore the list's
		// own items, left untouched, while "8=8" and "16=16" came from the merge.
		item.m_Value.Format("%d", bit);
	}
	flags.MergeFrom(moreFlags);
	EXPECT_EQ(values(flags), (std::vector<std::string>{"=4", "=1", "8=8", "16=16"}));

	// Read from text: a long tag list keeps the first of each value, a redeclared one merges the earlier entries
	// after its own, and the subclass's list of a flag set gets the inherited bits it lacks after its own.
	std::string text = "@BaseClass = base [ tags(tag_list) = [";
	// The 300 entries run t0 to t199 and then repeat t0 to t99. As 200 is even, a repeat has the
	// same default as the first one, so t7 is on both times.
	for (int i = 0; i < 300; ++i)
		text += " \"t" + std::to_string(i % 200) + "\" : \"\" : " + std::to_string(i % 2);
	text += " \"\" : \"none\" : 1 ]\n tags(tag_list) = [ \"T5\" : \"\" : 0 \"new\" : \"\" : 1 ]\n"
			" bits(flags) = [ 1 : \"One\" : 1 2 : \"Two\" : 0 ] ]\n"
			"@PointClass base(base) = derived [ bits(flags) = [ 4 : \"Four\" : 1 2 : \"Other two\" : 1 ] ]\n";
	GameData gameData;
	const auto loaded = LoadText(gameData, text);
	ASSERT_TRUE(loaded.m_bLoaded);
	const CGameDataItemSet* tags = gameData.FindClass("base")->FindVariable("tags")->GetItemSet();
	// The redeclared list has T5 and new. Of the 200 earlier tags t5 matches T5 and the other 199
	// follow; the entry with the empty value is not kept. That makes 2 + 199 = 201.
	ASSERT_EQ(tags->Count(), 201);
	EXPECT_STREQ(tags->GetItem(0).m_Value.Get(), "T5");
	EXPECT_STREQ(tags->GetItem(1).m_Value.Get(), "new");
	for (int i = 0; i < 199; ++i)
	{
		// Skips t5, which is already at index 0 as T5: i = 4 gives t4 and i = 5 gives t6.
		const int number = i < 5 ? i : i + 1;
		EXPECT_STREQ(tags->GetItem(2 + i).m_Value.Get(), ("t" + std::to_string(number)).c_str());
		EXPECT_EQ(tags->GetItem(2 + i).m_bDefault, number % 2 == 1) << number;
	}
	// The derived class gets inherited items only through this step, so it has to run before the
	// flags are read.
	for (int i = 0; i < gameData.GetClassCount(); ++i)
		gameData.GetClass(i)->ResolveInheritance();
	const CGameDataVariable* bits = gameData.FindClass("derived")->FindVariable("bits");
	EXPECT_EQ(values(*bits->GetItemSet()), (std::vector<std::string>{"4=4", "2=2", "1=1"}));
	CUtlString defaults;
	bits->GetDefaultValueString(defaults);
	// 4 and 2 are on in the subclass's own list and the inherited 1 is on in the base, so 4 + 2 +
	// 1 = 7. Bit 2 is off in the base, which shows that the subclass's item wins.
	EXPECT_STREQ(defaults.Get(), "7");
}

TEST(GameDataItemSets, UnitAndItemNamesInByteOrder)
{
	GameData gameData;
	// Units are read from the top-level keys of this tree. They are added out of order so that the
	// sorting can be seen.
	gameData.m_pUnits = new KeyValues("Units");
	for (const char* name : {"beta", "Alpha", "alpha"})
		gameData.m_pUnits->AddKey(name);
	CGameDataItemSet units(GDVT_GAMEUNITCLASS);
	units.FillFromUnits(&gameData);
	ASSERT_EQ(units.Count(), 3);
	// Capital letters have lower byte values than small ones, so Alpha comes before alpha, and
	// both come before beta. Names that differ only in case stay separate.
	EXPECT_STREQ(units.GetItem(0).m_Value.Get(), "Alpha");
	EXPECT_STREQ(units.GetItem(1).m_Value.Get(), "alpha");
	EXPECT_STREQ(units.GetItem(2).m_FriendlyName.Get(), "beta");
	CGameDataItemSet items(GDVT_GAMEITEMCLASS);
	items.FillFromItems(&gameData);
	// No item data was given, so the list stays empty.
	EXPECT_EQ(items.Count(), 0);

	// A variable of unit type gets the names when it is read.
	const auto loaded = LoadText(gameData, "@PointClass = a [ unit(gameunitclass) : \"Unit\" ]");
	ASSERT_TRUE(loaded.m_bLoaded);
	EXPECT_EQ(gameData.FindClass("a")->GetVariable(0)->GetItemSet()->Count(), 3);
}
