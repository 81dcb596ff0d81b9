// Small document routines that sit with the selection code: messages for a host's handler, bringing the element
// framework up to date, and collecting the leaves of a subtree.
#pragma once

#include <plinth0/utlvector.h>

class CMapNode;

using DocumentMessageHandler_t = void (*)(const char* text, int flags);
// Installs the process-wide handler (null removes it); returns the one installed before.
DocumentMessageHandler_t SetDocumentMessageHandler(DocumentMessageHandler_t handler);
// Hands the text to the installed handler; without one it is logged on "Dravik" as a warning, so nothing is lost.
void ShowDocumentMessage(const char* text, int flags);
// In the editing phase: the framework's operators run, then its changes are flushed; other phases do nothing.
void FlushElementFramework();
// Visitor step: appends the node when it has no children; always continues the walk.
bool CollectChildlessNodes(CMapNode* node, CUtlVector<CMapNode*>* out);
