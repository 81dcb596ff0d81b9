// The operator base: dirty state, name, sort key, and the gathering of the operators an operator or an element
// depends on.
#include <movieobjects/dmeoperator.h>

#include "dmegathering.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>

DEFINE_DME_ELEMENT_CLASS(CDmeOperator)

void DmeReleaseMemberAttributes(CDmElement* pElement)
{
	const bool bUndo = g_pDataModel->IsUndoEnabled();
	if (bUndo)
		g_pDataModel->SetUndoEnabled(false);
	pElement->RemoveAllAttributes();
	if (bUndo)
		g_pDataModel->SetUndoEnabled(true);
}

void CDmeOperator::OnConstruction()
{
	m_nSortKey = -1;
}

bool CDmeOperator::IsDirty()
{
	return IsOperatorDirty();
}

void CDmeOperator::ClearDirty()
{
	ClearOperatorDirty();
}

const char* CDmeOperator::GetOperatorName() const
{
	return GetName();
}

CDmeOperator* CDmeOperator::FromElement(CDmElement* pElement)
{
	return dynamic_cast<CDmeOperator*>(pElement);
}

void CDmeOperator::GatherInputOperators(CUtlVector<CDmeOperator*>& operators)
{
	DmeGatherInputOperators(this, operators);
}

void GatherOperatorsForElement(CDmElement* pElement, CUtlVector<CDmeOperator*>& operators)
{
	DmeGatherElementOperators(pElement, operators);
}

// "DmeOperator" is abstract: its factory creates nothing, but installation gives the class its type symbol and
// hangs the operator classes below it.
namespace
{
class CDmeOperatorFactory final : public CDmElementFactoryInternal
{
public:
	CDmElement* Create(DmElementHandle_t, const char*, const char*, DmFileHandle_t, const DmElementId_t&) override
	{
		return nullptr;
	}
	void SetTypeSymbol(CUtlSymbolLarge symbol) override { CDmeOperator::SetTypeSymbol(symbol); }
	bool IsAbstract() const override { return true; }
	CUtlSymbolLarge GetTypeSymbol() const override { return CDmeOperator::GetStaticTypeSymbol(); }
	CUtlSymbolLarge GetBaseTypeSymbol() const override { return CDmElement::GetStaticTypeSymbol(); }
};
CDmeOperatorFactory g_DmeOperator_Factory;
CDmElementFactoryHelper g_DmeOperator_Helper("DmeOperator", &g_DmeOperator_Factory, 1);
} // namespace
