// Instance paths (the chain of instance nodes, outermost first, through which a node is seen) and node-id paths
// (their persistent form: the ids of the instances, then the node's own id). Short paths need no heap memory.
#pragma once

#include <mathlib/matrix3x4.h>
#include <plinth0/color.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapNode;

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

class CMapInstancePath
{
public:
	static constexpr int kInlineCount = 7;

	CMapInstancePath() = default;
	CMapInstancePath(const CMapInstancePath& other) { *this = other; }
	CMapInstancePath& operator=(const CMapInstancePath& other);
	bool operator==(const CMapInstancePath& other) const;
	bool operator!=(const CMapInstancePath& other) const { return !(*this == other); }

	int Count() const { return m_nInlineCount + m_Overflow.Count(); }
	bool IsEmpty() const { return Count() == 0; }
	CMapNode* operator[](int i) const { return i < kInlineCount ? m_InlineNodes[i] : m_Overflow[i - kInlineCount]; }
	int OverflowCount() const { return m_Overflow.Count(); }

	// Null is ignored.
	void AddToTail(CMapNode* node);
	// Every non-null entry of other.
	void AppendPath(const CMapInstancePath& other);
	// The inline slot it frees is cleared; nothing on an empty path.
	void RemoveTail();
	// Length 0; the overflow storage stays allocated.
	void Clear();
	// The innermost instance, null when empty.
	CMapNode* Tail() const { return IsEmpty() ? nullptr : (*this)[Count() - 1]; }
	bool Contains(const CMapNode* node) const;
	// MurmurHash2 over the pointer bytes, overflow part first; valid within one run.
	uint32 Hash() const;

	// The ids of every entry (each entry's id path through which it is placed), then the node's own id.
	void BuildNodeIdPath(const CMapNode* node, CMapNodeIdPath& idPath) const;
	// Whether every entry is visible; true for an empty path.
	bool AllVisible() const;
	// Product of the entries' render colours, from opaque white.
	Color GetCombinedRenderColor() const;
	// Where the path places its innermost target's space in the document: for each entry, outermost first, its local
	// matrix times the inverse local matrix of its target (so the target's own placement is undone). Identity when
	// empty.
	void GetTransform(matrix3x4_t& out) const;
	// The node's local matrix (plain or scaled) carried through the path; nothing is written for a null node.
	void GetNodeWorldTransform(const CMapNode* node, matrix3x4_t& out) const;
	void GetNodeWorldTransformScaled(const CMapNode* node, matrix3x4_t& out) const;

private:
	int m_nInlineCount = 0;
	CMapNode* m_InlineNodes[kInlineCount] = {};
	CUtlVector<CMapNode*> m_Overflow;
};
