// Document messages go to the installed handler, or are logged as warnings on "Dravik" when there is none.
#include <gtest/gtest.h>

#include <logtestsupport/logcapture.h>
#include <mapdoclib/selection/documenthooks.h>

#include <string>

namespace
{
std::string g_Received;
int g_nFlags = 0;
void Handler(const char* text, int flags)
{
	g_Received = text;
	g_nFlags = flags;
}
} // namespace

TEST(DocumentHooksTest, MessagesReachTheHandlerOrTheLog)
{
	testsupport::CLogCapture log;
	const DocumentMessageHandler_t before = SetDocumentMessageHandler(&Handler);
	ShowDocumentMessage("Missing file \"a.zmap\"", 257);
	EXPECT_EQ(g_Received, "Missing file \"a.zmap\"");
	EXPECT_EQ(g_nFlags, 257);
	EXPECT_FALSE(log.Has("a.zmap"));

	SetDocumentMessageHandler(nullptr);
	ShowDocumentMessage("Map \"b.zmap\" is out of date", 1024);
	const auto* line = log.Find("b.zmap");
	ASSERT_NE(line, nullptr);
	EXPECT_EQ(line->m_Severity, LS_WARNING);
	EXPECT_EQ(line->m_ChannelID, LoggingSystem_FindChannel("Dravik"));
	SetDocumentMessageHandler(before);
}
