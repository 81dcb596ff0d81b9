#include <cstring>
#include "maptestfixture.h"

#include <datamodel/dmarrayattributeop.h>
#include <keyvalues3/keyvalues3.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/entities/baseentitystandins.h>
#include <mapdoclib/nodes/mapelementtypes.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

TEST_F(MapWorldTest, WorldIsTheRootOfItsIndex)
{
	ASSERT_NE(m_pWorld, nullptr);
	EXPECT_TRUE(m_pWorld->IsWorld());
	EXPECT_EQ(m_pWorld->GetNodeID(), 1);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(1), m_pWorld);
	EXPECT_EQ(m_pWorld->GetNextNodeID(), 2);
	EXPECT_STREQ(m_pWorld->GetDescription(), "World");
	EXPECT_TRUE(m_pWorld->IsKindOfMapClass("CMapGameDataNode"));
	EXPECT_TRUE(m_pWorld->IsKindOfMapClass("CMapEntityIONode"));
	EXPECT_FALSE(m_pWorld->IsKindOfMapClass("CMapEntity"));
	// Class names compare as text: a copy from elsewhere matches too.
	const std::string copy = "CMapWorld";
	EXPECT_TRUE(m_pWorld->IsMapClass(copy.c_str()));
	EXPECT_EQ(m_pWorld->GetValue<int>("nextDecalID"), 0);
	EXPECT_TRUE(m_pWorld->GetValue<bool>("fixupEntityNames"));
	EXPECT_STREQ(m_pWorld->CDmElement::FindAttribute("mapUsageType")->GetStringValue(), "standard");
}

TEST_F(MapWorldTest, NodesGetIdsAndAreFoundByIdReferenceIdAndName)
{
	CMapNode* a = Add(m_pWorld, "a");
	CMapNode* b = Add(a, "b");
	ASSERT_TRUE(a && b);
	EXPECT_EQ(a->GetNodeID(), 2);
	EXPECT_EQ(b->GetNodeID(), 3);
	EXPECT_NE(a->GetReferenceID(), 0u);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(3), b);
	EXPECT_EQ(m_pWorld->FindNodeByReferenceID(b->GetReferenceID()), b);
	EXPECT_EQ(m_pWorld->FindNodeByName("A"), a);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(0), nullptr);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(57), nullptr);

	a->RemoveChild(b, false);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(3), nullptr);
	EXPECT_EQ(m_pWorld->FindNodeByReferenceID(b->GetReferenceID()), nullptr);
	EXPECT_EQ(m_pWorld->FindNodeByName("b"), nullptr);
}

TEST_F(MapWorldTest, NamesAreFoundAndKeptApartWhateverTheirCase)
{
	// Many nodes, so the lookups run through a well-filled name table.
	for (int i = 0; i < 300; ++i)
		ASSERT_NE(Add(m_pWorld, ("filler_" + std::to_string(i)).c_str()), nullptr);
	struct Case
	{
		const char* stored;
		const char* asked;
	};
	const Case cases[] = {
		{"Crate_Door", "cRATE_dOOR"},
		{"LIGHT_main", "light_MAIN"},
		{"relay.9Z", "RELAY.9z"},
	};
	for (const Case& c : cases)
	{
		CMapNode* node = Add(m_pWorld, c.stored);
		ASSERT_NE(node, nullptr) << c.stored;
		EXPECT_EQ(m_pWorld->FindNodeByName(c.asked), node) << c.asked;
		// The same name in another case is the same name: the newcomer is given a free one.
		CMapNode* twin = Add(m_pWorld, c.asked);
		ASSERT_NE(twin, nullptr) << c.asked;
		EXPECT_NE(Z_stricmp_fast(twin->GetName(), c.stored), 0) << twin->GetName();
		EXPECT_EQ(m_pWorld->FindNodeByName(c.stored), node) << c.stored;
		EXPECT_EQ(m_pWorld->FindNodeByName(twin->GetName()), twin) << twin->GetName();
	}
	EXPECT_EQ(m_pWorld->FindNodeByName("filler_299"), m_pWorld->FindNodeByName("FILLER_299"));
	EXPECT_NE(m_pWorld->FindNodeByName("filler_299"), nullptr);
}

TEST_F(MapWorldTest, UniqueNamesStepTrailingDigitsAsText)
{
	struct Case
	{
		const char* taken;
		const char* asked;
		const char* given;
	};
	const Case cases[] = {
		{"door", "door", "door1"},
		{"door9", "door9", "door10"},
		{"Rock", "rock", "rock1"},
		{"12", "12", "13"},
		{"crate007", "crate007", "crate8"},
		// Far beyond any integer: the digits step as text.
		{"n99999999999999999999", "n99999999999999999999", "n100000000000000000000"},
		// Eighteen digits step into nineteen.
		{"q999999999999999999", "q999999999999999999", "q1000000000000000000"},
	};
	for (const Case& c : cases)
	{
		CMapNode* first = Add(m_pWorld, c.taken);
		CMapNode* second = Add(m_pWorld, c.asked);
		ASSERT_TRUE(first && second);
		EXPECT_STREQ(first->GetName(), c.taken);
		EXPECT_STREQ(second->GetName(), c.given) << c.asked;
		EXPECT_EQ(m_pWorld->FindNodeByName(c.given), second);
	}
	// A taken successor is skipped.
	Add(m_pWorld, "box7");
	EXPECT_STREQ(m_pWorld->MakeUniqueNodeName("box7").Get(), "box8");
	Add(m_pWorld, "box8");
	EXPECT_STREQ(m_pWorld->MakeUniqueNodeName("box7").Get(), "box9");
}

TEST_F(MapWorldTest, ManyNodesNamedAlikeTakeTheNextFreeNameAndFreedNamesComeBack)
{
	ASSERT_TRUE(Add(m_pWorld, "mesh"));
	std::vector<CMapNode*> meshes;
	for (int i = 1; i <= 40; ++i)
	{
		meshes.push_back(Add(m_pWorld, "mesh"));
		ASSERT_TRUE(meshes.back());
		EXPECT_EQ(std::string(meshes.back()->GetName()), "mesh" + std::to_string(i));
	}
	// An answer not taken yet is given again.
	EXPECT_STREQ(m_pWorld->MakeUniqueNodeName("mesh").Get(), "mesh41");
	EXPECT_STREQ(m_pWorld->MakeUniqueNodeName("mesh").Get(), "mesh41");
	// A name that leaves is the next one given.
	m_pWorld->RemoveChild(meshes[2], false);
	EXPECT_EQ(m_pWorld->FindNodeByName("mesh3"), nullptr);
	CMapNode* again = Add(m_pWorld, "mesh");
	ASSERT_TRUE(again);
	EXPECT_STREQ(again->GetName(), "mesh3");
	// Names compare without case: another spelling continues the same numbers in its own letters.
	CMapNode* upper = Add(m_pWorld, "MESH");
	ASSERT_TRUE(upper);
	EXPECT_STREQ(upper->GetName(), "MESH41");
	// A name stepped from a number of its own starts after that number.
	CMapNode* numbered = Add(m_pWorld, "mesh20");
	ASSERT_TRUE(numbered);
	EXPECT_STREQ(numbered->GetName(), "mesh42");
}

namespace
{
// The free name by the rule itself, asking for one candidate after another: the name, then its stem followed by its
// number plus one, plus two, ...
std::string FreeNameSteppedOneByOne(const CMapWorld* world, const std::string& name)
{
	size_t digitsStart = name.size();
	while (digitsStart > 0 && name[digitsStart - 1] >= '0' && name[digitsStart - 1] <= '9')
		--digitsStart;
	unsigned long long number = digitsStart < name.size() ? std::stoull(name.substr(digitsStart)) : 0;
	std::string candidate = name;
	while (world->FindNodeByName(candidate.c_str()))
		candidate = name.substr(0, digitsStart) + std::to_string(++number);
	return candidate;
}
} // namespace

TEST_F(MapWorldTest, CopiesOfANumberedChainTakeTheNamesSteppingOneByOneGives)
{
	std::vector<CMapNode*> chain;
	for (int i = 1; i <= 30; ++i)
		chain.push_back(Add(m_pWorld, ("p" + std::to_string(i)).c_str()));
	// Taken beyond the chain: another spelling of p34, and p036, which is not the plain p36.
	for (const char* name : {"p33", "P34", "p036"})
		ASSERT_TRUE(Add(m_pWorld, name));
	std::vector<std::string> given;
	auto copy = [&](const std::string& name) {
		const std::string expected = FreeNameSteppedOneByOne(m_pWorld, name);
		CMapNode* node = Add(m_pWorld, name.c_str());
		ASSERT_TRUE(node);
		EXPECT_EQ(std::string(node->GetName()), expected) << "copy of " << name;
		given.push_back(node->GetName());
	};
	for (int i = 1; i <= 30; ++i)
		copy("p" + std::to_string(i));
	// The first copies pass over the numbers taken beyond the chain; the last lands past all of them.
	ASSERT_EQ(given.size(), 30u);
	EXPECT_EQ(given[0], "p31");
	EXPECT_EQ(given[1], "p32");
	EXPECT_EQ(given[2], "p35");
	EXPECT_EQ(given[3], "p36");
	EXPECT_EQ(given[29], "p62");
	// Copies in the other order, of other spellings and of names with leading zeros continue the same numbers.
	for (int i = 30; i >= 20; --i)
		copy("P" + std::to_string(i));
	for (const char* name : {"p007", "p036", "p", "p0", "P0"})
		copy(name);
	ASSERT_EQ(given.size(), 46u);
	EXPECT_EQ(given[40], "P73");
	// p007 and p are free as they are; p036 and P0 step on from their numbers past every number taken.
	const std::vector<std::string> others(given.begin() + 41, given.end());
	EXPECT_EQ(others, (std::vector<std::string>{"p007", "p74", "p", "p0", "P75"}));
	// A name that leaves, by removal or by rename, is free again for the next copy of any number below it.
	m_pWorld->RemoveChild(chain[9], false);
	copy("p1");
	EXPECT_EQ(given.back(), "p10");
	chain[4]->SetName("elsewhere");
	copy("p2");
	EXPECT_EQ(given.back(), "p5");
	copy("p2");
	EXPECT_EQ(given.back(), "p76");
}

TEST_F(MapWorldTest, RenameOntoATakenNameMovesTheRenamedNodeOnly)
{
	CMapNode* door = Add(m_pWorld, "door");
	CMapNode* other = Add(m_pWorld, "other");
	other->SetName("door");
	EXPECT_STREQ(door->GetName(), "door");
	EXPECT_STREQ(other->GetName(), "door1");
	EXPECT_EQ(m_pWorld->FindNodeByName("door"), door);
	EXPECT_EQ(m_pWorld->FindNodeByName("other"), nullptr);
}

TEST_F(MapWorldTest, EntitiesAreListedWithTheirSlots)
{
	CMapNode* e1 = Add(m_pWorld, "e1", "CMapGameDataNode");
	CMapNode* e2 = Add(m_pWorld, "e2", "CMapGameDataNode");
	CMapNode* e3 = Add(m_pWorld, "e3", "CMapGameDataNode");
	Add(m_pWorld, "plain");
	ASSERT_TRUE(e1 && e2 && e3);
	const CUtlVector<CMapEntityIONode*>& list = m_pWorld->GetEntityList();
	ASSERT_EQ(list.Count(), 3);
	m_pWorld->RemoveChild(e1, false);
	ASSERT_EQ(list.Count(), 2);
	EXPECT_EQ(list[0], e3);
	EXPECT_EQ(static_cast<CMapEntityIONode*>(e3)->GetEntityListIndex(), 0);
	EXPECT_EQ(static_cast<CMapEntityIONode*>(e1)->GetEntityListIndex(), -1);
	m_pWorld->RemoveChild(e2, false);
	ASSERT_EQ(list.Count(), 1);
	EXPECT_EQ(list[0], e3);
}

TEST_F(MapWorldTest, EntityNameLookupUsesBucketsAndWildcards)
{
	auto* e1 = static_cast<CMapEntityIONode*>(NewNode("CMapGameDataNode", "e1"));
	auto* e2 = static_cast<CMapEntityIONode*>(NewNode("CMapGameDataNode", "e2"));
	e1->SetTargetName("Relay_Main", false);
	e2->SetTargetName("relay_side", false);
	m_pWorld->AddChild(e1);
	m_pWorld->AddChild(e2);
	EXPECT_EQ(m_pWorld->FindEntityByName("relay_main", false), e1);
	EXPECT_EQ(m_pWorld->FindEntityByName("relay_s*", false), e2);
	EXPECT_EQ(m_pWorld->FindEntityByName("", false), nullptr);
	EXPECT_EQ(m_pWorld->FindEntityByName("nothing", false), nullptr);
	e2->SetVisible(false);
	EXPECT_EQ(m_pWorld->FindEntityByName("relay_side", true), nullptr);
	EXPECT_EQ(m_pWorld->FindEntityByName("relay_side", false), e2);

	// A target name changed without re-bucketing still leaves its old bucket on removal.
	e1->SetTargetName("renamed", false);
	m_pWorld->RemoveChild(e1, false);
	EXPECT_EQ(m_pWorld->FindEntityByName("relay_main", false), nullptr);
	m_pWorld->AddChild(e1);
	EXPECT_EQ(m_pWorld->FindEntityByName("renamed", false), e1);
	e1->SetTargetName("again", false);
	m_pWorld->UpdateEntityNameBucket(e1);
	EXPECT_EQ(m_pWorld->FindEntityByName("again", false), e1);
}

TEST_F(MapWorldTest, NestedWorldIsListedOnceAndKeepsItsNodes)
{
	CMapWorld* inner = NewWorld("inner");
	ASSERT_NE(inner, nullptr);
	CMapNode* innerNode = Add(inner, "innerNode");
	ASSERT_TRUE(m_pWorld->AddChild(inner));
	ASSERT_EQ(m_pWorld->GetChildWorlds().Count(), 1);
	EXPECT_EQ(m_pWorld->GetChildWorlds()[0], inner);
	EXPECT_EQ(m_pWorld->FindNodeByName("innerNode"), nullptr);
	EXPECT_EQ(inner->FindNodeByName("innerNode"), innerNode);
	m_pWorld->RemoveChild(inner, false);
	EXPECT_EQ(m_pWorld->GetChildWorlds().Count(), 0);
}

TEST_F(MapWorldTest, DuplicateIdAfterLoadGetsAFreshOne)
{
	// As a loader leaves them: nodes with stored ids, linked only through "children".
	CMapNode* a = NewNode("MapNode", "a");
	CMapNode* b = NewNode("MapNode", "b");
	CMapNode* c = NewNode("MapNode", "c");
	a->SetNodeIDDirect(7);
	b->SetNodeIDDirect(7);
	c->SetNodeIDDirect(40);
	CDmArrayRef<DmElementHandle_t> children(m_pWorld, "children");
	children.AddToTail(a->GetHandle());
	children.AddToTail(b->GetHandle());
	children.AddToTail(c->GetHandle());
	m_pWorld->RebuildChildLinks();
	m_pWorld->PostLoadFromFile();
	m_pWorld->InitializeAfterLoad(nullptr);
	EXPECT_EQ(a->GetNodeID(), 7);
	EXPECT_GE(b->GetNodeID(), 41);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(7), a);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(b->GetNodeID()), b);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(40), c);
	EXPECT_TRUE(m_pWorld->IsInitialized());
	EXPECT_STREQ(m_pWorld->GetClassName(), "worldspawn");
}

TEST_F(MapWorldTest, ALoadedNodeIdAtTheLargestIntStillLeavesNewNodesUniqueIds)
{
	// A damaged or hand-edited file can hold the largest id there is: the counter cannot step past it.
	CMapNode* top = NewNode("MapNode", "top");
	CMapNode* below = NewNode("MapNode", "below");
	top->SetNodeIDDirect(std::numeric_limits<int32>::max());
	below->SetNodeIDDirect(std::numeric_limits<int32>::max() - 1);
	CDmArrayRef<DmElementHandle_t> children(m_pWorld, "children");
	children.AddToTail(top->GetHandle());
	children.AddToTail(below->GetHandle());
	m_pWorld->RebuildChildLinks();
	m_pWorld->PostLoadFromFile();
	m_pWorld->InitializeAfterLoad(nullptr);
	EXPECT_EQ(m_pWorld->GetNextNodeID(), std::numeric_limits<int32>::max());

	testsupport::CLogCapture log;
	std::vector<int32> ids;
	for (const char* name : {"a", "b", "c"})
	{
		CMapNode* node = Add(m_pWorld, name);
		ASSERT_NE(node, nullptr);
		const int32 id = node->GetNodeID();
		EXPECT_GT(id, 1) << name;
		EXPECT_EQ(m_pWorld->FindNodeByNodeID(id), node) << name;
		EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << name << " took the id " << id << " twice";
		ids.push_back(id);
	}
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(std::numeric_limits<int32>::max()), top);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(std::numeric_limits<int32>::max() - 1), below);
	EXPECT_EQ(m_pWorld->GetNextNodeID(), std::numeric_limits<int32>::max()) << "the counter never wraps round";
	EXPECT_TRUE(log.Has("node ids are used up")) << log.All();
}

TEST_F(MapWorldTest, FirstWalkOfALoadedTreeDropsCyclesAndSecondPlacements)
{
	CMapNode* a = NewNode("MapNode", "a");
	CMapNode* b = NewNode("MapNode", "b");
	CMapNode* c = NewNode("MapNode", "c");
	a->SetNodeIDDirect(11);
	b->SetNodeIDDirect(12);
	c->SetNodeIDDirect(13);
	CDmArrayRef<DmElementHandle_t> worldChildren(m_pWorld, "children");
	worldChildren.AddToTail(a->GetHandle());
	worldChildren.AddToTail(a->GetHandle()); // listed twice by the world itself
	CDmArrayRef<DmElementHandle_t> aChildren(a, "children");
	aChildren.AddToTail(b->GetHandle());
	aChildren.AddToTail(c->GetHandle());
	CDmArrayRef<DmElementHandle_t> bChildren(b, "children");
	bChildren.AddToTail(a->GetHandle()); // its own ancestor
	bChildren.AddToTail(c->GetHandle()); // placed twice
	CDmArrayRef<DmElementHandle_t>(c, "children").AddToTail(c->GetHandle()); // its own child

	testsupport::CLogCapture log;
	m_pWorld->PostLoadFromFile();
	EXPECT_EQ(bChildren.Count(), 0);
	EXPECT_EQ(CDmArrayRef<DmElementHandle_t>(c, "children").Count(), 0);
	EXPECT_EQ(aChildren.Count(), 2);
	EXPECT_EQ(worldChildren.Count(), 1);
	EXPECT_EQ(m_pWorld->GetChildCount(), 1);
	EXPECT_TRUE(log.Has("Node 12 lists node 11")) << log.All();
	EXPECT_TRUE(log.Has("Node 13 lists node 13")) << log.All();

	m_pWorld->RebuildChildLinks();
	m_pWorld->InitializeAfterLoad(nullptr);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(13), c);
}

TEST_F(MapWorldTest, DeepLoadedChainNeitherOverflowsNorLoops)
{
	constexpr int kDepth = 100000;
	CMapNode* parent = m_pWorld;
	CMapNode* last = nullptr;
	CUtlVector<CMapNode*> chain;
	for (int i = 0; i < kDepth; ++i)
	{
		CMapNode* node = NewNode("MapNode", nullptr);
		chain.AddToTail(node);
		node->SetNodeIDDirect(i + 2);
		CDmArrayRef<DmElementHandle_t>(parent, "children").AddToTail(node->GetHandle());
		parent = node;
		last = node;
	}
	// The deepest node points back at the top.
	CDmArrayRef<DmElementHandle_t>(last, "children").AddToTail(m_pWorld->GetChild(0)->GetHandle());
	testsupport::CLogCapture log;
	m_pWorld->PostLoadFromFile();
	EXPECT_EQ(CDmArrayRef<DmElementHandle_t>(last, "children").Count(), 0);
	EXPECT_TRUE(log.Has("would make it its own ancestor")) << log.All().substr(0, 200);
	// Unlink the chain so that tearing the model down does not follow it link by link.
	for (CMapNode* node : chain)
		CDmArrayRef<DmElementHandle_t>(node, "children").RemoveAll();
}

TEST_F(MapWorldTest, EveryRegisteredClassMatchesItsVocabularyRow)
{
	int checked = 0;
	for (const CMapClassRegistration* reg = CMapClassRegistration::GetListHead(); reg; reg = reg->GetNext())
	{
		const CMapClassInfo& info = reg->GetClassInfoFunction()();
		// Classes the tests register for themselves are not part of the library's vocabulary.
		if (std::strncmp(info.GetClassName(), "CTest", 5) == 0)
			continue;
		const MapClassRow_t* row = FindMapClassRow(info.GetClassName());
		ASSERT_NE(row, nullptr) << info.GetClassName() << " is not in the vocabulary";
		EXPECT_STREQ(info.GetBaseClassName(), row->m_pBaseName) << info.GetClassName();
		EXPECT_STREQ(info.GetDisplayName(), row->m_pDisplayName) << info.GetClassName();
		EXPECT_EQ(info.GetNodeKindCount(), row->m_nNodeKind >= 0 ? 1 : 0) << info.GetClassName();
		EXPECT_EQ(info.GetVariantListFunction() != nullptr, row->m_bHasVariantList) << info.GetClassName();
		EXPECT_EQ(info.GetMetadata()->IsTable(), row->m_pGraphCategory != nullptr) << info.GetClassName();
		EXPECT_NE(info.GetCreateFunction(), nullptr) << info.GetClassName();
		// Each class creates an element of its own type name.
		CMapNode* node = info.CreateNode(DMFILEID_INVALID, __FILE__, __LINE__);
		ASSERT_NE(node, nullptr) << info.GetClassName();
		EXPECT_STREQ(node->GetTypeString(), info.GetClassName());
		EXPECT_TRUE(node->IsKindOfMapClass(info.GetClassName()));
		g_pDataModel->DestroyElement(node->GetHandle());
		++checked;
	}
	EXPECT_GE(checked, 3);
}

TEST_F(MapWorldTest, FactoryCollectsRegisteredClassesAndCapturesDefaultsWithTemporaryNodes)
{
	CMapNodeFactory::ResetForTests();
	const int liveBefore = g_pDataModel->GetLiveElementCount();
	CMapNodeFactory::Initialize();
	// Each class's temporary node is gone again.
	EXPECT_EQ(g_pDataModel->GetLiveElementCount(), liveBefore);
	EXPECT_GT(g_pDataModel->GetPeakElementCount(), liveBefore);
	const int index = CMapNodeFactory::FindClassIndex(MakeStringToken("CMapWorld"));
	ASSERT_GE(index, 0);
	const CMapClassInfo* world = CMapNodeFactory::GetClass(index);
	ASSERT_NE(world->GetBaseClass(), nullptr);
	EXPECT_STREQ(world->GetBaseClass()->GetClassName(), "CMapGameDataNode");
	EXPECT_EQ(world->GetBaseClass()->GetBaseClass(), &CMapEntityIONode::GetClassInfo());
	EXPECT_EQ(CMapNodeFactory::FindClassIndex(MakeStringToken("CMapNode")), -1);
	const int count = CMapNodeFactory::GetClassCount();
	CMapNodeFactory::Initialize();
	EXPECT_EQ(CMapNodeFactory::GetClassCount(), count);
	CMapNodeFactory::ResetForTests();
}

TEST_F(MapWorldTest, DestroyedNodesLeaveEveryIndexOfTheirWorld)
{
	// Destroyed straight through the data model, while still below the world: the node and everything below it.
	CMapNode* crate = Add(m_pWorld, "crate");
	CMapNode* lid = Add(crate, "lid");
	CMapNode* relay = Add(lid, "relay", "CMapGameDataNode");
	CMapNode* keep = Add(m_pWorld, "keep", "CMapGameDataNode");
	ASSERT_TRUE(crate && lid && relay && keep);
	struct Gone
	{
		const char* name;
		int nodeId;
		uint64 referenceId;
	};
	const Gone gone[] = {{"crate", crate->GetNodeID(), crate->GetReferenceID()},
		{"lid", lid->GetNodeID(), lid->GetReferenceID()}, {"relay", relay->GetNodeID(), relay->GetReferenceID()}};
	const int entitiesBefore = m_pWorld->GetEntityList().Count();
	ASSERT_GE(entitiesBefore, 2);

	g_pDataModel->DestroyElement(crate->GetHandle());

	for (const Gone& g : gone)
	{
		EXPECT_EQ(m_pWorld->FindNodeByNodeID(g.nodeId), nullptr) << g.name;
		EXPECT_EQ(m_pWorld->FindNodeByReferenceID(g.referenceId), nullptr) << g.name;
		EXPECT_EQ(m_pWorld->FindNodeByName(g.name), nullptr) << g.name;
		// The freed node's name is free again: a newcomer keeps it.
		CMapNode* heir = Add(m_pWorld, g.name);
		ASSERT_NE(heir, nullptr);
		EXPECT_STREQ(heir->GetName(), g.name);
		EXPECT_EQ(m_pWorld->FindNodeByName(g.name), heir);
	}
	const CUtlVector<CMapEntityIONode*>& list = m_pWorld->GetEntityList();
	ASSERT_EQ(list.Count(), entitiesBefore - 1) << "the destroyed entity left the entity list";
	for (int i = 0; i < list.Count(); ++i)
		EXPECT_EQ(list[i]->GetEntityListIndex(), i);
	EXPECT_EQ(m_pWorld->FindNodeByNodeID(keep->GetNodeID()), keep);
	EXPECT_EQ(m_pWorld->FindNodeByName("keep"), keep);
}

TEST_F(MapWorldTest, DestroyingAWorldLeavesItsNodesAlone)
{
	// A world taken apart frees its whole tree; none of its nodes reaches back into the world's indexes.
	const int entitiesBefore = m_pWorld->GetEntityList().Count();
	CMapWorld* doomed = NewWorld("doomed");
	ASSERT_NE(doomed, nullptr);
	CMapNode* a = Add(doomed, "a", "CMapGameDataNode");
	ASSERT_NE(a, nullptr);
	CMapNode* b = Add(a, "b");
	ASSERT_NE(b, nullptr);
	const DmElementHandle_t handles[] = {a->GetHandle(), b->GetHandle()};
	g_pDataModel->DestroyElement(doomed->GetHandle());
	for (DmElementHandle_t handle : handles)
		EXPECT_EQ(g_pDataModel->GetElement(handle), nullptr);
	// The fixture's own world is untouched.
	EXPECT_EQ(m_pWorld->FindNodeByName("a"), nullptr);
	EXPECT_EQ(m_pWorld->GetEntityList().Count(), entitiesBefore);
}

TEST_F(MapWorldTest, ANodeThatOutlivesTheWorldIndexingItTouchesNothingOfThatWorldWhenDestroyed)
{
	// The world's own list no longer names the node (its "children" entry was taken out behind the world's back), so
	// the world's destruction leaves it alive; the world let go of it, and its own destruction later reaches for nothing
	// (the sanitizer build sees any read of the freed world).
	CMapWorld* doomed = NewWorld("doomed");
	ASSERT_NE(doomed, nullptr);
	CMapNode* loose = Add(doomed, "loose", "CMapGameDataNode");
	ASSERT_NE(loose, nullptr);
	ASSERT_EQ(doomed->FindNodeByName("loose"), loose);
	CDmArrayRef<DmElementHandle_t> children(doomed, "children");
	ASSERT_EQ(children.Count(), 1);
	children.Remove(0);
	const DmElementHandle_t handle = loose->GetHandle();
	g_pDataModel->DestroyElement(doomed->GetHandle());
	ASSERT_EQ(g_pDataModel->GetElement(handle), loose);
	g_pDataModel->DestroyElement(handle);
	EXPECT_EQ(g_pDataModel->GetElement(handle), nullptr);
}
