// Stored selection sets: unique names, lookup and renaming, reparenting by kind, creation events, removal of empty
// sets, and the save/load round trip with the repair of a damaged tree.
#include "mapdoctestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/selection/mapselectionset.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/selectionevents.h>
#include <mapdoclib/selection/visibilitymgr.h>
#include <plinth0/strtools_text.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace
{
class StoredSetsTest : public MapDocTest
{
protected:
	CSelectionSetManager* Manager() { return m_pDoc->GetRootElement()->GetSelectionSetManager(); }
	CMapSelectionSet* Make(const char* name, CMapSelectionSet* parent = nullptr, CMapNode* node = nullptr)
	{
		if (!node)
			return Manager()->CreateStoredSelectionSet(name, nullptr, parent);
		CObjectSelectionSet one(node);
		return Manager()->CreateStoredSelectionSet(name, &one, parent);
	}
	void ListenToSets()
	{
		CToolEventDispatcher* dispatcher = m_pDoc->GetToolEventDispatcher();
		dispatcher->AddListener<EventSelectionSetCreated_t>(
			[](void* c, const EventSelectionSetCreated_t* e) { Log(c, "created", e->m_pSet); }, this);
		dispatcher->AddListener<EventSelectionSetDestroyed_t>(
			[](void* c, const EventSelectionSetDestroyed_t* e) { Log(c, "destroyed", e->m_pSet); }, this);
		dispatcher->AddListener<EventSelectionSetRenamed_t>(
			[](void* c, const EventSelectionSetRenamed_t* e) { Log(c, "renamed", e->m_pSet); }, this);
		dispatcher->AddListener<EventSelectionSetReparented_t>(
			[](void* c, const EventSelectionSetReparented_t* e) { Log(c, "reparented", e->m_pSet); }, this);
		dispatcher->AddListener<EventSelectionSetContentsChanged_t>(
			[](void* c, const EventSelectionSetContentsChanged_t* e) { Log(c, "contents", e->m_pSet); }, this);
		dispatcher->AddListener<EventSelectionSetVisibilityChange_t>(
			[](void* c, const EventSelectionSetVisibilityChange_t* e) {
				static_cast<StoredSetsTest*>(c)->m_Events.push_back(std::string("visible ") +
					(e->m_bVisible ? "1" : "0"));
			},
			this);
	}
	static void Log(void* context, const char* what, CMapSelectionSet* set)
	{
		static_cast<StoredSetsTest*>(context)->m_Events.push_back(std::string(what) + " " + set->GetName());
	}
	std::vector<std::string> m_Events;
};

std::string Unique(CSelectionSetManager* manager, const char* name)
{
	CUtlString out;
	manager->MakeUniqueName(name, &out);
	return out.Get();
}
} // namespace

TEST_F(StoredSetsTest, MakeUniqueNameTakesTheSmallestFreeNumber)
{
	struct Case_t
	{
		std::vector<const char*> m_Existing;
		const char* m_pName;
		const char* m_pExpected;
	};
	const Case_t cases[] = {
		{{"set0", "set2", "other"}, "set", "set1"},
		{{"set0", "set1", "set2"}, "set", "set3"},
		{{"set010", "a", "b", "c", "d", "e", "f", "g", "h"}, "set", "set0"},
		{{"set0", "set1", "set2", "set3", "set4", "set5", "set6", "set7", "set010", "other"}, "set", "set9"},
		{{"set0", "set0x1", "x"}, "set", "set2"},
		{{"set0", "set-1", "set+1"}, "set", "set2"},
		{{"SET0"}, "set", "set0"},
		{{}, "group", "group0"},
		// The name is matched literally, never read as a pattern.
		{{"100%d0", "100%d1"}, "100%d", "100%d2"},
		{{"a%s%n0", "a%s%n2"}, "a%s%n", "a%s%n1"},
		{{"%i%i5"}, "%i%i", "%i%i0"},
	};
	for (const Case_t& c : cases)
	{
		NewDocument();
		for (const char* name : c.m_Existing)
			Make(name);
		EXPECT_EQ(Unique(Manager(), c.m_pName), c.m_pExpected) << c.m_pName;
	}
}

// Descendants come level by level within each child: the direct children, then the first child's descendants by the
// same rule, then the second's; the set itself is not listed and the list is emptied first.
TEST_F(StoredSetsTest, DescendantsListTheChildrenBeforeEachChildsOwnDescendants)
{
	NewDocument();
	CMapSelectionSet* top = Make("top");
	CMapSelectionSet* a = Make("a", top);
	CMapSelectionSet* b = Make("b", top);
	CMapSelectionSet* a1 = Make("a1", a);
	Make("a2", a);
	Make("a1x", a1);
	Make("b1", b);
	Make("a3", a);
	CUtlVector<CMapSelectionSet*> list;
	list.AddToTail(top);
	top->GetAllDescendants(&list);
	std::vector<std::string> names;
	for (CMapSelectionSet* set : list)
		names.push_back(set->GetName());
	EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "a1", "a2", "a3", "a1x", "b1"}));
}

TEST_F(StoredSetsTest, FindIgnoresCaseAndRenameComparesExactly)
{
	NewDocument();
	ListenToSets();
	CMapSelectionSet* abc = Make("abc");
	EXPECT_EQ(Manager()->FindSelectionSet("ABC", nullptr), abc);
	EXPECT_EQ(Manager()->FindSelectionSet("abd", nullptr), nullptr);
	m_Events.clear();
	abc->SetName("abc");
	EXPECT_TRUE(m_Events.empty());
	abc->SetName("ABC");
	EXPECT_EQ(m_Events, std::vector<std::string>{"renamed ABC"});
	// A parent whose own name matches is found first.
	CMapSelectionSet* group = Make("group");
	EXPECT_EQ(Manager()->GetOrCreateSelectionSet("GROUP", group), group);
	EXPECT_EQ(Manager()->GetOrCreateSelectionSet("new", group)->GetParentSet(), group);
}

TEST_F(StoredSetsTest, CreationPostsReparentContentsCreatedInOrder)
{
	NewDocument();
	CMapNode* node = AddNode("n");
	ListenToSets();
	Make("filled", nullptr, node);
	Make("empty");
	EXPECT_EQ(m_Events, (std::vector<std::string>{"reparented filled", "contents filled", "created filled",
		"reparented empty", "created empty"}));
	// Removing from a set without contents makes none and posts nothing.
	CMapSelectionSet* empty = Manager()->FindSelectionSet("empty", nullptr);
	m_Events.clear();
	CObjectSelectionSet one(node);
	empty->AddItemsFromSelection(&one, SELECTION_MODE_REMOVE, 0);
	EXPECT_EQ(empty->GetSelectionData(), nullptr);
	EXPECT_TRUE(m_Events.empty());
	// Inside an open batch the contents event waits for the batch to close.
	CMapSelectionSet* filled = Manager()->FindSelectionSet("filled", nullptr);
	Manager()->BeginChangeOnAllSets();
	filled->AddItemsFromSelection(&one, SELECTION_MODE_REMOVE, 0);
	EXPECT_TRUE(m_Events.empty());
	Manager()->EndChangeOnAllSets();
	EXPECT_EQ(m_Events, std::vector<std::string>{"contents filled"});
}

TEST_F(StoredSetsTest, ReparentingIsRefusedAcrossKindsAndIntoItsOwnSubtree)
{
	NewDocument();
	CMapNode* node = AddNode("n");
	CMapSelectionSet* nodes = Make("nodes", nullptr, node);
	CMapSelectionSet* branch = Make("branch");
	CMapSelectionSet* leaf = Make("leaf", branch);
	// A branch without contents below it does not take a set with contents.
	ReparentSelectionSet(nodes, leaf);
	EXPECT_EQ(nodes->GetParentSet(), Manager()->GetRootSelectionSet());
	// A set cannot go under its own descendant.
	ReparentSelectionSet(branch, leaf);
	EXPECT_EQ(branch->GetParentSet(), Manager()->GetRootSelectionSet());
	// The same kind below is accepted; the root always is.
	CMapSelectionSet* other = Make("other", leaf, node);
	ASSERT_EQ(other->GetParentSet(), leaf);
	ReparentSelectionSet(nodes, leaf);
	EXPECT_EQ(nodes->GetParentSet(), leaf);
	ReparentSelectionSet(nodes, Manager()->GetRootSelectionSet());
	EXPECT_EQ(nodes->GetParentSet(), Manager()->GetRootSelectionSet());
}

TEST_F(StoredSetsTest, RemoveEmptySetsKeepsTheFilledBranch)
{
	NewDocument();
	CMapNode* node = AddNode("n");
	CMapSelectionSet* top = Make("top");
	CMapSelectionSet* middle = Make("middle", top);
	Make("filled", middle, node);
	Make("lonely", top);
	Make("alone");
	ListenToSets();
	EXPECT_TRUE(Manager()->RemoveEmptySelectionSets());
	CUtlVector<CUtlString> names;
	Manager()->GetAllSelectionSetNames(&names);
	std::vector<std::string> list;
	for (const CUtlString& name : names)
		list.push_back(name.Get());
	EXPECT_EQ(list, (std::vector<std::string>{"filled", "middle", "top", ""}));
	EXPECT_FALSE(Manager()->RemoveEmptySelectionSets());

	// Destroying a subtree reports every set, deepest first, and shows its nodes again.
	m_Events.clear();
	Manager()->DestroySelectionSet(top);
	ASSERT_GE(m_Events.size(), 3u);
	EXPECT_EQ(m_Events[0], "destroyed filled");
	EXPECT_EQ(m_Events.back(), "destroyed top");
	CUtlVector<CMapSelectionSet*> containing;
	Manager()->CollectSetsContainingObject(node, &containing);
	EXPECT_EQ(containing.Count(), 0);
}

TEST_F(StoredSetsTest, SavedSetsLoadBackWithTheirNodes)
{
	NewDocument("sets.zmap");
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CMapSelectionSet* group = Make("group", nullptr, a);
	CObjectSelectionSet two(b);
	group->AddItemsFromSelection(&two, SELECTION_MODE_ADD, 0);
	Make("child", group, b);
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	EXPECT_EQ(group->FindAttribute("selectionSetData")->GetValue<DmElementHandle_t>(), DMELEMENT_HANDLE_INVALID)
		<< "the stored form lives only during the save";
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();

	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(doc->LoadMap(MapPath("sets.zmap").c_str()));
	CSelectionSetManager* manager = doc->GetRootElement()->GetSelectionSetManager();
	CMapSelectionSet* loaded = manager->FindSelectionSet("group", nullptr);
	ASSERT_NE(loaded, nullptr);
	ASSERT_NE(loaded->GetSelectionData(), nullptr);
	CUtlVector<CMapNode*> nodes;
	loaded->GetSelectionData()->GetObjects(&nodes);
	ASSERT_EQ(nodes.Count(), 2);
	EXPECT_STREQ(nodes[0]->GetName(), "a");
	EXPECT_STREQ(nodes[1]->GetName(), "b");
	ASSERT_EQ(loaded->GetChildCount(), 1);
	EXPECT_STREQ(loaded->GetChild(0)->GetName(), "child");
	doc.reset();
}

TEST_F(StoredSetsTest, LoadDropsASetListedUnderTwoParentsOrUnderItself)
{
	NewDocument();
	CMapSelectionSet* first = Make("first");
	CMapSelectionSet* second = Make("second");
	CMapSelectionSet* shared = Make("shared", first);
	// Damage the tree as a hand-edited file could: a second parent and a cycle.
	CUtlVector<DmElementHandle_t>& secondChildren = const_cast<CUtlVector<DmElementHandle_t>&>(second->GetChildHandles());
	secondChildren.AddToTail(shared->GetHandle());
	CUtlVector<DmElementHandle_t>& sharedChildren = const_cast<CUtlVector<DmElementHandle_t>&>(shared->GetChildHandles());
	sharedChildren.AddToTail(first->GetHandle());

	testsupport::CLogCapture log;
	Manager()->GetRootSelectionSet()->InstantiateStoredData();
	EXPECT_EQ(shared->GetChildCount(), 0) << "first is shared's own ancestor";
	EXPECT_EQ(first->GetChildCount(), 1);
	EXPECT_EQ(second->GetChildCount(), 0) << "shared already sits under first";
	EXPECT_TRUE(log.Has("\"shared\" lists \"first\""));
	EXPECT_TRUE(log.Has("\"second\" lists \"shared\""));
	// The walks end on a damaged tree too.
	sharedChildren.AddToTail(first->GetHandle());
	CUtlVector<CMapSelectionSet*> all;
	Manager()->CollectAllSets(&all);
	EXPECT_EQ(all.Count(), 4);
	CUtlString name;
	Manager()->MakeUniqueName("x", &name);
	EXPECT_STREQ(name.Get(), "x0");
}

TEST_F(StoredSetsTest, HidingASetAndDestroyingItShowsItsNodesAgain)
{
	NewDocument();
	CMapNode* node = AddNode("n");
	CMapSelectionSet* set = Make("hidden", nullptr, node);
	CVisibilityMgr* visibility = CVisibilityMgr::GetForWorld(m_pDoc->GetWorld());
	ASSERT_TRUE(Manager()->SetSelectionSetVisible(set, false));
	EXPECT_EQ(visibility->GetHiddenFlags(node), VISIBILITY_HIDDEN);
	EXPECT_FALSE(node->IsVisible());
	visibility->ModifyHiddenFlags(node, VISIBILITY_HIDDEN_AUTO | VISIBILITY_HIDDEN_TRANSIENT, false);
	ListenToSets();
	Manager()->DestroySelectionSet(set);
	EXPECT_EQ(m_Events, (std::vector<std::string>{"destroyed hidden", "visible 1"}));
	EXPECT_EQ(visibility->GetHiddenFlags(node), 0) << "all three bits cleared";
	EXPECT_TRUE(node->IsVisible());
}

// A node leaving the document leaves every stored set, also when it goes with its parent: a set must not keep the
// pointer of a destroyed node.
TEST_F(StoredSetsTest, RemovedNodesLeaveTheStoredSets)
{
	NewDocument("removed.zmap");
	CMapNode* parent = AddNode("parent");
	CMapNode* child = AddNode("child", parent);
	CMapNode* kept = AddNode("kept");
	CMapNode* alone = AddNode("alone");
	CMapSelectionSet* set = Make("set", nullptr, child);
	CObjectSelectionSet more(kept);
	more.SelectObject(alone, SELECTION_MODE_ADD);
	set->AddItemsFromSelection(&more, SELECTION_MODE_ADD, 0);
	CUtlVector<CMapNode*> nodes;
	set->GetSelectionData()->GetObjects(&nodes);
	ASSERT_EQ(nodes.Count(), 3);

	m_pDoc->RemoveObject(alone, MAPDOC_REMOVE_DEFAULT);
	m_pDoc->RemoveObject(parent, MAPDOC_REMOVE_DEFAULT);
	set->GetSelectionData()->GetObjects(&nodes);
	ASSERT_EQ(nodes.Count(), 1);
	EXPECT_EQ(nodes[0], kept);
	CUtlVector<CMapSelectionSet*> containing;
	Manager()->CollectSetsContainingObject(kept, &containing);
	EXPECT_EQ(containing.Count(), 1);
}

// Every event a set posts climbs to its root element first: from the bottom of a nested chain the climb reaches the
// document's root, so the deepest set's rename is heard; a set outside any tree finds no root and posts nothing.
TEST_F(StoredSetsTest, TheDeepestSetOfANestedChainPostsThroughTheDocumentsRoot)
{
	NewDocument();
	CMapSelectionSet* deepest = nullptr;
	for (const char* name : {"l0", "l1", "l2", "l3", "l4", "l5"})
		deepest = Make(name, deepest);
	ASSERT_NE(deepest, nullptr);
	EXPECT_EQ(deepest->GetOwningRootElement(), m_pDoc->GetRootElement());
	ListenToSets();
	deepest->SetName("bottom");
	EXPECT_EQ(m_Events, std::vector<std::string>{"renamed bottom"});

	CMapSelectionSet* parent = deepest->GetParentSet();
	ASSERT_NE(parent, nullptr);
	ReparentSelectionSet(parent, nullptr);
	EXPECT_EQ(deepest->GetOwningRootElement(), nullptr) << "its branch hangs in no tree";
	m_Events.clear();
	deepest->SetName("lost");
	EXPECT_TRUE(m_Events.empty());
}

namespace
{
// The members of every set of the root tree by name, each list sorted: what a removal must leave, read by a walk.
using SetMembers_t = std::map<std::string, std::vector<std::string>>;

SetMembers_t MembersByWalk(CSelectionSetManager* manager)
{
	SetMembers_t members;
	CUtlVector<CMapSelectionSet*> sets;
	manager->CollectAllSets(&sets);
	for (CMapSelectionSet* set : sets)
	{
		std::vector<std::string>& names = members[set->GetName()];
		CUtlVector<CMapNode*> nodes;
		if (set->GetSelectionData())
			set->GetSelectionData()->GetObjects(&nodes);
		for (CMapNode* node : nodes)
			names.push_back(node->GetName());
		std::sort(names.begin(), names.end());
	}
	return members;
}

SetMembers_t Without(SetMembers_t members, const std::string& name)
{
	for (auto& [set, names] : members)
		names.erase(std::remove(names.begin(), names.end(), name), names.end());
	return members;
}
} // namespace

// Which sets hold a leaving node is remembered between removals; each way a set can come to hold a node after that
// (an added member, a new set, a set moved back into the tree, a removed set brought back by undo) must be seen, or
// the node's removal would leave its pointer in that set.
TEST_F(StoredSetsTest, ARemovedNodeLeavesEverySetThatCameToHoldIt)
{
	NewDocument("members.zmap");
	CMapNode* first = AddNode("first");
	CMapSelectionSet* a = Make("a", nullptr, first);
	CMapSelectionSet* b = Make("b", nullptr, AddNode("second"));
	Make("c", a, AddNode("third"));
	int spare = 0;
	// Each removal of a node nothing else names makes the document look at the sets as they are now.
	auto removeSpare = [&] {
		CMapNode* node = AddNode(("spare" + std::to_string(spare++)).c_str());
		Make(("spareset" + std::to_string(spare)).c_str(), nullptr, node);
		m_pDoc->RemoveObject(node, MAPDOC_REMOVE_DEFAULT);
	};
	struct Case_t
	{
		const char* m_pName;
		// Puts the named node into sets after a removal was seen; the node is removed next.
		std::function<void(CMapNode*)> m_Join;
	};
	const Case_t cases[] = {
		{"added to a set already seen",
			[&](CMapNode* node) {
				CObjectSelectionSet one(node);
				b->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
				a->AddItemsFromSelection(&one, SELECTION_MODE_ADD, 0);
			}},
		{"the first member of a new set", [&](CMapNode* node) { Make("fresh", b, node); }},
		{"in a set moved back into the tree",
			[&](CMapNode* node) {
				CMapSelectionSet* away = Make("away", nullptr, node);
				ReparentSelectionSet(away, nullptr);
				removeSpare();
				ReparentSelectionSet(away, Manager()->GetRootSelectionSet());
			}},
		{"in a removed set that undo brings back",
			[&](CMapNode* node) {
				CMapSelectionSet* held = Make("held", nullptr, node);
				held->SetHeldByHistory(true);
				removeSpare();
				held->SetHeldByHistory(false);
			}},
		{"in a set whose children undo puts back",
			[&](CMapNode* node) {
				CMapSelectionSet* parent = Make("parent");
				CMapSelectionSet* child = Make("child", parent, node);
				IUndoable* withChild = parent->CreateUndoCopy();
				ReparentSelectionSet(child, nullptr);
				removeSpare();
				parent->RestoreFromUndoCopy(withChild);
				withChild->DestroyUndoable(false);
				EXPECT_EQ(child->GetParentSet(), parent);
			}},
	};
	removeSpare();
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		removeSpare();
		CMapNode* node = AddNode(c.m_pName);
		c.m_Join(node);
		const SetMembers_t before = MembersByWalk(Manager());
		m_pDoc->RemoveObject(node, MAPDOC_REMOVE_DEFAULT);
		// Asked by pointer only: a set that kept the node would hand the walk below a destroyed node.
		CUtlVector<CMapSelectionSet*> sets;
		Manager()->CollectAllSets(&sets);
		bool kept = false;
		for (CMapSelectionSet* set : sets)
		{
			const bool holds = set->GetSelectionData() && set->GetSelectionData()->ContainsObject(node);
			EXPECT_FALSE(holds) << set->GetName();
			// Let go here, so that the cases after this one meet no destroyed node.
			if (holds)
				set->GetSelectionData()->PurgeItemsOfObject(node);
			kept |= holds;
		}
		if (kept)
			continue;
		EXPECT_EQ(MembersByWalk(Manager()), Without(before, c.m_pName));
	}
	// The first node left, and only from the sets it was in.
	const SetMembers_t before = MembersByWalk(Manager());
	m_pDoc->RemoveObject(first, MAPDOC_REMOVE_DEFAULT);
	EXPECT_EQ(MembersByWalk(Manager()), Without(before, "first"));
	EXPECT_TRUE(std::find(before.at("a").begin(), before.at("a").end(), "first") != before.at("a").end());
}

namespace
{
// The search by name and the numbered names as a walk over the sets finds them, to check the look-up against.
CMapSelectionSet* FindByWalk(CSelectionSetManager* manager, const char* name, CMapSelectionSet* top)
{
	CUtlVector<CMapSelectionSet*> sets;
	if (top)
		top->CollectSubtree(&sets);
	else
		manager->CollectAllSets(&sets);
	for (CMapSelectionSet* set : sets)
	{
		if (Z_stricmp_fast(set->GetName(), name) == 0)
			return set;
	}
	return nullptr;
}

std::string UniqueByWalk(CSelectionSetManager* manager, const std::string& name)
{
	CUtlVector<CMapSelectionSet*> sets;
	manager->GetRootSelectionSet()->GetAllDescendants(&sets);
	std::vector<bool> taken(sets.Count(), false);
	for (CMapSelectionSet* set : sets)
	{
		const char* text = set->GetName();
		if (std::strncmp(text, name.c_str(), name.size()) != 0)
			continue;
		char* end = nullptr;
		errno = 0;
		const long long value = std::strtoll(text + name.size(), &end, 0);
		if (end != text + name.size() && errno != ERANGE && value >= 0 && value < sets.Count())
			taken[size_t(value)] = true;
	}
	size_t number = 0;
	while (number < taken.size() && taken[number])
		++number;
	return name + std::to_string(number);
}
} // namespace

// The sets are found by name through a look-up kept in step with every way a name, a set or the tree changes: after
// each step it must answer what a walk over the sets answers, for the whole tree, for subtrees and for numbered names.
TEST_F(StoredSetsTest, TheNameLookUpAnswersAsTheWalkAfterEveryChange)
{
	NewDocument("names.zmap");
	CMapSelectionSet* root = Manager()->GetRootSelectionSet();
	ASSERT_NE(root, nullptr);
	CMapSelectionSet* left = Make("left");
	CMapSelectionSet* right = Make("right");
	CMapSelectionSet* leftAlpha = Make("alpha", left);
	CMapSelectionSet* rightAlpha = Make("Alpha", right);
	CMapSelectionSet* group1 = Make("group1", right);
	Make("group0", left);
	Make("group3", right);
	Make("ALPHA");
	Make("group01", leftAlpha);
	struct Step_t
	{
		const char* m_pName;
		std::function<void()> m_Change;
	};
	const Step_t steps[] = {
		{"as made", [] {}},
		{"renamed", [&] { group1->SetName("beta"); }},
		{"renamed in letter case only", [&] { rightAlpha->SetName("ALPHA"); }},
		{"renamed back by its undo state",
			[&] {
				IUndoable* state = leftAlpha->CreateUndoCopy();
				leftAlpha->SetName("gamma");
				leftAlpha->RestoreFromUndoCopy(state);
				state->DestroyUndoable(false);
			}},
		{"renamed through its attribute",
			[&] { ASSERT_TRUE(rightAlpha->FindAttribute("selectionSetName")->SetValue("group2")); }},
		{"moved to the other branch", [&] { ReparentSelectionSet(leftAlpha, right); }},
		{"taken out of the tree", [&] { ReparentSelectionSet(rightAlpha, nullptr); }},
		{"made while out of the tree", [&] { Make("group4", rightAlpha); }},
		{"put back", [&] { ReparentSelectionSet(rightAlpha, left); }},
		{"destroyed", [&] { Manager()->DestroySelectionSet(group1); }},
		{"its children put back by undo",
			[&] {
				IUndoable* state = right->CreateUndoCopy();
				ReparentSelectionSet(leftAlpha, nullptr);
				right->RestoreFromUndoCopy(state);
				state->DestroyUndoable(false);
			}},
		{"its element destroyed", [&] { g_pDataModel->DestroyElement(rightAlpha->GetHandle()); }},
	};
	const char* const names[] = {"alpha", "ALPHA", "beta", "gamma", "group0", "group2", "group4", "left", "", "none"};
	for (const Step_t& step : steps)
	{
		SCOPED_TRACE(step.m_pName);
		step.m_Change();
		CUtlVector<CMapSelectionSet*> tops;
		Manager()->CollectAllSets(&tops);
		tops.AddToTail(nullptr);
		for (const char* name : names)
		{
			for (CMapSelectionSet* top : tops)
			{
				EXPECT_EQ(Manager()->FindSelectionSet(name, top), FindByWalk(Manager(), name, top))
					<< "\"" << name << "\" below " << (top ? top->GetName() : "(all)");
			}
		}
		for (const char* name : {"group", "alpha", "ALPHA", "", "gro"})
			EXPECT_EQ(Unique(Manager(), name), UniqueByWalk(Manager(), name)) << name;
	}
	// A map read back lists the names its file gave.
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, nullptr, false), MAP_FILE_SAVE_OK);
	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(doc->LoadMap(MapPath("names.zmap").c_str()));
	CSelectionSetManager* loaded = doc->GetRootElement()->GetSelectionSetManager();
	for (const char* name : names)
		EXPECT_EQ(loaded->FindSelectionSet(name, nullptr), FindByWalk(loaded, name, nullptr)) << name;
	ASSERT_NE(loaded->FindSelectionSet("group0", nullptr), nullptr);
	for (const char* name : {"group", "alpha"})
		EXPECT_EQ(Unique(loaded, name), UniqueByWalk(loaded, name)) << name;
	doc.reset();
}
