#include <plinth0/logging.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
struct CapturingListener final : ILoggingListener
{
	std::vector<std::pair<LoggingSeverity_t, std::string>> m_Lines;
	void Log(const LoggingContext_t* ctx, const char* message) override { m_Lines.emplace_back(ctx->m_Severity, message); }
};
} // namespace

TEST(Logging, VerbosityRuleHidesDetailOnDefaultChannels)
{
	CapturingListener listener;
	LoggingSystem_PushLoggingState();
	LoggingSystem_RegisterLoggingListener(&listener);
	const LoggingChannelID_t id = LoggingSystem_RegisterLoggingChannel("TestVerbosity");
	LoggingSystem_Log(id, LS_DETAILED, "detail\n");
	LoggingSystem_Log(id, LS_MESSAGE, "message %d\n", 7);
	LoggingSystem_SetChannelVerbosity(id, 0);
	LoggingSystem_Log(id, LS_WARNING, "hidden warning\n");
	LoggingSystem_Log(id, LS_ERROR, "error\n");
	LoggingSystem_PopLoggingState();
	ASSERT_EQ(listener.m_Lines.size(), 2u);
	EXPECT_EQ(listener.m_Lines[0].second, "message 7\n");
	EXPECT_EQ(listener.m_Lines[1].second, "error\n");
}
