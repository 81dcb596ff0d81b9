// Suspended cursors found by tag and by id: the tagged cursors come in the order they suspended, whatever happened
// to their tags and to the list while they waited, and a cursor is found by its id until it resumes.
#include <pulse_runtime_lib/pulsecursor.h>
#include <pulse_runtime_lib/pulsetimedcells.h>
#include <pulse_runtime_lib/pulsevaluetype.h>
#include <pulse_runtime_lib/pulsewaitcells.h>
#include <pulse_runtime_testing/testpulseinstance.h>
#include <pulse_runtime_testing/testpulsesystem.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
CPulseVariant Int(int32 value)
{
	CPulseVariant v;
	v.SetValue(CPulseValueFullType(PVAL_INT), &value);
	return v;
}

CPulseVariant Float(float value)
{
	CPulseVariant v;
	v.SetValue(CPulseValueFullType(PVAL_FLOAT), &value);
	return v;
}

std::vector<int32> TaggedIds(const CBasePulseGraphInstance& instance, const char* tag, const CPulseVariant& value,
	PulseDocNodeID_t excluded = -1)
{
	CUtlVector<PulseCursorHandle> handles;
	instance.CollectTaggedCursorHandles(tag, value, excluded, handles);
	std::vector<int32> ids;
	for (const PulseCursorHandle& handle : handles)
		ids.push_back(handle.m_nCursorID.m_Value);
	return ids;
}

// Thirty cursors (ids 1 to 30) of one instance, waiting at one of two cells; deleted before the instance goes.
struct TaggedCursors_t
{
	TaggedCursors_t()
	{
		m_Waiting.m_nEditorNodeID = 11;
		m_Other.m_nEditorNodeID = 12;
	}
	~TaggedCursors_t()
	{
		for (CPulseExecCursor* cursor : m_Cursors)
			delete cursor;
	}
	CPulseExecCursor* Cursor(int32 id) { return m_Cursors[size_t(id - 1)]; }

	CTestPulseSystem m_System;
	CTestPulseGraphInstance m_Instance{&m_System};
	CPulseCell_FireCursors m_Waiting, m_Other;
	std::vector<CPulseExecCursor*> m_Cursors;
};

TEST(PulseTaggedCursors, ComeInSuspensionOrderThroughTagAndListChanges)
{
	TaggedCursors_t t;
	for (int32 i = 0; i < 30; ++i)
	{
		auto* cursor = new CPulseExecCursor(&t.m_Instance);
		t.m_Cursors.push_back(cursor);
		// Half are tagged before they wait, half while they wait; names match ignoring case.
		if (i % 2 == 0)
			cursor->AddTag("__Parent__", Int(i % 3), 0);
		cursor->YieldAt(i % 5 == 0 ? &t.m_Other : &t.m_Waiting);
		if (i % 2 == 1)
			cursor->AddTag("__PARENT__", Int(i % 3), 0);
	}
	ASSERT_EQ(t.m_Cursors.front()->GetCursorID().m_Value, 1);
	// Cursor id n is the one made n-th (i = n - 1).
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(0)), (std::vector<int32>{1, 4, 7, 10, 13, 16, 19, 22, 25, 28}));
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(2)), (std::vector<int32>{3, 6, 9, 12, 15, 18, 21, 24, 27, 30}));
	// Those waiting at the excluded node are left out.
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(0), 12), (std::vector<int32>{4, 7, 10, 13, 19, 22, 25, 28}));
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(3)), (std::vector<int32>{}));
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent", Int(0)), (std::vector<int32>{}));
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Float(0.0f)), (std::vector<int32>{})) << "the value's type counts";

	// Tags taken away and given while the cursors wait.
	t.Cursor(4)->RemoveTag("__parent__", Int(0));
	t.Cursor(2)->AddTag("__parent__", Int(0), 0);
	t.Cursor(2)->AddTag("__parent__", Int(0), 1); // a repeat adds nothing
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(0)), (std::vector<int32>{1, 2, 7, 10, 13, 16, 19, 22, 25, 28}));
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(1)), (std::vector<int32>{2, 5, 8, 11, 14, 17, 20, 23, 26, 29}));

	// Twenty-one leave, so the list closes its holes; one comes back and is now the last to have suspended.
	for (int32 id = 6; id <= 26; ++id)
		t.Cursor(id)->EndYield();
	EXPECT_EQ(t.m_Instance.GetSuspendedCursorCount(), 9);
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(0)), (std::vector<int32>{1, 2, 28}));
	t.Cursor(7)->YieldAt(&t.m_Waiting);
	t.Cursor(5)->EndYield();
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(0)), (std::vector<int32>{1, 2, 28, 7}));
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(1)), (std::vector<int32>{2, 29}));
	// A cursor that ends while it waits is gone from every look-up.
	delete t.Cursor(28);
	t.m_Cursors[27] = nullptr;
	EXPECT_EQ(TaggedIds(t.m_Instance, "__parent__", Int(0)), (std::vector<int32>{1, 2, 7}));
}

TEST(PulseTaggedCursors, ValuesMatchByTheirTypesRules)
{
	TaggedCursors_t t;
	const float values[] = {1.0f, 2.0f, 1.0005f, 1.5f};
	for (float value : values)
	{
		auto* cursor = new CPulseExecCursor(&t.m_Instance);
		t.m_Cursors.push_back(cursor);
		cursor->YieldAt(&t.m_Waiting);
		cursor->AddTag("Near", Float(value), 0);
	}
	// Floats match within their tolerance, so 1.0002 finds both 1.0 and 1.0005; an integer finds no float.
	EXPECT_EQ(TaggedIds(t.m_Instance, "near", Float(1.0002f)), (std::vector<int32>{1, 3}));
	EXPECT_EQ(TaggedIds(t.m_Instance, "near", Float(2.0f)), (std::vector<int32>{2}));
	EXPECT_EQ(TaggedIds(t.m_Instance, "near", Int(1)), (std::vector<int32>{}));
	t.Cursor(3)->RemoveTag("NEAR", Float(1.0001f));
	EXPECT_EQ(TaggedIds(t.m_Instance, "near", Float(1.0002f)), (std::vector<int32>{1}));
}

TEST(PulseTaggedCursors, ACursorIsFoundByIdOnlyWhileItWaits)
{
	TaggedCursors_t t;
	for (int32 i = 0; i < 3; ++i)
	{
		t.m_Cursors.push_back(new CPulseExecCursor(&t.m_Instance));
		t.m_Cursors.back()->YieldAt(&t.m_Waiting);
	}
	EXPECT_EQ(t.m_Instance.FindSuspendedCursor(2), t.Cursor(2));
	const PulseCursorHandle first = PulseCursorHandle::Make(t.Cursor(2));
	EXPECT_EQ(t.m_Instance.ResolveOwnCursor(first), t.Cursor(2));

	t.Cursor(2)->EndYield();
	EXPECT_EQ(t.m_Instance.FindSuspendedCursor(2), nullptr);
	EXPECT_EQ(t.m_Instance.ResolveOwnCursor(first), nullptr);
	EXPECT_EQ(t.m_Instance.FindSuspendedCursor(3), t.Cursor(3));

	// Waiting again: found again, but only through a handle of the new wait.
	t.Cursor(2)->YieldAt(&t.m_Other);
	EXPECT_EQ(t.m_Instance.FindSuspendedCursor(2), t.Cursor(2));
	EXPECT_EQ(t.m_Instance.ResolveOwnCursor(first), nullptr);
	EXPECT_EQ(t.m_Instance.ResolveOwnCursor(PulseCursorHandle::Make(t.Cursor(2))), t.Cursor(2));
	EXPECT_EQ(t.m_Instance.FindSuspendedCursor(4), nullptr);
}

TEST(PulseTaggedCursors, EverySuspendedCursorIsListedOnceInOrder)
{
	TaggedCursors_t t;
	for (int32 i = 0; i < 6; ++i)
	{
		t.m_Cursors.push_back(new CPulseExecCursor(&t.m_Instance));
		t.m_Cursors.back()->YieldAt(&t.m_Waiting);
	}
	// Two leave from the middle of the list (too few for it to close its holes).
	t.Cursor(2)->EndYield();
	t.Cursor(5)->EndYield();
	CUtlVector<PulseCursorHandle> handles;
	t.m_Instance.CollectCursorHandles(handles);
	std::vector<int32> ids;
	for (const PulseCursorHandle& handle : handles)
		ids.push_back(handle.m_nCursorID.m_Value);
	EXPECT_EQ(ids, (std::vector<int32>{1, 3, 4, 6}));
}
} // namespace

namespace
{
// What a walk of every suspended cursor counts in a cell: the answer the count kept by the instance must give.
int32 WalkCountWaitingIn(const CBasePulseGraphInstance& instance, const CPulseCell_BaseYieldingInflow* cell)
{
	int32 count = 0;
	for (const CPulseExecCursor* cursor : instance.GetSuspendedCursors())
		if (cursor->IsYieldedAtCell(cell))
			++count;
	return count;
}
} // namespace

// The cursors counted in a cell follow every way a cursor comes and goes: waiting, waiting again elsewhere,
// resuming (with the list closing its holes), ending while it waits, and being listed before it yields.
TEST(PulseTaggedCursors, CountsWaitingInACellFollowEveryArrivalAndDeparture)
{
	TaggedCursors_t t;
	struct Step_t
	{
		const char* m_pWhat;
		int32 m_nWaiting, m_nOther, m_nNone;
	};
	const Step_t steps[] = {
		{"thirty wait, one in five at the other cell and one in seven at none", 20, 6, 4},
		{"cursor 2 (none) waits again at the other cell", 20, 7, 3},
		{"cursor 1 (the other cell) waits again at the same", 20, 7, 3},
		{"twenty resume, closing the holes", 5, 3, 2},
		{"cursor 27 ends while it waits", 4, 3, 2},
		{"a ready cursor is listed, then waits", 5, 3, 2},
		{"every cursor resumes", 0, 0, 0},
	};
	const CPulseCell_BaseYieldingInflow* const cells[] = {&t.m_Waiting, &t.m_Other, nullptr};
	const auto check = [&](const Step_t& step)
	{
		const int32 expected[] = {step.m_nWaiting, step.m_nOther, step.m_nNone};
		for (int c = 0; c < 3; ++c)
		{
			EXPECT_EQ(t.m_Instance.CountCursorsWaitingIn(cells[c]), expected[c]) << step.m_pWhat << ", cell " << c;
			EXPECT_EQ(WalkCountWaitingIn(t.m_Instance, cells[c]), expected[c]) << step.m_pWhat << ", cell " << c;
		}
	};
	for (int32 i = 0; i < 30; ++i)
	{
		t.m_Cursors.push_back(new CPulseExecCursor(&t.m_Instance));
		t.m_Cursors.back()->YieldAt(i % 5 == 0 ? &t.m_Other : i % 7 == 1 ? nullptr : &t.m_Waiting);
	}
	check(steps[0]);
	t.Cursor(2)->YieldAt(&t.m_Other);
	check(steps[1]);
	t.Cursor(1)->YieldAt(&t.m_Other);
	check(steps[2]);
	for (int32 id = 3; id <= 22; ++id)
		t.Cursor(id)->EndYield();
	check(steps[3]);
	delete t.Cursor(27);
	t.m_Cursors[26] = nullptr;
	check(steps[4]);
	auto* late = new CPulseExecCursor(&t.m_Instance);
	t.m_Cursors.push_back(late);
	t.m_Instance.AddSuspendedCursor(late);
	EXPECT_EQ(t.m_Instance.CountCursorsWaitingIn(&t.m_Waiting), 4) << "listed but not yet waiting";
	late->YieldAt(&t.m_Waiting);
	check(steps[5]);
	for (CPulseExecCursor* cursor : t.m_Cursors)
		if (cursor)
			cursor->EndYield();
	check(steps[6]);
}

namespace
{
// A Yield that notes the cursors asked to stop, in the order asked, and leaves them waiting.
class CAbortNotingYield final : public CPulseCell_Inflow_Yield
{
public:
	void OnCursorAbort(CPulseExecCursor* cursor, PulseCursorCancelPriority_t) override
	{
		m_Aborted.push_back(cursor->GetCursorID().m_Value);
	}
	std::vector<int32> m_Aborted;
};

// The ids of a cell's cursors in the order a walk of every suspended cursor meets them.
std::vector<int32> WalkIdsWaitingIn(const CBasePulseGraphInstance& instance, const CPulseCell_BaseYieldingInflow* cell)
{
	std::vector<int32> ids;
	for (const CPulseExecCursor* cursor : instance.GetSuspendedCursors())
		if (cursor->IsYieldedAtCell(cell))
			ids.push_back(cursor->GetCursorID().m_Value);
	return ids;
}

// The ids of the given cursors ordered by the yield token each holds now: tokens are handed out in rising order,
// so a resume that gives every cursor a new token leaves them in the order it reached them.
std::vector<int32> IdsByYieldToken(const std::vector<CPulseExecCursor*>& cursors)
{
	std::vector<const CPulseExecCursor*> sorted(cursors.begin(), cursors.end());
	std::sort(sorted.begin(), sorted.end(),
		[](const CPulseExecCursor* a, const CPulseExecCursor* b) { return a->GetYieldToken().m_Value < b->GetYieldToken().m_Value; });
	std::vector<int32> ids;
	for (const CPulseExecCursor* cursor : sorted)
		ids.push_back(cursor->GetCursorID().m_Value);
	return ids;
}
} // namespace

// A cell's cursors are resumed and cancelled in the order they suspended, through cursors of its own leaving from
// the middle, waiting again, the list closing its holes, and a cursor listed before it yielded; cursors of other
// cells are not touched.
TEST(PulseTaggedCursors, ACellResumesAndCancelsItsCursorsInSuspensionOrder)
{
	CAbortNotingYield cell; // outlives the cursors that wait in it
	cell.m_nEditorNodeID = 13;
	TaggedCursors_t t;
	// A ready cursor listed first (id 1): it waits in the cell only later but keeps the first place.
	auto* early = new CPulseExecCursor(&t.m_Instance);
	t.m_Cursors.push_back(early);
	t.m_Instance.AddSuspendedCursor(early);
	// Ids 2 to 41: one in three waits in the cell, the rest at the fire cell.
	for (int32 i = 0; i < 40; ++i)
	{
		t.m_Cursors.push_back(new CPulseExecCursor(&t.m_Instance));
		t.m_Cursors.back()->YieldAt(i % 3 == 0 ? static_cast<CPulseCell_BaseYieldingInflow*>(&cell) : &t.m_Waiting);
	}
	// In the cell: 2, 5, 8, ..., 38, 41. Two leave from the middle, one waits again (now the last), and enough
	// others leave for the list to close its holes.
	t.Cursor(8)->EndYield();
	t.Cursor(17)->EndYield();
	t.Cursor(5)->YieldAt(&cell);
	for (int32 id = 3; id <= 37; ++id)
		if (t.Cursor(id)->IsYieldedAtCell(&t.m_Waiting))
			t.Cursor(id)->EndYield();
	early->YieldAt(&cell);
	t.Cursor(14)->EndYield();

	const std::vector<int32> expected{1, 2, 11, 20, 23, 26, 29, 32, 35, 38, 41, 5};
	ASSERT_EQ(WalkIdsWaitingIn(t.m_Instance, &cell), expected);
	const std::vector<int32> others = WalkIdsWaitingIn(t.m_Instance, &t.m_Waiting);

	t.m_Instance.CancelCursorsWaitingIn(&cell, PulseCursorCancelPriority_t::HardCancel);
	EXPECT_EQ(cell.m_Aborted, expected);

	std::vector<CPulseExecCursor*> inCell, atFire;
	for (CPulseExecCursor* cursor : t.m_Instance.GetSuspendedCursors())
		(cursor->IsYieldedAtCell(&cell) ? inCell : atFire).push_back(cursor);
	std::vector<int32> fireTokens;
	for (const CPulseExecCursor* cursor : atFire)
		fireTokens.push_back(cursor->GetYieldToken().m_Value);
	t.m_Instance.ResumeCursorsWaitingIn(&cell, PulseCursorExecResult_t::Succeeded, CPulse_ResumePoint());
	EXPECT_EQ(IdsByYieldToken(inCell), expected);
	for (size_t k = 0; k < atFire.size(); ++k)
		EXPECT_EQ(atFire[k]->GetYieldToken().m_Value, fireTokens[k]) << "a cursor of another cell was resumed";
	EXPECT_EQ(WalkIdsWaitingIn(t.m_Instance, &t.m_Waiting), others);
	EXPECT_EQ(t.m_System.GetPendingResumeCount(), int32(expected.size()));
}

namespace
{
// An instance that gives every second cursor the id of the one before, as a loaded state that repeats ids does.
class CRepeatingIdsInstance final : public CTestPulseGraphInstance
{
public:
	using CTestPulseGraphInstance::CTestPulseGraphInstance;
	PulseCursorID_t AllocateCursorId() override { return PulseCursorID_t(1 + m_nMade++ / 2); }

private:
	int32 m_nMade = 0;
};
} // namespace

// With two cursors of one id, the id finds the one that suspended first, whichever the index files first, and the
// other once the first leaves; a handle resolves only to the cursor of its own wait.
TEST(PulseTaggedCursors, ARepeatedIdFindsTheCursorThatSuspendedFirst)
{
	CPulseCell_FireCursors cell;
	CTestPulseSystem system;
	CRepeatingIdsInstance instance(&system);
	std::vector<std::unique_ptr<CPulseExecCursor>> cursors;
	for (int32 i = 0; i < 6; ++i)
		cursors.push_back(std::make_unique<CPulseExecCursor>(&instance));
	ASSERT_EQ(cursors[4]->GetCursorID().m_Value, 3);
	ASSERT_EQ(cursors[5]->GetCursorID().m_Value, 3);
	// Id 1 waits in making order, id 2 the other way round; id 3 only once.
	cursors[0]->YieldAt(&cell);
	cursors[1]->YieldAt(&cell);
	cursors[3]->YieldAt(&cell);
	cursors[2]->YieldAt(&cell);
	cursors[5]->YieldAt(&cell);
	EXPECT_EQ(instance.FindSuspendedCursor(1), cursors[0].get());
	EXPECT_EQ(instance.FindSuspendedCursor(2), cursors[3].get());
	EXPECT_EQ(instance.FindSuspendedCursor(3), cursors[5].get());
	// The one that waits again goes last in the order.
	cursors[3]->YieldAt(&cell);
	EXPECT_EQ(instance.FindSuspendedCursor(2), cursors[2].get());
	cursors[0]->EndYield();
	EXPECT_EQ(instance.FindSuspendedCursor(1), cursors[1].get());
	const PulseCursorHandle second = PulseCursorHandle::Make(cursors[3].get());
	EXPECT_EQ(instance.ResolveOwnCursor(second), nullptr) << "the first of the id answers, under another yield token";
	cursors[2]->EndYield();
	EXPECT_EQ(instance.ResolveOwnCursor(second), cursors[3].get());
	cursors[1]->EndYield();
	EXPECT_EQ(instance.FindSuspendedCursor(1), nullptr);
}
