// The document as node code sees it before the full document lands: the state nodes read and the operations they
// call, which queue what they are given and do nothing further.
#pragma once

#include <mathlib/boundingbox.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CMapWorld;
class CMapInstancePath;
class CToolEventDispatcher;
class CDmElement;

class CMapDoc
{
public:
	struct QueuedDependentsUpdate_t
	{
		CMapNode* m_pNode;
		int m_nKind;
	};
	struct QueuedNotify_t
	{
		CMapNode* m_pNode;
		int m_nType;
	};

	// Helper mode 0 to 3; the importer's documents use 0.
	explicit CMapDoc(int helperMode = 0);
	~CMapDoc();
	CMapDoc(const CMapDoc&) = delete;
	CMapDoc& operator=(const CMapDoc&) = delete;

	int GetHelperMode() const { return m_nHelperMode; }
	bool IsBulkUpdating() const { return m_bBulkUpdate; }
	void SetBulkUpdating(bool bulk) { m_bBulkUpdate = bulk; }
	int GetEventSuppressionCount() const { return m_nEventSuppression; }
	void PushEventSuppression() { ++m_nEventSuppression; }
	void PopEventSuppression() { --m_nEventSuppression; }
	// Dispatch happens only at a suppression count of 0 or less.
	bool CanDispatchEvents() const { return m_nEventSuppression <= 0; }
	bool IsBoundsIndexSuspended() const { return m_bBoundsIndexSuspended; }
	void SetBoundsIndexSuspended(bool suspended) { m_bBoundsIndexSuspended = suspended; }
	bool IsModified() const { return m_bModified; }
	void ClearModified() { m_bModified = false; }

	CMapWorld* GetWorld() const { return m_pWorld; }
	// Tells the world its document too.
	void SetWorld(CMapWorld* world);

	// Null, transient, render-suspended, deleted nodes and nodes of another document are ignored.
	void AddNodeToNotifyList(CMapNode* node, int type = 0);
	void RecordChangedBounds(const BoundingBox_t& box);
	void SetCollectingChangedBounds(bool collecting) { m_bCollectChangedBounds = collecting; }
	void UpdateNodeBounds(CMapNode* node, const BoundingBox_t& oldBounds, const BoundingBox_t& newBounds, bool force);
	void QueueDependentsUpdate(CMapNode* node, int kind);
	void RefreshNodeState(CMapNode* node);
	void RefreshNodeStateRecursive(CMapNode* node);
	void UpdateAutoVisGroupsForNode(CMapNode* node);
	bool MarkProceduralObjectDirty(CMapNode* node);
	CToolEventDispatcher* GetToolEventDispatcher() const { return m_pDispatcher; }
	void SetToolEventDispatcher(CToolEventDispatcher* dispatcher) { m_pDispatcher = dispatcher; }
	void NotifyNodePhysicsChanged(CMapNode* node, uint32 flags);
	void NotifyDetailPropsOfNode(CMapNode* node);
	void SetLayerFilterFlag(bool flag) { m_bLayerFilter = flag; }
	bool GetLayerFilterFlag() const { return m_bLayerFilter; }
	void SetNodeInstancePathPresence(CMapNode* node, const CUtlVector<CMapInstancePath>& paths, bool present);
	// Load progress (kind, fraction) posted by the world while it loads.
	void PostLoadProgress(int kind, float fraction);
	void MarkModified();
	// The map file's root element this document owns (null until set).
	CDmElement* GetRootElement() const { return m_pRootElement; }
	void SetRootElement(CDmElement* root) { m_pRootElement = root; }
	// While set, modification marks are refused.
	void SetModificationBlocked(bool blocked) { m_bModificationBlocked = blocked; }
	bool IsModificationBlocked() const { return m_bModificationBlocked; }
	// The live document that owns a root element, or null.
	static CMapDoc* FindByRootElement(const CDmElement* root);

	// What was queued, for callers that process it (and for tests).
	const CUtlVector<QueuedNotify_t>& GetNotifyList() const { return m_NotifyList; }
	const CUtlVector<QueuedDependentsUpdate_t>& GetQueuedDependents() const { return m_QueuedDependents; }
	const CUtlVector<BoundingBox_t>& GetChangedBounds() const { return m_ChangedBounds; }
	const CUtlVector<CMapNode*>& GetProceduralQueue() const { return m_ProceduralQueue; }
	int GetLoadProgressCount() const { return m_nLoadProgressPosts; }
	void ClearQueues();

private:
	int m_nHelperMode;
	bool m_bBulkUpdate = false;
	int m_nEventSuppression = 0;
	bool m_bBoundsIndexSuspended = false;
	bool m_bCollectChangedBounds = false;
	bool m_bLayerFilter = false;
	bool m_bModified = false;
	bool m_bModificationBlocked = false;
	CDmElement* m_pRootElement = nullptr;
	int m_nLoadProgressPosts = 0;
	CMapWorld* m_pWorld = nullptr;
	CToolEventDispatcher* m_pDispatcher = nullptr;
	CUtlVector<QueuedNotify_t> m_NotifyList;
	CUtlVector<QueuedDependentsUpdate_t> m_QueuedDependents;
	CUtlVector<BoundingBox_t> m_ChangedBounds;
	CUtlVector<CMapNode*> m_ProceduralQueue;
};

// Marks the document that owns a root element as modified, unless that document blocks modification marks.
void MarkOwningDocumentModified(CDmElement* rootElement);
