// n listeners join one dispatcher (an event listener and a lifetime listener each, as a probe node registers) and
// leave it again, in the order they joined and in the reverse order. The cost per listener should stay flat as n
// grows; the floor only joins them and lets the dispatcher go whole.
#include <toolutils2/tooleventdispatcher.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
struct DispatchBenchEvent_t
{
	DECLARE_TOOL_EVENT(DispatchBenchEvent_t)
	int m_nValue = 0;
};

class CDispatchBenchListener final : public IToolEventDispatcherLifetimeListener
{
public:
	void OnToolEventDispatcherDestroyed(CToolEventDispatcher*) override { ++m_nDestroyed; }
	static void OnEvent(void* self, const DispatchBenchEvent_t*) { ++static_cast<CDispatchBenchListener*>(self)->m_nHeard; }
	int m_nDestroyed = 0;
	int m_nHeard = 0;
};

void Join(CToolEventDispatcher& dispatcher, std::vector<CDispatchBenchListener>& listeners)
{
	for (CDispatchBenchListener& listener : listeners)
	{
		dispatcher.AddLifetimeListener(&listener);
		dispatcher.AddListener<DispatchBenchEvent_t>(&CDispatchBenchListener::OnEvent, &listener);
	}
}

void Leave(CToolEventDispatcher& dispatcher, CDispatchBenchListener& listener)
{
	dispatcher.RemoveListener<DispatchBenchEvent_t>(&CDispatchBenchListener::OnEvent, &listener);
	dispatcher.RemoveLifetimeListener(&listener);
}

void BM_DispatcherJoinLeaveInOrder(benchmark::State& state)
{
	std::vector<CDispatchBenchListener> listeners(size_t(state.range(0)));
	for (auto _ : state)
	{
		CToolEventDispatcher dispatcher;
		Join(dispatcher, listeners);
		for (CDispatchBenchListener& listener : listeners)
			Leave(dispatcher, listener);
		benchmark::DoNotOptimize(dispatcher.GetLifetimeListenerCount());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_DispatcherJoinLeaveReversed(benchmark::State& state)
{
	std::vector<CDispatchBenchListener> listeners(size_t(state.range(0)));
	for (auto _ : state)
	{
		CToolEventDispatcher dispatcher;
		Join(dispatcher, listeners);
		for (size_t i = listeners.size(); i-- > 0;)
			Leave(dispatcher, listeners[i]);
		benchmark::DoNotOptimize(dispatcher.GetLifetimeListenerCount());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The floor: the same joins, then the dispatcher goes with everyone still on it.
void BM_DispatcherJoinOnly(benchmark::State& state)
{
	std::vector<CDispatchBenchListener> listeners(size_t(state.range(0)));
	for (auto _ : state)
	{
		CToolEventDispatcher dispatcher;
		Join(dispatcher, listeners);
		benchmark::DoNotOptimize(dispatcher.GetLifetimeListenerCount());
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
} // namespace

BENCHMARK(BM_DispatcherJoinLeaveInOrder)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatcherJoinLeaveReversed)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DispatcherJoinOnly)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
