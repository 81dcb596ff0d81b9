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
	// first. nFlags is reserved (0). A point with a NaN coordinate lies in no box with bounds that are
	// not NaN.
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
		// Over the points without a NaN coordinate only (leaf: a range of m_Valid).
		float m_vValidMin[3];
		float m_vValidMax[3];
		int m_nValidFirst;
		int m_nValidCount;
	};
	int Build(int nFirst, int nCount, int nDepth);
	void Query(int nNode, const float* vMin, const float* vMax, CUtlVector<int>& out) const;
	void IndexValidPoints();
	void QueryValid(int nNode, const float* vMin, const float* vMax, CUtlVector<int>& out) const;

	CUtlVector<Point_t> m_Points;
	CUtlVector<Node_t> m_Nodes;
	// Points without a NaN coordinate, in point order per leaf; filled only when some point has one.
	CUtlVector<int> m_Valid;
	bool m_bHasNaNPoints = false;
};
