// Whether a node shows its overlay (the outline the selection pass adds in pass 6). The node classes keep no such
// flag yet, so it is kept here beside them, by element handle; a change marks the node's rendering dirty.
#pragma once

class CMapNode;

bool IsNodeOverlayDisplayed(const CMapNode* node);
void SetNodeOverlayDisplayed(CMapNode* node, bool displayed);
