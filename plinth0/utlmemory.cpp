/*
 * Reports container memory failures: failed growth as fatal, a misaligned byte array as non-fatal.
 */
#include <plinth0/utlmemory.h>

void UtlVectorMemory_FailedAllocation(int nCapacity, int nRequested)
{
	Plat_FatalError("CUtlVector: unable to grow from %d by %d elements\n", nCapacity, nRequested);
}

void ReportMisalignedByteArray()
{
	Plat_NonFatalErrorFunc("AlignedByteArray not properly aligned\n");
}
