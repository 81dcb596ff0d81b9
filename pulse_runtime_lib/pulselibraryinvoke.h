// Invoke adapters of the runtime's function libraries: parameters are read by slot in their declared form, the
// native function is called, results are written into named slots of the out list. No lookups by name.
#pragma once

#include <pulse_runtime_lib/pulseargumentlist.h>
#include <pulse_runtime_lib/pulsebindings.h>
#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

namespace pulselib
{
// One full type per plain value kind, made once (result slots are created with them).
const CPulseValueFullType& PlainType(int32 type);

// A plain value (number, vector, angle, transform, colour) copied out of slot i; the zero value when the slot is
// missing.
template <class T>
T ReadSlot(const CPulseArgumentList* in, int32 slot)
{
	T value{};
	const void* storage = in && slot < in->GetSlotCount() ? in->GetSlotValue(slot) : nullptr;
	if (storage)
		std::memcpy(static_cast<void*>(&value), storage, sizeof(T));
	return value;
}

template <class T>
void WriteSlot(CPulseArgumentList* out, const char* name, int32 index, int32 type, const T& value)
{
	if (void* storage = out ? out->GetResultSlot(name, index, PlainType(type)) : nullptr)
		std::memcpy(storage, static_cast<const void*>(&value), sizeof(T));
}

template <class F>
struct FnTraits;
template <class R, class... A>
struct FnTraits<R (*)(A...)>
{
	using Result = R;
	using Args = std::tuple<std::decay_t<A>...>;
	static constexpr size_t kArgCount = sizeof...(A);
};

template <auto Fn, size_t... I>
auto CallWithSlots([[maybe_unused]] const CPulseArgumentList* in, std::index_sequence<I...>)
{
	using Args = typename FnTraits<decltype(Fn)>::Args;
	return Fn(ReadSlot<std::tuple_element_t<I, Args>>(in, int32(I))...);
}

// A pure function with one result "retval" of the given kind.
template <auto Fn, int32 ResultType>
int32 InvokeValue(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base*, void*, CPulseArgumentList* in, uint32,
	CPulseArgumentList* out)
{
	const auto result = CallWithSlots<Fn>(in, std::make_index_sequence<FnTraits<decltype(Fn)>::kArgCount>());
	WriteSlot(out, "retval", 0, ResultType, result);
	return 0;
}

// A pure function whose result record holds N components of one kind, written to the named slots in order.
template <auto Fn, int32 ComponentType, class Component, int32 N, const char* const* Names>
int32 InvokeSplit(CBasePulseGraphInstance*, CPulseExecCursor*, CPulseCell_Base*, void*, CPulseArgumentList* in, uint32,
	CPulseArgumentList* out)
{
	const auto result = CallWithSlots<Fn>(in, std::make_index_sequence<FnTraits<decltype(Fn)>::kArgCount>());
	static_assert(sizeof(result) == sizeof(Component) * N);
	Component parts[N];
	std::memcpy(parts, &result, sizeof(parts));
	for (int32 i = 0; i < N; ++i)
		WriteSlot(out, Names[i], i, ComponentType, parts[i]);
	return 0;
}

// A descriptor whose name token is that of the lower-cased name.
PulseBindingParam_t Param(const char* name, int32 type);
} // namespace pulselib
