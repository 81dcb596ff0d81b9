// The document's screen overlay: a renderable of the screen-space view only (view mask 16), on the world's flag-0x8
// list, that fills the viewport with its colour in the selection-overlay render mode while it is switched on.
#pragma once

#include <plinth0/color.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrendercallbacks.h>

class CToolRenderableWorld;

class COverlayRenderable final : public IToolRenderCallbacks
{
public:
	// Bound to the world (null: unbound) and marked for drawing.
	explicit COverlayRenderable(CToolRenderableWorld* world);
	~COverlayRenderable();
	COverlayRenderable(const COverlayRenderable&) = delete;
	COverlayRenderable& operator=(const COverlayRenderable&) = delete;

	// The renderable's own switch (off from construction); a change redraws it.
	void SetShown(bool shown);
	bool IsShown() const { return m_bShown; }
	// Red 255, green 64, blue 45, alpha the overlay alpha x 255 rounded (1 from construction).
	void SetOverlayAlpha(float alpha);
	Color GetColor() const { return m_Color; }

	void Render(CToolRenderContext* context) override;

	CToolRenderable& GetToolRenderable() { return m_Renderable; }

private:
	CToolRenderable m_Renderable;
	Color m_Color;
	bool m_bShown = false;
};
