// The renderable record: binding to a world, visibility and list flags, dirty marks per scene view, its bindings
// and the hit test of what it drew.
#include <toolrenderutils/toolrenderable.h>

#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/mapnodeidpath.h>
#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/toolrenderableworld.h>
#include <toolrenderutils/toolsceneview.h>

#include <atomic>

namespace
{
// Starts at 1, so that 0 can stand for "never marked".
std::atomic<uint64> g_nMarkEpoch{1};

// Mask bits of the four scene views of a tool view (kinds 4 to 7), then of the world's own (kinds 0 to 3).
constexpr uint8 kToolViewMaskBits[kSceneViewsPerToolView] = {0x10, 0x20, 0x40, 0x80};
constexpr uint8 kSharedViewMaskBits[kSharedSceneViewCount] = {0x1, 0x2, 0x4, 0x8};

// One shared empty path for hit tests of the whole renderable, built on first use.
const CMapNodeIdPath& EmptyPath()
{
	static const CMapNodeIdPath s_Empty;
	return s_Empty;
}

// Marking creates the binding if need be, so a renderable gets one only for the scene views it was
// marked in.
void MarkBinding(CToolRenderable* renderable, CToolSceneView* view, uint32 bits)
{
	if (view)
		renderable->GetOrCreateBinding(view)->MarkDirty(bits);
}
} // namespace

uint64 GetToolRenderMarkEpoch()
{
	// Relaxed order is enough for a bare counter, but it makes no other write visible to the
	// reader.
	return g_nMarkEpoch.load(std::memory_order_relaxed);
}

void AdvanceToolRenderMarkEpoch()
{
	g_nMarkEpoch.fetch_add(1, std::memory_order_relaxed);
}

CToolRenderable::CToolRenderable()
{
	SetIdentityMatrix3x4(m_Transform);
}

CToolRenderable::~CToolRenderable()
{
	Unbind();
	m_Bindings.Purge();
}

// Leaves the previous world first, so a renderable is registered with one world at most. List
// flags set before this call are kept in m_nFlags, and Register enters them in the new world's
// lists.
void CToolRenderable::Bind(IToolRenderCallbacks* callbacks, CToolRenderableWorld* world)
{
	Unbind();
	m_pCallbacks = callbacks;
	m_pWorld = world;
	if (world)
		m_nListIndex = world->Register(this);
}

void CToolRenderable::Unbind()
{
	if (m_pWorld)
	{
		// Has to come before the index is reset, because the world finds the list node through
		// GetListIndex.
		m_pWorld->Unregister(this);
		m_nListIndex = -1;
		for (int i = 0; i < m_Bindings.Count(); ++i)
		{
			if (CRenderableBinding* binding = m_Bindings[i])
			{
				binding->Destroy();
				delete binding;
			}
		}
		m_Bindings.Purge();
		m_pWorld = nullptr;
	}
	m_pCallbacks = nullptr;
}

// Does nothing without a world. MarkDirty ignores an invisible renderable, so both branches mark
// while FLAG_VISIBLE is set: showing sets the flag before marking, hiding clears it after.
void CToolRenderable::SetVisible(bool visible)
{
	if (!m_pWorld || visible == IsVisible())
		return;
	if (visible)
	{
		m_nFlags |= FLAG_VISIBLE;
		MarkDirty(nullptr, 255, TOOL_RENDER_DIRTY_REBUILD);
	}
	else
	{
		// Marked while still visible, so that the next update removes what was drawn.
		MarkDirty(nullptr, 255, TOOL_RENDER_DIRTY_REBUILD);
		m_nFlags &= ~FLAG_VISIBLE;
	}
}

// Keeps the flag bit and membership of the world's list in step. Without a world only the bit
// changes, and Register later adds the renderable to the lists its bits name.
void CToolRenderable::SetListFlag(uint32 flag, int list, bool on)
{
	if (on == ((m_nFlags & flag) != 0))
		return;
	if (on)
		m_nFlags |= flag;
	else
		m_nFlags &= ~flag;
	if (!m_pWorld)
		return;
	if (on)
		m_pWorld->AddToFlagList(list, this);
	else
		m_pWorld->RemoveFromFlagList(list, this);
}

void CToolRenderable::SetListedFlag4(bool listed)
{
	SetListFlag(FLAG_LISTED_4, CToolRenderableWorld::FLAG_LIST_4, listed);
}

void CToolRenderable::SetListedFlag8(bool listed)
{
	SetListFlag(FLAG_LISTED_8, CToolRenderableWorld::FLAG_LIST_8, listed);
}

void CToolRenderable::SetTimeUpdates(bool enabled)
{
	SetListFlag(FLAG_TIME_UPDATES, CToolRenderableWorld::FLAG_LIST_TIME_UPDATES, enabled);
}

void CToolRenderable::SetHitTestOption(bool enabled)
{
	if (enabled)
		m_nFlags |= FLAG_HIT_TEST_OPTION;
	else
		m_nFlags &= ~FLAG_HIT_TEST_OPTION;
}

void CToolRenderable::SetSerialUpdate(bool serial)
{
	if (serial)
		m_nFlags |= FLAG_SERIAL_UPDATE;
	else
		m_nFlags &= ~FLAG_SERIAL_UPDATE;
}

// Passed straight to the existing bindings without a dirty mark; bindings made later take
// m_Transform in GetOrCreateBinding.
void CToolRenderable::SetTransform(const matrix3x4_t& transform)
{
	m_Transform = transform;
	for (CRenderableBinding* binding : m_Bindings)
	{
		if (binding)
			binding->SetTransform(transform);
	}
}

// Nothing is marked here. Earlier marks were filtered by the old mask and may have skipped views
// that the new one lets in, so the epoch moves on to set them apart from later marks.
void CToolRenderable::SetViewMask(uint32 mask)
{
	if (mask == m_nViewMask)
		return;
	m_nViewMask = mask;
	AdvanceToolRenderMarkEpoch();
}

// Marks the bindings in one tool view, or in every registered one if view is null, and in both
// cases in the world's shared scene views. A bit has to be set in both mask and m_nViewMask: mask
// 255 with a view mask of 0x21 reaches slot 1 of the tool views and shared kind 0.
void CToolRenderable::MarkDirty(CToolView* view, uint8 mask, uint32 bits)
{
	if (!IsVisible())
		return;
	mask &= uint8(m_nViewMask);
	auto markToolView = [&](CToolView* toolView) {
		// Set before the mask is looked at, so a tool view can be flagged although none of its
		// slots was marked.
		toolView->MarkHasDirty();
		for (int slot = 0; slot < kSceneViewsPerToolView; ++slot)
		{
			if (mask & kToolViewMaskBits[slot])
				MarkBinding(this, toolView->GetSceneViewSlot(slot), bits);
		}
	};
	if (view)
		markToolView(view);
	else if (m_pWorld)
	{
		for (int i = 0; i < m_pWorld->GetToolViewSlotCount(); ++i)
		{
			if (CToolView* toolView = m_pWorld->GetToolViewSlot(i))
				markToolView(toolView);
		}
	}
	if (!m_pWorld)
		return;
	for (int kind = 0; kind < kSharedSceneViewCount; ++kind)
	{
		if (mask & kSharedViewMaskBits[kind])
			MarkBinding(this, m_pWorld->GetSharedSceneView(kind), bits);
	}
}

// The scene view's index is the position in m_Bindings, so view must not be null and its index not
// negative. Gaps are filled with null: index 5 in a list of 2 adds four entries, then fills the
// last.
CRenderableBinding* CToolRenderable::GetOrCreateBinding(CToolSceneView* view)
{
	const int index = view->GetIndex();
	if (index < m_Bindings.Count() && m_Bindings[index])
		return m_Bindings[index];
	while (m_Bindings.Count() <= index)
		m_Bindings.AddToTail(nullptr);
	auto* binding = new CRenderableBinding;
	binding->Attach(this, view);
	// A new binding starts with the current transform, since SetTransform reached only those that
	// existed then.
	binding->SetTransform(m_Transform);
	m_Bindings[index] = binding;
	return binding;
}

// Looks up without creating; null means no view, an index outside the list or an empty slot.
CRenderableBinding* CToolRenderable::GetBinding(const CToolSceneView* view) const
{
	if (!view)
		return nullptr;
	const int index = view->GetIndex();
	return index >= 0 && index < m_Bindings.Count() ? m_Bindings[index] : nullptr;
}

bool CToolRenderable::IsDirtyInView(const CToolSceneView* view) const
{
	const CRenderableBinding* binding = GetBinding(view);
	return binding && binding->GetDirtyBits() != 0;
}

// Only empties the slot and does not delete the binding. The list keeps its length, because the
// other bindings are found by their index.
void CToolRenderable::ClearBindingSlot(int index)
{
	if (index >= 0 && index < m_Bindings.Count())
		m_Bindings[index] = nullptr;
}

void CToolRenderable::ReleaseViewBindings(CToolView* view)
{
	if (!view)
		return;
	for (int slot = 0; slot < kSceneViewsPerToolView; ++slot)
	{
		if (CRenderableBinding* binding = GetBinding(view->GetSceneViewSlot(slot)))
		{
			binding->Destroy();
			delete binding;
		}
	}
}

void CToolRenderable::ReleaseAllContainers()
{
	for (CRenderableBinding* binding : m_Bindings)
	{
		if (binding)
			binding->ReleaseAllContainers();
	}
}

// Appends to out without clearing it: for each binding the base list first, then its instance
// lists in order.
void CToolRenderable::CollectContainers(CUtlVector<IToolSceneObjectContainer*>& out) const
{
	for (CRenderableBinding* binding : m_Bindings)
	{
		if (!binding)
			continue;
		const CRenderableContainerList& base = binding->GetBaseList();
		for (int i = 0; i < base.Count(); ++i)
			out.AddToTail(base.Get(i));
		for (int l = 0; l < binding->GetInstanceListCount(); ++l)
		{
			const CRenderableContainerList* list = binding->GetInstanceList(l);
			for (int i = 0; i < list->Count(); ++i)
				out.AddToTail(list->Get(i));
		}
	}
}

// Tests what is bound in the main scene view of the tool view that the hit test names. A
// renderable never marked there has no binding and so cannot be hit.
void CToolRenderable::HitTest(CHitTestContext* context)
{
	IHitTestView* view = context ? context->GetView() : nullptr;
	CToolView* toolView = view ? view->GetHitTestToolView(context, nullptr, nullptr) : nullptr;
	if (!toolView)
		return;
	if (CRenderableBinding* binding = GetBinding(toolView->GetSceneView(TOOL_SCENE_VIEW_MAIN)))
		binding->HitTest(context, (m_nFlags & FLAG_HIT_TEST_OPTION) != 0, EmptyPath());
}

// Like HitTest, but for one instance. The path also goes into the choice of the tool view, and an
// empty one is refused because it stands for the whole renderable.
void CToolRenderable::HitTestInstance(CHitTestContext* context, const CMapNodeIdPath& path, void* extra)
{
	if (path.IsEmpty())
		return;
	IHitTestView* view = context ? context->GetView() : nullptr;
	CToolView* toolView = view ? view->GetHitTestToolView(context, &path, extra) : nullptr;
	if (!toolView)
		return;
	if (CRenderableBinding* binding = GetBinding(toolView->GetSceneView(TOOL_SCENE_VIEW_MAIN)))
		binding->HitTest(context, (m_nFlags & FLAG_HIT_TEST_OPTION) != 0, path);
}
