// Data a placed model carries for one owner that the shared model does not have: extra per-vertex streams (baked
// per-vertex lighting, painted vertex data) in render-device buffers named "AdditionalVertexData", and a material
// remap (the materials of a chosen material group). The streams are handed, draw call by draw call, to the draw
// nodes of a model's scene object when it is drawn.
//
// Buffers are created, uploaded and released on the main thread; the upload waits while the material system loads
// the draw's material.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <keyvalues3/resourcename.h>
#include <plinth0/platform.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendersystem.h>

class CSceneObject;
struct MeshAttribute_t;
struct MeshMaterialDescription_t;

// Materials replaced for one owner: the i-th replaced material gives way to the i-th replacement. The table holds
// one reference on every handle of both lists.
class MaterialRemapTable
{
public:
	MaterialRemapTable() = default;
	~MaterialRemapTable();
	MaterialRemapTable(const MaterialRemapTable& other) { Assign(other); }
	MaterialRemapTable& operator=(const MaterialRemapTable& other)
	{
		Assign(other);
		return *this;
	}

	// Copies both lists, a reference taken on every copied handle and those of the lists it replaces given back.
	void Assign(const MaterialRemapTable& other);
	// Lists of equal length become the table (references taken); lists of different lengths leave it as it was.
	// Both argument lists are emptied either way: they hold no references of their own.
	void Set(CUtlVector<ResourceHandle_t>& replaced, CUtlVector<ResourceHandle_t>& replacements);
	// The replacement of the first equal replaced material, or the material itself.
	ResourceHandle_t Remap(ResourceHandle_t material) const;
	int32 GetCount() const { return m_ReplacedMaterials.Count(); }
	// The replacement at index; null out of range.
	ResourceHandle_t GetMaterial(int32 index) const;
	// The replaced material at index; null out of range.
	ResourceHandle_t GetReplacedMaterial(int32 index) const;
	// Every reference given back; the table is empty.
	void RemoveAll();

private:
	CUtlVector<ResourceHandle_t> m_ReplacedMaterials;
	CUtlVector<ResourceHandle_t> m_Replacements;
};

// One extra vertex stream of a draw call. At most one of the two buffer handles is set at a time.
struct ModelVertexStream_t
{
	int32 m_nMeshIndex = 0;
	int32 m_nDrawIndex = 0;
	// The token of the stream name: names compare case-blind.
	uint32 m_nNameToken = 0;
	// The caller's mark of the data it last uploaded (never dereferenced here).
	const void* m_pDataKey = nullptr;
	uint16 m_nFormatFlags = 0;
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hSharedBuffer = RENDER_BUFFER_HANDLE_INVALID;
	int32 m_nOffset = 0;
	// Bytes per vertex with a shared buffer; -1 with an own buffer.
	int16 m_nStride = 0;
	RenderInputLayoutHandle_t m_hInputLayout = RENDER_INPUT_LAYOUT_INVALID;

	bool HasBuffer() const
	{
		return m_hVertexBuffer != RENDER_BUFFER_HANDLE_INVALID || m_hSharedBuffer != RENDER_BUFFER_HANDLE_INVALID;
	}
};

// What one upload is made from: stride 12 for three floats a vertex, 16 for four; the attribute descriptors say
// what the bytes hold.
struct ModelVertexBufferRequest_t
{
	const char* m_pStreamName = "";
	ResourceHandle_t m_hMaterial = nullptr;
	int32 m_nMeshIndex = 0;
	int32 m_nDrawIndex = 0;
	const void* m_pDataKey = nullptr;
	int32 m_nVertexCount = 0;
	int32 m_nStride = 0;
	const void* m_pVertexData = nullptr;
	int32 m_nAttributeCount = 0;
	const MeshAttribute_t* m_pAttributes = nullptr;
};

class CModelOverrideData
{
public:
	explicit CModelOverrideData(const CResourceNameTyped& modelName) : m_ModelName(modelName) {}
	// Releases every stream's buffer (last stream first), then the remap's references.
	~CModelOverrideData();
	CModelOverrideData(const CModelOverrideData&) = delete;
	CModelOverrideData& operator=(const CModelOverrideData&) = delete;

	const CResourceNameTyped& GetModelName() const { return m_ModelName; }

	// The first stream of (mesh, draw, name), or -1.
	int32 FindVertexStream(int32 mesh, int32 draw, const char* name) const;
	// The matching stream, or a new empty one appended.
	ModelVertexStream_t& FindOrAddVertexStream(int32 mesh, int32 draw, const char* name);
	// Releases the stream's buffer and removes it; later streams keep their order.
	void RemoveVertexStream(int32 mesh, int32 draw, const char* name);
	void ReleaseAllVertexStreams();
	// Null when there is no such stream.
	const void* GetVertexStreamDataKey(int32 mesh, int32 draw, const char* name) const;
	const CUtlVector<ModelVertexStream_t>& GetVertexStreams() const { return m_VertexStreams; }

	// Builds the stream's buffer again from the request. Without a material, a loaded one, or its vertex input
	// signature, the stream stays in the list without buffer.
	void UpdateVertexBuffer(const ModelVertexBufferRequest_t& request, bool pack);
	// Four floats a vertex, packed: the draw's material comes from its description.
	void UpdateVertexBuffer(const MeshMaterialDescription_t& draw, int32 mesh, int32 drawIndex, const char* name,
		const float* vertices, int32 vertexCount, const void* dataKey);
	// Four floats a vertex, not packed.
	void UpdateVertexBuffer(ResourceHandle_t material, int32 mesh, int32 drawIndex, const char* name,
		const float* vertices, int32 vertexCount, const void* dataKey);

	// Fills the remap from the model's material group of that name (group 0 and models that cannot be found
	// change nothing).
	void SetMaterialGroup(const char* groupName);
	MaterialRemapTable& GetMaterialRemap() { return m_MaterialRemap; }
	const MaterialRemapTable& GetMaterialRemap() const { return m_MaterialRemap; }

private:
	void UpdateVertexBuffer(ResourceHandle_t material, int32 mesh, int32 drawIndex, const char* name,
		const void* dataKey, int32 vertexCount, int32 stride, const void* vertices, int32 attributeCount,
		const MeshAttribute_t* attributes, bool pack);

	CResourceNameTyped m_ModelName;
	CUtlVector<ModelVertexStream_t> m_VertexStreams;
	MaterialRemapTable m_MaterialRemap;
};

// Gives a scene object's draw nodes the streams (with a buffer) of their draw calls; duplicates of one (mesh, draw,
// name) count once, the first kept.
void ApplyVertexStreams(const CModelOverrideData* data, CSceneObject* object);
// The same over several override data objects in list order.
void ApplyVertexStreamsOfAll(const CUtlVector<const CModelOverrideData*>& data, CSceneObject* object);
