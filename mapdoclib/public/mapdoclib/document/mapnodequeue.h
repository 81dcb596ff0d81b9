// A queue of document nodes without duplicates that keeps the order in which they were queued. Membership and
// removal go through a hash index, so filling, draining and pruning n nodes costs O(n) however the members leave
// (a subtree removed from the document takes each of its nodes out of every queue it sits in).
#pragma once

#include <plinth0/platform.h>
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

// A queue of document nodes in the order they were queued, where a node may be queued again while it waits (each
// entry counts; whoever drains the queue decides what a repeat means). Taking a node out removes every entry of it at
// once through a hash index of the members, so a node leaving the document costs O(1) however long the queue is.
class CMapNodeRepeatQueue
{
public:
	// False when the node is null.
	bool Insert(CMapNode* node);
	// Takes out every entry of the node; false when it has none.
	bool Remove(const CMapNode* node);
	bool Contains(const CMapNode* node) const;
	// Entries, a node queued twice counting twice.
	int Count() const { return m_nEntries; }
	void RemoveAll();
	// Appends the entries in queue order, repeats included.
	void CopyTo(CUtlVector<CMapNode*>* out) const;
	// Appends the entries in queue order and empties the queue.
	void TakeAll(CUtlVector<CMapNode*>* out);

private:
	struct Slot_t
	{
		CMapNode* m_pNode;
		int64 m_nSerial;
	};
	struct Member_t
	{
		// Slots of the node older than this are left from an earlier stay in the queue.
		int64 m_nFirstSerial;
		int m_nEntries;
	};
	bool IsLive(const Slot_t& slot) const;
	// Removed nodes leave their slots behind; the slots are packed again once the dead outnumber the live.
	void Pack();

	CUtlVector<Slot_t> m_Slots;
	CUtlHashMap<const CMapNode*, Member_t> m_Index;
	int64 m_nNextSerial = 0;
	int m_nEntries = 0;
};
