// The filter functions graphs call, their binding records, and the guard of every native call of the domain.
#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsecursor.h>
#include <smartprops/smartpropapi.h>
#include <smartprops/smartpropevaluationcontext.h>
#include <smartprops/smartpropfilters.h>
#include <smartprops/smartpropgamedata.h>
#include <smartprops/smartproppartset.h>
#include <smartprops/smartproppulseinstance.h>

#include <cstring>
#include <string>

namespace
{
// Only the graph instance and how the cursor ends matter to the filter functions.
class CEndingCursor final : public IPulseHost_Cursor
{
public:
	// The instance is only pointed to, not owned, so it has to outlive the cursor.
	explicit CEndingCursor(CBasePulseGraphInstance* instance) : m_pInstance(instance) {}
	void EndFlow() override {}
	// Kept as an int so that -1 can stand for a cursor nobody has completed. Nothing here sets it
	// back, so a test that reuses the cursor must do that itself or check the passing case first.
	void CompleteCursor(PulseCursorExecResult_t result) override { m_nCompleted = int(result); }
	void AddTag(const char*, const CPulseVariant&, int32) override {}
	bool HasTag(const char*, const CPulseVariant&) override { return false; }
	void RemoveTag(const char*, const CPulseVariant&) override {}
	void TakeOutflow(const CPulse_OutflowConnection&, CPulseArgumentList*) override {}
	PulseCursorHandle StartCursorAtOutflow(const CPulse_OutflowConnection&, CPulseArgumentList*, PulseCursorID_t*) override
	{
		return PulseCursorHandle();
	}
	CBasePulseGraphInstance* GetGraphInstance() override { return m_pInstance; }
	CBasePulseGraphInstance* GetOwningGraphInstance() override { return m_pInstance; }
	CPulseExecCursor* GetExecCursor() override { return nullptr; }

	CBasePulseGraphInstance* m_pInstance;
	int m_nCompleted = -1; // -1: still running
};

// One fresh evaluation standing at element path (7, id).
struct ElementAt_t
{
	// Members are built in the order they are declared, and each takes the address of an earlier
	// one: parts, then context, instance and cursor. Reordering the declarations would hand out
	// pointers to objects not yet constructed.
	explicit ElementAt_t(int32 id) : m_Context(nullptr, nullptr, &m_Parts), m_Instance(&m_Context, &m_Parts), m_Cursor(&m_Instance)
	{
		// The ids are never popped, since the context is discarded together with this struct.
		m_Context.PushElementId(7);
		m_Context.PushElementId(id);
		m_Context.GetRandomizer().SetMode(0);
	}
	CSmartPropPartSet m_Parts;
	CSmartPropEvaluationContext m_Context;
	CPulseGraphInstance_SmartPropEval m_Instance;
	CEndingCursor m_Cursor;
};
} // namespace

TEST(SmartPropFilterAPI, BothFormsAgreePerElementPath)
{
	// Two evaluations visit the same element paths in the same order, one testing the element filter, the other
	// calling the graph function.
	ElementAt_t element(0);
	// Each evaluation has its own context and parts, so a draw made by one form cannot shift the
	// random stream of the other.
	ElementAt_t graph(0);
	CSmartPropFilter_Probability filter;
	filter.m_flProbability = CSmartPropAttributeFloat(0.4f);
	int dropped = 0;
	for (int32 id = 1; id <= 200; ++id)
	{
		bool drops;
		{
			// The inner block ends the scope before the next id is visited, so ids do not pile up
			// on the path. The graph side below repeats the same steps, mode setting included, to
			// keep the two comparable.
			CSmartPropElementScope scope(element.m_Context, id, true);
			element.m_Context.GetRandomizer().SetMode(0);
			drops = filter.ShouldFilterOut(element.m_Context);
		}
		// A passing filter leaves the cursor alone, so without this reset the cancel of one id
		// would still show on the next id that passes.
		graph.m_Cursor.m_nCompleted = -1;
		{
			CSmartPropElementScope scope(graph.m_Context, id, true);
			graph.m_Context.GetRandomizer().SetMode(0);
			CSmartPropFilterAPI::FilterProbability(graph.m_Cursor, 0.4f);
		}
		EXPECT_EQ(graph.m_Cursor.m_nCompleted, drops ? int(PulseCursorExecResult_t::Canceled) : -1) << id;
		dropped += drops ? 1 : 0;
	}
	// Agreement alone would also hold if both forms dropped nothing or everything, which these
	// bounds rule out. Keeping 0.4 drops 0.6, so 120 of 200 are expected with a standard deviation
	// of about 7, and the limits lie 40 away on either side.
	EXPECT_GT(dropped, 80); // about 60% of 200
	EXPECT_LT(dropped, 160);
}

TEST(SmartPropFilterAPI, ConditionsStopTheFlowOrLetItGoOn)
{
	ElementAt_t a(1);
	// The passing call comes first because m_nCompleted is not reset between the two. In the other
	// order the 1 left by the stopping call would fail the -1 check.
	CSmartPropFilterAPI::Filter(a.m_Cursor, true);
	EXPECT_EQ(a.m_Cursor.m_nCompleted, -1);
	CSmartPropFilterAPI::Filter(a.m_Cursor, false);
	// The plain number pins the value of Canceled, which the test above compares only through the
	// enum.
	EXPECT_EQ(a.m_Cursor.m_nCompleted, 1);

	ElementAt_t b(1);
	// The two ends of the range are certain outcomes, so these checks do not depend on what the
	// stream would give.
	CSmartPropFilterAPI::FilterProbability(b.m_Cursor, 1.0f);
	EXPECT_EQ(b.m_Cursor.m_nCompleted, -1);
	CSmartPropFilterAPI::FilterProbability(b.m_Cursor, 0.0f);
	EXPECT_EQ(b.m_Cursor.m_nCompleted, 1);

	ElementAt_t c(1);
	// This normal is square to +z, a slope of 90 degrees. It lies inside 0 to 180 and outside 0 to
	// 45, so only the second call stops the flow.
	c.m_Context.SetSurfaceNormal(Vector{1.0f, 0.0f, 0.0f}); // a wall
	CSmartPropFilterAPI::FilterSurfaceAngle(c.m_Cursor, 0.0f, 180.0f);
	EXPECT_EQ(c.m_Cursor.m_nCompleted, -1);
	CSmartPropFilterAPI::FilterSurfaceAngle(c.m_Cursor, 0.0f, 45.0f);
	EXPECT_EQ(c.m_Cursor.m_nCompleted, 1);
}

TEST(SmartPropFilterAPI, CertainProbabilityTakesNoDraw)
{
	ElementAt_t filtered(3);
	CSmartPropFilterAPI::FilterProbability(filtered.m_Cursor, 1.0f);
	ElementAt_t plain(3);
	// Both elements stand at path (7, 3) and start from the same stream. Had the filter taken a
	// draw, this would compare the second value of one stream with the first of the other. The
	// match is exact, as both sides do the same arithmetic.
	EXPECT_EQ(CSmartPropAPI::RandomFloat(filtered.m_Cursor, 0.0f, 1000.0f), CSmartPropAPI::RandomFloat(plain.m_Cursor, 0.0f, 1000.0f));
	EXPECT_FLOAT_EQ(CSmartPropAPI::RandomFloat(plain.m_Cursor, 3.0f, 3.0f), 3.0f);
	// Reversed bounds give the first argument, not a value between 2 and 5.
	EXPECT_FLOAT_EQ(CSmartPropAPI::RandomFloat(plain.m_Cursor, 5.0f, 2.0f), 5.0f);
}

TEST(SmartPropLibraryBindings, RecordsOfTheLibraries)
{
	LinkSmartPropPulseBindings();
	const struct
	{
		const char* m_pszName;
		const char* m_pszDisplay;
		int32 m_nParams;
		int32 m_nResults;
		uint8 m_bFlow;
	} rows[] = {
		{"CSmartPropFilterAPI::Filter", "Filter", 1, 0, 1},
		{"CSmartPropFilterAPI::FilterProbability", "Filter Probability", 1, 0, 1},
		{"CSmartPropFilterAPI::FilterSurfaceAngle", "Filter Surface Angle", 2, 0, 1},
		{"CSmartPropAPI::RandomFloat", "Random Float", 2, 1, 1},
		{"CSmartPropExprAPI::InstanceCount", "Instance Count", 0, 1, 0},
		{"CSmartPropExprAPI::MaxEvaluationDepth", "Max Evaluation Depth", 0, 1, 0},
		{"CSmartPropExprAPI::RandomInt", "Random Int", 2, 1, 0},
	};
	for (const auto& row : rows)
	{
		const PulseBindingFunction_t* f = FindPulseBindingFunction(row.m_pszName);
		// An assert, because the lines below dereference the record. The plain expectations after
		// it let one run report all the rows that differ.
		ASSERT_NE(f, nullptr) << row.m_pszName;
		EXPECT_STREQ(f->m_pszDisplayName, row.m_pszDisplay);
		EXPECT_EQ(f->m_nParamCount, row.m_nParams) << row.m_pszName;
		EXPECT_EQ(f->m_nResultCount, row.m_nResults) << row.m_pszName;
		EXPECT_EQ(f->m_bStatic, 1);
		// The flag does not follow from having a result: RandomFloat returns a value and is still
		// a flow function, while the CSmartPropExprAPI rows are not.
		EXPECT_EQ(f->m_bFlowFunction, row.m_bFlow) << row.m_pszName;
		EXPECT_EQ(f->m_nRequiredHostMask, 4u);
		ASSERT_NE(f->m_pfnInvoke, nullptr);
	}
	const PulseBindingFunction_t* angle = FindPulseBindingFunction("CSmartPropFilterAPI::FilterSurfaceAngle");
	const PulseBindingParam_t* params = angle->m_pfnGetParams();
	EXPECT_STREQ(params[1].m_pszName, "flSurfaceSlopeMax");
	// Only the presence of a default is checked here, not its number.
	ASSERT_TRUE(params[1].m_DefaultValue.IsValid());
	const PulseBindingFunction_t* count = FindPulseBindingFunction("CSmartPropExprAPI::InstanceCount");
	// Asserted because entry 0 is read next.
	ASSERT_EQ(count->m_nMetadataCount, 1);
	EXPECT_STREQ(count->m_pMetadata[0].m_pszKey, "MPulseExpressionAlias");
	EXPECT_STREQ(count->m_pMetadata[0].m_pszValue, "InstanceCount");
	const PulseBindingClass_t* filters = FindPulseBindingClass("CSmartPropFilterAPI");
	ASSERT_NE(filters, nullptr);
	EXPECT_STREQ(filters->m_pszDomain, "SmartPropEval");
	EXPECT_EQ(filters->m_nFunctionCount, 3);
	EXPECT_EQ(filters->m_bIsCellClass, 0);
}

// Cell methods are invoked with their cell and are no library flow functions: static 0, flow 0, host mask 4. The
// three requirement checks of the line fit and the weighted pick carry 1 in the word after the host mask.
TEST(SmartPropLibraryBindings, RecordsOfTheCellMethods)
{
	LinkSmartPropGameDataDescriptions();
	const struct
	{
		const char* m_pszName;
		uint8 m_nMethodFlag;
	} rows[] = {
		{"CSmartPropPulse_Group::Run", 0},
		{"CSmartPropPulse_SmartProp::Run", 0},
		{"CSmartPropPulse_FitOnLine::Pick", 0},
		{"CSmartPropPulse_SelectionLinearLength::CheckRequirement", 1},
		{"CSmartPropPulse_SelectionEndCap::CheckRequirement", 1},
		{"CSmartPropPulse_CreateLocator::Run", 0},
		{"CSmartPropPulse_CreateSizer::Run", 0},
		{"CSmartPropPulse_CreateRotator::Run", 0},
		{"CSmartPropPulse_PickOneSelector::Pick", 0},
		{"CSmartPropPulse_SelectionChoiceWeight::CheckRequirement", 1},
		{"CSmartPropPulse_PlaceInSphere::Run", 0},
		{"CSmartPropPulse_PlaceOnPath::Place", 0},
	};
	for (const auto& row : rows)
	{
		const PulseBindingFunction_t* f = FindPulseBindingFunction(row.m_pszName);
		ASSERT_NE(f, nullptr) << row.m_pszName;
		EXPECT_EQ(f->m_bStatic, 0) << row.m_pszName;
		EXPECT_EQ(f->m_bFlowFunction, 0) << row.m_pszName;
		EXPECT_EQ(f->m_nRequiredHostMask, 4u) << row.m_pszName;
		EXPECT_EQ(f->m_nMethodFlag, row.m_nMethodFlag) << row.m_pszName;
	}
}

TEST(SmartPropLibraryBindings, CallsWithoutContextOrOutputWarnAndAnswerMinusTwo)
{
	LinkSmartPropPulseBindings();
	CSmartPropPartSet parts;
	CSmartPropEvaluationContext context(nullptr, nullptr, &parts);
	// Each instance lacks exactly one of the two pointers, so a guard that tested only one of them
	// would fail here.
	CPulseGraphInstance_SmartPropEval noOutput(&context, nullptr);
	CPulseGraphInstance_SmartPropEval noContext(nullptr, &parts);
	for (const char* name : {"CSmartPropFilterAPI::Filter", "CSmartPropAPI::RandomFloat", "CSmartPropExprAPI::LineLength",
			 "CSmartPropExprAPI::RandomInt"})
	{
		const PulseBindingFunction_t* f = FindPulseBindingFunction(name);
		ASSERT_NE(f, nullptr) << name;
		for (CPulseGraphInstance_SmartPropEval* instance : {&noOutput, &noContext})
		{
			// A new capture for each call, so the comparison below sees the text of that call
			// alone.
			testsupport::CLogCapture log;
			CPulseArgumentList out;
			// The arguments passed are null as well, so the guard has to answer before anything
			// reads them.
			EXPECT_EQ(f->m_pfnInvoke(instance, nullptr, nullptr, nullptr, nullptr, 0u, &out), -2) << name;
			// Compared whole, so a second message or a missing line end would fail. The text is
			// the same whichever pointer is absent.
			EXPECT_EQ(log.m_Text, std::string(name) + ": no smart-prop evaluation context or output\n");
			EXPECT_EQ(out.GetSlotCount(), 0) << name; // nothing written
		}
	}
}
