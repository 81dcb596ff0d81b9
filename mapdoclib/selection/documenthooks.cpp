// Message handler, element framework flush and the childless-node visitor.
#include <mapdoclib/selection/documenthooks.h>

#include "../nodes/mapdoclog.h"
#include <datamodel/dmelementframework.h>
#include <mapdoclib/nodes/mapnode.h>

namespace
{
// Routes document messages to one replaceable handler or the log, and holds two small helpers for
// flushing element changes and collecting leaf nodes.
DocumentMessageHandler_t g_pfnMessageHandler = nullptr;
}

DocumentMessageHandler_t SetDocumentMessageHandler(DocumentMessageHandler_t handler)
{
	// Returned so that a caller can put the earlier handler back.
	const DocumentMessageHandler_t previous = g_pfnMessageHandler;
	g_pfnMessageHandler = handler;
	return previous;
}

void ShowDocumentMessage(const char* text, int flags)
{
	if (g_pfnMessageHandler)
	{
		g_pfnMessageHandler(text ? text : "", flags);
		return;
	}
	Log_Warning(GetMapDocLogChannel(), "%s\n", text ? text : "");
}

void FlushElementFramework()
{
	// Outside the editing phase the call does nothing.
	if (!g_pDmElementFramework || g_pDmElementFramework->GetPhase() != DM_PHASE_EDITING)
		return;
	g_pDmElementFramework->Operate();
	g_pDmElementFramework->FlushChanges();
}

bool CollectChildlessNodes(CMapNode* node, CUtlVector<CMapNode*>* out)
{
	if (node && node->GetChildCount() == 0)
		out->AddToTail(node);
	// True even for a null node or one with children, so the result says nothing about whether it
	// was collected.
	return true;
}
