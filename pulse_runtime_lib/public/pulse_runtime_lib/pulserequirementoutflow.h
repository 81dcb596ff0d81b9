// One guarded outflow of a selector: where the cursor goes, and the requirement cells whose criteria decide it.
#pragma once

#include <plinth0/utlvector.h>
#include <pulse_runtime_lib/pulseoutflow.h>

struct OutflowWithRequirements_t
{
	// First, so a pointer to the record is also a pointer to its connection.
	CPulse_OutflowConnection m_Connection;
	PulseDocNodeID_t m_DestinationFlowNodeID = -1;
	CUtlVector<PulseDocNodeID_t> m_RequirementNodeIDs;
	// Parallel to m_RequirementNodeIDs: the position of each check's criteria block in the cursor's pending list.
	CUtlVector<int32> m_nCursorStateBlockIndex;
};
