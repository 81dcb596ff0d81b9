/*
 * Checks how KeyValues turns text into a tree. Table-driven cases load a text and compare the
 * Describe() form of the result, which shows names, values, nesting and top-level siblings in
 * order. Further tests cover reloading, unterminated and large input, conditions in brackets and
 * escape sequences. The first top-level pair that is kept becomes the loaded key itself, and later
 * ones are linked behind it as siblings. Conditions are answered by a callback, or by built-in
 * answers when none is given.
 */
#include "keyvalues_test_util.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using kvtest::CCapturedLog;
using kvtest::Describe;

namespace
{
struct ParseCase
{
	const char* m_pszLabel;
	// A std::string, so that a case can hold a NUL byte; its size is the length handed to the
	// loader.
	std::string m_Text;
	const char* m_pszExpected; // Describe() of the loaded tree
};

class KeyValuesSyntax : public ::testing::TestWithParam<ParseCase>
{
};

TEST_P(KeyValuesSyntax, ReadsIntoExpectedTree)
{
	const ParseCase& c = GetParam();
	CCapturedLog log;
	// This name must be gone after the load, replaced by the first name in the text.
	KeyValues kv("unnamed");
	ASSERT_TRUE(kv.LoadFromText("case.txt", c.m_Text.data(), static_cast<int>(c.m_Text.size()))) << log.All();
	EXPECT_EQ(Describe(&kv), c.m_pszExpected);
	// A text that loads must not cause warnings either.
	EXPECT_TRUE(log.m_Lines.empty()) << log.All();
}

// The NUL case needs its explicit length of 13, since a plain literal would be cut after "r { a".
// In the case "bare stops at quote and brace", tokens end at a quote or brace without any blank
// between them.
const ParseCase kSyntaxCases[] = {
    {"quoted", "\"root\" { \"a\" \"1\" \"b\" \"two words\" }", "root{a=1;b=two words;};"},
    {"bare", "root { a 1 b materials/x.zmt }", "root{a=1;b=materials/x.zmt;};"},
    {"bare stops at quote and brace", "root{a\"x\"b{c d}}", "root{a=x;b{c=d;};};"},
    {"byte order mark skipped", "\xEF\xBB\xBFroot { a b }", "root{a=b;};"},
    {"comment lines", "// head\nroot // after key\n{ // open\n a b // tail\n // c d\n}", "root{a=b;};"},
    {"comment ends a bare token", "root { a b//c\n}", "root{a=b;};"},
    {"comment inside quotes is text", "root { a \"x // y\" }", "root{a=x // y;};"},
    {"single slash is text", "root { a /x/y }", "root{a=/x/y;};"},
    {"crlf line ends", "root\r\n{\r\n\ta\tb\r\n}\r\n", "root{a=b;};"},
    {"quoted text spans lines", "root { a \"x\ny\" }", "root{a=x\ny;};"},
    {"empty strings", "\"\" { \"\" \"\" }", "{=;};"},
    {"empty block", "root { sub { } }", "root{sub{};};"},
    {"top-level value", "key value", "key=value;"},
    {"siblings follow the root", "a { x 1 } b 2 c { }", "a{x=1;};b=2;c{};"},
    {"duplicates kept in order", "r { k 1 K 2 k 3 }", "r{k=1;K=2;k=3;};"},
    {"include and base are keys", "#base \"base.txt\"\nr { #include \"inc.txt\" }",
     "#base=base.txt;r{#include=inc.txt;};"},
    {"bracket bare value", "r { color [1 0 0] next x }", "r{color=[1 0 0];next=x;};"},
    {"backslash plain without escapes", "r { path \"a\\b\\n\" }", "r{path=a\\b\\n;};"},
    {"quote ends string without escapes", "r { a \"x\\\" b c }", "r{a=x\\;b=c;};"},
    {"nul byte is white space", std::string("r { a\0b c d }", 13), "r{a=b;c=d;};"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyValuesSyntax, ::testing::ValuesIn(kSyntaxCases), kvtest::LabelName<ParseCase>);

TEST(KeyValuesLoad, RootTakesFirstNameAndKeepsValuesAsStrings)
{
	KeyValues kv("before");
	ASSERT_TRUE(kv.LoadFromBuffer("f", "Settings { Width 640 Scale 1.5 }"));
	EXPECT_STREQ(kv.GetName(), "Settings");
	// Loading doesn't guess types: 640 stays text and is converted when GetInt asks for it.
	// Lookups ignore case, as "width" and "SCALE" show.
	EXPECT_EQ(kv.GetDataType("Width"), KeyValues::TYPE_STRING);
	EXPECT_EQ(kv.GetInt("width"), 640);
	EXPECT_FLOAT_EQ(kv.GetFloat("SCALE"), 1.5f);
}

TEST(KeyValuesLoad, ReloadReplacesEarlierContent)
{
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromBuffer("f", "a { x 1 } b { y 2 }"));
	ASSERT_TRUE(kv.LoadFromBuffer("f", "c { z 3 }"));
	// The sibling "b" from the first load has to go too, not only the children of "a".
	EXPECT_EQ(Describe(&kv), "c{z=3;};");
}

TEST(KeyValuesLoad, TextNeedNotBeTerminated)
{
	const char text[] = {'r', ' ', '{', ' ', 'a', ' ', 'b', ' ', '}', 'X'}; // no zero byte
	KeyValues kv("k");
	// The length of 9 stops just after the brace. Were the 'X' read as well, it would be a key
	// without a value and the load would fail.
	ASSERT_TRUE(kv.LoadFromText("f", text, 9));
	EXPECT_EQ(Describe(&kv), "r{a=b;};");
}

TEST(KeyValuesLoad, ManySiblingsAndLongListsLoadAndFree)
{
	std::string text = "r {\n";
	// With 20000 children and 5000 top-level siblings, code that recursed once per sibling would
	// go thousands of calls deep, both here and when kv is destroyed at the end of the test.
	for (int i = 0; i < 20000; ++i)
		text += "k" + std::to_string(i) + " " + std::to_string(i) + "\n";
	text += "}\n";
	for (int i = 0; i < 5000; ++i)
		text += "s" + std::to_string(i) + " v\n";
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromText("f", text.data(), static_cast<int>(text.size())));
	EXPECT_EQ(kv.GetInt("k19999"), 19999);
	int siblings = 0;
	for (KeyValues* s = kv.GetNextKey(); s; s = s->GetNextKey())
		++siblings;
	EXPECT_EQ(siblings, 5000);
}

// Names long enough to leave the inline storage, mixed with short ones.
TEST(KeyValuesLoad, LongNamesAndValues)
{
	const std::string longName(300, 'n');
	const std::string longValue(1000, 'v');
	const std::string text = "r { " + longName + " " + longValue + " s \"" + longValue + "\" }";
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromText("f", text.data(), static_cast<int>(text.size())));
	EXPECT_EQ(kv.GetString(longName.c_str()), longValue);
	EXPECT_EQ(kv.GetString("s"), longValue);
}

// ---- conditional blocks ----

struct ConditionCase
{
	const char* m_pszCondition;
	bool m_bExpected;
};

// The callback receives nothing but the symbol, so it records its calls in this shared list. Each
// use of AnswerXAndY appends to it, so a test that compares the list must clear it first.
std::vector<std::string> g_AskedSymbols;

bool AnswerXAndY(const char* symbol)
{
	g_AskedSymbols.push_back(symbol);
	return std::string(symbol) == "$X" || std::string(symbol) == "$Y";
}

// GoogleTest finds this overload by argument type and uses it to print the parameter.
void PrintTo(const ConditionCase& c, std::ostream* os)
{
	*os << "[" << c.m_pszCondition << "]";
}

class KeyValuesCondition : public ::testing::TestWithParam<ConditionCase>
{
};

// With $X and $Y true and $Z false, each expression is worked out by hand (&& binds tighter than ||).
TEST_P(KeyValuesCondition, ValueAndBlockKeptOnlyWhenTrue)
{
	const ConditionCase& c = GetParam();
	// A value's condition follows the value, while a block's stands between its name and the
	// brace. For "$Z" the text is "r { v 1 [$Z] b [$Z] { x 1 } after 2 }", and only "after" is
	// left.
	const std::string text =
	    std::string("r { v 1 [") + c.m_pszCondition + "] b [" + c.m_pszCondition + "] { x 1 } after 2 }";
	CCapturedLog log;
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromText("f", text.data(), static_cast<int>(text.size()), &AnswerXAndY)) << log.All();
	EXPECT_EQ(kv.FindKey("v") != nullptr, c.m_bExpected) << c.m_pszCondition;
	EXPECT_EQ(kv.FindKey("b/x") != nullptr, c.m_bExpected) << c.m_pszCondition;
	// Proves that reading picks up at the right place after a dropped value or block.
	EXPECT_EQ(kv.GetInt("after"), 2);
}

// The rows "$Z && $X || $Y" and "$X || $Y && $Z" tell the precedence apart: grouped the other way,
// as Z && (X || Y) and (X || Y) && Z, both would be false.
const ConditionCase kConditionCases[] = {
    {"$X", true},
    {"$Z", false},
    {"!$X", false},
    {"!$Z", true},
    {"$X && $Y", true},
    {"$X && $Z", false},
    {"$Z || $X", true},
    {"$Z || $Z", false},
    {"$X || $Z", true},
    {"$Z && $X || $Y", true},  // (Z && X) || Y
    {"$X || $Y && $Z", true},  // X || (Y && Z)
    {"$Z || $Y && $Z", false}, // Z || (Y && Z)
    {"!$Z && !$Z", true},
    {" $X&&$Y ", true},
    {"! $X", false},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyValuesCondition, ::testing::ValuesIn(kConditionCases));

TEST(KeyValuesConditionCallback, ReceivesSymbolsWithDollarInFileOrder)
{
	g_AskedSymbols.clear();
	KeyValues kv("k");
	ASSERT_TRUE(
	    kv.LoadFromBuffer("f", "r { a 1 [$First || !$Second] b [$Third] { } }", nullptr, nullptr, &AnswerXAndY));
	// The callback says false to $First, so $Second is still needed to decide the || and has to be
	// asked next.
	const std::vector<std::string> expected = {"$First", "$Second", "$Third"};
	EXPECT_EQ(g_AskedSymbols, expected);
}

TEST(KeyValuesConditionCallback, DefaultAnswersWindowsSymbolsTrue)
{
	KeyValues kv("k");
	// No callback is passed here. "$win" shows that case is ignored, and "$WINDOWSX" that the
	// whole name must match, not just its beginning.
	ASSERT_TRUE(kv.LoadFromBuffer("f", "r { a 1 [$WINDOWS] b 1 [$win] c 1 [$Win32] d 1 [$pc] e 1 [$X360] f 1 [$LINUX] "
	                                   "g 1 [$OSX] h 1 [!$POSIX] i 1 [$WINDOWSX] }"));
	EXPECT_EQ(Describe(&kv), "r{a=1;b=1;c=1;d=1;h=1;};");
}

TEST(KeyValuesConditionCallback, DroppedBlockMayHoldNestedBlocksAndConditions)
{
	KeyValues kv("k");
	// $WIN would be true by default, but "deep" goes with the block around it.
	ASSERT_TRUE(kv.LoadFromBuffer("f", "r { gone [$LINUX] { inner { deep [$WIN] { x 1 } } y 2 } kept 1 }"));
	EXPECT_EQ(Describe(&kv), "r{kept=1;};");
}

TEST(KeyValuesConditionCallback, FalseFirstTopLevelPairLeavesNextAsRoot)
{
	KeyValues kv("k");
	// The dropped pair doesn't use up the root: kv itself becomes "real", and "tail" its next
	// sibling.
	ASSERT_TRUE(kv.LoadFromBuffer("f", "skip [$LINUX] { a 1 } real { b 2 } tail 3"));
	EXPECT_EQ(Describe(&kv), "real{b=2;};tail=3;");
}

TEST(KeyValuesConditionCallback, BracketNotStartingWithSymbolIsAValue)
{
	KeyValues kv("k");
	// Blanks after the bracket don't matter; the first other character decides. A '$' makes it a
	// condition, anything else a value that keeps its inner blanks.
	ASSERT_TRUE(kv.LoadFromBuffer("f", "r { a [ 1 2 ] b x [ $WIN ] }"));
	EXPECT_EQ(Describe(&kv), "r{a=[ 1 2 ];b=x;};");
}

// ---- escapes ----

TEST(KeyValuesEscapes, DecodedOnlyWhenEnabled)
{
	const char* text = "r { a \"tab\\there\" b \"q\\\"uote\" c \"back\\\\slash\" d \"nl\\nx\" e \"other\\qx\" }";
	KeyValues on("k");
	// Must be set before loading, because escapes are decoded while the text is read.
	on.UsesEscapeSequences(true);
	ASSERT_TRUE(on.LoadFromBuffer("f", text));
	EXPECT_STREQ(on.GetString("a"), "tab\there");
	EXPECT_STREQ(on.GetString("b"), "q\"uote");
	EXPECT_STREQ(on.GetString("c"), "back\\slash");
	EXPECT_STREQ(on.GetString("d"), "nl\nx");
	// An unknown escape keeps both its backslash and its letter.
	EXPECT_STREQ(on.GetString("e"), "other\\qx");

	KeyValues off("k");
	// The "b" entry is left out because without escapes its string would already end at the quote
	// after the backslash.
	ASSERT_TRUE(off.LoadFromBuffer("f", "r { a \"tab\\there\" c \"back\\\\slash\" e \"other\\qx\" }"));
	EXPECT_STREQ(off.GetString("a"), "tab\\there");
	EXPECT_STREQ(off.GetString("c"), "back\\\\slash");
	EXPECT_STREQ(off.GetString("e"), "other\\qx");
}

TEST(KeyValuesEscapes, EscapedNamesAndBothTokensOfAPair)
{
	KeyValues kv("k");
	kv.UsesEscapeSequences(true);
	ASSERT_TRUE(kv.LoadFromBuffer("f", "r { \"k\\\"1\" \"v\\\"1\" }"));
	ASSERT_NE(kv.GetFirstSubKey(), nullptr);
	EXPECT_STREQ(kv.GetFirstSubKey()->GetName(), "k\"1");
	EXPECT_STREQ(kv.GetFirstSubKey()->GetString(), "v\"1");
	// The child was made by the loader and takes the setting over from the key that was loaded
	// into.
	EXPECT_TRUE(kv.GetFirstSubKey()->HasEscapeSequences());
}
} // namespace
