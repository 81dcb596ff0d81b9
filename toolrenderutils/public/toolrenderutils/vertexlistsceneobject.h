// Vertex-list scene objects: one growable array of tool vertices of one primitive kind, one material choice and one
// set of render states, bounded, picked by triangle per pick segment, and drawn with every visible list of equal
// state merged into as few draws of one dynamic vertex buffer as fit 65,535 bytes each.
#pragma once

#include <toolrenderutils/renderparameterblock.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>

#include <keyvalues3/resourcehandle.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendersystem.h>

class IHitTestable;
class ISceneWorld;

// The key of the render context's vertex-list cache, and what a vertex list is made from.
struct VertexListCreateParams_t
{
	int32 m_nPrimitiveType = 0; // 0 points, 1 lines, 5 triangles
	ISceneWorld* m_pSceneWorld = nullptr;
	ResourceHandle_t m_hMaterial = nullptr;
	int32 m_nLayerIndex = 0;
	const CRenderAttributeBlock* m_pRenderParams = nullptr;
	uint32 m_nLayerToken = 0;
	uint64 m_nSceneObjectFlags = 0;
	int32 m_nMaterialSortKey = 0;
	bool m_bSelectionProxy = false;
	float m_flLineThickness = 1.0f;
	RenderInputLayoutHandle_t m_hInputLayout = RENDER_INPUT_LAYOUT_INVALID;
	int32 m_nVertexStride = 0;
	int32 m_nPositionOffset = -1;
	int32 m_nNormalOffset = -1;
	int32 m_nTangentOffset = -1;
};

// The render context's handle on a vertex list; the list is itself the container its binding holds.
class IVertexListObject : public IToolSceneObjectContainer
{
public:
	// Appends count vertices of the list's stride (copied when vertices is not null).
	virtual void AddVertices(const void* vertices, int count) = 0;
	// Room for count vertices at the end; null when that is no byte.
	virtual void* AllocateVertices(int count) = 0;
	// Moves the vertices appended since the last call by the matrix: positions as points, normals as directions.
	virtual void TransformPendingVertices(const matrix3x4_t& transform) = 0;
	// Starts a pick segment at the current primitive count; a null owner ends tagging for what follows.
	virtual void SetPickTag(IHitTestable* owner, uint64 value, void* data) = 0;

protected:
	~IVertexListObject() = default;
};

// Makes a vertex list in the params' world: null when the scene system gives no object (or there is none). A
// primitive type other than 0, 1 and 5 ends the program ("Unsupported primitive type: %d\n").
IVertexListObject* CreateVertexList(const VertexListCreateParams_t& params);

// Bits of the flag words the vertex lists use.
constexpr uint64 VERTEX_LIST_FLAGS2_TOOL_LIST = uint64(1) << 30;

class CVertexListSceneObject final : public CSceneObject, public IVertexListObject
{
public:
	struct PickSegment_t
	{
		IHitTestable* m_pOwner = nullptr;
		void* m_pData = nullptr;
		uint64 m_nValue = 0;
		int32 m_nFirstPrimitive = 0;
	};

	CVertexListSceneObject() = default;
	~CVertexListSceneObject() override;
	// Lists are made and released in step on each pool thread during an update: their memory is kept per thread
	// for the next list instead of going through the heap.
	static void* operator new(std::size_t size);
	static void operator delete(void* memory, std::size_t size);

	// IToolSceneObjectContainer
	void HitTest(CHitTestContext* context, bool cullBackFaces) override;
	void UpdateTransform(const matrix3x4_t& transform) override;
	void Release() override;
	// IVertexListObject
	void AddVertices(const void* vertices, int count) override;
	void* AllocateVertices(int count) override;
	void TransformPendingVertices(const matrix3x4_t& transform) override;
	void SetPickTag(IHitTestable* owner, uint64 value, void* data) override;
	// CSceneObject: marks the bounds dirty and, unless the list is a selection proxy, hands fresh bounds to the
	// scene system.
	void UpdateBounds() override;

	// Brings the bounds up to date (object transform applied); false with no vertices (bounds all zero).
	bool ComputeBounds(Vector& mins, Vector& maxs);

	int32 GetPrimitiveType() const { return m_nPrimitiveType; }
	int32 GetVerticesPerPrimitive() const { return m_nVerticesPerPrimitive; }
	int32 GetVertexStride() const { return m_nVertexStride; }
	int32 GetVertexCount() const { return m_nVertexStride > 0 ? m_VertexBytes.Count() / m_nVertexStride : 0; }
	int32 GetPrimitiveCount() const { return m_nVerticesPerPrimitive > 0 ? GetVertexCount() / m_nVerticesPerPrimitive : 0; }
	const uint8* GetVertexBytes() const { return m_VertexBytes.Base(); }
	int32 GetTransformedVertexCount() const { return m_nTransformedVertices; }
	const CUtlVectorFixedGrowable<PickSegment_t, 6>& GetPickSegments() const { return m_Segments; }
	ResourceHandle_t GetMaterial() const { return m_hMaterial; }
	int32 GetLayerIndex() const { return m_nLayerIndex; }
	const CRenderAttributeBlock* GetSharedRenderParams() const { return m_pSharedParams; }
	const CRenderAttributeBlock& GetOwnRenderParams() const { return m_RenderParams; }
	RenderInputLayoutHandle_t GetInputLayout() const { return m_hInputLayout; }
	float GetLineThickness() const { return m_flLineThickness; }
	bool IsSelectionProxy() const { return m_bSelectionProxy != 0; }
	int32 GetMaterialSortKey() const { return m_nMaterialSortKey; }
	uint64 GetCreationFlags() const { return m_nSceneObjectFlags; }
	int32 GetNormalOffset() const { return m_nNormalOffset; }
	int32 GetPositionOffset() const { return m_nPositionOffset; }
	int32 GetTangentOffset() const { return m_nTangentOffset; }

	friend IVertexListObject* CreateVertexList(const VertexListCreateParams_t& params);
	friend class CVertexListSceneObjectDescriptor;

private:
	void NoteVerticesAdded();
	void* AppendVertexBytes(const void* vertices, int count);
	void SetMainFlags(uint64 flags);

	int32 m_nPrimitiveType = 0;
	ISceneWorld* m_pSceneWorld = nullptr;
	ResourceHandle_t m_hMaterial = nullptr;
	int32 m_nLayerIndex = 0;
	const CRenderAttributeBlock* m_pSharedParams = nullptr;
	uint32 m_nCreateLayerToken = 0;
	uint64 m_nSceneObjectFlags = 0;
	int32 m_nMaterialSortKey = 0;
	uint8 m_bSelectionProxy = 0;
	float m_flLineThickness = 1.0f;
	RenderInputLayoutHandle_t m_hInputLayout = RENDER_INPUT_LAYOUT_INVALID;
	int32 m_nVertexStride = 0;
	int32 m_nPositionOffset = -1;
	int32 m_nNormalOffset = -1;
	int32 m_nTangentOffset = -1;
	CRenderAttributeBlock m_RenderParams;
	int32 m_nVerticesPerPrimitive = 0;
	CUtlVectorFixedGrowable<PickSegment_t, 6> m_Segments;
	CUtlVector<uint8> m_VertexBytes;
	int32 m_nTransformedVertices = 0;
	uint8 m_bBoundsDirty = 1;
	Vector m_vBoundsMin{0.0f, 0.0f, 0.0f};
	Vector m_vBoundsMax{0.0f, 0.0f, 0.0f};
};

// The descriptor of vertex lists (one instance).
class CVertexListSceneObjectDescriptor final : public ISceneObjectDesc
{
public:
	static CVertexListSceneObjectDescriptor& Get();

	const char* GetName() const override { return "<unknown>"; }
	// The batched draw: see the file comment.
	void RenderObjects(IRenderContext* context, const SceneObjectDrawRecord_t* records, int count,
		const SceneViewData_t& view) override;
	void GenerateDrawRecord(CSceneObject* object, const SceneViewData_t& view,
		CUtlVector<SceneObjectDrawRecord_t>& drawList) override;
	void DeleteObject(CSceneObject* object) override;
	void UpdateBounds(CSceneObject* object) override;
	void CollectMaterials(CSceneObject* object, CUtlVector<ResourceHandle_t>& materials,
		CUtlVector<uint16>& indices) override;
	CSceneObject* CreateObject() override;

	// Most bytes of vertex data one merged draw carries.
	static constexpr int kMaxBatchBytes = 65535;
};

// The sort value of a draw record for a view: 1000 for a negative size factor, else the render target size times
// size and scale factors, clamped to 65535.
uint16 ComputeVertexListSortValue(const SceneViewData_t& view);
