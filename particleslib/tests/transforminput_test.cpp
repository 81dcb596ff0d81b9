#include "particletesthelpers.h"

#include <logtestsupport/logcapture.h>
#include <particleslib/particletransforminput.h>
#include <particleslib/particlevecinput.h>

#include <gamedata/toolattrhost.h>

#include <string>
#include <vector>

namespace
{
// Keeps the order of the reports. A wrong kind is recorded as a failure but does not stop the
// loop, so the caller still compares the full list; for an empty list no kind is checked.
std::vector<int32> Points(const CParticleControlPointUseList& uses, int32 kind)
{
	std::vector<int32> out;
	for (int32 i = 0; i < uses.Count(); ++i)
	{
		EXPECT_EQ(uses[i].m_nKind, kind);
		out.push_back(uses[i].m_nControlPoint);
	}
	return out;
}

TEST(ParticleTransformInput, ControlPointRanges)
{
	// A first point that is not negative is reported even if the maximum lies below it or it lies
	// past 63: 6..3 gives {6} and 70..72 gives {70}. The maximum counts only for the range type,
	// so a single control point 4 with maximum 9 gives {4}.
	struct Case_t
	{
		int32 m_nType;
		int32 m_nFirst;
		int32 m_nLast;
		bool m_bOrientation;
		std::vector<int32> m_Expected;
	} cases[] = {
		{PT_TYPE_CONTROL_POINT_RANGE, 3, 6, false, {3, 4, 5, 6}},
		{PT_TYPE_CONTROL_POINT_RANGE, 6, 3, false, {6}},
		{PT_TYPE_CONTROL_POINT_RANGE, 1, 2, true, {1, 2}},
		// Damaged ranges: the range stops at the last control point there is; negative ones record nothing.
		{PT_TYPE_CONTROL_POINT_RANGE, 61, 1000000, false, {61, 62, 63}},
		{PT_TYPE_CONTROL_POINT_RANGE, 70, 72, false, {70}},
		{PT_TYPE_CONTROL_POINT_RANGE, -3, 1, false, {0, 1}},
		{PT_TYPE_CONTROL_POINT, 4, 9, true, {4}},
		{PT_TYPE_CONTROL_POINT, -1, 0, true, {}},
		{PT_TYPE_NAMED_VALUE, 4, 9, true, {}},
	};
	for (const Case_t& c : cases)
	{
		CParticleTransformInput input;
		input.m_nType = c.m_nType;
		input.m_nControlPoint = c.m_nFirst;
		input.m_nControlPointRangeMax = c.m_nLast;
		input.m_bUseOrientation = c.m_bOrientation;
		CParticleControlPointUseList uses;
		input.ReportControlPointUsage(uses);
		// Uses are reported as kind 4 when the orientation is wanted and as kind 2 otherwise.
		EXPECT_EQ(Points(uses, c.m_bOrientation ? 4 : 2), c.m_Expected) << c.m_nFirst << ".." << c.m_nLast;
	}
}

TEST(ParticleTransformInput, NotATableReportsEachMemberAndKeepsDefaults)
{
	testsupport::CLogCapture log;
	CParticleTransformInput input;
	// These values differ from the defaults, so the checks after the load show that the failed
	// load put the defaults back instead of leaving the members alone.
	input.m_nControlPoint = 9;
	input.m_bUseOrientation = false;
	input.LoadFromKV3(KV("5"));
	// One report for each of the 8 members, the same 8 that SaveToKV3 writes.
	EXPECT_EQ(Count(log.All(), "Class data is a 'int', not a table\n"), 8);
	EXPECT_EQ(input.m_nType, PT_TYPE_CONTROL_POINT);
	EXPECT_EQ(input.m_nControlPoint, 0);
	EXPECT_TRUE(input.m_bUseOrientation);

	// Starts empty, so the reports of the load above do not count here.
	testsupport::CLogCapture quiet;
	CParticleModelInput model;
	// A null value and a table with members left out both load without a message; the missing
	// control point becomes -1.
	model.LoadFromKV3(KV("null"));
	model.LoadFromKV3(KV("{ m_nType = \"PM_TYPE_CONTROL_POINT\" }"));
	EXPECT_EQ(quiet.All(), "");
	EXPECT_EQ(model.m_nControlPoint, -1);
	model.LoadFromKV3(KV("[1]"));
	EXPECT_EQ(Count(quiet.All(), "Class data is a 'array', not a table\n"), 3);
}

TEST(ParticleTransformInput, EqualityAndDefaultTest)
{
	// Only members that matter to the type are compared. A control point ignores
	// m_bSupportsDisabled, a named value ignores the control point and the case of the name, and a
	// range does look at the growth time. The last row holds the same type twice, as
	// PT_TYPE_INVALID is 0, yet an invalid input equals nothing.
	struct Case_t
	{
		const char* m_pszA;
		const char* m_pszB;
		bool m_bEqual;
	} cases[] = {
		{"{ m_bSupportsDisabled = true }", "{ m_bSupportsDisabled = false }", true},
		{"{ m_nControlPoint = 1 }", "{ m_nControlPoint = 2 }", false},
		{"{ m_nType = \"PT_TYPE_NAMED_VALUE\" m_NamedValue = \"A\" }",
			"{ m_nType = \"PT_TYPE_NAMED_VALUE\" m_NamedValue = \"a\" m_nControlPoint = 4 }", true},
		{"{ m_nType = \"PT_TYPE_CONTROL_POINT_RANGE\" m_flEndCPGrowthTime = 1.0 }",
			"{ m_nType = \"PT_TYPE_CONTROL_POINT_RANGE\" }", false},
		{"{ m_nType = \"PT_TYPE_INVALID\" }", "{ m_nType = 0 }", false},
	};
	for (const Case_t& c : cases)
	{
		CParticleTransformInput a;
		CParticleTransformInput b;
		a.LoadFromKV3(KV(c.m_pszA));
		b.LoadFromKV3(KV(c.m_pszB));
		EXPECT_EQ(a.IsEqual(b), c.m_bEqual) << c.m_pszA;
		// The default test loads both values itself and has to agree with IsEqual in every row.
		EXPECT_EQ(CParticleTransformInputDefaultTestFunc(KV(c.m_pszA), KV(c.m_pszB)), c.m_bEqual) << c.m_pszA;
	}
	KeyValues3 saved;
	CParticleTransformInput().SaveToKV3(&saved);
	// All members are written, including those at their defaults, so the result can be compared
	// whole with the class defaults.
	EXPECT_EQ(saved.GetMemberCount(), 8);
	EXPECT_STREQ(MemberText(saved, "m_nType"), "PT_TYPE_CONTROL_POINT");
	EXPECT_TRUE(saved.IsEqual(CParticleTransformInput::GetClassDefaults()));
}

// A value that fails to load describes no input: the default test warns with the load's errors and answers false,
// even where loading the defaults in its place would have matched.
TEST(ParticleTransformInput, DefaultTestOfAValueThatFailsToLoadIsFalse)
{
	using TestFn = bool (*)(const KeyValues3&, const KeyValues3&);
	// Null is not a failed load: it stands for the defaults and therefore matches an empty table
	// without a message.
	struct Case_t
	{
		TestFn m_pfnTest;
		const char* m_pszA;
		const char* m_pszB;
		bool m_bEqual;
		const char* m_pszError; // the load error logged, or null for none
	} cases[] = {
		{&CParticleTransformInputDefaultTestFunc, "5", "{}", false, "Class data is a 'int', not a table"},
		{&CParticleTransformInputDefaultTestFunc, "{ m_nControlPoint = 0 }", "[1]", false,
			"Class data is a 'array', not a table"},
		{&CParticleTransformInputDefaultTestFunc, "null", "{}", true, nullptr},
		{&CParticleModelInputDefaultTestFunc, "\"x\"", "{ m_nType = \"PM_TYPE_CONTROL_POINT\" }", false,
			"Class data is a 'string', not a table"},
	};
	for (const Case_t& c : cases)
	{
		// A fresh capture for each case, as the counts below must not include messages of earlier
		// rows.
		testsupport::CLogCapture log;
		EXPECT_EQ(c.m_pfnTest(KV(c.m_pszA), KV(c.m_pszB)), c.m_bEqual) << c.m_pszA << " / " << c.m_pszB;
		if (!c.m_pszError)
		{
			EXPECT_EQ(log.All(), "") << c.m_pszA;
			continue;
		}
		// With the prefix the text occurs once, without it once per member: for "5" that is 1 and
		// 8.
		EXPECT_EQ(Count(log.All(), "LoadKV3ObjectInPlace error: " + std::string(c.m_pszError)), 1) << log.All();
		// Every member's report is in that one warning, none apart from it.
		const int32 members = c.m_pfnTest == &CParticleModelInputDefaultTestFunc ? 3 : 8;
		EXPECT_EQ(Count(log.All(), c.m_pszError), members) << log.All();
	}
}

TEST(ParticleModelInput, ControlPointsNamedValuesAndEquality)
{
	CParticleModelInput model;
	CParticleControlPointUseList uses;
	CParticleNamedValueTable table;
	table.SetSilent(true);
	// In its initial state a model input refers to nothing, so the list and the table stay empty
	// and the counts below start from zero.
	model.ReportControlPointUsage(uses);
	model.BindNamedValues(table);
	EXPECT_EQ(uses.Count(), 0);
	EXPECT_EQ(table.GetDeclarationCount(), 0);

	model.m_nType = PM_TYPE_CONTROL_POINT;
	model.m_nControlPoint = 3;
	model.ReportControlPointUsage(uses);
	// Model inputs report their control point as kind 10, unlike the 2 and 4 of transform inputs.
	EXPECT_EQ(Points(uses, 10), std::vector<int32>{3});

	model.m_nType = PM_TYPE_NAMED_VALUE_MODEL;
	model.m_NamedValue.SetName("Mesh");
	model.BindNamedValues(table);
	ASSERT_EQ(table.GetDeclarationCount(), 1);
	EXPECT_TRUE(table.GetDeclaration(0).m_Type == CPulseValueFullType(PVAL_RESOURCE, "zmdl"));

	CParticleModelInput handle;
	handle.m_nType = PM_TYPE_NAMED_VALUE_EHANDLE;
	handle.m_NamedValue.SetName("Owner");
	handle.BindNamedValues(table);
	// Binding stores the declaration's index in the reference, so the lookup goes through it and
	// does not assume a position in the table, which already holds "Mesh".
	EXPECT_EQ(table.GetDeclaration(handle.m_NamedValue.m_nIndex).m_Type.GetType(), PVAL_PARTICLE_EHANDLE);

	// Two freshly constructed model inputs are not equal, so a default state must not be taken for
	// a match.
	EXPECT_FALSE(CParticleModelInput().IsEqual(CParticleModelInput()));
	// The number 3 and the enumerator's name load as the same type, and the named value is ignored
	// for a control point.
	EXPECT_TRUE(CParticleModelInputDefaultTestFunc(KV("{ m_nType = \"PM_TYPE_CONTROL_POINT\" m_nControlPoint = 2 }"),
		KV("{ m_nType = 3 m_nControlPoint = 2 m_NamedValue = \"x\" }")));
	EXPECT_FALSE(CParticleModelInputDefaultTestFunc(KV("{ m_nType = \"PM_TYPE_CONTROL_POINT\" }"),
		KV("{ m_nType = \"PM_TYPE_CONTROL_POINT\" m_nControlPoint = 1 }")));
}

TEST(ParticleDefaultTestRegistration, HostAnswersWithTheRecordComparisons)
{
	// A literal given as a bare number and as a table differ as values; only the real tests call them equal.
	const auto& floatTest = FindDefaultTestFunction("CParticleFloatInputDefaultTestFunc");
	ASSERT_TRUE(bool(floatTest));
	EXPECT_TRUE(floatTest(KV("2"), KV("{ m_flLiteralValue = 2.0 }")));
	const auto& vecTest = FindDefaultTestFunction("CParticleVecInputDefaultTestFunc");
	ASSERT_TRUE(bool(vecTest));
	EXPECT_TRUE(vecTest(KV("[1, 2, 3]"), KV("{ m_vLiteralValue = [1, 2, 3] }")));
	const auto& transformTest = FindDefaultTestFunction("CParticleTransformInputDefaultTestFunc");
	ASSERT_TRUE(bool(transformTest));
	EXPECT_TRUE(transformTest(KV("{ m_bSupportsDisabled = true }"), KV("{}")));
	const auto& modelTest = FindDefaultTestFunction("CParticleModelInputDefaultTestFunc");
	ASSERT_TRUE(bool(modelTest));
	EXPECT_TRUE(modelTest(KV("{ m_nType = 3 }"), KV("{ m_nType = \"PM_TYPE_CONTROL_POINT\" }")));

	// The game data's stand-ins come later and do not replace them.
	RegisterParticleDefaultTestStandIns();
	// Looked up anew instead of using floatTest, so that a replacement under the same name would
	// be noticed.
	EXPECT_TRUE(FindDefaultTestFunction("CParticleFloatInputDefaultTestFunc")(KV("2"), KV("{ m_flLiteralValue = 2.0 }")));
}
} // namespace
