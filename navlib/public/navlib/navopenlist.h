// The open list of a path search: a binary min-heap of {item, cost} ordered by cost, each item remembering its heap
// position (-1 when in no list) through a position accessor, so that its cost can be lowered in place.
#pragma once

#include <plinth0/utlvector.h>

// The position of an area is its open-list position.
struct NavAreaOpenListPosition_t
{
	template <class T>
	int& operator()(T* item) const
	{
		return item->OpenListPositionRef();
	}
};

template <class T, class Position = NavAreaOpenListPosition_t>
class CNavOpenList
{
public:
	struct Entry_t
	{
		T* m_pItem;
		float m_flCost;
	};

	int Count() const { return m_Heap.Count(); }
	bool IsEmpty() const { return m_Heap.Count() == 0; }
	const Entry_t& Top() const { return m_Heap[0]; }

	void Push(T* item, float cost)
	{
		const int i = m_Heap.AddToTail(Entry_t{item, cost});
		Position()(item) = i;
		SiftUp(i);
	}
	// Lowers (or raises) the cost of an item in the list.
	void Update(T* item, float cost)
	{
		const int i = Position()(item);
		if (i < 0 || i >= m_Heap.Count() || m_Heap[i].m_pItem != item)
			return;
		const float old = m_Heap[i].m_flCost;
		m_Heap[i].m_flCost = cost;
		if (cost < old)
			SiftUp(i);
		else
			SiftDown(i);
	}
	T* Pop()
	{
		if (m_Heap.Count() == 0)
			return nullptr;
		T* item = m_Heap[0].m_pItem;
		Position()(item) = -1;
		const int last = m_Heap.Count() - 1;
		if (last > 0)
		{
			m_Heap[0] = m_Heap[last];
			Position()(m_Heap[0].m_pItem) = 0;
		}
		m_Heap.RemoveMultipleFromTail(1);
		if (m_Heap.Count() > 0)
			SiftDown(0);
		return item;
	}
	// Pops every entry, so every item is told it is in no list.
	void Clear()
	{
		while (Pop())
		{
		}
	}

private:
	void Swap(int a, int b)
	{
		const Entry_t t = m_Heap[a];
		m_Heap[a] = m_Heap[b];
		m_Heap[b] = t;
		Position()(m_Heap[a].m_pItem) = a;
		Position()(m_Heap[b].m_pItem) = b;
	}
	void SiftUp(int i)
	{
		while (i > 0)
		{
			const int parent = (i - 1) / 2;
			if (!(m_Heap[i].m_flCost < m_Heap[parent].m_flCost))
				break;
			Swap(i, parent);
			i = parent;
		}
	}
	// Towards the leaves while a child costs no more than the entry.
	void SiftDown(int i)
	{
		const int n = m_Heap.Count();
		for (;;)
		{
			const int left = 2 * i + 1;
			if (left >= n)
				return;
			int child = left;
			if (left + 1 < n && m_Heap[left + 1].m_flCost < m_Heap[left].m_flCost)
				child = left + 1;
			if (m_Heap[child].m_flCost > m_Heap[i].m_flCost)
				return;
			Swap(i, child);
			i = child;
		}
	}

	CUtlVector<Entry_t> m_Heap;
};
