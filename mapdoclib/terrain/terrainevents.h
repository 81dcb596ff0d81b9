// Terrain events go to the node's document and then to the application, both only while the document sends events.
#pragma once

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapnode.h>

template <typename T>
void DispatchTerrainEvent(const CMapNode* node, const T& payload)
{
	CToolEventDispatcher* documentDispatcher = node ? node->GetEventGateDispatcher() : nullptr;
	if (!documentDispatcher)
		return;
	documentDispatcher->DispatchEvent(&payload);
	CGlobalToolEventDispatcher* global = GetGlobalToolEventDispatcher();
	if (global && global->m_nSuppression <= 0)
		global->m_Dispatcher.DispatchEvent(&payload);
}
