// CHistory: the undo history of map files. It records a map node only in the history of the map the node belongs to,
// records a locator's parent with it and can record a node with all its children. One history is active per process.
#pragma once

#include <toolutils2/undohistory.h>

class IUndoable;
class CMapNode;

class CHistory : public CUndoHistory
{
public:
	CHistory(int neverRecord, int depth) : CUndoHistory(neverRecord, depth) {}

	// Removal record; 0 not recorded, 1 recorded, 2 already kept.
	int AddUndoElement(IUndoable* object) override;
	void MarkModified(IUndoable* object, int children);
	void MarkModifiedList(const CUtlVector<CMapNode*>& nodes, int children);
	void MarkCreated(IUndoable* object, int descendants);
	void BeginNamedChange(IUndoable* object, const char* name);

private:
	bool BelongsToOtherMap(IUndoable* object) const;
};

// The active history, or the default history (which never records) when none is active.
CHistory* GetActiveHistory();
void SetActiveHistory(CHistory* history);
CHistory* GetDefaultHistory();
// Installs the root element's history hooks (made on first use of the document library).
void InstallMapHistoryHooks();
