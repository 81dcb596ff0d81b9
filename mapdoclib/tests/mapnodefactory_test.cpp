/*
 * Checks how node classes and helper factories are registered and looked up, and whether the
 * built-in vocabulary tables agree with each other. The class tests describe made-up classes with
 * Make, then pass them to the factory in one go with Collect, which links each class to its base
 * and assigns node kinds; lookups by token, index or kind come after that. The factory's state is
 * static and shared by the tests, so the fixture resets it around each one. Helper registrations
 * outlast that reset, which is why their names must not clash. The vocabulary test reads constant
 * tables and needs no registration.
 */
#include <mapdoclib/nodes/mapelementtypes.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <gamedata/gamedataclass.h>
#include <keyvalues3/keyvalues3.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/entities/baseentitystandins.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
// Owns the class descriptions of one test. The factory is given plain pointers to them, so they
// have to live as long as it may use them.
class MapNodeFactoryTest : public ::testing::Test
{
protected:
	void SetUp() override { CMapNodeFactory::ResetForTests(); }
	// TearDown runs before the fixture's members are destroyed, so the factory lets go of the
	// classes while they still exist.
	void TearDown() override { CMapNodeFactory::ResetForTests(); }

	// The returned reference stays good while more classes are added: the vector may move its
	// unique_ptrs, but the objects they point to stay where they are. Classes made here have no
	// create function.
	CMapClassInfo& Make(const char* name, const char* base)
	{
		m_Infos.push_back(std::make_unique<CMapClassInfo>(name, base, nullptr));
		return *m_Infos.back();
	}
	// Call this after the last Make of a test, because it hands over only the classes that exist
	// at that moment.
	void Collect()
	{
		CUtlVector<const CMapClassInfo*> list;
		for (const auto& info : m_Infos)
			list.AddToTail(info.get());
		CMapNodeFactory::CollectClassesFrom(list);
	}

	std::vector<std::unique_ptr<CMapClassInfo>> m_Infos;
};

int s_nHelpersMade = 0;
// Ignores the record, so one function can serve all the names registered here. The caller owns the
// new helper.
CBaseHelper* MakeHelper(const CGameDataHelper* /*record*/, CMapNode* node)
{
	++s_nHelpersMade;
	return new CBaseHelper(node);
}

// The record lives only for this call, which is enough because MakeHelper does not keep it. No
// node is passed.
CBaseHelper* TryHelper(const char* name, int mode, uint32 flags = 0)
{
	CGameDataHelper record;
	record.m_Name.Set(name);
	return CMapNodeFactory::CreateHelper(&record, nullptr, mode, flags);
}
} // namespace

TEST_F(MapNodeFactoryTest, LinksBasesAndTestsKindsByToken)
{
	Make("CMapEntityIONode", "CMapNode");
	Make("CMapGameDataNode", "CMapEntityIONode");
	Make("CMapWorld", "CMapGameDataNode").SetDisplayName("World");
	Make("CMapEntity", "CMapGameDataNode");
	Collect();

	ASSERT_EQ(CMapNodeFactory::GetClassCount(), 4);
	// Lookup takes two steps, from token to index and from index to class. An unknown name gives
	// index -1, as checked further down.
	const CMapClassInfo* world = CMapNodeFactory::GetClass(CMapNodeFactory::FindClassIndex(MakeStringToken("CMapWorld")));
	ASSERT_NE(world, nullptr);
	ASSERT_NE(world->GetBaseClass(), nullptr);
	EXPECT_STREQ(world->GetBaseClass()->GetClassName(), "CMapGameDataNode");
	EXPECT_STREQ(world->GetBaseClass()->GetBaseClass()->GetClassName(), "CMapEntityIONode");
	// CMapNode is not registered: the last link stays null, and the base-name test still matches it.
	EXPECT_EQ(world->GetBaseClass()->GetBaseClass()->GetBaseClass(), nullptr);
	for (int i = 0; i < CMapNodeFactory::GetClassCount(); ++i)
	{
		EXPECT_TRUE(CMapNodeFactory::GetClass(i)->IsKindOf("CMapNode")) << CMapNodeFactory::GetClass(i)->GetClassName();
	}
	EXPECT_FALSE(world->IsKindOf("CMapEntity"));
	EXPECT_TRUE(world->IsKindOf("cmapgamedatanode")); // tokens fold case
	EXPECT_EQ(CMapNodeFactory::FindClassIndex(MakeStringToken("CMapNothing")), -1);
	EXPECT_STREQ(world->GetDisplayName(), "World");
}

// Covers a loop of two classes and a class that is its own base. Following base links without end
// would hang the editor code that walks them, so a link that closes a loop is refused.
TEST_F(MapNodeFactoryTest, BaseCycleIsRefusedWithAMessageAndKindTestsEnd)
{
	testsupport::CLogCapture log;
	Make("CLoopA", "CLoopB");
	Make("CLoopB", "CLoopA");
	Make("CSelfBase", "CSelfBase");
	Collect();
	EXPECT_TRUE(log.Has("CLoopA")) << log.All();
	EXPECT_TRUE(log.Has("CSelfBase")) << log.All();
	for (int i = 0; i < CMapNodeFactory::GetClassCount(); ++i)
	{
		const CMapClassInfo* info = CMapNodeFactory::GetClass(i);
		// The linked chain ends.
		int steps = 0;
		for (const CMapClassInfo* c = info; c; c = c->GetBaseClass())
		{
			// Only three classes are registered, so a chain without a loop has at most three
			// steps. Reaching ten means that it repeats.
			ASSERT_LT(++steps, 10) << info->GetClassName();
		}
		// A name that matches nothing forces the kind test to walk to the end of the chain, where
		// a remaining loop would keep it from returning.
		EXPECT_FALSE(info->IsKindOf("CUnrelated")) << info->GetClassName();
	}
}

TEST_F(MapNodeFactoryTest, NodeKindsAndTheirLimits)
{
	testsupport::CLogCapture log;
	Make("CMapPath", "CMapEntity").AddNodeKind(10);
	Make("CMapCable", "CMapPath").AddNodeKind(12);
	Make("CMapNavLink", "CMapEntity").AddNodeKind(13);
	CMapClassInfo& many = Make("CManyKinds", "CMapNode");
	// The first nine rounds add kind 0 and fill the list, repeats included. The tenth would add
	// kind 5 and is refused with a message, so the count stays at 9.
	for (int k = 0; k < 10; ++k)
		many.AddNodeKind(k < 9 ? 0 : 5);
	EXPECT_EQ(many.GetNodeKindCount(), 9);
	EXPECT_TRUE(log.Has("CManyKinds")) << log.All();
	// Kind 19 is beyond the accepted range. It is reported by class name, and the lookup at the
	// end still finds no class for it.
	Make("CHighKind", "CMapNode").AddNodeKind(19);
	Collect();
	EXPECT_TRUE(log.Has("CHighKind")) << log.All();

	EXPECT_STREQ(CMapNodeFactory::GetClassForNodeKind(10)->GetClassName(), "CMapPath");
	EXPECT_STREQ(CMapNodeFactory::GetClassForNodeKind(12)->GetClassName(), "CMapCable");
	EXPECT_STREQ(CMapNodeFactory::GetClassForNodeKind(13)->GetClassName(), "CMapNavLink");
	EXPECT_STREQ(CMapNodeFactory::GetClassForNodeKind(0)->GetClassName(), "CManyKinds");
	// Kind 5 was only offered as the refused tenth entry of CManyKinds. The other three were not
	// given to any class.
	for (int k : {1, 5, 11, 18})
	{
		EXPECT_EQ(CMapNodeFactory::GetClassForNodeKind(k), nullptr) << k;
	}
	EXPECT_EQ(CMapNodeFactory::GetClassForNodeKind(19), nullptr);
}

TEST_F(MapNodeFactoryTest, MetadataBecomesATableWithItsFirstMember)
{
	CMapClassInfo& group = Make("CMapTerrainGroup", "CMapTerrainGroupBase");
	EXPECT_TRUE(group.GetMetadata()->IsNull());
	// The first setter turns the null value into a table and the second adds to that table, so two
	// members are expected. Each setter returns the class, which allows the chain.
	group.SetMetadataString("terrain_elemment_graph_category", "Groups").SetMetadataBool("terrain_element_is_group", true);
	ASSERT_TRUE(group.GetMetadata()->IsTable());
	EXPECT_EQ(group.GetMetadata()->GetMemberCount(), 2);
}

TEST_F(MapNodeFactoryTest, CreationNeedsANodeClassWithACreateFunction)
{
	// Three inputs give null instead of a node: no class, a class whose base is not a node, and a
	// node class that cannot create. Collect is not called, so the base is judged by its name
	// alone.
	EXPECT_EQ(CreateMapNodeOfClass(nullptr, DMFILEID_INVALID), nullptr);
	CMapClassInfo& other = Make("CNotANode", "CDmElement");
	EXPECT_EQ(CreateMapNodeOfClass(&other, DMFILEID_INVALID), nullptr);
	// A node class without a create function yields nothing either.
	CMapClassInfo& noCreate = Make("CMapThing", "CMapNode");
	EXPECT_EQ(CreateMapNodeOfClass(&noCreate, DMFILEID_INVALID), nullptr);
	EXPECT_EQ(GetMapNodeRootClassInfo().GetBaseClassName(), nullptr);
	EXPECT_EQ(GetMapNodeRootClassInfo().GetCreateFunction(), nullptr);
}

TEST_F(MapNodeFactoryTest, HelperModesLevelsAndReports)
{
	// Registrations are process-wide and kept: use names of this test only.
	CMapNodeFactory::RegisterHelperFactory("t_model", &MakeHelper, 2, 0);
	CMapNodeFactory::RegisterHelperFactory("t_editormodel", &MakeHelper, 1, 0);
	CMapNodeFactory::RegisterHelperFactory("t_wirebox", &MakeHelper, 0, 0);
	CMapNodeFactory::RegisterHelperFactory("t_flagged", &MakeHelper, 2, 1);
	const int count = CMapNodeFactory::GetHelperFactoryCount();
	// Names are compared without regard to case, so this counts as a repeat and the first
	// registration stands. Had it won, its null function and level 0 would make the "t_model" and
	// "T_Model" rows in mode 1 fail.
	CMapNodeFactory::RegisterHelperFactory("T_MODEL", nullptr, 0, 0);
	EXPECT_EQ(CMapNodeFactory::GetHelperFactoryCount(), count);

	struct Case
	{
		const char* name;
		int mode;
		uint32 flags;
		bool made;
	};
	// In these rows a helper is made when its level and the mode add up to at least 3: level 2
	// needs mode 1, level 1 needs mode 2, level 0 needs mode 3. So "t_editormodel" at level 1
	// fails in mode 1 and works in mode 2. The flagged helper passes that test in mode 3 but is
	// still withheld when the request carries its flag.
	const Case cases[] = {
		{"t_model", 0, 0, false},       {"t_model", 1, 0, true},     {"t_editormodel", 1, 0, false},
		{"t_wirebox", 1, 0, false},     {"t_editormodel", 2, 0, true}, {"t_wirebox", 2, 0, false},
		{"t_wirebox", 3, 0, true},      {"T_Model", 1, 0, true},     {"t_flagged", 3, 1, false},
		{"t_flagged", 3, 0, true},
	};
	for (const Case& c : cases)
	{
		std::unique_ptr<CBaseHelper> helper(TryHelper(c.name, c.mode, c.flags));
		EXPECT_EQ(helper != nullptr, c.made) << c.name << " mode " << c.mode;
	}

	testsupport::CLogCapture log;
	// An unknown helper gives null in both modes, but mode 2 stays silent and mode 3 reports it.
	EXPECT_EQ(TryHelper("error_indicator", 2), nullptr);
	EXPECT_FALSE(log.Has("error_indicator"));
	EXPECT_EQ(TryHelper("error_indicator", 3), nullptr);
	EXPECT_TRUE(log.Has("Can't find helper 'error_indicator' - fgd error?\n")) << log.All();
	// A missing name is reported once. Asking again in other letter case adds nothing, so the log
	// keeps its length.
	const size_t before = log.All().size();
	EXPECT_EQ(TryHelper("ERROR_INDICATOR", 3), nullptr);
	EXPECT_EQ(log.All().size(), before);
}

TEST_F(MapNodeFactoryTest, HelperRegistryKeepsAtMost256)
{
	// Filling the process-wide registry would starve every later registration of this test program: fill it in a
	// child process.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	// The child reports through its exit code, 0 when 300 registrations left exactly the maximum.
	// The names are all built before the first is registered and are static, so their character
	// pointers stay valid until the child exits.
	EXPECT_EXIT(
		{
			static std::vector<std::string> s_Names;
			for (int i = 0; i < 300; ++i)
				s_Names.push_back("t_many_" + std::to_string(i));
			for (const std::string& name : s_Names)
				CMapNodeFactory::RegisterHelperFactory(name.c_str(), &MakeHelper, 2, 0);
			std::exit(CMapNodeFactory::GetHelperFactoryCount() == CMapNodeFactory::kMaxHelperFactories ? 0 : 1);
		},
		::testing::ExitedWithCode(0), "");
}

// --- The vocabulary table ----------------------------------------------------------------------------------------

TEST(MapVocabulary, TableIsCompleteAndItsClassTreeEndsAtTheRoot)
{
	int typeCount = 0;
	const MapElementTypeRow_t* types = GetMapElementTypeRows(&typeCount);
	int classCount = 0;
	const MapClassRow_t* classes = GetMapClassRows(&classCount);
	int helperCount = 0;
	const MapHelperKindRow_t* helpers = GetMapHelperKindRows(&helperCount);
	// Fixed row counts: adding or removing a row in a table means changing the number here too.
	EXPECT_EQ(typeCount, 107);
	EXPECT_EQ(classCount, 76);
	EXPECT_EQ(helperCount, 11);

	std::set<std::string> typeNames;
	int renamed = 0;
	for (int i = 0; i < typeCount; ++i)
	{
		EXPECT_TRUE(typeNames.insert(types[i].m_pTypeName).second) << types[i].m_pTypeName;
		// Counts the types whose stored name differs from their class name, the comparison adding
		// 1 for each. One effect is visible below: "MapNode" is a type name and "CMapNode" is not.
		renamed += std::strcmp(types[i].m_pTypeName, types[i].m_pClassName) != 0;
	}
	EXPECT_EQ(renamed, 6);
	EXPECT_EQ(typeNames.count("CMapNode"), 0u);
	EXPECT_EQ(typeNames.count("MapNode"), 1u);

	std::set<std::string> classNames;
	for (int i = 0; i < classCount; ++i)
	{
		EXPECT_TRUE(classNames.insert(classes[i].m_pClassName).second) << classes[i].m_pClassName;
		// A class row must have a type row of the same name, or the class would have no matching
		// element type.
		EXPECT_EQ(typeNames.count(classes[i].m_pClassName), 1u) << classes[i].m_pClassName;
	}
	for (int i = 0; i < classCount; ++i)
	{
		// Every chain reaches CMapNode within the class count.
		const char* name = classes[i].m_pClassName;
		int steps = 0;
		while (std::strcmp(name, "CMapNode") != 0)
		{
			const MapClassRow_t* row = FindMapClassRow(name);
			// A null row means that some class names a base that is not in the table. CMapNode
			// needs no row, because the walk stops at its name.
			ASSERT_NE(row, nullptr) << name;
			name = row->m_pBaseName;
			// A chain without repeats cannot be longer than the table, so going past the class
			// count means the bases form a loop.
			ASSERT_LE(++steps, classCount) << classes[i].m_pClassName;
		}
	}
	EXPECT_STREQ(FindMapClassRow("CMapWorldLayer")->m_pBaseName, "CMapSpawnGroup");
	EXPECT_STREQ(FindMapClassRow("CMapCable")->m_pBaseName, "CMapPath");
	EXPECT_EQ(FindMapClassRow("CMapPath")->m_nNodeKind, 10);
	EXPECT_STREQ(FindMapClassRow("CMapWorld")->m_pDisplayName, "World");
	EXPECT_EQ(FindMapClassRow("CMapRootElement"), nullptr);

	// Level serves as the index, so it must be 0, 1 or 2. The expected 3, 5 and 3 add up to the 11
	// helper rows.
	int levels[3] = {};
	for (int i = 0; i < helperCount; ++i)
		++levels[helpers[i].m_nLevel];
	EXPECT_EQ(levels[0], 3);
	EXPECT_EQ(levels[1], 5);
	EXPECT_EQ(levels[2], 3);
}

