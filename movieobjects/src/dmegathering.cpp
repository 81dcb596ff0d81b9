// The gathering walk. Each pending piece of work is a frame on one stack: a gathering of one operator (its own
// first part, then its feeders), the ancestors and own operators of one node, the operators referring to one
// element. A frame does one step at a time and pushes the frames a step needs, so the order is that of calls nested
// depth first, without the nesting.
#include "dmegathering.h"

#include <movieobjects/dmedag.h>
#include <movieobjects/dmeoperator.h>
#include <movieobjects/dmerigconstraintoperators.h>
#include <movieobjects/dmetransform.h>

#include "dmereferrers.h"

#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

namespace
{
class CGathering;

class CFrame
{
public:
	virtual ~CFrame() = default;
	// One step; false when the frame has finished (it is then still the top of the stack and is popped).
	virtual bool Step(CGathering& walk) = 0;
};

class CGathering
{
public:
	explicit CGathering(CUtlVector<CDmeOperator*>& operators) : m_Operators(operators) {}

	void Run(std::unique_ptr<CFrame> pRoot)
	{
		m_Stack.push_back(std::move(pRoot));
		while (!m_Stack.empty())
		{
			if (!m_Stack.back()->Step(*this))
				m_Stack.pop_back();
		}
	}
	void Push(std::unique_ptr<CFrame> pFrame) { m_Stack.push_back(std::move(pFrame)); }

	// Whether the operator is in the list. The walk only appends, but the set catches up with whatever the list
	// holds, and starts again should the list have shrunk.
	bool Has(const CDmeOperator* pOperator)
	{
		if (m_Operators.Count() < m_nIndexed)
		{
			m_Members.clear();
			m_nIndexed = 0;
		}
		for (; m_nIndexed < m_Operators.Count(); ++m_nIndexed)
			m_Members.insert(m_Operators[m_nIndexed]);
		return m_Members.count(pOperator) != 0;
	}
	void AppendUnlisted(CDmeOperator* pOperator)
	{
		if (!Has(pOperator))
			m_Operators.AddToTail(pOperator);
	}

	// Operators whose feeders are being gathered.
	std::unordered_set<const CDmeOperator*> m_InProgress;

private:
	CUtlVector<CDmeOperator*>& m_Operators;
	std::vector<std::unique_ptr<CFrame>> m_Stack;
	std::unordered_set<const CDmeOperator*> m_Members;
	int m_nIndexed = 0;
};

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

// The gathering of one operator: the nodes its class gathers first, then its feeders (the operators owning an input
// attribute of it, then those referring to an element holding one, directly or through an element of theirs such as
// an attribute reference; each once, and only those that write one of the inputs); listed afterwards when the one
// who asked lists it.
class COperatorFrame final : public CFrame
{
public:
	COperatorFrame(CDmeOperator* pOperator, bool bAppend) : m_pOperator(pOperator), m_bAppend(bAppend) {}
	bool Step(CGathering& walk) override;

private:
	enum class Next_t
	{
		Begin,
		Nodes,
		Feeders,
		End,
	};
	void FindCandidates();

	CDmeOperator* m_pOperator;
	bool m_bAppend;
	Next_t m_Next = Next_t::Begin;
	bool m_bBegun = false;
	CUtlVector<CDmeDag*> m_Nodes;
	int m_nNextNode = 0;
	// Set while the feeders are walked: this operator's inputs and the operators that may write them.
	bool m_bFeeding = false;
	std::unordered_set<const CDmAttribute*> m_Inputs;
	CUtlVector<CDmeOperator*> m_Candidates;
	int m_nNextCandidate = 0;
};

// One node: its override parent (unless disabled) and its parent first, depth first, then its own operators, those
// of its transform and of the constraints holding it. Nodes met again in this walk are skipped, which ends a loop
// of parents.
class CNodeFrame final : public CFrame
{
public:
	explicit CNodeFrame(CDmeDag* pNode)
	{
		if (pNode)
		{
			m_Visited.insert(pNode);
			m_Entries.emplace_back(pNode);
		}
	}
	bool Step(CGathering& walk) override;

private:
	enum class Next_t
	{
		OverrideParent,
		Parent,
		Transform,
		Constraints,
	};
	struct Entry_t
	{
		explicit Entry_t(CDmeDag* pNode) : m_pNode(pNode) {}

		CDmeDag* m_pNode;
		Next_t m_Next = Next_t::OverrideParent;
		bool m_bSlavesListed = false;
		CUtlVector<CDmElement*> m_Slaves;
		int m_nNextSlave = 0;
	};
	void Visit(CDmeDag* pAncestor)
	{
		if (pAncestor && m_Visited.insert(pAncestor).second)
			m_Entries.emplace_back(pAncestor);
	}

	std::unordered_set<const CDmeDag*> m_Visited;
	std::vector<Entry_t> m_Entries;
};

// The operators referring to one element, in the order of the referrer walk.
class CElementFrame final : public CFrame
{
public:
	explicit CElementFrame(CDmElement* pElement) : m_pElement(pElement) {}
	bool Step(CGathering& walk) override;

private:
	CDmElement* m_pElement;
	bool m_bStarted = false;
	CUtlVector<DmElementHandle_t> m_Owners;
	int m_nNext = 0;
};

bool COperatorFrame::Step(CGathering& walk)
{
	switch (m_Next)
	{
	case Next_t::Begin:
		// An operator whose own gathering is under way ends the walk here (and is listed by the one who asked).
		m_bBegun = m_pOperator->BeginGatheringInputs(m_Nodes);
		m_Next = m_bBegun ? Next_t::Nodes : Next_t::End;
		return true;
	case Next_t::Nodes:
		if (m_nNextNode < m_Nodes.Count())
		{
			walk.Push(std::make_unique<CNodeFrame>(m_Nodes[m_nNextNode++]));
			return true;
		}
		m_Next = Next_t::Feeders;
		// Operators that feed each other lead back here: the walk ends.
		m_bFeeding = walk.m_InProgress.insert(m_pOperator).second;
		if (m_bFeeding)
			FindCandidates();
		return true;
	case Next_t::Feeders:
		while (m_bFeeding && m_nNextCandidate < m_Candidates.Count())
		{
			CDmeOperator* pCandidate = m_Candidates[m_nNextCandidate++];
			// One whose gathering is under way further out is listed there, after what feeds it.
			if (walk.Has(pCandidate) || walk.m_InProgress.count(pCandidate) || !WritesAnyOf(pCandidate, m_Inputs))
				continue;
			walk.Push(std::make_unique<COperatorFrame>(pCandidate, true));
			return true;
		}
		if (m_bFeeding)
			walk.m_InProgress.erase(m_pOperator);
		m_Next = Next_t::End;
		return true;
	case Next_t::End:
		if (m_bBegun)
			m_pOperator->EndGatheringInputs();
		if (m_bAppend)
			walk.AppendUnlisted(m_pOperator);
		return false;
	}
	return false;
}

void COperatorFrame::FindCandidates()
{
	CUtlVector<CDmAttribute*> inputs;
	m_pOperator->GetInputAttributes(inputs);
	m_Inputs.insert(inputs.begin(), inputs.end());

	std::unordered_set<const CDmeOperator*> candidateSet;
	std::unordered_set<const CDmElement*> examined;
	for (CDmAttribute* pInput : inputs)
	{
		CDmElement* pOwner = pInput->GetOwner();
		if (!pOwner)
			continue;
		CDmeOperator* pOwnerOperator = CDmeOperator::FromElement(pOwner);
		if (pOwnerOperator && pOwnerOperator != m_pOperator)
		{
			m_Candidates.AddToTail(pOwnerOperator);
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
				m_Candidates.AddToTail(pCandidate);
			return true;
		});
	}
}

bool CNodeFrame::Step(CGathering& walk)
{
	if (m_Entries.empty())
		return false;
	// Entries are pushed at the back: take what is needed of the top one before pushing.
	Entry_t& top = m_Entries.back();
	CDmeDag* pNode = top.m_pNode;
	switch (top.m_Next)
	{
	case Next_t::OverrideParent:
		top.m_Next = Next_t::Parent;
		Visit(pNode->IsOverrideDisabled() ? nullptr : pNode->GetOverrideParent());
		return true;
	case Next_t::Parent:
		top.m_Next = Next_t::Transform;
		Visit(pNode->GetParent());
		return true;
	case Next_t::Transform:
		top.m_Next = Next_t::Constraints;
		if (CDmeTransform* pTransform = pNode->GetTransform())
			walk.Push(std::make_unique<CElementFrame>(pTransform));
		return true;
	case Next_t::Constraints:
		// Listed once the transform's operators are in: the slaves of the node as they are then.
		if (!top.m_bSlavesListed)
		{
			top.m_bSlavesListed = true;
			DmeConstraintSlavesOf(pNode, top.m_Slaves);
		}
		while (top.m_nNextSlave < top.m_Slaves.Count())
		{
			CDmElement* pSlave = top.m_Slaves[top.m_nNextSlave++];
			CDmeOperator* pConstraint = FindConstraintOperatorForSlave(dynamic_cast<CDmeConstraintSlave*>(pSlave));
			if (pConstraint && !walk.Has(pConstraint))
			{
				walk.Push(std::make_unique<COperatorFrame>(pConstraint, true));
				return true;
			}
		}
		m_Entries.pop_back();
		return !m_Entries.empty();
	}
	return false;
}

bool CElementFrame::Step(CGathering& walk)
{
	if (!m_bStarted)
	{
		m_bStarted = true;
		ForEachReferrer(m_pElement, [&](CDmAttribute* pRef) {
			const CDmElement* pOwner = pRef->GetOwner();
			m_Owners.AddToTail(pOwner ? pOwner->GetHandle() : DMELEMENT_HANDLE_INVALID);
			return true;
		});
	}
	while (m_nNext < m_Owners.Count())
	{
		CDmElement* pOwner = g_pDataModel->GetElement(m_Owners[m_nNext++]);
		if (!pOwner)
			continue;
		CDmeOperator* pCandidate = CDmeOperator::FromElement(pOwner);
		if (!pCandidate && IsElementOfType(pOwner, "DmeAttributeReference"))
			pCandidate = FirstReferringOperator(pOwner);
		if (pCandidate && !walk.Has(pCandidate))
		{
			walk.Push(std::make_unique<COperatorFrame>(pCandidate, true));
			return true;
		}
	}
	return false;
}
} // namespace

void DmeGatherInputOperators(CDmeOperator* pOperator, CUtlVector<CDmeOperator*>& operators)
{
	if (!pOperator)
		return;
	CGathering walk(operators);
	walk.Run(std::make_unique<COperatorFrame>(pOperator, false));
}

void DmeGatherNodeOperators(CDmeDag* pNode, CUtlVector<CDmeOperator*>& operators)
{
	if (!pNode)
		return;
	CGathering walk(operators);
	walk.Run(std::make_unique<CNodeFrame>(pNode));
}

void DmeGatherElementOperators(CDmElement* pElement, CUtlVector<CDmeOperator*>& operators)
{
	if (!pElement)
		return;
	CGathering walk(operators);
	walk.Run(std::make_unique<CElementFrame>(pElement));
}

void DmeConstraintSlavesOf(const CDmeDag* pNode, CUtlVector<CDmElement*>& slaves)
{
	std::unordered_set<const CDmElement*> seen;
	ForEachReferrer(pNode, [&](CDmAttribute* pRef) {
		CDmElement* pOwner = pRef->GetOwner();
		if (pOwner && IsElementOfType(pOwner, "DmeConstraintSlave") && seen.insert(pOwner).second)
			slaves.AddToTail(pOwner);
		return true;
	});
}
