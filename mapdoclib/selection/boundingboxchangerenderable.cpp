// The changed-bounds overlay.
#include <mapdoclib/selection/boundingboxchangerenderable.h>

#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <toolrenderutils/toolrendercontext.h>

namespace
{
// Keeps a list of old and new bounds and draws each change as two boxes with lines joining their
// matching corners. The free function at the end drives it: while the convar is on it creates the
// renderable in the caller's slot and updates it on each call, and once the convar is off it
// deletes it. Update fills the list that Render reads, so drawing does not query the document.
constexpr int kRenderMode = 4;
constexpr float kLineThickness = 3.0f;
// (255, 64, 32) at alpha 225, packed red first.
constexpr uint32 kColor = 255u | (64u << 8) | (32u << 16) | (225u << 24);

// Strictly positive extent on every axis; an empty box (mins above maxs) is not drawn.
bool IsDrawable(const Vector& mins, const Vector& maxs)
{
	// The strict test also rejects a flat box: mins (0, 0, 0) with maxs (64, 64, 0) fails on z.
	return maxs.x > mins.x && maxs.y > mins.y && maxs.z > mins.z;
}
} // namespace

CBoundingBoxChangeRenderable::CBoundingBoxChangeRenderable(CMapDoc* doc, CToolRenderableWorld* world) : m_pDoc(doc)
{
	// Without a document nothing is bound, and Update returns early, so the box list stays empty.
	if (doc)
	{
		m_Renderable.Bind(this, world);
		m_Renderable.AddViewMask(32);
	}
}

CBoundingBoxChangeRenderable::~CBoundingBoxChangeRenderable()
{
	m_Renderable.Unbind();
}

void CBoundingBoxChangeRenderable::Update()
{
	if (!m_pDoc)
		return;
	CUtlVector<MapBoundsChange_t> changes;
	m_pDoc->GetChangedBounds(&changes);
	m_Boxes.RemoveAll();
	m_Boxes.EnsureCapacity(changes.Count());
	for (const MapBoundsChange_t& change : changes)
	{
		m_Boxes.AddToTail(BoxChange_t{change.m_Old.m_vMinBounds, change.m_Old.m_vMaxBounds, change.m_New.m_vMinBounds,
			change.m_New.m_vMaxBounds});
	}
	if (m_Boxes.Count() > 0)
		m_Renderable.MarkDirty(TOOL_RENDER_DIRTY_REBUILD);
}

void CBoundingBoxChangeRenderable::Render(CToolRenderContext* context)
{
	if (!context || m_Boxes.Count() == 0)
		return;
	context->PushRenderMode(kRenderMode);
	context->SetLineThickness(kLineThickness);
	for (const BoxChange_t& box : m_Boxes)
	{
		context->SetColor(kColor);
		const bool oldValid = IsDrawable(box.m_vOldMins, box.m_vOldMaxs);
		const bool newValid = IsDrawable(box.m_vNewMins, box.m_vNewMaxs);
		if (oldValid)
			context->DrawBox(box.m_vOldMins, box.m_vOldMaxs);
		if (newValid)
			context->DrawBox(box.m_vNewMins, box.m_vNewMaxs);
		// Joining lines need both ends, so a change from or to an empty box shows just its one
		// drawable box.
		if (oldValid && newValid)
		{
			context->DrawLine(box.m_vOldMins, box.m_vNewMins);
			context->DrawLine(box.m_vOldMaxs, box.m_vNewMaxs);
		}
	}
	context->SetLineThickness(0.0f);
	context->PopRenderMode();
}

void UpdateBoundingBoxChangeOverlay(CMapDoc* doc, CToolRenderableWorld* world, CBoundingBoxChangeRenderable*& slot)
{
	if (ReadMapDocConVarBool(dravik_draw_dirty_bounds))
	{
		if (!slot)
			slot = new CBoundingBoxChangeRenderable(doc, world);
		slot->Update();
	}
	else if (slot)
	{
		delete slot;
		// The slot is the caller's own pointer; left set, the next call with the convar on would
		// update a deleted object.
		slot = nullptr;
	}
}
