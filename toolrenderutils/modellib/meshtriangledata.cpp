// Mesh triangle data: vertex and index lists of a record, welded or not, and records with their own storage.
#include <toolrenderutils/modellib/meshtriangledata.h>

#include <toolrenderutils/toolmaterials.h>

#include <cstring>

// Hands out a mesh record's triangles in one of two forms. Without a weld map GetTriangles copies
// the vertices and indices as they are; with one it moves each referenced vertex to its welded
// slot and rewrites the indices to match. CMeshTriangleDataStorage owns copies of the lists and a
// material reference, and its Set ends with Bind, which points the record at them.
void CMeshTriangleData::GetTriangles(CUtlVector<MeshTriangleVertex_t>& vertices, CUtlVector<int32>* indices) const
{
	const int32 indexCount = m_nTriangleCount > 0 ? 3 * m_nTriangleCount : 0;
	if (!m_pWeldMap)
	{
		vertices.SetCount(m_nVertexCount > 0 ? m_nVertexCount : 0);
		if (vertices.Count() > 0)
			std::memcpy(vertices.Base(), m_pVertices, sizeof(MeshTriangleVertex_t) * size_t(vertices.Count()));
		if (indices)
		{
			indices->SetCount(indexCount);
			if (indexCount > 0)
				std::memcpy(indices->Base(), m_pIndices, sizeof(int32) * size_t(indexCount));
		}
		return;
	}

	const int32 welded = m_nWeldedVertexCount > 0 ? m_nWeldedVertexCount : 0;
	vertices.SetCount(welded);
	// Welded slots that no index reaches stay zero.
	if (vertices.NumAllocated() > 0)
		std::memset(static_cast<void*>(vertices.Base()), 0, sizeof(MeshTriangleVertex_t) * size_t(vertices.NumAllocated()));
	if (indices)
		indices->SetCount(indexCount);
	// Vertices may share a slot, and the last one written wins: indices 0, 1, 2 with weld map 0,
	// 1, 0 leave vertex 2 in slot 0 and give indices 0, 1, 0.
	for (int32 i = 0; i < indexCount; ++i)
	{
		const int32 vertex = m_pIndices[i];
		const bool inVertices = vertex >= 0 && vertex < m_nVertexCount;
		// An index outside the vertices comes out as -1 instead of being dropped, which keeps the
		// triangles aligned in threes.
		const int32 entry = inVertices ? m_pWeldMap[vertex] : -1;
		if (inVertices && entry >= 0 && entry < welded)
			vertices[entry] = m_pVertices[vertex];
		if (indices)
			(*indices)[i] = entry;
	}
}

CMeshTriangleDataStorage::~CMeshTriangleDataStorage()
{
	ReleaseMaterialHandle(m_Material.m_hMaterial);
}

void CMeshTriangleDataStorage::Set(const CUtlVector<MeshTriangleVertex_t>& vertices, const CUtlVector<int32>& indices,
	const CUtlVector<int32>& weldMap, int32 weldedVertexCount, ResourceHandle_t material)
{
	m_Vertices = vertices;
	m_Indices = indices;
	m_WeldMap = weldMap;
	if (material != m_Material.m_hMaterial)
	{
		// The new reference is taken before the old one is released; an unchanged handle skips
		// both, so the count stays level.
		AddResourceReference(material);
		ReleaseMaterialHandle(m_Material.m_hMaterial);
		m_Material.m_hMaterial = material;
	}
	m_MaterialName = GetResourceHandleName(material);
	m_Record.m_nWeldedVertexCount = m_WeldMap.IsEmpty() ? 0 : weldedVertexCount;
	Bind();
}

void CMeshTriangleDataStorage::Bind()
{
	// Must run after any change to the lists, since assigning them can move their storage and
	// leave the record's pointers stale. The division drops a partial triangle: 7 indices give 2.
	m_Record.m_nTriangleCount = m_Indices.Count() / 3;
	m_Record.m_nVertexCount = m_Vertices.Count();
	m_Record.m_pVertices = m_Vertices.Base();
	m_Record.m_pIndices = m_Indices.Base();
	m_Record.m_pWeldMap = m_WeldMap.IsEmpty() ? nullptr : m_WeldMap.Base();
	m_Material.m_pMaterialName = m_MaterialName.Get();
	m_Record.m_pMaterial = &m_Material;
}
