// Tool events reach the listeners of their type in order, then child dispatchers; entries are keyed by the case-blind
// token of the event name; listeners added or removed by a callback neither break the walk nor are called after
// their removal; lifetime listeners hear of the dispatcher's end.
#include <toolutils2/tooleventdispatcher.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
void Third(void* context, const EventA_t*)
{
	static_cast<Log_t*>(context)->m_Text += "third ";
}
void AddsSecond(void* context, const EventA_t*)
{
	auto* log = static_cast<Log_t*>(context);
	log->m_Text += "adds ";
	log->m_pDispatcher->AddListener<EventA_t>(&Second, log);
}
// Takes itself and the second listener off the list.
void RemovesItselfAndSecond(void* context, const EventA_t*)
{
	auto* log = static_cast<Log_t*>(context);
	log->m_Text += "removes ";
	log->m_pDispatcher->RemoveListener<EventA_t>(&RemovesItselfAndSecond, log);
	log->m_pDispatcher->RemoveListener<EventA_t>(&Second, log);
}
// Dispatches the same event again from inside its own dispatch, once.
void Reenters(void* context, const EventA_t* e)
{
	auto* log = static_cast<Log_t*>(context);
	log->m_Text += "reenters ";
	log->m_pDispatcher->RemoveListener<EventA_t>(&Reenters, log);
	log->m_pDispatcher->DispatchEvent(e);
}
void OnB(void* context, const EventB_t*)
{
	static_cast<Log_t*>(context)->m_Text += "b ";
}

ToolEventIdentity_t Key(const char* name)
{
	return MakeToolEventIdentity(name);
}

TEST(ToolEventDispatcher, ListenersOfTheTypeInOrderThenChildren)
{
	CToolEventDispatcher parent, child;
	Log_t log;
	parent.AddListener<EventA_t>(&First, &log);
	parent.AddListener<EventA_t>(&Second, &log);
	parent.AddListener<EventB_t>(&OnB, &log);
	child.AddListener<EventA_t>(&Second, &log);
	parent.AddChildDispatcher(&child);
	CToolEventDispatcher* const* children = nullptr;
	int childCount = 0;
	parent.GetChildDispatchers(&children, &childCount);
	ASSERT_EQ(childCount, 1);
	EXPECT_EQ(children[0], &child);

	EventA_t e;
	e.m_nValue = 7;
	parent.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "first7 second second ");
	parent.RemoveListener<EventA_t>(&Second, &log);
	log.m_Text.clear();
	parent.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "first7 second ");
}

TEST(ToolEventDispatcher, NamesDifferingInCaseShareOneEntryAndAnyLookupMakesOne)
{
	CToolEventDispatcher dispatcher;
	int object = 0;
	const ToolEventCallback_t callback = reinterpret_cast<ToolEventCallback_t>(&First);
	dispatcher.AddListener(Key("EventMapNodeAdded_t"), ToolEventListener_t{&object, callback});
	dispatcher.AddListener(Key("EVENTMAPNODEADDED_T"), ToolEventListener_t{&object, callback});
	EXPECT_EQ(dispatcher.GetEntryCount(), 1);
	const ToolEventListener_t* listeners = nullptr;
	int count = 0;
	dispatcher.GetListeners(Key("eventmapnodeadded_t"), &listeners, &count);
	ASSERT_EQ(count, 2);
	EXPECT_EQ(listeners[1].m_pObject, &object);
	EXPECT_EQ(dispatcher.GetEntryCount(), 1);

	// Removing from an event that was never registered makes an empty entry and removes nothing.
	dispatcher.RemoveListener(Key("EventNever_t"), ToolEventListener_t{&object, callback});
	ASSERT_EQ(dispatcher.GetEntryCount(), 2);
	EXPECT_EQ(dispatcher.GetEntry(1)->m_Listeners.Count(), 0);
	EXPECT_STREQ(dispatcher.GetEntry(1)->m_Key.m_pszText, "EventNever_t");
	dispatcher.GetListeners(Key("EventMapNodeAdded_t"), &listeners, &count);
	EXPECT_EQ(count, 2);
}

TEST(ToolEventDispatcher, ATwiceRegisteredListenerIsCalledTwiceAndOneRemovalTakesTheFirst)
{
	CToolEventDispatcher dispatcher;
	Log_t log, other;
	dispatcher.AddListener<EventA_t>(&Second, &log);
	dispatcher.AddListener<EventA_t>(&First, &other);
	dispatcher.AddListener<EventA_t>(&Second, &log);
	EventA_t e;
	dispatcher.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "second second ");
	dispatcher.RemoveListener<EventA_t>(&Second, &log);
	const ToolEventListener_t* listeners = nullptr;
	int count = 0;
	dispatcher.GetListeners(EventA_t::GetToolEventIdentity(), &listeners, &count);
	ASSERT_EQ(count, 2);
	EXPECT_EQ(listeners[0].m_pObject, &other);
	EXPECT_EQ(listeners[1].m_pObject, &log);
	// An object with another callback is not equal.
	dispatcher.RemoveListener<EventA_t>(&First, &log);
	dispatcher.GetListeners(EventA_t::GetToolEventIdentity(), &listeners, &count);
	EXPECT_EQ(count, 2);
}

TEST(ToolEventDispatcher, AListenerAddedDuringDispatchWaitsForTheNextEvent)
{
	CToolEventDispatcher dispatcher;
	Log_t log;
	log.m_pDispatcher = &dispatcher;
	dispatcher.AddListener<EventA_t>(&AddsSecond, &log);
	EventA_t e;
	dispatcher.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "adds ");
	log.m_Text.clear();
	dispatcher.RemoveListener<EventA_t>(&AddsSecond, &log);
	dispatcher.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "second ");
}

TEST(ToolEventDispatcher, AListenerRemovedDuringDispatchIsNotCalledAndTheWalkGoesOn)
{
	CToolEventDispatcher dispatcher;
	Log_t log;
	log.m_pDispatcher = &dispatcher;
	dispatcher.AddListener<EventA_t>(&First, &log);
	dispatcher.AddListener<EventA_t>(&RemovesItselfAndSecond, &log);
	dispatcher.AddListener<EventA_t>(&Second, &log);
	dispatcher.AddListener<EventA_t>(&Third, &log);
	EventA_t e;
	dispatcher.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "first0 removes third ");

	// The emptied slots are gone once the dispatch is over.
	const ToolEventListener_t* listeners = nullptr;
	int count = 0;
	dispatcher.GetListeners(EventA_t::GetToolEventIdentity(), &listeners, &count);
	ASSERT_EQ(count, 2);
	EXPECT_EQ(listeners[0].m_pfnCallback, reinterpret_cast<ToolEventCallback_t>(&First));
	EXPECT_EQ(listeners[1].m_pfnCallback, reinterpret_cast<ToolEventCallback_t>(&Third));
	log.m_Text.clear();
	dispatcher.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "first0 third ");
}

TEST(ToolEventDispatcher, ADispatchFromInsideADispatchOfTheSameEventKeepsBothWalksIntact)
{
	CToolEventDispatcher dispatcher;
	Log_t log;
	log.m_pDispatcher = &dispatcher;
	dispatcher.AddListener<EventA_t>(&Reenters, &log);
	dispatcher.AddListener<EventA_t>(&Second, &log);
	EventA_t e;
	dispatcher.DispatchEvent(&e);
	// The inner dispatch skips the removed listener and calls the second; the outer one goes on to the second.
	EXPECT_EQ(log.m_Text, "reenters second second ");
	const ToolEventListener_t* listeners = nullptr;
	int count = 0;
	dispatcher.GetListeners(EventA_t::GetToolEventIdentity(), &listeners, &count);
	ASSERT_EQ(count, 1);
	EXPECT_EQ(listeners[0].m_pfnCallback, reinterpret_cast<ToolEventCallback_t>(&Second));
}

TEST(ToolEventDispatcher, StringTokenPairsKeepTheGivenPointer)
{
	const char* const empty = "";
	const struct
	{
		const char* m_pszText;
		uint32 m_nToken;
	} cases[] = {
		{nullptr, 0},
		{empty, 0},
		{"abc", 0xD6CF0D16u},
		{"ABC", 0xD6CF0D16u},
	};
	for (const auto& c : cases)
	{
		StringTokenPair_t stringFirst;
		MakeStringTokenPair(&stringFirst, c.m_pszText);
		EXPECT_EQ(stringFirst.m_Token.GetHashCode(), c.m_nToken);
		EXPECT_EQ(stringFirst.m_pszText, c.m_pszText);
		TextTokenPair_t textFirst;
		MakeTextTokenPair(&textFirst, c.m_pszText);
		EXPECT_EQ(textFirst.m_Token.GetHashCode(), c.m_nToken);
		EXPECT_EQ(textFirst.m_pszText, c.m_pszText);
	}

	const ToolEventIdentity_t& a = EventA_t::GetToolEventIdentity();
	EXPECT_STREQ(a.m_pszText, "EventA_t");
	EXPECT_EQ(&a, &EventA_t::GetToolEventIdentity());
	EXPECT_EQ(a.m_Token, CUtlStringToken("eventa_t"));
	EXPECT_FALSE(a.m_Token == EventB_t::GetToolEventIdentity().m_Token);
}

class CLifetimeRecorder final : public IToolEventDispatcherLifetimeListener
{
public:
	CLifetimeRecorder(std::vector<std::string>* log, const char* name) : m_pLog(log), m_pName(name) {}
	void OnToolEventDispatcherDestroyed(CToolEventDispatcher* dispatcher) override
	{
		m_pLog->push_back(m_pName);
		m_pSeen = dispatcher;
		if (m_bLeaves)
			dispatcher->RemoveLifetimeListener(this);
	}

	std::vector<std::string>* m_pLog;
	const char* m_pName;
	CToolEventDispatcher* m_pSeen = nullptr;
	bool m_bLeaves = false;
};

TEST(ToolEventDispatcher, RemovingALifetimeListenerMovesTheLastIntoItsPlace)
{
	std::vector<std::string> log;
	CLifetimeRecorder one(&log, "one"), two(&log, "two"), three(&log, "three");
	CToolEventDispatcher dispatcher;
	dispatcher.AddLifetimeListener(&one);
	dispatcher.AddLifetimeListener(&two);
	dispatcher.AddLifetimeListener(&one);
	dispatcher.AddLifetimeListener(&three);
	ASSERT_EQ(dispatcher.GetLifetimeListenerCount(), 3);
	dispatcher.RemoveLifetimeListener(&one);
	ASSERT_EQ(dispatcher.GetLifetimeListenerCount(), 2);
	EXPECT_EQ(dispatcher.GetLifetimeListener(0), &three);
	EXPECT_EQ(dispatcher.GetLifetimeListener(1), &two);
	dispatcher.RemoveLifetimeListener(&one);
	EXPECT_EQ(dispatcher.GetLifetimeListenerCount(), 2);
}

TEST(ToolEventDispatcher, ADestroyedDispatcherTellsEachLifetimeListenerOnceAndFreesItsEntries)
{
	std::vector<std::string> log;
	CLifetimeRecorder one(&log, "one"), two(&log, "two"), three(&log, "three");
	one.m_bLeaves = true;
	CToolEventDispatcher* dying = nullptr;
	{
		CToolEventDispatcher dispatcher;
		dying = &dispatcher;
		Log_t events;
		dispatcher.AddListener<EventA_t>(&First, &events);
		dispatcher.AddListener<EventB_t>(&OnB, &events);
		dispatcher.AddLifetimeListener(&one);
		dispatcher.AddLifetimeListener(&two);
		dispatcher.AddLifetimeListener(&three);
	}
	EXPECT_EQ(log, (std::vector<std::string>{"one", "two", "three"}));
	EXPECT_EQ(two.m_pSeen, dying);
}
} // namespace
