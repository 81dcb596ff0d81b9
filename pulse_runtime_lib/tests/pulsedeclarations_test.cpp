// Start-up: the module's schema declarations and the order in which the libraries list walks.
#include <gtest/gtest.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursorfuncs.h>
#include <pulse_runtime_lib/pulseschema.h>
#include <schemasystem/schemabinding.h>
#include <schemasystem/schemasystem.h>

#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The module's classes in their registration order.
const char* const kClasses[] = {
	"CPulseExecCursor",
	"CPulse_RegisterInfo",
	"CPulse_Chunk",
	"CPulse_Variable",
	"CPulse_Constant",
	"CPulse_DomainValue",
	"CPulse_BlackboardReference",
	"CPulseRuntimeMethodArg",
	"CPulse_PublicOutput",
	"CPulse_OutputConnection",
	"CPulse_InvokeBinding",
	"CPulse_CallInfo",
	"CPulseGraphDef",
	"CBasePulseGraphInstance",
	"PulseGraphExecutionHistoryEntry_t",
	"PulseGraphExecutionHistoryNodeDesc_t",
	"PulseGraphExecutionHistoryCursorDesc_t",
	"CPulseGraphExecutionHistory",
	"CPulseArraylib",
	"CPulseMathlib",
	"CPulseTestScriptLib",
	"PulseRuntimeChunkIndex_t",
	"PulseRuntimeCallInfoIndex_t",
	"PulseRuntimeVarIndex_t",
	"PulseRuntimeOutputIndex_t",
	"PulseRuntimeStateOffset_t",
	"PulseRuntimeRegisterIndex_t",
	"PulseRuntimeConstantIndex_t",
	"PulseRuntimeDomainValueIndex_t",
	"PulseRuntimeBlackboardReferenceIndex_t",
	"PulseRuntimeCellIndex_t",
	"PulseRuntimeInvokeIndex_t",
	"PulseDocNodeID_t",
	"PulseRuntimeEntrypointIndex_t",
	"PulseGraphInstanceID_t",
	"PulseCursorID_t",
	"PulseCursorYieldToken_t",
	"PulseRegisterMap_t",
	"PGDInstruction_t",
	"CPulse_OutflowConnection",
	"CPulse_ResumePoint",
	"SignatureOutflow_Continue",
	"SignatureOutflow_Resume",
	"PulseNodeDynamicOutflows_t",
	"PulseNodeDynamicOutflows_t::DynamicOutflow_t",
	"CPulseCell_Base",
	"CPulseCell_BaseFlow",
	"CPulseCell_BaseRequirement",
	"CPulseCell_Inflow_BaseEntrypoint",
	"CPulseCell_Inflow_Method",
	"CPulseCell_Inflow_EventHandler",
	"CPulseCell_Inflow_GraphHook",
	"CPulseCell_Inflow_EntOutputHandler",
	"CPulseCell_Inflow_ObservableVariableListener",
	"CPulseCell_BaseYieldingInflow",
	"CPulseCell_BaseLerp",
	"CPulseCell_BaseLerp::CursorState_t",
	"CPulseCell_BaseValue",
	"CPulseCell_Step_PublicOutput",
	"CPulseCell_Inflow_Yield",
	"CPulseCell_Inflow_Wait",
	"CPulseCell_Outflow_CycleOrdered",
	"CPulseCell_Outflow_CycleOrdered::InstanceState_t",
	"CPulseCell_Outflow_CycleRandom",
	"CPulseCell_Outflow_CycleShuffled",
	"CPulseCell_Outflow_CycleShuffled::InstanceState_t",
	"CPulseCell_Value_RandomInt",
	"CPulseCell_Value_RandomFloat",
	"CPulseCell_Step_DebugLog",
	"CPulseCell_Step_CallExternalMethod",
	"CPulseCell_Unknown",
	"CPulseCell_Value_Curve",
	"CPulseCell_FireCursors",
	"CPulseCell_Value_Gradient",
	"CPulseCell_IntervalTimer",
	"CPulseCell_IntervalTimer::CursorState_t",
	"OutflowWithRequirements_t",
	"PulseSelectorOutflowList_t",
	"CPulseCell_LimitCount",
	"CPulseCell_LimitCount::Criteria_t",
	"CPulseCell_LimitCount::InstanceState_t",
	"CPulseCell_IsRequirementValid",
	"CPulseCell_IsRequirementValid::Criteria_t",
	"CPulseCell_InlineNodeSkipSelector",
	"CPulseCell_PickBestOutflowSelector",
	"CPulseCell_Timeline",
	"CPulseCell_Timeline::TimelineEvent_t",
	"PulseObservableBoolExpression_t",
	"CPulseCell_WaitForObservable",
	"CPulseCell_BaseState",
	"CPulseCell_BooleanSwitchState",
	"CPulseCursorFuncs",
	"CPulseCell_WaitForCursorsWithTagBase",
	"CPulseCell_WaitForCursorsWithTagBase::CursorState_t",
	"CPulseCell_WaitForCursorsWithTag",
	"CPulseCell_CursorQueue",
};

// Names that cannot be found are gathered first and asserted once, so a failing run lists all the
// absent classes together rather than stopping at the first one.
TEST(PulseRuntimeDeclarations, EveryClassOfTheModuleIsDeclared)
{
	// The three tests here make this call before they read a schema or binding registry, so none
	// of them leans on another test having run first.
	LinkPulseBaseCells();
	// Ties the length of kClasses to a written count at compile time: a name added or dropped must
	// change this number in the same edit. A name replaced by a duplicate of another would still
	// pass, since only the length is compared.
	static_assert(sizeof(kClasses) / sizeof(kClasses[0]) == 96);
	std::vector<std::string> missing;
	for (const char* name : kClasses)
		if (!FindPulseSchemaClass(name))
			missing.push_back(name);
	// The lambda is called where it stands, and GoogleTest evaluates streamed operands only when
	// the check fails, so the joined text is built only for a failing run.
	EXPECT_TRUE(missing.empty()) << [&] {
		std::string text;
		for (const std::string& m : missing)
			text += m + " ";
		return text;
	}();
}

// Enums and atomic types are looked up by different routes, the first through a schema lookup by
// name and the second through the runtime's type scope. The library descriptions are then read
// from class metadata.
TEST(PulseRuntimeDeclarations, EnumsAndAtomicTypes)
{
	LinkPulseBaseCells();
	for (const char* name : {"EPulseGraphExecutionHistoryFlag", "PulseInstructionCode_t", "PulseMethodCallMode_t",
			 "PulseCursorExecResult_t", "PulseCursorCancelPriority_t", "PulseValueType_t", "PulseDomainValueType_t",
			 "PulseVariableKeysSource_t", "PulseApiFeature_t", "PulseBestOutflowRules_t"})
		EXPECT_NE(FindPulseSchemaEnum(name), nullptr) << name;
	for (const char* name : {"PulseSymbol_t", "CPulseValueFullType", "CKV3MemberNameWithStorage"})
		EXPECT_NE(GetPulseRuntimeTypeScope()->FindAtomicType(name), nullptr) << name;
	// Library classes describe themselves.
	const std::pair<const char*, const char*> libraries[] = {{"CPulseArraylib", "Array support."},
		{"CPulseMathlib", "Basic math support."}, {"CPulseTestScriptLib", "Testing script helpers."},
		{"CPulseCursorFuncs", "Library for interacting with pulse cursors."}};
	for (const auto& [name, text] : libraries)
	{
		const SchemaClassBinding* library = FindPulseSchemaClass(name);
		// Must be an ASSERT, because the binding is dereferenced on the next line. It leaves the
		// whole test, so the libraries after a missing one go unchecked in that run.
		ASSERT_NE(library, nullptr) << name;
		// The metadata lookup gives back an untyped pointer. The cast below holds only as long as
		// this entry's value is a plain C string.
		const void* description = FindSchemaMetadata(library->GetMetadataSet(), "MPropertyDescription");
		ASSERT_NE(description, nullptr) << name;
		EXPECT_STREQ(static_cast<const char*>(description), text) << name;
	}
	EXPECT_EQ(FindPulseSchemaClass("CPulse_ResumePoint")->m_nBaseClassCount, 1);
}

// The libraries list reads newest first: of the runtime's records the cursor functions come before the tag wait, and
// the array library ends them.
TEST(PulseRuntimeDeclarations, LibrariesListWalksInStartUpOrderReversed)
{
	LinkPulseBaseCells();
	std::vector<std::string> order;
	for (const PulseBindingClass_t* r = GetPulseBindingRegistry(); r; r = r->m_pNext)
		order.push_back(r->m_pszClassName);
	// Gives the first position of a class name in the walked list, or -1 when the name is not
	// there. The -1 matters to the comparisons below, because it sorts before any real position.
	auto at = [&](const char* name) {
		for (size_t i = 0; i < order.size(); ++i)
			if (order[i] == name)
				return int(i);
		return -1;
	};
	// Expected order from the head of the list. Only neighbours in this table are compared, so
	// other records may stand between two of them without failing the test.
	const char* rows[] = {"CPulseCursorFuncs", "CPulseCell_WaitForCursorsWithTag", "CPulseCell_CursorQueue",
		"CPulseCell_WaitForObservable", "CPulseCell_BooleanSwitchState", "CPulseCell_Timeline",
		"CPulseCell_IntervalTimer", "CPulseCell_Value_Gradient", "CPulseCell_FireCursors", "CPulseCell_Value_Curve",
		"CPulseTestScriptLib", "CPulseMathlib", "CPulseArraylib"};
	// Stops one short of the end because each step also reads row i + 1: the 13 rows make 12
	// pairs.
	for (size_t i = 0; i + 1 < std::size(rows); ++i)
	{
		// Without this check a missing row i would give -1 and pass the comparison below. A
		// missing row i + 1 needs no check of its own: its -1 is never greater than a position
		// that is at least 0, so the comparison fails.
		ASSERT_GE(at(rows[i]), 0) << rows[i];
		EXPECT_LT(at(rows[i]), at(rows[i + 1])) << rows[i] << " before " << rows[i + 1];
	}
	const PulseBindingClass_t* arrays = nullptr;
	// Walks the records again instead of using the collected names, since the record itself is
	// needed for its successor and its function count.
	for (const PulseBindingClass_t* r = GetPulseBindingRegistry(); r; r = r->m_pNext)
		if (std::string(r->m_pszClassName) == "CPulseArraylib")
			arrays = r;
	ASSERT_NE(arrays, nullptr);
	// Nothing of the runtime's own comes after the array library (test fixtures may register their own later).
	for (const PulseBindingClass_t* r = arrays->m_pNext; r; r = r->m_pNext)
		ADD_FAILURE() << "after CPulseArraylib: " << r->m_pszClassName;
	EXPECT_EQ(arrays->m_nFunctionCount, 10);
}
} // namespace
