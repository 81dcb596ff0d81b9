/*
 * Checks how a float input is loaded from KeyValues3, saved back, prepared for use and compared.
 * Most tests set members directly or load a text through KV(), then read the members or the result
 * of one preparation call. The load tests separate two paths: a plain value changes the literal
 * and its types, while a table fills the whole record. The preparation tests cover random storage,
 * attribute masks, control points and named values, which depend on m_nType first. The last groups
 * cover record equality, the default test built on it, and the differences between the input
 * variants.
 */
#include "particletesthelpers.h"

#include <logtestsupport/logcapture.h>
#include <particleslib/particlefloatinput.h>

#include <cmath>
#include <limits>

namespace
{
struct ShortForm_t
{
	const char* m_pszText;
	float32 m_flLiteral;
};

// Type, map type and control point start away from what a short form sets, so the test can tell a
// reset from a member left alone. A plain value forces the literal type and direct mapping and
// replaces the literal, yet control point 7 survives. Values with no number in them, such as
// "abc", an array or null, give 0 rather than keeping the 9 from the constructor.
TEST(ParticleFloatInputLoad, ShortFormsBecomeLiteralsAndKeepOtherMembers)
{
	const ShortForm_t cases[] = {
		{"0.5", 0.5f}, {"true", 1.0f}, {"false", 0.0f}, {"7", 7.0f}, {"\"2.5\"", 2.5f}, {"\"abc\"", 0.0f},
		{"[1, 2]", 0.0f}, {"null", 0.0f}};
	for (const ShortForm_t& c : cases)
	{
		CParticleFloatInput input(9.0f);
		input.m_nType = PF_TYPE_PARTICLE_NOISE;
		input.m_nMapType = PF_MAP_TYPE_CURVE;
		input.m_nControlPoint = 7;
		input.LoadFromKV3(KV(c.m_pszText));
		EXPECT_EQ(input.m_nType, PF_TYPE_LITERAL) << c.m_pszText;
		EXPECT_EQ(input.m_nMapType, PF_MAP_TYPE_DIRECT) << c.m_pszText;
		EXPECT_EQ(input.m_flLiteralValue, c.m_flLiteral) << c.m_pszText;
		EXPECT_EQ(input.m_nControlPoint, 7) << c.m_pszText;
	}
}

// Unlike a short form, a table keeps nothing from before the load: a member it does not name falls
// back to the class defaults. The constructor's 4.0 therefore becomes 0.0 and the seed 12 becomes
// -1, so a caller cannot preset members and expect a partial table to keep them.
TEST(ParticleFloatInputLoad, EmptyTableTakesEveryMemberFromTheClassDefaults)
{
	CParticleFloatInput input(4.0f);
	input.m_nRandomSeed = 12;
	input.m_flNoiseTurbulenceScale = 8.0f;
	input.m_NamedValue.SetName("x");
	input.LoadFromKV3(KV("{}"));
	EXPECT_EQ(input.m_nType, PF_TYPE_LITERAL);
	EXPECT_EQ(input.m_flLiteralValue, 0.0f);
	EXPECT_EQ(input.m_nRandomSeed, -1);
	EXPECT_EQ(input.m_flNoiseTurbulenceScale, 1.0f);
	EXPECT_FLOAT_EQ(input.m_flNoiseScale, 0.1f);
	EXPECT_EQ(input.m_nVectorAttribute, 6);
	EXPECT_TRUE(input.m_bNoiseImgPreviewLive);
	EXPECT_STREQ(input.m_NamedValue.GetName(), "");
}

TEST(ParticleFloatInputLoad, EnumeratorsByNameOrNumber)
{
	// The number 18 is loaded but the name is saved, so a load and save turns a numeric enumerator
	// into its text form.
	CParticleFloatInput input;
	input.LoadFromKV3(KV("{ m_nType = 18 }"));
	EXPECT_EQ(input.m_nType, PF_TYPE_PARTICLE_FLOAT);
	KeyValues3 saved;
	input.SaveToKV3(&saved);
	EXPECT_STREQ(MemberText(saved, "m_nType"), "PF_TYPE_PARTICLE_FLOAT");

	// No enumerator is named for 40, so the save writes it as an integer and the value is not
	// lost. The same table is saved into again, which also shows that the earlier string member is
	// replaced.
	input.LoadFromKV3(KV("{ m_nType = 40 }"));
	input.SaveToKV3(&saved);
	EXPECT_EQ(saved.FindMemberNoHint("m_nType")->GetType(), KV3_TYPE_INT);
	EXPECT_EQ(saved.GetMemberInt("m_nType"), 40);

	// Names match exactly; a wrong case is parsed as a number.
	input.LoadFromKV3(KV("{ m_nType = \"pf_type_particle_float\" }"));
	EXPECT_EQ(input.m_nType, 0);
	// The COUNT enumerator is accepted by name like the others, and a boolean converts to a
	// number, so true gives random mode 1.
	input.LoadFromKV3(KV("{ m_nMapType = \"PF_MAP_TYPE_COUNT\" m_nRandomMode = true }"));
	EXPECT_EQ(input.m_nMapType, PF_MAP_TYPE_COUNT);
	EXPECT_EQ(input.m_nRandomMode, 1);
}

TEST(ParticleFloatInputSave, RoundTripKeepsEveryMember)
{
	CParticleFloatInput input(2.0f);
	input.m_nType = PF_TYPE_PARTICLE_NOISE;
	input.m_nMapType = PF_MAP_TYPE_REMAP_BIASED;
	input.m_NamedValue.SetName("Speed");
	input.m_strSnapshotSubset = "sub";
	input.m_vecNoiseOffsetRate = Vector{1.0f, 2.0f, 3.0f};
	input.m_nNoiseType = PF_NOISE_TYPE_CURL;
	input.m_flBiasParameter = 0.25f;
	KeyValues3 saved;
	input.SaveToKV3(&saved);
	// The member count and the positions of the first and last member pin the saved layout.
	// Adding, removing or reordering a saved member at either end means changing these numbers,
	// and the count of 49 is checked again for the class defaults.
	EXPECT_EQ(saved.GetMemberCount(), 49);
	EXPECT_STREQ(saved.GetMemberNameText(0), "m_nType");
	EXPECT_STREQ(saved.GetMemberNameText(48), "m_Curve");
	// The subtypes keep the 32-bit width of the members, which a plain comparison of the numbers
	// would not show.
	EXPECT_EQ(saved.FindMemberNoHint("m_flLiteralValue")->GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_EQ(saved.FindMemberNoHint("m_nControlPoint")->GetSubType(), KV3_SUBTYPE_INT32);
	EXPECT_STREQ(MemberText(saved, "m_NamedValue"), "Speed");

	CParticleFloatInput loaded;
	loaded.LoadFromKV3(saved);
	KeyValues3 again;
	loaded.SaveToKV3(&again);
	// Comparing the two saved tables covers every saved member at once, including those the test
	// never set. The token is checked apart because only the text "Speed" is saved, so the load
	// has to derive the token from the name again.
	EXPECT_TRUE(saved.IsEqual(again));
	EXPECT_EQ(loaded.m_NamedValue.GetToken(), input.m_NamedValue.GetToken());
	EXPECT_EQ(loaded.m_vecNoiseOffsetRate.z, 3.0f);
}

// One input text with the offset and the counter expected after assignment. An offset of -1 means
// not yet assigned, and -2 means assigned but no storage needed. Otherwise the input takes the old
// counter value and moves the counter on by 4, so 12 gives offset 12 and counter 16.
struct Storage_t
{
	const char* m_pszText;
	int32 m_nOffset;
	int32 m_nCounterAfter;
};

TEST(ParticleFloatInputPrepare, RandomStorage)
{
	const Storage_t cases[] = {
		{"{ m_nType = \"PF_TYPE_RANDOM_UNIFORM\" }", 12, 16},
		{"{ m_nType = \"PF_TYPE_RANDOM_BIASED\" }", 12, 16},
		{"{ m_nType = \"PF_TYPE_RANDOM_UNIFORM\" m_nRandomMode = \"PF_RANDOM_MODE_VARYING\" }", -2, 12},
		{"{ m_nType = \"PF_TYPE_LITERAL\" }", -2, 12},
	};
	for (const Storage_t& c : cases)
	{
		CParticleFloatInput input;
		EXPECT_EQ(input.m_nRandomStorageOffset, -1);
		input.LoadFromKV3(KV(c.m_pszText));
		// Starting at 12 instead of 0 proves that the offset comes from the counter passed in.
		// Varying random mode and literals leave it at 12 for the next input.
		int32 counter = 12;
		input.AssignRandomStorage(counter);
		EXPECT_EQ(input.m_nRandomStorageOffset, c.m_nOffset) << c.m_pszText;
		EXPECT_EQ(counter, c.m_nCounterAfter) << c.m_pszText;
	}
}

// Expected masks, where attribute n is bit n. Attribute numbers wrap at 64, so 70 gives bit 6 and
// 130 gives bit 2, but a negative number gives no bit at all: -64 must not wrap to bit 0. Some
// types ignore the attribute and read fixed ones, such as 0x102 for normalized age, which is bits
// 1 and 8. The initial types fill only the second mask.
struct Mask_t
{
	int32 m_nType;
	int32 m_nAttribute; // scalar, vector and noise attribute alike
	uint64 m_nRead;
	uint64 m_nInitialRead;
};

TEST(ParticleFloatInputPrepare, AttributeMasks)
{
	const Mask_t cases[] = {
		{PF_TYPE_RANDOM_UNIFORM, 3, 1ull << 11, 0},
		{PF_TYPE_PARTICLE_AGE, 3, 1ull << 8, 0},
		{PF_TYPE_PARTICLE_AGE_NORMALIZED, 3, 0x102, 0},
		{PF_TYPE_PARTICLE_FLOAT, 3, 1ull << 3, 0},
		{PF_TYPE_PARTICLE_FLOAT, 70, 1ull << 6, 0},
		{PF_TYPE_PARTICLE_FLOAT, 63, 1ull << 63, 0},
		{PF_TYPE_PARTICLE_FLOAT, -1, 0, 0},
		{PF_TYPE_PARTICLE_FLOAT, -64, 0, 0},
		{PF_TYPE_PARTICLE_INITIAL_FLOAT, 5, 0, 1ull << 5},
		{PF_TYPE_PARTICLE_INITIAL_FLOAT, -3, 0, 0},
		{PF_TYPE_PARTICLE_VECTOR_COMPONENT, 9, 1ull << 9, 0},
		{PF_TYPE_PARTICLE_INITIAL_VECTOR_COMPONENT, 9, 0, 1ull << 9},
		{PF_TYPE_PARTICLE_NOISE, 130, 1ull << 2, 0},
		{PF_TYPE_PARTICLE_NOISE, -7, 0, 0},
		{PF_TYPE_PARTICLE_SPEED, 3, 5, 0},
		{PF_TYPE_PARTICLE_ROPE_SEGMENT_NORMALIZED, 3, 1ull << 48, 0},
		{PF_TYPE_PARTICLE_SCREENSPACE_CAMERA_DOT_PRODUCT, 3, 1, 0},
		{PF_TYPE_LITERAL, 3, 0, 0},
		{PF_TYPE_NAMED_VALUE, 3, 0, 0},
	};
	for (const Mask_t& c : cases)
	{
		CParticleFloatInput input;
		input.m_nType = c.m_nType;
		// Each attribute type reads its own member, so all three get the same number and one table
		// serves every type.
		input.m_nScalarAttribute = input.m_nVectorAttribute = input.m_nNoiseInputVectorAttribute = c.m_nAttribute;
		EXPECT_EQ(input.GetAttributesRead(), c.m_nRead) << c.m_nType << " " << c.m_nAttribute;
		EXPECT_EQ(input.GetInitialAttributesRead(), c.m_nInitialRead) << c.m_nType << " " << c.m_nAttribute;
	}
}

TEST(ParticleFloatInputPrepare, ControlPointsByTypeAndVariant)
{
	const int32 reporting[] = {PF_TYPE_CONTROL_POINT_COMPONENT, PF_TYPE_CONTROL_POINT_CHANGE_AGE,
		PF_TYPE_CONTROL_POINT_SPEED, PF_TYPE_SNAPSHOT_COUNT, PF_TYPE_RENDERER_CAMERA_DISTANCE,
		PF_TYPE_RENDERER_CAMERA_DOT_PRODUCT};
	for (int32 type : reporting)
	{
		// The per-particle variant is used here because it is the one that leaves out noise, which
		// shows that these types report their control point even there.
		CPerParticleFloatInput input;
		input.m_nType = type;
		input.m_nControlPoint = 3;
		CParticleControlPointUseList uses;
		input.ReportControlPointUsage(uses);
		ASSERT_EQ(uses.Count(), 1) << type;
		EXPECT_EQ(uses[0].m_nControlPoint, 3);
		EXPECT_EQ(uses[0].m_nKind, 2);
		EXPECT_TRUE(uses[0].m_bFlag);
	}

	// Noise reads its control point outside per-particle inputs only.
	CParticleFloatInput plain;
	CParticleCollectionFloatInput collection;
	CParticleCollectionRendererFloatInput renderer;
	CParticleRemapFloatInput remap;
	CPerParticleFloatInput perParticle;
	// The inputs are called through a base pointer, so the differing counts come from the class of
	// the object and not from the type of the pointer.
	struct Variant_t
	{
		CParticleFloatInput* m_pInput;
		int32 m_nExpected;
	} variants[] = {{&plain, 1}, {&collection, 1}, {&renderer, 1}, {&remap, 1}, {&perParticle, 0}};
	for (const Variant_t& v : variants)
	{
		v.m_pInput->m_nType = PF_TYPE_PARTICLE_NOISE;
		v.m_pInput->m_nControlPoint = 2;
		CParticleControlPointUseList uses;
		v.m_pInput->ReportControlPointUsage(uses);
		EXPECT_EQ(uses.Count(), v.m_nExpected) << v.m_pInput->GetClassName();
	}

	// A negative control point adds no entry, even for a type that otherwise reports one.
	CParticleFloatInput negative;
	negative.m_nType = PF_TYPE_CONTROL_POINT_SPEED;
	negative.m_nControlPoint = -1;
	CParticleControlPointUseList none;
	negative.ReportControlPointUsage(none);
	EXPECT_EQ(none.Count(), 0);
}

TEST(ParticleFloatInputPrepare, NamedValueOnlyForNamedType)
{
	CParticleNamedValueTable table;
	// Silenced because "a" is not declared in the table, and binding an undeclared name would log
	// a fallback warning.
	table.SetSilent(true);
	// A literal may still carry a name, but binding must ignore it: no declaration is added and
	// the index stays -1. Otherwise unused names would fill the table.
	CParticleFloatInput literal;
	literal.m_NamedValue.SetName("a");
	literal.BindNamedValues(table);
	EXPECT_EQ(table.GetDeclarationCount(), 0);
	EXPECT_EQ(literal.m_NamedValue.m_nIndex, -1);

	CParticleFloatInput named;
	named.m_nType = PF_TYPE_NAMED_VALUE;
	named.m_NamedValue.SetName("a");
	named.BindNamedValues(table);
	ASSERT_EQ(table.GetDeclarationCount(), 1);
	EXPECT_EQ(named.m_NamedValue.m_nIndex, 0);
	// The declaration takes the float type from the kind of input that asked for it, as nothing
	// had declared the name before.
	EXPECT_EQ(table.GetDeclaration(0).m_Type.GetType(), PVAL_FLOAT);

	named.MarkPrepared();
	EXPECT_TRUE(named.m_bPrepared);
	EXPECT_FALSE(literal.m_bPrepared);
}

// Two texts and whether the inputs loaded from them are equal. Only members that the type and map
// type use count: a particle float ignores its literal, and a multiply ignores m_flInput0. The
// bias type matters for REMAP_BIASED but not for REMAP. Curves and named values are unequal even
// to an identical text, so false does not prove a difference.
struct Equality_t
{
	const char* m_pszA;
	const char* m_pszB;
	bool m_bEqual;
};

TEST(ParticleFloatInputEquality, OnlyLiteralsAndParticleFloatsCanBeEqual)
{
	const Equality_t cases[] = {
		{"2", "2", true},
		{"2", "3", false},
		{"{ m_flLiteralValue = 2.0 m_nMapType = \"PF_MAP_TYPE_CURVE\" }",
			"{ m_flLiteralValue = 2.0 m_nMapType = \"PF_MAP_TYPE_CURVE\" }", false},
		{"{ m_nType = \"PF_TYPE_NAMED_VALUE\" m_NamedValue = \"a\" }",
			"{ m_nType = \"PF_TYPE_NAMED_VALUE\" m_NamedValue = \"a\" }", false},
		{"{ m_nType = \"PF_TYPE_PARTICLE_FLOAT\" m_nScalarAttribute = 4 m_flLiteralValue = 1.0 }",
			"{ m_nType = \"PF_TYPE_PARTICLE_FLOAT\" m_nScalarAttribute = 4 }", true},
		{"{ m_nType = \"PF_TYPE_PARTICLE_INITIAL_FLOAT\" m_nScalarAttribute = 4 }",
			"{ m_nType = \"PF_TYPE_PARTICLE_INITIAL_FLOAT\" m_nScalarAttribute = 5 }", false},
		{"{ m_nMapType = \"PF_MAP_TYPE_MULT\" m_flMultFactor = 2.0 }",
			"{ m_nMapType = \"PF_MAP_TYPE_MULT\" m_flMultFactor = 2.0 m_flInput0 = 5.0 }", true},
		{"{ m_nMapType = \"PF_MAP_TYPE_MULT\" m_flMultFactor = 2.0 }",
			"{ m_nMapType = \"PF_MAP_TYPE_MULT\" m_flMultFactor = 3.0 }", false},
		{"{ m_nMapType = \"PF_MAP_TYPE_REMAP\" m_flOutput1 = 2.0 }", "{ m_nMapType = \"PF_MAP_TYPE_REMAP\" }", false},
		{"{ m_nMapType = \"PF_MAP_TYPE_REMAP\" m_nBiasType = \"PF_BIAS_TYPE_GAIN\" }",
			"{ m_nMapType = \"PF_MAP_TYPE_REMAP\" }", true},
		{"{ m_nMapType = \"PF_MAP_TYPE_REMAP_BIASED\" m_nBiasType = \"PF_BIAS_TYPE_GAIN\" }",
			"{ m_nMapType = \"PF_MAP_TYPE_REMAP_BIASED\" }", false},
		{"{ m_nMapType = \"PF_MAP_TYPE_NOTCHED\" m_flNotchedOutputInside = 0.5 }",
			"{ m_nMapType = \"PF_MAP_TYPE_NOTCHED\" }", false},
		{"{ m_nMapType = \"PF_MAP_TYPE_ROUND\" m_nRoundType = \"PF_ROUND_TYPE_CEIL\" }",
			"{ m_nMapType = \"PF_MAP_TYPE_ROUND\" }", false},
		{"{ m_nMapType = \"PF_MAP_TYPE_ROUND\" }", "{ m_nMapType = \"PF_MAP_TYPE_DIRECT\" }", false},
	};
	for (const Equality_t& c : cases)
	{
		CParticleFloatInput a;
		CParticleFloatInput b;
		a.LoadFromKV3(KV(c.m_pszA));
		b.LoadFromKV3(KV(c.m_pszB));
		// Both directions are compared, since a rule that looked only at the members used by one
		// side could give different answers.
		EXPECT_EQ(a.IsEqual(b), c.m_bEqual) << c.m_pszA << " vs " << c.m_pszB;
		EXPECT_EQ(b.IsEqual(a), c.m_bEqual) << c.m_pszB << " vs " << c.m_pszA;
	}

	// NaN never equals itself in floating point, so an input holding it is unequal even to the
	// same object.
	CParticleFloatInput nan(std::numeric_limits<float32>::quiet_NaN());
	EXPECT_FALSE(nan.IsEqual(nan));
}

TEST(ParticleFloatInputDefaults, DefaultTestComparesAsRecords)
{
	// Equal as values: no load needed, even for types that never compare equal as records.
	const KeyValues3 named = KV("{ m_nType = \"PF_TYPE_NAMED_VALUE\" m_NamedValue = \"a\" }");
	EXPECT_TRUE(CParticleFloatInputDefaultTestFunc(named, named));
	// These pairs differ as KeyValues3 values, a number against a table, and become equal only
	// once both are loaded into records.
	EXPECT_TRUE(CParticleFloatInputDefaultTestFunc(KV("2"), KV("{ m_flLiteralValue = 2.0 }")));
	EXPECT_TRUE(CParticleFloatInputDefaultTestFunc(KV("0"), CParticleFloatInput::GetClassDefaults()));
	EXPECT_FALSE(CParticleFloatInputDefaultTestFunc(KV("2"), KV("3")));
	// The extra member makes the values differ, so the records decide, and two named values are
	// never equal as records. The answer is false although the name is the same on both sides.
	EXPECT_FALSE(CParticleFloatInputDefaultTestFunc(named, KV("{ m_nType = \"PF_TYPE_NAMED_VALUE\" "
															   "m_NamedValue = \"a\" m_flLOD0 = 1.0 }")));
}

// A member that does not convert cleanly fails the load: the default test warns with the load's errors and
// answers false, where the records as read would have compared equal. Short forms never fail.
TEST(ParticleFloatInputDefaults, DefaultTestOfAValueThatFailsToLoadIsFalse)
{
	struct Case_t
	{
		const char* m_pszA;
		const char* m_pszB;
		bool m_bEqual;
		const char* m_pszError; // the load error logged, or null for none
	} cases[] = {
		{"{ m_nControlPoint = 2.5 }", "{ m_nControlPoint = 2 }", false,
			"LoadKV3ObjectInPlace error: m_nControlPoint: Cast of 2.5 loses value information (returning 2)"},
		{"{}", "{ m_nType = \"PF_TYPE_literal\" }", false,
			"LoadKV3ObjectInPlace error: m_nType: Unable to parse \"PF_TYPE_literal\" as int32"},
		{"{ m_flLiteralValue = [1] }", "{}", false,
			"LoadKV3ObjectInPlace error: m_flLiteralValue: Unsupported KV3 basic type 'array'"},
		{"{ m_flLiteralValue = 2 m_nControlPoint = 3.0 m_nType = 0 }", "2", true, nullptr},
		{"\"abc\"", "{}", true, nullptr},
	};
	for (const Case_t& c : cases)
	{
		// A new capture for each case keeps one case's error out of the next one's count. The
		// error must appear exactly once, and a case without an error must log nothing at all.
		testsupport::CLogCapture log;
		EXPECT_EQ(CParticleFloatInputDefaultTestFunc(KV(c.m_pszA), KV(c.m_pszB)), c.m_bEqual)
			<< c.m_pszA << " / " << c.m_pszB;
		if (c.m_pszError)
			EXPECT_EQ(Count(log.All(), c.m_pszError), 1) << log.All();
		else
			EXPECT_EQ(log.All(), "") << c.m_pszA;
	}
}

TEST(ParticleFloatInputDefaults, ClassDefaultsPerVariantBuiltOnce)
{
	struct Defaults_t
	{
		const KeyValues3& (*m_pfnGet)();
		const char* m_pszType;
	} cases[] = {
		{&CParticleFloatInput::GetClassDefaults, "PF_TYPE_LITERAL"},
		{&CPerParticleFloatInput::GetClassDefaults, "PF_TYPE_LITERAL"},
		{&CParticleCollectionFloatInput::GetClassDefaults, "PF_TYPE_LITERAL"},
		{&CParticleCollectionRendererFloatInput::GetClassDefaults, "PF_TYPE_LITERAL"},
		{&CParticleRemapFloatInput::GetClassDefaults, "PF_TYPE_INVALID"},
	};
	for (const Defaults_t& c : cases)
	{
		const KeyValues3& first = c.m_pfnGet();
		// Comparing addresses shows that repeated calls return the same object, so callers can
		// hold the reference. Each call must not build a new table.
		EXPECT_EQ(&first, &c.m_pfnGet());
		EXPECT_EQ(first.GetMemberCount(), 49);
		EXPECT_STREQ(MemberText(first, "m_nType"), c.m_pszType);
	}
	// The remap variant starts as PF_TYPE_INVALID where the others start as literals, so it cannot
	// share the table of the base class.
	EXPECT_NE(&CParticleFloatInput::GetClassDefaults(), &CParticleRemapFloatInput::GetClassDefaults());
}

TEST(ParticleFloatInputVariants, PerParticleAndHierarchy)
{
	CParticleFloatInput plain;
	CPerParticleFloatInput perParticle;
	CParticleCollectionRendererFloatInput renderer;
	EXPECT_FALSE(plain.IsPerParticle());
	EXPECT_TRUE(perParticle.IsPerParticle());
	EXPECT_FALSE(renderer.IsPerParticle());
	// The object is exactly the renderer variant, so the cast gives a pointer only if that class
	// derives from the collection variant.
	EXPECT_NE(dynamic_cast<CParticleCollectionFloatInput*>(&renderer), nullptr);
}
} // namespace
