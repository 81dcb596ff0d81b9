// The update of one binding: gather, release, match the instance lists, draw each enabled item in a fresh render
// context (or RenderHidden while hidden), and note a binding left empty.
#include <toolrenderutils/renderableupdater.h>

#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolrendercontext.h>
#include <toolrenderutils/toolrenderitem.h>
#include <toolrenderutils/toolsceneview.h>

#include <mathlib/viewcamera.h>

// Lock-free push onto a linked list. A failed exchange reloads top, so the link is written again
// before each try; the release order makes the link visible to a thread that acquires the head. A
// binding has one m_pNext, and Update may push it onto m_pEmpty, so a walk over m_pSerial must
// read the link before it updates the binding.
void CRenderableUpdater::Push(std::atomic<CRenderableBinding*>& head, CRenderableBinding* binding)
{
	CRenderableBinding* top = head.load(std::memory_order_relaxed);
	do
		binding->m_pNext = top;
	while (!head.compare_exchange_weak(top, binding, std::memory_order_release, std::memory_order_relaxed));
}

void CRenderableUpdater::ProcessInParallelPass(CRenderableBinding* binding)
{
	if (binding->GetOwner()->GetFlags() & CToolRenderable::FLAG_SERIAL_UPDATE)
		Push(m_pSerial, binding);
	else
		Update(binding);
}

void CRenderableUpdater::Update(CRenderableBinding* binding)
{
	CToolRenderable* renderable = binding->GetOwner();
	IToolRenderCallbacks* callbacks = renderable->GetCallbacks();
	CToolRenderableWorld* world = renderable->GetWorld();
	CToolSceneView* view = m_pSceneView;
	const uint32 bits = binding->GetDirtyBits();
	const bool visible = renderable->IsVisible();
	CUtlVector<ToolRenderItem_t> items;
	CUtlVector<CRenderableContainerList*> lists;

	// The pass number is 1 for a rebuild and 2 for a partial update. Hidden renderables and
	// screen-space views gather nothing, so items stays empty for them.
	if (callbacks && visible && view->GetKind() != TOOL_SCENE_VIEW_SCREEN_SPACE)
		callbacks->GatherRenderItems(items, view, (bits & TOOL_RENDER_DIRTY_REBUILD) ? 1 : 2);
	// A partial update gives up just the base containers, because items without
	// m_bOnPartialUpdates are not drawn again below.
	if (bits & TOOL_RENDER_DIRTY_REBUILD)
		binding->ReleaseAllContainers();
	else
		binding->ReleaseBaseContainers();
	// Fills lists in step with items: lists[i] is the target of items[i] in the loop below.
	binding->SyncInstanceLists(items, lists);

	if (callbacks && visible)
	{
		CToolView* toolView = view->GetToolView();
		IToolRenderViewHost* host = toolView ? toolView->GetRenderHost() : nullptr;
		const CViewCamera* camera = host ? host->GetViewCamera() : nullptr;
		const bool orthographic = camera && camera->m_flFOV == CViewCamera::kOrthographicFOV;
		// Without a camera both flags are false, and neither view filter below drops an item.
		const bool perspective = camera && !orthographic;
		matrix3x4_t base;
		if (world)
			world->GetWorldTransform(base);
		else
			SetIdentityMatrix3x4(base);
		CToolRenderContext context(host, view->GetSceneWorld(), view->GetKind(),
			world ? world->GetTextureCache() : nullptr, base);
		context.SetRenderItem(&binding->GetBaseList(), nullptr);
		callbacks->UpdateRenderData(&context);
		// With no items there is one Render into the base list, which is also how screen-space
		// views get drawn.
		if (items.Count() == 0)
			callbacks->Render(&context);
		for (int i = 0; i < items.Count(); ++i)
		{
			const ToolRenderItem_t& item = items[i];
			if (!item.m_bEnabled || (perspective && !item.m_bInPerspectiveViews) ||
				(orthographic && !item.m_bInOrthographicViews) ||
				(!(bits & TOOL_RENDER_DIRTY_REBUILD) && !item.m_bOnPartialUpdates))
				continue;
			context.SetRenderItem(lists[i], &item);
			context.PushDeformer(item.m_pDeformer);
			context.PushTransformConcat(item.m_Transform);
			callbacks->Render(&context);
			// Popped in reverse order of the pushes, so the next item starts again from the base
			// transform without this item's deformer.
			context.PopTransform();
			context.PopDeformer();
			context.SetRenderItem(nullptr, nullptr);
		}
		context.SetRenderItem(&binding->GetBaseList(), nullptr);
		callbacks->RenderFinished(&context);
	}
	else if (callbacks)
		callbacks->RenderHidden(view->GetSceneWorld());

	if (binding->IsEmpty())
		Push(m_pEmpty, binding);
}
