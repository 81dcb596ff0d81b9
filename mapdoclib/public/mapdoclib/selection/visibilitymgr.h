// CVisibilityMgr: the node of a map that records which nodes are hidden and why, as two parallel saved arrays
// ("nodes", "hiddenFlags"), with a node index rebuilt whenever the arrays change behind its back, and the
// show-hidden switch the document reads when it computes effective visibility.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/utlmap.h>

template <class T>
class CDmArrayAttributeOp;

// Hidden bits.
enum : int32
{
	VISIBILITY_HIDDEN = 1,
	VISIBILITY_HIDDEN_AUTO = 2,
	// Cleared on every node when a map is loaded.
	VISIBILITY_HIDDEN_TRANSIENT = 4,
};

class CVisibilityMgr : public CMapNode
{
	DECLARE_MAP_CLASS(CVisibilityMgr, CMapNode)
public:
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void OnConstruction() override;
	void OnDestruction() override;
	void Resolve() override;
	void CopyFrom(CMapNode* other, int32 flags) override;
	void PreSaveToFile() override;
	void PostSaveToFile() override;
	void PostLoadFromFile() override;
	CDmElement* GetMapRootElement() const override;
	void OnAttributeArrayElementAdded(CDmAttribute* attribute, int first, int last) override;
	void OnAttributeArrayElementRemoved(CDmAttribute* attribute, int first, int last) override;

	// The manager of the map a world belongs to (its root element's "visbility"); null when there is none.
	static CVisibilityMgr* GetForWorld(CMapNode* world);

	// Position of the node's entry, added with bits 0 when missing; -1 for a node of another file.
	int FindOrAddNode(CMapNode* node);
	int GetHiddenFlags(CMapNode* node);
	// True when none of the mask's bits is set (and for a node without entry).
	bool IsNodeVisible(CMapNode* node, int mask);
	void SetHiddenFlags(CMapNode* node, int bits);
	void ModifyHiddenFlags(CMapNode* node, int mask, bool clear);
	void RemoveNode(CMapNode* node);
	void SetShowHiddenNodes(bool show);
	// Adds the stored selection sets of another manager's map to this one's (under its root set, renamed where a name
	// is taken); their items stay the nodes they name.
	void MergeSelectionSetsFrom(CVisibilityMgr* from);
	bool GetShowHiddenNodes() const { return m_bShowHiddenNodes; }
	// Scope isolation: while a scope of this map is being edited, the nodes outside it that do not lead to it are
	// hidden. Not saved; off after construction.
	void SetScopeIsolation(bool on);
	bool GetScopeIsolation() const { return m_bScopeIsolation; }
	void RebuildNodeIndex();

	int GetEntryCount() const { return m_Nodes.Count(); }
	DmElementHandle_t GetEntryNode(int i) const { return m_Nodes[i]; }
	int GetEntryFlags(int i) const { return m_HiddenFlags[i]; }

private:
	// Position of the node's entry, -1 when none; rebuilds the index first when it is stale.
	int FindNode(CMapNode* node);
	CDmArrayAttributeOp<DmElementHandle_t> NodesOp();
	CDmArrayAttributeOp<int> FlagsOp();
	void StoreFlags(int position, CMapNode* node, int bits);
	CMapDoc* FindDocument() const;
	void KeepEntries(const CUtlVector<bool>& keep);
	void ReleaseSnapshot();
	// "nodes" changed by someone else than the manager's own edits (an undo, a redo, a loader).
	void NoteNodesChanged(const CDmAttribute* attribute);

	CUtlVector<DmElementHandle_t> m_Nodes;
	CUtlVector<int> m_HiddenFlags;
	CUtlMap<CMapNode*, int> m_NodeIndex;
	// Set when "nodes" changed behind the index; the count alone misses an undo that gives back as many entries.
	bool m_bNodeIndexStale = false;
	// Nesting of the manager's own edits, which keep the index up to date themselves.
	int m_nOwnNodeEdits = 0;
	bool m_bShowHiddenNodes = false;
	bool m_bScopeIsolation = false;
	CUtlVector<DmElementHandle_t> m_SnapshotNodes;
	CUtlVector<int> m_SnapshotFlags;
};
