// Processor features and size, gathered once.
#pragma once

#include <plinth0/platform.h>

struct CPUInformation
{
	bool m_bSSE = false;
	bool m_bSSE2 = false;
	bool m_bSSE3 = false;
	bool m_bSSSE3 = false;
	bool m_bSSE41 = false;
	bool m_bSSE42 = false;
	bool m_bAVX = false;
	bool m_bAVX2 = false;
	bool m_bPOPCNT = false;
	int m_nLogicalProcessors = 1;
};

PLINTH0_API const CPUInformation& GetCPUInformation();

// Processors this process may run on right now (its affinity mask), at least 1. Work is sized by this rather
// than by m_nLogicalProcessors, so a process pinned to a few cores does not oversubscribe them.
PLINTH0_API int GetUsableProcessorCount();
