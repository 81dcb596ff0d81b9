// The editor helper as it stands before the helper code lands, answering "nothing attached"; the entity I/O node it
// came with lives in mapentityionode.h.
#pragma once

#include <mapdoclib/entities/mapentityionode.h>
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

// The entity nodes with game-data keys, for the users of this header.
#include <mapdoclib/entities/mapgamedatanode.h>
