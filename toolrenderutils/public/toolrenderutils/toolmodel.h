// Models as the tools see them without a GPU: access to loaded model data (toolrenderutils/modellib/model.h),
// material remap tables, per-instance override data (vertex buffers and remaps) and the tool model instance
// (toolrenderutils/toolmodelinstance/). Remaps and overrides name materials by their resource names; two materials
// are the same when their names are equal.
#pragma once

#include <mathlib/qangle.h>
#include <mathlib/vector.h>
#include <plinth0/color.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>
#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/overridevertexbuffer.h>
#include <toolrenderutils/toolmodelinstance/basetoolsmodelinstance.h>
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

