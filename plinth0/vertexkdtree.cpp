#include <plinth0/vertexkdtree.h>

#include <algorithm>

namespace
{
constexpr int kLeafSize = 8;
constexpr int kMaxDepth = 64;
} // namespace

void CVertexKDTree::Purge()
{
	m_Points.Purge();
	m_Nodes.Purge();
}

void CVertexKDTree::BuildMidpoint(const float* pRows, int nRowCount, int nFloatsPerRow, const int* pSubset,
	int nSubsetCount)
{
	Purge();
	if (!pRows || nRowCount <= 0 || nFloatsPerRow < 3)
		return;
	const int nPoints = pSubset ? nSubsetCount : nRowCount;
	m_Points.EnsureCapacityExact(nPoints > 0 ? nPoints : 0);
	for (int i = 0; i < nPoints; ++i)
	{
		const int nRow = pSubset ? pSubset[i] : i;
		if (nRow < 0 || nRow >= nRowCount)
			continue;
		const float* p = pRows + static_cast<std::size_t>(nRow) * nFloatsPerRow;
		m_Points.AddToTail(Point_t{{p[0], p[1], p[2]}, nRow});
	}
	if (m_Points.Count() > 0)
		Build(0, m_Points.Count(), 0);
}

int CVertexKDTree::Build(int nFirst, int nCount, int nDepth)
{
	Node_t node{};
	node.m_nFirst = nFirst;
	node.m_nCount = nCount;
	node.m_bLeaf = true;
	for (int a = 0; a < 3; ++a)
	{
		node.m_vMin[a] = m_Points[nFirst].m_v[a];
		node.m_vMax[a] = m_Points[nFirst].m_v[a];
	}
	for (int i = nFirst + 1; i < nFirst + nCount; ++i)
	{
		for (int a = 0; a < 3; ++a)
		{
			node.m_vMin[a] = std::min(node.m_vMin[a], m_Points[i].m_v[a]);
			node.m_vMax[a] = std::max(node.m_vMax[a], m_Points[i].m_v[a]);
		}
	}
	const int nIndex = m_Nodes.AddToTail(node);
	if (nCount <= kLeafSize || nDepth >= kMaxDepth)
		return nIndex;

	int nAxis = 0;
	for (int a = 1; a < 3; ++a)
	{
		if (node.m_vMax[a] - node.m_vMin[a] > node.m_vMax[nAxis] - node.m_vMin[nAxis])
			nAxis = a;
	}
	const float flMid = node.m_vMin[nAxis] + (node.m_vMax[nAxis] - node.m_vMin[nAxis]) * 0.5f;
	Point_t* pBegin = m_Points.Base() + nFirst;
	Point_t* pSplit =
		std::partition(pBegin, pBegin + nCount, [nAxis, flMid](const Point_t& p) { return p.m_v[nAxis] < flMid; });
	const int nLeft = static_cast<int>(pSplit - pBegin);
	if (nLeft == 0 || nLeft == nCount)
		return nIndex; // all points coincide on the longest side: keep them in one leaf

	const int nLeftChild = Build(nFirst, nLeft, nDepth + 1);
	const int nRightChild = Build(nFirst + nLeft, nCount - nLeft, nDepth + 1);
	Node_t& self = m_Nodes[nIndex];
	self.m_bLeaf = false;
	self.m_nFirst = nLeftChild;
	self.m_nCount = nRightChild;
	return nIndex;
}

void CVertexKDTree::FindVertsInBox(const float* vMin, const float* vMax, CUtlVector<int>& out, int nFlags) const
{
	(void)nFlags;
	out.RemoveAll();
	if (m_Nodes.Count() > 0 && vMin && vMax)
		Query(0, vMin, vMax, out);
}

void CVertexKDTree::Query(int nNode, const float* vMin, const float* vMax, CUtlVector<int>& out) const
{
	const Node_t& node = m_Nodes[nNode];
	bool bContained = true;
	for (int a = 0; a < 3; ++a)
	{
		if (node.m_vMax[a] < vMin[a] || node.m_vMin[a] > vMax[a])
			return;
		if (node.m_vMin[a] < vMin[a] || node.m_vMax[a] > vMax[a])
			bContained = false;
	}
	if (!node.m_bLeaf)
	{
		Query(node.m_nFirst, vMin, vMax, out);
		Query(node.m_nCount, vMin, vMax, out);
		return;
	}
	for (int i = node.m_nFirst; i < node.m_nFirst + node.m_nCount; ++i)
	{
		const float* v = m_Points[i].m_v;
		if (bContained || (v[0] >= vMin[0] && v[0] <= vMax[0] && v[1] >= vMin[1] && v[1] <= vMax[1] &&
							  v[2] >= vMin[2] && v[2] <= vMax[2]))
			out.AddToTail(m_Points[i].m_nRow);
	}
}
