// 1,000,000 typed copies and conversions of Pulse values over a mix of kinds, beside the floors: byte copies of the
// same sizes, and plain C++ conversions picked by the same kinds. Goal: within 4x of each floor.
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// Runs two pairs of loops over a million slots each: CopyValue against memcpy, and ConvertValue
// against written-out casts. Both halves of a pair pick their kind or conversion by i modulo the
// length of the same table, and both start from identical Sources data, so they differ only in how
// the typed work is chosen and done. Tables, sources and targets are prepared before timing
// starts.
constexpr int kCalls = 1000000;

// Each copy or conversion gets one slot as its target, so a kind added to CopyKinds must fit in 16
// bytes; a larger one would make the byte copy floor run into the next slot.
struct alignas(16) Slot_t
{
	unsigned char m_Bytes[16];
};

// The order decides which slot is copied as which kind: with eight entries, slot 10 uses entry 10
// % 8 = 2, PVAL_VEC3.
const std::vector<CPulseValueFullType>& CopyKinds()
{
	static const std::vector<CPulseValueFullType> s_Kinds = {CPulseValueFullType(PVAL_INT),
		CPulseValueFullType(PVAL_FLOAT), CPulseValueFullType(PVAL_VEC3), CPulseValueFullType(PVAL_BOOL),
		CPulseValueFullType(PVAL_COLOR_RGB), CPulseValueFullType(PVAL_VEC4), CPulseValueFullType(PVAL_EHANDLE),
		CPulseValueFullType(PVAL_TYPESAFE_INT64)};
	return s_Kinds;
}

struct Conversion_t
{
	CPulseValueFullType m_From;
	CPulseValueFullType m_To;
};

const std::vector<Conversion_t>& Conversions()
{
	// Six is even, so i % 6 keeps the parity of i, and the float sources at positions 1 and 5 meet
	// the odd slots, which Sources fills with floats. Reordering the pairs or changing their
	// number can break that match.
	static const std::vector<Conversion_t> s_Pairs = {
		{CPulseValueFullType(PVAL_INT), CPulseValueFullType(PVAL_FLOAT)},
		{CPulseValueFullType(PVAL_FLOAT), CPulseValueFullType(PVAL_INT)},
		{CPulseValueFullType(PVAL_BOOL), CPulseValueFullType(PVAL_INT)},
		{CPulseValueFullType(PVAL_INT), CPulseValueFullType(PVAL_BOOL)},
		{CPulseValueFullType(PVAL_BOOL), CPulseValueFullType(PVAL_FLOAT)},
		{CPulseValueFullType(PVAL_FLOAT), CPulseValueFullType(PVAL_BOOL)},
	};
	return s_Pairs;
}

std::vector<Slot_t> Sources()
{
	std::vector<Slot_t> slots(kCalls);
	for (int i = 0; i < kCalls; ++i)
	{
		std::memset(slots[size_t(i)].m_Bytes, 0, sizeof(Slot_t));
		const float f = float(i) * 0.25f;
		const int32 n = i;
		// Odd slots receive the float and even slots the int32, in the first four bytes only; the
		// other twelve stay zero. The cast is needed to give both branches a common pointer type.
		// The largest float, 999999 * 0.25 = 249999.75, is well within int32, so converting it to
		// an integer cannot overflow.
		std::memcpy(slots[size_t(i)].m_Bytes, (i & 1) ? static_cast<const void*>(&f) : &n, 4);
		slots[size_t(i)].m_Bytes[0] &= (i % 3 == 2) ? 1 : 0xFF; // bools stay 0 or 1 where read as bools
	}
	return slots;
}

void BM_CopyValue(benchmark::State& state)
{
	const std::vector<CPulseValueFullType>& kinds = CopyKinds();
	const std::vector<Slot_t> source = Sources();
	std::vector<Slot_t> target(kCalls);
	for (auto _ : state)
	{
		for (int i = 0; i < kCalls; ++i)
			kinds[size_t(i) % kinds.size()].CopyValue(&source[size_t(i)], &target[size_t(i)]);
		// Exposing the buffer's address and then clobbering memory makes the compiler treat the
		// written slots as observed, so it cannot drop the copies.
		benchmark::DoNotOptimize(target.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}

void BM_ByteCopyFloor(benchmark::State& state)
{
	// Sizes are looked up ahead of the loop, so this floor pays for the modulo and the copy but
	// not for GetStorageSize.
	std::vector<size_t> sizes;
	for (const CPulseValueFullType& t : CopyKinds())
	{
		int32 size = 0, alignment = 1;
		t.GetStorageSize(&size, &alignment);
		sizes.push_back(size_t(size));
	}
	const std::vector<Slot_t> source = Sources();
	std::vector<Slot_t> target(kCalls);
	for (auto _ : state)
	{
		for (int i = 0; i < kCalls; ++i)
			std::memcpy(&target[size_t(i)], &source[size_t(i)], sizes[size_t(i) % sizes.size()]);
		benchmark::DoNotOptimize(target.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}

void BM_ConvertValue(benchmark::State& state)
{
	const std::vector<Conversion_t>& pairs = Conversions();
	const std::vector<Slot_t> source = Sources();
	std::vector<Slot_t> target(kCalls);
	for (auto _ : state)
	{
		for (int i = 0; i < kCalls; ++i)
		{
			const Conversion_t& c = pairs[size_t(i) % pairs.size()];
			c.m_From.ConvertValue(&source[size_t(i)], c.m_To, &target[size_t(i)]);
		}
		benchmark::DoNotOptimize(target.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}

// The same conversions written as plain casts, picked by the same pair of kinds.
void BM_PlainConversionFloor(benchmark::State& state)
{
	const std::vector<Conversion_t>& pairs = Conversions();
	const std::vector<Slot_t> source = Sources();
	std::vector<Slot_t> target(kCalls);
	for (auto _ : state)
	{
		for (int i = 0; i < kCalls; ++i)
		{
			const Conversion_t& c = pairs[size_t(i) % pairs.size()];
			const void* s = &source[size_t(i)];
			void* t = &target[size_t(i)];
			// Reading both kinds for each slot keeps the choice of conversion inside the measured
			// time.
			const int32 from = c.m_From.GetType(), to = c.m_To.GetType();
			// Five pairs are tested by name and the final else takes the sixth, float to bool, so
			// a pair added to Conversions needs its own branch here. Slot 7, for example, uses
			// pair 7 % 6 = 1, float to int, and its 1.75 is truncated to 1.
			if (from == PVAL_INT && to == PVAL_FLOAT)
				*static_cast<float*>(t) = float(*static_cast<const int32*>(s));
			else if (from == PVAL_FLOAT && to == PVAL_INT)
				*static_cast<int32*>(t) = int32(*static_cast<const float*>(s));
			else if (from == PVAL_BOOL && to == PVAL_INT)
				*static_cast<int32*>(t) = *static_cast<const bool*>(s) ? 1 : 0;
			else if (from == PVAL_INT && to == PVAL_BOOL)
				*static_cast<bool*>(t) = *static_cast<const int32*>(s) != 0;
			else if (from == PVAL_BOOL && to == PVAL_FLOAT)
				*static_cast<float*>(t) = *static_cast<const bool*>(s) ? 1.0f : 0.0f;
			else
				*static_cast<bool*>(t) = *static_cast<const float*>(s) != 0.0f;
		}
		benchmark::DoNotOptimize(target.data());
		benchmark::ClobberMemory();
	}
	state.SetItemsProcessed(int64_t(state.iterations()) * kCalls);
}
} // namespace

BENCHMARK(BM_CopyValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteCopyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainConversionFloor)->Unit(benchmark::kMillisecond);
