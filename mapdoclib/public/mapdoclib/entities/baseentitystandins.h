// The entity input/output base and the editor helper as they stand before the entity code lands: the types the world
// and the node need, answering "nothing attached".
#pragma once

#include <mapdoclib/nodes/mapnode.h>

class CMapWorld;
class CMapDoc;
struct BoundingBox_t;

// An editor helper attached to a node; the node forwards its changes to every helper in list order.
class CBaseHelper
{
public:
	explicit CBaseHelper(CMapNode* owner) : m_pOwnerNode(owner) {}
	virtual ~CBaseHelper() = default;
	CBaseHelper(const CBaseHelper&) = delete;
	CBaseHelper& operator=(const CBaseHelper&) = delete;

	CMapNode* GetOwnerNode() const { return m_pOwnerNode; }

	virtual void OnTransformed() {}
	virtual void OnKeyChanged(const char* /*key*/, const char* /*value*/) {}
	virtual void RefreshVisibility() {}
	virtual void OnSelectionStateChanged(int /*state*/) {}
	virtual void MarkRenderDirty(uint32 /*flags*/) {}
	virtual void OnRestoredFromUndo() {}
	virtual void UpdateInstancePathPresence(bool /*present*/) {}
	virtual bool HitTest() { return false; }
	virtual void UpdateRenderBinding() {}
	// Adds the helper's extent to the node's four bounding boxes.
	virtual void AddToBounds(BoundingBox_t* /*boxes*/) {}
	virtual void OnBonePoseChanged() {}
	virtual void OnRemovedFromWorld(CMapWorld* /*world*/) {}
	virtual void OnRemovedFromDocument(CMapDoc* /*doc*/) {}
	virtual bool IsPersistent() const { return false; }
	virtual void Refresh() {}

private:
	CMapNode* m_pOwnerNode;
};

// Entities, instances and the world: nodes with inputs and outputs. The world lists them.
class CMapEntityIONode : public CMapNode
{
	DECLARE_MAP_CLASS(CMapEntityIONode, CMapNode)

	const CMapClassInfo* GetMapClassInfo() const override;
	static const CMapClassInfo& GetClassInfo();

	// The slot in the world's entity list, -1 while not listed.
	int GetEntityListIndex() const { return m_nEntityListIndex; }
	void SetEntityListIndex(int index) { m_nEntityListIndex = index; }
	// The entity name other entities target; none here (game-data nodes keep it as a key).
	virtual const char* GetTargetName() const { return ""; }
	// viaKey: through the node's key path (with its notifications); otherwise a silent store.
	virtual void SetTargetName(const char* /*name*/, bool /*viaKey*/) {}

private:
	int m_nEntityListIndex = -1;
};
