// The renderable world of a document: every bound renderable, the document's four shared scene views, the tool views
// registered with it, the deferred releases of scene worlds and the texture cache. Drawing happens in one place:
// UpdateSceneView runs a scene view's dirty bindings through the renderable updater, as one parallel job when the
// world updates in parallel.
#pragma once

#include <mathlib/matrix3x4.h>
#include <plinth0/platform.h>
#include <plinth0/utllinkedlist.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CToolRenderable;
class CToolSceneView;
class CToolTextureCache;
class CToolView;
class ISceneWorld;

// A world drawn under a transform of its own (an external map shown inside another document).
class IToolRenderableWorld
{
public:
	virtual void GetWorldTransform(matrix3x4_t& out) const = 0;

protected:
	~IToolRenderableWorld() = default;
};

class CToolRenderableWorld
{
public:
	enum FlagList_t
	{
		FLAG_LIST_4 = 0,
		FLAG_LIST_8 = 1,
		FLAG_LIST_TIME_UPDATES = 2,
		FLAG_LIST_COUNT = 3,
	};
	using RenderableList_t = CUtlLinkedList<CToolRenderable*, int32>;

	// The name prefixes the scene worlds' names; the tool render set-up runs once per process.
	CToolRenderableWorld(const char* name, bool parallelUpdates);
	~CToolRenderableWorld();
	CToolRenderableWorld(const CToolRenderableWorld&) = delete;
	CToolRenderableWorld& operator=(const CToolRenderableWorld&) = delete;

	// Only with a scene system: the four shared scene views.
	void CreateSharedSceneViews();

	// The renderable-list index; the renderable also joins the flag lists its flags ask for.
	int Register(CToolRenderable* renderable);
	void Unregister(CToolRenderable* renderable);
	// Adding a renderable that is already in the list does nothing.
	void AddToFlagList(int list, CToolRenderable* renderable);
	void RemoveFromFlagList(int list, CToolRenderable* renderable);
	// A full rebuild of every renderable in every view.
	void MarkAllDirty();
	// OnTimeUpdate on every renderable of the time-update list as it was when the call began.
	void UpdateTimedRenderables(double time);

	// Appends every registered tool view (holes skipped). Answers the index.
	int RegisterToolView(CToolView* view);
	void UnregisterToolView(CToolView* view);
	void CollectToolViews(CUtlVector<CToolView*>& out) const;
	int GetToolViewSlotCount() const { return m_ToolViews.Count(); }
	// The tool view registered at index, or null for a hole.
	CToolView* GetToolViewSlot(int index) const { return m_ToolViews[index]; }

	// The provider's transform, or identity without one.
	matrix3x4_t& GetWorldTransform(matrix3x4_t& out) const;
	void SetTransformProvider(IToolRenderableWorld* provider) { m_pTransformProvider = provider; }
	IToolRenderableWorld* GetTransformProvider() const { return m_pTransformProvider; }

	// The world's four scene views, then the tool view's.
	void UpdateDirtySceneObjects(CToolView* view);
	void UpdateSceneView(CToolSceneView* view);
	// A scene world released later, once no update can reach it.
	void DeferRelease(ISceneWorld* sceneWorld);
	void ReleaseDeferred();
	int GetDeferredReleaseCount() const { return m_DeferredReleases.Count(); }

	const char* GetName() const { return m_Name.Get(); }
	// Kind 0 to 3; null when no scene system made them.
	CToolSceneView* GetSharedSceneView(int kind) const
	{
		return kind >= 0 && kind < 4 ? m_pSharedSceneViews[kind] : nullptr;
	}
	// Whether the world draws into scene views at all: false when no scene system was installed as it was made (a
	// conversion), where what only serves drawing need not be laid out.
	bool HasSharedSceneViews() const { return m_pSharedSceneViews[0] != nullptr; }
	const RenderableList_t& GetRenderables() const { return m_Renderables; }
	const RenderableList_t& GetFlagList(int list) const { return m_FlagLists[list]; }
	bool UpdatesInParallel() const { return m_bParallelUpdates; }
	void SetParallelUpdates(bool parallel) { m_bParallelUpdates = parallel; }
	// The document's tool texture cache, owned by the world; handed to every render context it builds.
	CToolTextureCache* GetTextureCache() const { return m_pTextureCache; }

private:
	CUtlString m_Name;
	IToolRenderableWorld* m_pTransformProvider = nullptr;
	CToolSceneView* m_pSharedSceneViews[4] = {}; // kinds 0 to 3
	RenderableList_t m_Renderables;
	RenderableList_t m_FlagLists[FLAG_LIST_COUNT];
	CUtlVector<CToolView*> m_ToolViews;
	CUtlVector<ISceneWorld*> m_DeferredReleases;
	bool m_bParallelUpdates;
	CToolTextureCache* m_pTextureCache;
};
