/*
 * Checks the vector input: loading from short forms and tables, saving, comparing, and the
 * preparation that finds out which particle attributes, control points and random storage it
 * needs. A vector input contains whole float inputs, so several tests look at how loading, saving
 * and preparing pass down into them. The type decides which of those nested inputs take part, and
 * members it does not use are left out of comparison and preparation. Load errors are read from
 * the captured log.
 */
#include "particletesthelpers.h"

#include <logtestsupport/logcapture.h>
#include <particleslib/particlevecinput.h>

namespace
{
TEST(ParticleVecInputLoad, ColourShortFormsInAnyCaseKeepOtherMembers)
{
	struct Case_t
	{
		const char* m_pszText;
		Color m_Color;
	} cases[] = {{"\"pvec_color_white\"", Color(255, 255, 255, 255)}, {"\"PVEC_Color_White\"", Color(255, 255, 255, 255)},
		{"\"pvec_color_black\"", Color(0, 0, 0, 255)}};
	for (const Case_t& c : cases)
	{
		// Every member starts with a value of its own, so the checks can tell what the short form
		// writes, namely the type and the colour, from what it leaves alone.
		CParticleVecInput input(Vector{1.0f, 2.0f, 3.0f});
		input.m_LiteralColor = Color(1, 2, 3, 4);
		input.m_nControlPoint = 5;
		input.LoadFromKV3(KV(c.m_pszText));
		EXPECT_EQ(input.m_nType, PVEC_TYPE_LITERAL_COLOR) << c.m_pszText;
		EXPECT_TRUE(input.m_LiteralColor == c.m_Color) << c.m_pszText;
		EXPECT_EQ(input.m_vLiteralValue.y, 2.0f);
		EXPECT_EQ(input.m_nControlPoint, 5);
	}
}

TEST(ParticleVecInputLoad, OtherShortFormsAreLiteralVectors)
{
	// Only an array of exactly three numbers gives its values here. The others give the zero
	// vector as a whole: [1, 2] becomes 0, 0, 0 and not 1, 2, 0.
	struct Case_t
	{
		const char* m_pszText;
		Vector m_Expected;
	} cases[] = {{"[1, 2, 3]", {1.0f, 2.0f, 3.0f}}, {"[1.5, -2, 0.25]", {1.5f, -2.0f, 0.25f}}, {"4", {0, 0, 0}},
		{"\"\"", {0, 0, 0}}, {"[1, 2]", {0, 0, 0}}, {"null", {0, 0, 0}}};
	for (const Case_t& c : cases)
	{
		CParticleVecInput input(Vector{9.0f, 9.0f, 9.0f});
		// Begins as another type with a nonzero vector, so that a load which changed nothing would
		// fail the checks.
		input.m_nType = PVEC_TYPE_CP_DELTA;
		input.m_nDeltaControlPoint = 3;
		input.LoadFromKV3(KV(c.m_pszText));
		EXPECT_EQ(input.m_nType, PVEC_TYPE_LITERAL) << c.m_pszText;
		EXPECT_EQ(input.m_vLiteralValue.x, c.m_Expected.x) << c.m_pszText;
		EXPECT_EQ(input.m_vLiteralValue.y, c.m_Expected.y) << c.m_pszText;
		EXPECT_EQ(input.m_vLiteralValue.z, c.m_Expected.z) << c.m_pszText;
		// A short form replaces the type and the literal value but not the members of other types.
		EXPECT_EQ(input.m_nDeltaControlPoint, 3);
	}
}

TEST(ParticleVecInputLoad, NestedFloatInputsTakeShortForms)
{
	CParticleVecInput input;
	input.LoadFromKV3(KV("{ m_nType = \"PVEC_TYPE_FLOAT_COMPONENTS\" m_FloatComponentY = 3 "
						 "m_FloatComponentZ = { m_nType = \"PF_TYPE_PARTICLE_AGE\" } m_LiteralColor = [10, 20, 30, 40] }"));
	EXPECT_EQ(input.m_nType, PVEC_TYPE_FLOAT_COMPONENTS);
	// The bare 3 is a short form of the nested float input and makes it a literal, just as it
	// would on its own.
	EXPECT_EQ(input.m_FloatComponentY.m_nType, PF_TYPE_LITERAL);
	EXPECT_EQ(input.m_FloatComponentY.m_flLiteralValue, 3.0f);
	EXPECT_EQ(input.m_FloatComponentZ.m_nType, PF_TYPE_PARTICLE_AGE);
	// The table for Z names only the type, and the seed it leaves out takes its default of -1.
	EXPECT_EQ(input.m_FloatComponentZ.m_nRandomSeed, -1);
	EXPECT_EQ(input.m_vCPRelativeDir.x, 1.0f);
	EXPECT_TRUE(input.m_LiteralColor == Color(10, 20, 30, 40));
}

TEST(ParticleVecInputSave, RoundTripAndDefaults)
{
	CParticleVecInput input(Vector{1.0f, 2.0f, 3.0f});
	input.m_nType = PVEC_TYPE_FLOAT_INTERP_GRADIENT;
	input.m_LiteralColor = Color(9, 8, 7, 6);
	input.m_FloatInterp.m_nType = PF_TYPE_PARTICLE_FLOAT;
	// Gives the gradient one stop, so the round trip has to carry a nested array as well.
	input.m_Gradient.m_Stops.AddToTail(ColorGradientStop_t{0.5f, Color(1, 2, 3, 255)});
	KeyValues3 saved;
	input.SaveToKV3(&saved);
	// Every member is saved whatever the type is, nested inputs in full: 23 here and 49 in each
	// float input.
	EXPECT_EQ(saved.GetMemberCount(), 23);
	EXPECT_STREQ(MemberText(saved, "m_nType"), "PVEC_TYPE_FLOAT_INTERP_GRADIENT");
	EXPECT_EQ(saved.FindMemberNoHint("m_FloatInterp")->GetMemberCount(), 49);
	CParticleVecInput loaded;
	loaded.LoadFromKV3(saved);
	KeyValues3 again;
	loaded.SaveToKV3(&again);
	// The saved forms are compared because IsEqual is too coarse for this: for the gradient type
	// it can call inputs with different interpolators and gradients equal.
	EXPECT_TRUE(saved.IsEqual(again));
	EXPECT_EQ(loaded.m_Gradient.m_Stops.Count(), 1);

	const KeyValues3& defaults = CParticleVecInput::GetClassDefaults();
	// The defaults are one shared object that each call returns again, so callers may keep the
	// reference.
	EXPECT_EQ(&defaults, &CParticleVecInput::GetClassDefaults());
	EXPECT_STREQ(MemberText(defaults, "m_nType"), "PVEC_TYPE_LITERAL");
	EXPECT_EQ(const_cast<KeyValues3&>(defaults).FindMemberNoHint("m_FloatComponentX")->GetMemberCount(), 49);
	// Each class has a defaults object of its own, even where the derived class adds no fields.
	EXPECT_NE(&defaults, &CPerParticleVecInput::GetClassDefaults());
	EXPECT_TRUE(CPerParticleVecInput().IsPerParticle());
	EXPECT_FALSE(CParticleCollectionRendererVecInput().IsPerParticle());
}

TEST(ParticleVecInputPrepare, MasksAndControlPoints)
{
	CParticleVecInput components;
	components.m_nType = PVEC_TYPE_FLOAT_COMPONENTS;
	components.m_FloatComponentX.m_nType = PF_TYPE_PARTICLE_FLOAT;
	components.m_FloatComponentX.m_nScalarAttribute = 3;
	components.m_FloatComponentZ.m_nType = PF_TYPE_PARTICLE_AGE;
	// The masks of the components are joined: attribute 3 gives bit 3 and the particle age bit 8,
	// together 0x108. The untouched Y component adds nothing.
	EXPECT_EQ(components.GetAttributesRead(), (1ull << 3) | (1ull << 8));
	components.m_FloatComponentX.m_nType = PF_TYPE_PARTICLE_INITIAL_FLOAT;
	EXPECT_EQ(components.GetInitialAttributesRead(), 0u); // not passed on

	// Attribute n becomes bit n. The number 65 wraps round to bit 1, which is mask 2, while -2
	// reads nothing. Some types ignore the attribute and read fixed bits: the velocity reads bits
	// 0 and 2, and the relative random direction bits 8 and 21, although attribute 6 is set.
	struct Mask_t
	{
		int32 m_nType;
		int32 m_nAttribute;
		uint64 m_nRead;
		uint64 m_nInitial;
	} masks[] = {{PVEC_TYPE_PARTICLE_VECTOR, 6, 1ull << 6, 0}, {PVEC_TYPE_PARTICLE_VECTOR, -2, 0, 0},
		{PVEC_TYPE_PARTICLE_VECTOR, 65, 2, 0}, {PVEC_TYPE_PARTICLE_INITIAL_VECTOR, 7, 0, 1ull << 7},
		{PVEC_TYPE_PARTICLE_VELOCITY, 6, 5, 0}, {PVEC_TYPE_CP_RELATIVE_RANDOM_DIR, 6, 0x200100, 0},
		{PVEC_TYPE_RANDOM_UNIFORM_OFFSET, 4, 1ull << 4, 0}, {PVEC_TYPE_RANDOM_UNIFORM, 4, 0, 0}};
	for (const Mask_t& c : masks)
	{
		CParticleVecInput input;
		input.m_nType = c.m_nType;
		input.m_nVectorAttribute = c.m_nAttribute;
		EXPECT_EQ(input.GetAttributesRead(), c.m_nRead) << c.m_nType;
		EXPECT_EQ(input.GetInitialAttributesRead(), c.m_nInitial) << c.m_nType;
	}

	// The control point comes first and the delta point second; a delta of -1 drops only the
	// second entry.
	struct Uses_t
	{
		int32 m_nControlPoint;
		int32 m_nDelta;
		std::vector<int32> m_Expected;
	} deltas[] = {{2, 5, {2, 5}}, {2, -1, {2}}};
	for (const Uses_t& c : deltas)
	{
		CParticleVecInput input;
		input.m_nType = PVEC_TYPE_CP_DELTA;
		input.m_nControlPoint = c.m_nControlPoint;
		input.m_nDeltaControlPoint = c.m_nDelta;
		CParticleControlPointUseList uses;
		input.ReportControlPointUsage(uses);
		// Has to be fatal, because the loop below indexes m_Expected by the number of uses.
		ASSERT_EQ(uses.Count(), int32(c.m_Expected.size()));
		for (int32 i = 0; i < uses.Count(); ++i)
		{
			EXPECT_EQ(uses[i].m_nControlPoint, c.m_Expected[size_t(i)]);
			EXPECT_EQ(uses[i].m_nKind, 4);
		}
	}

	CParticleVecInput interp;
	interp.m_nType = PVEC_TYPE_FLOAT_INTERP_OPEN;
	interp.m_FloatInterp.m_nType = PF_TYPE_RANDOM_UNIFORM;
	interp.m_FloatComponentX.m_nType = PF_TYPE_RANDOM_UNIFORM;
	int32 counter = 0;
	// The one random input in use takes 4 places, so it gets offset 0 and the counter moves to 4.
	// Component X is random too, but this type does not use it, so its offset stays -1.
	interp.AssignRandomStorage(counter);
	interp.MarkPrepared();
	EXPECT_EQ(counter, 4);
	EXPECT_EQ(interp.m_FloatInterp.m_nRandomStorageOffset, 0);
	EXPECT_EQ(interp.m_FloatComponentX.m_nRandomStorageOffset, -1);
	EXPECT_TRUE(interp.m_FloatInterp.m_bPrepared);
	// Marking follows the same choice as the storage: an input the type does not use stays
	// unprepared.
	EXPECT_FALSE(interp.m_FloatComponentX.m_bPrepared);
}

TEST(ParticleVecInputEquality, ByType)
{
	// The type decides what is compared: m_vRandomMax plays no part for float components, while
	// m_bFollowNamedValue does for a named value. Colour names and value names match in any case.
	// The unknown type 40 does not even equal itself.
	struct Case_t
	{
		const char* m_pszA;
		const char* m_pszB;
		bool m_bEqual;
	} cases[] = {
		{"[1, 2, 3]", "[1, 2, 3]", true},
		{"[1, 2, 3]", "[1, 2, 4]", false},
		{"\"pvec_color_white\"", "\"PVEC_COLOR_WHITE\"", true},
		{"\"pvec_color_white\"", "\"pvec_color_black\"", false},
		{"{ m_nType = \"PVEC_TYPE_FLOAT_INTERP_GRADIENT\" m_FloatInterp = 4 }",
			"{ m_nType = \"PVEC_TYPE_FLOAT_INTERP_GRADIENT\" m_Gradient = { m_Stops = [ { m_flPosition = 0.5 } ] } }",
			true},
		{"{ m_nType = \"PVEC_TYPE_NAMED_VALUE\" m_NamedValue = \"Pos\" }",
			"{ m_nType = \"PVEC_TYPE_NAMED_VALUE\" m_NamedValue = \"pos\" }", true},
		{"{ m_nType = \"PVEC_TYPE_NAMED_VALUE\" m_NamedValue = \"Pos\" m_bFollowNamedValue = true }",
			"{ m_nType = \"PVEC_TYPE_NAMED_VALUE\" m_NamedValue = \"Pos\" }", false},
		{"{ m_nType = \"PVEC_TYPE_FLOAT_COMPONENTS\" m_FloatComponentX = 1 }",
			"{ m_nType = \"PVEC_TYPE_FLOAT_COMPONENTS\" m_FloatComponentX = 1 m_vRandomMax = [1, 1, 1] }", true},
		{"{ m_nType = \"PVEC_TYPE_FLOAT_COMPONENTS\" m_FloatComponentX = 1 }",
			"{ m_nType = \"PVEC_TYPE_FLOAT_COMPONENTS\" m_FloatComponentX = 2 }", false},
		{"{ m_nType = \"PVEC_TYPE_CP_DELTA\" m_nDeltaControlPoint = 2 }", "{ m_nType = \"PVEC_TYPE_CP_DELTA\" }", false},
		{"{ m_nType = 40 }", "{ m_nType = 40 }", false},
	};
	for (const Case_t& c : cases)
	{
		CParticleVecInput a;
		CParticleVecInput b;
		a.LoadFromKV3(KV(c.m_pszA));
		b.LoadFromKV3(KV(c.m_pszB));
		EXPECT_EQ(a.IsEqual(b), c.m_bEqual) << c.m_pszA << " vs " << c.m_pszB;
		// Unlike IsEqual, the default test also accepts two identical values, so { m_nType = 40 }
		// against itself is true here and false above.
		EXPECT_EQ(CParticleVecInputDefaultTestFunc(KV(c.m_pszA), KV(c.m_pszB)), c.m_bEqual || std::string(c.m_pszA) == c.m_pszB)
			<< c.m_pszA;
	}
}
// A nested float input that fails to load fails the vector input's: the default test answers false with the
// nested member's path in the warning. The vector's own short forms never fail.
TEST(ParticleVecInputDefaults, DefaultTestOfAValueThatFailsToLoadIsFalse)
{
	// A number that loses information counts as a failure too: 1.5 for an int32 is logged as
	// returning 1, and the answer is still false. In the last row the odd values load without a
	// message, and both sides end as a zero literal, which does not look at m_FloatInterp or the
	// delta point.
	struct Case_t
	{
		const char* m_pszA;
		const char* m_pszB;
		bool m_bEqual;
		const char* m_pszError; // the load error logged, or null for none
	} cases[] = {
		{"{ m_FloatComponentX = { m_nControlPoint = \"x\" } }", "{}", false,
			"LoadKV3ObjectInPlace error: m_FloatComponentX.m_nControlPoint: Unable to parse \"x\" as int32"},
		{"{}", "{ m_nControlPoint = 1.5 }", false,
			"LoadKV3ObjectInPlace error: m_nControlPoint: Cast of 1.5 loses value information (returning 1)"},
		{"{ m_FloatInterp = \"abc\" m_nDeltaControlPoint = true }", "\"\"", true, nullptr},
	};
	for (const Case_t& c : cases)
	{
		// Made anew for each case, so that exactly one message, or none, can be demanded below.
		testsupport::CLogCapture log;
		EXPECT_EQ(CParticleVecInputDefaultTestFunc(KV(c.m_pszA), KV(c.m_pszB)), c.m_bEqual)
			<< c.m_pszA << " / " << c.m_pszB;
		if (c.m_pszError)
			EXPECT_EQ(Count(log.All(), c.m_pszError), 1) << log.All();
		else
			EXPECT_EQ(log.All(), "") << c.m_pszA;
	}
}

} // namespace
