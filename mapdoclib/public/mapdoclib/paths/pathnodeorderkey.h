// CPathNodeOrderKey: the transient ordering key of a path node. Keys compare element by element; a proper prefix is
// the smaller key and the empty key is the smallest. Keys made between two neighbours let a node be inserted
// without renumbering the others.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

#include <initializer_list>

class CMapPathNode;

class CPathNodeOrderKey
{
public:
	static constexpr int kInlineCount = 4;

	CPathNodeOrderKey() = default;
	CPathNodeOrderKey(std::initializer_list<int32> elements);
	CPathNodeOrderKey(const CPathNodeOrderKey& other) { *this = other; }
	CPathNodeOrderKey& operator=(const CPathNodeOrderKey& other);

	int Count() const { return m_nInlineCount + m_Overflow.Count(); }
	bool IsEmpty() const { return Count() == 0; }
	int32 Element(int i) const { return i < kInlineCount ? m_Inline[i] : m_Overflow[i - kInlineCount]; }
	void SetElement(int i, int32 value);
	void AddToTail(int32 value);
	void Clear();

	bool IsLessThan(const CPathNodeOrderKey& other) const;
	bool operator==(const CPathNodeOrderKey& other) const;

	// A key c with a < c < b where one exists; an empty b stands for a bound above every key. Keys given out of
	// order or equal give the empty key (such a node is appended at the end).
	static CPathNodeOrderKey MakeKeyBetween(const CPathNodeOrderKey& a, const CPathNodeOrderKey& b);

private:
	int m_nInlineCount = 0;
	int32 m_Inline[kInlineCount] = {};
	// Elements past the fourth; keys rarely grow that long (only by repeated inserts between loads).
	CUtlVector<int32> m_Overflow;
};

// For sorting node pointers by key: -1 when the first key is less, 1 when the second is, else 0.
int ComparePathNodeOrder(const CMapPathNode* a, const CMapPathNode* b);
