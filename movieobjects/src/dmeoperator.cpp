// The operator base: dirty state, name, sort key, and the gathering of the operators an operator or an element
// depends on.
#include <movieobjects/dmeoperator.h>

#include "dmegatheredoperators.h"
#include "dmereferrers.h"

#include <datamodel/dmelementfactory.h>

#include <unordered_set>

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

namespace
{
// Operators whose gathering is under way. Gathering runs on the framework's thread only.
std::unordered_set<const CDmeOperator*>& GatheringInProgress()
{
	static std::unordered_set<const CDmeOperator*> s_InProgress;
	return s_InProgress;
}

// The first operator among the owners of the attributes referring to the element.
CDmeOperator* FirstReferringOperator(CDmElement* pElement)
{
	CDmeOperator* pFound = nullptr;
	ForEachReferrer(pElement, [&](CDmAttribute* pAttr) {
		pFound = CDmeOperator::FromElement(pAttr->GetOwner());
		return pFound == nullptr;
	});
	return pFound;
}
} // namespace

void CDmeOperator::GatherInputOperators(CUtlVector<CDmeOperator*>& operators)
{
	std::unordered_set<const CDmeOperator*>& inProgress = GatheringInProgress();
	if (!inProgress.insert(this).second)
		return;
	CGatheredOperatorsScope gathered(operators);

	CUtlVector<CDmAttribute*> inputs;
	GetInputAttributes(inputs);
	const std::unordered_set<const CDmAttribute*> inputSet(inputs.begin(), inputs.end());

	// The candidates in the order found, and the set of them for the duplicate test of those found by referrer.
	CUtlVector<CDmeOperator*> candidates;
	std::unordered_set<const CDmeOperator*> candidateSet;
	std::unordered_set<const CDmElement*> examined;
	for (CDmAttribute* pInput : inputs)
	{
		CDmElement* pOwner = pInput->GetOwner();
		if (!pOwner)
			continue;
		CDmeOperator* pOwnerOperator = FromElement(pOwner);
		if (pOwnerOperator && pOwnerOperator != this)
		{
			candidates.AddToTail(pOwnerOperator);
			candidateSet.insert(pOwnerOperator);
			continue;
		}
		if (!examined.insert(pOwner).second)
			continue;
		ForEachReferrer(pOwner, [&](CDmAttribute* pRef) {
			CDmElement* pReferrer = pRef->GetOwner();
			CDmeOperator* pCandidate = FromElement(pReferrer);
			if (!pCandidate)
				pCandidate = FirstReferringOperator(pReferrer);
			if (pCandidate && candidateSet.insert(pCandidate).second)
				candidates.AddToTail(pCandidate);
			return true;
		});
	}

	for (CDmeOperator* pCandidate : candidates)
	{
		// One whose gathering is under way further out is appended there, after what feeds it.
		if (gathered.Has(pCandidate) || inProgress.count(pCandidate))
			continue;
		CUtlVector<CDmAttribute*> outputs;
		pCandidate->GetOutputAttributes(outputs);
		for (CDmAttribute* pOutput : outputs)
		{
			if (!inputSet.count(pOutput))
				continue;
			pCandidate->GatherInputOperators(operators);
			if (!gathered.Has(pCandidate))
				operators.AddToTail(pCandidate);
			break;
		}
	}

	inProgress.erase(this);
}

void GatherOperatorsForElement(CDmElement* pElement, CUtlVector<CDmeOperator*>& operators)
{
	CGatheredOperatorsScope gathered(operators);
	ForEachReferrer(pElement, [&](CDmAttribute* pRef) {
		CDmElement* pOwner = pRef->GetOwner();
		if (!pOwner || !g_pDataModel->GetElement(pOwner->GetHandle()))
			return true;
		CDmeOperator* pCandidate = CDmeOperator::FromElement(pOwner);
		if (!pCandidate && IsElementOfType(pOwner, "DmeAttributeReference"))
			pCandidate = FirstReferringOperator(pOwner);
		if (pCandidate && !gathered.Has(pCandidate))
		{
			pCandidate->GatherInputOperators(operators);
			if (!gathered.Has(pCandidate))
				operators.AddToTail(pCandidate);
		}
		return true;
	});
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
