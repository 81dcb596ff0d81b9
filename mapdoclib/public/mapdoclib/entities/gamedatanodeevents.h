// Tool events that game-data nodes post through their document.
#pragma once

#include <toolutils2/tooleventdispatcher.h>

class CMapNode;

// The procedural connections of a point_pulse relay were rebuilt.
struct EventProceduralInstanceConnectionsChanged_t
{
	DECLARE_TOOL_EVENT(EventProceduralInstanceConnectionsChanged_t)
	CMapNode* m_pNode = nullptr;
};

// The inputs and outputs a node offers changed.
struct EventMapNodeIOListChanged_t
{
	DECLARE_TOOL_EVENT(EventMapNodeIOListChanged_t)
	CMapNode* const* m_pNodes = nullptr;
	int32 m_nCount = 0;
};
