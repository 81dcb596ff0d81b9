// Inert stand-ins for the overlay projection and its build records, which a later change brings: they create no
// job and fill nothing, so an overlay projects nothing and describes nothing to the world builder yet.
#pragma once

#include <plinth0/utlvector.h>

class CMapStaticOverlay;
class CStaticOverlayInstanceData;
class IProceduralUpdateJob;

// Creates no projection job.
void OverlayProjectionStandIn_CreateInstanceUpdateJobs(CMapStaticOverlay* overlay,
	CUtlVector<IProceduralUpdateJob*>* jobs);
// Fills nothing and answers false (an empty list).
bool OverlayProjectionStandIn_FillBuildData(CMapStaticOverlay* overlay, CStaticOverlayInstanceData* data, void* out);
