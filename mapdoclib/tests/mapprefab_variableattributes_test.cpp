// The loaded map's variables and choice groups seen as attributes of a prefab: only names the loaded map knows have a
// value, and a choice group offers its choices by name.
#include "mapprefabtestsupport.h"

#include <mapdoclib/instances/mapvariableset.h>

#include <string>
#include <vector>

TEST_F(MapPrefabTest, AnOverrideTheLoadedMapDoesNotKnowHasNoAttributeValue)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_a.zmap");
	ASSERT_NE(prefab->GetTargetVariableSet(), nullptr);
	// Stored after the load, so it stays until the next load or save drops it.
	prefab->SetVariableOverride("no_such_variable", "x");
	ASSERT_STREQ(prefab->GetVariableOverride("no_such_variable"), "x");

	CUtlString value("untouched");
	EXPECT_FALSE(prefab->HasAttribute("no_such_variable"));
	EXPECT_FALSE(prefab->GetAttributeValueAsString("no_such_variable", &value));
	EXPECT_STREQ(value.Get(), "untouched");

	// Known names still read their override first.
	prefab->SetVariableOverride("message_text", "over");
	ASSERT_TRUE(prefab->GetAttributeValueAsString("message_text", &value));
	EXPECT_STREQ(value.Get(), "over");
	prefab->SetVariableOverride("door_style", "fast");
	ASSERT_TRUE(prefab->GetAttributeValueAsString("door_style", &value));
	EXPECT_STREQ(value.Get(), "fast");
}

TEST_F(MapPrefabTest, AChoiceGroupAttributeOffersItsChoicesByName)
{
	NewDocumentInTree();
	CMapPrefab* prefab = AddPrefab("maps/prefab_a.zmap");
	const CMapVariableSet* set = prefab->GetTargetVariableSet();
	ASSERT_NE(set, nullptr);
	const int group = set->FindChoiceGroup("door_style");
	ASSERT_GE(group, 0);
	std::vector<std::string> expected;
	for (int c = 0; c < set->GetChoiceCount(group); ++c)
		expected.emplace_back(set->GetChoiceName(group, c));
	ASSERT_GE(expected.size(), 2u);

	CUtlVector<MapNodeAttributeChoice_t> choices;
	ASSERT_TRUE(prefab->GetAttributeChoices("DOOR_STYLE", &choices));
	std::vector<std::string> values;
	for (const MapNodeAttributeChoice_t& choice : choices)
	{
		EXPECT_STREQ(choice.m_szLabel, choice.m_szValue);
		values.emplace_back(choice.m_szValue);
	}
	EXPECT_EQ(values, expected);

	// A variable that is not of the choices type, or a name the map does not know, offers none.
	choices.RemoveAll();
	EXPECT_FALSE(prefab->GetAttributeChoices("message_text", &choices));
	EXPECT_FALSE(prefab->GetAttributeChoices("no_such_variable", &choices));
	EXPECT_EQ(choices.Count(), 0);
}

TEST_F(MapPrefabTest, AResetThroughTheAttributesOfAnUnloadedPrefabKeepsItsStoredOverrides)
{
	NewDocumentInTree();
	// Not added to the document: nothing is loaded.
	CMapPrefab* prefab = MakePrefab("maps/prefab_a.zmap");
	ASSERT_EQ(prefab->GetTargetVariableSet(), nullptr);
	prefab->SetVariableOverride("message_text", "kept");
	EXPECT_FALSE(prefab->ResetAttributeToDefault("message_text"));
	EXPECT_STREQ(prefab->GetVariableOverride("message_text"), "kept");

	// Once loaded the same reset removes the pair and gives the map's own value back.
	m_pDoc->AddObject(prefab);
	ASSERT_NE(prefab->GetTargetVariableSet(), nullptr);
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(prefab->GetTargetWorld(), "a_relay"), "message"), "kept");
	EXPECT_TRUE(prefab->ResetAttributeToDefault("message_text"));
	EXPECT_EQ(prefab->GetVariableOverride("message_text"), nullptr);
	EXPECT_EQ(prefabtest::EntityKeyText(Entity(prefab->GetTargetWorld(), "a_relay"), "message"), "hello");
}
