// Inert until the overlay projection exists: no jobs, no build records.
#include "overlayprojectionstandin.h"

void OverlayProjectionStandIn_CreateInstanceUpdateJobs(CMapStaticOverlay* /*overlay*/,
	CUtlVector<IProceduralUpdateJob*>* /*jobs*/)
{
}

bool OverlayProjectionStandIn_FillBuildData(CMapStaticOverlay* /*overlay*/, CStaticOverlayInstanceData* /*data*/,
	void* /*out*/)
{
	return false;
}
