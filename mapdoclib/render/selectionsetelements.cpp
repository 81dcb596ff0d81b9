// Element records of the tile and mesh-vertex selection sets.
#include <mapdoclib/render/selectionsetelements.h>

#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/tiles/maporratilegrid.h>

namespace
{
// Null for a null node as well as for a node that is no mesh, since dynamic_cast passes null
// through.
const CPolygonMesh* MeshOf(CMapNode* node)
{
	const auto* mesh = dynamic_cast<const CMapMeshBase*>(node);
	return mesh ? &mesh->GetMesh() : nullptr;
}
} // namespace

TileSelectionKey_t& TileSelectionKey_t::Copy(TileSelectionKey_t& to, const TileSelectionKey_t& from)
{
	to.m_nA = from.m_nA;
	to.m_nB = from.m_nB;
	to.m_nOwner = from.m_nOwner;
	return to;
}

TileSelectionKey_t& TileSelectionKey_t::Reset(TileSelectionKey_t& key)
{
	key.m_nA = -1;
	key.m_nB = -1;
	key.m_nOwner = 0;
	return key;
}

// Orders by owner, then by the two numbers as one unsigned 64-bit value. The uint32 casts keep a
// negative m_nB from spilling into the upper half, and they make -1 sort after all other values.
bool TileSelectionKey_t::Less(const TileSelectionKey_t& x, const TileSelectionKey_t& y)
{
	if (x.m_nOwner != y.m_nOwner)
		return x.m_nOwner < y.m_nOwner;
	const uint64 left = (uint64(uint32(x.m_nA)) << 32) | uint32(x.m_nB);
	const uint64 right = (uint64(uint32(y.m_nA)) << 32) | uint32(y.m_nB);
	return left < right;
}

const Vertex_t* MeshComponentElement_t::GetVertexRecord() const
{
	const CPolygonMesh* mesh = MeshOf(m_pNode);
	if (!mesh)
		return nullptr;
	const CHalfEdgeComponentList<Vertex_t>& vertices = mesh->m_Topology.m_Vertices;
	const int index = m_hComponent.GetIndex();
	if (index == POLYGONMESH_INVALID_INDEX || index >= vertices.SlotCount())
		return nullptr;
	// The stored handle must equal the element's whole handle, not just its index, so a handle
	// whose slot now holds another one gives null. The pointer returned leads into the mesh's
	// record list and should not be kept across changes to the topology.
	const ComponentSlot_t& slot = vertices.m_Slots[index];
	if (slot.m_nHandle != m_hComponent.m_nHandle || slot.m_nRecordIndex == -1)
		return nullptr;
	return &vertices.m_Records[slot.m_nRecordIndex];
}

bool MeshComponentElement_t::IsValid() const
{
	const CPolygonMesh* mesh = MeshOf(m_pNode);
	return mesh && mesh->m_Topology.IsVertexValid(m_hComponent);
}

bool TileGridElement_t::IsValid() const
{
	if (!m_pGrid)
		return false;
	// A set object index decides alone: if it is invalid, the element is invalid even with a good
	// cell index.
	if (m_nObjectIndex != -1)
		return m_pGrid->IsValidObjectSlot(m_nObjectIndex);
	return m_nCellIndex != -1 && m_pGrid->GetCellGrid().IsValidCellIndex(m_nCellIndex);
}

// Handles object and cell independently, so an element with both valid sets both, and an invalid
// index is skipped without a report. The method is const because the grid changes, not the
// element.
void TileGridElement_t::SetState(int value) const
{
	if (!m_pGrid)
		return;
	if (m_nObjectIndex != -1 && m_pGrid->IsValidObjectSlot(m_nObjectIndex))
		m_pGrid->SetObjectSlotSelected(m_nObjectIndex, value);
	if (m_nCellIndex != -1 && m_pGrid->GetCellGrid().IsValidCellIndex(m_nCellIndex))
		m_pGrid->SetCellSelected(m_nCellIndex, value);
}
