// The scene objects that draw prebuilt buffers for the tool render context: one mesh draw (a mesh, a block of
// terrain, a line list), or the objects another library makes of its render data. The container owns its objects and
// gives them one shared block of render attributes (tint, scalars, integers by string token, with a state hash of the
// integers), a transform and a copy of the context's active lattice deformer.
#pragma once

#include <toolrenderutils/renderparameterblock.h>
#include <toolrenderutils/toolsceneobjectcontainer.h>

#include <keyvalues3/resourcehandle.h>
#include <mathlib/latticedeformer.h>
#include <mathlib/matrix3x4.h>
#include <mathlib/vector.h>
#include <plinth0/utlvector.h>
#include <plinth2/rendersystem.h>

class CSceneObject;
class CToolTagColorTable;
class CToolRenderContext;

// Attribute tokens of the shared block (the shaders keep the names; "RenderOrder" is the one this system knows).
constexpr uint32 MESH_CONTAINER_ATTR_BASE = 0xDFE11103u;
constexpr uint32 MESH_CONTAINER_ATTR_SWITCH = 0xBA10277Bu;
constexpr uint32 MESH_CONTAINER_ATTR_TINT_COLOR = 0xAC31368Bu;
constexpr uint32 MESH_CONTAINER_ATTR_TINT_SCALAR = 0x8C52B8A9u;
constexpr uint32 MESH_CONTAINER_ATTR_SWITCHED_SCALAR = 0xB6D7EF92u;
constexpr uint32 MESH_CONTAINER_ATTR_LINE_THICKNESS = 0x4D695039u;
// Per scene object.
constexpr uint32 MESH_CONTAINER_ATTR_TAG_COLOR = 0x996C7F1Eu;
// Bit of a scene object's second flag word set with its tag colour.
constexpr uint64 MESH_CONTAINER_TAG_COLOR_FLAG = uint64(1) << 32;

// A draw over prebuilt buffers.
struct MeshDrawDescription_t
{
	// Null: the context's current material choice.
	ResourceHandle_t m_hMaterial = nullptr;
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	// Extra draw data of the scene system's; this system makes none.
	const void* m_pExtraDrawData = nullptr;
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
};

struct MeshBufferDescription_t
{
	RenderBufferHandle_t m_hVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	int32 m_nVertexCount = 0;
	int32 m_nIndexCount = 0;
};

struct MeshBounds_t
{
	Vector m_vMins{0.0f, 0.0f, 0.0f};
	Vector m_vMaxs{0.0f, 0.0f, 0.0f};
};

class CMeshSceneObjectContainer final : public IToolSceneObjectContainer
{
public:
	// Takes every non-null object. Animatable: when the context has an active deformer, each object reads the
	// container's copy of it (placed under the context's render item).
	CMeshSceneObjectContainer(CToolRenderContext* context, CSceneObject* const* objects, int count,
		const matrix3x4_t* transform, bool animatable);

	// The container's objects answer no picks of their own.
	void HitTest(CHitTestContext*, bool) override {}
	// World = parent x the container's transform, for every object, with new bounds.
	void UpdateTransform(const matrix3x4_t& parent) override;
	void Release() override { delete this; }

	// Flags become bits | (flags & ~mask); the scene system hears of each object whose word changed.
	void SetObjectFlags(uint64 bits, uint64 mask);
	// The same on the second flag word, unheard.
	void SetObjectRenderFlags(uint64 bits, uint64 mask);
	void EnsureObjectExtraData();
	void SetTint(const uint8 rgba[4], float scalar, uint8 alpha);
	// value > 0 switches the scalar on with that value; otherwise off, the value kept.
	void SetSwitchedScalar(float value);
	// Squared fade distances of every object; a range of 0 or less, or a base of 1e10 or more, means no limit.
	void SetDistanceLimits(float start, float range);
	// Nothing for (FLT_MAX, FLT_MAX, FLT_MAX).
	void SetLightingOrigin(const Vector& point, bool keepOwn);
	void SetLineThickness(float thickness);
	// Stored without changing the state hash.
	void SetRenderOrder(int order);
	// A four-float value of the shared block by string token.
	void SetVectorAttribute(uint32 token, const RenderVectorValue_t& value) { m_RenderParameters.SetVector(token, value); }
	// Every object of one material gets that material's tag colour; nothing without an enabled table.
	void ApplyTagColors(CToolTagColorTable* table);

	// What the creators know of their objects: a mesh draw's material and local bounds.
	void SetMeshDrawObject(int index, ResourceHandle_t material, const Vector& mins, const Vector& maxs);
	// Buffers and a model the container owns from now on (destroyed and released with it).
	void SetOwnedBuffers(RenderBufferHandle_t vertexBuffer, RenderBufferHandle_t indexBuffer);
	void SetOwnedModel(ResourceHandle_t model) { m_hOwnedModel = model; }
	void SetParentParameters(const CRenderAttributeBlock* parent);
	// What every creator gives a new container: the context's line thickness and colour, the context's target list,
	// the tag colours and the inherited attribute block (none when null).
	void FinishForContext(CToolRenderContext* context, const CRenderAttributeBlock* parent);
	// 1 (the animatable descriptor) while the context has an active deformer, else 0.
	static int GetDescKind(const CToolRenderContext* context);
	// The object takes the layer token unless it has one already.
	static void TakeLayerToken(CSceneObject* object, uint32 token);

	int GetObjectCount() const { return m_Objects.Count(); }
	CSceneObject* GetObject(int index) const { return m_Objects[index]; }
	const CRenderAttributeBlock& GetRenderParameters() const { return m_RenderParameters; }
	// XOR over the integer attributes of the mix of (token << 32 | value).
	uint64 GetStateHash() const { return m_nStateHash; }
	const matrix3x4_t& GetTransform() const { return m_Transform; }
	bool HasDeformer() const { return m_bHasDeformer; }
	const CLatticeDeformer& GetDeformer() const { return m_Deformer; }
	RenderBufferHandle_t GetOwnedVertexBuffer() const { return m_hOwnedVertexBuffer; }
	RenderBufferHandle_t GetOwnedIndexBuffer() const { return m_hOwnedIndexBuffer; }
	ResourceHandle_t GetOwnedModel() const { return m_hOwnedModel; }

private:
	// Deletes the objects, the owned buffers and the model.
	~CMeshSceneObjectContainer();
	void SetHashedInt(uint32 token, int32 value);

	struct MeshDraw_t
	{
		bool m_bMeshDraw = false;
		ResourceHandle_t m_hMaterial = nullptr;
		Vector m_vMins{0.0f, 0.0f, 0.0f};
		Vector m_vMaxs{0.0f, 0.0f, 0.0f};
	};

	CUtlVector<CSceneObject*> m_Objects;
	CUtlVector<MeshDraw_t> m_MeshDraws;
	CRenderAttributeBlock m_RenderParameters;
	uint64 m_nStateHash = 0;
	RenderBufferHandle_t m_hOwnedVertexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	RenderBufferHandle_t m_hOwnedIndexBuffer = RENDER_BUFFER_HANDLE_INVALID;
	ResourceHandle_t m_hOwnedModel = nullptr;
	matrix3x4_t m_Transform;
	CLatticeDeformer m_Deformer;
	bool m_bHasDeformer = false;
};

// A container over one mesh draw; null when a count is not positive or the scene system makes no object. drawFlags
// are the scene system's draw-record flags, which this system does not reach (kept for the callers' sake).
CMeshSceneObjectContainer* CreateMeshSceneObjectContainer(CToolRenderContext* context, const matrix3x4_t* transform,
	const MeshDrawDescription_t* draw, uint64 objectFlags, int16 drawFlags);
// As CreateMeshSceneObjectContainer, drawing the buffers as lines (primitive 1) or triangles (5) whatever the
// context's render mode.
CMeshSceneObjectContainer* CreateMeshSceneObjectContainerForPrimitive(CToolRenderContext* context,
	const matrix3x4_t* transform, const MeshDrawDescription_t* draw, uint64 objectFlags, int primitive);
