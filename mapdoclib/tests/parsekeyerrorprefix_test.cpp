// The prefix of a key parse error: a parse error of a key has no file, so the logged prefix is the context alone,
// with no place and no '|' before it.
#include "entitytestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/entities/parsekeyhelper.h>
#include <plinth0/bufferstring.h>

#include "../nodes/mapdoclog.h"

TEST_F(EntityNodeTest, AKeyParseErrorIsLoggedWithTheContextAloneAsItsPrefix)
{
	CMapEntityIONode* node = AddNamed("lamp");
	char idPath[64];
	// The id is formatted from the node itself, so the expected text holds whatever id the node
	// was given.
	CMapNode::FormatUniqueIdPath(node->GetUniqueIdPath(), idPath, sizeof(idPath), '.');
	const std::string context =
		std::string("Parsing key=\"renderamt\" with value=\"bright\" on MapNode with uniqueID=") + idPath;

	testsupport::CLogCapture log;
	int32 amount = 42;
	// True means that the key matched, not that the value was converted: "bright" is no number,
	// yet the call succeeds and logs.
	ASSERT_TRUE(CParseKeyHelper(node, "renderamt", "bright").ParseInt32("renderamt", &amount));
	ASSERT_FALSE(log.m_Lines.empty());
	EXPECT_EQ(log.m_Lines[0].m_ChannelID, GetMapDocLogChannel());
	EXPECT_EQ(log.m_Lines[0].m_Text, context + ": ") << "the first line is the prefix, the message follows";
}

TEST_F(EntityNodeTest, AKeyParseErrorPrefixTakesAPlaceOnlyWithAFileName)
{
	CMapEntityIONode* node = AddNamed("lamp");
	char idPath[64];
	CMapNode::FormatUniqueIdPath(node->GetUniqueIdPath(), idPath, sizeof(idPath), '.');
	const std::string context =
		std::string("Parsing key=\"k\" with value=\"v\" on MapNode with uniqueID=") + idPath;
	CParseKeyHelper helper(node, "k", "v");
	// Line and column count only with a non-empty file name, and a zero column is dropped from the
	// place: 3 and 9 give "keys.txt(3,9)|", 3 and 0 give "keys.txt(3)|".
	const struct
	{
		const char* m_pFile;
		int m_nLine, m_nColumn;
		std::string m_Expected;
	} cases[] = {
		{nullptr, 0, 0, context + ": "},
		{nullptr, 3, 9, context + ": "},
		{"", 3, 0, context + ": "},
		{"keys.txt", 3, 9, "keys.txt(3,9)|" + context + ": "},
		{"keys.txt", 3, 0, "keys.txt(3)|" + context + ": "},
	};
	for (const auto& c : cases)
	{
		ParseErrorRecord_t record;
		// The message text is absent from every expected prefix; the prefix holds just the place,
		// the context and the ending passed to the formatter.
		record.m_pMessage = "bad";
		record.m_pFile = c.m_pFile;
		record.m_nLine = c.m_nLine;
		record.m_nColumn = c.m_nColumn;
		CBufferString out;
		EXPECT_TRUE(helper.FormatErrorPrefix(record, out, ": "));
		EXPECT_EQ(std::string(out.Get()), c.m_Expected) << (c.m_pFile ? c.m_pFile : "(null)") << " " << c.m_nLine;
	}
}
