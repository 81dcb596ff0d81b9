// The converters' text cores on odd bytes found by fuzzing: each case is the reduced input that once went wrong.
#include "scriptreferences.h"

#include <gtest/gtest.h>

#include <string>

TEST(ConverterBytes, ReferenceRewriteKeepsTokensThatHoldAZeroByte)
{
	using namespace std::string_literals;
	struct Case_t
	{
		std::string m_Text;
		bool m_bEscapes;
		std::string m_Expected;
		int m_nChanged;
	};
	const Case_t cases[] = {
	    // A bare token was mapped by its text up to the zero and the rest of it dropped.
	    {"WaeponDataviewmeapoSpark.zmt\0mmer\"\n\t\xff|La\"q"s, false, "WaeponDataviewmeapoSpark.zmt\0mmer\"\n\t\xff|La\"q"s,
	     0},
	    {"\"m\" \"models/a.mdl\0tail\""s, false, "\"m\" \"models/a.mdl\0tail\""s, 0},
	    {"\"m\" \"models/a.mdl\0\\\"tail\""s, true, "\"m\" \"models/a.mdl\0\\\"tail\""s, 0},
	    // The token after one that holds a zero is still a reference.
	    {"a.mdl\0x b.mdl"s, false, "a.mdl\0x b.zmdl"s, 1},
	};
	for (const Case_t& test : cases)
	{
		std::string out;
		const int changed = scriptconv::RewriteKeyValuesReferences(
		    test.m_Text.data(), int(test.m_Text.size()), {scriptconv::REFERENCE_ALL, test.m_bEscapes}, out);
		EXPECT_EQ(out, test.m_Expected) << test.m_Text;
		EXPECT_EQ(changed, test.m_nChanged) << test.m_Text;
	}
}
