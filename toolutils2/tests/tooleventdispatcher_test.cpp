// Tool events reach the listeners of their type in order, then child dispatchers; entries are keyed by the case-blind
// token of the event name; listeners added or removed by a callback neither break the walk nor are called after
// their removal; lifetime listeners hear of the dispatcher's end.
#include <toolutils2/tooleventdispatcher.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The default value 0 is what tests that never set it see, as in "first0". A test that does set
// it, for instance to 7, expects "first7", which proves that the listener received the event
// object that was dispatched.
struct EventA_t
{
	DECLARE_TOOL_EVENT(EventA_t)
	int m_nValue = 0;
};
// Carries no data. It exists to show that a listener of another type stays silent: OnB is
// registered beside the EventA_t listeners, and no "b " may appear when an EventA_t is dispatched.
struct EventB_t
{
	DECLARE_TOOL_EVENT(EventB_t)
};

// The context handed to the callbacks below. Each callback appends one word and a space, so the
// finished text tells both who was called and in what order.
struct Log_t
{
	std::string m_Text;
	// Null unless the test sets it. AddsSecond, RemovesItselfAndSecond and Reenters use it without
	// a check, so it must point at the dispatcher before an event reaches them.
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
// Changes the list while it is being walked. Each call adds one more Second, so a test that wants
// exactly one must take this listener off before dispatching again.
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
	// Two different cases in one callback: its own slot, which the walk is standing on, and the
	// slot of Second, which in the test lies ahead and has not been reached.
	log->m_pDispatcher->RemoveListener<EventA_t>(&RemovesItselfAndSecond, log);
	log->m_pDispatcher->RemoveListener<EventA_t>(&Second, log);
}
// Dispatches the same event again from inside its own dispatch, once.
void Reenters(void* context, const EventA_t* e)
{
	auto* log = static_cast<Log_t*>(context);
	log->m_Text += "reenters ";
	// The removal must come before the inner dispatch. Otherwise the inner walk would call this
	// listener again, and the recursion would not end.
	log->m_pDispatcher->RemoveListener<EventA_t>(&Reenters, log);
	log->m_pDispatcher->DispatchEvent(e);
}
void OnB(void* context, const EventB_t*)
{
	static_cast<Log_t*>(context)->m_Text += "b ";
}

// Makes a key from free text, so a test can use several spellings of one name, or a name for which
// no event type exists.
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
	// The child has its own registration of Second with the same context, so the log shows "second
	// " once for the parent and once more for the child.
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
	// Takes Second off the parent alone. The one "second " that remains in the next dispatch comes
	// from the child.
	parent.RemoveListener<EventA_t>(&Second, &log);
	log.m_Text.clear();
	parent.DispatchEvent(&e);
	EXPECT_EQ(log.m_Text, "first7 second ");
}

TEST(ToolEventDispatcher, NamesDifferingInCaseShareOneEntryAndAnyLookupMakesOne)
{
	CToolEventDispatcher dispatcher;
	int object = 0;
	// Nothing is dispatched in this test. The callback is stored and compared but never called,
	// which is why an int can serve as the object.
	const ToolEventCallback_t callback = reinterpret_cast<ToolEventCallback_t>(&First);
	dispatcher.AddListener(Key("EventMapNodeAdded_t"), ToolEventListener_t{&object, callback});
	dispatcher.AddListener(Key("EVENTMAPNODEADDED_T"), ToolEventListener_t{&object, callback});
	EXPECT_EQ(dispatcher.GetEntryCount(), 1);
	const ToolEventListener_t* listeners = nullptr;
	int count = 0;
	// A third spelling finds the same entry with both listeners in it, and the entry count stays
	// at 1, so a lookup of a known name adds nothing.
	dispatcher.GetListeners(Key("eventmapnodeadded_t"), &listeners, &count);
	ASSERT_EQ(count, 2);
	EXPECT_EQ(listeners[1].m_pObject, &object);
	EXPECT_EQ(dispatcher.GetEntryCount(), 1);

	// Removing from an event that was never registered makes an empty entry and removes nothing.
	dispatcher.RemoveListener(Key("EventNever_t"), ToolEventListener_t{&object, callback});
	// Entry 0 is the one the two adds made, entry 1 the one the removal made. The new entry keeps
	// its text as it was spelled, although the token ignores case.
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
	// The list becomes (Second, log), (First, other), (Second, log). The listener between the
	// equal pairs makes it visible which of the two a removal takes: the first gives other, log,
	// while taking the last would give log, other.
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
	// The list holds (First, other) and (Second, log). The pair (First, log) matches each of them
	// in one half only, so the count stays at 2.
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
	// The first dispatch left AddsSecond and one Second on the list. Without this removal the next
	// dispatch would log "adds " as well and add a second Second.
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
	// Placed in the middle on purpose: First has already been called when the removal happens,
	// Second is still to come, and Third shows that the walk neither stops nor skips a listener
	// that stayed.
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
	// The outer walk calls Reenters at slot 0, which starts an inner walk. The inner one calls
	// Second, then control returns and the outer one reaches Second too, so "second " is logged
	// twice for one outer dispatch.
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
	// Held in a named pointer because the checks below compare addresses, and two separate
	// literals with equal text need not share one.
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
		// The same text goes through both pair types, which must agree on the token and on the
		// pointer.
		StringTokenPair_t stringFirst;
		MakeStringTokenPair(&stringFirst, c.m_pszText);
		EXPECT_EQ(stringFirst.m_Token.GetHashCode(), c.m_nToken);
		// For char pointers EXPECT_EQ compares addresses, not text, so this fails if the pair
		// holds a copy of the string.
		EXPECT_EQ(stringFirst.m_pszText, c.m_pszText);
		TextTokenPair_t textFirst;
		MakeTextTokenPair(&textFirst, c.m_pszText);
		EXPECT_EQ(textFirst.m_Token.GetHashCode(), c.m_nToken);
		EXPECT_EQ(textFirst.m_pszText, c.m_pszText);
	}

	const ToolEventIdentity_t& a = EventA_t::GetToolEventIdentity();
	EXPECT_STREQ(a.m_pszText, "EventA_t");
	// Both calls must return the same object, so that an event type has one identity and a
	// reference to it can be kept.
	EXPECT_EQ(&a, &EventA_t::GetToolEventIdentity());
	EXPECT_EQ(a.m_Token, CUtlStringToken("eventa_t"));
	EXPECT_FALSE(a.m_Token == EventB_t::GetToolEventIdentity().m_Token);
}

// Writes its name to a log that several recorders share, so the log gives the order in which they
// were told. It can also leave the list from inside the notification.
class CLifetimeRecorder final : public IToolEventDispatcherLifetimeListener
{
public:
	CLifetimeRecorder(std::vector<std::string>* log, const char* name) : m_pLog(log), m_pName(name) {}
	void OnToolEventDispatcherDestroyed(CToolEventDispatcher* dispatcher) override
	{
		m_pLog->push_back(m_pName);
		m_pSeen = dispatcher;
		// Leaves while the dispatcher is telling its listeners. Since a removal moves the last
		// listener into the gap, a plain walk over the live list could miss the one that was
		// moved.
		if (m_bLeaves)
			dispatcher->RemoveLifetimeListener(this);
	}

	std::vector<std::string>* m_pLog;
	const char* m_pName;
	// Kept to compare the address later, when the dispatcher is already gone. It must not be
	// dereferenced then.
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
	// The second add of the same listener is ignored, so the count below is 3 and not 4.
	dispatcher.AddLifetimeListener(&one);
	dispatcher.AddLifetimeListener(&three);
	ASSERT_EQ(dispatcher.GetLifetimeListenerCount(), 3);
	// The list is one, two, three. Taking the first off moves three to index 0 and leaves two at
	// index 1. The repeated removal further down finds nothing and changes nothing.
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
	// The first recorder is the one to leave, which is the hardest place: three would move to
	// index 0, which has just been handled. The expected log still names all of them once, in the
	// order added.
	one.m_bLeaves = true;
	CToolEventDispatcher* dying = nullptr;
	{
		// The inner block ends the dispatcher before the checks run. The recorders are declared
		// outside it because the destructor still calls them.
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
// Long runs of joins and leaves, checked step by step against a plain list that does what the dispatcher promises:
// event listeners in the order added, a removal taking the first equal pair; lifetime listeners kept once, a removal
// moving the last one into the gap.
struct DispatcherModelSeat_t
{
	// All seats of a test write to one string, and the number tells them apart, as in "a3 b7 ".
	std::string* m_pHeard = nullptr;
	int m_nId = 0;
};

void ModelHearsA(void* seat, const EventA_t*)
{
	auto* s = static_cast<DispatcherModelSeat_t*>(seat);
	*s->m_pHeard += "a" + std::to_string(s->m_nId) + " ";
}
// Differs from ModelHearsA in its letter only, so one seat can be on the list with either callback
// and the two count as different listeners.
void ModelHearsB(void* seat, const EventA_t*)
{
	auto* s = static_cast<DispatcherModelSeat_t*>(seat);
	*s->m_pHeard += "b" + std::to_string(s->m_nId) + " ";
}

TEST(ToolEventDispatcher, LongRunsOfJoinsAndLeavesKeepTheListenersInOrder)
{
	constexpr int kSeats = 24;
	std::string heard;
	// Sized once and never grown. The dispatcher is given the addresses of the elements, which a
	// reallocation would change.
	std::vector<DispatcherModelSeat_t> seats(kSeats);
	for (int i = 0; i < kSeats; ++i)
		seats[size_t(i)] = DispatcherModelSeat_t{&heard, i};
	using Callback_t = void (*)(void*, const EventA_t*);
	const Callback_t callbacks[2] = {&ModelHearsA, &ModelHearsB};

	CToolEventDispatcher dispatcher;
	std::vector<std::pair<int, int>> model; // (seat, callback), in list order
	// A fixed start value makes each run the same, so the step named in a failure can be reached
	// again.
	uint32 state = 12345u;
	auto next = [&state](uint32 range) {
		// The unsigned arithmetic wraps at 32 bits by definition. The low eight bits are dropped
		// because in a generator of this kind they repeat after short cycles.
		state = state * 1664525u + 1013904223u;
		return (state >> 8) % range;
	};
	for (int step = 0; step < 3000; ++step)
	{
		// There are 24 seats and 2 callbacks, so 48 possible pairs for 3000 steps. The same pair
		// can therefore be on the list several times, and a leave can name a pair that is not
		// there.
		const int seat = int(next(kSeats));
		const int callback = int(next(2));
		// Joins win early, leaves later, so the list grows and then drains through every size.
		const bool join = next(100) < (step < 1500 ? 65u : 30u);
		if (join)
		{
			dispatcher.AddListener<EventA_t>(callbacks[callback], &seats[size_t(seat)]);
			model.emplace_back(seat, callback);
		}
		else
		{
			dispatcher.RemoveListener<EventA_t>(callbacks[callback], &seats[size_t(seat)]);
			// Erases the first equal pair and stops, so later copies stay. With no match the model
			// is left alone, which is also what the dispatcher must do.
			for (size_t i = 0; i < model.size(); ++i)
			{
				if (model[i] == std::make_pair(seat, callback))
				{
					model.erase(model.begin() + std::ptrdiff_t(i));
					break;
				}
			}
		}
		// The dispatch is checked at every seventh step, while the stored list is compared below
		// after each step.
		if (step % 7 == 0)
		{
			heard.clear();
			EventA_t e;
			dispatcher.DispatchEvent(&e);
			std::string expected;
			for (const auto& [s, c] : model)
				expected += (c == 0 ? "a" : "b") + std::to_string(s) + " ";
			ASSERT_EQ(heard, expected) << "step " << step;
		}
		const ToolEventListener_t* listeners = nullptr;
		int count = 0;
		dispatcher.GetListeners(EventA_t::GetToolEventIdentity(), &listeners, &count);
		ASSERT_EQ(count, int(model.size())) << "step " << step;
		for (int i = 0; i < count; ++i)
		{
			ASSERT_EQ(listeners[i].m_pObject, &seats[size_t(model[size_t(i)].first)]) << "step " << step;
			ASSERT_EQ(listeners[i].m_pfnCallback, reinterpret_cast<ToolEventCallback_t>(callbacks[model[size_t(i)].second]))
				<< "step " << step;
		}
	}
}

TEST(ToolEventDispatcher, LongRunsOfLifetimeJoinsAndLeavesMoveTheLastIntoTheGap)
{
	constexpr int kSeats = 40;
	std::vector<std::string> log;
	std::vector<std::unique_ptr<CLifetimeRecorder>> recorders;
	// Each recorder has its own heap block, so its address holds while the vector grows. They
	// share one name because the check at the end counts the calls and does not look at their
	// order.
	for (int i = 0; i < kSeats; ++i)
		recorders.push_back(std::make_unique<CLifetimeRecorder>(&log, "seat"));
	std::vector<IToolEventDispatcherLifetimeListener*> model;
	{
		CToolEventDispatcher dispatcher;
		uint32 state = 777u;
		auto next = [&state](uint32 range) {
			state = state * 1664525u + 1013904223u;
			return (state >> 8) % range;
		};
		for (int step = 0; step < 2000; ++step)
		{
			IToolEventDispatcherLifetimeListener* listener = recorders[next(kSeats)].get();
			// Looked up before the model changes, because the iterator tells both branches whether
			// the listener was on the list.
			const auto at = std::find(model.begin(), model.end(), listener);
			if (next(2) == 0)
			{
				dispatcher.AddLifetimeListener(listener);
				if (at == model.end())
					model.push_back(listener);
			}
			else
			{
				dispatcher.RemoveLifetimeListener(listener);
				// If the listener is itself the last, it is copied onto itself and then dropped,
				// so that case needs no branch.
				if (at != model.end())
				{
					*at = model.back();
					model.pop_back();
				}
			}
			ASSERT_EQ(dispatcher.GetLifetimeListenerCount(), int(model.size())) << "step " << step;
			for (int i = 0; i < dispatcher.GetLifetimeListenerCount(); ++i)
				ASSERT_EQ(dispatcher.GetLifetimeListener(i), model[size_t(i)]) << "step " << step;
		}
	}
	// Only those still on the list at the end hear of it, once each.
	EXPECT_EQ(log.size(), model.size());
	// The model holds no duplicates, the number of calls equals its size, and each of its members
	// was called. Together this means one call each, and none for the recorders that had left.
	for (IToolEventDispatcherLifetimeListener* listener : model)
		EXPECT_NE(static_cast<CLifetimeRecorder*>(listener)->m_pSeen, nullptr);
}

// Takes every listener of the list but itself off while the walk is under way.
struct ClearingSeat_t
{
	CToolEventDispatcher* m_pDispatcher = nullptr;
	// Must be the very elements that were registered, since a removal matches by address and not
	// by seat number.
	std::vector<DispatcherModelSeat_t>* m_pOthers = nullptr;
	std::string* m_pHeard = nullptr;
};
void ClearsTheOthers(void* context, const EventA_t*)
{
	auto* c = static_cast<ClearingSeat_t*>(context);
	*c->m_pHeard += "clears ";
	for (DispatcherModelSeat_t& seat : *c->m_pOthers)
		c->m_pDispatcher->RemoveListener<EventA_t>(&ModelHearsA, &seat);
}

TEST(ToolEventDispatcher, MostListenersRemovedDuringADispatchAreNotCalledAndTheRestKeepTheirOrder)
{
	std::string heard;
	std::vector<DispatcherModelSeat_t> seats(10);
	for (int i = 0; i < 10; ++i)
		seats[size_t(i)] = DispatcherModelSeat_t{&heard, i};
	CToolEventDispatcher dispatcher;
	ClearingSeat_t clearing{&dispatcher, nullptr, &heard};
	// seats 0-9 with the clearing listener after seat 1; only seats 0 and 1 are left to hear anything.
	std::vector<DispatcherModelSeat_t> others(seats.begin() + 2, seats.end());
	// The vector holds copies of seats 2 to 9, and it is the copies that are registered below. The
	// pointer is set here because the vector did not exist when the struct was filled.
	clearing.m_pOthers = &others;
	dispatcher.AddListener<EventA_t>(&ModelHearsA, &seats[0]);
	dispatcher.AddListener<EventA_t>(&ModelHearsA, &seats[1]);
	dispatcher.AddListener<EventA_t>(&ClearsTheOthers, &clearing);
	for (DispatcherModelSeat_t& seat : others)
		dispatcher.AddListener<EventA_t>(&ModelHearsA, &seat);
	EventA_t e;
	dispatcher.DispatchEvent(&e);
	EXPECT_EQ(heard, "a0 a1 clears ");
	const ToolEventListener_t* listeners = nullptr;
	int count = 0;
	dispatcher.GetListeners(EventA_t::GetToolEventIdentity(), &listeners, &count);
	// Of 2 + 1 + 8 = 11 listeners, the eight behind the clearing one are gone.
	ASSERT_EQ(count, 3);
	EXPECT_EQ(listeners[0].m_pObject, &seats[0]);
	EXPECT_EQ(listeners[1].m_pObject, &seats[1]);
	EXPECT_EQ(listeners[2].m_pObject, &clearing);
	heard.clear();
	// The clearing listener runs again and asks for removals that match nothing, which must leave
	// the list and the walk as they are.
	dispatcher.DispatchEvent(&e);
	EXPECT_EQ(heard, "a0 a1 clears ");
}
} // namespace
