// k-d tree over 3-float points taken from rows of floats, split at the midpoint of the longest side
// of each node's bounds; answers which rows lie in an axis-aligned box.
#pragma once

#include <plinth0/utlvector.h>

class PLINTH0_API CVertexKDTree
{
public:
	// Points are the first three floats of each row of nFloatsPerRow (at least 3) floats; with pSubset
	// only those row indices are used. The points are copied.
	void BuildMidpoint(const float* pRows, int nRowCount, int nFloatsPerRow, const int* pSubset = nullptr,
		int nSubsetCount = 0);
	// Row indices of every point inside the closed box [vMin, vMax], in no set order. out is cleared
	// first. nFlags is reserved (0).
	void FindVertsInBox(const float* vMin, const float* vMax, CUtlVector<int>& out, int nFlags = 0) const;
	int Count() const { return m_Points.Count(); }
	void Purge();

private:
	struct Point_t
	{
		float m_v[3];
		int m_nRow;
	};
	struct Node_t
	{
		float m_vMin[3];
		float m_vMax[3];
		int m_nFirst; // leaf: first point; inner: left child (right child is m_nCount)
		int m_nCount; // leaf: point count; inner: right child
		bool m_bLeaf;
	};
	int Build(int nFirst, int nCount, int nDepth);
	void Query(int nNode, const float* vMin, const float* vMax, CUtlVector<int>& out) const;

	CUtlVector<Point_t> m_Points;
	CUtlVector<Node_t> m_Nodes;
};
