// The entity-lump tokenizer: tokens, comments, lines, limits, variables, and the entities it parses.
#include <gtest/gtest.h>

#include <logtestsupport/logcapture.h>
#include <quarn1_bsplib/compiledmapreader.h>
#include <quarn1_bsplib/entitylumptokenizer.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Parses text (with a terminating NUL, as the reader hands it over) into entities.
struct BspTokParse_t
{
	explicit BspTokParse_t(const std::string& text, int capacity = 8)
	    : m_Text(text + std::string(1, '\0')), m_Entities(capacity), m_Tokenizer(m_Text.data(), m_Text.size())
	{
		while (m_Tokenizer.ParseEntity(m_Entities.data(), &m_nCount, capacity))
			++m_nParsed;
	}
	~BspTokParse_t()
	{
		for (CompiledMapEntity& entity : m_Entities)
			entity.Free();
	}
	const char* Value(int entity, const char* key) const
	{
		return CompiledMapReader::GetEntityKeyValue(&m_Entities[entity], key);
	}

	testsupport::CLogCapture m_Log;
	std::string m_Text;
	std::vector<CompiledMapEntity> m_Entities;
	CEntityLumpTokenizer m_Tokenizer;
	int m_nCount = 0;
	int m_nParsed = 0;
};

std::vector<std::string> BspTokAll(const std::string& text)
{
	CEntityLumpTokenizer tokenizer(text.data(), text.size());
	std::vector<std::string> tokens;
	while (tokenizer.ReadScriptToken(true))
		tokens.push_back(tokenizer.Token());
	return tokens;
}
} // namespace

TEST(BspTokenizer, EntityOnThreeLinesGivesOnePair)
{
	BspTokParse_t parse("{\n\"classname\" \"light\"\n}\n");
	EXPECT_EQ(parse.m_nParsed, 1);
	ASSERT_EQ(parse.m_nCount, 1);
	EXPECT_EQ(parse.m_Entities[0].m_nPairs, 1);
	EXPECT_STREQ(parse.Value(0, "classname"), "light");
	EXPECT_FALSE(parse.m_Tokenizer.HasFailed());
}

TEST(BspTokenizer, TokensOfTheText)
{
	struct Case_t
	{
		const char* m_pText;
		std::vector<std::string> m_Tokens;
	};
	const Case_t cases[] = {
	    {"\"a b\" c", {"a b", "c"}},
	    {"a;b\nc", {"a", "c"}}, // the semicolon starts a comment running to the end of its line
	    {"x // note\n# hash\ny", {"x", "y"}},
	    {"{\"key\" \"v\"", {"{\"key\"", "v"}},
	    {"\"multi\nline\"", {"multi\nline"}},
	    {"one /* block \n comment */ two", {"one", "two"}},
	    {"\"unclosed", {"unclosed"}},
	    {"a\x80" "b", {"a", "b"}}, // bytes from 0x80 are blanks
	    {"$ $x $5 cost$", {"$", "$x", "$5", "cost$"}},
	    {"   \n\t ", {}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pText);
		EXPECT_EQ(BspTokAll(c.m_pText), c.m_Tokens);
	}
}

TEST(BspTokenizer, BlockCommentOverThreeLinesCountsTwoLines)
{
	const std::string text = "/* one\ntwo\nthree */ token";
	CEntityLumpTokenizer tokenizer(text.data(), text.size());
	ASSERT_TRUE(tokenizer.ReadScriptToken(true));
	EXPECT_STREQ(tokenizer.Token(), "token");
	EXPECT_EQ(tokenizer.Line(), 3);
}

TEST(BspTokenizer, UnquotedValueWithSemicolonSkipsTheRestOfItsLine)
{
	BspTokParse_t parse("{\n\"k\" a;b \"ignored\"\n\"n\" \"2\"\n}\n");
	ASSERT_EQ(parse.m_nCount, 1);
	EXPECT_STREQ(parse.Value(0, "k"), "a");
	EXPECT_STREQ(parse.Value(0, "n"), "2");
	EXPECT_EQ(parse.m_Entities[0].m_nPairs, 2);
}

TEST(BspTokenizer, CommentBetweenEntitiesAndBraceJoinedToAKey)
{
	// The joined token is not a brace; the entity is read on from the next token, which is taken as a key.
	BspTokParse_t parse("{\n\"a\" \"1\"\n}\n// between\n{\"b\" \"2\" \"3\"\n}\n");
	EXPECT_EQ(parse.m_nCount, 2);
	EXPECT_STREQ(parse.Value(0, "a"), "1");
	EXPECT_STREQ(parse.Value(1, "2"), "3");
	EXPECT_TRUE(parse.m_Log.Contains("ParseEntity: { not found"));
	EXPECT_FALSE(parse.m_Tokenizer.HasFailed());
}

TEST(BspTokenizer, KeyWithoutValueFailsNamingItsLine)
{
	BspTokParse_t parse("{\n\"a\" \"1\"\n\"lonely\"\n}\n");
	EXPECT_TRUE(parse.m_Tokenizer.HasFailed());
	EXPECT_EQ(parse.m_Tokenizer.GetFailure(), "Line 3 is incomplete\n");
	const testsupport::LoggedLine_t* line = parse.m_Log.Find("Line 3 is incomplete");
	ASSERT_NE(line, nullptr);
	EXPECT_EQ(line->m_Severity, LS_ERROR);
	// A failed tokenizer reads nothing more.
	EXPECT_FALSE(parse.m_Tokenizer.ReadScriptToken(true));
}

TEST(BspTokenizer, TokenLengthLimit)
{
	testsupport::CLogCapture log;
	for (int length : {1023, 1024})
	{
		for (bool quoted : {false, true})
		{
			SCOPED_TRACE(testing::Message() << length << (quoted ? " quoted" : " plain"));
			const std::string body(length, 'x');
			const std::string text = quoted ? "\"" + body + "\"" : body;
			CEntityLumpTokenizer tokenizer(text.data(), text.size());
			const bool read = tokenizer.ReadScriptToken(true);
			EXPECT_EQ(read, length == 1023);
			if (read)
				EXPECT_EQ(std::string(tokenizer.Token()), body);
			else
				EXPECT_EQ(tokenizer.GetFailure(), "Token too large on line 1\n");
		}
	}
}

TEST(BspTokenizer, OnlyBlanksGiveNoEntity)
{
	BspTokParse_t parse(" \n\t\r\n  ");
	EXPECT_EQ(parse.m_nCount, 0);
	EXPECT_FALSE(parse.m_Tokenizer.HasFailed());
}

TEST(BspTokenizer, LongKeyIsReportedAndStoredWhole)
{
	const std::string key(31, 'k');
	BspTokParse_t parse("{\n\"" + key + "\" \"v\"\n}\n");
	EXPECT_TRUE(parse.m_Log.Contains("ParseEpar: token too long"));
	ASSERT_EQ(parse.m_nCount, 1);
	EXPECT_STREQ(parse.Value(0, key.c_str()), "v");
	EXPECT_EQ(std::string(parse.m_Entities[0].m_pPairs[0].m_pKey), key);
}

TEST(BspTokenizer, TrailingBlanksOfKeyAndValueAreRemoved)
{
	BspTokParse_t parse("{\n\"key \x81\" \"value \t\"\n}\n");
	ASSERT_EQ(parse.m_nCount, 1);
	EXPECT_STREQ(parse.m_Entities[0].m_pPairs[0].m_pKey, "key");
	EXPECT_STREQ(parse.m_Entities[0].m_pPairs[0].m_pValue, "value");
}

TEST(BspTokenizer, MissingClosingBraceIsReported)
{
	BspTokParse_t parse("{\n\"a\" \"1\"\n");
	EXPECT_EQ(parse.m_nCount, 1);
	EXPECT_TRUE(parse.m_Log.Contains("ParseEntity: EOF without closing brace"));
	EXPECT_STREQ(parse.Value(0, "a"), "1");
}

TEST(BspTokenizer, FullTableStopsStoring)
{
	BspTokParse_t parse("{\n\"n\" \"1\"\n}\n{\n\"n\" \"2\"\n}\n{\n\"n\" \"3\"\n}\n{\n\"n\" \"4\"\n}\n", 2);
	EXPECT_EQ(parse.m_nCount, 2);
	EXPECT_EQ(parse.m_nParsed, 4); // the rest is still read, so the text's errors still show
	EXPECT_STREQ(parse.Value(1, "n"), "2");
	EXPECT_EQ(parse.m_Log.All().find("num_entities == MAX_MAP_ENTITIES"),
	          parse.m_Log.All().rfind("num_entities == MAX_MAP_ENTITIES"));
	EXPECT_TRUE(parse.m_Log.Contains("num_entities == MAX_MAP_ENTITIES"));
}

TEST(BspTokenizer, VariablesMatchWholeNamesInAnyCase)
{
	BspTokParse_t parse("$definevariable colour red\n$definevariable c blue\n"
	                    "{\n\"a\" \"$COLOUR$\"\n\"b\" \"$c$\"\n\"c\" x$colour$y\n}\n");
	ASSERT_FALSE(parse.m_Tokenizer.HasFailed()) << parse.m_Tokenizer.GetFailure();
	ASSERT_EQ(parse.m_nCount, 1);
	EXPECT_STREQ(parse.Value(0, "a"), "$COLOUR$"); // quoted tokens are taken as they are
	EXPECT_STREQ(parse.Value(0, "c"), "xredy");
	BspTokParse_t plain("$definevariable colour red\n$definevariable c blue\n{\n\"b\" $c$\n\"d\" $CoLoUr$\n}\n");
	ASSERT_FALSE(plain.m_Tokenizer.HasFailed()) << plain.m_Tokenizer.GetFailure();
	// "c" is its own variable, not the first one whose name begins with it.
	EXPECT_STREQ(plain.Value(0, "b"), "blue");
	EXPECT_STREQ(plain.Value(0, "d"), "red");
}

TEST(BspTokenizer, NameDefinedAgainKeepsItsFirstValue)
{
	// The same name in another letter case is the same variable; the later definition does not replace the value.
	BspTokParse_t parse("$definevariable Colour red\n$definevariable COLOUR blue\n$definevariable other green\n"
	                    "{\n\"a\" $colour$\n\"b\" $OTHER$\n}\n");
	ASSERT_FALSE(parse.m_Tokenizer.HasFailed()) << parse.m_Tokenizer.GetFailure();
	ASSERT_EQ(parse.m_nCount, 1);
	EXPECT_STREQ(parse.Value(0, "a"), "red");
	EXPECT_STREQ(parse.Value(0, "b"), "green");
}

TEST(BspTokenizer, ReferenceToAPrefixOfAVariableIsUnknown)
{
	BspTokParse_t parse("$definevariable colour red\n{\n\"a\" $co$\n}\n");
	EXPECT_TRUE(parse.m_Tokenizer.HasFailed());
	EXPECT_EQ(parse.m_Tokenizer.GetFailure(), "unknown variable token \"co\" in memory buffer\n");
}

TEST(BspTokenizer, VariablesBelongToOneParse)
{
	BspTokParse_t first("$definevariable v 1\n{\n\"a\" $v$\n}\n");
	EXPECT_STREQ(first.Value(0, "a"), "1");
	BspTokParse_t second("{\n\"a\" $v$\n}\n");
	EXPECT_TRUE(second.m_Tokenizer.HasFailed());
}

TEST(BspTokenizer, SubstitutionAtTheEndOfTheTextFails)
{
	testsupport::CLogCapture log;
	const std::string text = "$definevariable v 1\nx$v$";
	CEntityLumpTokenizer tokenizer(text.data(), text.size());
	EXPECT_FALSE(tokenizer.ReadScriptToken(true));
	EXPECT_EQ(tokenizer.GetFailure(), "Macro expand overflow\n");
}

TEST(BspTokenizer, IncludesAndMacrosAreOrdinaryTokens)
{
	// Map text must not reach other files or grow through macros; these words are plain keys and values here.
	BspTokParse_t parse("{\n\"$include\" \"/etc/passwd\"\n$definemacro m\n}\n");
	ASSERT_FALSE(parse.m_Tokenizer.HasFailed()) << parse.m_Tokenizer.GetFailure();
	ASSERT_EQ(parse.m_nCount, 1);
	EXPECT_STREQ(parse.Value(0, "$include"), "/etc/passwd");
	EXPECT_STREQ(parse.Value(0, "$definemacro"), "m");
	EXPECT_FALSE(parse.m_Log.Contains("Error opening"));
}

namespace
{
// "$definevariable" read with the straightforward recursion (each directive reads its name and its value as further
// tokens, which may be directives again) over a text of words, one of "$definevariable", "a", "b", "x$a$" (a
// reference to the variable a) and "\n", each followed by a blank.
class CBspTokRecursiveModel
{
public:
	explicit CBspTokRecursiveModel(std::vector<std::string> words) : m_Words(std::move(words)) {}

	bool Read(bool crossLines)
	{
		if (m_bFailed)
			return false;
		for (;;)
		{
			if (!ReadWord(crossLines))
				return false;
			if (m_Token != "$definevariable")
				return true;
			if (!Read(false))
				return false;
			std::string name = m_Token;
			if (!Read(false))
				return false;
			m_Variables.emplace_back(std::move(name), m_Token);
		}
	}

	std::string m_Token;
	int m_nLine = 1;
	bool m_bFailed = false;
	std::string m_Failure;

private:
	bool Fail(std::string failure)
	{
		m_bFailed = true;
		m_Failure = std::move(failure);
		return false;
	}
	bool ReadWord(bool crossLines)
	{
		for (;;)
		{
			if (m_nPos == m_Words.size())
				return crossLines ? false : Fail("Line " + std::to_string(m_nLine) + " is incomplete\n");
			if (m_Words[m_nPos] != "\n")
				break;
			if (!crossLines)
				return Fail("Line " + std::to_string(m_nLine) + " is incomplete\n");
			++m_nLine;
			++m_nPos;
		}
		m_Token = m_Words[m_nPos++];
		if (m_Token == "x$a$")
		{
			// The first variable of that name counts.
			for (const auto& [name, value] : m_Variables)
			{
				if (name == "a")
				{
					m_Token = "x" + value;
					return true;
				}
			}
			return Fail("unknown variable token \"a\" in memory buffer\n");
		}
		return true;
	}

	std::vector<std::string> m_Words;
	size_t m_nPos = 0;
	std::vector<std::pair<std::string, std::string>> m_Variables;
};

// Each token read across lines with the line it ended on, then how the read ended.
struct BspTokTrace_t
{
	std::vector<std::pair<std::string, int>> m_Tokens;
	bool m_bFailed = false;
	std::string m_Failure;
	bool operator==(const BspTokTrace_t&) const = default;
};

void PrintTo(const BspTokTrace_t& trace, std::ostream* out)
{
	for (const auto& [token, line] : trace.m_Tokens)
		*out << "[" << token << "@" << line << "] ";
	*out << (trace.m_bFailed ? "failed: " + trace.m_Failure : std::string("end"));
}
} // namespace

// Every text of up to six words of definitions, names, values, references and line ends reads as the recursive
// reading of definitions does: the same tokens on the same lines, the same variables, the same failures.
TEST(BspTokenizer, NestedDefinitionsReadAsTheRecursiveReadingDoes)
{
	testsupport::CLogCapture log;
	const char* const vocabulary[] = {"$definevariable", "a", "b", "x$a$", "\n"};
	constexpr int kWords = 5;
	int checked = 0;
	for (int length = 0; length <= 6; ++length)
	{
		int combinations = 1;
		for (int i = 0; i < length; ++i)
			combinations *= kWords;
		for (int combination = 0; combination < combinations; ++combination)
		{
			std::vector<std::string> words;
			std::string text;
			for (int i = 0, rest = combination; i < length; ++i, rest /= kWords)
			{
				words.push_back(vocabulary[rest % kWords]);
				text += words.back() + " ";
			}

			BspTokTrace_t expected;
			CBspTokRecursiveModel model(words);
			while (model.Read(true))
				expected.m_Tokens.emplace_back(model.m_Token, model.m_nLine);
			expected.m_bFailed = model.m_bFailed;
			expected.m_Failure = model.m_Failure;

			BspTokTrace_t actual;
			CEntityLumpTokenizer tokenizer(text.data(), text.size());
			while (tokenizer.ReadScriptToken(true))
				actual.m_Tokens.emplace_back(tokenizer.Token(), tokenizer.Line());
			actual.m_bFailed = tokenizer.HasFailed();
			actual.m_Failure = tokenizer.GetFailure();

			ASSERT_EQ(actual, expected) << "text: \"" << text << "\"";
			++checked;
		}
	}
	EXPECT_EQ(checked, 19531);
}

// Definitions whose names are definitions in turn, 100,000 deep on one line: read in full, or refused by the line's
// end, never a crash.
TEST(BspTokenizer, DefinitionsNestedOnOneLineHaveNoDepthLimit)
{
	constexpr int kDepth = 100000;
	std::string directives;
	directives.reserve(kDepth * 16);
	for (int i = 0; i < kDepth; ++i)
		directives += "$definevariable ";
	// The innermost definition takes the first two words, the outermost the last two.
	std::string pairs;
	for (int i = 0; i < kDepth; ++i)
		pairs += "n" + std::to_string(i) + " v" + std::to_string(i) + " ";

	BspTokParse_t read(directives + pairs + "\n{\n\"first\" $n0$\n\"last\" $n99999$\n}\n");
	ASSERT_FALSE(read.m_Tokenizer.HasFailed()) << read.m_Tokenizer.GetFailure();
	ASSERT_EQ(read.m_nCount, 1);
	EXPECT_STREQ(read.Value(0, "first"), "v0");
	EXPECT_STREQ(read.Value(0, "last"), "v99999");

	const struct
	{
		const char* m_pName;
		std::string m_Tail;
	} refused[] = {
	    {"line end", "\n{\n}\n"},
	    {"end of the text", ""},
	    {"half the values", pairs.substr(0, pairs.size() / 2) + "\n"},
	};
	for (const auto& test : refused)
	{
		SCOPED_TRACE(test.m_pName);
		BspTokParse_t parse(directives + test.m_Tail);
		EXPECT_TRUE(parse.m_Tokenizer.HasFailed());
		EXPECT_EQ(parse.m_Tokenizer.GetFailure(), "Line 1 is incomplete\n");
		EXPECT_EQ(parse.m_nCount, 0);
	}
}
