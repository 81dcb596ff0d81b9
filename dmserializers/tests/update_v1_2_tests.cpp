// Movie-object steps 1 and 2 through a read of an old keyvalues2 text.
#include "updatetestfixture.h"

namespace
{
struct UpdateCase_t
{
	const char* m_pName;
	const char* m_pInput;
	const char* m_pExpected;
};
} // namespace

TEST_F(DmxUpdateTest, TimeAttributesAndSelectionGroups)
{
	const UpdateCase_t cases[] = {
		{"time frame: renames before conversions, seconds to ticks",
			R"(<!-- dmx encoding keyvalues2 4 format dmx 1 -->
			"DmeTimeFrame" { "startTime" "float" "1.5" "durationTime" "float" "2" })",
			R"(#0 DmeTimeFrame ""
			start time 1.5000
			duration time 2.0000)"},
	};
	for (const UpdateCase_t& c : cases)
		EXPECT_EQ(Updated(c.m_pInput), Trimmed(c.m_pExpected)) << c.m_pName;
}

