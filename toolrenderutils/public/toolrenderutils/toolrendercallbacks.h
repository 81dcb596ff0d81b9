// The drawing face of every renderable: the world's updater asks it for its render items and then lets it draw,
// once per enabled item (or once without items), into a tool render context of one scene view.
#pragma once

#include <plinth0/utlvector.h>

class CToolRenderContext;
class CToolSceneView;
class ISceneWorld;
struct ToolRenderItem_t;

class IToolRenderCallbacks
{
public:
	// Update kind 1 is a full rebuild, 2 a redraw. The base empties the list: a renderable without items draws once.
	virtual void GatherRenderItems(CUtlVector<ToolRenderItem_t>& items, CToolSceneView* view, int updateKind);
	// Before the first Render of an update.
	virtual void UpdateRenderData(CToolRenderContext* /*context*/) {}
	virtual void Render(CToolRenderContext* /*context*/) {}
	// After the last Render.
	virtual void RenderFinished(CToolRenderContext* /*context*/) {}
	// Instead of drawing, while the renderable is hidden.
	virtual void RenderHidden(ISceneWorld* /*sceneWorld*/) {}
	// Renderables that asked for time updates (CToolRenderable::SetTimeUpdates).
	virtual void OnTimeUpdate(double /*time*/) {}

protected:
	~IToolRenderCallbacks() = default;
};
