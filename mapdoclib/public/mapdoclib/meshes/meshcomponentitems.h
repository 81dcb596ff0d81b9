// The items of the component selection sets: one face, edge (a half-edge) or vertex of one mesh node's editor mesh,
// held by value. An item does not own its node; it only answers whether it still names a live component.
#pragma once

#include <meshutils/polygonmeshhandle.h>

class CMapMeshBase;

// The shared layout of the three item kinds: the node and the component's whole handle (both fields).
struct MeshComponentItem_t
{
	CMapMeshBase* m_pNode = nullptr;
	ComponentHandleWithListPointer_t m_hComponent{};

	MeshComponentItem_t() = default;
	MeshComponentItem_t(CMapMeshBase* node, const ComponentHandleWithListPointer_t& component)
		: m_pNode(node), m_hComponent(component)
	{
	}
	bool operator==(const MeshComponentItem_t& other) const
	{
		return m_pNode == other.m_pNode && m_hComponent.m_nHandle == other.m_hComponent.m_nHandle &&
			m_hComponent.m_pList == other.m_hComponent.m_pList;
	}
};

class CMeshFace : public MeshComponentItem_t
{
public:
	using MeshComponentItem_t::MeshComponentItem_t;
	// The handle still names a live face of the node's mesh (same slot, same serial, a record behind it).
	bool IsValid() const;
};

class CMeshEdge : public MeshComponentItem_t
{
public:
	using MeshComponentItem_t::MeshComponentItem_t;
	bool IsValid() const;
	// The half-edge is live and a face on either side has neither face flag 1 nor 2 and passes the material test.
	bool IsOnEligibleFace() const;
};

class CMeshVertex : public MeshComponentItem_t
{
public:
	using MeshComponentItem_t::MeshComponentItem_t;
	// The handle still names a live vertex of the node's mesh.
	bool IsValid() const;
	// A face around the vertex is shown (neither face flag 1 nor 2, material shown).
	bool IsVisible() const;
};
