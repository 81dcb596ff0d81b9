/*
 * Checks the table that maps named values to declaration indexes, the list of control point uses,
 * and the saved form of the named value records. A reference is given a name, from which it gets a
 * token, and the table then resolves it to an index, adding a fallback declaration when the name
 * is unknown. The record tests save to KeyValues3 and load back to show that nothing is lost on
 * the way.
 */
#include "particletesthelpers.h"

#include <logtestsupport/logcapture.h>
#include <particleslib/particlenamedvalues.h>

#include <string>

namespace
{
TEST(ParticleNamedValueTable, ResolvesDeclaredNamesSilentlyWhateverTheType)
{
	testsupport::CLogCapture log;
	CParticleNamedValueTable table;
	table.SetSystemName("fx");
	EXPECT_EQ(table.FindOrAddDeclaration("Speed", CPulseValueFullType(PVAL_VEC3)), 0);
	EXPECT_EQ(table.FindOrAddDeclaration("Other", CPulseValueFullType(PVAL_FLOAT)), 1);
	// The reference asks for a transform while "Other" is declared as a float. Resolving goes by
	// name alone, so it gets index 1 without a warning or a new declaration.
	CParticleNamedValueRef ref;
	ref.SetName("Other");
	table.ResolveReference(ref, CPulseValueFullType(PVAL_TRANSFORM));
	EXPECT_EQ(ref.m_nIndex, 1);
	EXPECT_EQ(table.GetDeclarationCount(), 2);
	EXPECT_EQ(log.All(), "");
}

TEST(ParticleNamedValueTable, OneFallbackWarningForTwoReferences)
{
	testsupport::CLogCapture log;
	CParticleNamedValueTable table;
	table.SetSystemName("fx/sparks");
	CParticleNamedValueRef first;
	CParticleNamedValueRef second;
	CParticleNamedValueRef otherCase;
	first.SetName("Heat");
	second.SetName("Heat");
	otherCase.SetName("heat");
	// The first unresolved reference adds the fallback and fixes its type, and the second finds it
	// there. That gives one warning for two references, and the type stays float although the
	// second asks for a vector.
	table.ResolveReference(first, CPulseValueFullType(PVAL_FLOAT));
	table.ResolveReference(second, CPulseValueFullType(PVAL_VEC3));
	EXPECT_EQ(Count(log.All(),
				  "Variable 'Heat' is referenced but not declared in this system (fx/sparks). Adding a fallback now.\n"),
		1);
	EXPECT_EQ(first.m_nIndex, 0);
	EXPECT_EQ(second.m_nIndex, 0);
	EXPECT_EQ(table.GetDeclaration(0).m_Type.GetType(), PVAL_FLOAT);
	EXPECT_EQ(table.GetDeclaration(0).m_nToken, first.GetToken());

	// Letter case makes a different value, though the tokens agree.
	table.ResolveReference(otherCase, CPulseValueFullType(PVAL_FLOAT));
	EXPECT_EQ(otherCase.m_nIndex, 1);
	EXPECT_EQ(otherCase.GetToken(), first.GetToken());
	EXPECT_EQ(table.GetFallbackCount(), 2);

	// Silence affects only the log: the fallback is still added and the reference still gets index
	// 2.
	table.SetSilent(true);
	CParticleNamedValueRef silent;
	silent.SetName("Quiet");
	table.ResolveReference(silent, CPulseValueFullType(PVAL_FLOAT));
	EXPECT_EQ(silent.m_nIndex, 2);
	EXPECT_FALSE(log.Has("Quiet"));
}

// Zero is the token of no name, for an empty string and a null pointer alike, so setting either
// clears the reference.
TEST(ParticleNamedValueRef, TokenOfEmptyNameIsZero)
{
	CParticleNamedValueRef ref;
	ref.SetName("");
	EXPECT_EQ(ref.GetToken(), 0u);
	ref.SetName(nullptr);
	EXPECT_EQ(ref.GetToken(), 0u);
	ref.SetName("A");
	EXPECT_NE(ref.GetToken(), 0u);
}

TEST(ParticleControlPointUseList, DefaultsByKind)
{
	struct Case_t
	{
		int32 m_nKind;
		float32 m_vDefault[3];
	} cases[] = {{2, {0, 0, 0}}, {4, {0, 0, 0}}, {5, {0, 0, 1}}, {6, {255, 255, 255}}, {7, {1, 1, 1}},
		{8, {1, 1, 1}}, {10, {0, 0, 0}}};
	CParticleControlPointUseList uses;
	// A negative control point is dropped before its kind matters, so callers need not test for it
	// first.
	uses.AddControlPointUse(-1, 6, true);
	EXPECT_EQ(uses.Count(), 0);
	for (const Case_t& c : cases)
		uses.AddControlPointUse(3, c.m_nKind, true);
	// All rows use control point 3 and still give one entry each, in the order added, so uses of
	// different kinds are not merged.
	ASSERT_EQ(uses.Count(), int32(std::size(cases)));
	for (int32 i = 0; i < uses.Count(); ++i)
	{
		EXPECT_EQ(uses[i].m_nControlPoint, 3);
		EXPECT_EQ(uses[i].m_nSecondIndex, -1);
		EXPECT_EQ(uses[i].m_nKind, cases[i].m_nKind);
		for (int k = 0; k < 3; ++k)
			EXPECT_EQ(uses[i].m_vDefault[k], cases[i].m_vDefault[k]) << cases[i].m_nKind;
	}
}

TEST(ParticleNamedValueRecords, SaveForms)
{
	ParticleNamedValueConfiguration_t config;
	KeyValues3 saved;
	struct Attach_t
	{
		int32 m_nValue;
		bool m_bName;
		const char* m_pszName;
	} attaches[] = {{4, true, "PATTACH_POINT"}, {-1, true, "PATTACH_INVALID"}, {99, false, nullptr}};
	// An attach type with a name is saved as text, and 99, which has none, is saved as an integer.
	// Both forms must load back to the same number.
	for (const Attach_t& c : attaches)
	{
		config.m_iAttachType = c.m_nValue;
		config.SaveToKV3(&saved);
		if (c.m_bName)
			EXPECT_STREQ(MemberText(saved, "m_iAttachType"), c.m_pszName);
		else
			EXPECT_EQ(saved.GetMemberInt("m_iAttachType"), c.m_nValue);
		ParticleNamedValueConfiguration_t loaded;
		loaded.LoadFromKV3(saved);
		EXPECT_EQ(loaded.m_iAttachType, c.m_nValue);
	}

	ParticleNamedValueSource_t source;
	source.SaveToKV3(&saved);
	EXPECT_TRUE(saved.GetMemberBool("m_IsPublic", false));
	EXPECT_STREQ(MemberText(*saved.FindMemberNoHint("m_DefaultConfig"), "m_iAttachType"), "PATTACH_INVALID");
	EXPECT_EQ(saved.FindMemberNoHint("m_DefaultConfig")->FindMemberNoHint("m_ConfigValue")->GetType(), KV3_TYPE_NULL);

	// The values differ from those of a default source, such as the public flag, which is true by
	// default. A member the load skipped would therefore show up as a mismatch.
	source.m_Name = "Color";
	source.m_IsPublic = false;
	source.m_ValueType = CPulseValueFullType(PVAL_RESOURCE, "zmdl");
	source.m_DefaultConfig.m_ConfigValue = KV("{ a = [1, 2] }");
	source.SaveToKV3(&saved);
	ParticleNamedValueSource_t loaded;
	loaded.LoadFromKV3(saved);
	EXPECT_STREQ(loaded.m_Name.Get(), "Color");
	EXPECT_FALSE(loaded.m_IsPublic);
	EXPECT_TRUE(loaded.m_ValueType == source.m_ValueType);
	EXPECT_TRUE(loaded.m_DefaultConfig.m_ConfigValue.IsEqual(source.m_DefaultConfig.m_ConfigValue));
}
} // namespace
