// Parse errors: their records (file, line, column, next token, message) and which ones end a file's load.
#include "gamedatatestsupport.h"

#include <gtest/gtest.h>

using gamedatatest::LoadText;

namespace
{
// Feeds small game-data texts to the loader and compares the load result, the full list of error
// records and the classes left afterwards. Each row of the table becomes one parameterised test
// with a GameData of its own, so no row can affect another. The last test loads a faulty text with
// no error list set.
struct ErrorCase
{
	// Becomes the last part of the test's name, so it must be unique and made of letters, digits
	// or underscores.
	const char* m_pName;
	const char* m_pText;
	// The result for the whole file, which can be true although errors were recorded.
	bool m_bLoads;
	// Compared as a whole and in order, so one extra, missing or moved record fails the row.
	std::vector<std::string> m_Errors;
	std::vector<std::string> m_Classes; // classes present afterwards
};

// Lines and columns count from 1. With a "near" token the column is where that token starts: in
// "@PointClass = 9lives []" the name starts at column 15. An error raised once the text is used up
// points just past it, here column 24. Rows that load and expect only "b" show recovery: the
// broken class is dropped and parsing goes on with the next '@'. Rows that expect "a" beside an
// error show faults that are recorded without losing the class.
const ErrorCase kErrorCases[] = {
	{"CommasInColourAreTokens", "@PointClass color(255, 0, 0) = a []\n@PointClass = b []", true,
		{"test.fgd(1,22): FGD Parse error:  near ',' - Expecting integers 'r' 'g' 'b'\n"}, {"b"}},
	{"FractionIsNoDefaultValue", "@PointClass = a [ n(integer) : \"N\" : 0.5 ]", false,
		{"test.fgd(1,38): FGD Parse error:  near '0.5' - Expected a string or integer as default value\n",
			"test.fgd(1,43): FGD Parse error:  Error parsing class 'a'\n"},
		{}},
	{"UnknownSectionIsSkipped", "@Foo bar baz\n@PointClass = a []", true,
		{"test.fgd(1,6): FGD Parse error:  near 'bar' - Unrecognized section name Foo\n"}, {"a"}},
	{"DuplicateClassIgnoringCase", "@PointClass = a []\n@PointClass = A []", false,
		{"test.fgd(2,19): FGD Parse error:  Error, duplicate class 'A'. Use @OverrideClass to add keys to an existing "
		 "class.\n\n"},
		{"a"}},
	{"OverrideOfUnknownClass", "@OverrideClass = ghost []\n", false,
		{"test.fgd(2,1): FGD Parse error:  'OverrideClass' was specified but class 'ghost' has not been previously "
		 "defined.\n\n"},
		{}},
	{"NameStartingWithADigit", "@PointClass = 9lives []", false,
		{"test.fgd(1,15): FGD Parse error:  near '9lives' - Expecting class name\n",
			"test.fgd(1,24): FGD Parse error:  Error parsing class '<unnamed>'\n"},
		{}},
	{"UndefinedBase", "@PointClass base(nothing) = a []\n@PointClass = b []", true,
		{"test.fgd(1,25): FGD Parse error:  near ')' - Undefined base class 'nothing\n"}, {"b"}},
	{"MissingAt", "PointClass = a []", false, {"test.fgd(1,1): FGD Parse error:  near 'PointClass' - Expected '@'\n"},
		{}},
	{"InvalidTypeText", "@PointClass = a [ n(integer:5) ]\n@PointClass = b []", true,
		{"test.fgd(1,32): FGD Parse error:  near ']' - 'integer:5' is not a valid variable type\n"}, {"b"}},
	{"ChoicesWithoutList", "@PointClass = a [ n(choices) : \"N\" ]\n@PointClass = b []", true,
		{"test.fgd(1,36): FGD Parse error:  near ']' - No choices specified. Expected '=' '[' <choices> ']'\n"}, {"b"}},
	{"ListOnAPlainType", "@PointClass = a [ n(string) = [ ] ]\n@PointClass = b []", true,
		{"test.fgd(1,31): FGD Parse error:  near '[' - Didn't expect '=' for non-flags non-choices variable n\n"},
		{"b"}},
	{"FlagsHaveNoLongName", "@PointClass = a [ spawnflags(flags) : \"F\" ]\n@PointClass = b []", true,
		{"test.fgd(1,39): FGD Parse error:  near '\"F\"' - Flag sets do not have long names\n"}, {"b"}},
	{"UnknownMetaKey", "@PointClass = a [ n(string) [ shiny ] ]\n@PointClass = b []", true,
		{"test.fgd(1,37): FGD Parse error:  near ']' - Unrecognized meta key: shiny\n"}, {"b"}},
	{"BadIOType", "@PointClass = a [ input Go(thing) ]\n@PointClass = b []", true,
		{"test.fgd(1,35): FGD Parse error:  near ']' - Bad input/output type 'thing'\n"}, {"b"}},
	{"RedefinedWithAnotherType", "@PointClass = a [ n(string) n(integer) ]", true,
		{"test.fgd(1,40): FGD Parse error:  near ']' - a: Variable 'n' is multiply defined with different types.\n"},
		{"a"}},
	{"BadChoiceDefaultIsRecordedOnly", "@PointClass = a [ n(choices) : \"N\" : \"Blue\" = [ \"0\" : \"Red\" ] ]", true,
		{"test.fgd(1,63): FGD Parse error:  near ']' - Variable n has bad default value Blue (no choices with that "
		 "name or value)\n"},
		{"a"}},
	{"GridNavSyntax", "@gridnav(1, 2, 3)\n@PointClass = a []", true,
		{"test.fgd(1,17): FGD Parse error:  near ')' - Expecting '(' <edgesize> ',' <offsetx> ',' <offsety> ',' "
		 "<pickheight> ')'\n"},
		{"a"}},
	{"EntityGroupBlockEndsTheFile", "@entitygroup Props { start_expanded = true }", false,
		{"test.fgd(1,45): FGD Parse error:  Expected matching '{' '}'\n"}, {}},
	{"FileEndingRightAfterABraceBlock", "@VisGroupFilter { filter_type = \"entityTag\" group = \"g\" }", false,
		{"test.fgd(1,58): FGD Parse error:  Expected matching '{' '}' (started on line 1)\n"}, {}},
	// The rule counts tokens, not characters: a line end or a comment after the closing brace is still the end.
	{"EntityGroupBlockThenALineEnd", "@entitygroup Props { start_expanded = true }\n", false,
		{"test.fgd(2,1): FGD Parse error:  Expected matching '{' '}'\n"}, {}},
	{"BraceBlockThenACommentLine", "@VisGroupFilter { filter_type = \"entityTag\" group = \"g\" }\n// end\n", false,
		{"test.fgd(3,1): FGD Parse error:  Expected matching '{' '}' (started on line 1)\n"}, {}},
	{"VisGroupFilterOfUnknownType", "@VisGroupFilter { filter_type = \"colour\" group = \"g\" }\n@PointClass = a []",
		false,
		{"test.fgd(2,1): FGD Parse error:  near '@' - Error: unknown vis group filter type: 'colour' in "
		 "@VisGroupFilter specification\n"},
		{}},
	{"IncludeNeedsAString", "@include base.fgd", false,
		{"test.fgd(1,10): FGD Parse error:  near 'base.fgd' - Expected string literal for include directive\n"}, {}},
};

class GameDataParseErrors : public ::testing::TestWithParam<ErrorCase>
{
};
} // namespace

TEST_P(GameDataParseErrors, RecordsTheExpectedErrors)
{
	const ErrorCase& c = GetParam();
	GameData gameData;
	const auto loaded = LoadText(gameData, c.m_pText);
	EXPECT_EQ(loaded.m_bLoaded, c.m_bLoads);
	EXPECT_EQ(loaded.m_Errors, c.m_Errors);
	std::vector<std::string> classes;
	// Collected even when the load failed, because classes finished before the error stay: the
	// duplicate-class row fails and still leaves "a".
	for (int i = 0; i < gameData.GetClassCount(); ++i)
		classes.emplace_back(gameData.GetClass(i)->GetName());
	EXPECT_EQ(classes, c.m_Classes);
}

// The name generator replaces the default numeric index, so a failure shows the row's name instead
// of its position.
INSTANTIATE_TEST_SUITE_P(Cases, GameDataParseErrors, ::testing::ValuesIn(kErrorCases),
	[](const ::testing::TestParamInfo<ErrorCase>& info) { return std::string(info.param.m_pName); });

TEST(GameDataParseErrorRecords, AreKeptOnlyWhenAListIsSet)
{
	GameData gameData;
	CGameDataMemoryFileSource source;
	// The unknown section is an error that does not end the load, so the parser has something to
	// report while no list exists to take it.
	source.AddFile("a.fgd", "@Foo x\n@PointClass = a []");
	// The source is handed over by address, so it has to stay alive while the file is loaded.
	gameData.SetFileSource(&source);
	EXPECT_TRUE(gameData.LoadFGDFile("a.fgd", nullptr, nullptr));
	EXPECT_EQ(gameData.GetErrorList(), nullptr);
	// Parsing went on past the unrecorded error and reached the class on the second line.
	EXPECT_NE(gameData.FindClass("a"), nullptr);
}
