// Typed parsing of one key value with the key, value and node named in every parse error.
#include "entitytestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/entities/parsekeyhelper.h>
#include <mathlib/vector.h>

#include "../nodes/mapdoclog.h"

TEST_F(EntityNodeTest, ParseColorMatchesTheKeyIgnoringCaseAndConverts)
{
	CMapEntityIONode* node = AddNamed("lamp");
	CParseKeyHelper helper(node, "RenderColor", "255 0 0");
	// The start value differs from the result in each channel, alpha included, so the final 255
	// shows that three numbers in the text still set alpha.
	Color color(1, 2, 3, 4);
	EXPECT_FALSE(helper.ParseInt32("renderamt", nullptr)) << "another key leaves the destination alone";
	EXPECT_TRUE(helper.ParseColor("rendercolor", &color));
	EXPECT_EQ(color, Color(255, 0, 0, 255));
}

TEST(ParseKeyHelperTest, AnEmptyOrNullKeyMatchesNothing)
{
	int32 value = 7;
	CParseKeyHelper empty(nullptr, "", "12");
	// The text 12 would parse, so the untouched 7 shows that the match itself failed: an empty
	// name does not match an empty key, nor null a null key.
	EXPECT_FALSE(empty.ParseInt32("", &value));
	CParseKeyHelper none(nullptr, nullptr, "12");
	EXPECT_FALSE(none.ParseInt32("", &value));
	EXPECT_FALSE(none.ParseInt32(nullptr, &value));
	EXPECT_EQ(value, 7);
}

TEST(ParseKeyHelperTest, EachTypedParseConverts)
{
	uint8 u8 = 0;
	EXPECT_TRUE(CParseKeyHelper(nullptr, "k", "200").ParseUint8("k", &u8));
	EXPECT_EQ(u8, 200);
	uint32 u32 = 0;
	// 4000000000 exceeds the int32 maximum of 2147483647, so a parse through a signed 32-bit value
	// could not return it.
	EXPECT_TRUE(CParseKeyHelper(nullptr, "k", "4000000000").ParseUint32("k", &u32));
	EXPECT_EQ(u32, 4000000000u);
	float f = 0.0f;
	EXPECT_TRUE(CParseKeyHelper(nullptr, "k", "2.5").ParseFloat32("k", &f));
	EXPECT_EQ(f, 2.5f);
	Vector v(0, 0, 0);
	EXPECT_TRUE(CParseKeyHelper(nullptr, "k", "1 2 3").ParseVector("k", &v));
	EXPECT_EQ(v, Vector(1, 2, 3));
	CUtlString s;
	EXPECT_TRUE(CParseKeyHelper(nullptr, "k", "any text").ParseString("k", &s));
	EXPECT_STREQ(s.Get(), "any text");
	bool b = false;
	EXPECT_TRUE(CParseKeyHelper(nullptr, "k", "1").ParseBool("k", &b));
	EXPECT_TRUE(b);
}

TEST_F(EntityNodeTest, AValueThatDoesNotParseKeepsTheOldValueAndIsReportedWithItsContext)
{
	CMapEntityIONode* node = AddNamed("lamp");
	char idPath[64];
	CMapNode::FormatUniqueIdPath(node->GetUniqueIdPath(), idPath, sizeof(idPath), '.');
	testsupport::CLogCapture log;
	int32 amount = 42;
	CParseKeyHelper helper(node, "renderamt", "bright");
	// The result is still true because the key was this one; the bad value shows only in the log
	// and in the unchanged 42.
	EXPECT_TRUE(helper.ParseInt32("renderamt", &amount));
	EXPECT_EQ(amount, 42);
	const std::string expected =
		std::string("Parsing key=\"renderamt\" with value=\"bright\" on MapNode with uniqueID=") + idPath;
	EXPECT_NE(log.m_Text.find(expected), std::string::npos) << log.m_Text;
	bool onDravik = false;
	for (const testsupport::LoggedLine_t& line : log.m_Lines)
	{
		// Lines on other channels are passed over. Each line on this channel must be a warning,
		// and the flag makes sure that there was at least one.
		if (line.m_ChannelID == GetMapDocLogChannel())
		{
			EXPECT_EQ(line.m_Severity, LS_WARNING);
			onDravik = true;
		}
	}
	EXPECT_TRUE(onDravik);
}
