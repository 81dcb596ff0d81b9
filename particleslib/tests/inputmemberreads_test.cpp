// Damaged member values of the inputs read as the schema transfer reads members of their types.
#include "particletesthelpers.h"

#include <particleslib/particletransforminput.h>
#include <particleslib/particlevecinput.h>

#include <cstdint>
#include <limits>

namespace
{
KeyValues3 MemberReadsTableWithDouble(const char* member, float64 value)
{
	KeyValues3 table = KV("{}");
	table.SetMemberDouble(member, value);
	return table;
}

// Numbers past the int32 range saturate and NaN reads as 0, for plain integers, attribute numbers and enumerations
// alike, in every input class.
TEST(ParticleInputMemberReads, IntegerMembersFromDoublesPastTheRangeSaturate)
{
	const float64 nan = std::numeric_limits<float64>::quiet_NaN();
	const float64 inf = std::numeric_limits<float64>::infinity();
	struct Case_t
	{
		float64 m_flValue;
		int32 m_nExpected;
	} cases[] = {
		{3.0e9, INT32_MAX}, {-3.0e9, INT32_MIN}, {inf, INT32_MAX}, {-inf, INT32_MIN}, {nan, 0},
		{2147483647.9, INT32_MAX}, {-2147483648.9, INT32_MIN}, {-7.9, -7}, {18.5, 18},
	};
	for (const Case_t& c : cases)
	{
		CParticleFloatInput f;
		f.LoadFromKV3(MemberReadsTableWithDouble("m_nControlPoint", c.m_flValue));
		EXPECT_EQ(f.m_nControlPoint, c.m_nExpected) << c.m_flValue;
		f.LoadFromKV3(MemberReadsTableWithDouble("m_nScalarAttribute", c.m_flValue));
		EXPECT_EQ(f.m_nScalarAttribute, c.m_nExpected) << c.m_flValue;
		f.LoadFromKV3(MemberReadsTableWithDouble("m_nMapType", c.m_flValue));
		EXPECT_EQ(f.m_nMapType, c.m_nExpected) << c.m_flValue;

		CParticleVecInput v;
		v.LoadFromKV3(MemberReadsTableWithDouble("m_nDeltaControlPoint", c.m_flValue));
		EXPECT_EQ(v.m_nDeltaControlPoint, c.m_nExpected) << c.m_flValue;

		CParticleTransformInput t;
		t.LoadFromKV3(MemberReadsTableWithDouble("m_nControlPointRangeMax", c.m_flValue));
		EXPECT_EQ(t.m_nControlPointRangeMax, c.m_nExpected) << c.m_flValue;

		CParticleModelInput m;
		m.LoadFromKV3(MemberReadsTableWithDouble("m_nType", c.m_flValue));
		EXPECT_EQ(m.m_nType, c.m_nExpected) << c.m_flValue;
	}
}

// A NaN control point reads as control point 0, so the input reports it; and what is saved is what was read.
TEST(ParticleInputMemberReads, NaNControlPointIsControlPointZero)
{
	CParticleFloatInput input;
	KeyValues3 table = MemberReadsTableWithDouble("m_nControlPoint", std::numeric_limits<float64>::quiet_NaN());
	table.SetMemberString("m_nType", "PF_TYPE_CONTROL_POINT_COMPONENT");
	input.LoadFromKV3(table);
	CParticleControlPointUseList uses;
	input.ReportControlPointUsage(uses);
	ASSERT_EQ(uses.Count(), 1);
	EXPECT_EQ(uses[0].m_nControlPoint, 0);
	KeyValues3 saved;
	input.SaveToKV3(&saved);
	EXPECT_EQ(saved.GetMemberInt("m_nControlPoint"), 0);
}

// Vector members keep as many of their three numbers as the value holds; the short forms of the vector input still
// want exactly three.
TEST(ParticleInputMemberReads, VectorMembersKeepTheNumbersTheyHold)
{
	struct Case_t
	{
		const char* m_pszValue;
		Vector m_vExpected;
	} cases[] = {
		{"[1, 2, 3]", {1.0f, 2.0f, 3.0f}},
		{"[1, 2]", {1.0f, 2.0f, 0.0f}},
		{"[5]", {5.0f, 0.0f, 0.0f}},
		{"[1, 2, 3, 4]", {1.0f, 2.0f, 3.0f}},
		{"\"4 5\"", {4.0f, 5.0f, 0.0f}},
		{"\"\"", {0.0f, 0.0f, 0.0f}},
		{"7", {0.0f, 0.0f, 0.0f}},
		{"null", {0.0f, 0.0f, 0.0f}},
	};
	for (const Case_t& c : cases)
	{
		const std::string floatText = std::string("{ m_vecNoiseOffsetRate = ") + c.m_pszValue + " }";
		CParticleFloatInput f;
		f.LoadFromKV3(KV(floatText.c_str()));
		EXPECT_EQ(f.m_vecNoiseOffsetRate.x, c.m_vExpected.x) << floatText;
		EXPECT_EQ(f.m_vecNoiseOffsetRate.y, c.m_vExpected.y) << floatText;
		EXPECT_EQ(f.m_vecNoiseOffsetRate.z, c.m_vExpected.z) << floatText;

		const std::string vecText = std::string("{ m_vCPRelativeDir = ") + c.m_pszValue + " }";
		CParticleVecInput v;
		v.LoadFromKV3(KV(vecText.c_str()));
		EXPECT_EQ(v.m_vCPRelativeDir.x, c.m_vExpected.x) << vecText;
		EXPECT_EQ(v.m_vCPRelativeDir.y, c.m_vExpected.y) << vecText;
		EXPECT_EQ(v.m_vCPRelativeDir.z, c.m_vExpected.z) << vecText;
	}

	CParticleVecInput shortForm;
	shortForm.LoadFromKV3(KV("[1, 2]"));
	EXPECT_EQ(shortForm.m_vLiteralValue.x, 0.0f);
	EXPECT_EQ(shortForm.m_vLiteralValue.y, 0.0f);
}
} // namespace

namespace
{
// A string member takes the text form of what it holds; only a value without one reads as the empty string. The
// named value is different: anything but a string is the empty name.
TEST(ParticleInputMemberReads, StringMemberTakesTheTextFormOfItsValue)
{
	struct Case_t
	{
		const char* m_pszValue;
		const char* m_pszExpected;
	} cases[] = {
		{"\"sub\"", "sub"}, {"5", "5"}, {"-3", "-3"}, {"2.5", "2.5"}, {"true", "true"}, {"null", ""}, {"{ a = 1 }", ""},
	};
	for (const Case_t& c : cases)
	{
		const std::string text = std::string("{ m_strSnapshotSubset = ") + c.m_pszValue + " m_NamedValue = " +
			c.m_pszValue + " }";
		CParticleFloatInput input;
		input.m_strSnapshotSubset = "before";
		input.LoadFromKV3(KV(text.c_str()));
		EXPECT_STREQ(input.m_strSnapshotSubset.Get(), c.m_pszExpected) << text;
		const bool isString = c.m_pszValue[0] == '"';
		EXPECT_STREQ(input.m_NamedValue.GetName(), isString ? c.m_pszExpected : "") << text;
	}
}
} // namespace
