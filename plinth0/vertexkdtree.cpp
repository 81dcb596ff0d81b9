#include <plinth0/vertexkdtree.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int kLeafSize = 8;
constexpr int kMaxDepth = 64;
constexpr int kSortedLeafSize = 64;
} // namespace

void CVertexKDTree::Purge()
{
	m_Points.Purge();
	m_Nodes.Purge();
	m_Valid.Purge();
	m_bHasNaNPoints = false;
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
	IndexValidPoints();
}

namespace
{
bool HasNaN(const float* v)
{
	return std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2]);
}
} // namespace

// NaN points spoil the midpoint split (a node whose bounds are NaN stays one leaf), so many of them leave a leaf
// that every query walks. They lie in no box, so queries walk only the other points of each leaf, in their order,
// pruned by those points' own bounds; the reported rows stay the same.
void CVertexKDTree::IndexValidPoints()
{
	for (const Point_t& p : m_Points)
	{
		if (HasNaN(p.m_v))
		{
			m_bHasNaNPoints = true;
			break;
		}
	}
	if (!m_bHasNaNPoints)
		return;
	constexpr float kInf = std::numeric_limits<float>::infinity();
	// Leaves in point order, so that each one's valid points are a range of m_Valid.
	for (Node_t& node : m_Nodes)
	{
		if (!node.m_bLeaf)
			continue;
		node.m_nValidFirst = m_Valid.Count();
		for (int i = node.m_nFirst; i < node.m_nFirst + node.m_nCount; ++i)
		{
			const float* v = m_Points[i].m_v;
			if (HasNaN(v))
				continue;
			m_Valid.AddToTail(i);
			for (int a = 0; a < 3; ++a)
			{
				node.m_vValidMin[a] = std::min(node.m_vValidMin[a], v[a]);
				node.m_vValidMax[a] = std::max(node.m_vValidMax[a], v[a]);
			}
		}
		node.m_nValidCount = m_Valid.Count() - node.m_nValidFirst;
		// A leaf the split could not break up is searched along x instead of walked.
		if (node.m_nValidCount > kSortedLeafSize)
		{
			int* first = m_Valid.Base() + node.m_nValidFirst;
			std::sort(first, first + node.m_nValidCount,
				[this](int a, int b) { return m_Points[a].m_v[0] < m_Points[b].m_v[0] || (m_Points[a].m_v[0] == m_Points[b].m_v[0] && a < b); });
		}
	}
	// Inner nodes from their children; children come after their parent, so a walk from the back meets both first.
	for (int n = m_Nodes.Count() - 1; n >= 0; --n)
	{
		Node_t& node = m_Nodes[n];
		if (node.m_bLeaf)
			continue;
		node.m_nValidCount = 0;
		for (int a = 0; a < 3; ++a)
		{
			node.m_vValidMin[a] = kInf;
			node.m_vValidMax[a] = -kInf;
		}
		for (int child : {node.m_nFirst, node.m_nCount})
		{
			const Node_t& c = m_Nodes[child];
			if (c.m_nValidCount == 0)
				continue;
			node.m_nValidCount += c.m_nValidCount;
			for (int a = 0; a < 3; ++a)
			{
				node.m_vValidMin[a] = std::min(node.m_vValidMin[a], c.m_vValidMin[a]);
				node.m_vValidMax[a] = std::max(node.m_vValidMax[a], c.m_vValidMax[a]);
			}
		}
	}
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
	if (m_Nodes.Count() == 0 || !vMin || !vMax)
		return;
	if (m_bHasNaNPoints && !HasNaN(vMin) && !HasNaN(vMax))
		QueryValid(0, vMin, vMax, out);
	else
		Query(0, vMin, vMax, out);
}

void CVertexKDTree::QueryValid(int nNode, const float* vMin, const float* vMax, CUtlVector<int>& out) const
{
	const Node_t& node = m_Nodes[nNode];
	if (node.m_nValidCount == 0)
		return;
	bool bContained = true;
	for (int a = 0; a < 3; ++a)
	{
		if (node.m_vValidMax[a] < vMin[a] || node.m_vValidMin[a] > vMax[a])
			return;
		if (node.m_vValidMin[a] < vMin[a] || node.m_vValidMax[a] > vMax[a])
			bContained = false;
	}
	if (!node.m_bLeaf)
	{
		QueryValid(node.m_nFirst, vMin, vMax, out);
		QueryValid(node.m_nCount, vMin, vMax, out);
		return;
	}
	if (node.m_nValidCount > kSortedLeafSize)
	{
		// Sorted along x: take the run inside the box's x range, then report it in point order like any leaf.
		const int* first = m_Valid.Base() + node.m_nValidFirst;
		const int* last = first + node.m_nValidCount;
		const int* it = std::lower_bound(
			first, last, vMin[0], [this](int i, float x) { return m_Points[i].m_v[0] < x; });
		CUtlVector<int> inBox;
		for (; it != last && m_Points[*it].m_v[0] <= vMax[0]; ++it)
		{
			const float* v = m_Points[*it].m_v;
			if (v[1] >= vMin[1] && v[1] <= vMax[1] && v[2] >= vMin[2] && v[2] <= vMax[2])
				inBox.AddToTail(*it);
		}
		std::sort(inBox.begin(), inBox.end());
		for (int i : inBox)
			out.AddToTail(m_Points[i].m_nRow);
		return;
	}
	for (int k = node.m_nValidFirst; k < node.m_nValidFirst + node.m_nValidCount; ++k)
	{
		const Point_t& p = m_Points[m_Valid[k]];
		const float* v = p.m_v;
		if (bContained || (v[0] >= vMin[0] && v[0] <= vMax[0] && v[1] >= vMin[1] && v[1] <= vMax[1] &&
							  v[2] >= vMin[2] && v[2] <= vMax[2]))
			out.AddToTail(p.m_nRow);
	}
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
