// The options of one import run, handed by pointer to the import driver and the workshop import.
#pragma once

#include <plinth0/platform.h>

struct ImportOptions_t
{
	bool m_bRecurse = false;
	bool m_bShowMatchesOnly = false;
	bool m_bShowUnknownOnly = false;
	// Honoured only when model content mode was switched on earlier on the line.
	bool m_bOnlyBinaryModels = false;
	bool m_bOnlyIfNew = false;
	// The new-format extension the only-if-new cull looks for.
	char m_szOnlyIfNewSpec[MAX_PATH] = {};
	bool m_bOnlyIfAfterCurrentChangelist = false;
	bool m_bOnlyIfAfterPrevChangelist = false;
	bool m_bRebuildParticleRemapTable = false;
	bool m_bUseDmxCache = false;
	bool m_bCheckForUniqueMeshNeeds = false;
	bool m_bFullImport = false;
	bool m_bRemoveOldModelFiles = false;
	// Write caches and warning files every 200 files; only the workshop import clears it.
	bool m_bFlushPeriodically = true;
};
