// A world holding one path of nodes in a row, each given its order key and the place the caller computes, for the
// benchmarks of paths. The caller destroys the world's tree.
#pragma once

#include <datamodel/datamodel.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <mapdoclib/nodes/mapworld.h>
#include <mapdoclib/paths/mappath.h>

#include <vector>

struct BenchPathWorld_t
{
	CMapWorld* m_pWorld = nullptr;
	CMapPath* m_pPath = nullptr;
	std::vector<CMapPathNode*> m_Nodes;
};

// spline: the path interpolates as a spline (else as it is made); place(i) gives node i's origin.
template <typename PlaceFn> BenchPathWorld_t MakeBenchPathWorld(int count, bool spline, PlaceFn&& place)
{
	BenchPathWorld_t out;
	out.m_pWorld =
		g_pDataModel->GetElement<CMapWorld>(g_pDataModel->CreateElement("CMapWorld", "world", DMFILEID_INVALID));
	CMapNode::InitWorldIdentity(out.m_pWorld, nullptr);
	out.m_pPath = CreateMapPath(DMFILEID_INVALID, "rope", __FILE__, __LINE__);
	if (spline)
		out.m_pPath->SetInterpolationType(PATH_INTERPOLATION_TYPE_SPLINE);
	out.m_pWorld->AddChild(out.m_pPath);
	out.m_Nodes.resize(static_cast<size_t>(count));
	for (int i = 0; i < count; ++i)
	{
		CMapPathNode* node = CreateMapPathNode(DMFILEID_INVALID, nullptr, __FILE__, __LINE__);
		node->SetOrderKey(CPathNodeOrderKey{i});
		out.m_pPath->AddChild(node);
		node->SetOrigin(place(i));
		out.m_Nodes[size_t(i)] = node;
	}
	return out;
}
