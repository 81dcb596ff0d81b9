// Definition header, variable comparison and the node's configuration records.
#include "smartproptesthelpers.h"

#include <smartprops/smartpropconfiguration.h>
#include <smartprops/smartpropdefinitionheader.h>
#include <smartprops/smartproplocator.h>

#include <gtest/gtest.h>

using namespace smartproptest;

namespace
{
// Pairs go in exactly as listed, with no sorting. The comparison cases below therefore list their
// names in case-blind order, the order a loaded header would have.
SmartPropDefinitionHeader_t Header(int32 version, std::initializer_list<std::pair<const char*, int32>> classes)
{
	SmartPropDefinitionHeader_t header;
	header.m_nDefinitionVersion = version;
	for (const auto& c : classes)
	{
		const int i = header.m_ClassVersions.AddToTail();
		header.m_ClassVersions[i].m_ClassName = c.first;
		header.m_ClassVersions[i].m_nVersion = c.second;
	}
	return header;
}

// Builds a path from ids, outermost element first: 1, 2 names element 2 below element 1.
SmartPropElementPath_t Path(std::initializer_list<int> ids)
{
	SmartPropElementPath_t path;
	for (int id : ids)
		path.AddToTail(id);
	return path;
}

KeyValues3 Int(int32 v)
{
	KeyValues3 value;
	value.SetInt(v);
	return value;
}
} // namespace

// Two headers differ when their definition versions differ or when a class named in both has two
// versions. A class that only one of them names does not count, and names are matched case-blind.
TEST(SmartPropDefinitionHeader, Differs)
{
	struct Case_t
	{
		SmartPropDefinitionHeader_t m_A, m_B;
		bool m_bDiffers;
	};
	// The third and fourth cases are the same but for C: version 3 against c at 2 differs, version
	// 2 does not. In both, b has no partner and is passed over.
	const Case_t cases[] = {
		{Header(1, {{"a", 1}}), Header(2, {{"a", 1}}), true},
		{Header(1, {{"a", 1}, {"c", 2}}), Header(1, {{"b", 5}, {"d", 7}}), false}, // nothing in common
		{Header(1, {{"a", 1}, {"c", 2}}), Header(1, {{"A", 1}, {"b", 4}, {"C", 3}}), true},
		{Header(1, {{"a", 1}, {"c", 2}}), Header(1, {{"A", 1}, {"b", 4}, {"C", 2}}), false},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(c.m_A.Differs(c.m_B), c.m_bDiffers);
	SmartPropDefinitionHeader_t header = Header(3, {});
	// A header with a version but no classes is valid, so the class list plays no part in
	// validity.
	EXPECT_TRUE(header.IsValid());
	header.Clear();
	EXPECT_FALSE(header.IsValid());
}

// Covers a malformed header: a name that is not a string, and fewer versions than names. Neither
// is an error; the gaps are filled with an empty name and version 0.
TEST(SmartPropDefinitionHeader, LoadPairsSortsAndSaves)
{
	SmartPropDefinitionHeader_t header;
	const std::string errors = LoadFromText(header,
		"{ m_nDefinitionVersion = 2 m_ClassNames = [ \"Zeta\", \"alpha\", 7 ] m_ClassVersions = [ 5 ] }");
	EXPECT_EQ(errors, "");
	EXPECT_EQ(header.m_nDefinitionVersion, 2);
	ASSERT_EQ(header.m_ClassVersions.Count(), 3);
	// Versions pair with the names before sorting: (Zeta 5, alpha 0, "" 0), then sorted case-blind.
	EXPECT_EQ(header.m_ClassVersions[0].m_ClassName, CUtlString(""));
	// Sorting moves whole pairs: alpha passes Zeta and keeps its own 0, while the 5 stays with
	// Zeta.
	EXPECT_EQ(header.m_ClassVersions[1].m_ClassName, CUtlString("alpha"));
	EXPECT_EQ(header.m_ClassVersions[1].m_nVersion, 0);
	EXPECT_EQ(header.m_ClassVersions[2].m_ClassName, CUtlString("Zeta"));
	EXPECT_EQ(header.m_ClassVersions[2].m_nVersion, 5);
	// Names and versions are saved as two arrays of equal length in sorted order, so the missing
	// versions are now written out as zeros.
	EXPECT_EQ(SaveToText(header), "{\n\tm_nDefinitionVersion = 2\n\tm_ClassNames = [ \"\", \"alpha\", \"Zeta\" ]\n"
								  "\tm_ClassVersions = [ 0, 0, 5 ]\n}\n");
	SmartPropDefinitionHeader_t empty;
	// An empty table loads as well and leaves the version at 0.
	LoadFromText(empty, "{}");
	EXPECT_EQ(empty.m_nDefinitionVersion, 0);
}

TEST(SmartPropDefinitionHeader, SaveOfALoadOfASaveIsTheFirstSave)
{
	// More pairs than a sort handles by plain insertion, with names that compare equal case-blind: equal names keep
	// the order they had, so a saved header loads and saves back byte for byte.
	std::string names, versions;
	// Gives 30 pairs: 24 spellings of one name with versions 0 to 23, and six Class names with
	// version 100.
	for (int i = 0; i < 24; ++i)
	{
		const char* spelling[] = {"CSmartPropElement_Model", "csmartpropelement_model", "CSMARTPROPELEMENT_MODEL"};
		names += std::string(i ? ", " : "") + "\"" + spelling[i % 3] + "\"";
		versions += std::string(i ? ", " : "") + std::to_string(i);
		// The Class names come in falling order, Class20, Class16 and so on to Class0, spread
		// among the repeats, so the sort really has to move entries.
		if (i % 4 == 0)
		{
			names += ", \"Class" + std::to_string(20 - i) + "\"";
			versions += ", 100";
		}
	}
	SmartPropDefinitionHeader_t first;
	EXPECT_EQ(LoadFromText(first, ("{ m_nDefinitionVersion = 1 m_ClassNames = [ " + names + " ] m_ClassVersions = [ " +
									  versions + " ] }").c_str()),
		"");
	const std::string firstSave = SaveToText(first);
	// The repeats keep their file order: versions 0, 1, 2, ... among the equal names.
	int previous = -1;
	for (const SmartPropClassVersion_t& pair : first.m_ClassVersions)
	{
		// 100 marks the Class names. It lies above the repeats' highest version, 23, so skipping
		// it drops none of them.
		if (pair.m_nVersion == 100)
			continue;
		// The versions were numbered in file order, so any two equal names swapped by the sort
		// would break the rise.
		EXPECT_GT(pair.m_nVersion, previous);
		previous = pair.m_nVersion;
	}
	SmartPropDefinitionHeader_t second;
	EXPECT_EQ(LoadFromText(second, firstSave.c_str()), "");
	// Comparing the texts covers names, versions and their order at once.
	EXPECT_EQ(SaveToText(second), firstSave);
}

// An operator may be stored as a name or a number. Names are matched case-blind and saved in
// capitals, an unknown name or null becomes 0, and true counts as 1. A number without a name, such
// as 7, is kept and saved as a number.
TEST(SmartPropVariableComparison, OperatorsByNameAndNumber)
{
	struct Case_t
	{
		const char* m_pszText;
		int32 m_nExpected;
		const char* m_pszSaved;
	};
	const Case_t cases[] = {
		{"\"greater_or_equal\"", 5, "\"GREATER_OR_EQUAL\""},
		{"\"bogus\"", 0, "\"EQUAL\""},
		{"7", 7, "7"},
		{"true", 1, "\"NOT_EQUAL\""},
		{"null", 0, "\"EQUAL\""},
	};
	for (const Case_t& c : cases)
	{
		CSmartPropVariableComparison comparison;
		const std::string text = std::string("{ m_Name = 12 m_Value = [ 1, 2 ] m_Comparison = ") + c.m_pszText + " }";
		EXPECT_EQ(LoadFromText(comparison, text.c_str()), "") << c.m_pszText;
		EXPECT_EQ(comparison.m_Comparison, c.m_nExpected) << c.m_pszText;
		// The stored name is the number 12, which is loaded as its text.
		EXPECT_EQ(comparison.m_Name, CUtlString("12"));
		const std::string saved = SaveToText(comparison);
		// Only the operator and the value are looked for, so the check does not depend on the
		// layout of the rest of the record.
		EXPECT_NE(saved.find(std::string("m_Comparison = ") + c.m_pszSaved), std::string::npos) << saved;
		EXPECT_NE(saved.find("m_Value = [ 1, 2 ]"), std::string::npos) << saved;
	}
}

// Loads a configuration, looks entries up, and checks that saving is stable. The second half loads
// the legacy form, whose values carry only names, and gives them ids by matching them with
// parameter descriptions.
TEST(SmartPropConfiguration, LoadSaveAndLegacyValues)
{
	SmartPropConfiguration_t config;
	const std::string errors = LoadFromText(config, R"({
	configuration = [
		{ elementPath = [ 1, 2, 3, 4, 5, 6, 7, 8 ] randomSeed = 99 value = 3 choiceValue = 4 },
		{ elementPath = [ 9 ] },
	]
	parameters = { values = [ { parameterID = 12 parameterName = "count" value = 5 } ] }
})");
	EXPECT_EQ(errors, "");
	ASSERT_EQ(config.m_ElementConfigs.Count(), 2);
	const SmartPropElementConfig_t* deep = config.FindElementConfig(Path({1, 2, 3, 4, 5, 6, 7, 8}));
	ASSERT_NE(deep, nullptr);
	// The entry has both value = 3 and choiceValue = 4; choiceValue wins.
	EXPECT_EQ(deep->m_nChoiceValue, 4);
	EXPECT_EQ(deep->m_nRandomSeed, 99);
	// Loaded entries count as used. Saving skips unused ones, so otherwise a load followed by a
	// save would lose them.
	EXPECT_TRUE(deep->m_bUsed);
	// A seed absent from the text stays unset instead of becoming 0.
	EXPECT_EQ(config.FindElementConfig(Path({9}))->m_nRandomSeed, SMARTPROP_VALUE_UNSET);
	// Lookup needs the whole path: 1, 2 is the beginning of a stored path but has no entry of its
	// own.
	EXPECT_EQ(config.FindElementConfig(Path({1, 2})), nullptr);
	KeyValues3 value;
	EXPECT_TRUE(config.GetValueStore().GetValueById(12, &value));
	EXPECT_EQ(value.GetInt(), 5);

	const std::string saved = SaveToText(config);
	EXPECT_NE(saved.find("elementPath = [ 1, 2, 3, 4, 5, 6, 7, 8 ]"), std::string::npos) << saved;
	EXPECT_NE(saved.find("choiceValue = 4"), std::string::npos);
	EXPECT_NE(saved.find("parameterName = \"count\""), std::string::npos);
	SmartPropConfiguration_t again;
	LoadFromText(again, saved.c_str());
	// The two saves are compared with each other, not with the input, because the first save
	// already normalizes the text.
	EXPECT_EQ(SaveToText(again), saved);

	// The legacy member wins over "parameters"; its values have no id until matched by name.
	SmartPropConfiguration_t legacy;
	LoadFromText(legacy, "{ parameterValues = { count = 8 } parameters = { values = [ { parameterID = 1 } ] } }");
	ASSERT_EQ(legacy.GetValueStore().Count(), 1);
	// The single value is the legacy one. Had the parameters table been read, its id would be 1.
	EXPECT_EQ(legacy.GetValueStore().GetValue(0).m_nParameterID, -1);
	SmartPropParameterDesc_t desc;
	desc.m_nKind = 0;
	desc.m_nDataType = 3;
	desc.m_nElementID = 12;
	desc.m_Name = "count";
	desc.m_DefaultValue.SetInt(1);
	CUtlVector<SmartPropParameterDesc_t> descs;
	descs.AddToTail(desc);
	// The description's name, count, matches the value without an id, so the value takes id 12. It
	// keeps its 8; the default of 1 is not applied.
	legacy.SyncParameterValues(descs);
	EXPECT_TRUE(legacy.GetValueStore().GetValueById(12, &value));
	EXPECT_EQ(value.GetInt(), 8);
}

// An entry built by hand is unused until it is marked, so the save leaves out the element list
// altogether. The parameters table is written even when it is empty.
TEST(SmartPropConfiguration, NothingUsedStillWritesParameters)
{
	SmartPropConfiguration_t config;
	config.m_ElementConfigs.AddToTail(SmartPropElementConfig_t(Path({1}), 5, 6));
	config.RebuildPathIndex();
	EXPECT_EQ(SaveToText(config), "{\n\tparameters =\n\t{\n\t\tvalues = []\n\t}\n}\n");
	// Purging removes the same unused entries from memory that the save only passed over.
	config.PurgeStaleElementConfigs();
	EXPECT_TRUE(config.m_ElementConfigs.IsEmpty());
}

// Copy construction leaves locator configurations out, so a list that grew by copy-constructing
// its entries would lose them. Sixty-four more entries make it grow after the locator is set.
TEST(SmartPropConfiguration, GrowingTheListKeepsLocatorConfigurations)
{
	SmartPropConfiguration_t config;
	config.m_ElementConfigs.AddToTail(SmartPropElementConfig_t(Path({1}), 1, 2));
	config.m_ElementConfigs[0].FindOrAddLocatorConfig("handle");
	for (int i = 0; i < 64; ++i)
		config.m_ElementConfigs.AddToTail(SmartPropElementConfig_t(Path({100 + i}), 0, 0));
	config.RebuildPathIndex();
	// Looked up only after the growth, since a pointer taken earlier could refer to storage that
	// is gone.
	const SmartPropElementConfig_t* first = config.FindElementConfig(Path({1}));
	ASSERT_NE(first, nullptr);
	ASSERT_EQ(first->m_LocatorConfigs.Count(), 1);
	EXPECT_EQ(first->m_LocatorConfigs[0].m_LocatorName, CUtlString("handle"));
}

// Goes through locator names, copying, resetting and removal on one small tree: 1 with 1, 2 and 1,
// 2, 3 below it, and 4 apart. The steps build on each other, so their order matters.
TEST(SmartPropConfiguration, RemoveResetAndLocators)
{
	SmartPropConfiguration_t config;
	for (auto path : {Path({1}), Path({1, 2}), Path({1, 2, 3}), Path({4})})
	{
		const int i = config.m_ElementConfigs.AddToTail(SmartPropElementConfig_t(path, 1, 2));
		config.m_ElementConfigs[i].m_bUsed = true;
	}
	// Entries were added to the list directly, so the path index must be rebuilt before the
	// lookups below can find them.
	config.RebuildPathIndex();
	SmartPropElementConfig_t* first = config.FindElementConfig(Path({1}));
	first->FindOrAddLocatorConfig("Handle");
	first->FindOrAddLocatorConfig("other");
	// The same address shows that the case-blind match returned the existing entry instead of
	// adding a second one.
	EXPECT_EQ(&first->FindOrAddLocatorConfig("HANDLE"), &first->m_LocatorConfigs[0]);
	EXPECT_NE(config.FindLocatorConfig(Path({1}), "handle"), nullptr);
	first->RemoveLocatorConfig("handle");
	ASSERT_EQ(first->m_LocatorConfigs.Count(), 1);
	EXPECT_EQ(first->m_LocatorConfigs[0].m_LocatorName, CUtlString("other"));
	// A copy made by the evaluation starts without locator configurations; assignment copies them.
	SmartPropElementConfig_t copy(*first);
	EXPECT_TRUE(copy.m_LocatorConfigs.IsEmpty());
	copy = *first;
	EXPECT_EQ(copy.m_LocatorConfigs.Count(), 1);

	// With 1 | 4 the seed becomes unset and the locators are cleared, while the choice value keeps
	// its 2. The entries themselves stay in the list.
	config.ResetElementConfigs(1 | 4);
	EXPECT_EQ(config.FindElementConfig(Path({1}))->m_nRandomSeed, SMARTPROP_VALUE_UNSET);
	EXPECT_EQ(config.FindElementConfig(Path({1}))->m_nChoiceValue, 2);
	EXPECT_TRUE(config.FindElementConfig(Path({1}))->m_LocatorConfigs.IsEmpty());

	// With true, everything below the path goes too: 1, 2 and 1, 2, 3 are removed, and 1 and 4
	// remain.
	config.RemoveElementConfigs(Path({1, 2}), true);
	EXPECT_EQ(config.m_ElementConfigs.Count(), 2);
	EXPECT_NE(config.FindElementConfig(Path({4})), nullptr);
	// With false only the exact path is removed.
	config.RemoveElementConfigs(Path({4}), false);
	EXPECT_EQ(config.FindElementConfig(Path({4})), nullptr);
	// An empty path is the beginning of every path, so together with true it clears the whole
	// list.
	config.RemoveElementConfigs(SmartPropElementPath_t(), true);
	EXPECT_TRUE(config.m_ElementConfigs.IsEmpty());
}

// Removing configurations from among others keeps the rest in their order with all they hold (a long path, locator
// settings), each still found through the path index.
TEST(SmartPropConfiguration, RemovalKeepsTheOrderAndContentOfWhatStays)
{
	struct Removal_t
	{
		const char* m_pszWhat;
		bool m_bPurge;
	};
	// The entries are set up so that both ways of removing drop the same six, and one set of
	// checks serves for both.
	const Removal_t removals[] = {{"purge of the unused", true}, {"removal of the subtree of 1", false}};
	for (const Removal_t& removal : removals)
	{
		SmartPropConfiguration_t config;
		for (int i = 0; i < 12; ++i)
		{
			// Odd entries stay: unused or under element 1 go, the others are used and under element 2, with seven ids.
			const bool stays = (i % 2) == 1;
			SmartPropElementPath_t path = stays ? Path({2, 3, 4, 5, 6, 7}) : Path({1});
			path.AddToTail(i);
			const int k = config.m_ElementConfigs.AddToTail(SmartPropElementConfig_t(path, 100 + i, i));
			config.m_ElementConfigs[k].m_bUsed = stays;
			// Only entries that stay get a locator, each with its own value, so content that ended
			// up in the wrong slot would be noticed.
			if (stays)
				config.m_ElementConfigs[k].FindOrAddLocatorConfig("handle").m_flDeltaValue = float(i);
		}
		config.RebuildPathIndex();
		if (removal.m_bPurge)
			config.PurgeStaleElementConfigs();
		else
			config.RemoveElementConfigs(Path({1}), true);
		ASSERT_EQ(config.m_ElementConfigs.Count(), 6) << removal.m_pszWhat;
		for (int j = 0; j < 6; ++j)
		{
			// The entry now at j was added as 2 * j + 1: position 2 holds number 5, with seed 105
			// and locator value 5.
			const int i = 2 * j + 1;
			const SmartPropElementConfig_t& kept = config.m_ElementConfigs[j];
			SmartPropElementPath_t path = Path({2, 3, 4, 5, 6, 7});
			path.AddToTail(i);
			EXPECT_TRUE(kept.m_ElementPath == path) << removal.m_pszWhat << " entry " << j;
			EXPECT_EQ(kept.m_nRandomSeed, 100 + i) << removal.m_pszWhat;
			ASSERT_EQ(kept.m_LocatorConfigs.Count(), 1) << removal.m_pszWhat;
			EXPECT_EQ(kept.m_LocatorConfigs[0].m_flDeltaValue, float(i)) << removal.m_pszWhat;
			// Comparing addresses shows that the index leads to the entry's new slot, not to the
			// one it had before the removal.
			EXPECT_EQ(config.FindElementConfig(path), &kept) << removal.m_pszWhat;
		}
	}
}

// Starts with five values and syncs them with four descriptions, so that each way of matching
// occurs once: by id and name, by id alone, by name alone, and not at all.
TEST(SmartPropParameterValueStore, SetRemoveAndSync)
{
	CSmartPropParameterValueStore store;
	store.AddValue(1, "width", Int(4));
	store.AddValue(2, "name", Int(0));
	store.AddValue(3, "ratio", Int(2));
	store.AddValue(4, "gone", Int(1));
	KeyValues3 text;
	text.SetString("12");
	store.AddValue(-1, "Digits", text);
	// Values are added without updating the id lookup, so the index is rebuilt before the first
	// access by id.
	store.RebuildIdIndex();
	// The result tells whether something changed: the same 4 again gives false, 6 gives true, and
	// an unknown id gives false without adding a value.
	EXPECT_FALSE(store.SetValueById(1, Int(4)));
	EXPECT_TRUE(store.SetValueById(1, Int(6)));
	EXPECT_FALSE(store.SetValueById(99, Int(6)));

	auto makeDesc = [](int32 id, const char* name, int32 dataType, KeyValues3 def) {
		SmartPropParameterDesc_t d;
		d.m_nKind = 0;
		d.m_nDataType = dataType;
		d.m_nElementID = id;
		d.m_Name = name;
		d.m_DefaultValue.CopyFrom(def);
		return d;
	};
	KeyValues3 half;
	half.SetDouble(0.5, KV3_SUBTYPE_FLOAT32);
	CUtlVector<SmartPropParameterDesc_t> descs;
	descs.AddToTail(makeDesc(1, "WIDTH", 3, Int(1)));    // same id and name: kept
	descs.AddToTail(makeDesc(3, "renamed", 4, half));    // id only, wrong type: a new value with the default
	descs.AddToTail(makeDesc(8, "digits", 3, Int(0)));   // name only: re-identified, text turned into an int
	descs.AddToTail(makeDesc(2, "name2", 1, Int(0)));    // id only with a fitting type? an int is no string: new
	store.SyncParameterValues(descs);

	KeyValues3 value;
	ASSERT_TRUE(store.GetValueById(1, &value));
	// The value set above survives the sync; the description's default of 1 is used only for new
	// values.
	EXPECT_EQ(value.GetInt(), 6);
	ASSERT_TRUE(store.GetValueById(8, &value));
	// The text 12 was converted to the described type as well as given id 8, so a caller finds an
	// int.
	EXPECT_EQ(value.GetType(), KV3_TYPE_INT);
	EXPECT_EQ(value.GetInt(), 12);
	ASSERT_TRUE(store.GetValueById(3, &value));
	// The old 2 was stored under this id, but its name no longer matches, so the default replaces
	// it. 0.5 is exact as a 32-bit float, so the doubles can be compared directly.
	EXPECT_DOUBLE_EQ(value.GetDouble(), 0.5);
	EXPECT_FALSE(store.GetValueById(4, &value)); // no description: removed
	// One value remains for each description.
	EXPECT_EQ(store.Count(), 4);
	EXPECT_TRUE(store.RemoveValueById(1));
	EXPECT_FALSE(store.GetValueById(1, &value));
	// Removing a value keeps the id lookup in step for those that stay.
	EXPECT_TRUE(store.GetValueById(8, &value));
}
