// Model access, material remap tables, per-instance override data and the tool model instance.
#include <toolrenderutils/toolmodel.h>

#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolrender.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

// --- Model access -------------------------------------------------------------------------------------------------

const char* GetDrawCallMaterial(const CModel* model, int32 mesh, int32 drawCall)
{
	return model ? model->GetDrawCallMaterial(mesh, drawCall) : nullptr;
}

int32 GetModelDataCount(const CModel* model)
{
	return model ? model->GetMaterialGroupCount() : 0;
}

const CModel* GetLoadedModel(ToolResourceHandle_t handle)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	return resources && handle ? static_cast<const CModel*>(resources->GetData(handle)) : nullptr;
}

// --- Material remaps ----------------------------------------------------------------------------------------------

void MaterialRemapTable::Add(const char* from, const char* to)
{
	m_From.AddToTail(CUtlString(from ? from : ""));
	m_To.AddToTail(CUtlString(to ? to : ""));
}

void MaterialRemapTable::CopyFrom(const MaterialRemapTable& other)
{
	if (&other == this)
		return;
	RemoveAll();
	for (int32 i = 0; i < other.Count(); ++i)
		Add(other.GetFrom(i), other.GetTo(i));
}

void MaterialRemapTable::RemoveAll()
{
	m_From.RemoveAll();
	m_To.RemoveAll();
}

const char* MaterialRemapTable::Remap(const char* material) const
{
	if (!material)
		return material;
	for (int32 i = 0; i < m_From.Count(); ++i)
	{
		if (!strcmp(m_From[i].Get(), material))
			return i < m_To.Count() ? m_To[i].Get() : material;
	}
	return material;
}

// --- Override data ------------------------------------------------------------------------------------------------

namespace
{
bool SameBuffer(const OverrideVertexBuffer_t& buffer, int32 mesh, int32 drawCall, const char* fieldName)
{
	return buffer.m_nMesh == mesh && buffer.m_nDrawCall == drawCall && !strcasecmp(buffer.m_FieldName.Get(), fieldName);
}
} // namespace

void CModelOverrideData::InitForModelItem(const CModel* model)
{
	m_ModelName = model ? model->GetName() : "";
	m_MaterialGroup = "";
	m_Buffers.RemoveAll();
	m_Remaps.RemoveAll();
	m_nUpdateCount = 0;
}

void CModelOverrideData::SetMaterialGroup(const char* group)
{
	m_MaterialGroup = group ? group : "";
}

const char* CModelOverrideData::GetRemappedMaterial(const CModel* model, const char* material) const
{
	if (!material)
		return material;
	const char* drawn = material;
	if (model && !m_MaterialGroup.IsEmpty())
	{
		for (int32 row = 0; row < model->GetMaterialGroupCount(); ++row)
		{
			if (strcasecmp(model->GetMaterialGroupName(row), m_MaterialGroup.Get()))
				continue;
			if (const char* replacement = model->GetMaterialGroupMaterial(row, material))
				drawn = replacement;
			break;
		}
	}
	return m_Remaps.Remap(drawn);
}

bool CModelOverrideData::GetStreamVersion(int32 mesh, int32 drawCall, const char* fieldName, int32* version) const
{
	const OverrideVertexBuffer_t* buffer = FindVertexBuffer(mesh, drawCall, fieldName);
	if (!buffer)
		return false;
	if (version)
		*version = buffer->m_nVersion;
	return true;
}

void CModelOverrideData::UpdateVertexBuffer(const VertexBufferUpdateRequest_t& request, int32 /*mode*/)
{
	++m_nUpdateCount;
	OverrideVertexBuffer_t* target = nullptr;
	for (OverrideVertexBuffer_t& buffer : m_Buffers)
	{
		if (SameBuffer(buffer, request.m_nMesh, request.m_nDrawCall, request.m_FieldName.Get()))
			target = &buffer;
	}
	if (!target)
	{
		target = &m_Buffers[m_Buffers.AddToTail()];
		target->m_nMesh = request.m_nMesh;
		target->m_nDrawCall = request.m_nDrawCall;
		target->m_FieldName = request.m_FieldName;
	}
	target->m_Material = request.m_Material;
	target->m_nStride = request.m_nStride;
	target->m_nVersion = request.m_nVersion;
	target->m_Bytes.RemoveAll();
	const int32 size = request.m_pValues && request.m_nValueCount > 0 ? request.m_nValueCount * request.m_nStride : 0;
	if (size > 0)
		target->m_Bytes.AddMultipleToTail(size, static_cast<const uint8*>(request.m_pValues));
}

void CModelOverrideData::RemoveVertexBuffer(int32 mesh, int32 drawCall, const char* fieldName)
{
	for (int32 i = m_Buffers.Count() - 1; i >= 0; --i)
	{
		if (SameBuffer(m_Buffers[i], mesh, drawCall, fieldName ? fieldName : ""))
			m_Buffers.Remove(i);
	}
}

const OverrideVertexBuffer_t* CModelOverrideData::FindVertexBuffer(int32 mesh, int32 drawCall,
	const char* fieldName) const
{
	for (const OverrideVertexBuffer_t& buffer : m_Buffers)
	{
		if (SameBuffer(buffer, mesh, drawCall, fieldName ? fieldName : ""))
			return &buffer;
	}
	return nullptr;
}

void CModelOverrideData::ApplyToInstance(const CUtlVector<const CModelOverrideData*>& records,
	CBaseToolsModelInstance* instance)
{
	if (!instance)
		return;
	CUtlVector<OverrideVertexBuffer_t>& applied = instance->AppliedVertexBuffers();
	applied.RemoveAll();
	for (const CModelOverrideData* record : records)
	{
		if (!record)
			continue;
		for (const OverrideVertexBuffer_t& buffer : record->m_Buffers)
		{
			bool covered = false;
			for (const OverrideVertexBuffer_t& earlier : applied)
				covered = covered || SameBuffer(earlier, buffer.m_nMesh, buffer.m_nDrawCall, buffer.m_FieldName.Get());
			if (!covered)
				applied.AddToTail(buffer);
		}
	}
}

// --- Model instance -----------------------------------------------------------------------------------------------

CBaseToolsModelInstance::CBaseToolsModelInstance(const CModelAccess* model, uint32 creationFlags)
	: m_pModel(model), m_nCreationFlags(creationFlags)
{
	m_AnimGraph = model ? model->GetAnimGraph() : "";
	m_bAnimGraphLive = model && model->HasAnimGraph();
	GetBounds(m_vCachedMins, m_vCachedMaxs);
}

void CBaseToolsModelInstance::Init(uint32 flags, const char* name)
{
	m_nCreationFlags = flags;
	m_DebugName = name ? name : "";
}

void CBaseToolsModelInstance::SetModel(ToolResourceHandle_t model)
{
	m_hModel.Set(model);
	m_pModel = GetLoadedModel(model);
	m_AnimGraph = m_pModel ? m_pModel->GetAnimGraph() : "";
	m_bAnimGraphLive = m_pModel && m_pModel->HasAnimGraph();
	GetBounds(m_vCachedMins, m_vCachedMaxs);
}

void CBaseToolsModelInstance::GetOriginAndAngles(Vector* mins, Vector* maxs) const
{
	if (mins)
		*mins = m_vCachedMins;
	if (maxs)
		*maxs = m_vCachedMaxs;
}

uint64 CBaseToolsModelInstance::GetSceneFlags(const CToolRenderContext* context) const
{
	uint64 flags = m_pModel ? 0x1 : 0;
	if (context && context->IsSelectionPass())
		flags |= 0x2;
	return flags;
}

void CBaseToolsModelInstance::Render(CToolRenderContext* context, const RenderParameterBlock* parameters)
{
	m_pRenderParameters = parameters;
	Render(context);
}

const ModelDrawCall_t* CBaseToolsModelInstance::GetDrawCall(int32 mesh, int32 drawCall) const
{
	return m_pModel ? m_pModel->GetDrawCall(mesh, drawCall) : nullptr;
}

void CBaseToolsModelInstance::GetBounds(Vector& mins, Vector& maxs) const
{
	mins = maxs = Vector{};
	if (m_pModel)
		m_pModel->GetBounds(mins, maxs);
}

bool CBaseToolsModelInstance::HitTest(CHitTestContext* pick, IHitTestable* object, const matrix3x4_t& matrix,
	const void* /*deformer*/) const
{
	if (!pick)
		return false;
	bool hit = false;
	for (const SweptRay& ray : pick->GetRays())
	{
		float fraction = 0.0f;
		if (!IntersectRay(matrix, ray.m_Start, ray.m_Delta, &fraction))
			continue;
		pick->AddHit(fraction, object, 0, ray.m_Start + ray.m_Delta * fraction, ray.m_Delta, 0, nullptr, 0);
		hit = true;
	}
	return hit;
}

bool CBaseToolsModelInstance::IntersectRay(const matrix3x4_t& matrix, const Vector& rayStart, const Vector& rayDelta,
	float* fraction) const
{
	if (!m_pModel)
		return false;
	// The ray in model space: the fraction along it is the same in both spaces.
	matrix3x4_t placement, scaled, toWorld, toModel;
	AnglesAndOriginToMatrix(m_Angles, m_vOrigin, placement);
	scaled = placement;
	ScaleMatrixAxes(m_vScale, scaled);
	ConcatMatrices3x4(matrix, scaled, toWorld);
	if (!InvertMatrix3x4General(toWorld, toModel))
		return false;
	const Vector start = Matrix3x4TransformPoint(toModel, rayStart);
	const Vector delta = Matrix3x4RotateVector(toModel, rayDelta);

	// Slabs of the model's bounds.
	Vector mins, maxs;
	m_pModel->GetBounds(mins, maxs);
	float enter = 0.0f, leave = 1.0f;
	for (int axis = 0; axis < 3; ++axis)
	{
		const float lo = mins[axis], hi = maxs[axis];
		if (delta[axis] == 0.0f)
		{
			if (start[axis] < lo || start[axis] > hi)
				return false;
			continue;
		}
		float t0 = (lo - start[axis]) / delta[axis];
		float t1 = (hi - start[axis]) / delta[axis];
		if (t0 > t1)
			std::swap(t0, t1);
		enter = std::max(enter, t0);
		leave = std::min(leave, t1);
		if (enter > leave)
			return false;
	}
	if (fraction)
		*fraction = enter;
	return true;
}

int CBaseToolsModelInstance::SetBodyGroups(const CUtlVector<ModelBodyGroupChoice_t>& groups)
{
	bool same = groups.Count() == m_BodyGroups.Count();
	for (int32 i = 0; same && i < groups.Count(); ++i)
		same = groups[i].m_nChoice == m_BodyGroups[i].m_nChoice && !strcmp(groups[i].m_Name.Get(), m_BodyGroups[i].m_Name.Get());
	if (same)
		return 0;
	m_BodyGroups.RemoveAll();
	for (const ModelBodyGroupChoice_t& g : groups)
		m_BodyGroups.AddToTail(g);
	return 1;
}

bool CBaseToolsModelInstance::SetModelState(const char* state)
{
	if (!strcmp(m_ModelState.Get(), state ? state : ""))
		return false;
	m_ModelState = state ? state : "";
	return true;
}

bool CBaseToolsModelInstance::SetAnimGraph(const char* graph)
{
	if (!strcmp(m_AnimGraph.Get(), graph ? graph : ""))
		return false;
	m_AnimGraph = graph ? graph : "";
	m_bAnimGraphLive = !m_AnimGraph.IsEmpty();
	return true;
}

void CBaseToolsModelInstance::SetAnimGraphParameter(const char* name, const char* value, int mode)
{
	if (!name)
		return;
	for (GraphParameter_t& p : m_GraphParameters)
	{
		if (!strcasecmp(p.m_Name.Get(), name))
		{
			p.m_Value = value ? value : "";
			p.m_nMode = mode;
			return;
		}
	}
	GraphParameter_t& p = m_GraphParameters[m_GraphParameters.AddToTail()];
	p.m_Name = name;
	p.m_Value = value ? value : "";
	p.m_nMode = mode;
}

const CUtlVector<CUtlString>* CBaseToolsModelInstance::GetAnimGraphParameterValues(const char* name) const
{
	for (const GraphParameter_t& p : m_GraphParameters)
	{
		if (name && !strcasecmp(p.m_Name.Get(), name))
			return p.m_Values.Count() ? &p.m_Values : nullptr;
	}
	return nullptr;
}

void CBaseToolsModelInstance::SetAnimGraphParameterValues(const char* name, const CUtlVector<CUtlString>& values)
{
	SetAnimGraphParameter(name, "", 0);
	for (GraphParameter_t& p : m_GraphParameters)
	{
		if (!strcasecmp(p.m_Name.Get(), name))
		{
			p.m_Values.RemoveAll();
			for (const CUtlString& v : values)
				p.m_Values.AddToTail(v);
		}
	}
}

void CBaseToolsModelInstance::Render(CToolRenderContext* /*context*/)
{
	++m_nRenderCount;
}
