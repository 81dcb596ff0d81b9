// Text forms of every scalar kind, through the attributes' value faces.
#include "testowners.h"

#include <gtest/gtest.h>
#include <testsupport/commalocale.h>

namespace
{
// One row: the text written to an attribute and the text expected back. They differ where a value
// is clamped, defaulted or respelled, as "300" gives "255" for Byte.
struct TextCase_t
{
	const char* m_pszAttribute;
	const char* m_pszText;
	const char* m_pszExpected;
};

// Finds an attribute by exact, case-sensitive name. The array and record attributes are not in the
// list, so their names, like unknown ones, return null, which the test asserts against.
IBaseToolAttr* FindTestAttribute(const char* name)
{
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	IBaseToolAttr* all[] = {&a.m_Int, &a.m_Byte, &a.m_U64, &a.m_Float, &a.m_Bool, &a.m_Vec2, &a.m_Vec3, &a.m_Vec4,
		&a.m_Angles, &a.m_Color, &a.m_Str, &a.m_Range, &a.m_Hull, &a.m_ByteEnum, &a.m_Curve};
	for (IBaseToolAttr* attribute : all)
	{
		if (std::strcmp(attribute->GetName(), name) == 0)
			return attribute;
	}
	return nullptr;
}

class TextFormTest : public testing::TestWithParam<TextCase_t>
{
};

TEST_P(TextFormTest, WritesTextAndReadsItBack)
{
	const TextCase_t& c = GetParam();
	// A new owner for each row keeps a value left by one row from showing up in the next.
	CTestOwner owner;
	IBaseToolAttr* attribute = FindTestAttribute(c.m_pszAttribute);
	ASSERT_NE(attribute, nullptr);
	IToolAttr_Value* value = attribute->AsValue();
	ASSERT_NE(value, nullptr);
	// True is expected even for rows whose text does not parse, since writing the default counts
	// as a write.
	EXPECT_TRUE(value->SetValueFromString(owner.Instance(), c.m_pszText, 0));
	CUtlString text;
	value->GetValueAsString(owner.Instance(), &text);
	EXPECT_STREQ(text.Get(), c.m_pszExpected) << c.m_pszAttribute << " <- \"" << c.m_pszText << "\"";
	// The write has logged events; dropping them keeps them out of the next test's log.
	g_TestEvents.clear();
}

// Byte clamps at both ends (300 to 255, -5 to 0), while ByteEnum wraps. Floats print with six
// significant digits, so 123456789 becomes 1.23457e+08. A vector short of a component is rejected
// whole: "1 2" gives "0 0 0", not "1 2 0". "bad" turns the color into 0 0 0 0 although the owner
// starts with alpha 255, which shows that the default was really written. Hull names match in any
// case and come back in the row's spelling, and an unknown name gives SingleHull.
INSTANTIATE_TEST_SUITE_P(ToolAttributes, TextFormTest,
	testing::Values(TextCase_t{"Int", "42", "42"}, TextCase_t{"Int", "-7", "-7"}, TextCase_t{"Int", "abc", "0"},
		TextCase_t{"Byte", "300", "255"}, TextCase_t{"Byte", "-5", "0"}, TextCase_t{"Byte", "17", "17"},
		TextCase_t{"U64", "18446744073709551615", "18446744073709551615"}, TextCase_t{"U64", "x", "0"},
		TextCase_t{"Float", "1e20", "1e+20"}, TextCase_t{"Float", "1.5", "1.5"}, TextCase_t{"Float", "0.1", "0.1"},
		TextCase_t{"Float", "123456789", "1.23457e+08"}, TextCase_t{"Float", "nonsense", "0"},
		TextCase_t{"Bool", "1", "1"}, TextCase_t{"Bool", "0", "0"}, TextCase_t{"Bool", "maybe", "0"},
		TextCase_t{"Vec2", "0.5 -2", "0.5 -2"}, TextCase_t{"Vec3", "1 2.5 -3", "1 2.5 -3"},
		TextCase_t{"Vec3", "1 2", "0 0 0"}, TextCase_t{"Vec4", "1 2 3 4", "1 2 3 4"},
		TextCase_t{"Angles", "10 20 30", "10 20 30"}, TextCase_t{"Color", "10 20 30 40", "10 20 30 40"},
		TextCase_t{"Color", "bad", "0 0 0 0"}, TextCase_t{"Str", "Any Text", "Any Text"}, TextCase_t{"Str", "", ""},
		TextCase_t{"Range", "1.5 4", "1.5 4"}, TextCase_t{"Range", "2 7", "2 7"},
		TextCase_t{"Hull", "HullPerMesh", "HullPerMesh"}, TextCase_t{"Hull", "hullperelement", "HullPerElement"},
		TextCase_t{"Hull", "HULLPERMESH", "HullPerMesh"}, TextCase_t{"Hull", "Unknown", "SingleHull"},
		TextCase_t{"ByteEnum", "1", "1"}, TextCase_t{"ByteEnum", "258", "2"}));

// The float forms are those of the C locale whatever numeric locale the process runs under: a value written under a
// decimal comma reads back as itself, and a vector keeps its three components.
TEST(ToolAttrTextForms, FloatFormsAreTheCLocalesUnderADecimalComma)
{
	CTestOwner owner;
	owner.m_Float = 1.5f;
	owner.m_Vec2 = Vec2D<float>{0.25f, -2.5f};
	owner.m_Vec3 = Vec3D<float>{1.0f, 2.5f, -3.0f};
	owner.m_Vec4 = Vec4D<float>{0.5f, 1.5f, 2.5f, 3.5f};
	owner.m_Angles = QAngle(0.0f, 22.5f, 1e20f);
	owner.m_Range = Range_t{0.125f, 8.5f};
	TestOwnerAttributes_t& a = TestOwnerAttributes();
	const struct
	{
		IBaseToolAttr* m_pAttribute;
		const char* m_pszExpected;
	} cases[] = {{&a.m_Float, "1.5"}, {&a.m_Vec2, "0.25 -2.5"}, {&a.m_Vec3, "1 2.5 -3"}, {&a.m_Vec4, "0.5 1.5 2.5 3.5"},
		{&a.m_Angles, "0 22.5 1e+20"}, {&a.m_Range, "0.125 8.5"}};
	// Texts are collected under the comma locale and compared after its scope has ended, so the
	// checks do not run under it.
	std::vector<std::string> texts;
	{
		testsupport::CScopedCommaLocale locale;
		// Without an active comma locale the loop would pass and prove nothing, so the test stops
		// here.
		ASSERT_TRUE(locale.IsActive()) << "no comma locale could be made";
		for (const auto& c : cases)
		{
			CUtlString text;
			// A conversion that followed the process locale would give "1,5" here instead of
			// "1.5".
			c.m_pAttribute->AsValue()->GetValueAsString(owner.Instance(), &text);
			texts.push_back(text.Get());
			// Written back under the same locale, the text gives the value it came from.
			c.m_pAttribute->AsValue()->SetValueFromString(owner.Instance(), text.Get(), 0);
		}
	}
	for (size_t i = 0; i < std::size(cases); ++i)
		EXPECT_EQ(texts[i], cases[i].m_pszExpected) << cases[i].m_pAttribute->GetName();
	// Exact comparison works because 1.5, 2.5, 0.125 and 8.5 are binary fractions that survive the
	// short decimal text unchanged.
	EXPECT_EQ(owner.m_Float, 1.5f);
	EXPECT_EQ(owner.m_Vec3, (Vec3D<float>{1.0f, 2.5f, -3.0f}));
	EXPECT_EQ(owner.m_Range, (Range_t{0.125f, 8.5f}));
	g_TestEvents.clear();
}

// The integer forms at their edges and at every change of digit count: the text "%d", "%u" and "%llu" give.
TEST(ToolAttrTextForms, IntegersFormatAsDecimalText)
{
	struct IntegerCase_t
	{
		int64 m_nValue;
		const char* m_pszExpected;
	};
	// The smallest int32 is spelled as a difference because the literal 2147483648 does not fit an
	// int. Its magnitude has no positive int32 either, so a formatter that simply negates first
	// would overflow on it.
	const IntegerCase_t signedCases[] = {{0, "0"}, {7, "7"}, {-7, "-7"}, {9, "9"}, {10, "10"}, {-10, "-10"},
		{99, "99"}, {100, "100"}, {123456789, "123456789"}, {-1000000000, "-1000000000"},
		{2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
	for (const IntegerCase_t& c : signedCases)
	{
		// Starting with text in the output exposes a formatter that appends, which would give
		// "previous7", or one that writes nothing.
		CUtlString text = "previous";
		// The cast picks the type under test; the table's int64 is just wide enough to hold each
		// case.
		ToolAttrFormatValue(int32(c.m_nValue), &text);
		EXPECT_STREQ(text.Get(), c.m_pszExpected) << c.m_nValue;
	}
	const IntegerCase_t byteCases[] = {{0, "0"}, {9, "9"}, {10, "10"}, {100, "100"}, {255, "255"}};
	for (const IntegerCase_t& c : byteCases)
	{
		CUtlString text = "previous";
		// uint8 is a character type in C++, so this also checks that 9 comes out as "9" and not as
		// the character with that code.
		ToolAttrFormatValue(uint8(c.m_nValue), &text);
		EXPECT_STREQ(text.Get(), c.m_pszExpected) << c.m_nValue;
	}
	// These cases need uint64, as the last two exceed the int64 range. 4294967296 is 2^32, the
	// first value past 32 bits, and 18446744073709551615 is 2^64 - 1.
	const struct
	{
		uint64 m_nValue;
		const char* m_pszExpected;
	} wideCases[] = {{0, "0"}, {10, "10"}, {4294967296ull, "4294967296"}, {10000000000000000000ull, "10000000000000000000"},
		{18446744073709551615ull, "18446744073709551615"}};
	for (const auto& c : wideCases)
	{
		CUtlString text = "previous";
		ToolAttrFormatValue(c.m_nValue, &text);
		EXPECT_STREQ(text.Get(), c.m_pszExpected) << c.m_nValue;
	}
}

TEST(ToolAttrTextForms, EnumerationOutsideItsRowsReadsAsEmptyText)
{
	CTestOwner owner;
	// The underlying type is int32, so 5 is a valid value of the enumeration, but the rows stop at
	// 2.
	owner.m_Hull = TestHullEnum_t(5);
	CUtlString text = "previous";
	TestOwnerAttributes().m_Hull.GetValueAsString(owner.Instance(), &text);
	EXPECT_STREQ(text.Get(), "");
}

TEST(ToolAttrTextForms, TextThatDoesNotParseWritesTheDefaultAndStillNotifies)
{
	CTestOwner owner;
	// Both members start away from zero, so the zeros checked below can only come from the writes.
	owner.m_Int = 99;
	owner.m_Float = 2.5f;
	g_TestEvents.clear();
	EXPECT_TRUE(TestOwnerAttributes().m_Int.SetValueFromString(owner.Instance(), "not a number", 0));
	EXPECT_EQ(owner.m_Int, 0);
	EXPECT_EQ(TakeEvents(), "changing:Int changed:Int");
	// Empty text is a parse failure for a number, whereas for the Str attribute it is an ordinary
	// value.
	EXPECT_TRUE(TestOwnerAttributes().m_Float.SetValueFromString(owner.Instance(), "", 0));
	EXPECT_EQ(owner.m_Float, 0.0f);
	EXPECT_EQ(TakeEvents(), "changing:Float changed:Float");
}

TEST(ToolAttrTextForms, CurveTextRoundTripsWithAndWithoutHeader)
{
	CTestOwner owner;
	PiecewiseCurvePoint_t point;
	point.x = 0.25f;
	point.y = 2.0f;
	// AddToTail stores a copy, so the point can be changed and reused: the first entry stays
	// (0.25, 2).
	owner.m_Curve.m_spline.AddToTail(point);
	point.x = 1.0f;
	point.y = -1.0f;
	owner.m_Curve.m_spline.AddToTail(point);
	// One tangent entry for each spline point, so two points need two entries.
	owner.m_Curve.m_tangents.AddToTail(PiecewiseCurveTangents_t{CURVE_TANGENT_LINEAR, CURVE_TANGENT_LINEAR});
	owner.m_Curve.m_tangents.AddToTail(PiecewiseCurveTangents_t{CURVE_TANGENT_LINEAR, CURVE_TANGENT_LINEAR});
	owner.m_Curve.m_vDomainMaxs = Vec2D<float>{1.0f, 2.0f};
	owner.m_Curve.ComputeSlopes();

	IToolAttr_Value* value = TestOwnerAttributes().m_Curve.AsValue();
	CUtlString text;
	value->GetValueAsString(owner.Instance(), &text);
	// Looks for one member name and leaves the layout open; the round trip below is the stricter
	// check.
	EXPECT_NE(std::strstr(text.Get(), "m_spline"), nullptr) << text.Get();

	// Reading into a fresh owner matters: loading back into the first one would compare equal even
	// if nothing had been read.
	CTestOwner copy;
	ASSERT_TRUE(value->SetValueFromString(copy.Instance(), text.Get(), 0));
	EXPECT_TRUE(ToolAttrCurvesEqual(copy.m_Curve, owner.m_Curve));

	CTestOwner withHeader;
	// The adjacent literals join into one header line that ends in a newline, so the same body as
	// before starts on a line of its own.
	CUtlString headed = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
						"format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n";
	headed += text.Get();
	ASSERT_TRUE(value->SetValueFromString(withHeader.Instance(), headed.Get(), 0));
	EXPECT_TRUE(ToolAttrCurvesEqual(withHeader.m_Curve, owner.m_Curve));

	// A text that does not load sets the empty curve, and is still a write.
	g_TestEvents.clear();
	// withHeader holds two points at this stage, so a count of 0 shows that the curve was emptied
	// and not left as it was.
	ASSERT_TRUE(value->SetValueFromString(withHeader.Instance(), "{ broken", 0));
	EXPECT_EQ(withHeader.m_Curve.m_spline.Count(), 0);
	EXPECT_EQ(TakeEvents(), "changing:Curve changed:Curve");
}

TEST(ToolAttrTextForms, AbsentCurveFormatsAsNull)
{
	CUtlString text;
	// The cast gives the null a pointer type, which picks the form that takes a curve by pointer.
	ToolAttrFormatValue(static_cast<const CPiecewiseCurve*>(nullptr), &text);
	EXPECT_STREQ(text.Get(), "null\n");
}

TEST(ToolAttrTextForms, CurveEqualityIsExact)
{
	CPiecewiseCurve a;
	CPiecewiseCurve b;
	EXPECT_TRUE(ToolAttrCurvesEqual(a, b));
	b.m_vDomainMaxs.y = 1.0f;
	EXPECT_FALSE(ToolAttrCurvesEqual(a, b));
	// Makes the two equal again, so that after equal points are added the tangents are the one
	// remaining difference.
	b = a;
	a.m_spline.AddToTail(PiecewiseCurvePoint_t{});
	a.m_tangents.AddToTail(PiecewiseCurveTangents_t{});
	b.m_spline.AddToTail(PiecewiseCurvePoint_t{});
	b.m_tangents.AddToTail(PiecewiseCurveTangents_t{CURVE_TANGENT_SPLINE, CURVE_TANGENT_FREE});
	EXPECT_FALSE(ToolAttrCurvesEqual(a, b));
}
} // namespace

// A text attribute's text form is the getter's text, whole, replacing what the output held; null reads as empty.
TEST(ToolAttrTextForms, GetterTextIsTheTextFormWhole)
{
	// Static storage lets the getter lambda read it without a capture, and the loop can change
	// what the getter returns.
	static const char* s_pszHeld = nullptr;
	CConcreteToolAttrGetSet<CUtlString, CTestOwner> text("Text", [](CTestOwner*) { return s_pszHeld; },
		[](CTestOwner*, const char*) {});
	CTestOwner owner;
	const char* const held[] = {nullptr, "", "a", "with blanks and \"quotes\"", "a much longer text than the output held"};
	for (const char* h : held)
	{
		s_pszHeld = h;
		CUtlString out("previous contents of the output");
		text.GetValueAsString(owner.Instance(), &out);
		EXPECT_STREQ(out.Get(), h ? h : "");
	}
	// A default-made handle refers to no owner, so the getter must not run; if it did, "not read"
	// would appear in the output.
	s_pszHeld = "not read";
	CUtlString out("previous");
	text.GetValueAsString(HToolAttrTableInstance{}, &out);
	EXPECT_STREQ(out.Get(), "");
}

// The text read in place is the owner's own and what the text form gives; attributes whose text is made (numbers,
// texts held in place through a modify access) answer false and leave the output alone.
TEST(ToolAttrTextForms, TextReadInPlaceIsTheOwnersAndTheTextForm)
{
	static const char* s_pszHeld = nullptr;
	CConcreteToolAttrGetSet<CUtlString, CTestOwner> text("Text", [](CTestOwner*) { return s_pszHeld; },
		[](CTestOwner*, const char*) {});
	CTestOwner owner;
	const char* const held[] = {nullptr, "", "a", "with blanks and \"quotes\""};
	for (const char* h : held)
	{
		s_pszHeld = h;
		const char* peeked = "untouched";
		ASSERT_TRUE(text.PeekValueText(owner.Instance(), &peeked));
		// Null is left out of the address check because it is peeked as empty text, not as a null
		// pointer; the comparison with the text form below covers it.
		if (h)
		{
			// EXPECT_EQ on two char pointers compares addresses, so an equal copy would fail here.
			EXPECT_EQ(peeked, h) << "the owner's text, not a copy";
		}
		CUtlString formed;
		text.GetValueAsString(owner.Instance(), &formed);
		EXPECT_STREQ(peeked, formed.Get());
	}

	TestOwnerAttributes_t& a = TestOwnerAttributes();
	// Has the same value type as the attribute above but a get-for-modify access, so the refusal
	// below comes from the kind of access and not from the type.
	CConcreteToolAttrGetForModify<CUtlString, CTestOwner> modified("Modified",
		[](CTestOwner* o) -> const CUtlString& { return o->m_Str; }, [](CTestOwner* o) -> CUtlString& { return o->m_Str; });
	IToolAttr_Value* const made[] = {a.m_Int.AsValue(), a.m_Float.AsValue(), a.m_Hull.AsValue(), modified.AsValue()};
	for (IToolAttr_Value* value : made)
	{
		ASSERT_NE(value, nullptr);
		const char* peeked = "untouched";
		EXPECT_FALSE(value->PeekValueText(owner.Instance(), &peeked));
		EXPECT_STREQ(peeked, "untouched");
	}
}
