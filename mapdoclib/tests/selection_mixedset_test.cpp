// The mixed selection set: handles of any kind as items, adjacency walks, grouping by owner for transforms,
// baselines and deletion, saved states and the selected marks of the current set.
#include "mapmeshtestsupport.h"
#include "selectiontesthandles.h"

#include <mapdoclib/document/history.h>
#include <mapdoclib/nodes/transformoperation.h>
#include <mapdoclib/selection/mixedselectionset.h>
#include <mapdoclib/selection/selection.h>
#include <mapdoclib/selection/selectionevents.h>
#include <mathlib/vmatrix.h>

#include <algorithm>
#include <memory>

using namespace SelectionTestHandles;

namespace
{
// Runs mixed selection sets over small strip meshes and plain nodes and checks what each operation
// leaves behind: the items by name, the pivot, and the journal that the test handles and transform
// owners write when they are called. Tests fill a set through Add, clear the journal just before
// the step of interest and compare its lines after it. Most sets stand alone; the document's own
// mode 6 set is used where being the current set or sending change events matters. Where the order
// of owners is not fixed, a test sorts the lines or works out which owner comes first.
class MixedSetTest : public MapMeshDocTest
{
protected:
	void SetUp() override
	{
		MapMeshDocTest::SetUp();
		Journal().clear();
		NewDocument();
	}
	void TearDown() override
	{
		// Cleared at both ends, so no test reads lines left by another.
		Journal().clear();
		MapMeshDocTest::TearDown();
	}
	// The mesh is filled before the node joins the document. A strip of n quads has 2n + 2
	// vertices, so one quad gives 4 and three give 8; the counts expected after SelectConnected
	// and SelectAll rest on this.
	CMapMesh* AddStrip(const char* name, int quads, DravikMeshTest::Built_t* built)
	{
		CMapMesh* node = NewMesh(name);
		*built = DravikMeshTest::QuadStrip(node->GetMesh(), quads);
		m_pDoc->AddObject(node);
		return node;
	}
	// The items as "name:v<slot>", in item order.
	static std::vector<std::string> Names(const CMixedSelectionSet& set)
	{
		std::vector<std::string> out;
		// AsTest takes the item for a test handle, so sets holding a CObjectSelectionHandle are
		// checked by count or by node and not through here.
		for (const SelectionHandlePtr_t& item : set.GetItems())
			out.push_back(AsTest(item)->Name());
		return out;
	}
	static std::vector<std::string> SortedNames(const CMixedSelectionSet& set)
	{
		// The sort is by text, so "s:v10" comes before "s:v2". An expected list has to be sorted
		// the same way, not by slot number.
		std::vector<std::string> out = Names(set);
		std::sort(out.begin(), out.end());
		return out;
	}
	// Passes all handles in a single SetItems call, which makes them one change. The flags are 0,
	// so the validity test stays on and an invalid handle is refused.
	static void Add(CMixedSelectionSet& set, std::initializer_list<SelectionHandlePtr_t> handles)
	{
		SelectionHandleList_t list;
		for (const SelectionHandlePtr_t& h : handles)
			list.AddToTail(h);
		set.SetItems(list, SELECTION_MODE_ADD, 0);
	}
};
} // namespace

TEST_F(MixedSetTest, KindNameDescriptionAndTheDocumentSets)
{
	CMixedSelectionSet set;
	EXPECT_EQ(static_cast<uint32>(*set.GetSelectionKind()), MakeStringToken("CMixedSelectionSet").GetHashCode());
	EXPECT_STREQ(set.GetKindName(), "Components");
	EXPECT_EQ(set.GetElementType(), -1);
	// With no items the set is not editable, yet the question put to all objects holds, as there
	// is none to deny it. After the loop below three vertices are in and the set is editable.
	EXPECT_FALSE(set.IsEditable());
	EXPECT_TRUE(set.AllObjectsSupportFeature());

	DravikMeshTest::Built_t built;
	CMapMesh* strip = AddStrip("strip", 1, &built);
	const struct
	{
		int m_nCount;
		const char* m_pText;
	} cases[] = {{0, "0 components"}, {1, "1 component"}, {3, "3 components"}};
	for (const auto& c : cases)
	{
		set.RemoveAll();
		// Vertices go in one at a time; the single quad has four, enough for the largest case of
		// three.
		for (int i = 0; i < c.m_nCount; ++i)
			Add(set, {Vertex(strip, built.m_Vertices[size_t(i)])});
		CUtlString text;
		set.Describe(&text);
		EXPECT_STREQ(text.Get(), c.m_pText);
	}
	EXPECT_TRUE(set.IsEditable());

	// The document's selection makes its mode 6 set with element type 6, unlike the default-built
	// set above with -1. CreateEmptyCopy carries the type over but not the owner.
	ISelectionSet* mixed = m_pDoc->GetSelection()->GetSelectionSetOfMode(6);
	ASSERT_NE(mixed, nullptr);
	EXPECT_EQ(*mixed->GetSelectionKind(), CMixedSelectionSet::s_nKind);
	EXPECT_EQ(mixed->GetElementType(), 6);
	std::unique_ptr<ISelectionSet> copy(mixed->CreateEmptyCopy());
	EXPECT_EQ(copy->GetElementType(), 6);
	EXPECT_FALSE(static_cast<CMixedSelectionSet*>(copy.get())->IsTrackingChanges()) << "copies have no owner";
}

TEST_F(MixedSetTest, HandlesAreOneItemByOrderAndTheSetHoldsTheirReferences)
{
	DravikMeshTest::Built_t built;
	CMapMesh* strip = AddStrip("strip", 1, &built);
	CMapNode* node = AddNode("node");
	// Owned, so that delivered changes are dropped from the pending sets.
	CMixedSelectionSet set(6, m_pDoc->GetSelection());
	// Two separate handle objects for the same vertex. The set compares handles by their order:
	// when neither is less than the other they count as the same item, so the pointers need not
	// match.
	SelectionHandlePtr_t first = Vertex(strip, built.m_Vertices[2]);
	SelectionHandlePtr_t twin = Vertex(strip, built.m_Vertices[2]);
	SelectionHandlePtr_t object(new CObjectSelectionHandle(node));
	Add(set, {first, twin, Face(strip, built.m_Faces[0]), object});
	ASSERT_EQ(set.GetCount(), 3) << "two handle objects of one vertex are one item";
	EXPECT_TRUE(set.ContainsItem(twin));
	// The object handle orders before the components, so it is found under its own order.
	EXPECT_EQ(set.FindItem(object), 2);

	// Every entry the set keeps holds a reference; emptying the set gives them all back.
	EXPECT_GT(first->GetRefCount(), 1);
	set.RemoveAll();
	// The one reference left is the test's own pointer. A higher count would mean the set still
	// keeps the handle somewhere after it was emptied.
	EXPECT_EQ(first->GetRefCount(), 1);
	EXPECT_EQ(twin->GetRefCount(), 1);
	EXPECT_EQ(object->GetRefCount(), 1);

	// Invalid handles are refused unless the caller skips the test.
	SelectionHandlePtr_t none(new CObjectSelectionHandle(nullptr));
	// Add passes no flags, so the handle without a node fails the validity test and never becomes
	// an item.
	Add(set, {none});
	EXPECT_EQ(set.GetCount(), 0);
}

TEST_F(MixedSetTest, AdjacencyWalksGrowShrinkConnectAllAndInvert)
{
	// Vertex 2i at (i, 0), 2i + 1 at (i, 1): a ladder of three quads.
	DravikMeshTest::Built_t built;
	CMapMesh* strip = AddStrip("s", 3, &built);
	// Makes a new handle object on every call, so the walks must recognise selected vertices by
	// handle order and not by pointer.
	auto v = [&](int i) { return Vertex(strip, built.m_Vertices[size_t(i)]); };
	// Turns positions in the strip into the names the set should report. It goes through GetIndex
	// because the name carries the mesh's slot, which need not equal the position.
	auto names = [&](std::initializer_list<int> indices) {
		std::vector<std::string> out;
		for (int i : indices)
			out.push_back("s:v" + std::to_string(built.m_Vertices[size_t(i)].GetIndex()));
		std::sort(out.begin(), out.end());
		return out;
	};
	CMixedSelectionSet set;

	// Growing visits only the items present at the start.
	Add(set, {v(0)});
	// Vertex 0 is joined to 1 across the rung and to 2 along the rail. If the walk went on to
	// visit the newly added 1 and 2, it would also bring in 3 and 4.
	set.GrowSelection();
	EXPECT_EQ(SortedNames(set), names({0, 1, 2}));

	// Vertex 0 has every neighbour selected: the others go. A shrink never empties the set.
	set.ShrinkSelection();
	// 1 borders the unselected 3, and 2 borders the unselected 3 and 4, so both go; 0 borders only
	// 1 and 2 and stays.
	EXPECT_EQ(SortedNames(set), names({0}));
	// Now 0 has unselected neighbours as well. Dropping it would leave nothing, so the set is kept
	// as it was.
	set.ShrinkSelection();
	EXPECT_EQ(SortedNames(set), names({0}));
	// Every item has an unselected neighbour: nothing goes.
	CMixedSelectionSet pair;
	Add(pair, {v(1), v(2)});
	// 1 borders 0 and 3, and 2 borders 0, 3 and 4, all unselected. Both items would go, so the
	// same rule keeps both.
	pair.ShrinkSelection();
	EXPECT_EQ(SortedNames(pair), names({1, 2}));
	CMixedSelectionSet inner;
	Add(inner, {v(0), v(1), v(2), v(3), v(4), v(5)});
	inner.ShrinkSelection();
	EXPECT_EQ(SortedNames(inner), names({0, 1, 2, 3})) << "4 and 5 border the unselected 6 and 7";

	// Connected: the closure under adjacency, old items first in their order.
	set.RemoveAll();
	Add(set, {v(6)});
	// From the far corner 6 the closure reaches all eight vertices. The starting item keeps its
	// place at the front.
	set.SelectConnected();
	EXPECT_EQ(set.GetCount(), 8);
	EXPECT_EQ(Names(set)[0], names({6})[0]);

	// All of the owners' components of the kind, then the inversion of a full set is empty.
	set.RemoveAll();
	Add(set, {v(1)});
	// The selected vertex supplies both the mesh and the kind: the result is the strip's 8
	// vertices, without its three faces.
	set.SelectAll();
	EXPECT_EQ(set.GetCount(), 8);
	set.InvertSelection();
	EXPECT_EQ(set.GetCount(), 0);
	Add(set, {v(0), v(7)});
	// The inversion is taken against the same eight vertices, so removing 0 and 7 leaves 1 to 6.
	set.InvertSelection();
	EXPECT_EQ(SortedNames(set), names({1, 2, 3, 4, 5, 6}));
}

TEST_F(MixedSetTest, SelectConnectedOnAnEmptyCurrentSetSendsNothing)
{
	CSelection* selection = m_pDoc->GetSelection();
	// Makes the mixed set the current one, so that its changes reach the document's listeners.
	selection->SetSelectionMode(6);
	int changes = 0;
	// A lambda without captures converts to the plain function pointer AddListener takes, so the
	// counter travels as the context pointer. The same function and context are passed again to
	// remove the listener, which must happen before the counter goes out of scope.
	void (*count)(void*, const EventSelectionChange_t*) = [](void* c, const EventSelectionChange_t*) {
		++*static_cast<int*>(c);
	};
	CToolEventDispatcher* dispatcher = m_pDoc->GetToolEventDispatcher();
	dispatcher->AddListener<EventSelectionChange_t>(count, &changes);
	selection->GetCurrentSelectionSet()->SelectConnected();
	EXPECT_EQ(changes, 0);
	DravikMeshTest::Built_t built;
	CMapMesh* strip = AddStrip("s", 1, &built);
	auto* set = static_cast<CMixedSelectionSet*>(selection->GetCurrentSelectionSet());
	Add(*set, {Vertex(strip, built.m_Vertices[0])});
	EXPECT_EQ(changes, 1);
	// The set is emptied and refilled with the closure, yet listeners hear of it once: the count
	// goes from 1 to 2, not to 3.
	set->SelectConnected();
	EXPECT_EQ(changes, 2) << "one batch for the emptying and the closure";
	EXPECT_EQ(set->GetCount(), 4);
	dispatcher->RemoveListener<EventSelectionChange_t>(count, &changes);
}

TEST_F(MixedSetTest, TheCurrentSetMarksItsHandlesAndOtherSetsDoNot)
{
	DravikMeshTest::Built_t built;
	CMapMesh* strip = AddStrip("s", 1, &built);
	CSelection* selection = m_pDoc->GetSelection();
	// Fetched by mode while mode 0 is current, so the set can be changed before it becomes the
	// current one.
	auto* set = static_cast<CMixedSelectionSet*>(selection->GetSelectionSetOfMode(6));
	const std::string v0 = "s:v" + std::to_string(built.m_Vertices[0].GetIndex());

	Add(*set, {Vertex(strip, built.m_Vertices[0])});
	EXPECT_EQ(JoinJournal(), "") << "mode 0 is current: the mixed set marks nothing";

	selection->SetSelectionMode(6);
	set->SetHighlightMode(3);
	// The set already holds the vertex when the mode and the highlight change. Whatever those two
	// steps wrote is dropped here, so the expected text covers just the removal and the addition.
	Journal().clear();
	set->RemoveAll();
	Add(*set, {Vertex(strip, built.m_Vertices[0])});
	// Each change writes two lines, the select mark first and the highlight second. Leaving the
	// set resets the highlight to 0; entering it applies the set's highlight mode, 3.
	EXPECT_EQ(JoinJournal(), "deselect " + v0 + ", highlight " + v0 + " 0, select " + v0 + ", highlight " + v0 + " 3");
}

TEST_F(MixedSetTest, TransformsGroupByOwnerAndSkipHandlesWithoutOne)
{
	DravikMeshTest::Built_t a, b;
	CMapMesh* meshA = AddStrip("A", 1, &a);
	CMapMesh* meshB = AddStrip("B", 1, &b);
	// The handles keep plain pointers to these owners. Locals are destroyed in reverse order, so
	// owners declared before the set outlive it and its handles.
	CJournalTransformable ownerA("A"), ownerB("B"), lost("none");
	auto handle = [](CMapMesh* node, const ComponentHandleWithListPointer_t& h, ITransformable* owner,
					  CTestComponentHandle::Kind_t kind = CTestComponentHandle::VERTEX) {
		// The owner is set through the raw pointer before the counted pointer takes the handle
		// over.
		auto* raw = new CTestComponentHandle(kind, node, h);
		raw->m_pTransformable = owner;
		return SelectionHandlePtr_t(raw);
	};
	CMixedSelectionSet set;
	Add(set, {handle(meshA, a.m_Vertices[0], &ownerA), handle(meshB, b.m_Vertices[1], &ownerB),
				 handle(meshA, a.m_Vertices[2], &ownerA), handle(meshB, b.m_Faces[0], &ownerB)});
	// A handle whose owner cannot be transformed.
	struct CNoOwner : CTestComponentHandle
	{
		using CTestComponentHandle::CTestComponentHandle;
		ITransformable* GetTransformable() override { return nullptr; }
	};
	// The face still belongs to mesh A; it lacks only something to transform it. It therefore
	// counts as an item but joins no owner's group.
	SelectionHandlePtr_t ownerless(new CNoOwner(CTestComponentHandle::FACE, meshA, a.m_Faces[0]));
	Add(set, {ownerless});
	ASSERT_EQ(set.GetCount(), 5);

	// One baseline per distinct owner, first-seen order; the handle without an owner has none.
	std::unique_ptr<ITransformationBaseline> baseline(set.CreateTransformationBaseline());
	auto* array = dynamic_cast<CTransformationBaselineArray*>(baseline.get());
	ASSERT_NE(array, nullptr);
	ASSERT_EQ(array->m_Entries.Count(), 2);
	// Which owner is seen first depends on the set's item order, so every ordered expectation
	// below is chosen by this flag.
	const bool aFirst = array->m_Entries[0].m_pOwner == &ownerA;
	EXPECT_EQ(array->m_Entries[aFirst ? 1 : 0].m_pOwner, &ownerB);

	Journal().clear();
	// Groups the items by owner and keeps the owners until EndItemTransform. Each owner is told
	// once, with its number of handles: two for A and two for B.
	set.BeginItemTransform(0);
	ASSERT_EQ(set.GetTransformingOwners().Count(), 2) << "the owner-less handle is left out";
	EXPECT_EQ(JoinJournal(), aFirst ? "begin A 2, begin B 2" : "begin B 2, begin A 2");

	Journal().clear();
	VMatrix move;
	SetIdentityVMatrix(move);
	move[0][3] = 5.0f;
	set.SetPivot(Vector(1, 2, 3));
	// The pivot goes through the same matrix as the items: x goes from 1 to 6. Each owner gets one
	// call carrying both of its handles, which the journal shows as " x2".
	set.TransformItems(&move, 0, nullptr);
	std::vector<std::string> lines = Journal();
	ASSERT_EQ(lines.size(), 2u) << JoinJournal();
	EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find(" x2") != std::string::npos; }), 2);
	EXPECT_EQ(JoinJournal().find("without owner"), std::string::npos)
		<< "a handle without an owner has no baseline to be restored from, so it is not moved";
	EXPECT_EQ(*set.GetPivot(), Vector(6, 2, 3));
	// Without the flag, a second move by 5 would take the pivot's x to 11.
	set.TransformItems(&move, 0x40, nullptr);
	EXPECT_EQ(*set.GetPivot(), Vector(6, 2, 3)) << "flag 0x40 leaves the pivot";

	Journal().clear();
	set.EndItemTransform();
	EXPECT_EQ(set.GetTransformingOwners().Count(), 0);
	EXPECT_EQ(JoinJournal(), aFirst ? "end A, end B" : "end B, end A");

	// A cancelled transform: the pivot first, then every owner from its own baseline.
	Journal().clear();
	// The baseline was made before SetPivot, so the pivot it restores is the set's initial (0, 0,
	// 0) and not (1, 2, 3).
	set.RestoreTransformationBaseline(baseline.get());
	EXPECT_EQ(*set.GetPivot(), Vector(0, 0, 0));
	EXPECT_EQ(JoinJournal(), aFirst ? "restore A from A, restore B from B" : "restore B from B, restore A from A");
	CJournalTransformable::CBaseline foreign("foreign");
	Journal().clear();
	set.RestoreTransformationBaseline(&foreign);
	EXPECT_EQ(JoinJournal(), "") << "a baseline of another class is ignored";

	// Deleting the array frees each held baseline once.
	Journal().clear();
	baseline.reset();
	std::vector<std::string> freed = Journal();
	// Sorted because the order in which the held baselines are freed is not part of the check;
	// that each appears exactly once is.
	std::sort(freed.begin(), freed.end());
	EXPECT_EQ(freed, (std::vector<std::string>{"free A", "free B"}));
}

// Only the record's matrix and flags count: the pivot, frame, angle, scale and translation carry values that would
// give another result if any of them were read.
TEST_F(MixedSetTest, TransformOperationsApplyTheRecordsMatrixAndFlagsOnly)
{
	// The matrix is applied to the node's origin (1, 2, 3) as it stands, not about the set's
	// pivot. The quarter turn takes x from -y and y from x, giving (-2, 1, 3); a turn about the
	// pivot, which lies at the node, would leave the node in place. The pivot follows the matrix
	// for the plain move and the own-origin case and stays put for a turn or a scale.
	const struct
	{
		const char* m_pName;
		uint32 m_nFlags;
		float m_Rows[3][4];
		Vector m_vOrigin;
		Vector m_vPivot;
	} cases[] = {
		{"move", 0, {{1, 0, 0, 5}, {0, 1, 0, -1}, {0, 0, 1, 0}}, Vector(6, 1, 3), Vector(6, 1, 3)},
		{"quarter turn about z", TRANSFORM_OPERATION_ROTATE, {{0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}},
			Vector(-2, 1, 3), Vector(1, 2, 3)},
		{"turn keeps the matrix's own move", TRANSFORM_OPERATION_ROTATE, {{0, -1, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}},
			Vector(-1, 1, 3), Vector(1, 2, 3)},
		{"scale", TRANSFORM_OPERATION_SCALE, {{2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}}, Vector(2, 4, 6),
			Vector(1, 2, 3)},
		{"own origin is the handles' business", TRANSFORM_OPERATION_ABOUT_OWN_ORIGIN,
			{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 7}}, Vector(1, 2, 10), Vector(1, 2, 10)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CMapNode* node = AddNode(c.m_pName);
		node->SetOrigin(Vector(1, 2, 3));
		CMixedSelectionSet set;
		Add(set, {SelectionHandlePtr_t(new CObjectSelectionHandle(node))});
		// The set's pivot starts at the node's origin, so a result shows directly whether the
		// node, the pivot or both moved.
		set.SetPivot(Vector(1, 2, 3));

		TransformOperation_t operation;
		for (int r = 0; r < 3; ++r)
		{
			for (int col = 0; col < 4; ++col)
				operation.m_Matrix[r][col] = c.m_Rows[r][col];
		}
		operation.m_nFlags = c.m_nFlags;
		// From here on the fields are decoys. In the first case, for example, reading the
		// translation of 9 would change the expected origin (6, 1, 3).
		operation.m_flAngle = 45.0f;
		operation.m_vPivot = Vector(100, 100, 100);
		operation.m_PivotFrame[0][3] = 50.0f;
		operation.m_vScale = Vector(3, 3, 3);
		operation.m_vTranslation = Vector(9, 9, 9);
		operation.m_vAxis = Vector(1, 0, 0);
		set.ApplyTransformOperation(operation, nullptr);

		MapMeshTest::ExpectNear(node->GetOrigin(), c.m_vOrigin);
		MapMeshTest::ExpectNear(*set.GetPivot(), c.m_vPivot);
	}
}

TEST_F(MixedSetTest, TransformOperationsGoToEachOwnerOnceAndSkipHandlesWithoutOne)
{
	DravikMeshTest::Built_t a, b;
	CMapMesh* meshA = AddStrip("A", 1, &a);
	CMapMesh* meshB = AddStrip("B", 1, &b);
	CJournalTransformable ownerA("A"), ownerB("B");
	// A handle whose owner cannot be transformed.
	struct CNoOwner : CTestComponentHandle
	{
		using CTestComponentHandle::CTestComponentHandle;
		ITransformable* GetTransformable() override { return nullptr; }
	};
	auto handle = [](CMapMesh* node, const ComponentHandleWithListPointer_t& h, ITransformable* owner) {
		// A null owner selects the subclass, whose override answers null whatever the field holds.
		auto* raw = owner ? new CTestComponentHandle(CTestComponentHandle::VERTEX, node, h)
						  : new CNoOwner(CTestComponentHandle::VERTEX, node, h);
		raw->m_pTransformable = owner;
		return SelectionHandlePtr_t(raw);
	};
	CMixedSelectionSet set;
	// The owners are interleaved: two vertices for B, three for A and one with no owner. Grouping
	// has to gather handles that are not next to each other.
	Add(set, {handle(meshB, b.m_Vertices[0], &ownerB), handle(meshA, a.m_Vertices[1], &ownerA),
				 handle(meshA, a.m_Vertices[2], nullptr), handle(meshB, b.m_Vertices[3], &ownerB),
				 handle(meshA, a.m_Vertices[3], &ownerA), handle(meshA, a.m_Vertices[0], &ownerA)});
	ASSERT_EQ(set.GetCount(), 6);
	// Owners come in the first-seen order of the set's own item order.
	ITransformable* firstOwner = nullptr;
	// Finds the first item that has an owner. An item without one leaves firstOwner null, so the
	// search goes on past it.
	for (const SelectionHandlePtr_t& item : set.GetItems())
	{
		if (!firstOwner)
			firstOwner = item->GetTransformable();
	}
	ASSERT_NE(firstOwner, nullptr);
	const bool aFirst = firstOwner == &ownerA;

	set.BeginItemTransform(0);
	// Drops the lines written by the begin step, so the two lines counted below come from the
	// operation alone.
	Journal().clear();
	TransformOperation_t operation;
	operation.m_Matrix[0][3] = 4.0f;
	set.ApplyTransformOperation(operation, nullptr);
	std::vector<std::string> lines = Journal();
	ASSERT_EQ(lines.size(), 2u) << JoinJournal();
	// A's line carries its three handles and B's its two, so the four owned handles beyond the
	// first of each group cause no further calls.
	EXPECT_NE(lines[aFirst ? 0 : 1].find(" x3"), std::string::npos) << JoinJournal();
	EXPECT_NE(lines[aFirst ? 1 : 0].find(" x2"), std::string::npos) << JoinJournal();
	EXPECT_EQ(JoinJournal().find("without owner"), std::string::npos) << JoinJournal();
	set.EndItemTransform();
}

TEST_F(MixedSetTest, AnEmptySetGivesAnEmptyBaselineArray)
{
	CMixedSelectionSet set;
	std::unique_ptr<ITransformationBaseline> baseline(set.CreateTransformationBaseline());
	auto* array = dynamic_cast<CTransformationBaselineArray*>(baseline.get());
	// An empty set still hands out an array object, with no entries, rather than null.
	ASSERT_NE(array, nullptr);
	EXPECT_EQ(array->m_Entries.Count(), 0);
}

TEST_F(MixedSetTest, DeletingGroupsByOwnerNodeAndSkipsHandlesWithoutOne)
{
	DravikMeshTest::Built_t a, b;
	CMapMesh* meshA = AddStrip("A", 1, &a);
	CMapMesh* meshB = AddStrip("B", 1, &b);
	CMixedSelectionSet set;
	auto handle = [](CMapMesh* node, const ComponentHandleWithListPointer_t& h, bool answer) {
		auto* raw = new CTestComponentHandle(CTestComponentHandle::VERTEX, node, h);
		// The answer the handle gives when its group is deleted; it decides whether the owner node
		// is reported as removed.
		raw->m_bDeleteAnswer = answer;
		return SelectionHandlePtr_t(raw);
	};
	struct CNoOwner : CTestComponentHandle
	{
		using CTestComponentHandle::CTestComponentHandle;
		CMapNode* GetOwnerNode() override { return nullptr; }
	};
	Add(set, {handle(meshA, a.m_Vertices[0], true), handle(meshB, b.m_Vertices[0], false),
				 handle(meshA, a.m_Vertices[1], true),
				 SelectionHandlePtr_t(new CNoOwner(CTestComponentHandle::VERTEX, meshB, b.m_Vertices[3]))});
	ASSERT_EQ(set.GetCount(), 4);
	CMixedSelectionSet::HandleGroups_t groups;
	set.GroupHandlesByOwnerNode(&groups);
	// The keys are mesh A, mesh B and null. The grouping itself leaves nothing out; it is the
	// deletion that passes over the null group.
	ASSERT_EQ(groups.m_Keys.Count(), 3);
	EXPECT_EQ(groups.m_Keys.Find(nullptr) >= 0, true) << "a null owner is a key like any other";

	CUtlVector<CMapNode*> removed;
	// Put in beforehand to show that the call empties the list: mesh B's group answers false, so B
	// must not be in it afterwards.
	removed.AddToTail(meshB);
	Journal().clear();
	set.DeleteSelectedItems(&removed);
	std::vector<std::string> lines = Journal();
	std::sort(lines.begin(), lines.end());
	EXPECT_EQ(lines, (std::vector<std::string>{"delete A x2", "delete B x1"}));
	ASSERT_EQ(removed.Count(), 1);
	EXPECT_EQ(removed[0], meshA) << "only owners whose group answered true, the list emptied first";
	// All four handles leave the set, including the one whose group answered false and the one
	// without an owner.
	EXPECT_EQ(set.GetCount(), 0);
}

TEST_F(MixedSetTest, ObjectsUndoablesBoundsAndPivot)
{
	DravikMeshTest::Built_t built;
	CMapMesh* strip = AddStrip("s", 2, &built);
	CMapNode* node = AddNode("node");
	CMixedSelectionSet set;
	Add(set, {Vertex(strip, built.m_Vertices[0]), Vertex(strip, built.m_Vertices[5]),
				 SelectionHandlePtr_t(new CObjectSelectionHandle(node)), Face(strip, built.m_Faces[1])});

	CUtlVector<CMapNode*> objects;
	// An entry already in the list stays: the strip remains at index 0 and the node follows at 1.
	// The vertices and the face add nothing.
	objects.AddToTail(strip);
	set.GetObjects(&objects);
	ASSERT_EQ(objects.Count(), 2) << "appended, and only whole-node handles add";
	EXPECT_EQ(objects[1], node);

	CUtlVector<IUndoable*> undoables;
	undoables.AddToTail(nullptr);
	set.GetUndoableObjects(&undoables);
	ASSERT_EQ(undoables.Count(), 2);
	// Four items give two entries in strictly rising address order, so no object is listed twice.
	// std::less is used because it gives unrelated pointers a total order, which the plain
	// operator does not promise.
	EXPECT_TRUE(std::less<IUndoable*>()(undoables[0], undoables[1]));

	// Vertex 0 at (0, 0, 0), vertex 5 at (2, 1, 0), face 1's centre (1.5, 0.5, 0); the node sits at the origin.
	set.RemoveAll();
	Add(set, {Vertex(strip, built.m_Vertices[0]), Vertex(strip, built.m_Vertices[5]), Face(strip, built.m_Faces[1])});
	Vector mins, maxs;
	set.GetBounds(nullptr, &mins, &maxs);
	EXPECT_EQ(mins, Vector(0, 0, 0));
	EXPECT_EQ(maxs, Vector(2, 1, 0));
	Vector pivot;
	// The default pivot is the mean of the item centres: x is (0 + 2 + 1.5) / 3 and y is (0 + 1 +
	// 0.5) / 3. The middle of the bounds would be (1, 0.5, 0) instead.
	set.GetDefaultPivot(&pivot);
	MapMeshTest::ExpectNear(pivot, Vector(3.5f / 3.0f, 1.5f / 3.0f, 0.0f));
	BoundingBox_t item;
	// Item 1 is vertex 5, whose box is the single point (2, 1, 0).
	set.GetItemWorldBounds(1, &item);
	EXPECT_EQ(item.m_vMinBounds, Vector(2, 1, 0));

	CMixedSelectionSet empty;
	empty.GetBounds(nullptr, &mins, &maxs);
	// The minimum above the maximum marks a box that holds nothing, so callers must test for it
	// before using the corners. The default pivot has no centres to average and answers zero.
	EXPECT_GT(mins.x, maxs.x) << "no items: the empty box";
	empty.GetDefaultPivot(&pivot);
	EXPECT_EQ(pivot, Vector(0, 0, 0));
}

TEST_F(MixedSetTest, SavedStatesKindChecksConversionsAndHiding)
{
	DravikMeshTest::Built_t built;
	CMapMesh* strip = AddStrip("s", 2, &built);
	CMixedSelectionSet set;
	Add(set, {Face(strip, built.m_Faces[1]), Vertex(strip, built.m_Vertices[4])});
	set.SetPivot(Vector(7, 8, 9));
	std::unique_ptr<ISelectionState> state(set.CreateSelectionState());
	const std::vector<std::string> saved = Names(set);

	// Items and pivot are both changed after the state is taken, so the restore has to bring back
	// each of them.
	set.RemoveAll();
	Add(set, {Vertex(strip, built.m_Vertices[0])});
	set.SetPivot(Vector(0, 0, 0));
	set.RestoreSelectionState(state.get());
	EXPECT_EQ(Names(set), saved) << "the state's clones, in saved order";
	EXPECT_EQ(*set.GetPivot(), Vector(7, 8, 9));
	// A null state is ignored and leaves the two restored items in place.
	set.RestoreSelectionState(nullptr);
	EXPECT_EQ(set.GetCount(), 2);

	// Another kind of set is refused.
	std::unique_ptr<ISelectionSet> objects(m_pDoc->GetSelection()->GetSelectionSetOfMode(0)->CreateEmptyCopy());
	EXPECT_FALSE(set.SelectFromSet(objects.get(), SELECTION_MODE_REPLACE, 0));
	EXPECT_FALSE(set.SelectFromSet(nullptr, SELECTION_MODE_REPLACE, 0));
	EXPECT_EQ(set.GetCount(), 2);

	// Mode 3 still asks every handle, and changes nothing; mode 2 replaces with the conversions.
	Journal().clear();
	set.SelectConvertedItems(3);
	EXPECT_EQ(Journal().size(), 2u);
	EXPECT_EQ(Names(set), saved);
	// Each item is replaced by what it converts to. Two items become one, since the vertex yields
	// nothing and is not kept in its old form.
	set.SelectConvertedItems(2);
	ASSERT_EQ(set.GetCount(), 1) << "the face converts to its first corner, the vertex to nothing";
	EXPECT_EQ(AsTest(set.GetItem(0))->m_nKind, CTestComponentHandle::VERTEX);

	// Hiding tells each handle of the world to hide, removes them when asked, and answers false.
	set.RemoveAll();
	Add(set, {Vertex(strip, built.m_Vertices[0]), Vertex(strip, built.m_Vertices[1])});
	EXPECT_EQ(set.CountItemsMatchingFilter(1), 2);
	EXPECT_EQ(set.CountItemsMatchingFilter(2), 0);
	Journal().clear();
	// Without a world no handle is told to hide and none is removed, even though removal is asked
	// for; the next call still finds both.
	EXPECT_FALSE(set.HideItems(nullptr, 4, false, true));
	EXPECT_EQ(Journal().size(), 0u);
	EXPECT_FALSE(set.HideItems(m_pDoc->GetWorld(), 4, false, true));
	ASSERT_EQ(Journal().size(), 2u);
	// Searching backwards from position 0 can match only at the start, so this tests the prefix.
	EXPECT_EQ(Journal()[0].rfind("hide ", 0), 0u) << "the set's false means hide";
	EXPECT_EQ(set.GetCount(), 0);
}

TEST_F(MixedSetTest, ActivatingDropsInvalidHandlesAndCloningGoesByOwner)
{
	DravikMeshTest::Built_t built;
	CMapMesh* strip = AddStrip("s", 1, &built);
	CMapNode* node = AddNode("node");
	CMixedSelectionSet set;
	ComponentHandleWithListPointer_t bogus = built.m_Vertices[0];
	bogus.m_nHandle = 0x3FFFFE; // a slot the mesh does not have
	SelectionHandleList_t items;
	items.AddToTail(Vertex(strip, built.m_Vertices[1]));
	items.AddToTail(Vertex(strip, bogus));
	items.AddToTail(SelectionHandlePtr_t(new CObjectSelectionHandle(node)));
	// Skipping the validity test is what lets the bogus vertex in; Add would have refused it.
	set.SetItems(items, SELECTION_MODE_ADD, SELECTION_FLAG_SKIP_VALIDITY);
	ASSERT_EQ(set.GetCount(), 3);

	Journal().clear();
	// Invalid items are dropped before the marks are set, so the bogus vertex never gets a select
	// line. The node's handle writes no journal line either; its mark shows through IsSelected.
	set.SetActive(true);
	EXPECT_EQ(set.GetCount(), 2) << "the invalid handle goes first";
	EXPECT_EQ(JoinJournal(), "select s:v" + std::to_string(built.m_Vertices[1].GetIndex()));
	EXPECT_TRUE(node->IsSelected());
	set.SetActive(false);
	EXPECT_EQ(set.GetCount(), 2) << "the set keeps its items when it stops being active";
	EXPECT_FALSE(node->IsSelected());

	// One clone per owner group: the node's handle clones its node, the test components clone nothing.
	CUtlVector<CMapNode*> clones;
	clones.AddToTail(strip);
	// The strip placed in the list beforehand is gone afterwards, so the list is emptied first.
	// The selection itself stays on the originals.
	set.CloneSelectedItems(&clones, nullptr);
	ASSERT_EQ(clones.Count(), 1);
	EXPECT_NE(clones[0], node);
	EXPECT_STREQ(clones[0]->GetName(), "node");
	EXPECT_EQ(set.GetCount(), 2);
}

// A handle can outlive its node (a tool or a saved selection state still holds it): once the node's element is
// destroyed the handle names no node, is no longer valid and the set drops it, instead of reaching a dead node.
TEST_F(MixedSetTest, AnObjectHandleOfADestroyedNodeAnswersNullAndIsDropped)
{
	const DmFileHandle_t file = g_pDataModel->FindOrCreateFileId("deadhandle.zmap");
	CMapNode* kept = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapTestNode", "kept", file));
	CMapNode* doomed = g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CMapTestNode", "doomed", file));
	ASSERT_NE(kept, nullptr);
	ASSERT_NE(doomed, nullptr);
	SelectionHandlePtr_t keptHandle(new CObjectSelectionHandle(kept));
	SelectionHandlePtr_t doomedHandle(new CObjectSelectionHandle(doomed));
	// Cloned while the node still exists, as a saved state would hold it.
	SelectionHandlePtr_t saved = doomedHandle->Clone();
	CMixedSelectionSet set;
	Add(set, {keptHandle, doomedHandle});
	ASSERT_EQ(set.GetCount(), 2);

	g_pDataModel->DestroyElement(doomed->GetHandle());
	const auto* dead = static_cast<const CObjectSelectionHandle*>(doomedHandle.Get());
	EXPECT_EQ(dead->GetNode(), nullptr);
	EXPECT_EQ(doomedHandle->GetOwnerNode(), nullptr);
	EXPECT_EQ(doomedHandle->GetTransformable(), nullptr);
	EXPECT_EQ(doomedHandle->GetUndoable(), nullptr);
	EXPECT_FALSE(doomedHandle->IsValid());
	EXPECT_FALSE(saved->IsValid()) << "a clone names the same node";
	// Neither is less than the other, so the two still count as the same item. If the order
	// depended on the live node, a set could no longer find the entry it has to drop.
	EXPECT_FALSE(doomedHandle->IsLessThan(saved.Get()) || saved->IsLessThan(doomedHandle.Get()))
		<< "the order of a handle does not change when its node goes";

	set.RemoveInvalidItems();
	ASSERT_EQ(set.GetCount(), 1);
	EXPECT_EQ(static_cast<const CObjectSelectionHandle*>(set.GetItems()[0].Get())->GetNode(), kept);
	// Restoring a saved state that holds the dead node's handle selects nothing of it.
	Add(set, {saved});
	EXPECT_EQ(set.GetCount(), 1);
	g_pDataModel->DestroyElement(kept->GetHandle());
}
