// The connection operator.
#include <movieobjects/dmeconnectionoperator.h>

#include <movieobjects/dmeattributereference.h>

#include "dmereferrers.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>

IMPLEMENT_ELEMENT_FACTORY_LIST(DmeConnectionOperator, CDmeConnectionOperator, CDmeOperator, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeConnectionOperator)

CDmeConnectionOperator::~CDmeConnectionOperator()
{
	DmeReleaseMemberAttributes(this);
}

void CDmeConnectionOperator::OnConstruction()
{
	CDmeOperator::OnConstruction();
	m_pInput = AddMemberAttribute(this, "input", AT_ELEMENT, &m_hInput, FATTRIB_MUSTCOPY, "DmeAttributeReference");
	m_pOutputs = AddMemberAttribute(this, "outputs", AT_ELEMENT_ARRAY, &m_Outputs, 0, "DmeAttributeReference");
	if (m_pInput && !g_pDataModel->IsUnserializing())
		m_pInput->SetValue(g_pDataModel->CreateElement("DmeAttributeReference", nullptr, GetFileId()));
}

void CDmeConnectionOperator::OnDestruction()
{
	const DmElementHandle_t hInput = m_hInput;
	CUtlVector<DmElementHandle_t> outputs(m_Outputs);
	CDmArrayRef<DmElementHandle_t>(m_pOutputs).RemoveAll();
	if (g_pDataModel->GetElement(hInput))
		g_pDataModel->DestroyElement(hInput);
	for (DmElementHandle_t hOutput : outputs)
		if (g_pDataModel->GetElement<CDmeAttributeReference>(hOutput))
			g_pDataModel->DestroyElement(hOutput);
}

CDmeAttributeReference* CDmeConnectionOperator::GetInput() const
{
	return g_pDataModel->GetElement<CDmeAttributeReference>(m_hInput);
}

CDmeAttributeReference* CDmeConnectionOperator::GetOutput(int index) const
{
	if (index < 0 || index >= m_Outputs.Count())
		return nullptr;
	return g_pDataModel->GetElement<CDmeAttributeReference>(m_Outputs[index]);
}

void CDmeConnectionOperator::SetInput(CDmElement* pElement, const char* attributeName, int index)
{
	if (CDmeAttributeReference* pInput = GetInput())
		pInput->SetAttribute(pElement, attributeName, index);
}

void CDmeConnectionOperator::AddOutput(CDmElement* pElement, const char* attributeName, int index)
{
	CDmeAttributeReference* pOutput = g_pDataModel->GetElement<CDmeAttributeReference>(
		g_pDataModel->CreateElement("DmeAttributeReference", nullptr, GetFileId()));
	if (!pOutput)
		return;
	pOutput->SetAttribute(pElement, attributeName, index);
	CDmArrayRef<DmElementHandle_t>(m_pOutputs).AddToTail(pOutput->GetHandle());
}

bool CDmeConnectionOperator::IsDirty()
{
	if (CDmeOperator::IsDirty())
		return true;
	const CDmeAttributeReference* pInput = GetInput();
	const CDmAttribute* pAttr = pInput ? pInput->GetReferencedAttribute() : nullptr;
	return pAttr && pAttr->IsFlagSet(FATTRIB_DIRTY);
}

void CDmeConnectionOperator::Operate()
{
	const CDmeAttributeReference* pInput = GetInput();
	if (!pInput || !pInput->IsValid() || m_Outputs.Count() == 0)
		return;
	int typeId = AT_UNKNOWN;
	const void* pValue = pInput->GetValue(typeId);
	if (!pValue)
		return;
	for (int i = 0; i < m_Outputs.Count(); ++i)
		if (CDmeAttributeReference* pOutput = GetOutput(i))
			pOutput->SetValue(pValue, typeId);
}

void CDmeConnectionOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	const CDmeAttributeReference* pInput = GetInput();
	if (CDmAttribute* pAttr = pInput ? pInput->GetReferencedAttribute() : nullptr)
		attrs.AddToTail(pAttr);
}

void CDmeConnectionOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	for (int i = 0; i < m_Outputs.Count(); ++i)
	{
		const CDmeAttributeReference* pOutput = GetOutput(i);
		if (CDmAttribute* pAttr = pOutput ? pOutput->GetReferencedAttribute() : nullptr)
			attrs.AddToTail(pAttr);
	}
}
