// 1,000,000 math-library invokes through their invoke functions over a mix of functions, beside the floor: the same
// argument lists (in with the parameters, out with the result descriptors, as the interpreter makes them) filled and
// released without the call. Goal: within 2x of the floor.
#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsemathlib.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kCalls = 1000000;

struct Call_t
{
	const PulseBindingFunction_t* m_pFunction;
	PulseArgumentDescriptors_t m_Descriptors;
	PulseArgumentDescriptors_t m_Results;
};

const PulseBindingFunction_t* Find(const char* name)
{
	const PulseBindingClass_t* lib = GetPulseMathlibBindingClass();
	for (int32 i = 0; i < lib->m_nFunctionCount; ++i)
		if (std::string(lib->m_pFunctions[i].m_pszQualifiedName) == std::string("CPulseMathlib::") + name)
			return &lib->m_pFunctions[i];
	return nullptr;
}

const std::vector<Call_t>& Calls()
{
	static const std::vector<Call_t> s_Calls = [] {
		std::vector<Call_t> calls;
		for (const char* name : {"Sin", "ClampFloat", "IntegerDivide", "LerpVector", "RemapClampedFloat", "MakeColor",
				 "SplitVector", "Saturate"})
		{
			const PulseBindingFunction_t* f = Find(name);
			calls.push_back({f, {f->m_nParamCount, f->m_pfnGetParams ? f->m_pfnGetParams() : nullptr},
				{f->m_nResultCount, f->m_pfnGetResults()}});
		}
		return calls;
	}();
	return s_Calls;
}

// Arguments live in one block of 16-byte slots; each parameter points at the slot of its index.
struct alignas(16) Slot_t
{
	unsigned char m_Bytes[16];
};

template <bool Invoke>
void Run(benchmark::State& state)
{
	const std::vector<Call_t>& calls = Calls();
	Slot_t slots[8];
	std::memset(slots, 0, sizeof(slots));
	for (int i = 0; i < 8; ++i)
	{
		const float f = 0.25f * float(i + 1);
		std::memcpy(slots[i].m_Bytes, &f, 4);
		std::memcpy(slots[i].m_Bytes + 4, &f, 4);
		std::memcpy(slots[i].m_Bytes + 8, &f, 4);
	}
	for (auto _ : state)
	{
		for (int n = 0; n < kCalls; ++n)
		{
			const Call_t& call = calls[size_t(n) % calls.size()];
			CPulseArgumentList in, out;
			in.Init(&call.m_Descriptors);
			for (int32 p = 0; p < call.m_Descriptors.m_nCount; ++p)
				in.SetExternalSlot(call.m_Descriptors.m_pParams[p].m_pszName, p, call.m_Descriptors.m_pParams[p].m_Type,
					slots[p].m_Bytes);
			out.Init(&call.m_Results); // as the interpreter does
			if constexpr (Invoke)
				call.m_pFunction->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, &in, 0, &out);
			benchmark::DoNotOptimize(out.GetSlotCount());
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}

void BM_MathlibInvoke(benchmark::State& state)
{
	Run<true>(state);
}
void BM_MathlibArgumentListsOnly_Floor(benchmark::State& state)
{
	Run<false>(state);
}
BENCHMARK(BM_MathlibArgumentListsOnly_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathlibInvoke)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
