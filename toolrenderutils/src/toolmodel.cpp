// Model access and the tool model instance.
#include <toolrenderutils/toolmodel.h>

#include <toolrenderutils/toolrendercontext.h>

#include <cstring>
#include <strings.h>

// --- Model access -------------------------------------------------------------------------------------------------

const char* GetDrawCallMaterial(const CModel* model, int32 mesh, int32 drawCall)
{
	return model ? model->GetDrawCallMaterial(mesh, drawCall) : nullptr;
}

// Counts the model's material groups, and a missing model counts as none.
int32 GetModelDataCount(const CModel* model)
{
	return model ? model->GetMaterialGroupCount() : 0;
}

// Answers null for a zero handle or when there is no resource system. The cast is unchecked, so
// the handle must be that of a model resource.
const CModel* GetLoadedModel(ToolResourceHandle_t handle)
{
	IToolResourceSystem* resources = GetToolResourceSystem();
	return resources && handle ? static_cast<const CModel*>(resources->GetData(handle)) : nullptr;
}

// --- The helpers' state of a model instance ---------------------------------------------------------------------

uint64 CBaseToolsModelInstance::GetSceneFlags(const CToolRenderContext* context) const
{
	// Bit 0x1 means the model is ready and 0x2 an orthographic view: a ready model in such a view
	// gives 0x3, and a null context leaves 0x2 clear.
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
	// Zeroed first, so that without a model the caller gets an empty box at the origin.
	mins = maxs = Vector{};
	if (const CModel* model = GetModel())
		model->GetBounds(mins, maxs);
}

// Returns 1 if the choices changed and 0 if they were the same already. The comparison goes by
// position, so the same choices in another order count as a change.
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
	// The choices become the pending group configuration's: its mesh-group mask decides which meshes are drawn,
	// bounded and ray traced.
	CUtlVector<BodyGroupChoice_t> choices;
	choices.EnsureCapacity(groups.Count());
	for (const ModelBodyGroupChoice_t& g : groups)
		choices.AddToTail(BodyGroupChoice_t{MakeGlobalSymbol(g.m_Name.Get()), g.m_nChoice});
	SetBodyGroupChoices(choices);
	return 1;
}

// Reports whether the state changed; null is stored and compared as the empty string.
bool CBaseToolsModelInstance::SetModelState(const char* state)
{
	if (!strcmp(m_ModelState.Get(), state ? state : ""))
		return false;
	m_ModelState = state ? state : "";
	return true;
}

// The name matches without regard to case. Null means an unknown parameter, a null name or one
// with no values, so callers never receive an empty list.
const CUtlVector<CUtlString>* CBaseToolsModelInstance::GetAnimGraphParameterValues(const char* name) const
{
	for (const GraphParameter_t& p : m_GraphParameters)
	{
		if (name && !strcasecmp(p.m_Name.Get(), name))
			return p.m_Values.Count() ? &p.m_Values : nullptr;
	}
	return nullptr;
}

// Replaces all values of the parameter, adding it on first use. The search ignores case as the
// getter does, so "Speed" and "speed" share one entry, which keeps the spelling it was first
// given.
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
