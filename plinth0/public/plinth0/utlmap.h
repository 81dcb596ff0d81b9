// Ordered key/value map on the red-black tree. Indices stay valid until their entry is removed.
#pragma once

#include <plinth0/utlrbtree.h>

// Keeps key/value pairs sorted by key by storing each pair as one node of m_Tree, its only state.
// Insertions, removals and in-order steps are handed to the tree, while lookup is done here by
// walking the tree's nodes with the tree's own comparison. Remove, HasElement and InsertIfNotFound
// build on that lookup.
template <class K, class V, class I = int, class L = CUtlDefaultLess<K>>
class CUtlMap
{
public:
	struct Node_t
	{
		K m_Key;
		V m_Element;
	};
	struct CKeyLess
	{
		L m_Less;
		// Compares keys alone, so the value has no influence on where a pair is placed.
		bool operator()(const Node_t& a, const Node_t& b) const { return m_Less(a.m_Key, b.m_Key); }
	};
	using Tree_t = CUtlRBTree<Node_t, I, CKeyLess>;
	using KeyType_t = K;
	using ElemType_t = V;
	using IndexType_t = I;

	explicit CUtlMap(L less = L()) : m_Tree(CKeyLess{less}) {}
	CUtlMap(int nGrowSize, int nInitSize, L less = L()) : m_Tree(nGrowSize, nInitSize, CKeyLess{less}) {}
	void SetLessFunc(L less) { m_Tree.SetLessFunc(CKeyLess{less}); }

	static constexpr I InvalidIndex() { return Tree_t::InvalidIndex(); }
	int Count() const { return m_Tree.Count(); }
	int MaxElement() const { return m_Tree.MaxElement(); }
	bool IsValidIndex(I i) const { return m_Tree.IsValidIndex(i); }
	// A change made through this reference must not alter the key's order relative to the others,
	// or Find will take wrong turns.
	K& Key(I i) { return m_Tree.Element(i).m_Key; }
	const K& Key(I i) const { return m_Tree.Element(i).m_Key; }
	V& Element(I i) { return m_Tree.Element(i).m_Element; }
	const V& Element(I i) const { return m_Tree.Element(i).m_Element; }
	V& operator[](I i) { return Element(i); }
	const V& operator[](I i) const { return Element(i); }

	// An existing key is reported and its value replaced (as the tree's Insert).
	I Insert(const K& key, const V& value) { return m_Tree.Insert(Node_t{key, value}); }
	I Insert(const K& key) { return m_Tree.Insert(Node_t{key, V()}); }
	I InsertOrReplace(const K& key, const V& value) { return m_Tree.InsertOrReplace(Node_t{key, value}); }
	// Index of the existing entry (value untouched), else of the new one.
	I InsertIfNotFound(const K& key, const V& value, bool* pbInserted = nullptr)
	{
		const I i = Find(key);
		if (pbInserted)
			*pbInserted = i == InvalidIndex();
		// Find has already ruled out an equal key, so InsertWithDupes cannot add a second one
		// here.
		return i != InvalidIndex() ? i : m_Tree.InsertWithDupes(Node_t{key, value});
	}
	I InsertWithDupes(const K& key, const V& value) { return m_Tree.InsertWithDupes(Node_t{key, value}); }

	I Find(const K& key) const
	{
		const L& less = m_Tree.GetLessFunc().m_Less;
		I cur = m_Tree.Root(), best = InvalidIndex();
		while (cur != InvalidIndex())
		{
			const K& k = Key(cur);
			if (less(key, k))
				cur = m_Tree.LeftChild(cur);
			else if (less(k, key))
				cur = m_Tree.RightChild(cur);
			else
			{
				// Keys are equal when neither is less. The walk goes on to the left after a match,
				// so the first of several duplicates wins: with 5, 7, 7, 9, a search for 7 returns
				// the earlier 7.
				best = cur;
				cur = m_Tree.LeftChild(cur);
			}
		}
		return best;
	}
	bool HasElement(const K& key) const { return Find(key) != InvalidIndex(); }

	bool Remove(const K& key)
	{
		const I i = Find(key);
		if (i == InvalidIndex())
			return false;
		// Takes out one entry per call, so further duplicates of the key stay.
		m_Tree.RemoveAt(i);
		return true;
	}
	void RemoveAt(I i) { m_Tree.RemoveAt(i); }
	void RemoveAll() { m_Tree.RemoveAll(); }
	void Purge() { m_Tree.Purge(); }
	void EnsureCapacity(int n) { m_Tree.EnsureCapacity(n); }

	I FirstInorder() const { return m_Tree.FirstInorder(); }
	I NextInorder(I i) const { return m_Tree.NextInorder(i); }
	I PrevInorder(I i) const { return m_Tree.PrevInorder(i); }
	I LastInorder() const { return m_Tree.LastInorder(); }

	Tree_t& AccessTree() { return m_Tree; }
	const Tree_t& AccessTree() const { return m_Tree; }
	void Swap(CUtlMap& other) { m_Tree.Swap(other.m_Tree); }

private:
	Tree_t m_Tree;
};

// Fixes the index type to int so that a comparison can be given as the third argument.
template <class K, class V, class L = CUtlDefaultLess<K>>
using CUtlOrderedMap = CUtlMap<K, V, int, L>;
