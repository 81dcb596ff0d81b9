/*
 * Checks how evaluated attributes load from KeyValues3, evaluate, save and copy. A test parses
 * text and loads it in the short form, a bare value, or the full form, a table that names a
 * variable, an expression or a list of components. Evaluation then runs against a
 * CTableAttributeContext, which the test fills beforehand: variables through Set, and expression
 * results in m_Expressions under the expression's text. The transfer tests at the end go through
 * load and save contexts instead, to cover defaults and error reports.
 */
#include "evaluationtesthelpers.h"

#include <gtest/gtest.h>
#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcename.h>
#include <smartprops/smartpropenumattributes.h>

#include <cmath>
#include <limits>

using namespace smartproptest;

namespace
{
struct IntReadingCase_t
{
	const char* m_pszText;
	int32 m_nExpected;
};

TEST(EvaluatedAttributeShortForm, IntegerReadsConvertWithoutReports)
{
	const IntReadingCase_t cases[] = {{"3.9", 3}, {"-3.9", -3}, {"\"12\"", 12}, {"\"abc\"", 0}, {"true", 1}, {"null", 0},
		// Outside the int32 range, as the KeyValues3 32-bit read gives it.
		{"3e9", INT32_MIN}, {"-1e10", INT32_MIN}};
	for (const IntReadingCase_t& c : cases)
	{
		// The starting value 77 is none of the expected results, so a load that changed nothing
		// would show.
		CEvaluatedAttributeInt attribute(77);
		attribute.LoadKV3(ParseKV3(c.m_pszText));
		CTableAttributeContext ctx;
		EXPECT_EQ(attribute.Evaluate(ctx), c.m_nExpected) << c.m_pszText;
		EXPECT_EQ(attribute.m_nMode, SMARTPROP_VALUE_CONSTANT);
	}
}

TEST(EvaluatedAttributeShortForm, StringsKeepTheirSubtypeAndNonStringsReadEmpty)
{
	CEvaluatedAttributeString text("x");
	text.LoadKV3(ParseKV3("5"));
	CTableAttributeContext ctx;
	// The number isn't formatted as "5", and the constructor's "x" doesn't survive the load
	// either.
	EXPECT_STREQ(text.Evaluate(ctx), "");

	CSmartPropAttributeModelName model;
	model.LoadKV3(ParseKV3("\"models/a.zmdl\""));
	KeyValues3 saved;
	model.SaveKV3(saved);
	// The input was a plain string, so the resource name subtype comes from the attribute's class
	// and not from the loaded data.
	EXPECT_EQ(saved.GetSubType(), KV3_SUBTYPE_RESOURCE_NAME);
	EXPECT_STREQ(saved.GetString(), "models/a.zmdl");

	CSmartPropAttributeString plain;
	plain.LoadKV3(ParseKV3("\"abc\""));
	plain.SaveKV3(saved);
	// The same KeyValues3 is saved into twice, so this also shows that the resource subtype of the
	// earlier save is replaced.
	EXPECT_EQ(saved.GetSubType(), KV3_SUBTYPE_STRING);
}

TEST(EvaluatedAttributeShortForm, EnumsReadExactNamesOnly)
{
	CSmartPropAttributeCoordinateSpace space(SMARTPROP_SPACE_ELEMENT);
	CTableAttributeContext ctx;
	EXPECT_EQ(space.Evaluate(ctx), SMARTPROP_SPACE_ELEMENT);
	space.LoadKV3(ParseKV3("\"OBJECT\""));
	EXPECT_EQ(space.Evaluate(ctx), SMARTPROP_SPACE_OBJECT);
	space.LoadKV3(ParseKV3("2"));
	// Numbers aren't taken as enum values here, unlike in LoadEnumMember: 2 reads as 0, and so
	// does a name in the wrong case.
	EXPECT_EQ(int(space.Evaluate(ctx)), 0);
	space.LoadKV3(ParseKV3("\"object\""));
	EXPECT_EQ(int(space.Evaluate(ctx)), 0);

	// A value without an enumerator saves as empty text.
	space.m_Components[0].m_Value.SetInt(99);
	KeyValues3 saved;
	space.SaveKV3(saved);
	// The fallback "missing" isn't returned, which shows that the save wrote a real empty string
	// and not a null.
	EXPECT_STREQ(saved.GetString("missing"), "");
	space.m_Components[0].m_Value.SetInt(SMARTPROP_SPACE_OBJECT);
	space.SaveKV3(saved);
	EXPECT_STREQ(saved.GetString(), "OBJECT");
}

TEST(EvaluatedAttributeFullForm, ComponentsMixFormsAndKeepUnlistedComponents)
{
	CEvaluatedAttributeVector v(Vector{7.0f, 8.0f, 9.0f});
	// Two items are listed for three components: x is the constant 1, y reads the variable width,
	// and z keeps the constructor's 9, giving 1, 4.5, 9.
	v.LoadKV3(ParseKV3("{ m_Components = [ 1, { m_SourceName = \"width\" } ] }"));
	EXPECT_EQ(v.m_nMode, SMARTPROP_VALUE_COMPONENTS);
	CTableAttributeContext ctx;
	ctx.Set("width").SetDouble(4.5);
	const Vector r = v.Evaluate(ctx);
	EXPECT_FLOAT_EQ(r.x, 1.0f);
	EXPECT_FLOAT_EQ(r.y, 4.5f);
	EXPECT_FLOAT_EQ(r.z, 9.0f);

	KeyValues3 saved;
	v.SaveKV3(saved);
	// Saving writes all three components, so the 9 that the loaded text never mentioned now
	// appears in the list.
	EXPECT_EQ(KV3Text(saved), KV3Text(ParseKV3("{ m_Components = [ 1, { m_SourceName = \"width\" }, 9.0 ] }")));
}

TEST(EvaluatedAttributeFullForm, ExpressionDrivesOnlyTheFirstComponent)
{
	CEvaluatedAttributeVector v(Vector{1.0f, 2.0f, 3.0f});
	v.LoadKV3(ParseKV3("{ m_Expression = \"a * 2\" }"));
	CTableAttributeContext ctx;
	// The result is supplied under the exact expression text, so no variable named a is needed.
	ctx.m_Expressions["a * 2"] = 10.0f;
	const Vector r = v.Evaluate(ctx);
	EXPECT_FLOAT_EQ(r.x, 10.0f);
	EXPECT_FLOAT_EQ(r.y, 2.0f);
	EXPECT_FLOAT_EQ(r.z, 3.0f);
}

TEST(EvaluatedAttributeEvaluation, ColourComponentsKeepTheirLowByte)
{
	CEvaluatedAttributeColor c(Color(1, 2, 3, 4));
	// 300 is 256 + 44, so its low byte is 44. The expression's 255.9 loses its fraction and gives
	// 255 without rounding up to 256, which would wrap to 0.
	c.LoadKV3(ParseKV3("{ m_Components = [ 300, { m_Expression = \"e\" }, 0, 255 ] }"));
	CTableAttributeContext ctx;
	ctx.m_Expressions["e"] = 255.9f;
	const Color r = c.Evaluate(ctx);
	EXPECT_EQ(r.r(), 44);
	EXPECT_EQ(r.g(), 255);
	EXPECT_EQ(r.b(), 0);
	EXPECT_EQ(r.a(), 255);
}

TEST(EvaluatedAttributeEvaluation, WholeVariableAttributesReadTheirTypedVariable)
{
	CTableAttributeContext ctx;
	ctx.Set("on").SetBool(true);
	ctx.Set("count").SetInt(6);
	ctx.Set("name").SetString("abc");
	// Each attribute starts from a constant unlike its variable, so the results can only come from
	// the context.
	CEvaluatedAttributeBool b(false);
	b.LoadKV3(ParseKV3("{ m_SourceName = \"on\" }"));
	EXPECT_TRUE(b.Evaluate(ctx));
	EXPECT_STREQ(b.GetVariableName(), "on");
	CEvaluatedAttributeInt i(0);
	i.LoadKV3(ParseKV3("{ m_SourceName = \"count\" }"));
	EXPECT_EQ(i.Evaluate(ctx), 6);
	CEvaluatedAttributeString s("");
	s.LoadKV3(ParseKV3("{ m_SourceName = \"name\" }"));
	EXPECT_STREQ(s.Evaluate(ctx), "abc");
	// An unknown variable reads as the null conversion.
	CEvaluatedAttributeColor c;
	c.LoadKV3(ParseKV3("{ m_SourceName = \"missing\" }"));
	// A null reads as opaque black, not as a colour with zero alpha.
	EXPECT_EQ(c.Evaluate(ctx).GetRawColor(), Color(0, 0, 0, 255).GetRawColor());
}

TEST(EvaluatedAttributeCopy, OnlyBetweenEqualDataTypes)
{
	CEvaluatedAttributeFloat f(2.5f);
	CEvaluatedAttributeInt i(7);
	// The data types differ, so the copy does nothing: 2.5 stays, and 7 isn't converted.
	f.CopyValueFrom(i);
	CTableAttributeContext ctx;
	EXPECT_FLOAT_EQ(f.Evaluate(ctx), 2.5f);
	CEvaluatedAttributeFloat g(1.0f);
	g.LoadKV3(ParseKV3("{ m_Expression = \"x\" }"));
	// Between equal types the mode and the expression text are copied too, so f evaluates "x"
	// itself later on and doesn't take over a finished number.
	f.CopyValueFrom(g);
	EXPECT_EQ(f.m_nMode, SMARTPROP_VALUE_EXPRESSION);
	ctx.m_Expressions["x"] = 3.0f;
	EXPECT_FLOAT_EQ(f.Evaluate(ctx), 3.0f);
}

TEST(VariableAssignment, DataTypeNamesAndTheSavedForm)
{
	CSmartPropAttributeVariableValue v;
	// Type names load in either case and save in upper case, as the end of this test shows. The
	// type also sets the number of components, three for a vector3.
	v.LoadKV3(ParseKV3("{ m_TargetName = \"size\" m_DataType = \"vector3\" m_Value = [1, 2, 3] }"));
	EXPECT_EQ(v.m_nDataType, SMARTPROP_DATATYPE_VECTOR3);
	EXPECT_EQ(v.m_Components.Count(), 3);
	EXPECT_STREQ(v.m_TargetName.Get(), "size");

	CSmartPropAttributeVariableValue display;
	display.LoadKV3(ParseKV3("{ m_TargetName = \"size\" m_DataType = \"Vec3\" m_Value = [1, 2, 3] }"));
	// "Vec3" isn't a type name the loader knows; the type becomes invalid and a single component
	// is left, whatever the length of the value.
	EXPECT_EQ(display.m_nDataType, SMARTPROP_DATATYPE_INVALID);
	EXPECT_EQ(display.m_Components.Count(), 1);

	CSmartPropAttributeVariableValue odd;
	odd.m_nDataType = 42;
	KeyValues3 saved;
	odd.SaveKV3(saved);
	// The member is present but empty, otherwise the fallback "missing" would come back.
	EXPECT_STREQ(saved.GetMemberString("m_DataType", "missing"), "");

	KeyValues3 out;
	v.SaveKV3(out);
	EXPECT_EQ(KV3Text(out), KV3Text(ParseKV3("{ m_TargetName = \"size\" m_DataType = \"VECTOR3\" m_Value = [1.0, 2.0, 3.0] }")));
}

TEST(EvaluatedAttributeEvaluation, EvaluateToKV3TypesTheValueByDataType)
{
	CTableAttributeContext ctx;
	ctx.Set("c").SetColor(Color(10, 20, 30, 255));
	CSmartPropAttributeVariableValue v;
	v.LoadKV3(ParseKV3("{ m_TargetName = \"t\" m_DataType = \"COLOR\" m_Value = { m_SourceName = \"c\" } }"));
	KeyValues3 out;
	v.EvaluateToKV3(ctx, out);
	// The subtype follows the attribute's data type, so a reader can tell a colour from a plain
	// list of numbers.
	EXPECT_EQ(out.GetSubType(), KV3_SUBTYPE_COLOR32);
	EXPECT_EQ(out.GetColor().GetRawColor(), Color(10, 20, 30, 255).GetRawColor());

	CSmartPropAttributeVariableValue f;
	f.LoadKV3(ParseKV3("{ m_TargetName = \"t\" m_DataType = \"FLOAT\" m_Value = { m_Expression = \"e\" } }"));
	ctx.m_Expressions["e"] = 1.5f;
	f.EvaluateToKV3(ctx, out);
	// A FLOAT is held as a double and marked float32 by its subtype. 1.5 is exact in both, so the
	// strict comparison below holds.
	EXPECT_EQ(out.GetType(), KV3_TYPE_DOUBLE);
	EXPECT_EQ(out.GetSubType(), KV3_SUBTYPE_FLOAT32);
	EXPECT_DOUBLE_EQ(out.GetDouble(), 1.5);
}

TEST(EvaluatedAttributeTransfer, ANonTableCurrentValueReportsAndLoadsTheDefault)
{
	KeyValues3 data = ParseKV3("[1, 2]");
	KeyValues3 defaults = ParseKV3("{ m_flValue = 4.0 }");
	CKV3TransferLoadContext context;
	context.PushValue(&data);
	KV3TransferScope scope(&defaults, nullptr);
	// The start value 0 differs from the default 4, so the result shows that the default was
	// loaded despite the array.
	CEvaluatedAttributeFloat f(0.0f);
	LoadMemberEvaluatedAttributeWithDefault(context, "m_flValue", f, &scope);
	CTableAttributeContext ctx;
	EXPECT_FLOAT_EQ(f.Evaluate(ctx), 4.0f);
	EXPECT_NE(std::string(context.GetErrorText().Get()).find("Class data is a 'array', not a table"), std::string::npos)
		<< context.GetErrorText().Get();
}

TEST(EvaluatedAttributeTransfer, AMissingMemberLoadsTheShortFormOfNull)
{
	KeyValues3 data = ParseKV3("{ }");
	CKV3TransferLoadContext context;
	context.PushValue(&data);
	CEvaluatedAttributeBool b(true);
	CEvaluatedAttributeColor c(Color(1, 2, 3, 4));
	// Without a default scope the constructor's values don't survive: the missing member loads as
	// null, which turns true into false and the colour into opaque black.
	LoadMemberEvaluatedAttributeWithDefault(context, "m_b", b, nullptr);
	LoadMemberEvaluatedAttributeWithDefault(context, "m_c", c, nullptr);
	CTableAttributeContext ctx;
	EXPECT_FALSE(b.Evaluate(ctx));
	EXPECT_EQ(c.Evaluate(ctx).GetRawColor(), Color(0, 0, 0, 255).GetRawColor());
}

TEST(EvaluatedAttributeTransfer, SavingBeyondTheDepthLimitLeavesTheMemberNull)
{
	CKV3TransferSaveContext context;
	KeyValues3 values[64];
	// The tables aren't nested in one another; the depth comes from the pushes alone. With 63
	// open, saving the member reaches the limit of 64.
	for (int i = 0; i < 63; ++i)
	{
		values[i].SetToEmptyTable();
		context.PushValue(&values[i]);
	}
	CEvaluatedAttributeFloat f(2.0f);
	SaveMemberEvaluatedAttribute(context, "m_f", &f);
	// The member goes into the table pushed last, values[62]. It is created there before the limit
	// is reported, so it exists but stays null.
	const KeyValues3* member = values[62].FindMemberNoHint("m_f");
	ASSERT_NE(member, nullptr);
	EXPECT_TRUE(member->IsNull());
	EXPECT_NE(std::string(context.GetErrorText().Get()).find("Stack depth limit hit (64)"), std::string::npos);
}
} // namespace
