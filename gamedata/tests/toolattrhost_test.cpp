// The tool-attribute host's registries and the particle default-test stand-ins.
#include <gamedata/toolattrhost.h>

#include <keyvalues3/keyvalues3.h>
#include <plinth0/bufferstring.h>

#include <gtest/gtest.h>

namespace
{
// One shared empty instance for calls whose registered function never looks at it: TwoChoices
// receives nothing but the output list.
const HToolAttrTableInstance& AnyInstance()
{
	static const HToolAttrTableInstance s_Instance;
	return s_Instance;
}

void TwoChoices(CUtlVector<LeafPropertyChoice_t>* out)
{
	// This reference is finished with before the second AddToTail, since growing the vector may
	// move its elements and leave the reference dangling.
	LeafPropertyChoice_t& first = (*out)[out->AddToTail()];
	first.m_sValue = "v1";
	first.m_sLabel = "Label 1";
	first.m_sDescription = "First";
	LeafPropertyChoice_t& second = (*out)[out->AddToTail()];
	second.m_sValue = "v2";
	second.m_sLabel = "Label 2";
}
} // namespace

TEST(ToolAttrHost, LeafChoiceNamesAreNumberedByTwos)
{
	// The registration writes the generated name into the buffer, and that name is what later
	// lookups need. The number counts per text: this text and m_Color in a later test both start
	// at 0, then go to 2. A test that expects exact numbers therefore needs a text no other test
	// registers.
	CBufferString first, second;
	RegisterLeafChoiceFunction(&first, "m_HostTestColour", CreateLeafChoiceWrapperThunk(TwoChoices));
	RegisterLeafChoiceFunction(&second, "m_HostTestColour", CreateLeafChoiceWrapperThunk(TwoChoices));
	EXPECT_STREQ(first.Get(), "Anon_0!m_HostTestColour");
	EXPECT_STREQ(second.Get(), "Anon_2!m_HostTestColour");
	EXPECT_TRUE(bool(FindLeafChoiceFunction("ANON_2!M_HOSTTESTCOLOUR")));
}

TEST(ToolAttrHost, WrappedLeafChoicesAreAppendedBehindExistingOnes)
{
	CBufferString name;
	RegisterLeafChoiceFunction(&name, "m_HostTestWrapped", CreateLeafChoiceWrapperThunk(TwoChoices));
	CUtlVector<ToolAttrGenericChoice_t> out;
	// An entry is placed in the list beforehand to show that the host appends and does not clear:
	// one existing entry plus two choices gives three.
	out[out.AddToTail()].m_sValue = "existing";
	GetToolAttrHost()->GetLeafChoices(name.Get(), AnyInstance(), nullptr, &out);
	ASSERT_EQ(out.Count(), 3);
	EXPECT_STREQ(out[0].m_sValue.Get(), "existing");
	EXPECT_STREQ(out[1].m_sValue.Get(), "v1");
	EXPECT_STREQ(out[1].m_sLabel.Get(), "Label 1");
	EXPECT_STREQ(out[1].m_sDescription.Get(), "First");
	EXPECT_STREQ(out[2].m_sLabel.Get(), "Label 2");
	// A leaf choice sets only text here, so the generic choice made from it reads 0 as its number.
	EXPECT_EQ(out[2].m_nNumericValue, 0);

	// An unknown name is no error: the list keeps the three entries it already had.
	GetToolAttrHost()->GetLeafChoices("never registered", AnyInstance(), nullptr, &out);
	EXPECT_EQ(out.Count(), 3);
}

TEST(ToolAttrHost, DefaultTestsKeepTheFirstRegistrationAndUnknownNamesAreEmpty)
{
	RegisterDefaultTestFunction("HostTestDefault", [](const KeyValues3&, const KeyValues3&) { return true; });
	// This is the same name in another case, with the opposite answer. The lookup below still
	// returns true, so the second function was dropped and did not replace the first.
	RegisterDefaultTestFunction("hosttestdefault", [](const KeyValues3&, const KeyValues3&) { return false; });
	const ToolAttrDefaultTestFn_t& test = FindDefaultTestFunction("HOSTTESTDEFAULT");
	ASSERT_TRUE(bool(test));
	EXPECT_TRUE(test(KeyValues3(), KeyValues3()));
	EXPECT_FALSE(bool(FindDefaultTestFunction("HostTestMissing")));
	EXPECT_FALSE(bool(FindStateFunction("invisible")));
	EXPECT_FALSE(bool(FindAlertFunction("alert")));
	EXPECT_EQ(GetToolAttrHost(), GetToolAttrHost());
}

TEST(ToolAttrHost, ParticleStandInsCompareAsKeyValues3)
{
	RegisterParticleDefaultTestStandIns();
	RegisterParticleDefaultTestStandIns();
	KeyValues3 a, b;
	a.SetDouble(1.0);
	b.SetDouble(1.0);
	for (const char* name : {"CParticleFloatInputDefaultTestFunc", "CParticleVecInputDefaultTestFunc",
			 "CParticleTransformInputDefaultTestFunc", "CParticleModelInputDefaultTestFunc"})
	{
		const ToolAttrDefaultTestFn_t& test = FindDefaultTestFunction(name);
		ASSERT_TRUE(bool(test)) << name;
		// The previous pass left 2.0 in b, so it is set back to 1.0 before the equal comparison.
		b.SetDouble(1.0);
		EXPECT_TRUE(test(a, b)) << name;
		b.SetDouble(2.0);
		EXPECT_FALSE(test(a, b)) << name;
	}
}

TEST(ToolAttrHost, SecondRegistrationOfOneTextSkipsANumber)
{
	CBufferString first, second;
	RegisterLeafChoiceFunction(&first, "m_Color", CreateLeafChoiceWrapperThunk(TwoChoices));
	RegisterLeafChoiceFunction(&second, "m_Color", CreateLeafChoiceWrapperThunk(TwoChoices));
	// The name holds the registered text after the exclamation mark, and the sequence starts at 0
	// although other texts were registered before.
	EXPECT_STREQ(first.Get(), "Anon_0!m_Color");
	EXPECT_STREQ(second.Get(), "Anon_2!m_Color");
}

TEST(ToolAttrHost, LeafChoicesReachTheFunctionWithTheInstanceAndAttribute)
{
	// A minimal attribute with a recognisable name, so the registered function can prove which
	// attribute it was handed.
	class CNamedAttr final : public CBaseToolAttr
	{
	public:
		CNamedAttr() { m_Name = "Named"; }
		ToolAttrValueKind_t GetValueKind() const override { return TOOLATTR_VALUE_STRING; }
	} attribute;
	int object = 0;
	HToolAttrTableInstance instance;
	instance.m_pObject = &object;
	CBufferString name;
	// Registered directly, without the wrapper thunk, because the wrapper's function sees only the
	// output list while this one needs the instance and the attribute too.
	RegisterLeafChoiceFunction(&name, "m_HostTestPassThrough",
		[](const HToolAttrTableInstance& given, const IBaseToolAttr* attr, CUtlVector<ToolAttrGenericChoice_t>* out) {
			ToolAttrGenericChoice_t& choice = (*out)[out->AddToTail()];
			choice.m_sValue = attr ? attr->GetName() : "";
			choice.m_nNumericValue = given.m_pObject ? *static_cast<int*>(given.m_pObject) : -1;
		});
	// The value changes after registration, so reading 41 shows that the function follows the
	// instance's object pointer at the time of the call.
	object = 41;
	CUtlVector<ToolAttrGenericChoice_t> out;
	GetToolAttrHost()->GetLeafChoices(name.Get(), instance, &attribute, &out);
	ASSERT_EQ(out.Count(), 1);
	EXPECT_STREQ(out[0].m_sValue.Get(), "Named");
	EXPECT_EQ(out[0].m_nNumericValue, 41);
}
