#include "keyvalues_test_util.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using kvtest::CCapturedLog;

namespace
{
struct BadCase
{
	const char* m_pszLabel;
	std::string m_Text;
	int m_nLine;                 // line named in the warning
	const char* m_pszReasonPart; // words the reason must hold
};

class KeyValuesBadInput : public ::testing::TestWithParam<BadCase>
{
};

TEST_P(KeyValuesBadInput, FailsWithLineAndReasonAndLeavesTreeEmpty)
{
	const BadCase& c = GetParam();
	CCapturedLog log;
	KeyValues kv("original");
	kv.SetString("stale", "x"); // whatever the key held before is gone too
	EXPECT_FALSE(kv.LoadFromText("dir/bad.txt", c.m_Text.data(), static_cast<int>(c.m_Text.size())));
	ASSERT_EQ(log.m_Lines.size(), 1u) << log.All();
	EXPECT_EQ(log.m_Severities[0], LS_WARNING);
	const std::string prefix = "dir/bad.txt(" + std::to_string(c.m_nLine) + "): ";
	EXPECT_EQ(log.m_Lines[0].rfind(prefix, 0), 0u) << log.m_Lines[0];
	EXPECT_NE(log.m_Lines[0].find(c.m_pszReasonPart), std::string::npos) << log.m_Lines[0];
	EXPECT_EQ(log.m_Lines[0].back(), '\n');
	EXPECT_STREQ(kv.GetName(), "original");
	EXPECT_EQ(kv.GetFirstSubKey(), nullptr);
	EXPECT_EQ(kv.GetNextKey(), nullptr);
	EXPECT_TRUE(kv.IsEmpty());
}

std::string Nested(int depth)
{
	std::string text;
	for (int i = 0; i < depth; ++i)
		text += "k{";
	text += "\n";
	for (int i = 0; i < depth; ++i)
		text += "}";
	return text;
}

const BadCase kBadCases[] = {
    {"extra close brace", "a { b c }\n}\n", 2, "'}' without a matching '{'"},
    {"close brace first", "}", 1, "'}' without"},
    {"open brace without key", "a { b c }\n{ d e }", 2, "'{' without a key"},
    {"key without value at end", "a { b c }\nlonely", 2, "\"lonely\" has no value"},
    {"key without value before close", "a {\n b c\n d\n}", 3, "\"d\" has no value"},
    {"end of text inside block", "a {\n b {\n c d\n", 4, "end of text inside a block"},
    {"end of text inside quotes", "a {\n b \"open\n\n", 2, "quoted string"},
    {"end of text inside bracket value", "a {\n b [1 2\n", 2, "'['"},
    {"NUL inside bracket value", std::string("a {\n b [1\0 \" 2]\n}\n", 18), 2, "NUL byte inside a '[' value"},
    {"condition without closing bracket", "a { b c [$X\n", 1, "condition"},
    {"condition without term", "a { b c [$X &&] }", 1, "condition"},
    {"condition with bad term", "a { b c [$X && Y] }", 1, "$NAME"},
    {"condition before value", "a { b [$X] c }", 1, "expected '{' after the condition"},
    {"empty text", "", 1, "no key"},
    {"only comments", "// nothing\n\n", 3, "no key"},
    {"too deep", Nested(513), 1, "deeper than 512"},
    {"error after siblings", "a { }\nb { }\nc", 3, "\"c\" has no value"},
};

INSTANTIATE_TEST_SUITE_P(Cases, KeyValuesBadInput, ::testing::ValuesIn(kBadCases), kvtest::LabelName<BadCase>);

TEST(KeyValuesNesting, ExactlyTheLimitLoads)
{
	const std::string text = Nested(512);
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromText("deep.txt", text.data(), static_cast<int>(text.size())));
	int depth = 1;
	for (KeyValues* key = kv.GetFirstSubKey(); key; key = key->GetFirstSubKey())
		++depth;
	EXPECT_EQ(depth, 512);
}

// Far past the limit, and in a dropped block too: an error, never a stack overflow.
TEST(KeyValuesNesting, VeryDeepTextFailsCleanly)
{
	for (const char* opener : {"k{", "k [$LINUX] {"})
	{
		std::string text;
		for (int i = 0; i < 200000; ++i)
			text += opener;
		CCapturedLog log;
		KeyValues kv("k");
		EXPECT_FALSE(kv.LoadFromText("deep.txt", text.data(), static_cast<int>(text.size())));
		EXPECT_NE(log.All().find("deeper than 512"), std::string::npos);
	}
}

TEST(KeyValuesBadInputName, NullResourceNameAndNullText)
{
	CCapturedLog log;
	KeyValues kv("k");
	EXPECT_FALSE(kv.LoadFromBuffer(nullptr, "}"));
	EXPECT_EQ(log.m_Lines.at(0), "(1): '}' without a matching '{'\n");
	EXPECT_FALSE(kv.LoadFromBuffer("f", nullptr));
	EXPECT_EQ(log.m_Lines.size(), 2u);
}

// A file named with backslashes is shown with '/' separators, as a path a user can paste.
TEST(KeyValuesBadInputName, TheFileIsNamedWithForwardSlashes)
{
	CCapturedLog log;
	KeyValues kv("k");
	EXPECT_FALSE(kv.LoadFromBuffer("\\tmp\\mod\\gameinfo.txt", "garbage"));
	ASSERT_EQ(log.m_Lines.size(), 1u);
	EXPECT_EQ(log.m_Lines[0], "/tmp/mod/gameinfo.txt(1): key \"garbage\" has no value\n");
}

// Lines are counted across CRLF ends, comments and multi-line quoted text.
TEST(KeyValuesBadInputName, LineCountingAcrossConstructs)
{
	CCapturedLog log;
	KeyValues kv("k");
	EXPECT_FALSE(kv.LoadFromBuffer("f", "a\r\n{\r\n// c\r\n b \"x\r\ny\"\r\n c [ 1\n2 ]\r\n z\r\n}"));
	ASSERT_EQ(log.m_Lines.size(), 1u);
	EXPECT_EQ(log.m_Lines[0].rfind("f(8): ", 0), 0u) << log.m_Lines[0];
}
// Reads text from a block of exactly its length, so a scan past the end is a fault the sanitizer build reports.
bool LoadExact(KeyValues& kv, const std::string& text)
{
	std::unique_ptr<char[]> block(new char[text.size() ? text.size() : 1]);
	std::memcpy(block.get(), text.data(), text.size());
	return kv.LoadFromText("q", block.get(), static_cast<int>(text.size()));
}

// Quoted texts of every length around the word size, with a line break at every place or none: the value reads
// whole and the lines after it are counted from the right place.
TEST(KeyValuesQuotedText, EveryLengthAndLineBreakPosition)
{
	for (int n = 0; n <= 20; ++n)
	{
		for (int breakAt = -1; breakAt < n; ++breakAt)
		{
			std::string value(static_cast<std::size_t>(n), 'v');
			if (breakAt >= 0)
				value[static_cast<std::size_t>(breakAt)] = '\n';
			KeyValues good("k");
			ASSERT_TRUE(LoadExact(good, "k \"" + value + "\"")) << n << " " << breakAt;
			EXPECT_EQ(std::string(good.GetString()), value) << n << " " << breakAt;

			CCapturedLog log;
			KeyValues bad("k");
			EXPECT_FALSE(LoadExact(bad, "k \"" + value + "\"\nbad"));
			ASSERT_EQ(log.m_Lines.size(), 1u);
			const std::string expected = "q(" + std::to_string(breakAt >= 0 ? 3 : 2) + "): key \"bad\" has no value\n";
			EXPECT_EQ(log.m_Lines[0], expected) << n << " " << breakAt;
		}
	}
}

// A quote left open fails at the line it opened on, however many bytes follow it.
TEST(KeyValuesQuotedText, UnterminatedAtEveryLength)
{
	for (int n = 0; n <= 20; ++n)
	{
		for (const char* tail : {"", "\n"})
		{
			CCapturedLog log;
			KeyValues kv("k");
			EXPECT_FALSE(LoadExact(kv, "\n\"k\" \"" + std::string(static_cast<std::size_t>(n), 'v') + tail));
			ASSERT_EQ(log.m_Lines.size(), 1u);
			EXPECT_EQ(log.m_Lines[0], "q(2): end of text inside a quoted string\n") << n;
		}
	}
}

// Runs of every blank kind, with line breaks among them, before names, values and braces.
TEST(KeyValuesBlanks, RunsOfEveryKindAreSkippedAndCounted)
{
	const std::string blanks[] = {"", " ", "\t\t\t", "\r\n", std::string(" \v\f\0\t", 5), "\n\n\t \n", std::string(9, '\t')};
	for (const std::string& a : blanks)
	{
		for (const std::string& b : blanks)
		{
			const std::string text = a + "\"r\"" + a + "{" + b + "\"k\"" + b + "\"v\"" + a + "}" + b;
			KeyValues kv("r");
			ASSERT_TRUE(LoadExact(kv, text));
			EXPECT_STREQ(kv.GetString("k"), "v");
			int lines = 1;
			for (char c : text)
				lines += c == '\n';
			CCapturedLog log;
			KeyValues bad("r");
			EXPECT_FALSE(LoadExact(bad, text + "x"));
			ASSERT_EQ(log.m_Lines.size(), 1u);
			EXPECT_EQ(log.m_Lines[0], "q(" + std::to_string(lines) + "): key \"x\" has no value\n");
		}
	}
}
} // namespace
