/*
 * Draws a single translucent rectangle over the whole viewport while it is shown, and marks its
 * bound renderable dirty whenever its visibility or colour is set.
 */
#include <mapdoclib/render/overlayrenderable.h>

#include <mathlib/viewcamera.h>
#include <toolrenderutils/toolrendercontext.h>

#include <algorithm>
#include <cmath>

COverlayRenderable::COverlayRenderable(CToolRenderableWorld* world)
{
	SetOverlayAlpha(1.0f);
	m_Renderable.SetViewMask(0x10);
	m_Renderable.SetListedFlag8(true);
	m_Renderable.Bind(this, world);
	m_Renderable.MarkDirty(TOOL_RENDER_DIRTY_REBUILD);
}

COverlayRenderable::~COverlayRenderable()
{
	m_Renderable.Unbind();
}

void COverlayRenderable::SetShown(bool shown)
{
	if (shown == m_bShown)
		return;
	m_bShown = shown;
	m_Renderable.MarkDirty(TOOL_RENDER_DIRTY_REBUILD);
}

void COverlayRenderable::SetOverlayAlpha(float alpha)
{
	// Alpha is clamped before scaling, so 0.5 gives 127.5, rounded to 128, and 2.0 gives 255.
	m_Color = Color(255, 64, 45, int(std::lround(std::clamp(alpha, 0.0f, 1.0f) * 255.0f)));
	m_Renderable.MarkDirty(TOOL_RENDER_DIRTY_REBUILD);
}

void COverlayRenderable::Render(CToolRenderContext* context)
{
	const CViewCamera* camera = context ? context->GetViewCamera() : nullptr;
	// The push comes last, so an early return leaves no mode to pop.
	if (!m_bShown || !camera || !context->PushRenderMode(TOOL_RENDER_MODE_SELECTION_OVERLAY))
		return;
	context->DrawRect2D(Vector2D(0.0f, 0.0f), Vector2D(float(camera->m_nViewportWidth), float(camera->m_nViewportHeight)),
		m_Color);
	context->PopRenderMode();
}
