// Mesh copies taken before a component transform.
#include <mapdoclib/selection/meshtransformationbaseline.h>

#include <mapdoclib/meshes/dravikpolymesh.h>
#include <mapdoclib/meshes/mapmeshbase.h>

CMapNode* ComponentItemNode(const MeshComponentItem_t& item)
{
	return item.m_pNode ? static_cast<CMapNode*>(item.m_pNode) : nullptr;
}

CMeshTransformationBaseline::CMeshTransformationBaseline(ISelectionSet* owner, const CUtlVector<CMapNode*>& nodes,
	const Vector& pivot)
	: m_pOwner(owner), m_vPivot(pivot)
{
	m_Meshes.EnsureCapacityExact(nodes.Count());
	for (CMapNode* node : nodes)
	{
		auto* copy = new CDravikPolyMesh;
		// A null node keeps an empty mesh so that positions still pair with the nodes.
		CMapNode* mesh = node ? node->AsMapMesh() : nullptr;
		if (mesh)
			copy->CopyFrom(static_cast<CMapMeshBase*>(mesh)->GetMesh());
		m_Meshes.AddToTail(copy);
	}
}

CMeshTransformationBaseline::~CMeshTransformationBaseline()
{
	for (int i = m_Meshes.Count() - 1; i >= 0; --i)
		delete m_Meshes[i];
	m_Meshes.Purge();
}
