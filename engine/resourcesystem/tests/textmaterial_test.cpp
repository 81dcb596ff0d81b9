// The light-simulation material reader on its own: numbers that have no int32 value are no int parameter.
#include "textmaterial.h"

#include <plinth0/utlbuffer.h>
#include <plinth0/utlstringtoken.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Reading an int drops the fraction before the range counts: 2147483647.9 becomes 2147483647 and
// fits, while 2147483648.0 is one too large and is refused. Numbers held in text follow the same
// rule, so "12.5" gives 12 and "4e9" gives nothing.
TEST(TextMaterial, IntParametersAreTheNumbersThatHaveAnInt32Value)
{
	const char* text =
		"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} format:generic:version{7412167c-06e9-"
		"4698-aff2-e63eb59037e7} -->\n{\n\tsmall = 3.75\n\tlowest = -2147483648.9\n\thighest = 2147483647.9\n"
		"\tabove = 2147483648.0\n\tbelow = -2147483649.0\n\thuge = 1e300\n\ttext = \"12.5\"\n\thugetext = \"4e9\"\n}\n";
	CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
	buffer.Put(text, int(std::strlen(text)));
	CTextMaterial material;
	ASSERT_TRUE(material.Parse(buffer, "numbers.zmat"));
	struct Case_t
	{
		const char* m_pName;
		bool m_bRead;
		int32 m_nValue;
	};
	const Case_t cases[] = {
		{"small", true, 3},
		{"lowest", true, -2147483647 - 1},
		{"highest", true, 2147483647},
		{"above", false, 0},
		{"below", false, 0},
		{"huge", false, 0},
		{"text", true, 12},
		{"hugetext", false, 0},
	};
	for (const Case_t& c : cases)
	{
		// A value no case expects, which shows that a refused read leaves the caller's variable
		// alone.
		int32 value = -7;
		EXPECT_EQ(material.GetIntParam(CUtlStringToken(c.m_pName), value), c.m_bRead) << c.m_pName;
		EXPECT_EQ(value, c.m_bRead ? c.m_nValue : -7) << c.m_pName;
		// The float reading is not limited.
		float f = 0.0f;
		EXPECT_TRUE(material.GetFloatParam(CUtlStringToken(c.m_pName), f)) << c.m_pName;
	}
}
} // namespace
