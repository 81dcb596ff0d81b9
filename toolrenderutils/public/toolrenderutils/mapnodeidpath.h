// Node-id paths: the persistent form of the place at which a document node is seen, the ids of the instances it is
// seen through (outermost first) and then the node's own id. Render items and the container lists of bindings are
// keyed by them. Short paths need no heap memory.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapNodeIdPath
{
public:
	static constexpr int kInlineCount = 14;

	CMapNodeIdPath() = default;
	CMapNodeIdPath(const CMapNodeIdPath& other) { *this = other; }
	CMapNodeIdPath& operator=(const CMapNodeIdPath& other);
	bool operator==(const CMapNodeIdPath& other) const;
	bool operator!=(const CMapNodeIdPath& other) const { return !(*this == other); }

	int Count() const { return m_nInlineCount + m_Overflow.Count(); }
	bool IsEmpty() const { return Count() == 0; }
	int operator[](int i) const { return i < kInlineCount ? m_InlineIds[i] : m_Overflow[i - kInlineCount]; }
	void AddToTail(int id);
	// Makes out a copy of path followed by id; answers out.
	static CMapNodeIdPath* CopyAndAppend(CMapNodeIdPath* out, const CMapNodeIdPath& path, int id);
	void RemoveTail();
	void Clear();
	// Whether entry i lives in the overflow part.
	static bool IsOverflowIndex(int i) { return i >= kInlineCount; }
	int OverflowCount() const { return m_Overflow.Count(); }
	// MurmurHash2 of the overflow ids (seed 0x3501A674), then of the inline ids seeded with it: stable across runs,
	// the key of per-placement tables.
	uint32 Hash() const;

private:
	int m_nInlineCount = 0;
	int m_InlineIds[kInlineCount] = {};
	CUtlVector<int> m_Overflow;
};
