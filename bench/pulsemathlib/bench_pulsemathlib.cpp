// 1,000,000 math-library invokes through their invoke functions over a mix of functions, beside the floor: the same
// argument lists (in with the parameters, out with the result descriptors, as the interpreter makes them) filled and
// released, with each native function called directly on the slots' values and its results written into the out
// list (checked equal to the invoke's results first). Goal: within 2x of the floor.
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

struct alignas(16) Slot_t
{
	unsigned char m_Bytes[16];
};

template <class T>
T Arg(const CPulseArgumentList& in, int32 slot)
{
	T value{};
	std::memcpy(static_cast<void*>(&value), in.GetSlotValue(slot), sizeof(T));
	return value;
}

template <class T>
void Result(CPulseArgumentList& out, const Call_t& call, int32 index, const T& value)
{
	const PulseBindingParam_t& result = call.m_Results.m_pParams[index];
	if (void* slot = out.GetResultSlot(result.m_pszName, index, result.m_Type))
		std::memcpy(slot, static_cast<const void*>(&value), sizeof(T));
}

// The floor's call: the native function named directly, its arguments read from the in list's slots and its results
// written into the out list's named slots, as the invoke functions do, without the binding table in between.
void CallDirectly(int which, const Call_t& call, const CPulseArgumentList& in, CPulseArgumentList& out)
{
	switch (which)
	{
	case 0:
		Result(out, call, 0, CPulseMathlib::Sin(Arg<float>(in, 0)));
		break;
	case 1:
		Result(out, call, 0, CPulseMathlib::ClampFloat(Arg<float>(in, 0), Arg<float>(in, 1), Arg<float>(in, 2)));
		break;
	case 2:
		Result(out, call, 0, CPulseMathlib::IntegerDivide(Arg<int32>(in, 0), Arg<int32>(in, 1)));
		break;
	case 3:
		Result(out, call, 0, CPulseMathlib::LerpVector(Arg<float>(in, 0), Arg<Vector>(in, 1), Arg<Vector>(in, 2)));
		break;
	case 4:
		Result(out, call, 0,
			CPulseMathlib::RemapClampedFloat(Arg<float>(in, 0), Arg<float>(in, 1), Arg<float>(in, 2), Arg<float>(in, 3),
				Arg<float>(in, 4)));
		break;
	case 5:
		Result(out, call, 0, CPulseMathlib::MakeColor(Arg<int32>(in, 0), Arg<int32>(in, 1), Arg<int32>(in, 2)));
		break;
	case 6:
	{
		const PulseVec3Split_t parts = CPulseMathlib::SplitVector(Arg<Vector>(in, 0));
		Result(out, call, 0, parts.x);
		Result(out, call, 1, parts.y);
		Result(out, call, 2, parts.z);
		break;
	}
	default:
		Result(out, call, 0, CPulseMathlib::Saturate(Arg<float>(in, 0)));
		break;
	}
}

// Arguments live in one block of 16-byte slots; each parameter points at the slot of its index.
void FillSlots(Slot_t (&slots)[8])
{
	std::memset(slots, 0, sizeof(slots));
	for (int i = 0; i < 8; ++i)
	{
		const float f = 0.25f * float(i + 1);
		std::memcpy(slots[i].m_Bytes, &f, 4);
		std::memcpy(slots[i].m_Bytes + 4, &f, 4);
		std::memcpy(slots[i].m_Bytes + 8, &f, 4);
	}
}

void FillIn(const Call_t& call, Slot_t (&slots)[8], CPulseArgumentList& in)
{
	in.Init(&call.m_Descriptors);
	for (int32 p = 0; p < call.m_Descriptors.m_nCount; ++p)
		in.SetExternalSlot(call.m_Descriptors.m_pParams[p].m_pszName, p, call.m_Descriptors.m_pParams[p].m_Type,
			slots[p].m_Bytes);
}

// Both ways of calling leave the same results, by name, type and bytes, in the out list.
std::string FirstDifference(Slot_t (&slots)[8])
{
	const std::vector<Call_t>& calls = Calls();
	for (size_t c = 0; c < calls.size(); ++c)
	{
		const Call_t& call = calls[c];
		CPulseArgumentList in, ours, direct;
		FillIn(call, slots, in);
		ours.Init(&call.m_Results);
		direct.Init(&call.m_Results);
		call.m_pFunction->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, &in, 0, &ours);
		CallDirectly(int(c), call, in, direct);
		const std::string name = call.m_pFunction->m_pszQualifiedName;
		if (ours.GetSlotCount() != direct.GetSlotCount() || ours.GetSlotCount() != call.m_Results.m_nCount)
			return name + ": result counts";
		for (int32 r = 0; r < ours.GetSlotCount(); ++r)
		{
			CPulseValueFullType a, b;
			ours.GetSlotType(r, a);
			direct.GetSlotType(r, b);
			const void* x = ours.GetSlotValue(r);
			const void* y = direct.GetSlotValue(r);
			int32 size = 0, alignment = 0;
			call.m_Results.m_pParams[r].m_Type.GetStorageSize(&size, &alignment);
			if (!(a == b) || !x || !y || ours.FindSlotByName(call.m_Results.m_pParams[r].m_pszName) != r ||
				direct.FindSlotByName(call.m_Results.m_pParams[r].m_pszName) != r || std::memcmp(x, y, size_t(size)) != 0)
				return name + ": result " + std::to_string(r);
		}
	}
	return {};
}

template <bool Invoke>
void Run(benchmark::State& state)
{
	const std::vector<Call_t>& calls = Calls();
	Slot_t slots[8];
	FillSlots(slots);
	if constexpr (!Invoke)
	{
		const std::string difference = FirstDifference(slots);
		if (!difference.empty())
			return state.SkipWithError(("the direct call differs from the invoke: " + difference).c_str());
	}
	for (auto _ : state)
	{
		for (int n = 0; n < kCalls; ++n)
		{
			const int which = n % int(calls.size());
			const Call_t& call = calls[size_t(which)];
			CPulseArgumentList in, out;
			FillIn(call, slots, in);
			out.Init(&call.m_Results); // as the interpreter does
			if constexpr (Invoke)
				call.m_pFunction->m_pfnInvoke(nullptr, nullptr, nullptr, nullptr, &in, 0, &out);
			else
				CallDirectly(which, call, in, out);
			benchmark::DoNotOptimize(out.GetSlotCount());
		}
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}

void BM_MathlibInvoke(benchmark::State& state)
{
	Run<true>(state);
}
void BM_MathlibDirectCall_Floor(benchmark::State& state)
{
	Run<false>(state);
}
BENCHMARK(BM_MathlibDirectCall_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MathlibInvoke)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
