// Tool events reach the listeners of their type in order, then child dispatchers; a callback that changes the
// listener list does not change the walk under way.
#include <toolutils2/tooleventdispatcher.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
struct EventA_t
{
	DECLARE_TOOL_EVENT(EventA_t)
	int m_nValue = 0;
};
struct EventB_t
{
	DECLARE_TOOL_EVENT(EventB_t)
};

struct Log_t
{
	std::string m_Text;
	CToolEventDispatcher* m_pDispatcher = nullptr;
};

void First(void* context, const EventA_t* e)
{
	auto* log = static_cast<Log_t*>(context);
	log->m_Text += "first" + std::to_string(e->m_nValue) + " ";
}
void Second(void* context, const EventA_t*)
{
	static_cast<Log_t*>(context)->m_Text += "second ";
}
void AddsAnother(void* context, const EventA_t*)
{
	auto* log = static_cast<Log_t*>(context);
	log->m_Text += "adds ";
	log->m_pDispatcher->AddListener<EventA_t>(&Second, log);
}
void OnB(void* context, const EventB_t*)
{
	static_cast<Log_t*>(context)->m_Text += "b ";
}
} // namespace

TEST(ToolEventDispatcher, ListenersOfTheTypeInOrderThenChildren)
{
	CToolEventDispatcher parent, child;
	Log_t log;
	parent.AddListener<EventA_t>(&First, &log);
	parent.AddListener<EventA_t>(&Second, &log);
	parent.AddListener<EventB_t>(&OnB, &log);
	child.AddListener<EventA_t>(&Second, &log);
	parent.AddChildDispatcher(&child);
	EventA_t e;
	e.m_nValue = 7;
	parent.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "first7 second second ");
	EXPECT_TRUE(parent.RemoveListener<EventA_t>(&Second, &log));
	EXPECT_FALSE(parent.RemoveListener<EventA_t>(&Second, &log));
	log.m_Text.clear();
	parent.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "first7 second ");
}

TEST(ToolEventDispatcher, AListenerAddedDuringDispatchWaitsForTheNextEvent)
{
	CToolEventDispatcher dispatcher;
	Log_t log;
	log.m_pDispatcher = &dispatcher;
	dispatcher.AddListener<EventA_t>(&AddsAnother, &log);
	EventA_t e;
	dispatcher.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "adds ");
	log.m_Text.clear();
	dispatcher.RemoveListener<EventA_t>(&AddsAnother, &log);
	dispatcher.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "second ");
}

TEST(ToolEventDispatcher, IdentitiesAreMadeOnceFromTheTypeName)
{
	const ToolEventIdentity_t& a = EventA_t::GetToolEventIdentity();
	EXPECT_STREQ(a.m_pszName, "EventA_t");
	EXPECT_EQ(&a, &EventA_t::GetToolEventIdentity());
	EXPECT_EQ(a.m_Token, CUtlStringToken("eventa_t"));
	EXPECT_FALSE(a.m_Token == EventB_t::GetToolEventIdentity().m_Token);
}
