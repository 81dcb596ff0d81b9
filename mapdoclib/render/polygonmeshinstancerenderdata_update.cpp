// Rebuilding an instance's group buffers: each field of a group layout filled from the instance's stream of that id
// and table, else from a copy of the mesh's corner stream, through the origin of every rendered vertex.
#include <mapdoclib/render/polygonmeshinstancerenderdata.h>

#include "polygonmeshrenderdata_internal.h"

#include <toolrenderutils/renderservices.h>

#include <meshutils/nodestreamset.h>

#include <cstring>
#include <memory>

using namespace PolygonMeshRenderInternal;

namespace
{
constexpr char kUpdateScope[] = "CPolygonMeshInstanceRenderData::UpdateRenderData(208): ";

// Folds the counters into one number, with separate weights for separate sources. The four
// component sets use 5, 9, 13 and 17 for the stream table and 7, 11, 15 and 19 for their change
// counters, so one step of the edge table adds 13 and one step of an edge counter 15.
int64 ComputeChangeValue(const CPolygonMesh& mesh, const CNodeStreamSet& streams)
{
	int64 value = int64(mesh.GetTopologyVersion()) * 3;
	int weight = 5;
	for (const CPolygonMeshComponentData* set :
		{&mesh.m_VertexData, &mesh.m_FaceVertexData, &mesh.m_EdgeData, &mesh.m_FaceData})
	{
		value += int64(set->GetStreamTable().m_nRevision) * weight;
		for (int i = 0; i < 4; ++i)
			value += int64(set->GetChangeCounter(i)) * (weight + 2);
		weight += 4;
	}
	value += int64(mesh.GetMaterialCounter()) * 29 + int64(mesh.GetSettingsCounter()) * 31;
	return value + streams.GetChangeCounter() * 37;
}

// Where a field's values come from: data of count elements of components 4-byte values each.
struct FieldSource_t
{
	// Borrowed memory: it belongs to the instance's stream or to a temporary corner copy, and null
	// makes the field zeros.
	const uint8* m_pData = nullptr;
	int m_nCount = 0;
	int m_nComponents = 0;
	bool m_bInt = false;
};

// Element e's component i, or 0 for an element the array does not hold: origins are numbers of the corner
// numbering, which a copy of the mesh's corner stream covers only while nothing is subdivided.
uint32 ReadWord(const FieldSource_t& source, int element, int component)
{
	if (element < 0 || element >= source.m_nCount)
		return 0;
	uint32 word;
	// With 2 components, element 3's component 1 is word 7, at byte 28. The component is not
	// checked here; the caller compares it with m_nComponents first.
	std::memcpy(&word, source.m_pData + (size_t(element) * size_t(source.m_nComponents) + size_t(component)) * 4, 4);
	return word;
}

float ReadFloat(const FieldSource_t& source, int element, int component)
{
	const uint32 word = ReadWord(source, element, component);
	float value;
	std::memcpy(&value, &word, 4);
	return value;
}
} // namespace

// Returns a new buffer that the caller owns, or null when the mesh does not use the stream.
IStreamDataBuffer* CreateStreamDataBuffer(const CPolygonMesh* mesh, int16 streamId)
{
	// Unsigned, so that the shift brings in no sign bits: -1 becomes 0xFFFF, whose high byte is
	// 0xFF, and is refused.
	const uint16 id = uint16(streamId);
	if (!mesh || (id >> 8) == 0xFF)
		return nullptr;
	const CPolygonMeshComponentData& corners = mesh->m_FaceVertexData;
	void* values = nullptr;
	int components = 0;
	if (!corners.IsStreamUsed(id) || !corners.GetStreamData(&values, &components, id))
		return nullptr;
	IStreamDataBuffer* buffer = CreateStreamDataBufferOfType(GetStreamDataType(id));
	if (!buffer)
		return nullptr;
	buffer->SetCount(corners.GetElementCount());
	// The size uses the mesh's component number, so the buffer made for this type must hold as
	// many words per element.
	if (values && buffer->GetCount() > 0)
		std::memcpy(buffer->GetData(), values, size_t(buffer->GetCount()) * size_t(components) * 4);
	return buffer;
}

void CPolygonMeshInstanceRenderData::UpdateRenderData(CPolygonMesh* mesh, CPolygonMeshRenderData* renderData,
	CNodeStreamSet* streams)
{
	if (!mesh || !renderData || !streams)
		return;
	const int64 change = ComputeChangeValue(*mesh, *streams);
	if (change == m_nChangeValue)
		return;
	CAutoLock lock(m_Mutex);
	// Tested again under the lock: a caller that waited while another one rebuilt for the same
	// value has nothing left to do.
	if (change == m_nChangeValue)
		return;
	m_nChangeValue = change;
	IRenderDevice* device = GetRenderDevice();
	CScopedRenderContext context(device, kUpdateScope);

	const int groups = renderData->GetGroupCount();
	// With another number of groups an entry no longer belongs to the same group, so no buffer is
	// carried over.
	if (m_Entries.Count() != groups)
	{
		ReleaseBuffers();
		SetEntryCount(groups);
	}
	for (int g = 0; g < groups; ++g)
	{
		const PolygonMeshMaterialGroup_t& group = renderData->GetGroup(g);
		// Origins index the instance's streams, and the loop below reads one origin per vertex. A
		// group that fails either test keeps the buffers it had.
		if (group.m_nMaxOriginIndex >= streams->GetElementCount() || group.m_nVertexCount != group.m_VertexOrigins.Count())
			continue;
		for (int k = 0; k < 2; ++k)
		{
			const PolygonMeshGroupLayout_t& layout = group.m_Layouts[k];
			if (layout.m_nStride <= 0 || layout.m_nStride % 4 != 0 || layout.m_nByteSize <= 0)
				continue;
			const int fields = layout.m_Fields.Count();
			CUtlVector<const IStreamDataBuffer*> instanceStreams;
			instanceStreams.SetCount(fields);
			int32 fieldFlags = 0;
			bool any = false;
			for (int f = 0; f < fields; ++f)
			{
				instanceStreams[f] = streams->FindStream(layout.m_StreamIds[f], layout.m_StreamTables[f]);
				if (instanceStreams[f])
				{
					fieldFlags |= layout.m_FieldFlags[f];
					any = true;
				}
			}
			PolygonMeshInstanceBuffer_t& entry = m_Entries[g].m_Streams[k];
			// Nothing in this layout comes from the instance, so it gets no buffer of its own and
			// GetVertexBuffer returns an invalid handle for it.
			if (!any)
			{
				ClearBuffer(entry);
				continue;
			}
			// The flags name only the fields the instance supplies, though the buffer holds every
			// field of the layout.
			const RenderBufferHandle_t buffer =
				GetOrCreateBuffer(g, k, layout.m_Fields, layout.m_nStride, group.m_nVertexCount, fieldFlags);
			auto* out = static_cast<uint8*>(context.Lock(buffer, layout.m_nByteSize));
			if (!out)
				continue;

			// Owns the corner copies until this layout is written, since source.m_pData points
			// into them.
			CUtlVector<std::unique_ptr<IStreamDataBuffer>> copies;
			for (int f = 0; f < fields; ++f)
			{
				const uint16 id = uint16(layout.m_StreamIds[f]);
				const int type = GetStreamDataType(id);
				FieldSource_t source;
				source.m_bInt = type == POLYGONMESH_DATA_INT;
				const IStreamDataBuffer* values = instanceStreams[f];
				// A field of a vertex stream has no corner copy to fall back on: it is written as zeros.
				if (!values && layout.m_StreamTables[f] == POLYGONMESH_TABLE_FACE_VERTEX)
				{
					copies.AddToTail(std::unique_ptr<IStreamDataBuffer>(CreateStreamDataBuffer(mesh, int16(id))));
					values = copies.Tail().get();
				}
				if (values)
				{
					source.m_pData = static_cast<const uint8*>(values->GetData());
					source.m_nCount = values->GetCount();
					source.m_nComponents = values->GetComponentCount();
				}
				const int components = GetPolygonMeshDataTypeComponents(type);
				// Rounded down to a whole word: 14 becomes 12.
				const int offset = layout.m_Fields[f].m_nOffset & ~3;
				for (int v = 0; v < group.m_nVertexCount; ++v)
				{
					const PolygonMeshVertexOrigin_t& origin = group.m_VertexOrigins[v];
					uint8* vertex = out + size_t(v) * size_t(layout.m_nStride);
					// A field is cut at the stride so that it cannot run into the next vertex:
					// with stride 16 and offset 8, a field of 4 components writes two words.
					for (int i = 0; i < components && offset + 4 * i + 4 <= layout.m_nStride; ++i)
					{
						uint32 word = 0;
						if (source.m_pData && i < source.m_nComponents)
						{
							// Integers cannot be blended, so a split vertex takes the value of its
							// first origin.
							if (source.m_bInt)
								word = ReadWord(source, origin.m_nOriginA, i);
							else
							{
								const float a = ReadFloat(source, origin.m_nOriginA, i);
								// Values 2 and 6 at T 0.25 give 3. An unsplit corner has T 0, so
								// its second origin does not matter.
								const float value = a + (ReadFloat(source, origin.m_nOriginB, i) - a) * origin.m_flT;
								std::memcpy(&word, &value, 4);
							}
						}
						std::memcpy(vertex + offset + 4 * i, &word, 4);
					}
				}
			}
			context.Unlock(buffer);
		}
	}
}
