// Damaged game-data text: every such file fails with records that name the file and the line of the damage.
#include "gamedatatestsupport.h"

#include <gtest/gtest.h>

#include <string>

using gamedatatest::LoadText;

namespace
{
struct DamagedCase
{
	const char* m_pName;
	std::string m_Text;
	// Each expected record starts with its place and holds its message.
	std::vector<std::pair<std::string, std::string>> m_Records;
};

std::string Repeat(const char* piece, int count)
{
	std::string out;
	for (int i = 0; i < count; ++i)
		out += piece;
	return out;
}
} // namespace

TEST(GameDataDamagedFiles, FailNamingTheFileAndTheLine)
{
	const DamagedCase cases[] = {
		// The string runs to the end of the text: the record points at where it opened.
		{"UnterminatedString", "@PointClass = a\n[\n\tn(string) : \"open\n]\n@PointClass = b []\n",
			{{"test.fgd(3,14): FGD Parse error:  near '\"open", "Expecting identifier (variable name)"},
				{"test.fgd(6,1): FGD Parse error: ", "Error parsing class 'a'"}}},
		{"UnterminatedTripleQuotedString", "@PointClass = a : \"\"\"\nnever closed\n[]\n",
			{{"test.fgd(1,19): FGD Parse error:  near '\"\"\"", "Expecting '['"},
				{"test.fgd(4,1): FGD Parse error: ", "Error parsing class 'a'"}}},
		{"BracesNeverClosed", "@PointClass\nmetadata " + Repeat("{", 5000) + " = a []\n",
			{{"test.fgd(3,1): FGD Parse error: ", "Expected matching '{' '}' (started on line 2)"},
				{"test.fgd(3,1): FGD Parse error: ", "Error parsing class '<unnamed>'"}}},
		// Balanced but thousands deep: the KeyValues3 reader refuses it at the place in the file where it stops.
		{"BracesThousandsDeep", "@PointClass = a []\n@PointClass metadata " + Repeat("{ a = ", 3000) + "1" +
									Repeat(" }", 3000) + " = b []\n",
			{{"test.fgd(2,24024): FGD Parse error:  near '=' - KV3 syntax error: test.fgd(2,3094): ",
				 "nesting deeper than 512 levels"},
				{"test.fgd(3,1): FGD Parse error: ", "Error parsing class '<unnamed>'"}}},
		// A syntax error inside a block several lines into the file names the file's own line and column.
		{"SyntaxErrorInAMetadataBlock", "@PointClass = a []\n\n@PointClass metadata {\n\tx = = 1\n} = b []\n",
			{{"test.fgd(5,3): FGD Parse error:  near '=' - KV3 syntax error: test.fgd(4,6): ", ""},
				{"test.fgd(6,1): FGD Parse error: ", "Error parsing class '<unnamed>'"}}},
		{"SyntaxErrorInAnEntityGroup", "@PointClass = a []\n@entitygroup g {\n\tstart_expanded = = true\n}\n@PointClass = b []\n",
			{{"test.fgd(5,1): FGD Parse error:  near '@' - KV3 syntax error: test.fgd(3,19): ", "while parsing @entitygroup g"}}},
	};
	for (const DamagedCase& c : cases)
	{
		GameData gameData;
		const auto loaded = LoadText(gameData, c.m_Text);
		EXPECT_FALSE(loaded.m_bLoaded) << c.m_pName;
		ASSERT_EQ(loaded.m_Errors.size(), c.m_Records.size()) << c.m_pName;
		for (size_t i = 0; i < c.m_Records.size(); ++i)
		{
			const std::string& record = loaded.m_Errors[i];
			EXPECT_EQ(record.substr(0, c.m_Records[i].first.size()), c.m_Records[i].first) << c.m_pName << ": " << record;
			EXPECT_NE(record.find(c.m_Records[i].second), std::string::npos) << c.m_pName << ": " << record;
		}
	}
}

// A type nested thousands of levels is still read whole: nothing in it is recursive.
TEST(GameDataDamagedFiles, TypesNestedThousandsDeepAreReadWhole)
{
	GameData gameData;
	const std::string type = Repeat("array:", 5000) + "string";
	const auto loaded = LoadText(gameData, "@PointClass = a [ n(" + type + ") ]");
	ASSERT_TRUE(loaded.m_bLoaded);
	const CGameDataVariable* variable = gameData.FindClass("a")->FindVariable("n");
	ASSERT_NE(variable, nullptr);
	EXPECT_EQ(variable->GetFullType().m_NestedTypes.Count(), 5000);
	EXPECT_EQ(variable->GetType(), GDVT_STRING);
	EXPECT_EQ(gamedatatest::TypeText(*variable), type);
}
