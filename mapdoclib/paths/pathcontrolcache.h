// What a path keeps of its last path-space control points: the points and their nodes, and everything they were
// computed from, so that the next caller (the compile writes the keys and then samples the same curve) gets them
// without the tangent evaluation while nothing changed.
#pragma once

#include <datamodel/dmhandles.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/pathcurve.h>
#include <plinth0/utlvector.h>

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

	// The path nodes in order, kept on their own (they depend on the children only), under the same stamp rule.
	bool m_bNodeListKept = false;
	uint64 m_nNodeListStamp = 0;
	CUtlVector<DmElementHandle_t> m_NodeListChildren;
	CUtlVector<CMapPathNode*> m_NodeList;
};
