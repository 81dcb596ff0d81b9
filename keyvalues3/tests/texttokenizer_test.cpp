// Text tokenizer: splitting rules, strings and comments, options and rewinding, look-ahead helpers, positions,
// unquoting and the nan/inf words.
#include <keyvalues3/texttokenizer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<std::string> Tokens(CTextTokenizer& t)
{
	std::vector<std::string> out;
	TextToken token;
	while (t.NextToken(&token))
		out.emplace_back(token.m_pStart, size_t(token.m_pEnd - token.m_pStart));
	return out;
}

std::vector<std::string> Tokens(const std::string& text)
{
	CTextTokenizer t(text.data(), int(text.size()) + 1, "test");
	return Tokens(t);
}

using Strings = std::vector<std::string>;

std::string Unquote(const std::string& range, bool escapes = true)
{
	CBufferString out;
	UnquoteTokenText(range.data(), range.data() + range.size(), escapes, out);
	return std::string(out.Get(), size_t(out.Length()));
}
} // namespace

TEST(TextTokenizer, DefaultRulesSplitOnBlanksOnly)
{
	struct Case_t
	{
		const char* m_pszText;
		Strings m_Expected;
	};
	const Case_t cases[] = {
		{"a=b {x}", {"a=b", "{x}"}},
		{"  \t\r\n ", {}},
		{"", {}},
		{"one\ttwo\r\nthree", {"one", "two", "three"}},
		// Quotes end words; a quote after a backslash does not.
		{"ab\"cd\"ef", {"ab", "\"cd\"", "ef"}},
		{"a\\\"b", {"a\\\"b"}},
		// Bytes from 0x80 up and control characters are single-character tokens.
		{"ab\xC3" "cd", {"ab", "\xC3", "cd"}},
		{"a\x01" "b", {"a", "\x01", "b"}},
		// Vertical tab and form feed are skipped as blanks though they are no break characters.
		{"a\vb\fc", {"a", "b", "c"}},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(Tokens(c.m_pszText), c.m_Expected) << c.m_pszText;
}

TEST(TextTokenizer, BreakSetMakesSingleCharacterTokens)
{
	CTextTokenizer t("a=b {x}", "test");
	t.SetBreakSet(" \t\n\r{}=");
	EXPECT_EQ(Tokens(t), (Strings{"a", "=", "b", "{", "x", "}"}));

	CTextTokenizer single("k:v", "test");
	single.SetBreakChar(':', true);
	EXPECT_EQ(Tokens(single), (Strings{"k", ":", "v"}));
}

TEST(TextTokenizer, QuotedStrings)
{
	// Unterminated: runs to the end of the text, no error.
	{
		CTextTokenizer t("\"abc", "test");
		EXPECT_EQ(Tokens(t), (Strings{"\"abc"}));
		EXPECT_EQ(t.GetErrorCount(), 0);
	}
	// Spanning a line break: one token, one error at the position after the newline, once per string.
	{
		const char* text = "\"ab\ncd\nef\" g";
		CTextTokenizer t(text, "test");
		EXPECT_EQ(Tokens(t), (Strings{"\"ab\ncd\nef\"", "g"}));
		ASSERT_EQ(t.GetErrorCount(), 1);
		EXPECT_STREQ(t.GetError(0).m_Message.Get(), "Newline in string literal");
		EXPECT_EQ(t.GetError(0).m_pPosition, text + 4);
	}
	// A backslash continues the line (also before CR LF): no error.
	for (const char* text : {"\"ab\\\ncd\"", "\"ab\\\r\ncd\""})
	{
		CTextTokenizer t(text, "test");
		EXPECT_EQ(Tokens(t), (Strings{text}));
		EXPECT_EQ(t.GetErrorCount(), 0) << text;
	}
	// Escapes: an escaped quote does not close; an escaped backslash escapes nothing.
	EXPECT_EQ(Tokens("\"a\\\"b\" c"), (Strings{"\"a\\\"b\"", "c"}));
	EXPECT_EQ(Tokens("\"a\\\\\" c"), (Strings{"\"a\\\\\"", "c"}));
	// Apostrophes quote too; the other quote character is plain inside.
	EXPECT_EQ(Tokens("'it\"s' x"), (Strings{"'it\"s'", "x"}));
	// Without escapes the backslash is plain and the quote closes.
	{
		CTextTokenizer t("\"a\\\" b\"", "test");
		t.SetBackslashEscapes(false);
		EXPECT_EQ(Tokens(t), (Strings{"\"a\\\"", "b", "\""}));
	}
	// A zero byte ends the string and is part of it.
	{
		const char text[] = "\"ab\0cd\" e";
		CTextTokenizer t;
		t.SetText(text, int(sizeof(text) - 1), "test");
		TextToken token;
		ASSERT_TRUE(t.NextToken(&token));
		EXPECT_EQ(token.m_pStart, text);
		EXPECT_EQ(token.m_pEnd, text + 4);
	}
}

TEST(TextTokenizer, QuotesOffMakeQuotesSingleTokens)
{
	CTextTokenizer t("1'000 \"a\"", "test");
	t.SetQuotedStrings(false);
	EXPECT_EQ(Tokens(t), (Strings{"1", "'", "000", "\"", "a", "\""}));
}

TEST(TextTokenizer, ApostropheDigitSeparators)
{
	struct Case_t
	{
		const char* m_pszText;
		Strings m_Expected;
	};
	const Case_t cases[] = {
		{"1'000", {"1'000"}},
		{"0xFF'ff", {"0xFF'ff"}},
		// After a non-hex character the apostrophe still ends the word.
		{"xyz'q'", {"xyz", "'q'"}},
	};
	for (const Case_t& c : cases)
	{
		CTextTokenizer t(c.m_pszText, "test");
		t.SetApostropheDigitSeparators(true);
		EXPECT_EQ(Tokens(t), c.m_Expected) << c.m_pszText;
	}
}

TEST(TextTokenizer, TripleQuotedStrings)
{
	struct Case_t
	{
		const char* m_pszText;
		Strings m_Expected;
	};
	const Case_t cases[] = {
		{"\"\"\"\nhello\n\"\"\" next", {"\"\"\"\nhello\n\"\"\"", "next"}},
		{"\"\"\"\r\nhello\r\n\"\"\" next", {"\"\"\"\r\nhello\r\n\"\"\"", "next"}},
		{"\"\"\"\n\"\"\"x", {"\"\"\"\n\"\"\"", "x"}},
		// A backslash before the newline keeps the string open.
		{"\"\"\"\na\\\n\"\"\"\nb\n\"\"\" z", {"\"\"\"\na\\\n\"\"\"\nb\n\"\"\"", "z"}},
		// Unterminated: to the end of the text.
		{"\"\"\"\nopen\n\"\" x", {"\"\"\"\nopen\n\"\" x"}},
		// Three quotes without a newline are an empty string and a string.
		{"\"\"\"a\"", {"\"\"", "\"a\""}},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(Tokens(c.m_pszText), c.m_Expected) << c.m_pszText;
}

TEST(TextTokenizer, RawStrings)
{
	struct Case_t
	{
		const char* m_pszText;
		bool m_bRaw;
		Strings m_Expected;
	};
	const Case_t cases[] = {
		{"R\"xy(a)\"b)xy\" tail", true, {"R\"xy(a)\"b)xy\"", "tail"}},
		{"R\"(in \"quotes\")\" t", true, {"R\"(in \"quotes\")\"", "t"}},
		{"R\"xy(never closed)x\"", true, {"R\"xy(never closed)x\""}},
		{"R\"no paren", true, {"R\"no paren"}},
		{"R\"x\" y", false, {"R", "\"x\"", "y"}},
		{"Rx y", true, {"Rx", "y"}},
	};
	for (const Case_t& c : cases)
	{
		CTextTokenizer t(c.m_pszText, "test");
		t.SetRawStrings(c.m_bRaw);
		EXPECT_EQ(Tokens(t), c.m_Expected) << c.m_pszText;
	}
}

TEST(TextTokenizer, Comments)
{
	struct Case_t
	{
		const char* m_pszText;
		Strings m_Expected;
	};
	const Case_t cases[] = {
		{"a /* c */ b", {"a", "b"}},
		// A slash does not end a word.
		{"a/**/b", {"a/**/b"}},
		{"a /**/b", {"a", "b"}},
		{"a // c\nb", {"a", "b"}},
		{"a // c", {"a"}},
		// A backslash at the end of a line comment continues it, also before CR LF.
		{"// c \\\nstill\nb", {"b"}},
		{"// c \\\r\nstill\r\nb", {"b"}},
		// Fewer than four characters left: no block comment.
		{"/*x", {"/*x"}},
		{"/*", {"/*"}},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(Tokens(c.m_pszText), c.m_Expected) << c.m_pszText;

	CTextTokenizer off("a // b", "test");
	off.SetComments(false);
	EXPECT_EQ(Tokens(off), (Strings{"a", "//", "b"}));
}

TEST(TextTokenizer, UnterminatedBlockCommentIsAnErrorAtTheEnd)
{
	const char* text = "a /* never";
	CTextTokenizer t(text, "test");
	EXPECT_EQ(Tokens(t), (Strings{"a"}));
	ASSERT_EQ(t.GetErrorCount(), 1);
	EXPECT_STREQ(t.GetError(0).m_Message.Get(), "No closing */ before end of file");
	EXPECT_EQ(t.GetError(0).m_pPosition, text + std::strlen(text));
}

TEST(TextTokenizer, ZeroByteEndsTheText)
{
	const char text[] = "ab \0 cd";
	CTextTokenizer bounded(text, int(sizeof(text) - 1), "test");
	EXPECT_EQ(Tokens(bounded), (Strings{"ab"}));
	CTextTokenizer t;
	t.SetText(text, int(sizeof(text) - 1), "test");
	EXPECT_EQ(Tokens(t), (Strings{"ab"}));
	EXPECT_FALSE(t.HasMoreTokens());
}

TEST(TextTokenizer, BlankAndControlOptions)
{
	CTextTokenizer blanks("a b", "test");
	blanks.SetSkipWhitespace(false);
	EXPECT_EQ(Tokens(blanks), (Strings{"a", " ", "b"}));

	CTextTokenizer controls("ab\xC3" "cd\x01" "e f", "test");
	controls.SetControlCharsAreTokens(false);
	EXPECT_EQ(Tokens(controls), (Strings{"ab\xC3" "cd\x01" "e", "f"}));
}

TEST(TextTokenizer, OptionChangesRescanTheLookAhead)
{
	CTextTokenizer t("x a=b c", "test");
	TextToken token;
	ASSERT_TRUE(t.NextToken(&token));
	EXPECT_TRUE(token.Equals("x", true));
	ASSERT_TRUE(t.PeekToken(1, &token));
	EXPECT_TRUE(token.Equals("c", true));
	t.SetBreakChar('=', true);
	EXPECT_EQ(Tokens(t), (Strings{"a", "=", "b", "c"}));

	// Nothing consumed yet: the rescan starts at the text start.
	CTextTokenizer fresh("p=q", "test");
	ASSERT_TRUE(fresh.PeekToken(0, &token));
	EXPECT_TRUE(token.Equals("p=q", true));
	fresh.SetBreakSet("=");
	EXPECT_EQ(Tokens(fresh), (Strings{"p", "=", "q"}));
}

TEST(TextTokenizer, LookAheadAndOrdinals)
{
	CTextTokenizer t("a b c d e f g h i j k", "test");
	TextToken token;
	// Deeper than the inline queue.
	ASSERT_TRUE(t.PeekToken(9, &token));
	EXPECT_TRUE(token.Equals("j", true));
	EXPECT_EQ(token.m_nOrdinal, 9);
	EXPECT_FALSE(t.PeekToken(11, &token));
	EXPECT_TRUE(t.PeekTokenEquals(2, "C", false));
	EXPECT_FALSE(t.PeekTokenEquals(2, "C", true));
	ASSERT_TRUE(t.NextToken(&token));
	EXPECT_TRUE(token.Equals("a", true));
	EXPECT_EQ(token.m_nOrdinal, 0);
	EXPECT_TRUE(t.GetLastConsumedToken().Equals("a", true));
	EXPECT_FALSE(t.ConsumeToken("c", true));
	EXPECT_TRUE(t.ConsumeToken("B", false));
	ASSERT_TRUE(t.NextToken(&token));
	EXPECT_EQ(token.m_nOrdinal, 2);
	EXPECT_TRUE(token.Equals("c", true));
	EXPECT_EQ(t.GetTokenCount(), 11);
	EXPECT_EQ(Tokens(t).size(), 8u);
	EXPECT_FALSE(t.NextToken(&token));
	EXPECT_FALSE(t.HasMoreTokens());
}

// Reading from a deep look-ahead, interleaved with peeks, owned texts and a rescan: every token keeps its text,
// ordinal and place, however much of the queue has been consumed.
TEST(TextTokenizer, DeepLookAheadReadsInOrder)
{
	std::string text;
	for (int i = 0; i < 40; ++i)
		text += "w" + std::to_string(i) + (i == 30 ? ",x " : " ");
	CTextTokenizer t(text.c_str(), "test");
	TextToken token;
	ASSERT_TRUE(t.PeekToken(35, &token));
	EXPECT_TRUE(token.Equals("w35", true));
	for (int i = 0; i < 25; ++i)
	{
		ASSERT_TRUE(t.PeekToken(3, &token)) << i;
		EXPECT_STREQ(token.GetText(), ("w" + std::to_string(i + 3)).c_str());
		ASSERT_TRUE(t.NextToken(&token)) << i;
		EXPECT_STREQ(token.GetText(), ("w" + std::to_string(i)).c_str());
		EXPECT_EQ(token.m_nOrdinal, i);
		EXPECT_TRUE(t.GetLastConsumedToken().Equals(token.GetText(), true));
	}
	EXPECT_TRUE(t.PeekTokenEquals(0, "w25", true));
	EXPECT_EQ(t.GetNextTokenStart(), text.c_str() + text.find("w25"));
	// A rule change drops the look-ahead and reads on from the last token consumed.
	t.SetBreakChar(',', true);
	Strings rest = Tokens(t);
	ASSERT_EQ(rest.size(), 17u);
	EXPECT_EQ(rest[0], "w25");
	EXPECT_EQ(rest[5], "w30");
	EXPECT_EQ(rest[6], ",");
	EXPECT_EQ(rest[7], "x");
	EXPECT_EQ(rest[16], "w39");
}

TEST(TextTokenizer, Identifiers)
{
	struct Case_t
	{
		const char* m_pszText;
		bool m_bIdentifier;
	};
	const Case_t cases[] = {
		{"abc_1", true}, {"a.b:c", true}, {"_", true}, {"1abc", false}, {"-x", false}, {"\"q\"", false}, {"a-b", false},
	};
	for (const Case_t& c : cases)
	{
		CTextTokenizer t(c.m_pszText, "test");
		EXPECT_EQ(t.PeekIsIdentifier(0), c.m_bIdentifier) << c.m_pszText;
		TextToken token;
		EXPECT_EQ(t.NextIdentifier(&token), c.m_bIdentifier) << c.m_pszText;
		// Only an identifier is consumed.
		EXPECT_EQ(t.HasMoreTokens(), !c.m_bIdentifier) << c.m_pszText;
	}
}

TEST(TextTokenizer, SkipToToken)
{
	const char* text = "a b ; c";
	CTextTokenizer t(text, "test");
	TextToken skipped;
	ASSERT_TRUE(t.SkipToToken(";", true, &skipped));
	EXPECT_EQ(skipped.m_pStart, text);
	EXPECT_EQ(skipped.m_pEnd, text + 4);
	EXPECT_EQ(skipped.m_nOrdinal, -1);
	TextToken token;
	ASSERT_TRUE(t.NextToken(&token));
	EXPECT_TRUE(token.Equals("c", true));

	CTextTokenizer missing("a b", "test");
	EXPECT_FALSE(missing.SkipToToken(";", true, &skipped));
	EXPECT_FALSE(missing.HasMoreTokens());
}

TEST(TextTokenizer, SkipBalanced)
{
	const char* text = " { a { b } c } d";
	CTextTokenizer t(text, "test");
	TextToken range;
	ASSERT_EQ(t.SkipBalanced("{", "}", &range), 1);
	EXPECT_EQ(range.m_pLeadingStart, text);
	EXPECT_EQ(range.m_pStart, text + 1);
	EXPECT_EQ(range.m_pEnd, text + 15); // the start of d
	EXPECT_EQ(range.m_nOrdinal, -1);
	EXPECT_TRUE(t.ConsumeToken("d", true));

	// Closing token last: the range ends at the end of the text.
	const char* last = "BEGIN x END";
	CTextTokenizer words(last, "test");
	ASSERT_EQ(words.SkipBalanced("begin", "end", &range), 1);
	EXPECT_EQ(range.m_pEnd, last + std::strlen(last));

	CTextTokenizer open("{ a { b }", "test");
	EXPECT_EQ(open.SkipBalanced("{", "}", &range), 2);
	EXPECT_FALSE(open.HasMoreTokens());

	CTextTokenizer other("x { }", "test");
	EXPECT_EQ(other.SkipBalanced("{", "}", &range), 0);
	EXPECT_TRUE(other.PeekTokenEquals(0, "x", true));
}

TEST(TextTokenizer, LineAndColumn)
{
	const char* text = "ab\ncd\n\nef";
	CTextTokenizer t(text, "test");
	struct Case_t
	{
		int m_nOffset;
		int m_nLine;
		int m_nColumn;
	};
	// Visited forwards and backwards, within a line and across lines, so the cached position moves every way.
	const Case_t cases[] = {{0, 1, 1}, {3, 2, 1}, {4, 2, 2}, {7, 4, 1}, {9, 4, 3}, {8, 4, 2}, {1, 1, 2},
		{6, 3, 1}, {5, 2, 3}, {4, 2, 2}, {2, 1, 3}, {9, 4, 3}};
	for (const Case_t& c : cases)
	{
		const TextLineColumn_t lc = t.GetLineColumn(text + c.m_nOffset);
		EXPECT_EQ(lc.m_nLine, c.m_nLine) << c.m_nOffset;
		EXPECT_EQ(lc.m_nColumn, c.m_nColumn) << c.m_nOffset;
	}
	const char other[] = "x";
	EXPECT_EQ(t.GetLineColumn(other).m_nLine, 0);
	EXPECT_EQ(t.GetLineColumn(nullptr).m_nColumn, 0);

	EXPECT_TRUE(t.ConsumeToken("ab", true));
	const TextLineColumn_t next = t.GetNextTokenLineColumn();
	EXPECT_EQ(next.m_nLine, 2);
	EXPECT_EQ(next.m_nColumn, 1);
}

TEST(TextTokenizer, NextTokenPositions)
{
	const char* text = "a  /*c*/ b";
	CTextTokenizer t(text, "test");
	EXPECT_EQ(t.GetNextTokenLeadingStart(), text);
	EXPECT_TRUE(t.ConsumeToken("a", true));
	EXPECT_EQ(t.GetNextTokenLeadingStart(), text + 1);
	EXPECT_EQ(t.GetNextTokenStart(), text + 9);
	EXPECT_TRUE(t.ConsumeToken("b", true));
	EXPECT_EQ(t.GetNextTokenStart(), text + 10);
	EXPECT_EQ(t.GetNextTokenLeadingStart(), text + 10);
}

TEST(TextTokenizer, IsBreakOnly)
{
	CTextTokenizer t("{ }", "test");
	t.SetBreakSet("{}");
	TextToken token;
	ASSERT_TRUE(t.NextToken(&token));
	EXPECT_TRUE(t.IsBreakOnly(token));
	const char* text = " \t\xC3x";
	token.SetRange(text, text, text + 3, -1);
	EXPECT_TRUE(t.IsBreakOnly(token));
	token.SetRange(text, text, text + 4, -1);
	EXPECT_FALSE(t.IsBreakOnly(token));
}

TEST(TextToken, TextAndOwnedCopies)
{
	const char* text = "hello world";
	TextToken token;
	EXPECT_EQ(token.GetText(), nullptr);
	EXPECT_EQ(token.m_nOrdinal, -1);
	token.SetRange(text, text + 6, text + 11, 3);
	const char* owned = token.GetText();
	ASSERT_NE(owned, nullptr);
	EXPECT_STREQ(owned, "world");
	EXPECT_EQ(token.GetText(), owned);

	// A copy takes the range and ordinal but makes its own text.
	TextToken copy(token);
	EXPECT_EQ(copy.m_pStart, token.m_pStart);
	EXPECT_EQ(copy.m_nOrdinal, 3);
	EXPECT_NE(copy.GetText(), owned);
	EXPECT_STREQ(copy.GetText(), "world");

	// Re-ranging drops the stale copy.
	token.SetRange(text, text, text + 5, 4);
	EXPECT_STREQ(token.GetText(), "hello");
	copy = token;
	EXPECT_STREQ(copy.GetText(), "hello");

	TextToken moved(std::move(copy));
	EXPECT_STREQ(moved.GetText(), "hello");

	CBufferString raw;
	moved.CopyRawText(raw);
	EXPECT_STREQ(raw.Get(), "hello");

	token.SetRange(text, text + 2, text + 2, 0);
	EXPECT_EQ(token.GetText(), nullptr);
}

TEST(TextToken, Classification)
{
	struct Case_t
	{
		const char* m_pszText;
		bool m_bQuoted;
		bool m_bNumber;
		bool m_bInteger;
	};
	const Case_t cases[] = {
		{"\"a\"", true, false, false},
		{"\"\"", true, false, false},
		{"\"", false, false, false},
		{"'a'", false, false, false},
		{"123", false, true, true},
		{"-12", false, true, true},
		{"+", false, true, true},
		{"1.5e-3", false, true, false},
		{"--e.", false, true, false},
		{"1-2", false, true, false},
		{"12a", false, false, false},
		{"", false, false, false},
	};
	for (const Case_t& c : cases)
	{
		TextToken token;
		token.SetRange(c.m_pszText, c.m_pszText, c.m_pszText + std::strlen(c.m_pszText), 0);
		EXPECT_EQ(token.IsQuoted(), c.m_bQuoted) << c.m_pszText;
		EXPECT_EQ(token.IsNumber(), c.m_bNumber) << c.m_pszText;
		EXPECT_EQ(token.IsInteger(), c.m_bInteger) << c.m_pszText;
	}
	TextToken token;
	const char* word = "Name";
	token.SetRange(word, word, word + 4, 0);
	EXPECT_TRUE(token.Equals("NAME", false));
	EXPECT_FALSE(token.Equals("NAME", true));
	EXPECT_FALSE(token.Equals("Nam", false));
	EXPECT_FALSE(token.Equals(nullptr, false));
}

TEST(TextToken, Unquote)
{
	struct Case_t
	{
		std::string m_Range;
		bool m_bEscapes;
		std::string m_Expected;
	};
	const Case_t cases[] = {
		{"\"a\\tb\"", true, "a\tb"},
		{"'x'", true, "x"},
		{"\"a\\nb\\\\c\\\"d\\qe\"", true, "a\nb\\c\"dqe"},
		{"\"a\\tb\"", false, "a\\tb"},
		// Quotes only first or last are dropped, matching or not.
		{"\"mixed'", true, "mixed"},
		{"in\"side", true, "in\"side"},
		{"\"", true, ""},
		{"plain", true, "plain"},
		// Triple-quoted: framing newlines dropped, CR LF -> LF, \""" -> """, no other escapes.
		{"\"\"\"\nline1\r\nline2\n\"\"\"", true, "line1\nline2"},
		{"\"\"\"\nsay \\\"\"\" and \\t\n\"\"\"", true, "say \"\"\" and \\t"},
		{"\"\"\"\n\"\"\"", true, ""},
		{"\"\"\"\"\"\"", true, ""},
	};
	for (const Case_t& c : cases)
		EXPECT_EQ(Unquote(c.m_Range, c.m_bEscapes), c.m_Expected) << c.m_Range;

	// Zero-terminated form.
	CBufferString out;
	UnquoteTokenText("\"zt\"", nullptr, true, out);
	EXPECT_STREQ(out.Get(), "zt");

	const char* text = "\"q\\\"x\"";
	TextToken token;
	token.SetRange(text, text, text + std::strlen(text), 0);
	token.GetUnquotedText(out);
	EXPECT_STREQ(out.Get(), "q\"x");
}

TEST(TextToken, ParseNanInf)
{
	struct Case_t
	{
		const char* m_pszText;
		bool m_bOk;
		int m_nKind; // 0 nan, 1 +inf, -1 -inf
	};
	const Case_t cases[] = {
		{"NaN", true, 0}, {"nan", true, 0}, {"INF", true, 1}, {"+Inf", true, 1}, {"-inf", true, -1},
		{"nanx", false, 0}, {"in", false, 0}, {"-nan", false, 0}, {"infinity", false, 0}, {"", false, 0},
	};
	for (const Case_t& c : cases)
	{
		float64 value = 42.0;
		EXPECT_EQ(ParseNanInfString(c.m_pszText, &value), c.m_bOk) << c.m_pszText;
		if (!c.m_bOk)
		{
			EXPECT_EQ(value, 42.0) << c.m_pszText;
			continue;
		}
		if (c.m_nKind == 0)
		{
			uint64 bits;
			std::memcpy(&bits, &value, 8);
			EXPECT_EQ(bits, 0x7FF8000000000000ull) << c.m_pszText;
		}
		else
		{
			EXPECT_TRUE(std::isinf(value)) << c.m_pszText;
			EXPECT_EQ(value > 0, c.m_nKind > 0) << c.m_pszText;
		}
	}
	// The range form looks at the range only.
	const char* text = "infinite";
	float64 value = 0;
	EXPECT_TRUE(ParseNanInf(text, text + 3, &value));
	EXPECT_TRUE(std::isinf(value));
}
