/*
 * Tests the nodes of an expression tree through four views: the text a node describes itself with,
 * structural equality, access to children through slots, and the unescaping of string literals.
 * Small nodes are built directly, while larger trees come from CGenericExprParser, which keeps
 * ownership of its root. The tests share nothing but the Describe helper, so they can run in any
 * order.
 */
#include <generic_expr/genericexprparser.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
std::string Describe(const CGenericExprPart& node)
{
	// Starting with text in the buffer shows that Describe overwrites its output instead of
	// appending to it.
	CBufferString out("old text is replaced");
	node.Describe(out);
	return out.Get();
}
} // namespace

TEST(GenericExprTree, DescribeTexts)
{
	// Operator values 0 and 14 are both expected to fall outside the named binary operators, one
	// on either side of the range.
	EXPECT_EQ(Describe(CGenericExpr_Binary(0, nullptr, nullptr)), "BinInvalid");
	EXPECT_EQ(Describe(CGenericExpr_Binary(14, nullptr, nullptr)), "BinInvalid");
	EXPECT_EQ(Describe(CGenericExpr_Binary(BinLtE, nullptr, nullptr)), "BinLtE");
	EXPECT_EQ(Describe(CGenericExpr_Unary(3, nullptr)), "UnInvalid");
	EXPECT_EQ(Describe(CGenericExpr_Unary(UnNot, nullptr)), "UnNot");
	EXPECT_EQ(Describe(CGenericExpr_TernaryConditional(nullptr, nullptr, nullptr)), "TernaryConditional");
	// The text shows the content without its quotes.
	EXPECT_EQ(Describe(CGenericExpr_StringLiteral("'a b'", 0)), "String( a b )");
	EXPECT_EQ(Describe(CGenericExpr_FloatLiteral(0.5)), "Float( 0.500000 )");
	EXPECT_EQ(Describe(CGenericExpr_IntLiteral(-3)), "Int( -3 )");
	EXPECT_EQ(Describe(CGenericExpr_BoolLiteral(false)), "Bool( false )");
	EXPECT_EQ(Describe(CGenericExpr_VariableReference("v")), "Var( v )");
	EXPECT_EQ(Describe(CGenericExpr_Property(nullptr, "x")), "Prop( x )");
	EXPECT_EQ(Describe(CGenericExpr_FunctionCall("f")), "Func( f )");
}

TEST(GenericExprTree, StructuralEquality)
{
	CGenericExpr_FloatLiteral nanA(NAN), nanB(NAN), zero(0.0), negZero(-0.0);
	// Float literals compare by value, not by bits: NaN differs from itself, and 0.0 equals -0.0
	// although their sign bits differ.
	EXPECT_FALSE(nanA.IsEqual(&nanB));
	EXPECT_TRUE(zero.IsEqual(&negZero));
	CGenericExpr_VariableReference a("a"), A("A"), a2("a"), empty1(""), empty2("");
	EXPECT_FALSE(a.IsEqual(&A));
	EXPECT_TRUE(a.IsEqual(&a2));
	EXPECT_TRUE(empty1.IsEqual(&empty2));
	CGenericExpr_StringLiteral dq("\"s\"", 1), sq("'s'", 0);
	// The content is s in both, so the quote style alone makes these unequal.
	EXPECT_FALSE(dq.IsEqual(&sq));
	CGenericExpr_IntLiteral one(1);
	CGenericExpr_BoolLiteral t(true);
	EXPECT_FALSE(one.IsEqual(&t)); // kinds differ

	// Whole trees from the parser: same text, same tree; symbol indices are not compared.
	CGenericExprParser p1, p2, p3;
	// ASSERT stops the test here, because the lines below dereference the roots.
	ASSERT_TRUE(p1.Parse("f(a, 2) + b.c * -d ? 'x' : true", nullptr, false));
	ASSERT_TRUE(p2.Parse("f(a,2)+b.c*-d?'x':true", nullptr, false));
	ASSERT_TRUE(p3.Parse("f(a, 2) + b.c * -d ? \"x\" : true", nullptr, false));
	EXPECT_TRUE(p1.GetRoot()->IsEqual(p2.GetRoot()));
	EXPECT_FALSE(p1.GetRoot()->IsEqual(p3.GetRoot()));
	// Walks ternary, then its + condition, then the call f, then parameter a, and changes only
	// that node's symbol index.
	static_cast<CGenericExpr_VariableReference*>(
		static_cast<CGenericExpr_FunctionCall*>(
			static_cast<CGenericExpr_Binary*>(static_cast<CGenericExpr_TernaryConditional*>(p2.GetRoot())->m_pCondition)
				->m_pLeft)
			->GetParameter(0))
		->m_nSymbolIndex = 99;
	EXPECT_TRUE(p1.GetRoot()->IsEqual(p2.GetRoot()));
}

TEST(GenericExprTree, ChildSlots)
{
	CGenericExprParser p;
	ASSERT_TRUE(p.Parse("c ? f(1, 2, 3) : -x.y", nullptr, false));
	CGenericExprPart* root = p.GetRoot();
	ASSERT_EQ(root->GetChildCount(), 3);
	// Slot 0 is the condition, slot 1 the true value.
	CGenericExprPart* call = *root->GetChildRef(1);
	ASSERT_EQ(call->GetChildCount(), 3);
	EXPECT_EQ(static_cast<CGenericExpr_IntLiteral*>(*call->GetChildRef(2))->m_nValue, 3);
	CGenericExprPart* neg = *root->GetChildRef(7); // any index past 1 is the false value
	EXPECT_EQ(neg->m_nKind, GENERIC_EXPR_UNARY);
	// A unary node hands out its one operand for index 5 too; the operand is x.y because member
	// access binds tighter than minus.
	EXPECT_EQ((*neg->GetChildRef(5))->m_nKind, GENERIC_EXPR_PROPERTY);
	// Replacing a child through its slot: the tree owns the new node and frees the old one.
	CGenericExprPart** slot = call->GetChildRef(0);
	delete *slot;
	*slot = new CGenericExpr_BoolLiteral(true);
	// GetParameter sees the new node, so the slot is the call's own storage and not a copy.
	EXPECT_EQ(static_cast<CGenericExpr_FunctionCall*>(call)->GetParameter(0)->m_nKind, GENERIC_EXPR_BOOL_LITERAL);
	CGenericExpr_FunctionCall noArgs("g");
	EXPECT_EQ(noArgs.GetChildCount(), 0);
	CGenericExpr_IntLiteral leaf(1);
	// A leaf has no slot at all, so callers must check for null before dereferencing.
	EXPECT_EQ(leaf.GetChildRef(0), nullptr);
}

TEST(GenericExprTree, UnescapeStringLiteral)
{
	// Triple-quoted cases lose the line break next to either delimiter, and \r\n inside becomes
	// \n. Text without quotes passes through, and a lone quote gives an empty string.
	struct Case
	{
		const char* literal;
		const char* text;
	} cases[] = {
		{"\"plain\"", "plain"},
		{"'a\\tb\\nc'", "a\tb\nc"},
		{"\"q\\\"q\"", "q\"q"},
		{"\"back\\\\slash\"", "back\\slash"},
		{"\"\"\"\nline1\r\nline2\n\"\"\"", "line1\nline2"},
		{"\"\"\"\nsay \\\"\"\"hi\n\"\"\"", "say \"\"\"hi"},
		{"noquotes", "noquotes"},
		{"\"", ""},
	};
	for (const Case& c : cases)
	{
		CBufferString out("junk");
		UnescapeStringLiteral(c.literal, out);
		EXPECT_STREQ(out.Get(), c.text) << c.literal;
	}
}
