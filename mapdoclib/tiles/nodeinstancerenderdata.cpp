// Per-instance render records of mesh nodes: streams, material overrides and the dirty marks that make the renderer
// rebuild what it shows through the instance path.
#include <mapdoclib/tiles/nodeinstancerenderdata.h>

#include <mapdoclib/meshes/mapmeshbase.h>
#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/strtools_text.h>

const char* CNodeInstanceRenderData::GetMaterialOverride(int index) const
{
	if (index < 0 || index >= m_MaterialOverrides.Count() || m_MaterialOverrides[index].IsEmpty())
		return nullptr;
	return m_MaterialOverrides[index].Get();
}

void CNodeInstanceRenderData::SetMaterialOverride(int index, const char* name)
{
	if (index < 0)
		return;
	if (m_MaterialOverrides.Count() <= index)
		m_MaterialOverrides.SetCount(index + 1);
	m_MaterialOverrides[index] = name ? name : "";
}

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
	if (!m_MaterialOverrides.Count())
		return;
	m_MaterialOverrides.Purge();
	MarkDirty();
}

int CNodeInstanceRenderData::FindStreamIndex(PolygonMeshStreamId_t stream, int kind) const
{
	for (int i = 0; i < m_Streams.Count(); ++i)
	{
		if (m_Streams[i].m_nStream == stream && m_Streams[i].m_nKind == kind)
			return i;
	}
	return -1;
}

const CNodeInstanceRenderData::Stream_t* CNodeInstanceRenderData::FindStream(PolygonMeshStreamId_t stream,
	int index) const
{
	const int found = FindStreamIndex(stream, index == 1 ? 1 : 0);
	return found >= 0 ? &m_Streams[found] : nullptr;
}

void CNodeInstanceRenderData::SetVertexCount(int count)
{
	if (count < 0)
		count = 0;
	if (count == m_nVertexCount)
		return;
	m_nVertexCount = count;
	for (Stream_t& stream : m_Streams)
		stream.m_Values.SetCount(count * stream.m_nComponents);
}

bool CNodeInstanceRenderData::SetStreamData(PolygonMeshStreamId_t stream, int index, const float* data,
	int floatCount, int components)
{
	if (!data || floatCount < 0 || components <= 0)
		return false;
	const int kind = index == 1 ? 1 : 0;
	int slot = FindStreamIndex(stream, kind);
	if (slot < 0)
	{
		if (m_Streams.Count() >= kMaxStreams)
			return false;
		slot = m_Streams.AddToTail();
		m_Streams[slot].m_nStream = stream;
		m_Streams[slot].m_nKind = kind;
	}
	Stream_t& target = m_Streams[slot];
	target.m_nComponents = components;
	target.m_Values.SetCount(floatCount);
	for (int i = 0; i < floatCount; ++i)
		target.m_Values[i] = data[i];
	MarkDirty();
	return true;
}

void CNodeInstanceRenderData::InvalidateStream(PolygonMeshStreamId_t stream, int index)
{
	const int kind = index == 1 ? 1 : 0;
	for (int i = m_Streams.Count() - 1; i >= 0; --i)
	{
		if (m_Streams[i].m_nStream == stream && m_Streams[i].m_nKind == kind)
			m_Streams.Remove(i);
	}
	MarkDirty();
}

void CNodeInstanceRenderData::Reset()
{
	m_nVertexCount = 0;
	m_Streams.Purge();
	MarkDirty();
}

void CNodeInstanceRenderData::Release(bool notify)
{
	if (notify)
		MarkDirty();
	m_Streams.Purge();
	m_MaterialOverrides.Purge();
	m_nVertexCount = 0;
}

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
