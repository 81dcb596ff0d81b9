// Validity of component items: a handle names a live component only while its slot holds the same index and serial
// and a record stands behind it, so an item whose component was deleted (and whose slot was reused) fails.
#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/meshes/meshcomponentitems.h>

namespace
{
// Face flags that make a face ineligible for component editing.
constexpr int INELIGIBLE_FACE_FLAGS = 3;
} // namespace

bool CMeshFace::IsValid() const
{
	return m_pNode && m_pNode->GetMesh().m_Topology.IsFaceHandleValid(m_hComponent);
}

bool CMeshEdge::IsValid() const
{
	return m_pNode && m_pNode->GetMesh().m_Topology.IsHalfEdgeValid(m_hComponent);
}

bool CMeshEdge::IsOnEligibleFace() const
{
	return m_pNode && m_pNode->GetMesh().IsEdgeIncluded(m_hComponent, INELIGIBLE_FACE_FLAGS);
}

bool CMeshVertex::IsValid() const
{
	return m_pNode && m_pNode->GetMesh().m_Topology.IsVertexValid(m_hComponent);
}

bool CMeshVertex::IsVisible() const
{
	return m_pNode && m_pNode->GetMesh().IsVertexVisible(m_hComponent, INELIGIBLE_FACE_FLAGS);
}
