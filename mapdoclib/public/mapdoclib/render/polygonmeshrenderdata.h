// The render data of one polygon mesh: per material group a vertex buffer for each of the group's two vertex
// streams and an index buffer, a shared auxiliary vertex buffer (position, normal, tangent of every rendered vertex)
// with shared index buffers of the triangles, the face wireframe and the wireframe of subdivided faces, CPU copies
// of the shared buffers with per-face ranges into them (so the faces of a selection can be drawn on their own), the
// origin of every rendered vertex in the mesh's corner numbering (for per-instance streams), and the model built
// from the groups through the mesh system. Buffers are made on the render device the tool renderer is connected to;
// without one nothing is made and the CPU copies are all there is.
#pragma once

#include <mathlib/vector.h>
#include <meshutils/polygonmeshhandle.h>
#include <meshutils/vertexlayout.h>
#include <plinth0/platform.h>
#include <plinth0/threadmutex.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendersystem.h>
#include <toolrenderutils/toolmaterials.h>

struct matrix3x4_t;
struct MeshAttribute_t;
struct PolygonMeshStreamTable_t;
class CPolygonMesh;
class CPolygonMeshComponentData;
class CPolygonMeshInstanceRenderData;
class CSceneObject;
class ISceneWorld;

// A face's share of one of the shared buffers; count 0 and an all-zero handle for a face that was not built.
struct PolygonMeshFaceRange_t
{
	int32 m_nFirst = 0;
	int32 m_nCount = 0;
	FaceHandle_t m_hFace;
};

// Where a rendered vertex comes from in the mesh's corner numbering: originA + (originB - originA) * t. A number the
// numbering cannot reach in 32 bits reads INT32_MAX, beyond every stream set.
struct PolygonMeshVertexOrigin_t
{
	int32 m_nOriginA = 0;
	int32 m_nOriginB = 0;
	float m_flT = 0.0f;
};

// The fixed vertex of the auxiliary buffer.
struct PolygonMeshAuxVertex_t
{
	float m_vPosition[3];
	float m_vNormal[3];
	float m_vTangent[4];
};
static_assert(sizeof(PolygonMeshAuxVertex_t) == 40);

// Tables of the streams a layout field is filled from.
enum PolygonMeshStreamTableKind_t : int32
{
	POLYGONMESH_TABLE_VERTEX = 0,
	POLYGONMESH_TABLE_FACE_VERTEX = 1,
};

// Bit of PolygonMeshGroupLayout_t::m_FieldFlags.
constexpr int32 POLYGONMESH_FIELD_PER_VERTEX_LIGHTING = 0x1;

// One vertex stream of a material group.
struct PolygonMeshGroupLayout_t
{
	CUtlVector<InputLayoutElement_t> m_Fields;
	// Per field: the mesh stream it is filled from and that stream's table.
	CUtlVector<int16> m_StreamIds;
	CUtlVector<int32> m_StreamTables;
	CUtlVector<int32> m_FieldFlags;
	// Bytes per vertex; 0: the layout is unused.
	int32 m_nStride = 0;
	int32 m_nByteSize = 0;
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	// Handed to the draw of a built model.
	int16 m_nFormatFlags = 0;
};

// Bits of PolygonMeshMaterialGroup_t::m_nFlags.
enum PolygonMeshGroupFlags_t : int32
{
	POLYGONMESH_GROUP_NOT_IN_MODEL = 0x3, // either bit keeps the group out of a built model
	POLYGONMESH_GROUP_FLAGGED = 0x4,
};

struct PolygonMeshMaterialGroup_t
{
	// Null: the slot draws nothing.
	CMaterialHandle m_hMaterial;
	int32 m_nFlags = 0;
	// The material's vertex inputs as the material system last reported them.
	CUtlVector<ShaderInputSignatureEntry_t> m_MaterialInputs;
	int32 m_nFaceCount = 0;
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	int32 m_nIndexBytes = 0;
	RenderBufferHandle_t m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	PolygonMeshGroupLayout_t m_Layouts[2];
	float m_flUVDensity = 0.0f;
	// One per rendered vertex, in the group's vertex order.
	CUtlVector<PolygonMeshVertexOrigin_t> m_VertexOrigins;
	int32 m_nMaxOriginIndex = 0;
	// The faces of the last build by face-table index (scratch of the build).
	CUtlVector<int32> m_FaceIndices;
};

// One stream of the full vertex record: every stream in use, vertex streams first, each table by data type and slot.
struct PolygonMeshFullLayoutEntry_t
{
	uint16 m_nStreamId = 0xFFFF;
	int32 m_nTable = POLYGONMESH_TABLE_VERTEX;
	const void* m_pData = nullptr;
	int32 m_nElementCount = 0;
	// First float of the stream inside the record.
	int32 m_nOffset = 0;
	// Floats per element in the stream's data.
	int32 m_nStride = 0;
	int32 m_nComponents = 0;
};

struct PolygonMeshFullLayout_t
{
	CUtlVector<PolygonMeshFullLayoutEntry_t> m_Entries;
	int32 m_nFloatCount = 0;
};

// Counters of a build: the largest face and the totals of the shared buffers.
struct PolygonMeshBuildCounts_t
{
	int32 m_nMaxCorners = 0;
	int32 m_nMaxBoundaryVertices = 0;
	int32 m_nMaxFaceVertices = 0;
	int32 m_nMaxFaceIndices = 0;
	int32 m_nAuxVertexCount = 0;
	int32 m_nWireframeIndexCount = 0;
	int32 m_nSubdivWireframeIndexCount = 0;
	int32 m_nTriangleIndexCount = 0;
};

// Elements of one face as CPolygonMeshRenderData::CountFaceElements counts them.
struct PolygonMeshFaceElementCounts_t
{
	int32 m_nVertices = 0;
	int32 m_nTriangleIndices = 0;
	int32 m_nWireframeIndices = 0;
	int32 m_nSubdivWireframeIndices = 0;
	int32 m_nCorners = 0;
	int32 m_nBoundaryVertices = 0;
};

// The streams of one table in use whose vertex-buffer index is bufferIndex (types 0 to 4, slots 0 to 5), skipping a
// stream whose name and semantic index one already taken has; appended to the descriptions with their stream ids.
// runningOffset is the float offset of the next description and advances.
void CollectMeshStreamDescs(const CPolygonMeshComponentData& table, int bufferIndex, int32 tableKind,
	CUtlVector<MeshAttribute_t>& descs, CUtlVector<int16>& streamIds, CUtlVector<int32>& streamTables,
	int& runningOffset);

class CPolygonMeshRenderData
{
public:
	// A level byte above this cannot be laid out on the 17 x 17 sample grids of subdivided patches.
	static constexpr int kMaxSubdivisionLevel = 5;
	// Floats both layouts of a group may take together, and a subdivided face's full record.
	static constexpr int kMaxGroupLayoutFloats = 240;
	static constexpr int kMaxSubdividedRecordFloats = 239;

	CPolygonMeshRenderData();
	~CPolygonMeshRenderData();
	CPolygonMeshRenderData(const CPolygonMeshRenderData&) = delete;
	CPolygonMeshRenderData& operator=(const CPolygonMeshRenderData&) = delete;

	// Builds or rebuilds what changed and returns the number of faces built (0 when refused: no mesh, or fewer
	// materials than the mesh has and not exactly 1). materials and flags have count entries; faces with face flag
	// bit 2 are drawn with overrideGroup (-1: none); subdivisionSetting -1 shows subdivided faces flat; failedFaces
	// receives the faces that could not be built.
	int Update(CPolygonMesh* mesh, const ResourceHandle_t* materials, const int32* flags, int count, int overrideGroup,
		int subdivisionSetting, CUtlVector<FaceHandle_t>* failedFaces);

	int BuildVertexAndIndexBuffers(CUtlVector<PolygonMeshMaterialGroup_t>& groups, Vector* mins, Vector* maxs,
		int overrideGroup, CUtlVector<FaceHandle_t>* failedFaces);
	// A vertex buffer of the faces' auxiliary vertices and an index buffer of their triangles (or wireframe), made
	// from the CPU copies; the caller owns both. False when count < 1, an output is already set, or nothing is left
	// of the faces (stale handles and faces outside the range table are skipped).
	bool BuildVertexAndIndexBuffersForFaces(const FaceHandle_t* faces, int count, bool wireframe,
		RenderBufferHandle_t* outVB, int* outVertexCount, RenderBufferHandle_t* outIB, int* outIndexCount);

	// A model of one render mesh with a draw call per drawable group (null without one); groupToDraw receives per
	// group its draw number or -1. The caller releases the model through the mesh system.
	ResourceHandle_t* CreateModel(ResourceHandle_t* out, const CPolygonMeshInstanceRenderData* instance,
		CUtlVector<int32>* groupToDraw) const;

	// Scene objects over the buffers (not owning them): null when a buffer is missing or a count is not positive.
	CSceneObject* CreateSceneObject(RenderBufferHandle_t vertexBuffer, int vertexCount, RenderBufferHandle_t indexBuffer,
		int indexCount, ResourceHandle_t material, const matrix3x4_t& transform, ISceneWorld* world, uint64 objectFlags,
		int primitiveType, int descKind) const;
	CSceneObject* CreateTriangleSceneObject(ResourceHandle_t material, const matrix3x4_t& transform, ISceneWorld* world,
		uint64 objectFlags, int descKind) const;
	CSceneObject* CreateWireframeSceneObject(ResourceHandle_t material, const matrix3x4_t& transform,
		ISceneWorld* world, uint64 objectFlags, bool subdivided, int descKind) const;

	void GetMaterialGroupFlags(int group, bool* noDraw, bool* blocksLight, bool* flagged) const;

	void ReleaseBuffers();
	void SetMaterialGroups(const ResourceHandle_t* materials, const int32* flags, int count);
	bool MaterialGroupsDiffer(const ResourceHandle_t* materials, const int32* flags, int count) const;
	void InitGroupVertexLayouts(PolygonMeshMaterialGroup_t* group);

	// Sorts the faces into the groups' face lists and sizes every buffer; false when no face was assigned, a group's
	// layouts take more than kMaxGroupLayoutFloats floats, a buffer's element count or byte size would pass 32 bits, or
	// the widest face's records would (then nothing is created and a warning names the buffer or the face's size).
	// Faces that cannot be built go to failedFaces.
	bool AssignFacesToMaterialGroups(const uint8* levels, CUtlVector<PolygonMeshMaterialGroup_t>& groups,
		int overrideGroup, PolygonMeshBuildCounts_t& counts, CUtlVector<FaceHandle_t>* failedFaces);
	// Fills the corner data indices of every face anew when the topology changed since they were taken.
	void CacheCornerDataIndices(const CPolygonMesh& mesh);
	// False for a free face slot, for a face whose level bytes (its own or across its edges) are above
	// kMaxSubdivisionLevel or whose corners disagree on its level, and for one whose counts pass 32 bits: such a face
	// cannot be built.
	// corners: the face's corner count when the caller knows it (-1: counted here).
	bool CountFaceElements(const FaceHandle_t& face, const uint8* levels, PolygonMeshFaceElementCounts_t& out,
		int corners = -1) const;

	// The full vertex record of the mesh, with the float offsets of the position and texture-coordinate streams (-1
	// when absent).
	void BuildFullVertexLayout(PolygonMeshFullLayout_t& full, int* positionOffset, int* texcoordOffset) const;
	// Full-record float offsets of a layout's fields, field by field and component by component; false when a
	// field's stream is not in the record.
	static bool MapGroupLayout(const PolygonMeshGroupLayout_t& layout, const PolygonMeshFullLayout_t& full,
		CUtlVector<int32>& map);
	// The same for "position", "normal" and "tangent" of the auxiliary vertex: -1 for a float without a stream.
	bool MapNamedLayout(const PolygonMeshFullLayout_t& full, int32 map[10]) const;

	// Reading the result.
	CPolygonMesh* GetMesh() const { return m_pMesh; }
	int GetLastResult() const { return m_nLastResult; }
	const Vector& GetMins() const { return m_vMins; }
	const Vector& GetMaxs() const { return m_vMaxs; }
	int GetGroupCount() const { return m_Groups.Count(); }
	const PolygonMeshMaterialGroup_t& GetGroup(int group) const { return m_Groups[group]; }
	int GetAuxVertexCount() const { return m_nAuxVertexCount; }
	int GetWireframeIndexCount() const { return m_nWireframeIndexCount; }
	int GetSubdivWireframeIndexCount() const { return m_nSubdivWireframeIndexCount; }
	int GetTriangleIndexCount() const { return m_nTriangleIndexCount; }
	RenderBufferHandle_t GetAuxVertexBuffer() const { return m_hAuxVertexBuffer; }
	RenderBufferHandle_t GetWireframeIndexBuffer() const { return m_hWireframeIndexBuffer; }
	RenderBufferHandle_t GetSubdivWireframeIndexBuffer() const { return m_hSubdivWireframeIndexBuffer; }
	RenderBufferHandle_t GetTriangleIndexBuffer() const { return m_hTriangleIndexBuffer; }
	const CUtlVector<PolygonMeshAuxVertex_t>& GetAuxVertices() const { return m_AuxVertices; }
	const CUtlVector<int32>& GetWireframeIndices() const { return m_WireframeIndices; }
	const CUtlVector<int32>& GetTriangleIndices() const { return m_TriangleIndices; }
	const CUtlVector<PolygonMeshFaceRange_t>& GetFaceVertexRanges() const { return m_FaceVertexRanges; }
	const CUtlVector<PolygonMeshFaceRange_t>& GetFaceWireframeRanges() const { return m_FaceWireframeRanges; }
	const CUtlVector<PolygonMeshFaceRange_t>& GetFaceTriangleRanges() const { return m_FaceTriangleRanges; }
	// Whether subdivided faces are shown subdivided in the current build.
	bool IsSubdivisionDisplayOn() const;

private:
	friend class CPolygonMeshBuildPass;
	void DestroyMaterialGroup(PolygonMeshMaterialGroup_t& group);

	CPolygonMesh* m_pMesh = nullptr;
	int32 m_nTopologySerial = 0;
	int32 m_nChangeSerial = 0;
	int32 m_nLastResult = 0;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	CUtlVector<PolygonMeshMaterialGroup_t> m_Groups;
	int32 m_nSubdivisionSetting = -1;
	int32 m_nAuxVertexCount = 0;
	int32 m_nWireframeIndexCount = 0;
	int32 m_nSubdivWireframeIndexCount = 0;
	int32 m_nTriangleIndexCount = 0;
	RenderBufferHandle_t m_hAuxVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hWireframeIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hSubdivWireframeIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hTriangleIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	CUtlVector<PolygonMeshAuxVertex_t> m_AuxVertices;
	CUtlVector<PolygonMeshFaceRange_t> m_FaceVertexRanges;
	CUtlVector<int32> m_WireframeIndices;
	CUtlVector<PolygonMeshFaceRange_t> m_FaceWireframeRanges;
	CUtlVector<int32> m_TriangleIndices;
	CUtlVector<PolygonMeshFaceRange_t> m_FaceTriangleRanges;
	// What a build keeps for the next while the mesh's topology stays as it was: the corners of every face by
	// face-table index, and the origin number of every corner element with the level bytes it was numbered from.
	struct BuildCacheKey_t
	{
		const CPolygonMesh* m_pMesh = nullptr;
		uint64 m_nTopology = 0;
		uint64 m_nData = 0;
		int32 m_nCount = -1;
		bool operator==(const BuildCacheKey_t&) const = default;
	};
	CUtlVector<int32> m_FaceCorners;
	BuildCacheKey_t m_FaceCornersKey;
	CUtlVector<int32> m_OriginBases;
	BuildCacheKey_t m_OriginBasesKey;
	CUtlVector<uint8> m_OriginLevels;
	// The vertex and corner data index of every corner of every face, in walk order, from m_FaceCornerStarts.
	CUtlVector<int32> m_CornerDataIndices;
	CUtlVector<int32> m_FaceCornerStarts;
	BuildCacheKey_t m_CornerDataKey;
	// Memory a group's index and vertex buffers are filled in before their upload.
	CUtlVector<uint8> m_UploadScratch[3];
	mutable CThreadMutex m_Mutex;
};
