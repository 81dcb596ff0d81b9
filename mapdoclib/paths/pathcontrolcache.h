// What a path keeps of its last path-space control points: the points and their nodes, and everything they were
// computed from, so that the next caller (the compile writes the keys and then samples the same curve) gets them
// without the tangent evaluation while nothing changed.
#pragma once

#include <datamodel/dmhandles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/pathcurve.h>
#include <plinth0/utlvector.h>

#include <unordered_map>

class CMapPathNode;

// The node state its two control-point tangents are computed from (the neighbours' origins are theirs).
struct PathControlNodeInput_t
{
	Vector m_vOrigin;
	Vector m_vInTangent;
	Vector m_vOutTangent;
	int32 m_nInTangentType = 0;
	int32 m_nOutTangentType = 0;
};

// Node lists longer than this keep a map from node to index; shorter ones are searched.
constexpr int kPathNodeIndexMinNodes = 32;

struct PathControlCache_t
{
	// The path's attribute-list stamp, taken after every child was stamped: a destroyed child (or any other stamped
	// element) moves it, so while it holds every kept node pointer is alive and the child handles name the same
	// elements.
	uint64 m_nStamp = 0;
	int32 m_nInterpolationType = 0;
	bool m_bClosed = false;
	matrix3x4_t m_ToPath{};
	CUtlVector<DmElementHandle_t> m_Children;
	CUtlVector<CMapPathNode*> m_Nodes;
	CUtlVector<PathControlNodeInput_t> m_Inputs;
	CUtlVector<PathCurvePoint_t> m_Points;

	// The path nodes in order, kept on their own (they depend on the children only): they hold while the path's
	// child-list stamp is the one taken with them (every change of the child list moves it) and, as above, no stamped
	// element was destroyed since. Each node's index beside them, so that a node finds its place without a search.
	bool m_bNodeListKept = false;
	uint64 m_nNodeListStamp = 0;
	uint32 m_nNodeListChildStamp = 0;
	int32 m_nNodeListChildCount = 0;
	CUtlVector<CMapPathNode*> m_NodeList;
	std::unordered_map<const CMapPathNode*, int32> m_NodeIndex;
};
