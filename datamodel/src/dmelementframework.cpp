#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

#include <plinth0/logging.h>

#include <cstring>

namespace
{
CDmElementFramework s_ElementFramework;
}

CDmElementFramework* g_pDmElementFramework = &s_ElementFramework;

CDmElementFramework::CDmElementFramework()
{
	m_ChangedElements.EnsureCapacity(256);
}

CDmElementFramework::~CDmElementFramework()
{
	m_DependencyGraph.Cleanup();
	if (g_pDmElementFramework == this)
		g_pDmElementFramework = nullptr;
}

void* CDmElementFramework::QueryInterface(const char* interfaceName)
{
	return (interfaceName && std::strcmp(interfaceName, VDMELEMENTFRAMEWORK_VERSION) == 0) ? this : nullptr;
}

bool CDmElementFramework::IsAttributeWriteAllowed(uint32 attributeFlags) const
{
	switch (m_nPhase)
	{
	case DM_PHASE_EDITING:
	case DM_PHASE_CLEANUP:
	case DM_PHASE_RESOLVE:
		return true;
	case DM_PHASE_OPERATE:
		return (attributeFlags & 0x800) == 0;
	default:
		return false;
	}
}

void CDmElementFramework::RemoveListener(IDmElementFrameworkListener* pListener)
{
	const int i = m_Listeners.Find(pListener);
	if (i >= 0)
		m_Listeners.Remove(i);
}

void CDmElementFramework::ForgetSettled()
{
	m_nSettled = 0;
	m_bSettledDisturbed = false;
	m_pSettledModel = nullptr;
	m_SettledHandles.Purge();
}

void CDmElementFramework::RemoveCleanElements()
{
	// Every read ends here. From the back, an entry that goes takes the last one's place, as FastRemove does; the
	// walk keeps the list in a local pointer and count, and shortens the vector once. Entries settled by the last
	// sweep that no element has left since all stay, so the walk stops at them: every entry that goes lies after
	// them, and the walk over the rest moves the same entries to the same places as one over the whole list.
	const int count = m_ChangedElements.Count();
	const CDataModel* pModel = g_pDataModel;
	if (!pModel)
	{
		m_ChangedElements.RemoveAll();
		ForgetSettled();
		return;
	}
	const bool bWhole = m_bSettledDisturbed || m_pSettledModel != pModel || m_nSettled > count;
	const int first = bWhole ? 0 : m_nSettled;
	DmElementHandle_t* p = m_ChangedElements.Base();
	int kept = count;
	for (int i = count - 1; i >= first; --i)
	{
		const CDmElement* pElement = pModel->GetElement(p[i]);
		if (!pElement || !pElement->IsChanged())
			p[i] = p[--kept];
	}
	m_ChangedElements.RemoveMultipleFromTail(count - kept);
	if (bWhole)
		m_SettledHandles.Purge();
	m_SettledHandles.Reserve(kept - first);
	for (int i = first; i < kept; ++i)
		m_SettledHandles.Insert(p[i]);
	m_nSettled = kept;
	m_bSettledDisturbed = false;
	m_pSettledModel = pModel;
}

void CDmElementFramework::ProcessChangedElements()
{
	int count = m_ChangedElements.Count();
	for (int i = 0; i < count; ++i)
	{
		if (CDmElement* pElement = g_pDataModel->GetElement(m_ChangedElements[i]))
		{
			pElement->OnEvaluated();
			pElement->ClearChanged();
		}
	}
	m_ChangedElements.RemoveAll();
	ForgetSettled();
	count = m_CallbackElements.Count();
	for (int i = 0; i < count; ++i)
		if (CDmElement* pElement = g_pDataModel->GetElement(m_CallbackElements[i]))
			pElement->DispatchChangeCallbacks();
	m_CallbackElements.RemoveAll();
	for (int i = 0; i < m_Listeners.Count(); ++i)
		m_Listeners[i]->OnChangesResolved();
	count = m_PropagatedElements.Count();
	for (int i = 0; i < count; ++i)
		if (CDmElement* pElement = g_pDataModel->GetElement(m_PropagatedElements[i]))
			pElement->ClearPropagationMarks();
	m_PropagatedElements.RemoveAll();
}

void CDmElementFramework::FlushChanges()
{
	if (m_nPhase == DM_PHASE_EDITING)
	{
		m_nPhase = DM_PHASE_CLEANUP;
		g_pDataModel->RunPendingOrphanCheck();
		m_nPhase = DM_PHASE_RESOLVE;
		ProcessChangedElements();
	}
	m_nPhase = DM_PHASE_EDITING;
}

void CDmElementFramework::Operate()
{
	if (m_nPhase == DM_PHASE_EDITING)
	{
		m_nPhase = DM_PHASE_CLEANUP;
		g_pDataModel->RunPendingOrphanCheck();
		m_nPhase = DM_PHASE_RESOLVE;
		ProcessChangedElements();
	}
	m_nPhase = DM_PHASE_SORT;
	if (m_DependencyGraph.CullAndSortOperators())
		Warning("Operator cycle found during dependency graph traversal!\n");
	m_nPhase = DM_PHASE_OPERATE;
	const CUtlVector<IDmeOperator*>& sorted = m_DependencyGraph.GetSortedOperators();
	const int count = sorted.Count();
	for (int i = 0; i < count; ++i)
		sorted[i]->Operate();
	m_nPhase = DM_PHASE_OPERATE_RESOLVE;
	ProcessChangedElements();
	g_pDataModel->OnEndOperate();
	m_nPhase = DM_PHASE_OPERATED;
}
