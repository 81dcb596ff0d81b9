// The deformer as an edit scope: entering lets the user edit its contents, and only inside may the deformation be
// switched off to edit the undeformed shapes; leaving always switches it back on.
#include <mapdoclib/transform/mapdeformer.h>

#include <plinth0/utlstring.h>

#include <cstdio>

void CMapDeformer::ActivateScope()
{
	if (m_bEditScopeActive)
		return;
	m_bEditScopeActive = true;
	RefreshHelpers();
	MarkRenderDirty(1);
}

void CMapDeformer::DeactivateScope()
{
	if (!m_bEditScopeActive)
		return;
	if (!m_bDeformationEnabled)
	{
		m_bDeformationEnabled = true;
		OnDeformationSwitched();
	}
	m_bEditScopeActive = false;
	RefreshHelpers();
	MarkRenderDirty(1);
}

const char* CMapDeformer::GetScopeIconPath() const
{
	return "game:tools/images/dravik/tool_deform_activated.png";
}

void CMapDeformer::FormatScopeDisplayName(bool withId, CUtlString* out) const
{
	if (!out)
		return;
	if (withId)
		out->Format("Deformer %i", GetNodeID());
	else
		*out = "Deformer";
}

bool CMapDeformer::Contains(CMapNode* node, int mode)
{
	if (!node)
		return false;
	if (mode == 1)
		return node != this && node->IsDescendantOf(this);
	if (mode != 0)
		return false;
	// Directly in the scope unless another scope (an instance, a prefab) lies between the node and the deformer.
	for (CMapNode* current = node; current; current = current->GetParent())
	{
		if (current == this)
			return true;
		if (current->GetEditScope() || current->IsWorld() || !current->GetParent())
			return false;
	}
	return false;
}

void CMapDeformer::SuspendScopeEffect(bool* wasEnabled)
{
	if (wasEnabled)
		*wasEnabled = m_bDeformationEnabled;
	if (m_bEditScopeActive && m_bDeformationEnabled)
	{
		m_bDeformationEnabled = false;
		OnDeformationSwitched();
	}
	EnsureBoundsUpToDate(0);
}

void CMapDeformer::SetScopeEffectEnabled(bool enable)
{
	if (enable == m_bDeformationEnabled)
		return;
	// The deformation can be switched off only inside the scope.
	if (!m_bEditScopeActive && !enable)
		return;
	m_bDeformationEnabled = enable;
	OnDeformationSwitched();
}

void CMapDeformer::OnDeformationSwitched()
{
	OnDeformationStateChanged();
	// The box helper shows while the deformation is off.
	RefreshHelpers();
	MarkRenderDirty(1);
	UpdateDependentDeformers(this);
	EventSelectionInfoChange_t event;
	event.m_pNode = this;
	DispatchNodeEvent(event);
}
