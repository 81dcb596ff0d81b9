// One render item: a place at which a renderable is seen (directly, or through instances) and is drawn once per
// update, with its transform and lattice deformer. Document nodes gather one per instance path; the binding keeps
// one container list per item, keyed by the item's node-id path.
#pragma once

#include <toolrenderutils/mapnodeidpath.h>

#include <mathlib/matrix3x4.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CLatticeDeformer;

// What the renderer substitutes for a node's own display state while it is drawn through an instance (forced
// looks, visibility, colours).
struct ToolRenderOverride_t
{
	bool m_bForceSelected = false;
	bool m_bForceHighlight = false;
	bool m_bVisible = true;
	uint8 m_ModulateColor[4] = {255, 255, 255, 255};
	uint8 m_ReplaceColor[4] = {255, 255, 255, 255};
};

struct ToolRenderItem_t
{
	ToolRenderItem_t() { SetIdentityMatrix3x4(m_Transform); }

	int32 m_nReserved = 0;
	uint8 m_bEnabled = 1; // 0: not drawn
	uint8 m_bInPerspectiveViews = 1; // 0: not drawn when the view's camera is perspective
	uint8 m_bInOrthographicViews = 1; // 0: not drawn when it is orthographic
	uint8 m_bOnPartialUpdates = 1; // 0: a redraw keeps its objects instead of drawing it again
	// The display override of the instance the item is seen through; owned by the gatherer, may be null.
	const ToolRenderOverride_t* m_pOverride = nullptr;
	// The ids of the instances the item is seen through, then the node's own id.
	CMapNodeIdPath m_Path;
	// Concatenated onto the transform stack while the item is drawn.
	matrix3x4_t m_Transform;
	// Active while the item is drawn; may be null.
	const CLatticeDeformer* m_pDeformer = nullptr;
};

using ToolRenderItemList_t = CUtlVector<ToolRenderItem_t>;
