// Scene views and tool views. A scene view is one scene world that renderables draw into, with the list of the
// bindings waiting for an update there. A world owns four shared ones (kinds 0 to 3); each tool view registered with
// a world brings four of its own (kinds 4 to 7: 4 the screen-space view, 5 the main view) and the render host that
// the render context asks for the view's camera, picking and default render mode.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

class CRenderableBinding;
class CToolRenderableWorld;
class CToolView;
class ISceneWorld;
class IToolRenderViewHost;

// Kinds of scene views: 0 to 3 the world's shared views, 4 to 7 a tool view's.
enum ToolSceneViewKind_t : int32
{
	TOOL_SCENE_VIEW_ALL_VIEWS = 0,
	TOOL_SCENE_VIEW_DIRECT_LIGHT = 1,
	TOOL_SCENE_VIEW_INDIRECT_LIGHT = 2,
	TOOL_SCENE_VIEW_PARTICLES = 3,
	TOOL_SCENE_VIEW_SCREEN_SPACE = 4,
	TOOL_SCENE_VIEW_MAIN = 5,
	TOOL_SCENE_VIEW_THIRD = 6,
	TOOL_SCENE_VIEW_FOURTH = 7,
};
constexpr int kSharedSceneViewCount = 4;
constexpr int kSceneViewsPerToolView = 4;

class CToolSceneView
{
public:
	// Creates the scene world from the name through the scene system (none without one).
	CToolSceneView(CToolView* toolView, int kind, const char* name);
	CToolSceneView(const CToolSceneView&) = delete;
	CToolSceneView& operator=(const CToolSceneView&) = delete;

	// Empties the dirty list without touching the bindings.
	void ClearDirtyList() { m_DirtyList.RemoveAll(); }
	// Hands the scene world to the world's deferred releases and deletes the scene view.
	void Destroy(CToolRenderableWorld* world);
	// The kind for the world's own views; 4 x (tool view registration index) + kind for a tool view's.
	int GetIndex() const;

	CToolView* GetToolView() const { return m_pToolView; }
	int GetKind() const { return m_nKind; }
	const char* GetName() const { return m_Name.Get(); }
	ISceneWorld* GetSceneWorld() const { return m_pSceneWorld; }
	bool IsBusy() const { return m_bBusy != 0; }
	void SetBusy(bool busy) { m_bBusy = busy ? 1 : 0; }

	CUtlVector<CRenderableBinding*>& GetDirtyList() { return m_DirtyList; }
	const CUtlVector<CRenderableBinding*>& GetDirtyList() const { return m_DirtyList; }
	// Appends; answers the index.
	int AddToDirtyList(CRenderableBinding* binding);
	// The last entry moves into the slot and learns its new index.
	void RemoveFromDirtyList(int index);

private:
	~CToolSceneView() = default;

	CToolView* m_pToolView;
	int32 m_nKind;
	CUtlString m_Name;
	ISceneWorld* m_pSceneWorld = nullptr;
	uint8 m_bBusy = 0;
	CUtlVector<CRenderableBinding*> m_DirtyList;
};

class CToolView
{
public:
	explicit CToolView(IToolRenderViewHost* host);
	// Unregisters from its world when still registered.
	~CToolView();
	CToolView(const CToolView&) = delete;
	CToolView& operator=(const CToolView&) = delete;

	// The world's UpdateDirtySceneObjects for this view; nothing when unregistered.
	void UpdateDirtySceneObjects();
	void SetRegistration(CToolRenderableWorld* world, int index);
	// Makes the four scene views, named after the world and the registration index; nothing without a scene system.
	void CreateSceneViews(const char* worldName);
	// Destroys the four scene views (their scene worlds go to the world's deferred releases).
	void ReleaseSceneViews(CToolRenderableWorld* world);
	void MarkHasDirty() { m_bHasDirty = 1; }
	bool HasDirty() const { return m_bHasDirty != 0; }
	void ClearHasDirty() { m_bHasDirty = 0; }

	IToolRenderViewHost* GetRenderHost() const { return m_pHost; }
	CToolRenderableWorld* GetWorld() const { return m_pWorld; }
	int GetRegistrationIndex() const { return m_nIndex; }
	// Slot 0 to 3 holds the scene view of kind 4 + slot; null when none was made.
	CToolSceneView* GetSceneViewSlot(int slot) const
	{
		return slot >= 0 && slot < kSceneViewsPerToolView ? m_pSceneViews[slot] : nullptr;
	}
	// By kind, 4 to 7.
	CToolSceneView* GetSceneView(int kind) const { return GetSceneViewSlot(kind - TOOL_SCENE_VIEW_SCREEN_SPACE); }

private:
	IToolRenderViewHost* m_pHost;
	CToolRenderableWorld* m_pWorld = nullptr;
	int32 m_nIndex = -1;
	CToolSceneView* m_pSceneViews[kSceneViewsPerToolView] = {};
	uint8 m_bHasDirty = 0;
};
