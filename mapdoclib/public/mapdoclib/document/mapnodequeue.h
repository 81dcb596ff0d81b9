// A queue of document nodes without duplicates that keeps the order in which they were queued. Membership and
// removal go through a hash index, so filling, draining and pruning n nodes costs O(n) however the members leave
// (a subtree removed from the document takes each of its nodes out of every queue it sits in).
#pragma once

#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

class CMapNode;

class CMapNodeQueue
{
public:
	// False when the node is null or already queued.
	bool Insert(CMapNode* node);
	// False when the node is not queued.
	bool Remove(const CMapNode* node);
	bool Contains(const CMapNode* node) const;
	int Count() const { return m_Index.Count(); }
	void RemoveAll();
	// Appends the queued nodes in queue order.
	void CopyTo(CUtlVector<CMapNode*>* out) const;
	// Appends the queued nodes in queue order and empties the queue.
	void TakeAll(CUtlVector<CMapNode*>* out);

private:
	// Removed members leave a null slot; the slots are packed again once the holes outnumber the members.
	void Pack();

	CUtlVector<CMapNode*> m_Slots;
	CUtlHashMap<const CMapNode*, int> m_Index;
};
