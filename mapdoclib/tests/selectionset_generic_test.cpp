// The generic selection set: item order under removal and toggling, the modes of SetItems, batched change delivery,
// the pivot and bounds flags, and counting common items. Items are plain ints so that every hook can be recorded.
#include <gtest/gtest.h>

#include <mapdoclib/selection/selectionsetimpl.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{
// Every CIntSet that keeps the base GetSelectionKind returns this one address, so two such sets
// count as the same kind in CountCommonItems.
int g_nIntKind = 0x1234;

// A set of ints that records its hooks. Odd items above 100 are invalid; items above 1000 are hidden.
class CIntSet : public CSelectionSet<int>
{
public:
	// Change tracking is set explicitly here, so a test can start with it off, fill the set
	// without a trace and switch it on later.
	explicit CIntSet(CSelection* owner = nullptr, bool track = true) : CSelectionSet<int>(owner)
	{
		SetChangeTracking(track);
	}
	bool SelectFromSet(ISelectionSet*, SelectionMode_t, uint32) override { return false; }
	ISelectionState* CreateSelectionState() override { return nullptr; }
	void RestoreSelectionState(ISelectionState*) override {}
	const int* GetSelectionKind() override { return &g_nIntKind; }
	const char* GetKindName() override { return "Ints"; }
	// The parity test only applies above 100: 101 and 103 are refused, 102 and 7 pass.
	bool IsItemValid(const int& item) override { return !(item > 100 && (item & 1)); }
	bool IsItemVisible(const int& item) override { return item <= 1000; }
	// Ignores the node, so tests may pass null for the world; 4 counts as inside it and 60 as
	// outside.
	bool IsItemInWorld(CMapNode*, const int& item) override { return item < 50; }
	// An item's position is its own value on x, so a pivot with x 4 can be read directly as item
	// 4.
	void GetItemPosition(int index, Vector* out) override { *out = Vector(float(m_Items[index]), 0.0f, 0.0f); }
	// Scaling the points lets a test move the bounds while the items, and so the pivot positions,
	// stay the same.
	void ComputeBounds(BoundingBox_t* out) override
	{
		out->Clear();
		for (int item : m_Items)
			out->AddPoint(Vector(float(item) * m_flBoundsScale, 0.0f, 0.0f));
	}
	// Copies both lists, because the tests look at them after the batch that produced them has
	// ended.
	void OnItemsChanged(const CUtlVector<int>& added, const CUtlVector<int>& removed) override
	{
		m_Deliveries.push_back({std::vector<int>(added.begin(), added.end()), std::vector<int>(removed.begin(), removed.end())});
	}
	// These two hooks run item by item and log in call order, while OnItemsChanged gets a whole
	// batch; adding 4 to an empty set logs "+4".
	void OnItemAdded(const int& item) override { m_Log += "+" + std::to_string(item); }
	void OnItemRemoved(const int& item) override { m_Log += "-" + std::to_string(item); }

	std::vector<int> Items() const { return std::vector<int>(m_Items.begin(), m_Items.end()); }
	bool BoundsFlag() const { return m_bBoundsChanged; }
	bool PivotFlag() const { return m_bPivotChanged; }

	struct Delivery_t
	{
		std::vector<int> m_Added;
		std::vector<int> m_Removed;
	};
	// One entry per OnItemsChanged call, so the size of this list is the number of deliveries.
	std::vector<Delivery_t> m_Deliveries;
	std::string m_Log;
	float m_flBoundsScale = 1.0f;
};

CUtlVector<int> List(std::initializer_list<int> items)
{
	return CUtlVector<int>(items);
}

// Adds through ModifySelection rather than SetItems. Tests that count deliveries afterwards call
// DeliverPendingChanges and clear m_Deliveries, so that the setup is not counted.
void Fill(CIntSet& set, std::initializer_list<int> items)
{
	const CUtlVector<int> list = List(items);
	set.ModifySelection(list.Base(), list.Count(), SELECTION_MODE_ADD, 0);
}
} // namespace

TEST(SelectionSetGenericTest, ModifySelectionKeepsItemsAndIndexInStep)
{
	struct Case_t
	{
		const char* m_pName;
		std::vector<int> m_Start;
		std::vector<int> m_Given;
		SelectionMode_t m_nMode;
		bool m_bChanged;
		std::vector<int> m_Expected;
	};
	// In the first case 4 drops into the place of 2, giving 1, 4, 3. In the toggle case 2 leaves
	// first and 5 goes to the end, giving 1, 3, 5.
	const Case_t cases[] = {
		{"single removal moves the last item into the hole", {1, 2, 3, 4}, {2}, SELECTION_MODE_REMOVE, true, {1, 4, 3}},
		{"bulk removal keeps the order", {1, 2, 3, 4}, {2, 3}, SELECTION_MODE_REMOVE, true, {1, 4}},
		{"removing an absent item", {1, 2}, {7}, SELECTION_MODE_REMOVE, false, {1, 2}},
		{"toggle removes the selected and appends the others", {1, 2, 3}, {2, 5}, SELECTION_MODE_TOGGLE, true, {1, 3, 5}},
		{"add skips duplicates in the list and in the set", {1}, {2, 1, 2}, SELECTION_MODE_ADD, true, {1, 2}},
		{"add skips invalid items", {}, {101, 102}, SELECTION_MODE_ADD, true, {102}},
		{"replace is not a mode of ModifySelection", {1}, {2}, SELECTION_MODE_REPLACE, false, {1}},
		{"mode 0 changes nothing", {1}, {2}, SELECTION_MODE_NONE, false, {1}},
	};
	for (const Case_t& c : cases)
	{
		CIntSet set;
		// The start items go in one call at a time, so the order in the set is the order in the
		// table.
		for (int item : c.m_Start)
			set.ModifySelection(&item, 1, SELECTION_MODE_ADD, 0);
		EXPECT_EQ(set.ModifySelection(c.m_Given.data(), int(c.m_Given.size()), c.m_nMode, 0), c.m_bChanged)
			<< c.m_pName;
		EXPECT_EQ(set.Items(), c.m_Expected) << c.m_pName;
		// The index answers every position.
		for (int i = 0; i < set.GetCount(); ++i)
		{
			// Catches a position left stale by a removal: once 4 has moved into the hole at 1,
			// looking it up must give 1 and no longer 3.
			EXPECT_EQ(set.FindItem(set.GetItem(i)), i) << c.m_pName;
		}
	}
}

TEST(SelectionSetGenericTest, MoveToFrontReportsTheItemAsAdded)
{
	CIntSet set;
	Fill(set, {1, 2, 3});
	set.DeliverPendingChanges();
	set.m_Deliveries.clear();
	const int three = 3;
	// Adding a selected item again is no change by itself; only the flag in the next call turns it
	// into one.
	EXPECT_FALSE(set.ModifySelection(&three, 1, SELECTION_MODE_ADD, 0));
	EXPECT_TRUE(set.ModifySelection(&three, 1, SELECTION_MODE_ADD, SELECTION_FLAG_MOVE_TO_FRONT));
	EXPECT_EQ(set.Items(), (std::vector<int>{3, 1, 2}));
	// The items the moved one passes shift by one, so 2 goes from position 1 to position 2 and the
	// index must follow.
	EXPECT_EQ(set.FindItem(2), 2);
	set.DeliverPendingChanges();
	ASSERT_EQ(set.m_Deliveries.size(), 1u);
	EXPECT_EQ(set.m_Deliveries[0].m_Added, std::vector<int>{3});
}

TEST(SelectionSetGenericTest, SetItemsModes)
{
	CIntSet set;
	Fill(set, {1, 2});
	// Mode 5: everything already selected changes nothing and opens no batch.
	set.m_Log.clear();
	// The given order 2, 1 does not matter, only membership does; the log cleared before the call
	// shows that no item hook ran.
	EXPECT_FALSE(set.SetItems(List({2, 1}), SELECTION_MODE_REPLACE_UNLESS_SELECTED, 0));
	EXPECT_EQ(set.Items(), (std::vector<int>{1, 2}));
	EXPECT_EQ(set.m_Log, "");
	// One unselected item replaces the selection.
	EXPECT_TRUE(set.SetItems(List({2, 3}), SELECTION_MODE_REPLACE_UNLESS_SELECTED, 0));
	// 2 was already selected but did not protect the rest: the one new item, 3, is enough to drop
	// 1.
	EXPECT_EQ(set.Items(), (std::vector<int>{2, 3}));
	// Replace on an empty set only adds.
	CIntSet empty;
	empty.m_Log.clear();
	EXPECT_TRUE(empty.SetItems(List({4}), SELECTION_MODE_REPLACE, 0));
	// A "-" in the log would mean the replace had removed something from a set that held nothing.
	EXPECT_EQ(empty.m_Log, "+4");
	// Replace with the same items still empties first and reports a change.
	EXPECT_TRUE(empty.SetItems(List({4}), SELECTION_MODE_REPLACE, 0));
	EXPECT_EQ(empty.Items(), std::vector<int>{4});
	// The pivot follows the first item.
	EXPECT_EQ(empty.GetPivot()->x, 4.0f);
	EXPECT_FALSE(empty.SetItems(List({}), SELECTION_MODE_ADD, 0));
}

TEST(SelectionSetGenericTest, BatchDeliversTheNetChangeOnce)
{
	CIntSet set;
	Fill(set, {1, 2});
	set.DeliverPendingChanges();
	set.m_Deliveries.clear();

	// Opens a batch: changes gather until the matching Release brings the depth back to 0.
	set.AddRef();
	const int five = 5, one = 1;
	// The items go 1 2 5, then 1 2, then 2, then 2 1. The members end up as they began, yet 1 and
	// 5 are both reported, because the last action on an item decides its list and opposite
	// actions do not cancel out.
	set.ModifySelection(&five, 1, SELECTION_MODE_ADD, 0);
	set.ModifySelection(&five, 1, SELECTION_MODE_REMOVE, 0);
	set.ModifySelection(&one, 1, SELECTION_MODE_REMOVE, 0);
	set.ModifySelection(&one, 1, SELECTION_MODE_ADD, 0);
	EXPECT_TRUE(set.IsChanging());
	EXPECT_TRUE(set.m_Deliveries.empty());
	set.Release();
	ASSERT_EQ(set.m_Deliveries.size(), 1u);
	EXPECT_EQ(set.m_Deliveries[0].m_Added, std::vector<int>{1}) << "removed then added: added only";
	EXPECT_EQ(set.m_Deliveries[0].m_Removed, std::vector<int>{5}) << "added then removed: removed only";

	// An unmatched Release leaves the depth at 0 and delivers.
	set.Release();
	EXPECT_EQ(set.GetChangeDepth(), 0);
	EXPECT_FALSE(set.IsChanging());
}

TEST(SelectionSetGenericTest, DeliveryDropsItemsThatBecameInvalid)
{
	CIntSet set;
	const int bad = 103;
	set.AddRef();
	// The flag lets 103 in although IsItemValid refuses it, which stands in for an item that turns
	// invalid after being selected. The open batch delays the delivery that drops it, so the count
	// of 1 can be seen first.
	set.ModifySelection(&bad, 1, SELECTION_MODE_ADD, SELECTION_FLAG_SKIP_VALIDITY);
	EXPECT_EQ(set.GetCount(), 1);
	set.Release();
	EXPECT_EQ(set.GetCount(), 0);
}

TEST(SelectionSetGenericTest, TrackingOffRecordsNothingAndCallsNoHook)
{
	CIntSet set(nullptr, false);
	Fill(set, {1, 2});
	EXPECT_EQ(set.m_Log, "");
	EXPECT_EQ(set.GetPendingAdded().Count(), 0);
	set.RemoveAll();
	EXPECT_EQ(set.m_Log, "");
	EXPECT_TRUE(set.m_Deliveries.empty());
	EXPECT_EQ(set.GetCount(), 0);

	// Switching tracking on afterwards reports only what happens from then on.
	set.SetChangeTracking(true);
	// SetItems runs a batch of its own and delivers at its end, so no DeliverPendingChanges is
	// needed. The earlier 1 and 2 must not show up in the report.
	set.SetItems(List({7}), SELECTION_MODE_ADD, 0);
	ASSERT_EQ(set.m_Deliveries.size(), 1u);
	EXPECT_EQ(set.m_Deliveries[0].m_Added, std::vector<int>({7}));
	EXPECT_TRUE(set.m_Deliveries[0].m_Removed.empty());
}

TEST(SelectionSetGenericTest, FilteredRemovalsAndEnds)
{
	CIntSet set;
	Fill(set, {1, 2000, 3, 60, 4});
	set.RemoveHiddenItems();
	// 2000 was at position 1, and the last item, 4, fills the hole.
	EXPECT_EQ(set.Items(), (std::vector<int>{1, 4, 3, 60}));
	// With 1 as second argument the items outside the world go, here only 60.
	set.RemoveItemsByWorld(nullptr, 1);
	EXPECT_EQ(set.Items(), (std::vector<int>{1, 4, 3}));
	set.RemoveFirst();
	// Removing the first item shifts the others down and keeps their order; filling the hole with
	// the last item would have given 3, 4.
	EXPECT_EQ(set.Items(), (std::vector<int>{4, 3}));
	EXPECT_EQ(set.FindItem(3), 1);
	set.RemoveLast();
	EXPECT_EQ(set.Items(), std::vector<int>{4});
	EXPECT_EQ(set.GetPivot()->x, 4.0f);
	set.RemoveVisibleItems();
	EXPECT_TRUE(set.IsEmpty());
	// Both end removals must do nothing on an empty set.
	set.RemoveFirst();
	set.RemoveLast();
	EXPECT_TRUE(set.IsEmpty());
}

TEST(SelectionSetGenericTest, PurgeKeepsAnOuterBatchFromNamingTheItems)
{
	struct CNodeIntSet : CIntSet
	{
		// Item 7 belongs to whatever object is asked about, so purging with a null object removes
		// 7 and leaves 1.
		bool IsItemOfObject(const int& item, CMapNode*) override { return item == 7; }
	} set;
	Fill(set, {1});
	set.DeliverPendingChanges();
	set.m_Deliveries.clear();
	set.AddRef();
	Fill(set, {7});
	// The purge takes 7 out of the pending lists as well as the items, so the delivery at Release
	// cannot name something that belonged to the purged object.
	set.PurgeItemsOfObject(nullptr);
	set.Release();
	ASSERT_EQ(set.m_Deliveries.size(), 1u) << "the contents flag still delivers";
	EXPECT_TRUE(set.m_Deliveries[0].m_Added.empty());
	EXPECT_TRUE(set.m_Deliveries[0].m_Removed.empty());
}

TEST(SelectionSetGenericTest, PivotAndBoundsFlags)
{
	CIntSet set(nullptr, false);
	set.SetChangeTracking(true);
	Fill(set, {10});
	set.DeliverPendingChanges();
	EXPECT_FALSE(set.BoundsFlag());
	EXPECT_EQ(set.GetCachedBounds()->m_vMinBounds.x, 10.0f);

	// Moves of 0.01 or less raise nothing.
	set.m_flBoundsScale = 1.0009f;
	// The batch stays open so the flag can be read; the Release below delivers and clears it. The
	// scale of 1.0009 moves the bound from 10 to 10.009, within the tolerance, while 1.01 moves it
	// to 10.1.
	set.AddRef();
	set.RecomputeBounds();
	EXPECT_FALSE(set.BoundsFlag());
	set.m_flBoundsScale = 1.01f;
	set.RecomputeBounds();
	EXPECT_TRUE(set.BoundsFlag());
	set.Release();
	EXPECT_FALSE(set.BoundsFlag());

	set.AddRef();
	// Setting the pivot to where it already is raises no flag.
	set.SetPivot(*set.GetPivot());
	EXPECT_FALSE(set.PivotFlag());
	set.SetPivot(Vector(1, 2, 3));
	EXPECT_TRUE(set.PivotFlag());
	set.Release();

	VMatrix m;
	SetIdentityVMatrix(m);
	// Adds 5 to x, and the next entry adds the old x to y, so (1, 2, 3) becomes (1 + 5, 1 + 2, 3).
	m[0][3] = 5.0f;
	m[1][0] = 1.0f;
	set.TransformPivot(&m);
	EXPECT_EQ(*set.GetPivot(), Vector(6, 3, 3));
	set.ResetPivot();
	// The pivot comes from the item's position and not from the bounds, which the scale still in
	// force puts at 10.1.
	EXPECT_EQ(*set.GetPivot(), Vector(10, 0, 0));
}

TEST(SelectionSetGenericTest, CountCommonItems)
{
	CIntSet a, b;
	Fill(a, {1, 2, 3});
	Fill(b, {3, 4, 1});
	EXPECT_EQ(a.CountCommonItems(&b), 2);
	EXPECT_EQ(a.CountCommonItems(&a), 3);
	EXPECT_EQ(a.CountCommonItems(nullptr), 0);
	// Holds 1, which is also in a, so only the differing kind can make the count 0.
	struct COtherKind : CIntSet
	{
		const int* GetSelectionKind() override
		{
			static int s_nOther = 99;
			return &s_nOther;
		}
	} other;
	Fill(other, {1});
	EXPECT_EQ(a.CountCommonItems(&other), 0);
}

TEST(SelectionSetGenericTest, MeshItemsDifferingOnlyInSerialAreOneItem)
{
	CDefLess<CMeshFace> less;
	// A made-up address that is only compared, never followed.
	CMapMeshBase* node = reinterpret_cast<CMapMeshBase*>(0x1000);
	const CMeshFace a(node, ComponentHandleWithListPointer_t{5u, nullptr});
	// Same component number as a, with a serial three steps higher and a list pointer that is not
	// null. Neither may affect the order, so neither face is less than the other and an ordered
	// index treats them as one key.
	const CMeshFace b(node, ComponentHandleWithListPointer_t{5u + 3 * POLYGONMESH_SERIAL_STEP, &less});
	const CMeshFace c(node, ComponentHandleWithListPointer_t{6u, nullptr});
	EXPECT_FALSE(less(a, b));
	EXPECT_FALSE(less(b, a));
	EXPECT_TRUE(less(a, c));
	// Its component number 9 is above 5 but its node address is lower, so the result shows which
	// of the two is compared first.
	const CMeshFace otherNode(reinterpret_cast<CMapMeshBase*>(0x0800), ComponentHandleWithListPointer_t{9u, nullptr});
	EXPECT_TRUE(less(otherNode, a)) << "the node orders first";
}

namespace
{
int g_nNodeKind = 0x4321;

// A node set over fake addresses (never dereferenced) that records its deliveries.
class CFakeNodeSet : public CSelectionSet<CMapNode*>
{
public:
	CFakeNodeSet() : CSelectionSet<CMapNode*>(nullptr) { SetChangeTracking(true); }
	bool SelectFromSet(ISelectionSet*, SelectionMode_t, uint32) override { return false; }
	ISelectionState* CreateSelectionState() override { return nullptr; }
	void RestoreSelectionState(ISelectionState*) override {}
	const int* GetSelectionKind() override { return &g_nNodeKind; }
	const char* GetKindName() override { return "Fake nodes"; }
	bool IsItemInWorld(CMapNode*, CMapNode* const&) override { return true; }
	void OnItemsChanged(const CUtlVector<CMapNode*>& added, const CUtlVector<CMapNode*>& removed) override
	{
		// Overwrites the previous lists, so after several deliveries only the last one is left to
		// check.
		m_Added.assign(added.begin(), added.end());
		m_Removed.assign(removed.begin(), removed.end());
	}
	std::vector<CMapNode*> m_Added, m_Removed;
};

CUtlVector<CMapNode*> NodeList(const std::vector<CMapNode*>& nodes)
{
	CUtlVector<CMapNode*> list;
	list.CopyArray(nodes.data(), int(nodes.size()));
	return list;
}

// Addresses rise with i and never repeat, so each index stands for a distinct node; 1 gives
// 0x7f0000010040.
CMapNode* FakeNode(int i)
{
	// Spread over more than one 16-bit digit, as heap addresses are.
	return reinterpret_cast<CMapNode*>(uintptr_t(0x7f0000000000) + uintptr_t(i) * 0x10040);
}
} // namespace

// Large batches take the key-ordered path: the outcome must be what applying the items one by one in the given
// order gives, with the index in step and the delivery in key order.
TEST(SelectionSetGenericTest, LargeNodeBatchesMatchOneByOneApplication)
{
	std::vector<CMapNode*> pool;
	for (int i = 0; i < 3000; ++i)
		pool.push_back(FakeNode(i));
	// The fixed seed makes each run use the same sequence, so a failure can be repeated.
	std::mt19937 random(11);
	// Without the shuffle the insertion order would equal the address order, and a set that
	// wrongly sorted its items would still pass.
	std::shuffle(pool.begin(), pool.end(), random);
	// The set holds the first 2000; the batch is 1000 of those and 1000 others, with repeats.
	const std::vector<CMapNode*> start(pool.begin(), pool.begin() + 2000);
	std::vector<CMapNode*> batch(pool.begin() + 1000, pool.end());
	// Repeats 100 nodes that are not in the set, for 2100 entries in all. A toggle must add such a
	// node once and not take it out again at its second mention.
	batch.insert(batch.end(), pool.begin() + 2500, pool.begin() + 2600);
	std::shuffle(batch.begin(), batch.end(), random);

	for (SelectionMode_t mode : {SELECTION_MODE_ADD, SELECTION_MODE_REMOVE, SELECTION_MODE_TOGGLE})
	{
		SCOPED_TRACE(mode);
		CFakeNodeSet set;
		set.SetItems(NodeList(start), SELECTION_MODE_ADD, 0);
		// The model: removals keep the order of the rest, additions follow in the order given.
		const std::set<CMapNode*> given(batch.begin(), batch.end());
		const std::set<CMapNode*> before(start.begin(), start.end());
		// Ends with 3000 nodes for add, 1000 for remove and 2000 for toggle, which keeps 1000 and
		// gains 1000.
		std::vector<CMapNode*> expected;
		for (CMapNode* node : start)
		{
			if (mode == SELECTION_MODE_ADD || !given.count(node))
				expected.push_back(node);
		}
		std::set<CMapNode*> added;
		if (mode != SELECTION_MODE_REMOVE)
		{
			for (CMapNode* node : batch)
			{
				// The insert fails on a node seen before, so a repeated node enters the model only
				// at its first place in the batch.
				if (!before.count(node) && added.insert(node).second)
					expected.push_back(node);
			}
		}
		set.SetItems(NodeList(batch), mode, 0);
		const std::vector<CMapNode*> items(set.GetItems().begin(), set.GetItems().end());
		EXPECT_EQ(items, expected);
		for (int i = 0; i < set.GetCount(); ++i)
			ASSERT_EQ(set.FindItem(set.GetItem(i)), i);
		EXPECT_TRUE(std::is_sorted(set.m_Added.begin(), set.m_Added.end()));
		// Comparing with the model as a set checks membership alone, since the order is covered by
		// the sorted check above; for remove both must be empty.
		EXPECT_EQ(std::set<CMapNode*>(set.m_Added.begin(), set.m_Added.end()), added);
		EXPECT_TRUE(std::is_sorted(set.m_Removed.begin(), set.m_Removed.end()));
		// Exactly 1000 batch nodes were in the set, those at 1000 to 1999 of the pool, and an add
		// removes none.
		EXPECT_EQ(set.m_Removed.size(), mode == SELECTION_MODE_ADD ? 0u : 1000u);
	}
}
