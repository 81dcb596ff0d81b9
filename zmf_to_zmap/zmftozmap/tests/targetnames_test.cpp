// The target-name registry on its own: which registered names a lookup reaches, in which order, with letter case
// ignored, and that a name ending in '*' reaches exactly the names that begin with the text before it.
#include <zmftozmap/targetnames.h>

#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>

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

namespace
{
// The connection lookups worked out from all the records of the name.
std::vector<const EntityNameRecord_t*> FirstOfEachClassFromAll(const CEntityNameRegistry& registry, const char* name)
{
	CUtlVector<const EntityNameRecord_t*> records;
	registry.FindRecords(name, records);
	std::vector<const EntityNameRecord_t*> out;
	for (const EntityNameRecord_t* record : records)
	{
		bool seen = false;
		for (const EntityNameRecord_t* kept : out)
			seen = seen || Z_stricmp_fast(kept->m_ClassName.Get(), record->m_ClassName.Get()) == 0;
		if (!seen)
			out.push_back(record);
	}
	return out;
}

std::vector<const EntityNameRecord_t*> InstanceRecordsAndFirstOwnFromAll(const CEntityNameRegistry& registry,
	const char* name)
{
	CUtlVector<const EntityNameRecord_t*> records;
	registry.FindRecords(name, records);
	std::vector<const EntityNameRecord_t*> out;
	bool ownTaken = false;
	for (const EntityNameRecord_t* record : records)
	{
		if (!record->m_InstanceName.IsEmpty())
			out.push_back(record);
		else if (!ownTaken)
		{
			ownTaken = true;
			out.push_back(record);
		}
	}
	return out;
}

std::vector<const EntityNameRecord_t*> Found(
	void (CEntityNameRegistry::*lookup)(const char*, CUtlVector<const EntityNameRecord_t*>&) const,
	const CEntityNameRegistry& registry, const char* name)
{
	CUtlVector<const EntityNameRecord_t*> records;
	(registry.*lookup)(name, records);
	return std::vector<const EntityNameRecord_t*>(records.begin(), records.end());
}
} // namespace

// The lists a connection reads are the registry's records cut down: the first of each class (letter case ignored),
// and every instance record with the first of the map's own in its place, within one name and across the names a
// '*' reaches.
TEST(EntityNameRegistry, ConnectionLookupsKeepTheRecordsThatChangeAConnection)
{
	struct Entity_t
	{
		const char* m_pName;
		const char* m_pClass;
		const char* m_pInstance;
	};
	const Entity_t entities[] = {
		{"gate", "func_door", "lift_1"}, {"gate", "func_door", nullptr}, {"Gate", "FUNC_DOOR", "lift_2"},
		{"gate", "logic_relay", nullptr}, {"gate", "func_door", nullptr}, {"GATE", "Logic_Relay", "lift_3"},
		{"gate2", "logic_relay", nullptr}, {"gate2", "env_sprite", "lift_1"}, {"gate3", "func_door", "lift_9"},
		{"lamp", "light", nullptr}, {"lamp", "light", nullptr}, {"lamp", "light_spot", nullptr},
		{"lone", "func_door", "lift_4"},
	};
	CEntityNameRegistry registry;
	std::vector<KeyValues*> blocks;
	for (const Entity_t& e : entities)
	{
		KeyValues* block = new KeyValues("entity");
		block->SetString("classname", e.m_pClass);
		block->SetString("targetname", e.m_pName);
		registry.Register(block, e.m_pName, e.m_pInstance, ENTITY_NAME_FIXUP_NONE);
		blocks.push_back(block);
	}
	for (KeyValues* block : blocks)
		block->deleteThis();

	struct Case_t
	{
		const char* m_pLookup;
		size_t m_nClasses, m_nConnectionRecords;
	};
	const Case_t cases[] = {
		{"gate", 2, 4}, {"GATE", 2, 4}, {"gate*", 3, 6}, {"gate2", 2, 2}, {"lamp", 2, 1}, {"lone", 1, 1},
		{"l*", 3, 2}, {"*", 5, 7}, {"nobody", 0, 0}, {"", 0, 0},
	};
	// Twice: a lookup ending in '*' is answered from what the first one found.
	for (int pass = 0; pass < 2; ++pass)
	{
		for (const Case_t& c : cases)
		{
			SCOPED_TRACE(std::string(c.m_pLookup) + (pass ? " again" : ""));
			const auto classes = Found(&CEntityNameRegistry::FindFirstRecordOfEachClass, registry, c.m_pLookup);
			EXPECT_EQ(classes, FirstOfEachClassFromAll(registry, c.m_pLookup));
			EXPECT_EQ(classes.size(), c.m_nClasses);
			const auto connection = Found(&CEntityNameRegistry::FindInstanceRecordsAndFirstOwn, registry, c.m_pLookup);
			EXPECT_EQ(connection, InstanceRecordsAndFirstOwnFromAll(registry, c.m_pLookup));
			EXPECT_EQ(connection.size(), c.m_nConnectionRecords);
		}
	}

	// A name registered later is met by the lookups that reach it, though they were answered before.
	KeyValues* late = new KeyValues("entity");
	late->SetString("classname", "env_fog");
	registry.Register(late, "gate4", "lift_5", ENTITY_NAME_FIXUP_NONE);
	late->deleteThis();
	for (const char* lookup : {"gate*", "GATE*", "g*", "*"})
	{
		SCOPED_TRACE(lookup);
		const auto classes = Found(&CEntityNameRegistry::FindFirstRecordOfEachClass, registry, lookup);
		EXPECT_EQ(classes, FirstOfEachClassFromAll(registry, lookup));
		const auto connection = Found(&CEntityNameRegistry::FindInstanceRecordsAndFirstOwn, registry, lookup);
		EXPECT_EQ(connection, InstanceRecordsAndFirstOwnFromAll(registry, lookup));
		// The names after "gate4" in name order are "lamp" and "lone", of no new class; "lone" is from an instance.
		ASSERT_FALSE(classes.empty());
		EXPECT_EQ(std::string(lookup) == "*" ? classes[classes.size() - 3]->m_ClassName : classes.back()->m_ClassName,
			"env_fog");
		ASSERT_FALSE(connection.empty());
		EXPECT_EQ(std::string(lookup) == "*" ? connection[connection.size() - 2]->m_InstanceName
											 : connection.back()->m_InstanceName,
			"lift_5");
	}
	registry.Clear();
	EXPECT_TRUE(Found(&CEntityNameRegistry::FindFirstRecordOfEachClass, registry, "gate*").empty());
	EXPECT_TRUE(Found(&CEntityNameRegistry::FindInstanceRecordsAndFirstOwn, registry, "*").empty());
}
