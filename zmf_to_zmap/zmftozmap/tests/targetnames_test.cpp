// The target-name registry on its own: which registered names a lookup reaches, in which order, with letter case
// ignored, and that a name ending in '*' reaches exactly the names that begin with the text before it.
#include <zmftozmap/targetnames.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Neighbours in the registry's order on both sides of "door": shorter, equal in another case, longer, and names that
// share all but the last letter, so a lookup that reads one name too far or too few shows.
const char* const kTargetNamesRegistered[] = {"doo", "Door", "door1", "DOOR2", "door_",  "doorway", "dooz",
                                              "dop", "do",   "d",     "lamp",  "Door9x", "door~",   "doo["};

std::vector<std::string> TargetNamesFound(const CEntityNameRegistry& registry, const char* name)
{
	CUtlVector<const EntityNameRecord_t*> records;
	registry.FindRecords(name, records);
	std::vector<std::string> found;
	for (const EntityNameRecord_t* record : records)
		found.push_back(record->m_EntityName.Get());
	return found;
}
} // namespace

TEST(EntityNameRegistry, TrailingStarReachesEveryNameThatBeginsWithTheTextInNameOrder)
{
	CEntityNameRegistry registry;
	for (const char* name : kTargetNamesRegistered)
		registry.Register(nullptr, name, nullptr, ENTITY_NAME_FIXUP_NONE);

	struct Case_t
	{
		const char* m_pLookup;
		std::vector<std::string> m_Expected;
	};
	const Case_t cases[] = {
	    {"door*", {"Door", "door1", "DOOR2", "Door9x", "door_", "doorway", "door~"}},
	    {"DOOR*", {"Door", "door1", "DOOR2", "Door9x", "door_", "doorway", "door~"}},
	    {"door9*", {"Door9x"}},
	    {"doo*", {"doo", "doo[", "Door", "door1", "DOOR2", "Door9x", "door_", "doorway", "door~", "dooz"}},
	    {"door1*", {"door1"}},
	    {"doorways*", {}},
	    {"e*", {}},
	    {"a*", {}},
	    {"~*", {}},
	    {"*",
	     {"d", "do", "doo", "doo[", "Door", "door1", "DOOR2", "Door9x", "door_", "doorway", "door~", "dooz", "dop",
	      "lamp"}},
	    {"door", {"Door"}},
	    {"DOORWAY", {"doorway"}},
	    {"door3", {}},
	    {"", {}},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(TargetNamesFound(registry, c.m_pLookup), c.m_Expected) << c.m_pLookup;
}

TEST(EntityNameRegistry, NamesOfDifferentCaseShareOneEntryThatKeepsItsRecordsInOrder)
{
	CEntityNameRegistry registry;
	registry.Register(nullptr, "Gate", nullptr, ENTITY_NAME_FIXUP_NONE);
	registry.Register(nullptr, "gate", "lift_1", ENTITY_NAME_FIXUP_NONE);
	registry.Register(nullptr, "GATE", nullptr, ENTITY_NAME_FIXUP_NONE);
	registry.Register(nullptr, "gate", "lift_1", ENTITY_NAME_FIXUP_PREFIX);
	EXPECT_EQ(registry.GetNameCount(), 2);

	CUtlVector<const EntityNameRecord_t*> records;
	registry.FindRecords("gATe", records);
	ASSERT_EQ(records.Count(), 3);
	EXPECT_STREQ(records[0]->m_EntityName.Get(), "Gate");
	EXPECT_STREQ(records[1]->m_InstanceName.Get(), "lift_1");
	EXPECT_STREQ(records[2]->m_EntityName.Get(), "GATE");
	registry.FindRecords("lift_1-*", records);
	ASSERT_EQ(records.Count(), 1);
	EXPECT_STREQ(records[0]->m_EntityName.Get(), "gate");

	registry.Clear();
	EXPECT_EQ(registry.GetNameCount(), 0);
	registry.FindRecords("*", records);
	EXPECT_EQ(records.Count(), 0);
}
