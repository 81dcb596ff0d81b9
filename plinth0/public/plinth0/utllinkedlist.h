// Doubly linked list whose nodes live in one growable array, addressed by index. With the default
// 16-bit indices it holds at most 32,767 live entries; the array doubles from 2.
#pragma once

#include <plinth0/logging.h>
#include <plinth0/utlmemory.h>
#include <plinth0/utltypename.h>

#include <algorithm>

// Gives entries of a doubly linked list stable indices: nodes sit in one array and link to each
// other by index, so growth can move the array without changing the links. An insertion takes a
// slot from NewNode, which prefers freed slots to unused ones, and Link then joins it to its
// neighbours. Remove puts the slot on a free chain that runs through m_Next. A free slot is known
// by m_Prev holding its own index, a mark that IsValidIndex and EnsureCapacity rely on. References
// to elements end when the array grows.
template <class T, class I = unsigned short>
class CUtlLinkedList
{
	static_assert(std::is_integral_v<I> && sizeof(I) <= 4);
	struct Node_t
	{
		I m_Prev;
		I m_Next;
		alignas(T) unsigned char m_Data[sizeof(T)];
		T& Element() { return *std::launder(reinterpret_cast<T*>(m_Data)); }
		const T& Element() const { return *std::launder(reinterpret_cast<const T*>(m_Data)); }
	};

public:
	static constexpr int kMaxCount = static_cast<int>((std::make_unsigned_t<I>(1) << (sizeof(I) * 8 - 1)) - 1);

	CUtlLinkedList() = default;
	// Walks in list order, so the copy is packed from slot 0 and an entry's index can differ from
	// the one it has in other.
	CUtlLinkedList(const CUtlLinkedList& other)
	{
		for (I i = other.Head(); i != InvalidIndex(); i = other.Next(i))
			AddToTail(other[i]);
	}
	CUtlLinkedList& operator=(const CUtlLinkedList& other)
	{
		if (this != &other)
		{
			RemoveAll();
			for (I i = other.Head(); i != InvalidIndex(); i = other.Next(i))
				AddToTail(other[i]);
		}
		return *this;
	}
	~CUtlLinkedList() { Purge(); }

	// All bits set, 65535 for the default type, which no slot reaches because indices end at
	// 32766.
	static constexpr I InvalidIndex() { return static_cast<I>(-1); }
	int Count() const { return m_nElements; }
	int NumAllocated() const { return m_nAllocated; }
	I Head() const { return m_Head; }
	I Tail() const { return m_Tail; }
	I Next(I i) const { return m_pNodes[Idx(i)].m_Next; }
	I Previous(I i) const { return m_pNodes[Idx(i)].m_Prev; }
	bool IsValidIndex(I i) const { return i != InvalidIndex() && Idx(i) < m_nUsed && m_pNodes[Idx(i)].m_Prev != i; }
	T& Element(I i) { return m_pNodes[Idx(i)].Element(); }
	const T& Element(I i) const { return m_pNodes[Idx(i)].Element(); }
	T& operator[](I i) { return Element(i); }
	const T& operator[](I i) const { return Element(i); }

	I AddToHead(const T& v) { return InsertBefore(m_Head, v); }
	I AddToTail(const T& v) { return InsertAfter(m_Tail, v); }
	I AddToHead() { return AddToHead(T()); }
	I AddToTail() { return AddToTail(T()); }
	// before == InvalidIndex() appends.
	I InsertBefore(I before, const T& v)
	{
		const I i = NewNode(v);
		const I prev = before == InvalidIndex() ? m_Tail : Previous(before);
		Link(i, prev, before);
		return i;
	}
	// after == InvalidIndex() prepends.
	I InsertAfter(I after, const T& v)
	{
		const I i = NewNode(v);
		const I next = after == InvalidIndex() ? m_Head : Next(after);
		Link(i, after, next);
		return i;
	}

	void Remove(I i)
	{
		// Makes a second Remove of the same index do nothing, as long as the slot has not been
		// reused in between.
		if (!IsValidIndex(i))
			return;
		Node_t& n = m_pNodes[Idx(i)];
		if (n.m_Prev != InvalidIndex())
			m_pNodes[Idx(n.m_Prev)].m_Next = n.m_Next;
		else
			m_Head = n.m_Next;
		if (n.m_Next != InvalidIndex())
			m_pNodes[Idx(n.m_Next)].m_Prev = n.m_Prev;
		else
			m_Tail = n.m_Prev;
		n.Element().~T();
		n.m_Prev = i; // marks the node free
		n.m_Next = m_FirstFree;
		// Slots are reused last freed first: after removing 1 and then 3, the next insertions get
		// 3 and then 1.
		m_FirstFree = i;
		--m_nElements;
	}
	I Find(const T& v) const
	{
		for (I i = m_Head; i != InvalidIndex(); i = Next(i))
		{
			if (Element(i) == v)
				return i;
		}
		return InvalidIndex();
	}
	bool FindAndRemove(const T& v)
	{
		const I i = Find(v);
		if (i == InvalidIndex())
			return false;
		Remove(i);
		return true;
	}
	void RemoveAll()
	{
		for (I i = m_Head; i != InvalidIndex();)
		{
			const I next = Next(i);
			Element(i).~T();
			i = next;
		}
		// Dropping the used count to 0 goes with discarding the free chain below, so new entries
		// start again at slot 0 of the array already allocated.
		m_nUsed = 0;
		m_nElements = 0;
		m_Head = m_Tail = m_FirstFree = InvalidIndex();
	}
	void Purge()
	{
		RemoveAll();
		UtlElements::FreeRaw(m_pNodes);
		m_pNodes = nullptr;
		m_nAllocated = 0;
	}
	// Room for n nodes in all: doubles from 2; past the index limit the process ends naming this list.
	void EnsureCapacity(int n)
	{
		if (n <= m_nAllocated)
			return;
		if (n > kMaxCount)
		{
			const std::string name = UtlInstanceName<CUtlLinkedList>("EnsureCapacity");
			Plat_FatalError("%s allocation count overflow", name.c_str());
		}
		int64 c = m_nAllocated;
		while (c < n)
		{
			if (c >= kMaxCount / 2)
			{
				c = kMaxCount;
				break;
			}
			c = std::max<int64>(c * 2, 2);
		}
		Node_t* pNew = UtlElements::AllocRaw<Node_t>(c);
		// Free slots are carried over too, links only: keeping their place leaves every index
		// unchanged and their m_Next keeps the free chain whole, but they hold no T to move.
		for (int i = 0; i < m_nUsed; ++i)
		{
			Node_t& src = m_pNodes[i];
			pNew[i].m_Prev = src.m_Prev;
			pNew[i].m_Next = src.m_Next;
			if (src.m_Prev != static_cast<I>(i))
			{
				::new (static_cast<void*>(pNew[i].m_Data)) T(std::move(src.Element()));
				src.Element().~T();
			}
		}
		UtlElements::FreeRaw(m_pNodes);
		m_pNodes = pNew;
		m_nAllocated = static_cast<int>(c);
	}

	// Holds an index rather than a pointer to the node, so it survives growth. Step past an entry
	// before removing it, since Remove redirects its m_Next into the free chain.
	class Iterator
	{
	public:
		Iterator(CUtlLinkedList* pList, I i) : m_pList(pList), m_i(i) {}
		T& operator*() const { return m_pList->Element(m_i); }
		Iterator& operator++()
		{
			m_i = m_pList->Next(m_i);
			return *this;
		}
		bool operator!=(const Iterator& o) const { return m_i != o.m_i; }

	private:
		CUtlLinkedList* m_pList;
		I m_i;
	};
	Iterator begin() { return Iterator(this, m_Head); }
	Iterator end() { return Iterator(this, InvalidIndex()); }

private:
	static int Idx(I i) { return static_cast<int>(static_cast<std::make_unsigned_t<I>>(i)); }

	I NewNode(const T& v)
	{
		T copy(v); // v may live in this list's array
		I i;
		if (m_FirstFree != InvalidIndex())
		{
			i = m_FirstFree;
			m_FirstFree = m_pNodes[Idx(i)].m_Next;
		}
		else
		{
			// Reached only with no free slot, so m_nUsed equals the live count here and the limit
			// applies to live entries.
			EnsureCapacity(m_nUsed + 1);
			i = static_cast<I>(m_nUsed++);
		}
		::new (static_cast<void*>(m_pNodes[Idx(i)].m_Data)) T(std::move(copy));
		++m_nElements;
		return i;
	}
	void Link(I i, I prev, I next)
	{
		Node_t& n = m_pNodes[Idx(i)];
		n.m_Prev = prev;
		n.m_Next = next;
		if (prev != InvalidIndex())
			m_pNodes[Idx(prev)].m_Next = i;
		else
			m_Head = i;
		if (next != InvalidIndex())
			m_pNodes[Idx(next)].m_Prev = i;
		else
			m_Tail = i;
	}

	Node_t* m_pNodes = nullptr;
	int m_nAllocated = 0;
	int m_nUsed = 0;
	int m_nElements = 0;
	I m_Head = InvalidIndex();
	I m_Tail = InvalidIndex();
	I m_FirstFree = InvalidIndex();
};
