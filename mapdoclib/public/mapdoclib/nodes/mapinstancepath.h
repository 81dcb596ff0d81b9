// Instance paths: the chain of instance nodes, outermost first, through which a node is seen. Their persistent form,
// the node-id path, is toolrenderutils' (render items and bindings are keyed by it). Short paths need no heap memory.
#pragma once

#include <mathlib/matrix3x4.h>
#include <toolrenderutils/mapnodeidpath.h>
#include <plinth0/color.h>
#include <plinth0/platform.h>
#include <plinth0/utlhashmap.h>
#include <plinth0/utlvector.h>

class CMapNode;
class CLatticeDeformer;
struct MapNodeInstanceView_t;

// How BuildInstanceView places the node: always through the path, only where it is shown, only where it is shown
// and passes the layer filter; any other value gives the identity.
enum MapInstanceViewMode_t : int32
{
	MAPINSTANCEVIEW_TRANSFORM_ALWAYS = 0,
	MAPINSTANCEVIEW_TRANSFORM_SHOWN = 1,
	MAPINSTANCEVIEW_TRANSFORM_SHOWN_AND_FILTERED = 2,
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

	// Whether some entry is in the set (a set of node pointers keyed by the pointer).
	bool AnyInSet(const CUtlHashMap<CMapNode*, bool>& set) const;
	// Whether some entry has its edit-override flag set.
	bool AnyEditOverride() const;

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
	// The node as seen at this place: selection, scope, display state and tint combined over the entries, its id path,
	// its deformer and its transform (see MapInstanceViewMode_t). A null filter matches no layer; the filter hit is
	// then true only for an empty path.
	void BuildInstanceView(const CMapNode* node, MapNodeInstanceView_t& view, const CMapInstancePath& scopePath,
		const uint64* layerFilter, int32 mode) const;

private:
	int m_nInlineCount = 0;
	CMapNode* m_InlineNodes[kInlineCount] = {};
	CUtlVector<CMapNode*> m_Overflow;
};

// The instance paths a node is reached at by a walk, made on the first call: most nodes a walk reaches need none.
// The list stays valid while the node's step runs.
class IMapInstancePlaces
{
public:
	virtual const CUtlVector<CMapInstancePath>& GetPaths() = 0;

protected:
	~IMapInstancePlaces() = default;
};

// One place of a node: what its instance path makes of it.
struct MapNodeInstanceView_t
{
	// Some instance on the path is selected with its primary selection bit.
	bool m_bAnySelected = false;
	// Some instance on the path has its secondary selection mark.
	bool m_bAnyMarked = false;
	// The scope path is not empty and is a prefix of this path.
	bool m_bInScope = false;
	// In scope, and both paths have the same length.
	bool m_bIsScope = false;
	// Every instance is visible and shows its contents.
	bool m_bShown = true;
	bool m_bSecondSwitch = true;
	bool m_bThirdSwitch = true;
	// The path is empty, or some instance's layer set matches the filter.
	bool m_bFilterHit = false;
	// Product of the instances' render colours.
	Color m_Tint{255, 255, 255, 255};
	// -1, or the resolution the outermost reporting target asks for.
	int32 m_nLightmapResolution = -1;
	CMapNodeIdPath m_IdPath;
	// Where the node's space lies in the document's space.
	matrix3x4_t m_Transform;
	// The deformation active for the node, or null.
	const CLatticeDeformer* m_pDeformer = nullptr;
};
