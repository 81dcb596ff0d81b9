// The render data of one instance of a polygon mesh that carries its own values for some mesh streams (baked
// per-vertex lighting, for example) and may swap the material of some slots: per material group of the mesh's
// render data a replacement vertex buffer for each of the group's two vertex streams, of exactly the group's layout,
// recomputed from the instance's streams through the vertex origins the render data keeps; and the per-slot material
// overrides. The model built from the render data takes these buffers and materials in place of the group's own.
#pragma once

#include <meshutils/vertexlayout.h>
#include <plinth0/platform.h>
#include <plinth0/threadmutex.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendersystem.h>
#include <toolrenderutils/toolmaterials.h>

class CNodeStreamSet;
class CPolygonMesh;
class CPolygonMeshRenderData;
class IStreamDataBuffer;

struct PolygonMeshInstanceBuffer_t
{
	// Owned.
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	// The layout fields the buffer was made with.
	CUtlVector<InputLayoutElement_t> m_Fields;
	int32 m_nStride = 0;
	int32 m_nVertexCount = 0;
	// The group layout's field flags of the fields that have a per-instance stream.
	int32 m_nFieldFlags = 0;
};

struct PolygonMeshInstanceGroupEntry_t
{
	PolygonMeshInstanceBuffer_t m_Streams[2];
};

class CPolygonMeshInstanceRenderData
{
public:
	CPolygonMeshInstanceRenderData() = default;
	// Releases the buffers and the material overrides.
	~CPolygonMeshInstanceRenderData();
	CPolygonMeshInstanceRenderData(const CPolygonMeshInstanceRenderData&) = delete;
	CPolygonMeshInstanceRenderData& operator=(const CPolygonMeshInstanceRenderData&) = delete;

	// Rebuilds the buffers when the mesh or the stream set changed. The render data must not be updated meanwhile.
	void UpdateRenderData(CPolygonMesh* mesh, CPolygonMeshRenderData* renderData, CNodeStreamSet* streams);

	// Null (0) when group is not below the entry count.
	RenderBufferHandle_t GetVertexBuffer(int group, int stream) const;
	int32 GetFieldFlags(int group, int stream) const;
	bool HasEntries() const { return m_Entries.Count() > 0; }
	int GetEntryCount() const { return m_Entries.Count(); }
	const PolygonMeshInstanceGroupEntry_t& GetEntry(int group) const { return m_Entries[group]; }

	// Null when slot is not below the override count.
	ResourceHandle_t GetMaterialOverride(int slot) const;
	// Grows the list with empty overrides up to slot; the new material gains a reference, the old one loses one.
	void SetMaterialOverride(int slot, ResourceHandle_t material);
	void ClearMaterialOverrides();
	int GetMaterialOverrideCount() const { return m_MaterialOverrides.Count(); }

	// Destroys every entry's buffers; the entries stay, cleared.
	void ReleaseBuffers();
	void SetEntryCount(int count);
	void DestroyEntries();
	// The entry's buffer when it matches the layout, stride and vertex count, else a new one of them.
	RenderBufferHandle_t GetOrCreateBuffer(int group, int stream, const CUtlVector<InputLayoutElement_t>& fields,
		int stride, int vertexCount, int32 fieldFlags);

	int64 GetChangeValue() const { return m_nChangeValue; }

private:
	CUtlVector<PolygonMeshInstanceGroupEntry_t> m_Entries;
	CUtlVector<CMaterialHandle> m_MaterialOverrides;
	int64 m_nChangeValue = INT64_MIN;
	CThreadMutex m_Mutex;
};

// A copy of the mesh's face-vertex stream streamId in a typed buffer (float, two, three or four floats, int by the
// stream's data type), or null when the id names no slot or that stream is not in use. The caller deletes it.
IStreamDataBuffer* CreateStreamDataBuffer(const CPolygonMesh* mesh, int16 streamId);
