/*
 * Runs a callback on each element of an untyped array, located by byte stride; null arguments or a
 * count below one do nothing.
 */
#include <plinth0/arrayhelpers.h>

void CallForEachArrayElement(void* pArray, std::size_t nElementSize, int nCount, ArrayElementRoutine_t pfnRoutine)
{
	if (!pArray || !pfnRoutine)
		return;
	unsigned char* p = static_cast<unsigned char*>(pArray);
	for (int i = 0; i < nCount; ++i)
		pfnRoutine(p + static_cast<std::size_t>(i) * nElementSize);
}
