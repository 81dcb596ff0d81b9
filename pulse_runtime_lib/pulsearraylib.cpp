// The array library's functions: every change makes the block unique first, so other holders never see it.
#include <pulse_runtime_lib/pulsearraylib.h>

#include <plinth0/uniformrandomstream.h>
#include <pulse_runtime_lib/pulsearray.h>
#include <pulse_runtime_lib/pulseinterpreter.h>
#include <pulse_runtime_lib/pulsevariant.h>

namespace
{
const CPulseValueFullType& ElementTypeOf(const CPulseValueFullType& arrayType)
{
	static const CPulseValueFullType s_None;
	return arrayType.GetElementType() ? *arrayType.GetElementType() : s_None;
}

int32 ElementSize(const CPulseValueFullType& elementType)
{
	int32 size = 0, alignment = 1;
	elementType.GetStorageSize(&size, &alignment);
	return size;
}

// A value of `type` fits where `wanted` is expected: the same kind and sub-type, the element chain equal where the
// value has one; an array of unknown elements is wanted for any array; past that the host decides (a handle of a
// derived class where its base class is wanted), and without a host nothing else fits.
bool TypeMatches(const CPulseValueFullType& type, const CPulseValueFullType& wanted)
{
	return type.IsCompatibleWith(wanted);
}

void* ArrayAt(CPulseArrayBlock** a, int32 index, int32 size)
{
	return CPulseArrayBlock::GetElement(a, index, size);
}

// Removes the element at index (0 <= index < count) of a unique block, keeping the order of the others.
void RemoveAt(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 index)
{
	const CPulseValueFullType& element = ElementTypeOf(arrayType);
	const int32 size = ElementSize(element);
	const int32 count = CPulseArrayBlock::Count(a);
	for (int32 k = index; k < count - 1; ++k)
		element.CopyValue(ArrayAt(a, k + 1, size), ArrayAt(a, k, size));
	CPulseArrayBlock::Resize(*a, arrayType, count - 1);
}

// Removes the elements the test picks in one pass over a unique block: each kept element moves down once, so
// removing many from a long array costs one walk, not a shift per removal. The tests are pure, so the order in
// which they are asked does not show.
template <class Pick>
void RemoveWhere(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, Pick&& pick)
{
	const CPulseValueFullType& element = ElementTypeOf(arrayType);
	const int32 size = ElementSize(element);
	const int32 count = CPulseArrayBlock::Count(a);
	int32 kept = 0;
	for (int32 i = 0; i < count; ++i)
	{
		void* value = ArrayAt(a, i, size);
		if (pick(value))
			continue;
		if (kept != i)
			element.CopyValue(value, ArrayAt(a, kept, size));
		++kept;
	}
	if (kept != count)
		CPulseArrayBlock::Resize(*a, arrayType, kept);
}

void Grow(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 count)
{
	CPulseArrayBlock::MakeUniqueAndResize(a, arrayType, count);
}

// Growing past what an array may hold is refused with a warning; the array stays as it was.
bool CanGrowTo(const CPulseValueFullType& arrayType, int64 count, const char* function)
{
	if (CPulseArrayBlock::CanHoldCount(arrayType, count))
		return true;
	ReportPulseWarning("Array too large in %s (%lld elements)", function, static_cast<long long>(count));
	return false;
}
} // namespace

int32 CPulseArraylib::ArrayCount(CPulseArrayBlock* const* a)
{
	return CPulseArrayBlock::Count(a);
}

void CPulseArraylib::ArraySetCount(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 nCount)
{
	if (nCount < 0 || !CPulseArrayBlock::CanHoldCount(arrayType, nCount))
	{
		ReportPulseWarning("Bad count in ArraySetCount (%d)", nCount);
		return;
	}
	Grow(a, arrayType, nCount);
}

void CPulseArraylib::ArrayFirstNElements(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 nMaxElements)
{
	if (nMaxElements < 0)
	{
		ReportPulseWarning("Bad max in ArrayFirstNElements (%d)", nMaxElements);
		return;
	}
	if (nMaxElements < CPulseArrayBlock::Count(a))
		Grow(a, arrayType, nMaxElements);
}

void CPulseArraylib::ArrayAppend(CPulseArrayBlock** a, const CPulseValueFullType& arrayType,
	const CPulseVariant& element)
{
	const CPulseValueFullType& elementType = ElementTypeOf(arrayType);
	const int32 count = CPulseArrayBlock::Count(a);
	if (!CanGrowTo(arrayType, int64(count) + 1, "ArrayAppend"))
		return;
	Grow(a, arrayType, count + 1);
	if (TypeMatches(element.GetType(), elementType))
		elementType.CopyValue(element.GetData(), ArrayAt(a, count, ElementSize(elementType)));
	else
		ReportPulseWarning("Bad reinterpret on ArrayAppend");
}

void CPulseArraylib::ArrayInsert(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 nIndex,
	const CPulseVariant& element)
{
	const int32 count = CPulseArrayBlock::Count(a);
	if (nIndex < 0 || nIndex > count)
	{
		ReportPulseWarning("Bad array index %d (array has %d elements)", nIndex, count);
		return;
	}
	if (!CanGrowTo(arrayType, int64(count) + 1, "ArrayInsert"))
		return;
	const CPulseValueFullType& elementType = ElementTypeOf(arrayType);
	const int32 size = ElementSize(elementType);
	Grow(a, arrayType, count + 1);
	for (int32 k = count; k > nIndex; --k)
		elementType.CopyValue(ArrayAt(a, k - 1, size), ArrayAt(a, k, size));
	if (TypeMatches(element.GetType(), elementType))
		elementType.CopyValue(element.GetData(), ArrayAt(a, nIndex, size));
	else
		ReportPulseWarning("Bad reinterpret on ArrayInsert");
}

void CPulseArraylib::ArrayRemoveIndex(CPulseArrayBlock** a, const CPulseValueFullType& arrayType, int32 nIndex)
{
	CPulseArrayBlock::MakeUnique(a, arrayType);
	const int32 count = CPulseArrayBlock::Count(a);
	if (nIndex >= 0 && nIndex < count)
		RemoveAt(a, arrayType, nIndex);
	else
		ReportPulseWarning("Bad array index %d (array has %d elements)", nIndex, count);
}

void CPulseArraylib::ArrayRemoveElementMatching(CPulseArrayBlock** a, const CPulseValueFullType& arrayType,
	const CPulseVariant& element)
{
	CPulseArrayBlock::MakeUnique(a, arrayType);
	const CPulseValueFullType& elementType = ElementTypeOf(arrayType);
	if (!TypeMatches(element.GetType(), elementType))
	{
		ReportPulseWarning("Bad reinterpret on ArrayRemoveElementMatching");
		return;
	}
	const void* wanted = element.GetData();
	RemoveWhere(a, arrayType, [&](const void* value) { return elementType.ValuesEqual(value, wanted); });
}

void CPulseArraylib::ArrayRemoveInvalidElements(CPulseArrayBlock** a, const CPulseValueFullType& arrayType)
{
	CPulseArrayBlock::MakeUnique(a, arrayType);
	const CPulseValueFullType& elementType = ElementTypeOf(arrayType);
	RemoveWhere(a, arrayType, [&](const void* value) { return !elementType.IsValueValid(value); });
}

void CPulseArraylib::ArrayConcatenate(CPulseArrayBlock** a, const CPulseValueFullType& arrayType,
	CPulseArrayBlock* const* b, const CPulseValueFullType& bType)
{
	if (!TypeMatches(bType, arrayType))
		return;
	// A graph that keeps joining an array to itself doubles it each time.
	if (!CanGrowTo(arrayType, int64(CPulseArrayBlock::Count(a)) + CPulseArrayBlock::Count(b), "ArrayConcatenate"))
		return;
	// b may share a's block: hold its own reference while a grows.
	CPulseArrayBlock* source = nullptr;
	CPulseArrayBlock::AddRef(&source, b, bType);
	const CPulseValueFullType& elementType = ElementTypeOf(arrayType);
	const int32 size = ElementSize(elementType);
	const int32 countA = CPulseArrayBlock::Count(a), countB = CPulseArrayBlock::Count(&source);
	Grow(a, arrayType, countA + countB);
	for (int32 i = 0; i < countB; ++i)
		elementType.CopyValue(CPulseArrayBlock::GetElement(&source, i, size), ArrayAt(a, countA + i, size));
	CPulseArrayBlock::ReleaseHolder(&source, bType);
}

void CPulseArraylib::ArrayShuffle(CPulseArrayBlock** a, const CPulseValueFullType& arrayType)
{
	const int32 count = CPulseArrayBlock::Count(a);
	if (count <= 1)
		return;
	CPulseArrayBlock::MakeUnique(a, arrayType);
	const CPulseValueFullType& elementType = ElementTypeOf(arrayType);
	const int32 size = ElementSize(elementType);
	for (int32 i = 0; i < count; ++i)
	{
		const int32 j = RandomInt(i, count - 1);
		if (j != i)
			elementType.SwapValues(ArrayAt(a, i, size), ArrayAt(a, j, size));
	}
}
