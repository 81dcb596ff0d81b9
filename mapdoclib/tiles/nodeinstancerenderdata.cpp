// Per-instance render records of mesh nodes: streams, material overrides, the instance's render data and the dirty
// marks that make the renderer rebuild what it shows through the instance path.
#include <mapdoclib/tiles/nodeinstancerenderdata.h>

#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/strtools_text.h>
#include <toolrenderutils/toolmaterials.h>

const char* CNodeInstanceRenderData::GetMaterialOverride(int index) const
{
	// An empty entry means no override, just like an index past the end, so both give null.
	if (index < 0 || index >= m_MaterialOverrides.Count() || m_MaterialOverrides[index].IsEmpty())
		return nullptr;
	return m_MaterialOverrides[index].Get();
}

void CNodeInstanceRenderData::SetMaterialOverride(int index, const char* name)
{
	if (index < 0)
		return;
	// The list grows to reach the index, and the entries in between stay empty: setting index 3 in
	// an empty list leaves 0 to 2 without an override. Nothing is marked dirty here, which is left
	// to the caller.
	if (m_MaterialOverrides.Count() <= index)
		m_MaterialOverrides.SetCount(index + 1);
	m_MaterialOverrides[index] = name ? name : "";
}

// Finds the mesh's first material with the old name, ignoring case, and overrides that index only.
// Returns the index, or -1 when nothing matches or the owner is not a mesh.
int CNodeInstanceRenderData::SetMaterialOverride(const char* oldMaterial, const char* newMaterial)
{
	if (!oldMaterial || !m_pOwner || !m_pOwner->IsKindOfMapClass("CMapMeshBase"))
		return -1;
	const CDravikPolyMesh& mesh = static_cast<CMapMeshBase*>(m_pOwner)->GetMesh();
	for (int i = 0; i < mesh.GetMaterialCount(); ++i)
	{
		const char* name = mesh.GetMaterialName(i);
		if (name && Z_stricmp_fast(name, oldMaterial) == 0)
		{
			SetMaterialOverride(i, newMaterial);
			MarkDirty();
			return i;
		}
	}
	return -1;
}

void CNodeInstanceRenderData::ClearMaterialOverrides()
{
	// With no overrides stored there is nothing to redraw, so the nodes are not marked dirty.
	if (!m_MaterialOverrides.Count())
		return;
	m_MaterialOverrides.Purge();
	m_RenderData.ClearMaterialOverrides();
	MarkDirty();
}

const IStreamDataBuffer* CNodeInstanceRenderData::FindStream(PolygonMeshStreamId_t stream, int index) const
{
	return m_Streams.FindStream(int16(stream), index == 1 ? 1 : 0);
}

void CNodeInstanceRenderData::SetVertexCount(int count)
{
	m_Streams.SetElementCount(count);
}

bool CNodeInstanceRenderData::SetStreamData(PolygonMeshStreamId_t stream, int index, const float* data,
	int floatCount, int components)
{
	// The component count must be positive because it divides the float count below: 12 floats
	// with 3 components make 4 elements.
	if (!data || floatCount < 0 || components <= 0)
		return false;
	// Index 1 selects the face-vertex table, any other index the vertex table.
	const int32 table = index == 1 ? CNodeStreamSet::TABLE_FACE_VERTEX : CNodeStreamSet::TABLE_VERTEX;
	if (!m_Streams.SetStreamFromFloats(stream, table, data, floatCount / components, components))
		return false;
	MarkDirty();
	return true;
}

void CNodeInstanceRenderData::InvalidateStream(PolygonMeshStreamId_t stream, int index)
{
	m_Streams.RemoveStream(stream, index == 1 ? CNodeStreamSet::TABLE_FACE_VERTEX : CNodeStreamSet::TABLE_VERTEX);
	MarkDirty();
}

// Drops the streams and their buffers but keeps the material overrides, which Release discards
// too.
void CNodeInstanceRenderData::Reset()
{
	m_Streams.RemoveAll();
	m_Streams.SetElementCount(0);
	m_RenderData.ReleaseBuffers();
	MarkDirty();
}

void CNodeInstanceRenderData::Release(bool notify)
{
	// Passing false tears the data down without calling into the owner or the path nodes.
	if (notify)
		MarkDirty();
	m_Streams.RemoveAll();
	m_Streams.SetElementCount(0);
	m_MaterialOverrides.Purge();
	m_RenderData.ClearMaterialOverrides();
	m_RenderData.DestroyEntries();
}

void CNodeInstanceRenderData::UpdateRenderData(CPolygonMesh* mesh, CPolygonMeshRenderData* renderData)
{
	// Names resolve to materials here, where drawing needs them, not where a conversion sets them.
	for (int i = 0; i < m_MaterialOverrides.Count(); ++i)
	{
		CMaterialHandle material;
		if (!m_MaterialOverrides[i].IsEmpty())
			material.SetByName(m_MaterialOverrides[i].Get());
		// Comparing first avoids setting an override that has not changed. An empty name leaves
		// the handle null, which clears the override at that index.
		if (material.Get() != m_RenderData.GetMaterialOverride(i))
			m_RenderData.SetMaterialOverride(i, material.Get());
	}
	// Clears overrides left from a longer list: when the names shrink from 4 to 2, entries 2 and 3
	// are set to null.
	for (int i = m_MaterialOverrides.Count(); i < m_RenderData.GetMaterialOverrideCount(); ++i)
	{
		if (m_RenderData.GetMaterialOverride(i))
			m_RenderData.SetMaterialOverride(i, nullptr);
	}
	// Only the stream part needs a mesh and its render data; the overrides above are brought up to
	// date without them.
	if (mesh && renderData && HasStreams())
		m_RenderData.UpdateRenderData(mesh, renderData, &m_Streams);
}

// Marks the owner and each node along the instance path, skipping null entries in the path.
void CNodeInstanceRenderData::MarkDirty()
{
	if (m_pOwner)
		m_pOwner->MarkRenderDirty(1);
	for (int i = 0; i < m_Path.Count(); ++i)
	{
		if (CMapNode* node = m_Path[i])
			node->MarkRenderDirty(1);
	}
}
