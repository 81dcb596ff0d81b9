// The document selection and its node set: events of the current set, lattice control points, quick hiding,
// selection undo, the node set's own rules (ancestors, shrinking, description, stored form) and selection handles.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/selection/objectselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectiondataelements.h>
#include <mapdoclib/selection/selectionevents.h>
#include <mapdoclib/selection/selectionhandle.h>
#include <mapdoclib/selection/visibilitymgr.h>

#include <string>
#include <vector>

namespace
{
// Fixture that records selection events as short strings in m_Events, in the order they arrive, so
// a test can compare the whole sequence or count one kind.
class SelectionDocTest : public MapDocTest
{
protected:
	CSelection* Selection() { return m_pDoc->GetSelection(); }
	// The cast is unchecked. It holds while the current set is the node set, and no test here
	// switches the selection to another mode.
	CObjectSelectionSet* Current() { return static_cast<CObjectSelectionSet*>(Selection()->GetCurrentSelectionSet()); }
	// Called once a test has set up its nodes, so events from the setup are not recorded. The
	// fixture itself is passed as the listener context, which Push casts back; the lambdas capture
	// nothing.
	void Listen()
	{
		CToolEventDispatcher* d = m_pDoc->GetToolEventDispatcher();
		d->AddListener<EventSelectionChange_t>(
			[](void* c, const EventSelectionChange_t*) { Push(c, "change"); }, this);
		d->AddListener<EventSelectionBoundsChange_t>(
			[](void* c, const EventSelectionBoundsChange_t*) { Push(c, "bounds"); }, this);
		d->AddListener<EventSelectionPivotChange_t>(
			[](void* c, const EventSelectionPivotChange_t*) { Push(c, "pivot"); }, this);
		d->AddListener<EventSelectionQuickHide_t>([](void* c, const EventSelectionQuickHide_t* e) {
			Push(c, e->m_bHidden ? "quickhide 1" : "quickhide 0");
		}, this);
	}
	static void Push(void* c, const char* line) { static_cast<SelectionDocTest*>(c)->m_Events.push_back(line); }
	// Keeps the set's own order, so comparisons against a name list also check the order. A null
	// entry shows up as "(null)" and fails the comparison instead of crashing the test.
	std::vector<std::string> Names(ISelectionSet* set)
	{
		CUtlVector<CMapNode*> nodes;
		set->GetObjects(&nodes);
		std::vector<std::string> names;
		for (CMapNode* node : nodes)
			names.push_back(node ? node->GetName() : "(null)");
		return names;
	}
	std::vector<std::string> m_Events;
};

// A node that reports itself as a lattice control point.
class CTestControlPoint : public CMapTestNode
{
	DECLARE_MAP_CLASS(CTestControlPoint, CMapTestNode)
	static const CMapClassInfo& GetClassInfo()
	{
		// The class name given here is the string the tests pass to AddNode to create this type.
		static CMapClassInfo s_Info("CTestControlPoint", "CMapTestNode", &CreateMapNodeOfType<CTestControlPoint>);
		return s_Info;
	}
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool IsLatticeControlPoint() const override { return true; }
};

// A node whose neighbours are named by a test (vis clusters in a chain).
class CTestCluster : public CMapTestNode
{
	DECLARE_MAP_CLASS(CTestCluster, CMapTestNode)
	static const CMapClassInfo& GetClassInfo()
	{
		static CMapClassInfo s_Info("CTestCluster", "CMapTestNode", &CreateMapNodeOfType<CTestCluster>);
		return s_Info;
	}
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	// Appends to the caller's list without emptying it. Links go one way, so a test that wants two
	// nodes to be mutual neighbours must add each to the other's list.
	void GetNeighborNodes(CUtlVector<CMapNode*>* out) override { out->AddVectorToTail(m_Neighbours); }
	CUtlVector<CMapNode*> m_Neighbours;
};
} // namespace

IMPLEMENT_ELEMENT_FACTORY_LIST(CTestControlPoint, CTestControlPoint, CMapTestNode, 0)
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestCluster, CTestCluster, CMapTestNode, 0)

TEST_F(SelectionDocTest, TheSelectionHoldsEightSetsAndReportsTheCurrentOne)
{
	NewDocument();
	Vector mins, maxs;
	// With nothing selected yet, the last bounds are a default box of 64 units a side, not an
	// empty or inverted one.
	Selection()->GetLastBounds(&mins, &maxs);
	EXPECT_EQ(mins, Vector(0, 0, 0));
	EXPECT_EQ(maxs, Vector(64, 64, 64));
	for (int mode = 0; mode < 3; ++mode)
	{
		ASSERT_NE(Selection()->GetSelectionSetOfMode(mode), nullptr);
		EXPECT_EQ(Selection()->GetSelectionSetOfMode(mode)->GetElementType(), mode);
	}
	// The valid modes run from 0 to 7, so -1 and 8 are the nearest values outside on either end;
	// both give null rather than a clamped set.
	EXPECT_EQ(Selection()->GetSelectionSetOfMode(-1), nullptr);
	EXPECT_EQ(Selection()->GetSelectionSetOfMode(8), nullptr);

	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	Listen();
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(a);
	nodes.AddToTail(b);
	Selection()->SelectNodes(&nodes, SELECTION_MODE_REPLACE, false);
	// Counts only the "change" lines because the listener also records bounds and pivot events.
	// Two nodes selected in one call must still give one change.
	EXPECT_EQ(std::count(m_Events.begin(), m_Events.end(), "change"), 1);
	EXPECT_EQ(a->GetSelectionState(), 1);
	m_Events.clear();
	// Replacing with an empty list empties the set and reports one change.
	CUtlVector<CMapNode*> none;
	Selection()->SelectNodes(&none, SELECTION_MODE_REPLACE, false);
	EXPECT_EQ(std::count(m_Events.begin(), m_Events.end(), "change"), 1);
	EXPECT_TRUE(Current()->IsEmpty());
	EXPECT_EQ(a->GetSelectionState(), 0);

	// A set that is not the current one reports nothing.
	m_Events.clear();
	// Mode 1 is not current here, so its set can change without a change, bounds or pivot event
	// reaching the listeners.
	Selection()->GetSelectionSetOfMode(1)->SelectObject(a, SELECTION_MODE_ADD);
	EXPECT_TRUE(m_Events.empty());
}

TEST_F(SelectionDocTest, AControlPointReplacesItsLattice)
{
	NewDocument();
	// A plain group plays the lattice: what matters is that the point is its child and answers
	// true to IsLatticeControlPoint.
	CMapNode* lattice = AddNode("lattice", nullptr, "CMapGroup");
	CMapNode* point = AddNode("point", lattice, "CTestControlPoint");
	Selection()->SelectNode(lattice, SELECTION_MODE_REPLACE, false);
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(point);
	// The mode is ADD, which would normally keep the lattice selected next to the point. The
	// expected result holds the point alone, so adding a control point pushes its parent out.
	Selection()->SelectNodes(&nodes, SELECTION_MODE_ADD, false);
	EXPECT_EQ(Names(Current()), std::vector<std::string>{"point"});
}

TEST_F(SelectionDocTest, QuickHideMarksTheTransientBitAndKeepsOneSetPerKind)
{
	NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CVisibilityMgr* manager = CVisibilityMgr::GetForWorld(m_pDoc->GetWorld());
	Listen();
	// Two separate sets of the same kind: hiding them one after the other must gather both nodes
	// into a single stored set, hence one set with a count of 2 below.
	CObjectSelectionSet first(a), second(b);
	EXPECT_TRUE(Selection()->QuickHide(&first));
	EXPECT_TRUE(Selection()->QuickHide(&second));
	// Compares the whole flag value, so it also proves that the ordinary and automatic hidden bits
	// stay clear.
	EXPECT_EQ(manager->GetHiddenFlags(a), VISIBILITY_HIDDEN_TRANSIENT);
	ASSERT_EQ(Selection()->GetQuickHiddenSets().Count(), 1);
	EXPECT_EQ(Selection()->GetQuickHiddenSets()[0]->GetCount(), 2);
	EXPECT_TRUE(Selection()->HasQuickHiddenItems(m_pDoc->GetWorld()));
	EXPECT_FALSE(a->IsVisible());

	Selection()->UnhideQuickHidden(m_pDoc->GetWorld());
	EXPECT_EQ(manager->GetHiddenFlags(a), 0);
	EXPECT_TRUE(a->IsVisible());
	EXPECT_FALSE(Selection()->HasQuickHiddenItems(m_pDoc->GetWorld()));
	// Each successful QuickHide posts its own event, but one unhide covers both nodes and posts a
	// single "quickhide 0".
	EXPECT_EQ(m_Events, (std::vector<std::string>{"quickhide 1", "quickhide 1", "quickhide 0"}));

	// Nothing in the active world: nothing hidden, nothing posted.
	CObjectSelectionSet empty;
	m_Events.clear();
	EXPECT_FALSE(Selection()->QuickHide(&empty));
	EXPECT_TRUE(m_Events.empty());
}

TEST_F(SelectionDocTest, UndoStateRestoresTheNodesThatStillExist)
{
	NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CUtlVector<CMapNode*> nodes;
	nodes.AddToTail(a);
	nodes.AddToTail(b);
	Selection()->SelectNodes(&nodes, SELECTION_MODE_REPLACE, false);
	// The copy must be taken before the selection is cleared, since it records the nodes selected
	// at that moment: a and b.
	IUndoable* state = Selection()->CreateUndoCopy();
	Selection()->ClearSelection();
	EXPECT_TRUE(Current()->IsEmpty());
	// b leaves the document after the copy was taken, so the restore has to drop it and bring back
	// only a.
	m_pDoc->RemoveObject(b, MAPDOC_REMOVE_DEFAULT);
	Selection()->RestoreFromUndoCopy(state);
	EXPECT_EQ(Names(Current()), std::vector<std::string>{"a"});
	// The test created the undo state outside any undo stack, so it has to dispose of it itself.
	state->DestroyUndoable(false);
}

TEST_F(SelectionDocTest, NodeSetRules)
{
	NewDocument();
	CMapNode* group = AddNode("group", nullptr, "CMapGroup");
	CMapNode* inner = AddNode("inner", group, "CMapGroup");
	CMapNode* leaf = AddNode("leaf", inner);

	// A node and its ancestor never stay selected together.
	CObjectSelectionSet set(leaf);
	// Adding does not apply the ancestor rule; the set holds leaf and group until
	// RemoveInvalidItems runs. The ancestor wins, even though it was added later and sits two
	// levels above leaf.
	set.SelectObject(group, SELECTION_MODE_ADD);
	set.RemoveInvalidItems();
	EXPECT_EQ(Names(&set), std::vector<std::string>{"group"});

	// The top-level walk lists the ancestors, each once, nearest first.
	CObjectSelectionSet source(leaf);
	// The node itself is not listed, and the world counts as the last ancestor.
	EXPECT_EQ(std::vector<CMapNode*>(source.CollectAncestors().begin(), source.CollectAncestors().end()),
		(std::vector<CMapNode*>{inner, group, m_pDoc->GetWorld()}));

	CUtlString text;
	CObjectSelectionSet empty;
	empty.Describe(&text);
	EXPECT_STREQ(text.Get(), "0 objects");
	// The cast gives the null pointer the type that the one-node constructor takes.
	CObjectSelectionSet(static_cast<CMapNode*>(nullptr)).Describe(&text);
	EXPECT_STREQ(text.Get(), "0 objects") << "the one-node form with no node is empty";
	source.SelectObject(inner, SELECTION_MODE_ADD);
	// The text counts the held items as they are: leaf and its parent inner are both counted,
	// because RemoveInvalidItems has not run.
	source.Describe(&text);
	EXPECT_STREQ(text.Get(), "2 objects");

	// The stored form names the nodes in order; loading skips entries that name no node.
	CObjectSelectionSet two;
	two.SelectObject(leaf, SELECTION_MODE_ADD);
	two.SelectObject(group, SELECTION_MODE_ADD);
	CSelectionSetDataElement* data = two.CreateDataElement(m_pDoc->GetFileId());
	ASSERT_NE(data, nullptr);
	// Appends a bad entry after the two good ones. Loading must give back leaf and group in their
	// stored order, with no null in the third place.
	static_cast<CObjectSelectionSetDataElement*>(data)->m_SelectedObjects.AddToTail(DMELEMENT_HANDLE_INVALID);
	CObjectSelectionSet loaded;
	loaded.LoadFromDataElement(data);
	EXPECT_EQ(Names(&loaded), (std::vector<std::string>{"leaf", "group"}));
	// The data element belongs to the test, and the set loaded from it no longer needs it.
	g_pDataModel->DestroyElement(data->GetHandle());
}

TEST_F(SelectionDocTest, ShrinkDropsTheNodesWithTheFewestSelectedNeighbours)
{
	NewDocument();
	auto* a = static_cast<CTestCluster*>(AddNode("A", nullptr, "CTestCluster"));
	auto* b = static_cast<CTestCluster*>(AddNode("B", nullptr, "CTestCluster"));
	auto* c = static_cast<CTestCluster*>(AddNode("C", nullptr, "CTestCluster"));
	// Builds the chain A - B - C with links in both directions. Growing from A reaches B first and
	// C only on the second call.
	a->m_Neighbours.AddToTail(b);
	b->m_Neighbours.AddToTail(a);
	b->m_Neighbours.AddToTail(c);
	c->m_Neighbours.AddToTail(b);
	CObjectSelectionSet set(a);
	set.GrowSelection();
	set.GrowSelection();
	EXPECT_EQ(Names(&set), (std::vector<std::string>{"A", "B", "C"}));
	// A and C each have one selected neighbour and B has two. The lowest count is 1, so both ends
	// go in the same step and B stays.
	set.ShrinkSelection();
	EXPECT_EQ(Names(&set), std::vector<std::string>{"B"});
	set.ShrinkSelection();
	EXPECT_TRUE(set.IsEmpty()) << "no selected neighbours at all: everything goes";
}

TEST(SelectionHandleTest, CountingOrderAndKinds)
{
	// The constants must equal the hashes of these class names, so renaming a string or editing a
	// constant alone breaks the kind checks.
	EXPECT_EQ(MakeStringToken("CObjectSelectionHandle"), OBJECT_SELECTION_HANDLE_TOKEN);
	EXPECT_EQ(MakeStringToken("CObjectSelectionSet").GetHashCode(), OBJECT_SELECTION_SET_KIND);

	// Static because a member of a local struct cannot use an automatic variable of the enclosing
	// function. It is reset below so that a repeated run in the same process starts from zero.
	static int s_nDestroyed = 0;
	struct CCountedHandle : CObjectSelectionHandle
	{
		using CObjectSelectionHandle::CObjectSelectionHandle;
		~CCountedHandle() override { ++s_nDestroyed; }
	};
	s_nDestroyed = 0;
	// The handles read their node's element handle; the counting needs no node.
	CMapNode* node = nullptr;
	{
		SelectionHandlePtr_t a(new CCountedHandle(node));
		SelectionHandlePtr_t b(new CCountedHandle(node));
		EXPECT_TRUE(a->IsOfKind(OBJECT_SELECTION_HANDLE_TOKEN));
		EXPECT_FALSE(a->IsComponent());
		// Two objects for one node are one item.
		EXPECT_FALSE(SelectionHandleLess(a, b));
		// Neither handle sorts before the other, which makes them equivalent in an ordered
		// container although they are two objects.
		EXPECT_FALSE(SelectionHandleLess(b, a));
		SelectionHandlePtr_t copy = a;
		EXPECT_EQ(a->GetRefCount(), 2);
		// Reassigning copy releases a, whose count falls from 2 to 1, and adds a reference to b,
		// which now has 2.
		copy = b;
		EXPECT_EQ(a->GetRefCount(), 1);
		SelectionHandlePtr_t& same = copy;
		// Self-assignment through a reference: b must keep exactly its two holders, b and copy.
		copy = same;
		EXPECT_EQ(b->GetRefCount(), 2);
		SelectionHandlePtr_t none, other;
		// Assigning one empty pointer to another must cope with having nothing to release or add.
		other = none;
		EXPECT_FALSE(other);
	}
	EXPECT_EQ(s_nDestroyed, 2) << "each handle destroyed exactly once";
}

TEST_F(SelectionDocTest, RemovingAListOfSelectedNodesIsOneChangeOfTheSelection)
{
	NewDocument();
	CMapNode* a = AddNode("a");
	CMapNode* b = AddNode("b");
	CMapNode* c = AddNode("c");
	a->SetOrigin(Vector(0, 0, 0));
	b->SetOrigin(Vector(10, 20, 30));
	// a and c lie at the extremes of the three origins, so bounds left over from the full
	// selection could not match those of b alone.
	c->SetOrigin(Vector(100, 50, -40));
	CUtlVector<CMapNode*> all;
	all.AddToTail(a);
	all.AddToTail(b);
	all.AddToTail(c);
	Selection()->SelectNodes(&all, SELECTION_MODE_REPLACE, false);
	Listen();

	CUtlVector<CMapNode*> doomed;
	doomed.AddToTail(a);
	doomed.AddToTail(c);
	m_pDoc->RemoveObjects(doomed);

	// The rest stays selected, with its own bounds, and the selection reports the list as one change.
	EXPECT_EQ(Names(Current()), std::vector<std::string>{"b"});
	// Brings the node's bounds up to date before they are compared with the selection's, so both
	// sides describe the same state.
	b->EnsureBoundsUpToDate(0);
	Vector mins, maxs;
	Selection()->GetSelectionBounds(&mins, &maxs);
	EXPECT_EQ(mins, b->GetWorldBounds().m_vMinBounds);
	EXPECT_EQ(maxs, b->GetWorldBounds().m_vMaxBounds);
	// Two selected nodes were removed, so a report per node would give 2 here.
	EXPECT_EQ(std::count(m_Events.begin(), m_Events.end(), "change"), 1);
	EXPECT_EQ(std::count(m_Events.begin(), m_Events.end(), "bounds"), 1);
	EXPECT_EQ(m_pDoc->GetWorld()->FindNodeByName("a"), nullptr);
	EXPECT_EQ(m_pDoc->GetWorld()->FindNodeByName("c"), nullptr);

	// The last selected nodes go the same way: an empty selection, one change.
	m_Events.clear();
	CUtlVector<CMapNode*> last;
	last.AddToTail(b);
	m_pDoc->RemoveObjects(last);
	EXPECT_TRUE(Current()->IsEmpty());
	EXPECT_EQ(std::count(m_Events.begin(), m_Events.end(), "change"), 1);
}
