#include <generic_expr/genericexprparser.h>
#include <gtest/gtest.h>

#include <pthread.h>
#include <string>

#include "generic_exprLexer.h"
#include "generic_exprParser.h"

#include <plinth0/strtools_parse.h>

namespace
{
// Prefix form built from each node's Describe text, children in parentheses.
std::string Dump(CGenericExprPart* node)
{
	if (!node)
		return "null";
	CBufferString d;
	node->Describe(d);
	std::string s = d.Get();
	if (node->GetChildCount() > 0)
	{
		s += "[";
		for (int i = 0; i < node->GetChildCount(); ++i)
		{
			if (i)
				s += ", ";
			s += Dump(*node->GetChildRef(i));
		}
		s += "]";
	}
	return s;
}

std::string ParseDump(const char* text, bool allowDollar = false)
{
	CGenericExprParser p;
	CBufferString err;
	if (!p.Parse(text, &err, allowDollar))
		return std::string("ERROR: ") + err.Get();
	return Dump(p.GetRoot());
}

std::string ParseError(const char* text, bool allowDollar = false)
{
	CGenericExprParser p;
	CBufferString err;
	EXPECT_FALSE(p.Parse(text, &err, allowDollar)) << text;
	EXPECT_EQ(p.GetRoot(), nullptr);
	EXPECT_EQ(p.GetVariableNames().GetNumStrings(), 0);
	EXPECT_EQ(p.GetFunctionNames().GetNumStrings(), 0);
	return err.Get();
}
} // namespace

TEST(GenericExprTokens, GeneratedNumbersMatchTheLanguageTable)
{
	struct Row
	{
		int generated;
		int expected;
		const char* name;
	} rows[] = {
		{OPEN_PAREN, 4, "OPEN_PAREN"}, {CLOSE_PAREN, 5, "CLOSE_PAREN"}, {ID, 6, "ID"}, {LITERAL_TRUE, 7, "LITERAL_TRUE"},
		{LITERAL_FALSE, 8, "LITERAL_FALSE"}, {POS_INTLITERAL, 9, "POS_INTLITERAL"},
		{POS_FLOATLITERAL, 10, "POS_FLOATLITERAL"}, {DOUBLE_QUOTED_STRING, 11, "DOUBLE_QUOTED_STRING"},
		{SINGLE_QUOTED_STRING, 12, "SINGLE_QUOTED_STRING"}, {NEGATIVE_TOK, 13, "NEGATIVE_TOK"},
		{DOUBLE_AND, 14, "DOUBLE_AND"}, {DOUBLE_OR, 15, "DOUBLE_OR"}, {COMMA, 16, "COMMA"}, {TOK_COLON, 17, "TOK_COLON"},
		{OPEN_BRACE, 18, "OPEN_BRACE"}, {CLOSE_BRACE, 19, "CLOSE_BRACE"}, {OPEN_BRACKET, 20, "OPEN_BRACKET"},
		{CLOSE_BRACKET, 21, "CLOSE_BRACKET"}, {SEMICOLON, 22, "SEMICOLON"}, {OP_EQUAL, 23, "OP_EQUAL"},
		{DIGIT, 24, "DIGIT"}, {ID_CHAR, 25, "ID_CHAR"}, {EXPONENT, 26, "EXPONENT"},
		{DOUBLE_QUOTE_CHAR, 27, "DOUBLE_QUOTE_CHAR"}, {STRING_CHAR, 28, "STRING_CHAR"},
		{SINGLE_QUOTE_CHAR, 29, "SINGLE_QUOTE_CHAR"}, {NEWLINE, 30, "NEWLINE"},
		{LINE_CONTINUATION, 31, "LINE_CONTINUATION"}, {ESCAPE_CHAR, 32, "ESCAPE_CHAR"},
		{BACKSLASH_CHAR, 33, "BACKSLASH_CHAR"}, {ESCAPE_CODE, 34, "ESCAPE_CODE"},
		{SINGLE_LINE_COMMENT, 35, "SINGLE_LINE_COMMENT"}, {ML_COMMENT, 36, "ML_COMMENT"}, {WS, 37, "WS"},
		{UNRECOGNIZED, 38, "UNRECOGNIZED"}, {T__39, 39, "'.'"}, {T__40, 40, "'!'"}, {T__41, 41, "'*'"},
		{T__42, 42, "'/'"}, {T__43, 43, "'%'"}, {T__44, 44, "'+'"}, {T__45, 45, "'<'"}, {T__46, 46, "'>'"},
		{T__47, 47, "'<='"}, {T__48, 48, "'>='"}, {T__49, 49, "'=='"}, {T__50, 50, "'!='"}, {T__51, 51, "'?'"},
	};
	// The exported constructors build a lexer and a parser whose recognizer carries the name table.
	static const char text[] = "1";
	pANTLR3_INPUT_STREAM input = antlr3StringStreamNew(reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>(text)),
		ANTLR3_ENC_8BIT, 1, reinterpret_cast<pANTLR3_UINT8>(const_cast<char*>("t")));
	ASSERT_NE(input, nullptr);
	pgeneric_exprLexer lexer = generic_exprLexerNew(input);
	ASSERT_NE(lexer, nullptr);
	pANTLR3_COMMON_TOKEN_STREAM tokens = antlr3CommonTokenStreamSourceNew(ANTLR3_SIZE_HINT, TOKENSOURCE(lexer));
	pgeneric_exprParser parser = generic_exprParserNew(tokens);
	ASSERT_NE(parser, nullptr);
	pANTLR3_UINT8* generic_exprParserTokenNames = parser->pParser->rec->state->tokenNames;
	ASSERT_NE(generic_exprParserTokenNames, nullptr);
	for (const Row& r : rows)
	{
		EXPECT_EQ(r.generated, r.expected) << r.name;
		EXPECT_STREQ(reinterpret_cast<const char*>(generic_exprParserTokenNames[r.expected]), r.name);
	}
	EXPECT_STREQ(reinterpret_cast<const char*>(generic_exprParserTokenNames[0]), "<invalid>");
	EXPECT_STREQ(reinterpret_cast<const char*>(generic_exprParserTokenNames[3]), "<UP>");
	parser->free(parser);
	tokens->free(tokens);
	lexer->free(lexer);
	input->close(input);
}

TEST(GenericExprParse, PrecedenceAndAssociativity)
{
	struct Case
	{
		const char* text;
		const char* tree;
	} cases[] = {
		{"8 - 2 - 1", "BinSub[BinSub[Int( 8 ), Int( 2 )], Int( 1 )]"},
		{"2 * 3 % 4", "BinMod[BinMul[Int( 2 ), Int( 3 )], Int( 4 )]"},
		{"a || b && c", "BinLogOr[Var( a ), BinLogAnd[Var( b ), Var( c )]]"},
		{"1 + 2 * 3", "BinAdd[Int( 1 ), BinMul[Int( 2 ), Int( 3 )]]"},
		{"(1 < 2) < 3", "BinLt[BinLt[Int( 1 ), Int( 2 )], Int( 3 )]"},
		{"a <= b == c >= d", "BinEq[BinLtE[Var( a ), Var( b )], BinGtE[Var( c ), Var( d )]]"},
		{"a != b", "BinNe[Var( a ), Var( b )]"},
		{"a > b", "BinGt[Var( a ), Var( b )]"},
		{"a / b", "BinDiv[Var( a ), Var( b )]"},
		{"a ? b : (c ? d : e)", "TernaryConditional[Var( a ), Var( b ), TernaryConditional[Var( c ), Var( d ), Var( e )]]"},
		{"-(-x)", "UnNegate[UnNegate[Var( x )]]"},
		{"!x && -y", "BinLogAnd[UnNot[Var( x )], UnNegate[Var( y )]]"},
		{"pos.x", "Prop( x )[Var( pos )]"},
		{"f(x).y", "Prop( y )[Func( f )[Var( x )]]"},
		{"-a.b", "UnNegate[Prop( b )[Var( a )]]"},
		{"f()", "Func( f )"},
		{"g(1, 'a', \"b\", true, false, 2.5)",
			"Func( g )[Int( 1 ), String( a ), String( b ), Bool( true ), Bool( false ), Float( 2.500000 )]"},
		{"trueX + falsey", "BinAdd[Var( trueX ), Var( falsey )]"},
		{"1 /* note */", "Int( 1 )"},
		{"1 // note\n", "Int( 1 )"},
		{" \t\r\n7\n", "Int( 7 )"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ParseDump(c.text), c.tree) << c.text;
}

TEST(GenericExprParse, NumberTokens)
{
	struct Case
	{
		const char* text;
		const char* tree;
	} cases[] = {
		{"0", "Int( 0 )"},
		{"42", "Int( 42 )"},
		{"017", "Int( 17 )"}, // Z_atoi reads decimal digits
		{"1'000", "Int( 1 )"},	// and stops at the apostrophe
		{".5", "Float( 0.500000 )"},
		{"5.", "Float( 5.000000 )"},
		{"5e3", "Float( 5000.000000 )"},
		{"5.e-2", "Float( 0.050000 )"},
		{"09.5", "Float( 9.500000 )"},
		{"1E+2", "Float( 100.000000 )"},
	};
	for (const Case& c : cases)
		EXPECT_EQ(ParseDump(c.text), c.tree) << c.text;
	// Hex is an integer token whatever Z_atoi makes of it.
	CGenericExprParser p;
	ASSERT_TRUE(p.Parse("0x1F", nullptr, false));
	EXPECT_EQ(p.GetRoot()->m_nKind, GENERIC_EXPR_INT_LITERAL);
	EXPECT_EQ(static_cast<CGenericExpr_IntLiteral*>(p.GetRoot())->m_nValue, Z_atoi("0x1F"));
}

TEST(GenericExprParse, StringTokens)
{
	struct Case
	{
		const char* text;
		const char* tree;
	} cases[] = {
		{"\"it's\"", "String( it's )"},
		{"'say \"hi\"'", "String( say \"hi\" )"},
		{"\"unterminated", "String( unterminated )"},
		{"\"a\\tb\"", "String( a\tb )"},
		{"\"a\\nb\"", "String( a\nb )"},
		{"\"q\\\"q\"", "String( q\"q )"},
		{"\"\\101\"", "String( 101 )"}, // octal escapes are tokens; the unescape keeps the digits
	};
	for (const Case& c : cases)
		EXPECT_EQ(ParseDump(c.text), c.tree) << c.text;

	CGenericExprParser p;
	ASSERT_TRUE(p.Parse("'x' + \"x\"", nullptr, false));
	auto* bin = static_cast<CGenericExpr_Binary*>(p.GetRoot());
	EXPECT_EQ(static_cast<CGenericExpr_StringLiteral*>(bin->m_pLeft)->m_nDoubleQuoted, 0);
	EXPECT_EQ(static_cast<CGenericExpr_StringLiteral*>(bin->m_pRight)->m_nDoubleQuoted, 1);
	EXPECT_FALSE(bin->m_pLeft->IsEqual(bin->m_pRight));
}

TEST(GenericExprParse, SyntaxErrorsFail)
{
	const char* bad[] = {"1 < 2 < 3", "a == b == c", "a ? b : c ? d : e", "--x", "!-x", "-!x", "a.b.c", "f(1,)",
		"'it''s'", "a = 1", "x[0]", "$", "&", "|", "a b", "{1}", "1;", "09", "019", "0x", "5e", "\"a\\q\"",
		"1 // note", "(1", "1)", "f(", "a.1",
		// a call that waits for its arguments while each of them fails and leaves its own nodes behind
		"f(a ? b, a ? b, 1)"};
	for (const char* text : bad)
	{
		CGenericExprParser p;
		CBufferString err;
		EXPECT_FALSE(p.Parse(text, &err, false)) << text;
		EXPECT_FALSE(err.IsEmpty()) << text;
		EXPECT_EQ(p.GetRoot(), nullptr) << text;
	}
}

TEST(GenericExprParse, ErrorMessages)
{
	EXPECT_EQ(ParseError(""), "No input data for 'expr'. (Empty buffer.)");
	EXPECT_EQ(ParseError(nullptr), "No input data for 'expr'. (Empty buffer.)");
	EXPECT_EQ(ParseError("   "), "Unexpected token '<EOF>' \nParser encountered 1 error(s)");
	EXPECT_EQ(ParseError("$time * 2"), "Disallowed variable name: $time");
	// The lexer drops the broken number, so the parser then meets the end of input as well.
	EXPECT_EQ(ParseError("5e"), "Early exit: Unexpected character \nUnexpected token '<EOF>' \nLexer encountered 1 error(s)");
	// A comment needs its line feed: the lexer meets the end of input inside it.
	EXPECT_EQ(ParseError("1 // note"), "Unexpected end of file\nLexer encountered 1 error(s)");
	// A backslash before a letter that is no escape stops the lexer at the backslash; what follows
	// is lexed again and the parser has its own complaint, the lexer's count wins the summary.
	const std::string badEscape = ParseError("\"a\\q\"");
	EXPECT_EQ(badEscape.rfind("Unexpected character '\\' (0x5C)\n", 0), 0u) << badEscape;
	EXPECT_EQ(badEscape.substr(badEscape.rfind('\n') + 1), "Lexer encountered 1 error(s)");

	// A lone character the lexer cannot place is an UNRECOGNIZED token the parser rejects.
	EXPECT_EQ(ParseError("&"), "Unexpected token '&' \nParser encountered 1 error(s)");
	EXPECT_EQ(ParseError("1 2"), "Unwanted token '2' (Expecting EOF)\nParser encountered 1 error(s)");
	EXPECT_EQ(ParseError("(1"), "Missing token (Expecting CLOSE_PAREN)\nParser encountered 1 error(s)");
	const std::string deep(GENERIC_EXPR_MAX_NESTING + 1, '(');
	const std::string tooDeep = ParseError((deep + "1" + std::string(deep.size(), ')')).c_str());
	EXPECT_NE(tooDeep.find("Expression nested more than 128 levels deep"), std::string::npos) << tooDeep;
}

TEST(GenericExprParse, DollarNamesAndNestingLimits)
{
	EXPECT_EQ(ParseDump("$time * 2", true), "BinMul[Var( $time ), Int( 2 )]");
	const std::string ok(GENERIC_EXPR_MAX_NESTING, '(');
	EXPECT_EQ(ParseDump((ok + "1" + std::string(ok.size(), ')')).c_str()), "Int( 1 )");
}

TEST(GenericExprParse, SymbolTablesShareIndicesForEqualNames)
{
	CGenericExprParser p;
	ASSERT_TRUE(p.Parse("a + b * a + f(a) + g(b) + f(1)", nullptr, false));
	EXPECT_EQ(p.GetVariableNames().GetNumStrings(), 2);
	EXPECT_EQ(p.GetFunctionNames().GetNumStrings(), 2);
	// Tree: ((((a + (b*a)) + f(a)) + g(b)) + f(1))
	auto* top = static_cast<CGenericExpr_Binary*>(p.GetRoot());
	auto* f1 = static_cast<CGenericExpr_FunctionCall*>(top->m_pRight);
	auto* l1 = static_cast<CGenericExpr_Binary*>(top->m_pLeft);
	auto* g = static_cast<CGenericExpr_FunctionCall*>(l1->m_pRight);
	auto* l2 = static_cast<CGenericExpr_Binary*>(l1->m_pLeft);
	auto* fa = static_cast<CGenericExpr_FunctionCall*>(l2->m_pRight);
	auto* l3 = static_cast<CGenericExpr_Binary*>(l2->m_pLeft);
	auto* a1 = static_cast<CGenericExpr_VariableReference*>(l3->m_pLeft);
	auto* mul = static_cast<CGenericExpr_Binary*>(l3->m_pRight);
	auto* b1 = static_cast<CGenericExpr_VariableReference*>(mul->m_pLeft);
	auto* a2 = static_cast<CGenericExpr_VariableReference*>(mul->m_pRight);
	EXPECT_EQ(a1->m_nSymbolIndex, a2->m_nSymbolIndex);
	EXPECT_NE(a1->m_nSymbolIndex, b1->m_nSymbolIndex);
	EXPECT_STREQ(p.GetVariableNames().String(CUtlSymbol(UtlSymId_t(a1->m_nSymbolIndex))), "a");
	EXPECT_EQ(f1->m_nSymbolIndex, fa->m_nSymbolIndex);
	EXPECT_NE(f1->m_nSymbolIndex, g->m_nSymbolIndex);
	EXPECT_STREQ(p.GetFunctionNames().String(CUtlSymbol(UtlSymId_t(g->m_nSymbolIndex))), "g");

	// A second parse starts from empty tables.
	ASSERT_TRUE(p.Parse("z", nullptr, false));
	EXPECT_EQ(p.GetVariableNames().GetNumStrings(), 1);
	EXPECT_EQ(p.GetFunctionNames().GetNumStrings(), 0);
	EXPECT_EQ(static_cast<CGenericExpr_VariableReference*>(p.GetRoot())->m_nSymbolIndex, 0);
}

namespace
{
// "1+1+...+1" (or another operator and leaf) with n operators: a left-deep tree n + 1 levels deep.
std::string Chain(int n, const char* leaf = "1", const char* op = "+")
{
	std::string s = leaf;
	for (int i = 0; i < n; ++i)
		s.append(op).append(leaf);
	return s;
}
} // namespace

TEST(GenericExprParse, TreesDeeperThanTheBoundAreRefused)
{
	// Each shape wraps a chain of n operators in one more level (or none); at the bound it parses,
	// one level deeper it fails with the depth message alone, whichever builder passes the bound.
	struct Shape
	{
		const char* name;
		std::string (*make)(int n);
		int extraLevels;
	} shapes[] = {
		{"chain", [](int n) { return Chain(n); }, 0},
		{"and chain", [](int n) { return Chain(n, "a", "&&"); }, 0},
		{"negated", [](int n) { return "-(" + Chain(n) + ")"; }, 1},
		{"not", [](int n) { return "!(" + Chain(n) + ")"; }, 1},
		{"argument", [](int n) { return "f(2, " + Chain(n) + ")"; }, 1},
		{"property", [](int n) { return "(" + Chain(n) + ").x"; }, 1},
		{"conditional", [](int n) { return "c ? 1 : (" + Chain(n) + ")"; }, 1},
	};
	const std::string tooDeep = "Expression tree deeper than " + std::to_string(GENERIC_EXPR_MAX_DEPTH) + " levels";
	for (const Shape& s : shapes)
	{
		const int atBound = GENERIC_EXPR_MAX_DEPTH - 1 - s.extraLevels;
		CGenericExprParser p;
		CBufferString err;
		EXPECT_TRUE(p.Parse(s.make(atBound).c_str(), &err, false)) << s.name << ": " << err.Get();
		EXPECT_NE(p.GetRoot(), nullptr) << s.name;
		EXPECT_EQ(ParseError(s.make(atBound + 1).c_str()), tooDeep) << s.name;
	}
	// A hostile chain far past the bound is refused with one message, not a crash in the recursive
	// walks of the tree (the name collection, and the destruction of what was built).
	EXPECT_EQ(ParseError(Chain(150000).c_str()), tooDeep);
	EXPECT_EQ(ParseError(("f(" + Chain(150000) + ", x)").c_str()), tooDeep);
}

TEST(GenericExprParse, NestingBoundHoldsThroughErrorRecovery)
{
	// Calls nested to the bound parse; one deeper fails with the nesting message.
	auto nestedCalls = [](int levels) {
		std::string s;
		for (int i = 0; i < levels; ++i)
			s += "f(";
		return s + "1" + std::string(size_t(levels), ')');
	};
	EXPECT_EQ(ParseDump(nestedCalls(GENERIC_EXPR_MAX_NESTING).c_str()).rfind("Func( f )[Func( f )[", 0), 0u);
	EXPECT_NE(ParseError(nestedCalls(GENERIC_EXPR_MAX_NESTING + 1).c_str()).find("Expression nested more than 128 levels deep"),
		std::string::npos);

	// Damaged texts whose error recovery resumes one level deeper each time: 'f(1,f(1,...' at the next comma,
	// 'a?(b a?(b ...' inside the conditional's branch after the identifier that no operator follows. The bound
	// must still hold there, or the recursion grows with the text. Each parse runs on a thread with a small
	// stack, which the bounded recursion fits many times over.
	struct Run_t
	{
		std::string text;
		std::string error;
		bool parsed = true;
	};
	auto repeat = [](const char* piece, int times) {
		std::string s;
		for (int i = 0; i < times; ++i)
			s += piece;
		return s;
	};
	for (const std::string& text : {repeat("f(1,", 2000), repeat("a?(b ", 2000), repeat("a?b:(c ", 2000)})
	{
		Run_t run;
		run.text = text;
		pthread_attr_t attr;
		ASSERT_EQ(pthread_attr_init(&attr), 0);
		ASSERT_EQ(pthread_attr_setstacksize(&attr, 512 * 1024), 0);
		pthread_t thread;
		ASSERT_EQ(pthread_create(
					  &thread, &attr,
					  [](void* arg) -> void* {
						  auto* r = static_cast<Run_t*>(arg);
						  CGenericExprParser p;
						  CBufferString err;
						  r->parsed = p.Parse(r->text.c_str(), &err, false);
						  r->error = err.Get();
						  return nullptr;
					  },
					  &run),
			0);
		ASSERT_EQ(pthread_join(thread, nullptr), 0);
		pthread_attr_destroy(&attr);
		const std::string head = text.substr(0, 12);
		EXPECT_FALSE(run.parsed) << head;
		EXPECT_NE(run.error.find("Expression nested more than 128 levels deep\n"), std::string::npos) << head << ": " << run.error;
		EXPECT_NE(run.error.find("\nParser encountered "), std::string::npos) << head;
	}
}
