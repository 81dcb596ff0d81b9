// The operator base: dirty state, name, sort key, and the gathering of the operators an operator or an element
// depends on.
#include <movieobjects/dmeoperator.h>

#include "dmegatheredoperators.h"
#include "dmereferrers.h"

#include <datamodel/dmelementfactory.h>

#include <memory>
#include <unordered_set>
#include <vector>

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

namespace
{
// One operator whose feeders are being gathered: the operators that may feed it, in the order met, and how many of
// them the walk has taken.
struct GatherFrame_t
{
	CDmeOperator* m_pOperator = nullptr;
	std::unordered_set<const CDmAttribute*> m_Inputs;
	CUtlVector<CDmeOperator*> m_Candidates;
	int m_nNext = 0;
};

// The operators that own an input attribute of the operator, then those that refer to an element holding one
// (directly or through an element of theirs, such as an attribute reference); each once.
std::unique_ptr<GatherFrame_t> BeginGathering(CDmeOperator* pOperator)
{
	auto pFrame = std::make_unique<GatherFrame_t>();
	pFrame->m_pOperator = pOperator;
	CUtlVector<CDmAttribute*> inputs;
	pOperator->GetInputAttributes(inputs);
	pFrame->m_Inputs.insert(inputs.begin(), inputs.end());

	std::unordered_set<const CDmeOperator*> candidateSet;
	std::unordered_set<const CDmElement*> examined;
	for (CDmAttribute* pInput : inputs)
	{
		CDmElement* pOwner = pInput->GetOwner();
		if (!pOwner)
			continue;
		CDmeOperator* pOwnerOperator = CDmeOperator::FromElement(pOwner);
		if (pOwnerOperator && pOwnerOperator != pOperator)
		{
			pFrame->m_Candidates.AddToTail(pOwnerOperator);
			candidateSet.insert(pOwnerOperator);
			continue;
		}
		if (!examined.insert(pOwner).second)
			continue;
		ForEachReferrer(pOwner, [&](CDmAttribute* pRef) {
			CDmElement* pReferrer = pRef->GetOwner();
			CDmeOperator* pCandidate = CDmeOperator::FromElement(pReferrer);
			if (!pCandidate)
				pCandidate = FirstReferringOperator(pReferrer);
			if (pCandidate && candidateSet.insert(pCandidate).second)
				pFrame->m_Candidates.AddToTail(pCandidate);
			return true;
		});
	}
	return pFrame;
}

bool WritesAnyOf(CDmeOperator* pCandidate, const std::unordered_set<const CDmAttribute*>& inputs)
{
	CUtlVector<CDmAttribute*> outputs;
	pCandidate->GetOutputAttributes(outputs);
	for (CDmAttribute* pOutput : outputs)
	{
		if (inputs.count(pOutput))
			return true;
	}
	return false;
}
} // namespace

// Depth first, each feeder after the operators feeding it, by a stack of frames instead of a call per operator:
// a chain of channels feeding each other is as deep as the mod makes it. Operators with a gathering of their own
// (the constraints, which gather their targets first) are called through it, and come back here for their inputs.
void CDmeOperator::GatherInputOperators(CUtlVector<CDmeOperator*>& operators)
{
	std::unordered_set<const CDmeOperator*>& inProgress = GatheringInProgress();
	if (!inProgress.insert(this).second)
		return;
	CGatheredOperatorsScope gathered(operators);

	std::vector<std::unique_ptr<GatherFrame_t>> stack;
	stack.push_back(BeginGathering(this));
	while (!stack.empty())
	{
		GatherFrame_t& frame = *stack.back();
		if (frame.m_nNext == frame.m_Candidates.Count())
		{
			CDmeOperator* pDone = frame.m_pOperator;
			stack.pop_back();
			inProgress.erase(pDone);
			if (!stack.empty() && !gathered.Has(pDone))
				operators.AddToTail(pDone);
			continue;
		}
		CDmeOperator* pCandidate = frame.m_Candidates[frame.m_nNext++];
		// One whose gathering is under way further out is appended there, after what feeds it.
		if (gathered.Has(pCandidate) || inProgress.count(pCandidate) || !WritesAnyOf(pCandidate, frame.m_Inputs))
			continue;
		if (pCandidate->GathersInputsItself())
		{
			pCandidate->GatherInputOperators(operators);
			if (!gathered.Has(pCandidate))
				operators.AddToTail(pCandidate);
			continue;
		}
		inProgress.insert(pCandidate);
		stack.push_back(BeginGathering(pCandidate));
	}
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
