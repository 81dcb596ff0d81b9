// Instance paths: the chain of instance nodes, outermost first, through which a node is seen. Their persistent form,
// the node-id path, is toolrenderutils' (render items and bindings are keyed by it). Short paths need no heap memory.
#pragma once

#include <mathlib/matrix3x4.h>
#include <toolrenderutils/mapnodeidpath.h>
#include <plinth0/color.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>

class CMapNode;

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
