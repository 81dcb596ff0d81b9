// Runs a per-element routine (typically a constructor wrapper) over a raw array.
#pragma once

#include <plinth0/platform.h>

using ArrayElementRoutine_t = void (*)(void* pElement);

// Calls pfnRoutine once for each of nCount elements of nElementSize bytes, in order.
PLINTH0_API void CallForEachArrayElement(void* pArray, std::size_t nElementSize, int nCount,
	ArrayElementRoutine_t pfnRoutine);
