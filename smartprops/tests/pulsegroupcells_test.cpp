// The Group and Smart Prop Reference cells: which branches a group runs and in which scopes, and the reference's
// handle through loading, replacing and destruction.
#include "pulsecelltesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcehandletable.h>
#include <keyvalues3/resourceloadinterface.h>
#include <keyvalues3/resourcename.h>
#include <logtestsupport/logcapture.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <smartprops/smartproppulsegroupcells.h>

#include <string>

using namespace celltests;

namespace
{
using Valid_t = CPulseCell_IsRequirementValid::Criteria_t;
constexpr const char* kGroupValid = "CPulseCell_IsRequirementValid::Criteria_t";

// Gives the target nodes of the branches that ran, in run order, so that one comparison covers
// both which branches passed and their sequence.
std::vector<int32> GroupNodes(const CRecordingCursor& cursor)
{
	std::vector<int32> nodes;
	for (const ChildRun_t& run : cursor.m_Runs)
		nodes.push_back(run.m_nOutflowNode);
	return nodes;
}
} // namespace

TEST(SmartPropGroupCell, RunsEveryPassingBranchInOrder)
{
	const struct
	{
		std::vector<int32> m_Valid; // per outflow 10, 11, 12: -1 no record, 0 fails, 1 passes
		std::vector<int32> m_Ran;
	} cases[] = {
	    {{-1, -1, -1}, {10, 11, 12}},
	    {{-1, 0, 1}, {10, 12}}, // B fails: A then C
	    {{0, 0, 0}, {}},
	};
	for (const auto& c : cases)
	{
		// Each case gets a fresh evaluation, because runs and attached records would otherwise
		// carry over from the case before.
		Evaluation_t e;
		e.m_Context.GetTransform().m_vPosition = Vector{5.0f, 0.0f, 0.0f};
		CSmartPropPulse_Group group;
		for (int32 i = 0; i < 3; ++i)
		{
			group.m_OutflowList.m_Outflows.AddToTail(OutflowTo(10 + i));
			// For -1 nothing is attached at all. The first case expects all three such branches to
			// run, so a missing record counts as passing and only a record holding false blocks a
			// branch.
			if (c.m_Valid[size_t(i)] >= 0)
				e.m_Cursor.Attach(10 + i, kGroupValid, Valid_t{c.m_Valid[size_t(i)] == 1});
		}
		// Run returns how many branches it ran, not how many outflows there are: the case {-1, 0,
		// 1} gives 2.
		EXPECT_EQ(group.Run(e.m_Cursor), int32(c.m_Ran.size()));
		EXPECT_EQ(GroupNodes(e.m_Cursor), c.m_Ran);
		for (const ChildRun_t& run : e.m_Cursor.m_Runs)
		{
			// Each branch runs in the element scope of its target, from the placement the group had.
			EXPECT_EQ(run.m_Path, (std::vector<int32>{1, run.m_nOutflowNode}));
			EXPECT_EQ(run.m_Transform.m_vPosition.x, 5.0f);
		}
		// A group never ends the calling flow, and its scopes are all closed again.
		EXPECT_EQ(e.m_Cursor.m_nCompleted, -1);
		// The path starts with the single element 1, the same one that leads each run's path
		// above. A scope left open would make it longer.
		EXPECT_EQ(e.m_Context.GetElementPath().Count(), 1);
	}
}

TEST(SmartPropGroupCell, EmptyGroupDoesNothing)
{
	Evaluation_t e;
	CSmartPropPulse_Group group;
	EXPECT_EQ(group.Run(e.m_Cursor), 0);
	EXPECT_TRUE(e.m_Cursor.m_Runs.empty());
	EXPECT_EQ(e.m_Cursor.m_nCompleted, -1);
}

TEST(SmartPropReferenceCell, HandleReferences)
{
	CResourceHandleTable handles;
	CResourceNameTyped name;
	ASSERT_TRUE(name.SetName("smartprops/fence.zsmart"));
	ResourceHandle_t fence = handles.FindOrCreateResourceHandle(name, 0);
	AddResourceReference(fence); // the test's own
	{
		CSmartPropPulse_SmartProp cell;
		cell.SetSmartProp(fence, &handles);
		// One reference is the test's own and the other belongs to the cell.
		EXPECT_EQ(fence->m_nRefCount.load(), 2);
		cell.SetSmartProp(fence, &handles); // the same handle again keeps one reference
		EXPECT_EQ(fence->m_nRefCount.load(), 2);
		cell.SetSmartProp(nullptr, &handles);
		EXPECT_EQ(fence->m_nRefCount.load(), 1);
		// The cell must hold the handle again before the scope ends, otherwise its destructor
		// would have nothing to give back.
		cell.SetSmartProp(fence, &handles);
	}
	// Destroying the cell drops its reference.
	EXPECT_EQ(fence->m_nRefCount.load(), 1);
	// This drops the last reference. The two releases by the cell only went from 2 to 1, and the
	// table does not count those, so the release count is 1 and not 3.
	ReleaseResourceReference(&handles, fence);
	EXPECT_EQ(handles.GetReleaseCount(), 1);
}

TEST(SmartPropReferenceCell, LoadsItsHandleThroughTheResolver)
{
	LinkSmartPropGroupCells();
	CResourceHandleTable handles;
	CKV3Transfer_EmptyResourceLoadInterface resolver(&handles, "test");
	const struct
	{
		const char* m_pszStored;
		const char* m_pszName; // null: no handle
		bool m_bOk;
	} cases[] = {
	    {R"({ _class = "CSmartPropPulse_SmartProp" m_hSmartProp = resource:"props/a.zsmart" })", "props/a.zsmart",
	     true},
	    {R"({ _class = "CSmartPropPulse_SmartProp" m_hSmartProp = "props/b" })", "props/b.zsmart", true},
	    {R"({ _class = "CSmartPropPulse_SmartProp" m_hSmartProp = "" })", nullptr, true},
	    {R"({ _class = "CSmartPropPulse_SmartProp" })", nullptr, true},
	};
	for (const auto& c : cases)
	{
		KeyValues3 stored;
		ASSERT_TRUE(LoadKV3Text_NoHeader(&stored, nullptr, c.m_pszStored)) << c.m_pszStored;
		CKV3TransferLoadContext load;
		// The resolver has to be in the load context before the cell is created, because that is
		// when the stored name is turned into a handle.
		load.AddInterface(KV3TI_ResourceLoad, static_cast<IKV3TransferInterface_ResourceLoad*>(&resolver));
		load.PushValue(&stored);
		CPulseCell_Base* base = CreatePulseCellFromKV3(&load);
		load.PopValue();
		// The factory returns the base type. The cast proves that the stored _class picked the
		// right cell, and the object is later deleted through the base pointer.
		auto* cell = dynamic_cast<CSmartPropPulse_SmartProp*>(base);
		ASSERT_NE(cell, nullptr) << c.m_pszStored;
		EXPECT_EQ(bool(load.IsOk()), c.m_bOk) << c.m_pszStored << load.GetErrorText().Get();
		if (c.m_pszName)
		{
			ASSERT_NE(cell->m_hSmartProp, nullptr) << c.m_pszStored;
			EXPECT_STREQ(GetResourceHandleName(cell->m_hSmartProp), c.m_pszName);
			// The cell is the only holder after loading, so deleting it below must hand the handle
			// back to the table.
			EXPECT_EQ(cell->m_hSmartProp->m_nRefCount.load(), 1);
		}
		else
		{
			EXPECT_EQ(cell->m_hSmartProp, nullptr) << c.m_pszStored;
		}
		delete base;
	}
	// Every handle taken was given back to the table.
	EXPECT_EQ(handles.GetReleaseCount(), 2);
}

TEST(SmartPropReferenceCell, NullHandleOrNoEvaluationDoesNothing)
{
	CResourceHandleTable handles; // outlives the cell, which gives its reference back to it
	Evaluation_t e;
	CSmartPropPulse_SmartProp cell;
	// With no handle set, Run has to return without placing a part or ending the flow. The counts
	// at the end cover this call as well as the second one.
	cell.Run(e.m_Cursor);
	CResourceNameTyped name;
	ASSERT_TRUE(name.SetName("props/a.zsmart"));
	cell.SetSmartProp(handles.FindOrCreateResourceHandle(name, 0), &handles);
	cell.Run(e.m_Cursor); // no smart prop is being evaluated
	EXPECT_EQ(e.m_Parts.PartCount(), 0);
	EXPECT_EQ(e.m_Cursor.m_nCompleted, -1);
}

TEST(SmartPropGroupCells, BindingsAnswerMinusTwoWithoutCellOrEvaluation)
{
	LinkSmartPropGroupCells();
	CSmartPropPartSet parts;
	// The instance has a part set but no evaluation context.
	CPulseGraphInstance_SmartPropEval noContext(nullptr, &parts);
	CSmartPropPulse_Group group;
	CSmartPropPulse_SmartProp reference;
	const struct
	{
		const char* m_pszName;
		CPulseCell_Base* m_pCell;
	} rows[] = {{"CSmartPropPulse_Group::Run", &group}, {"CSmartPropPulse_SmartProp::Run", &reference}};
	for (const auto& row : rows)
	{
		const PulseBindingFunction_t* f = FindPulseBindingFunction(row.m_pszName);
		ASSERT_NE(f, nullptr) << row.m_pszName;
		EXPECT_STREQ(f->m_pszDisplayName, "Run");
		EXPECT_EQ(f->m_nParamCount, 0);
		EXPECT_EQ(f->m_nResultCount, 0);
		// The call without a cell is made before the log capture starts, so the text compared
		// below comes only from the call that has a cell.
		EXPECT_EQ(f->m_pfnInvoke(&noContext, nullptr, nullptr, nullptr, nullptr, 0u, nullptr), -2);
		testsupport::CLogCapture log;
		EXPECT_EQ(f->m_pfnInvoke(&noContext, nullptr, row.m_pCell, nullptr, nullptr, 0u, nullptr), -2);
		EXPECT_EQ(log.m_Text, std::string(row.m_pszName) + ": no smart-prop evaluation context or output\n");
	}
}
