// The renderable world: its renderable and flag lists, tool views, shared scene views, the update of a scene view's
// dirty bindings (in parallel or in order), deferred releases and time updates.
#include <toolrenderutils/toolrenderableworld.h>

#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/renderableupdater.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmatsysutils.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolsceneview.h>
#include <toolrenderutils/tooltexturecache.h>

#include <plinth0/parallelprocessor.h>
#include <plinth0/platform.h>

#include <climits>
#include <cstdio>

namespace
{
// Indexed by scene view kind. Each entry is used as a format with the world's name as its single
// argument, so it may hold no placeholder but the one %s.
const char* const kSharedSceneViewNames[kSharedSceneViewCount] = {
	"%s SceneWorld AllViews",
	"%s AllViewsDirectLight",
	"%s AllViewsIndirectLight",
	"%s AllViewsParticles",
};

// The parallel pass hands each dirty binding to the updater.
struct BindingProcessor_t
{
	// A pointer, so that copies of the processor still feed the one updater whose stacks
	// UpdateSceneView reads after the run.
	CRenderableUpdater* m_pUpdater = nullptr;
	void Process(CRenderableBinding*& binding) { m_pUpdater->ProcessInParallelPass(binding); }
};

// Stops with a fatal error once the list is full, so the index returned is always a real node.
int AppendToList(CToolRenderableWorld::RenderableList_t& list, CToolRenderable* renderable)
{
	if (list.Count() >= CToolRenderableWorld::RenderableList_t::kMaxCount)
		Plat_FatalError("CUtlLinkedList overflow! (exhausted index range)\n");
	return list.AddToTail(renderable);
}
} // namespace

CToolRenderableWorld::CToolRenderableWorld(const char* name, bool parallelUpdates)
	: m_Name(name ? name : ""), m_bParallelUpdates(parallelUpdates), m_pTextureCache(new CToolTextureCache)
{
	InitToolRenderResources();
	CreateSharedSceneViews();
}

CToolRenderableWorld::~CToolRenderableWorld()
{
	// Renderables go first, so that their bindings are destroyed while the scene views still
	// exist. Unbind removes node i through Unregister, which is why the next index is read
	// beforehand.
	for (int i = m_Renderables.Head(); i != m_Renderables.InvalidIndex();)
	{
		const int next = m_Renderables.Next(i);
		m_Renderables[i]->Unbind();
		i = next;
	}
	for (CToolSceneView*& view : m_pSharedSceneViews)
	{
		if (view)
			view->Destroy(this);
		view = nullptr;
	}
	// Tool views still registered lose their world; their scene views go with it.
	for (CToolView* view : m_ToolViews)
	{
		if (!view)
			continue;
		view->ReleaseSceneViews(this);
		view->SetRegistration(nullptr, -1);
	}
	// Runs after the views are gone, so that whatever they handed to DeferRelease on the way is
	// released too.
	ReleaseDeferred();
	delete m_pTextureCache;
	m_pTextureCache = nullptr;
	m_ToolViews.Purge();
	for (RenderableList_t& list : m_FlagLists)
		list.Purge();
	m_Renderables.Purge();
}

// Without a scene system the slots stay null, which UpdateSceneView and MarkBinding accept. Kinds
// that already have a view are skipped, so a repeated call fills only the gaps.
void CToolRenderableWorld::CreateSharedSceneViews()
{
	if (!GetSceneSystem())
		return;
	for (int kind = 0; kind < kSharedSceneViewCount; ++kind)
	{
		if (m_pSharedSceneViews[kind])
			continue;
		char name[256];
		std::snprintf(name, sizeof(name), kSharedSceneViewNames[kind], m_Name.Get());
		m_pSharedSceneViews[kind] = new CToolSceneView(nullptr, kind, name);
	}
}

// Returns the node index that the renderable keeps for Unregister. Flags set while it had no world
// are turned into list entries here.
int CToolRenderableWorld::Register(CToolRenderable* renderable)
{
	const int index = AppendToList(m_Renderables, renderable);
	const uint32 flags = renderable->GetFlags();
	if (flags & CToolRenderable::FLAG_LISTED_4)
		AddToFlagList(FLAG_LIST_4, renderable);
	if (flags & CToolRenderable::FLAG_LISTED_8)
		AddToFlagList(FLAG_LIST_8, renderable);
	if (flags & CToolRenderable::FLAG_TIME_UPDATES)
		AddToFlagList(FLAG_LIST_TIME_UPDATES, renderable);
	return index;
}

void CToolRenderableWorld::Unregister(CToolRenderable* renderable)
{
	const int index = renderable->GetListIndex();
	// The node is removed only if it still holds this renderable, so an index of -1 or one reused
	// by another removes nothing.
	if (m_Renderables.IsValidIndex(index) && m_Renderables[index] == renderable)
		m_Renderables.Remove(index);
	const uint32 flags = renderable->GetFlags();
	if (flags & CToolRenderable::FLAG_LISTED_4)
		RemoveFromFlagList(FLAG_LIST_4, renderable);
	if (flags & CToolRenderable::FLAG_LISTED_8)
		RemoveFromFlagList(FLAG_LIST_8, renderable);
	if (flags & CToolRenderable::FLAG_TIME_UPDATES)
		RemoveFromFlagList(FLAG_LIST_TIME_UPDATES, renderable);
}

// A renderable is entered once at most; adding it again or naming an unknown list does nothing.
void CToolRenderableWorld::AddToFlagList(int list, CToolRenderable* renderable)
{
	if (list < 0 || list >= FLAG_LIST_COUNT || m_FlagLists[list].Find(renderable) != m_FlagLists[list].InvalidIndex())
		return;
	AppendToList(m_FlagLists[list], renderable);
}

void CToolRenderableWorld::RemoveFromFlagList(int list, CToolRenderable* renderable)
{
	if (list >= 0 && list < FLAG_LIST_COUNT)
		m_FlagLists[list].FindAndRemove(renderable);
}

// Invisible renderables ignore the mark, and each view mask narrows the 255 further.
void CToolRenderableWorld::MarkAllDirty()
{
	for (int i = m_Renderables.Head(); i != m_Renderables.InvalidIndex(); i = m_Renderables.Next(i))
		m_Renderables[i]->MarkDirty(nullptr, 255, TOOL_RENDER_DIRTY_REBUILD);
}

void CToolRenderableWorld::UpdateTimedRenderables(double time)
{
	// A copy: a callback may leave the list.
	CUtlVector<CToolRenderable*> timed;
	const RenderableList_t& list = m_FlagLists[FLAG_LIST_TIME_UPDATES];
	for (int i = list.Head(); i != list.InvalidIndex(); i = list.Next(i))
		timed.AddToTail(list[i]);
	// The callbacks are read at each turn, so a renderable unbound by an earlier callback is
	// skipped: Unbind sets them to null.
	for (CToolRenderable* renderable : timed)
	{
		if (IToolRenderCallbacks* callbacks = renderable->GetCallbacks())
			callbacks->OnTimeUpdate(time);
	}
}

// Returns the view's slot, or -1 for null. Registering again gives the same slot, and a view of
// another world is taken out of that world first.
int CToolRenderableWorld::RegisterToolView(CToolView* view)
{
	if (!view)
		return -1;
	if (view->GetWorld() == this)
		return view->GetRegistrationIndex();
	if (view->GetWorld())
		view->GetWorld()->UnregisterToolView(view);
	// The first free slot is reused: with {A, null, B} a new view gets index 1. Slots never shift,
	// so the indices held by other views stay valid.
	int index = m_ToolViews.Find(nullptr);
	if (index < 0)
		index = m_ToolViews.AddToTail(nullptr);
	m_ToolViews[index] = view;
	view->SetRegistration(this, index);
	view->CreateSceneViews(m_Name.Get());
	// Marks made before the view joined never reached it.
	AdvanceToolRenderMarkEpoch();
	return index;
}

// Takes the view out in a fixed order: dirty lists, bindings, slot, scene views. A view that is
// not in this world is left alone.
void CToolRenderableWorld::UnregisterToolView(CToolView* view)
{
	if (!view || view->GetWorld() != this)
		return;
	// The dirty lists hold plain pointers to bindings that are deleted next, so they are emptied
	// first.
	for (int slot = 0; slot < kSceneViewsPerToolView; ++slot)
	{
		if (CToolSceneView* sceneView = view->GetSceneViewSlot(slot))
			sceneView->ClearDirtyList();
	}
	for (int i = m_Renderables.Head(); i != m_Renderables.InvalidIndex(); i = m_Renderables.Next(i))
		m_Renderables[i]->ReleaseViewBindings(view);
	const int index = view->GetRegistrationIndex();
	if (index >= 0 && index < m_ToolViews.Count())
		m_ToolViews[index] = nullptr;
	view->SetRegistration(nullptr, -1);
	// Only empty slots at the end are dropped: taking B out of {A, null, B} leaves {A}, while
	// taking A out leaves {null, null, B}.
	while (m_ToolViews.Count() > 0 && m_ToolViews.Tail() == nullptr)
		m_ToolViews.RemoveMultipleFromTail(1);
	// Last, because ReleaseViewBindings finds each binding through the view's scene view slots.
	view->ReleaseSceneViews(this);
}

// Appends the registered views and skips empty slots, so a position in out is not a registration
// index.
void CToolRenderableWorld::CollectToolViews(CUtlVector<CToolView*>& out) const
{
	for (CToolView* view : m_ToolViews)
	{
		if (view)
			out.AddToTail(view);
	}
}

// Fills out and returns the same reference; without a provider the world transform is the
// identity.
matrix3x4_t& CToolRenderableWorld::GetWorldTransform(matrix3x4_t& out) const
{
	if (m_pTransformProvider)
		m_pTransformProvider->GetWorldTransform(out);
	else
		SetIdentityMatrix3x4(out);
	return out;
}

// Updates the shared scene views first, then the four of the given tool view. With a null view
// only the shared ones are updated.
void CToolRenderableWorld::UpdateDirtySceneObjects(CToolView* view)
{
	for (CToolSceneView* shared : m_pSharedSceneViews)
		UpdateSceneView(shared);
	if (!view)
		return;
	for (int slot = 0; slot < kSceneViewsPerToolView; ++slot)
		UpdateSceneView(view->GetSceneViewSlot(slot));
	view->ClearHasDirty();
}

// Brings one scene view up to date: the dirty bindings are updated, then those the updater put
// off, then the dirty state is cleared and the bindings found empty are deleted. The view is
// flagged busy all the while.
void CToolRenderableWorld::UpdateSceneView(CToolSceneView* view)
{
	if (!view)
		return;
	// Marks made from here on may be drawn and cleared below: none of them can be taken as pending afterwards.
	AdvanceToolRenderMarkEpoch();
	CRenderableUpdater updater(view);
	view->SetBusy(true);
	CUtlVector<CRenderableBinding*>& dirty = view->GetDirtyList();
	if (m_bParallelUpdates)
	{
		CParallelProcessor<CRenderableBinding*, BindingProcessor_t> job(BindingProcessor_t{&updater});
		job.Run(dirty.Base(), dirty.Count(), -1, INT_MAX, g_pThreadPool, "UpdateDirtySceneObjects");
	}
	else
	{
		for (CRenderableBinding* binding : dirty)
			updater.Update(binding);
	}
	// Deferred bindings, the last pushed first.
	for (CRenderableBinding* binding = updater.GetSerialStack(); binding;)
	{
		// Both stacks are linked through m_pNext, and Update may push the binding on the empty
		// stack, so the link is read before the call.
		CRenderableBinding* next = binding->m_pNext;
		updater.Update(binding);
		binding = next;
	}
	// Has to precede the deletions below, because the dirty list still points at the bindings that
	// are about to go.
	for (CRenderableBinding* binding : dirty)
		binding->ClearDirtyState();
	for (CRenderableBinding* binding = updater.GetEmptyStack(); binding;)
	{
		// Read before the binding that holds the link is deleted.
		CRenderableBinding* next = binding->m_pNext;
		binding->Destroy();
		delete binding;
		binding = next;
	}
	view->SetBusy(false);
	view->ClearDirtyList();
	// Moved on again, so that marks made during the update differ from those made after it.
	AdvanceToolRenderMarkEpoch();
}

// Queues the scene world until ReleaseDeferred; null is ignored.
void CToolRenderableWorld::DeferRelease(ISceneWorld* sceneWorld)
{
	if (sceneWorld)
		m_DeferredReleases.AddToTail(sceneWorld);
}

void CToolRenderableWorld::ReleaseDeferred()
{
	CUtlVector<ISceneWorld*> released;
	// Swapped out first, so that a scene world queued during a Release waits for the next call and
	// does not change the list being walked.
	released.Swap(m_DeferredReleases);
	for (ISceneWorld* sceneWorld : released)
		sceneWorld->Release();
}
