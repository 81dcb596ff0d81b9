// The per-instance render data of a polygon mesh: its group entries and their buffers, and the material overrides.
#include <mapdoclib/render/polygonmeshinstancerenderdata.h>

#include "polygonmeshrenderdata_internal.h"

#include <toolrenderutils/renderservices.h>


using namespace PolygonMeshRenderInternal;

namespace
{
// Order counts: the same elements in another sequence compare as different, and two empty lists as
// equal.
bool FieldsEqual(const CUtlVector<InputLayoutElement_t>& a, const CUtlVector<InputLayoutElement_t>& b)
{
	if (a.Count() != b.Count())
		return false;
	for (int i = 0; i < a.Count(); ++i)
	{
		if (!(a[i] == b[i]))
			return false;
	}
	return true;
}
} // namespace

// Drops the description along with the handle, so GetFieldFlags reports 0 for a cleared stream.
void PolygonMeshRenderInternal::ClearBuffer(PolygonMeshInstanceBuffer_t& buffer)
{
	DestroyBuffer(buffer.m_hVertexBuffer);
	buffer.m_Fields.RemoveAll();
	buffer.m_nStride = 0;
	buffer.m_nVertexCount = 0;
	buffer.m_nFieldFlags = 0;
}

// The buffers are plain handles, so they are released here explicitly. The second pass in
// DestroyEntries finds them already invalid and does nothing to them.
CPolygonMeshInstanceRenderData::~CPolygonMeshInstanceRenderData()
{
	ReleaseBuffers();
	DestroyEntries();
	ClearMaterialOverrides();
}

// An invalid handle can also come from a group and stream in range, when no instance stream fed
// that layout.
RenderBufferHandle_t CPolygonMeshInstanceRenderData::GetVertexBuffer(int group, int stream) const
{
	if (group < 0 || group >= m_Entries.Count() || stream < 0 || stream > 1)
		return RENDER_BUFFER_HANDLE_INVALID;
	return m_Entries[group].m_Streams[stream].m_hVertexBuffer;
}

int32 CPolygonMeshInstanceRenderData::GetFieldFlags(int group, int stream) const
{
	if (group < 0 || group >= m_Entries.Count() || stream < 0 || stream > 1)
		return 0;
	return m_Entries[group].m_Streams[stream].m_nFieldFlags;
}

// Null means either a slot past the end or a slot without an override; the caller cannot tell them
// apart.
ResourceHandle_t CPolygonMeshInstanceRenderData::GetMaterialOverride(int slot) const
{
	return slot >= 0 && slot < m_MaterialOverrides.Count() ? m_MaterialOverrides[slot].Get() : nullptr;
}

void CPolygonMeshInstanceRenderData::SetMaterialOverride(int slot, ResourceHandle_t material)
{
	if (slot < 0)
		return;
	// The list only grows here: slot 3 on an empty list makes four slots, of which 0 to 2 stay
	// without an override.
	if (m_MaterialOverrides.Count() <= slot)
		m_MaterialOverrides.SetCount(slot + 1);
	m_MaterialOverrides[slot].Set(material);
}

void CPolygonMeshInstanceRenderData::ClearMaterialOverrides()
{
	m_MaterialOverrides.Purge();
}

void CPolygonMeshInstanceRenderData::ReleaseBuffers()
{
	for (PolygonMeshInstanceGroupEntry_t& entry : m_Entries)
	{
		for (PolygonMeshInstanceBuffer_t& buffer : entry.m_Streams)
			ClearBuffer(buffer);
	}
}

void CPolygonMeshInstanceRenderData::SetEntryCount(int count)
{
	if (count < 0)
		count = 0;
	// Entries about to be cut must give up their buffers first, since SetCount would lose the
	// handles. Going from 5 to 3 clears entries 3 and 4 and leaves the others their buffers.
	for (int i = count; i < m_Entries.Count(); ++i)
	{
		for (PolygonMeshInstanceBuffer_t& buffer : m_Entries[i].m_Streams)
			ClearBuffer(buffer);
	}
	m_Entries.SetCount(count);
}

void CPolygonMeshInstanceRenderData::DestroyEntries()
{
	for (PolygonMeshInstanceGroupEntry_t& entry : m_Entries)
	{
		for (PolygonMeshInstanceBuffer_t& buffer : entry.m_Streams)
			ClearBuffer(buffer);
	}
	m_Entries.Purge();
}

RenderBufferHandle_t CPolygonMeshInstanceRenderData::GetOrCreateBuffer(int group, int stream,
	const CUtlVector<InputLayoutElement_t>& fields, int stride, int vertexCount, int32 fieldFlags)
{
	if (group < 0 || group >= m_Entries.Count() || stream < 0 || stream > 1)
		return RENDER_BUFFER_HANDLE_INVALID;
	PolygonMeshInstanceBuffer_t& buffer = m_Entries[group].m_Streams[stream];
	// Stored before the reuse test, because the fields supplied by the instance can change while
	// the buffer's shape stays the same.
	buffer.m_nFieldFlags = fieldFlags;
	if (buffer.m_hVertexBuffer != RENDER_BUFFER_HANDLE_INVALID && buffer.m_nStride == stride &&
		buffer.m_nVertexCount == vertexCount && FieldsEqual(buffer.m_Fields, fields))
		return buffer.m_hVertexBuffer;
	// From here the handle is invalid, so without a device, or with a zero count or stride, the
	// function returns an invalid handle. The description is stored all the same, but the handle
	// test above makes the next call try again.
	DestroyBuffer(buffer.m_hVertexBuffer);
	if (IRenderDevice* device = GetRenderDevice(); device && vertexCount > 0 && stride > 0)
		buffer.m_hVertexBuffer = device->CreateVertexBuffer("Material Group Vertex Buffer", vertexCount, stride,
			fields.Base(), fields.Count(), "PolygonMesh Instance Data");
	buffer.m_Fields = fields;
	buffer.m_nStride = stride;
	buffer.m_nVertexCount = vertexCount;
	return buffer.m_hVertexBuffer;
}
