// One renderable in one scene view: the scene-object containers it drew there, grouped into a base list (what it
// draws outside its render items) and one list per render item, keyed by the item's node-id path, and its place in
// the scene view's dirty list.
#pragma once

#include <toolrenderutils/renderablecontainerlist.h>

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CHitTestContext;
class CMapNodeIdPath;
class CToolRenderable;
class CToolSceneView;
struct ToolRenderItem_t;

class CRenderableBinding
{
public:
	CRenderableBinding();
	~CRenderableBinding();
	CRenderableBinding(const CRenderableBinding&) = delete;
	CRenderableBinding& operator=(const CRenderableBinding&) = delete;

	// Sets owner and scene view and resets the dirty state.
	void Attach(CToolRenderable* owner, CToolSceneView* view);
	// Queues the binding in its scene view (once) and ORs the bits in; dropped while the view is busy or when the
	// owner's view mask lacks the view's kind.
	void MarkDirty(uint32 bits);
	void ReleaseAllContainers();
	void ReleaseBaseContainers();
	// Copied into every list and handed to every container; not in the screen-space view (kind 4).
	void SetTransform(const matrix3x4_t& transform);
	// Matches the instance lists to the items by path: lists of vanished items go, items without a list get a new
	// one, and out holds the list of each item in item order.
	void SyncInstanceLists(const CUtlVector<ToolRenderItem_t>& items, CUtlVector<CRenderableContainerList*>& out);
	bool IsEmpty() const;
	// An empty path tests the base list; a path of n ids tests the instance lists whose paths have n + 1 ids and
	// begin with it.
	void HitTest(CHitTestContext* context, bool option, const CMapNodeIdPath& path);
	// Releases everything, leaves the dirty list and the owner's slot. The caller deletes the binding.
	void Destroy();

	uint32 GetDirtyBits() const { return m_nDirtyBits; }
	int32 GetDirtyIndex() const { return m_nDirtyIndex; }
	// After an update pass.
	void ClearDirtyState()
	{
		m_nDirtyBits = 0;
		m_nDirtyIndex = -1;
	}
	void SetDirtyIndex(int32 index) { m_nDirtyIndex = index; }
	CToolSceneView* GetSceneView() const { return m_pSceneView; }
	CToolRenderable* GetOwner() const { return m_pOwner; }
	CRenderableContainerList& GetBaseList() { return m_BaseList; }
	const CRenderableContainerList& GetBaseList() const { return m_BaseList; }
	int GetInstanceListCount() const { return m_InstanceLists.Count(); }
	CRenderableContainerList* GetInstanceList(int i) const { return m_InstanceLists[i]; }

	// Link of the updater's lock-free stacks.
	CRenderableBinding* m_pNext = nullptr;

private:
	void DestroyInstanceLists();

	uint32 m_nDirtyBits = 0;
	int32 m_nDirtyIndex = -1;
	CToolSceneView* m_pSceneView = nullptr;
	CToolRenderable* m_pOwner = nullptr;
	CRenderableContainerList m_BaseList;
	CUtlVector<CRenderableContainerList*> m_InstanceLists;
};
