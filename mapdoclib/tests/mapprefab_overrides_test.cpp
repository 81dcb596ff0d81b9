// A prefab's overrides of its target map's variables and choice groups: stored pairs, their push into the loaded map,
// the reset to the map's own values, stale names, the variables seen as attributes, and names handed down.
#include "mapprefabtestsupport.h"

#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/instances/mapvariableset.h>

#include <vector>

// Each stage reads the entities of the loaded map as well as the stored pairs, so a store that
// never reached the map, or a removal that left the old value there, would fail here.
TEST_F(MapPrefabTest, OverridesReachTheLoadedMapAndRemovingThemRestoresItsValues)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_a.zmap");
	CMapWorld* target = prefab->GetTargetWorld();
	// ASSERT rather than EXPECT: the entity lookups below go through this world, so the test must
	// stop if the map did not load.
	ASSERT_NE(target, nullptr);
	ASSERT_NE(prefab->GetTargetVariableSet(), nullptr);
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(target, "a_relay"), "message"), "hello");
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(target, "a_door"), "speed"), "50");

	prefab->SetVariableOverride("MESSAGE_TEXT", "first");
	// "door_style" is a choice group, not a plain variable: choosing "fast" changes the door's
	// speed from 50 to 300, with no override stored for the speed itself.
	prefab->SetVariableOverride("door_style", "fast");
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(target, "a_relay"), "message"), "first");
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(target, "a_door"), "speed"), "300");
	EXPECT_STREQ(prefab->GetVariableOverride("message_text"), "first");
	// Names compare without case: the second store replaced the value.
	prefab->SetVariableOverride("message_text", "second");
	// Three stores leave two pairs, because "MESSAGE_TEXT" and "message_text" share one.
	EXPECT_EQ(prefab->GetVariableOverrideCount(), 2);
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(target, "a_relay"), "message"), "second");

	EXPECT_TRUE(prefab->RemoveVariableOverride("message_text"));
	EXPECT_TRUE(prefab->RemoveVariableOverride("door_style"));
	// The pair went with the call before, so a second removal finds nothing and returns false.
	EXPECT_FALSE(prefab->RemoveVariableOverride("door_style"));
	// A missing pair reads as nullptr, which is distinct from an override stored as an empty
	// string.
	EXPECT_EQ(prefab->GetVariableOverride("message_text"), nullptr);
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(target, "a_relay"), "message"), "hello");
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(target, "a_door"), "speed"), "50");
}

TEST_F(MapPrefabTest, OverridesStoredBeforeTheLoadApplyAndUnknownNamesAreDropped)
{
	NewDocumentInTree();
	// The prefab is made but not yet in the document, so no map is loaded and there is nothing to
	// check names against: both pairs are kept.
	CMapPrefab* prefab = MakePrefab("maps/prefab_a.zmap");
	prefab->SetVariableOverride("message_text", "early");
	prefab->SetVariableOverride("no_such_variable", "x");
	EXPECT_EQ(prefab->GetVariableOverrideCount(), 2);
	// Adding the prefab loads its map. Only then can the unknown name be told apart, so the count
	// falls from 2 to 1 while "early" reaches the relay.
	m_pDoc->AddObject(prefab);
	EXPECT_EQ(prefab->GetVariableOverrideCount(), 1);
	EXPECT_EQ(prefab->GetVariableOverride("no_such_variable"), nullptr);
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(prefab->GetTargetWorld(), "a_relay"), "message"), "early");
}

TEST_F(MapPrefabTest, TheTargetMapsVariablesAreAttributesOfThePrefab)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_a.zmap");
	EXPECT_TRUE(prefab->HasAttribute("message_text"));
	EXPECT_TRUE(prefab->HasAttribute("door_style"));
	// A variable set by a choice group is shown through the group.
	EXPECT_FALSE(prefab->HasAttribute("door_speed"));
	EXPECT_FALSE(prefab->HasAttribute("no_such_variable"));

	CUtlVector<CUtlString> names;
	prefab->GetAttributeNames(0, &names, m_pDoc.get());
	// The checks below index back from the end, so fewer than three names would give a negative
	// index.
	ASSERT_GE(names.Count(), 3);
	// The map's names come last in the list, after whatever other attributes the prefab reports,
	// so the positions are counted from the end.
	EXPECT_STREQ(names[names.Count() - 3].Get(), "message_text");
	EXPECT_STREQ(names[names.Count() - 2].Get(), "door_target");
	EXPECT_STREQ(names[names.Count() - 1].Get(), "door_style");

	CUtlString value;
	ASSERT_TRUE(prefab->GetAttributeValueAsString("message_text", &value));
	// With no override stored, the attribute shows the map's own value.
	EXPECT_STREQ(value.Get(), "hello");
	ASSERT_TRUE(prefab->GetAttributeValueAsString("door_style", &value));
	EXPECT_STREQ(value.Get(), "slow");
	EXPECT_TRUE(prefab->SetAttributeValueFromString("door_style", "fast"));
	ASSERT_TRUE(prefab->GetAttributeValueAsString("door_style", &value));
	EXPECT_STREQ(value.Get(), "fast");
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(prefab->GetTargetWorld(), "a_door"), "speed"), "300");
	// The reset reaches the loaded map at once: the speed goes from 300 back to the 50 that
	// belongs to "slow".
	EXPECT_TRUE(prefab->ResetAttributeToDefault("door_style"));
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(prefab->GetTargetWorld(), "a_door"), "speed"), "50");
	EXPECT_FALSE(prefab->SetAttributeValueFromString("no_such_variable", "x"));
}

TEST_F(MapPrefabTest, AHandedDownPrefixPrefixesEntityNameVariables)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_a.zmap");
	prefab->SetVariableOverride("message_text", "plain text");
	// No override for "door_target" was stored before this call. The fixup makes one out of the
	// map's own value: "outer_" + "a_door" gives "outer_a_door".
	prefab->FixupEntityNames("outer_", nullptr);
	EXPECT_STREQ(prefab->GetFixupPrefix(), "outer_");
	// "door_target" is a target_destination: its value takes the prefix; the string variable keeps its text.
	EXPECT_STREQ(prefab->GetVariableOverride("door_target"), "outer_a_door");
	EXPECT_STREQ(prefab->GetVariableOverride("message_text"), "plain text");
}

TEST_F(MapPrefabTest, OverrideArraysOfUnequalLengthReadAsEmptyValues)
{
	NewDocumentInTree();
	CMapPrefab* prefab = MakePrefab(nullptr);
	// A file may hold fewer values than names.
	CDmArrayAttributeOp<CUtlSymbolLarge>(prefab->CDmElement::FindAttribute("variableOverrideNames"))
		.InsertBefore(0, g_pDataModel->GetSymbol("message_text"));
	// The name is present but has no value at its index: that reads as "", not as nullptr, which
	// would mean no override.
	EXPECT_STREQ(prefab->GetVariableOverride("message_text"), "");
	// The new name lands at index 1 while the value list is still empty. Index 0 has to be filled
	// with an empty value first, or "fast" would become the value of "message_text".
	prefab->StoreVariableOverride("door_style", "fast");
	EXPECT_STREQ(prefab->GetVariableOverride("door_style"), "fast");
	EXPECT_STREQ(prefab->GetVariableOverride("message_text"), "");
}

TEST_F(MapPrefabTest, ANewOverrideTakesItsOwnValueWhateverTheStoredValuesHold)
{
	// Files whose value list is shorter or longer than their name list: a name stored afterwards reads back the value
	// it was given, and the names already there keep theirs.
	struct StoredLists_t
	{
		std::vector<const char*> names;
		std::vector<const char*> values;
		// What "message_text" must read after the new store; nullptr where the name was never
		// stored.
		const char* firstReads;
	};
	// With one name and the values "hello", "stale", "older", the new name gets index 1. Simply
	// appending "fast" would put it at index 3, and "door_style" would read "stale".
	const StoredLists_t cases[] = {
		{{"message_text"}, {}, ""},
		{{"message_text"}, {"hello"}, "hello"},
		{{"message_text"}, {"hello", "stale"}, "hello"},
		{{"message_text"}, {"hello", "stale", "older"}, "hello"},
		{{}, {"stale"}, nullptr},
	};
	NewDocumentInTree();
	for (const StoredLists_t& c : cases)
	{
		// A fresh prefab for each case, so no pairs carry over from the case before.
		CMapPrefab* prefab = MakePrefab(nullptr);
		// The lists are filled directly through the element's attributes, because storing through
		// the prefab's own methods could not be relied on to leave them unequal.
		CDmArrayAttributeOp<CUtlSymbolLarge> names(prefab->CDmElement::FindAttribute("variableOverrideNames"));
		CDmArrayAttributeOp<CUtlSymbolLarge> values(prefab->CDmElement::FindAttribute("variableOverrideValues"));
		for (const char* name : c.names)
			names.InsertBefore(names.Count(), g_pDataModel->GetSymbol(name));
		for (const char* value : c.values)
			values.InsertBefore(values.Count(), g_pDataModel->GetSymbol(value));
		SCOPED_TRACE(testing::Message() << c.names.size() << " names, " << c.values.size() << " values");

		prefab->StoreVariableOverride("door_style", "fast");
		EXPECT_STREQ(prefab->GetVariableOverride("door_style"), "fast");
		if (c.firstReads)
			EXPECT_STREQ(prefab->GetVariableOverride("message_text"), c.firstReads);
		else
			EXPECT_EQ(prefab->GetVariableOverride("message_text"), nullptr);
		// A second store, now through SetVariableOverride, checks that the first left names and
		// values paired, so that a further name neither reads a leftover value nor shifts
		// "door_style".
		prefab->SetVariableOverride("door_speed", "9");
		EXPECT_STREQ(prefab->GetVariableOverride("door_speed"), "9");
		EXPECT_STREQ(prefab->GetVariableOverride("door_style"), "fast");
	}
}
