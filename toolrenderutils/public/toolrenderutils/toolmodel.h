// Models as the tools see them without a GPU: access to loaded model data (toolrenderutils/modellib/model.h),
// material remap tables, per-instance override data (vertex buffers and remaps) and the tool-side model instance,
// which keeps what it is told so callers can be checked. Remaps and overrides name materials by their resource
// names; two materials are the same when their names are equal.
#pragma once

#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/toolservices.h>

class RenderParameterBlock;
class CToolRenderContext;
class CHitTestContext;
class IHitTestable;
struct matrix3x4_t;

// The draw call's material resource name, or null when the model is missing or (mesh, draw call) is out of range.
const char* GetDrawCallMaterial(const CModel* model, int32 mesh, int32 drawCall);
// The number of material groups of a model (0 without one).
int32 GetModelDataCount(const CModel* model);
// The loaded data of a model resource through the installed resource system; null while it is not loaded.
const CModel* GetLoadedModel(ToolResourceHandle_t handle);

// Two parallel lists of materials: "from" and "to".
class MaterialRemapTable
{
public:
	int32 Count() const { return m_From.Count(); }
	const char* GetFrom(int32 i) const { return m_From[i].Get() ? m_From[i].Get() : ""; }
	const char* GetTo(int32 i) const { return m_To[i].Get() ? m_To[i].Get() : ""; }
	void Add(const char* from, const char* to);
	void CopyFrom(const MaterialRemapTable& other);
	void RemoveAll();
	// The "to" entry at the first position of material in "from", else the material itself.
	const char* Remap(const char* material) const;

private:
	CUtlVector<CUtlString> m_From;
	CUtlVector<CUtlString> m_To;
};

// A request to build or replace the vertex buffer of (mesh, draw call, field name).
struct VertexBufferUpdateRequest_t
{
	CUtlString m_FieldName;
	CUtlString m_Material;
	int32 m_nMesh = 0;
	int32 m_nDrawCall = 0;
	int32 m_nValueCount = 0;
	int32 m_nStride = 0;
	const void* m_pValues = nullptr;
	// The change count of the stream data the buffer is built from; read back through GetStreamVersion.
	int32 m_nVersion = 0;
	// The buffer's field descriptions (semantic names).
	CUtlVector<CUtlString> m_FieldDescriptions;
};

// A vertex buffer held for one (mesh, draw call, field name): the bytes the device would upload.
struct OverrideVertexBuffer_t
{
	int32 m_nMesh = 0;
	int32 m_nDrawCall = 0;
	CUtlString m_FieldName;
	CUtlString m_Material;
	int32 m_nStride = 0;
	int32 m_nVersion = 0;
	CUtlVector<uint8> m_Bytes;
};

class CBaseToolsModelInstance;

// Per-instance vertex data override of a model.
class CModelOverrideData
{
public:
	explicit CModelOverrideData(const char* modelName) : m_ModelName(modelName ? modelName : "") {}

	const char* GetModelName() const { return m_ModelName.Get() ? m_ModelName.Get() : ""; }
	// Starts over for a model item: the model's name, no buffers, no remaps, no material group.
	void InitForModelItem(const CModel* model);
	// The material group whose replacements GetRemappedMaterial applies ("" for the model's own materials).
	void SetMaterialGroup(const char* group);
	const char* GetMaterialGroup() const { return m_MaterialGroup.Get() ? m_MaterialGroup.Get() : ""; }
	// The material drawn for a model material: the material group's replacement (looked up in model), then the remap
	// table; the material itself when neither names it.
	const char* GetRemappedMaterial(const CModel* model, const char* material) const;
	// The change count last applied to (mesh, draw call, stream name); false when no buffer was built for it.
	bool GetStreamVersion(int32 mesh, int32 drawCall, const char* fieldName, int32* version) const;
	// Every UpdateVertexBuffer call since construction or InitForModelItem (replacements included).
	int32 GetUpdateCount() const { return m_nUpdateCount; }
	// Builds or replaces the buffer of (mesh, draw call, field name).
	void UpdateVertexBuffer(const VertexBufferUpdateRequest_t& request, int32 mode);
	void RemoveVertexBuffer(int32 mesh, int32 drawCall, const char* fieldName);
	void ReleaseVertexBuffers() { m_Buffers.RemoveAll(); }
	const OverrideVertexBuffer_t* FindVertexBuffer(int32 mesh, int32 drawCall, const char* fieldName) const;
	const CUtlVector<OverrideVertexBuffer_t>& GetVertexBuffers() const { return m_Buffers; }
	MaterialRemapTable& GetRemapTable() { return m_Remaps; }
	const MaterialRemapTable& GetRemapTable() const { return m_Remaps; }
	// Hands the records to an instance: an entry of a later record is skipped where an earlier one covers it.
	static void ApplyToInstance(const CUtlVector<const CModelOverrideData*>& records, CBaseToolsModelInstance* instance);

private:
	CUtlString m_ModelName;
	CUtlString m_MaterialGroup;
	CUtlVector<OverrideVertexBuffer_t> m_Buffers;
	MaterialRemapTable m_Remaps;
	int32 m_nUpdateCount = 0;
};

// Body group choice.
struct ModelBodyGroupChoice_t
{
	CUtlString m_Name;
	int32 m_nChoice = 0;
};

// The tool-side model instance: the state the tools set, kept as it is given.
class CBaseToolsModelInstance
{
public:
	explicit CBaseToolsModelInstance(const CModelAccess* model, uint32 creationFlags);
	virtual ~CBaseToolsModelInstance() = default;
	CBaseToolsModelInstance(const CBaseToolsModelInstance&) = delete;
	CBaseToolsModelInstance& operator=(const CBaseToolsModelInstance&) = delete;

	// Initialisation after construction: the creation flags and an optional name for diagnostics.
	void Init(uint32 flags, const char* name);
	const char* GetDebugName() const { return m_DebugName.Get() ? m_DebugName.Get() : ""; }
	// Holds a counted reference to the model resource and takes its data (null while it is not loaded); the cached
	// local bounds follow the model.
	void SetModel(ToolResourceHandle_t model);
	ToolResourceHandle_t GetModelHandle() const { return m_hModel.Get(); }
	// The cached local bounds (the two corners stored when the model was set).
	void GetOriginAndAngles(Vector* mins, Vector* maxs) const;
	// Null when not loaded.
	const CModelAccess* GetModel() const { return m_pModel; }
	bool IsModelReady() const { return m_pModel != nullptr; }
	uint32 GetCreationFlags() const { return m_nCreationFlags; }

	// Flags are ORed in unless the instance is locked.
	void MarkChanged(uint32 flags)
	{
		if (!m_bLocked)
			m_nChangeMark |= flags;
	}
	uint32 GetChangeMark() const { return m_nChangeMark; }
	void ClearChangeMark() { m_nChangeMark = 0; }
	void SetLocked(bool locked) { m_bLocked = locked; }
	// Whether the instance takes part in physics as a simulated model.
	void SetPhysicsFlag(bool physics) { m_bPhysics = physics; }
	bool HasPhysicsFlag() const { return m_bPhysics; }

	void SetOrigin(const Vector& origin) { m_vOrigin = origin; }
	void SetAngles(const QAngle& angles) { m_Angles = angles; }
	void SetScale(const Vector& scale) { m_vScale = scale; }
	const Vector& GetOrigin() const { return m_vOrigin; }
	const QAngle& GetAngles() const { return m_Angles; }
	const Vector& GetScale() const { return m_vScale; }

	const ModelDrawCall_t* GetDrawCall(int32 mesh, int32 drawCall) const;
	// The model's bounds; a zero box without a model.
	void GetBounds(Vector& mins, Vector& maxs) const;
	// Tests the pick's ray against the model placed by matrix x the instance's placement and adds a hit for object
	// where the ray enters it. Models carry no triangles here, so the model's bounds stand for its surface; the
	// deformer is not used. True when it hit.
	bool HitTest(CHitTestContext* pick, IHitTestable* object, const matrix3x4_t& matrix, const void* deformer) const;
	// The ray (start, delta) against the model's bounds placed by matrix x the instance's placement: true with the
	// fraction of delta where it enters (0 when it starts inside).
	bool IntersectRay(const matrix3x4_t& matrix, const Vector& start, const Vector& delta, float* fraction) const;
	// Extra bounds of the current pose: none for a tool instance without animation.
	virtual bool GetExtraBounds(const float* /*matrix3x4*/, Vector* /*box1*/, Vector* /*box2*/, Vector* /*offset*/)
	{
		return false;
	}
	void RefreshAttachments() { ++m_nAttachmentRefreshes; }
	int32 GetAttachmentRefreshCount() const { return m_nAttachmentRefreshes; }

	void SetSkin(const char* skin) { m_Skin = skin ? skin : ""; }
	const char* GetSkin() const { return m_Skin.Get() ? m_Skin.Get() : ""; }
	// Non-zero when the body groups changed.
	int SetBodyGroups(const CUtlVector<ModelBodyGroupChoice_t>& groups);
	const CUtlVector<ModelBodyGroupChoice_t>& GetBodyGroups() const { return m_BodyGroups; }
	void SetTint(Color tint) { m_Tint = tint; }
	Color GetTint() const { return m_Tint; }
	// True when the state changed.
	bool SetModelState(const char* state);
	const char* GetModelState() const { return m_ModelState.Get() ? m_ModelState.Get() : ""; }
	void SetLOD(int lod) { m_nLOD = lod; }
	int GetLOD() const { return m_nLOD; }
	void SetSequence(const char* sequence) { m_Sequence = sequence ? sequence : ""; }
	const char* GetSequence() const { return m_Sequence.Get() ? m_Sequence.Get() : ""; }
	// True when the graph changed.
	bool SetAnimGraph(const char* graph);
	const char* GetAnimGraph() const { return m_AnimGraph.Get() ? m_AnimGraph.Get() : ""; }
	// Whether a live animation-graph instance runs (a model graph or one set on the instance).
	bool HasAnimGraphInstance() const { return m_bAnimGraphLive; }
	void SetAnimGraphInstanceLive(bool live) { m_bAnimGraphLive = live; }
	void SetAnimGraphParameter(const char* name, const char* value, int mode);
	// The enumeration values of a parameter of the live graph (tests and tools fill them).
	const CUtlVector<CUtlString>* GetAnimGraphParameterValues(const char* name) const;
	void SetAnimGraphParameterValues(const char* name, const CUtlVector<CUtlString>& values);
	int32 GetMaterialGroupIndex() const { return m_nMaterialGroup; }
	void SetMaterialGroupIndex(int32 index) { m_nMaterialGroup = index; }
	void SetRenderParameters(const RenderParameterBlock* block) { m_pRenderParameters = block; }
	const RenderParameterBlock* GetRenderParameters() const { return m_pRenderParameters; }
	// Records the draw (there is no GPU).
	virtual void Render(CToolRenderContext* context);
	// Draws with per-draw parameters: they are kept as the current ones, then the draw is recorded.
	void Render(CToolRenderContext* context, const RenderParameterBlock* parameters);
	// The scene flags a scene object drawing this instance gets in a context: 0x1 when a model is loaded, 0x2 in a
	// selection pass.
	uint64 GetSceneFlags(const CToolRenderContext* context) const;
	int32 GetRenderCount() const { return m_nRenderCount; }
	// The override buffers applied last.
	const CUtlVector<OverrideVertexBuffer_t>& GetAppliedVertexBuffers() const { return m_AppliedBuffers; }
	CUtlVector<OverrideVertexBuffer_t>& AppliedVertexBuffers() { return m_AppliedBuffers; }

private:
	const CModelAccess* m_pModel;
	uint32 m_nCreationFlags;
	CUtlString m_DebugName;
	CToolStrongHandle m_hModel;
	Vector m_vCachedMins{};
	Vector m_vCachedMaxs{};
	uint32 m_nChangeMark = 0;
	bool m_bLocked = false;
	bool m_bPhysics = false;
	Vector m_vOrigin{};
	QAngle m_Angles{};
	Vector m_vScale{1.0f, 1.0f, 1.0f};
	int32 m_nAttachmentRefreshes = 0;
	CUtlString m_Skin;
	CUtlVector<ModelBodyGroupChoice_t> m_BodyGroups;
	Color m_Tint{255, 255, 255, 255};
	CUtlString m_ModelState;
	int m_nLOD = 0;
	CUtlString m_Sequence;
	CUtlString m_AnimGraph;
	bool m_bAnimGraphLive = false;
	struct GraphParameter_t
	{
		CUtlString m_Name;
		CUtlString m_Value;
		int m_nMode = 0;
		CUtlVector<CUtlString> m_Values;
	};
	CUtlVector<GraphParameter_t> m_GraphParameters;
	int32 m_nMaterialGroup = 0;
	const RenderParameterBlock* m_pRenderParameters = nullptr;
	int32 m_nRenderCount = 0;
	CUtlVector<OverrideVertexBuffer_t> m_AppliedBuffers;
};
