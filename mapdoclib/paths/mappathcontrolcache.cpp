// The path's kept control points: checked against everything they were computed from before each reuse.
#include <mapdoclib/paths/mappath.h>

#include "../nodes/bytespinlock.h"
#include "pathcontrolcache.h"

#include <datamodel/datamodel.h>

#include <cstring>
#include <utility>

namespace
{
PathControlNodeInput_t NodeInput(const CMapPathNode* node)
{
	PathControlNodeInput_t input;
	input.m_vOrigin = node->GetOrigin();
	input.m_vInTangent = node->GetInTangent();
	input.m_vOutTangent = node->GetOutTangent();
	input.m_nInTangentType = node->GetInTangentType();
	input.m_nOutTangentType = node->GetOutTangentType();
	return input;
}

// Bit for bit: a value that compares equal but is stored otherwise (-0 and 0) is a change too.
bool SameInput(const PathControlNodeInput_t& a, const PathControlNodeInput_t& b)
{
	return std::memcmp(&a.m_vOrigin, &b.m_vOrigin, sizeof(Vector)) == 0 &&
		   std::memcmp(&a.m_vInTangent, &b.m_vInTangent, sizeof(Vector)) == 0 &&
		   std::memcmp(&a.m_vOutTangent, &b.m_vOutTangent, sizeof(Vector)) == 0 &&
		   a.m_nInTangentType == b.m_nInTangentType && a.m_nOutTangentType == b.m_nOutTangentType;
}

// Every child is stamped before the path's stamp is taken, so that destroying any of them moves the path's stamp. A
// child handle that names no element could name a new one later: nothing is kept then (false).
bool StampEveryChild(const CUtlVector<DmElementHandle_t>& children)
{
	for (DmElementHandle_t handle : children)
	{
		const CDmElement* child = g_pDataModel->GetElement(handle);
		if (!child)
			return false;
		(void)child->GetAttributeListStamp();
	}
	return true;
}
} // namespace

CMapPath::~CMapPath()
{
	delete m_pControlCache;
	m_pControlCache = nullptr;
}

bool CMapPath::ReuseControlPoints(CUtlVector<PathCurvePoint_t>* out, CUtlVector<CMapPathNode*>* nodesOut) const
{
	CByteSpinLock guard(m_nControlCacheLock);
	const PathControlCache_t* cache = m_pControlCache;
	if (!cache || cache->m_nStamp != GetAttributeListStamp())
		return false;
	// Same handles in the same order, every one still its element (the stamp): the same path nodes in that order.
	const CUtlVector<DmElementHandle_t>& children = GetChildHandles();
	if (children.Count() != cache->m_Children.Count() ||
		(children.Count() > 0 &&
			std::memcmp(children.Base(), cache->m_Children.Base(), sizeof(DmElementHandle_t) * size_t(children.Count())) != 0))
		return false;
	const int n = cache->m_Nodes.Count();
	if (m_InterpolationType != cache->m_nInterpolationType || IsEffectivelyClosed(n) != cache->m_bClosed)
		return false;
	matrix3x4_t toPath;
	GetInverseLocalMatrix(toPath);
	if (std::memcmp(&toPath, &cache->m_ToPath, sizeof(toPath)) != 0)
		return false;
	for (int i = 0; i < n; ++i)
	{
		if (!SameInput(NodeInput(cache->m_Nodes[i]), cache->m_Inputs[i]))
			return false;
	}
	*out = cache->m_Points;
	if (nodesOut)
	{
		*nodesOut = cache->m_Nodes;
		if (cache->m_bClosed)
			nodesOut->AddToTail(cache->m_Nodes[0]);
	}
	return true;
}

void CMapPath::KeepControlPoints(const CUtlVector<CMapPathNode*>& nodes, bool closed, const matrix3x4_t& toPath,
	const CUtlVector<PathCurvePoint_t>& points) const
{
	const CUtlVector<DmElementHandle_t>& children = GetChildHandles();
	if (!StampEveryChild(children))
		return;
	CByteSpinLock guard(m_nControlCacheLock);
	if (!m_pControlCache)
		m_pControlCache = new PathControlCache_t;
	PathControlCache_t& cache = *m_pControlCache;
	cache.m_nStamp = GetAttributeListStamp();
	cache.m_nInterpolationType = m_InterpolationType;
	cache.m_bClosed = closed;
	cache.m_ToPath = toPath;
	cache.m_Children = children;
	cache.m_Nodes = nodes;
	cache.m_Inputs.SetCount(nodes.Count());
	for (int i = 0; i < nodes.Count(); ++i)
		cache.m_Inputs[i] = NodeInput(nodes[i]);
	cache.m_Points = points;
}

bool CMapPath::IsNodeListKept() const
{
	const PathControlCache_t* cache = m_pControlCache;
	return cache && cache->m_bNodeListKept && cache->m_nNodeListStamp == GetAttributeListStamp() &&
		   cache->m_nNodeListChildStamp == GetChildListStamp() && cache->m_nNodeListChildCount == GetChildCount();
}

void CMapPath::KeepNodeList() const
{
	{
		CByteSpinLock guard(m_nControlCacheLock);
		if (IsNodeListKept())
			return;
	}
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	const CUtlVector<DmElementHandle_t>& children = GetChildHandles();
	if (!StampEveryChild(children))
		return;
	CByteSpinLock guard(m_nControlCacheLock);
	if (!m_pControlCache)
		m_pControlCache = new PathControlCache_t;
	PathControlCache_t& cache = *m_pControlCache;
	cache.m_bNodeListKept = true;
	cache.m_nNodeListStamp = GetAttributeListStamp();
	cache.m_nNodeListChildStamp = GetChildListStamp();
	cache.m_nNodeListChildCount = GetChildCount();
	// A short list is searched: most paths have a handful of nodes, and the map would cost more than it saves.
	cache.m_NodeIndex.clear();
	if (nodes.Count() > kPathNodeIndexMinNodes)
	{
		cache.m_NodeIndex.reserve(size_t(nodes.Count()));
		for (int i = 0; i < nodes.Count(); ++i)
			cache.m_NodeIndex.emplace(nodes[i], i);
	}
	cache.m_NodeList = std::move(nodes);
}

void CMapPath::GetKeptPathNodes(CUtlVector<CMapPathNode*>* out) const
{
	KeepNodeList();
	{
		CByteSpinLock guard(m_nControlCacheLock);
		if (IsNodeListKept())
		{
			*out = m_pControlCache->m_NodeList;
			return;
		}
	}
	// A child that names no element keeps nothing: the list is made for this caller alone.
	GetPathNodes(out);
}

namespace
{
int AnswerFromNodeList(const CUtlVector<CMapPathNode*>& nodes, int index, int* count, CMapPathNode** first,
	CMapPathNode** last, CMapPathNode** prev, CMapPathNode** next)
{
	const int n = nodes.Count();
	*count = n;
	*first = n > 0 ? nodes[0] : nullptr;
	*last = n > 0 ? nodes[n - 1] : nullptr;
	*prev = index > 0 ? nodes[index - 1] : nullptr;
	*next = index >= 0 && index + 1 < n ? nodes[index + 1] : nullptr;
	return index;
}
} // namespace

int CMapPath::FindKeptPathNode(const CMapPathNode* node, int* count, CMapPathNode** first, CMapPathNode** last,
	CMapPathNode** prev, CMapPathNode** next) const
{
	KeepNodeList();
	{
		CByteSpinLock guard(m_nControlCacheLock);
		if (IsNodeListKept())
		{
			const PathControlCache_t& cache = *m_pControlCache;
			int index = -1;
			if (cache.m_NodeList.Count() > kPathNodeIndexMinNodes)
			{
				const auto found = cache.m_NodeIndex.find(node);
				index = found == cache.m_NodeIndex.end() ? -1 : found->second;
			}
			else
			{
				index = cache.m_NodeList.Find(const_cast<CMapPathNode*>(node));
			}
			return AnswerFromNodeList(cache.m_NodeList, index, count, first, last, prev, next);
		}
	}
	// A child that names no element keeps nothing: the list is made and searched for this caller alone.
	CUtlVector<CMapPathNode*> nodes;
	GetPathNodes(&nodes);
	return AnswerFromNodeList(
		nodes, nodes.Find(const_cast<CMapPathNode*>(node)), count, first, last, prev, next);
}
