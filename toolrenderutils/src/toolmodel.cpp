// Model access and the tool model instance.
#include <toolrenderutils/toolmodel.h>

#include <mathlib/angles.h>
#include <mathlib/matrix3x4.h>
#include <toolrenderutils/hittestable.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/toolrendercontext.h>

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

// --- The helpers' state of a model instance ---------------------------------------------------------------------

uint64 CBaseToolsModelInstance::GetSceneFlags(const CToolRenderContext* context) const
{
	uint64 flags = IsModelReady() ? 0x1 : 0;
	if (context && context->IsOrthographicView())
		flags |= 0x2;
	return flags;
}

const ModelDrawCall_t* CBaseToolsModelInstance::GetDrawCall(int32 mesh, int32 drawCall) const
{
	const CModel* model = GetModel();
	return model ? model->GetDrawCall(mesh, drawCall) : nullptr;
}

void CBaseToolsModelInstance::GetBounds(Vector& mins, Vector& maxs) const
{
	mins = maxs = Vector{};
	if (const CModel* model = GetModel())
		model->GetBounds(mins, maxs);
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
	const CModel* model = GetModel();
	if (!model)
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
	model->GetBounds(mins, maxs);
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
	if (!name)
		return;
	GraphParameter_t* found = nullptr;
	for (GraphParameter_t& p : m_GraphParameters)
	{
		if (!strcasecmp(p.m_Name.Get(), name))
			found = &p;
	}
	if (!found)
	{
		found = &m_GraphParameters[m_GraphParameters.AddToTail()];
		found->m_Name = name;
	}
	found->m_Values.RemoveAll();
	for (const CUtlString& v : values)
		found->m_Values.AddToTail(v);
}
