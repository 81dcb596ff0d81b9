// A debugging overlay of the document: while "dravik_draw_dirty_bounds" is on, it draws for every node whose
// bounds changed since the document last handed out its changed-bounds records the bounds before and after, joined
// by lines between their corners.
#pragma once

#include <mathlib/vector.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrendercallbacks.h>

class CMapDoc;
class CToolRenderableWorld;

class CBoundingBoxChangeRenderable final : public IToolRenderCallbacks
{
public:
	// Binds to the world when a document is given.
	CBoundingBoxChangeRenderable(CMapDoc* doc, CToolRenderableWorld* world);
	~CBoundingBoxChangeRenderable();
	CBoundingBoxChangeRenderable(const CBoundingBoxChangeRenderable&) = delete;
	CBoundingBoxChangeRenderable& operator=(const CBoundingBoxChangeRenderable&) = delete;

	// Takes the document's changed-bounds records; marks the binding dirty when there are any.
	void Update();

	// IToolRenderCallbacks
	void Render(CToolRenderContext* context) override;

	struct BoxChange_t
	{
		Vector m_vOldMins, m_vOldMaxs;
		Vector m_vNewMins, m_vNewMaxs;
	};
	const CUtlVector<BoxChange_t>& GetBoxes() const { return m_Boxes; }
	const CToolRenderable& GetToolRenderable() const { return m_Renderable; }

private:
	CMapDoc* m_pDoc;
	CUtlVector<BoxChange_t> m_Boxes;
	CToolRenderable m_Renderable;
};

// The document's per-update step for the overlay: with the console variable on, the overlay is made once (kept in
// the slot) and updated; with it off, an existing overlay is deleted and the slot emptied.
void UpdateBoundingBoxChangeOverlay(CMapDoc* doc, CToolRenderableWorld* world, CBoundingBoxChangeRenderable*& slot);
