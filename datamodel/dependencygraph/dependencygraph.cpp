/*
 * Builds a graph of which operators read and write which attributes, and from it works out which
 * operators must run again and in what order. Reset makes the nodes and links them through
 * FindAttrNode, so a writer and its readers meet at one shared attribute node.
 * CullAndSortOperators then gathers the operators touched by a change, and VisitNodes follows
 * outputs to dependents to add what lies downstream. The graph keeps plain pointers to operators
 * and attributes, so these have to outlive it or be dropped by another Reset or Cleanup.
 */
#include <datamodel/dependencygraph.h>
#include <datamodel/dmattribute.h>

#include <plinth0/logging.h>
#include <plinth0/utlmemorypool.h>

#include <cstdint>
#include <set>

namespace
{
// Nodes come from process-wide pools growing 1000 nodes at a time.
CClassMemoryPool<COperatorNode>& OperatorNodePool()
{
	static CClassMemoryPool<COperatorNode> s_Pool(1000, CUtlMemoryPoolBase::GROW_SLOW, "COperatorNode pool");
	return s_Pool;
}
CClassMemoryPool<CAttributeNode>& AttributeNodePool()
{
	static CClassMemoryPool<CAttributeNode> s_Pool(1000, CUtlMemoryPoolBase::GROW_SLOW, "CAttributeNode pool");
	return s_Pool;
}
// The mask works as a modulo only while BUCKET_COUNT is a power of two. The lowest two address
// bits are dropped, so attributes 4 bytes apart land in neighbouring buckets.
int BucketOf(const CDmAttribute* pAttribute)
{
	return static_cast<int>((reinterpret_cast<uintptr_t>(pAttribute) >> 2) & (CDependencyGraph::BUCKET_COUNT - 1));
}
} // namespace

// The pools are made before the graph is complete, so they outlive a graph that lives in a static object (the
// framework): its clean-up at exit finds them still there.
CDependencyGraph::CDependencyGraph() : m_AttributeNodes(new CUtlVector<CAttributeNode*>[BUCKET_COUNT])
{
	OperatorNodePool();
	AttributeNodePool();
}

CDependencyGraph::~CDependencyGraph()
{
	// Has to come before the delete, since it walks the bucket array to return the nodes to their
	// pool.
	Cleanup();
	delete[] m_AttributeNodes;
}

void CDependencyGraph::Reset(const CUtlVector<IDmeOperator*>& operators)
{
	Cleanup();
	std::set<IDmeOperator*> seen;
	for (int i = 0; i < operators.Count(); ++i)
	{
		if (operators[i] && !seen.insert(operators[i]).second)
			Assert_ConditionFailed(
				"Found existing value when inserting into tree - replacing existing value with new value. If this is "
				"intended behavior, use InsertOrReplace. If leaving existing values alone is intended, use "
				"InsertIfNotFound. If duplicate entries are intended, use InsertWithDupes.",
				__FILE__, __LINE__);
	}
	m_OperatorNodes.EnsureCapacity(operators.Count());
	CUtlVector<CDmAttribute*> attrs;
	for (int i = 0; i < operators.Count(); ++i)
	{
		// Null entries are allowed and get no node.
		IDmeOperator* pOperator = operators[i];
		if (!pOperator)
			continue;
		COperatorNode* pNode = OperatorNodePool().New();
		pNode->m_pOperator = pOperator;
		attrs.RemoveAll();
		pOperator->GetInputAttributes(attrs);
		for (int a = 0; a < attrs.Count(); ++a)
			FindAttrNode(attrs[a])->m_Dependents.AddToTail(pNode);
		attrs.RemoveAll();
		pOperator->GetOutputAttributes(attrs);
		for (int a = 0; a < attrs.Count(); ++a)
		{
			// If another operator reads this attribute, this is the node that holds it as a
			// dependent, whichever of the two came first in the list.
			CAttributeNode* pAttrNode = FindAttrNode(attrs[a]);
			pAttrNode->m_bIsOutput = true;
			pNode->m_OutputNodes.AddToTail(pAttrNode);
		}
		m_OperatorNodes.AddToTail(pNode);
	}
}

// Frees the nodes only; the operators and attributes they point to are left alone. The run list
// shares its pointers with m_OperatorNodes, so it is emptied too and not deleted from again.
void CDependencyGraph::Cleanup()
{
	for (int i = 0; i < m_OperatorNodes.Count(); ++i)
		OperatorNodePool().Delete(m_OperatorNodes[i]);
	for (int b = 0; b < BUCKET_COUNT; ++b)
	{
		for (int i = 0; i < m_AttributeNodes[b].Count(); ++i)
			AttributeNodePool().Delete(m_AttributeNodes[b][i]);
		m_AttributeNodes[b].RemoveAll();
	}
	m_RunList.RemoveAll();
	m_OperatorNodes.RemoveAll();
	m_SortedOperators.RemoveAll();
}

// Returns the attribute's single node, making it on first sight, so the result is not a null for
// an unknown attribute.
CAttributeNode* CDependencyGraph::FindAttrNode(CDmAttribute* pAttribute)
{
	CUtlVector<CAttributeNode*>& bucket = m_AttributeNodes[BucketOf(pAttribute)];
	for (int i = 0; i < bucket.Count(); ++i)
		if (bucket[i]->m_pAttribute == pAttribute)
			return bucket[i];
	CAttributeNode* pNode = AttributeNodePool().New();
	pNode->m_pAttribute = pAttribute;
	bucket.AddToTail(pNode);
	return pNode;
}

// Depth-first walk that appends an operator once everything downstream of it is done, so the list
// comes out last-to-run first. Visit state 0 is unseen, 1 is on the stack, 2 is finished.
void CDependencyGraph::VisitNodes(const CUtlVector<COperatorNode*>& nodes, bool& bCycle)
{
	// Explicit stack: long operator chains must not exhaust the call stack.
	struct Frame_t
	{
		COperatorNode* m_pNode;
		int m_nOutput;
		int m_nDependent;
	};
	for (int n = 0; n < nodes.Count(); ++n)
	{
		COperatorNode* pStart = nodes[n];
		if (pStart->m_nVisitState == 1)
		{
			bCycle = true;
			continue;
		}
		if (pStart->m_nVisitState == 2)
			continue;
		CUtlVector<Frame_t> stack;
		pStart->m_nVisitState = 1;
		stack.AddToTail(Frame_t{pStart, 0, 0});
		while (stack.Count())
		{
			Frame_t& top = stack.Tail();
			COperatorNode* pNode = top.m_pNode;
			if (top.m_nOutput >= pNode->m_OutputNodes.Count())
			{
				m_SortedOperators.AddToTail(pNode->m_pOperator);
				pNode->m_nVisitState = 2;
				stack.RemoveMultiple(stack.Count() - 1, 1);
				continue;
			}
			const CUtlVector<COperatorNode*>& dependents = pNode->m_OutputNodes[top.m_nOutput]->m_Dependents;
			if (top.m_nDependent >= dependents.Count())
			{
				++top.m_nOutput;
				top.m_nDependent = 0;
				continue;
			}
			// The index advances before the push below, because AddToTail may move the stack's
			// memory and leave top dangling.
			COperatorNode* pNext = dependents[top.m_nDependent++];
			// Meeting a node still on the stack means a loop, which includes an operator reading
			// its own output. The edge is not followed, so the walk still ends.
			if (pNext->m_nVisitState == 1)
				bCycle = true;
			else if (pNext->m_nVisitState == 0)
			{
				pNext->m_nVisitState = 1;
				stack.AddToTail(Frame_t{pNext, 0, 0});
			}
		}
	}
}

// Returns true if a cycle was met; the sorted list is filled even then, with each reached node
// once.
bool CDependencyGraph::CullAndSortOperators()
{
	m_RunList.RemoveAll();
	for (int i = 0; i < m_OperatorNodes.Count(); ++i)
	{
		COperatorNode* pNode = m_OperatorNodes[i];
		pNode->m_bInRunList = false;
		// Reset on every node, not just dirty ones, since the walk also reaches nodes outside the
		// run list.
		pNode->m_nVisitState = 0;
		if (pNode->m_pOperator->IsDirty())
		{
			pNode->m_pOperator->ClearDirty();
			m_RunList.AddToTail(pNode);
			pNode->m_bInRunList = true;
		}
	}
	for (int b = 0; b < BUCKET_COUNT; ++b)
	{
		for (int i = 0; i < m_AttributeNodes[b].Count(); ++i)
		{
			CAttributeNode* pAttrNode = m_AttributeNodes[b][i];
			// A flagged output does not start a run by itself; its readers are reached through the
			// operator that writes it.
			if (pAttrNode->m_bIsOutput || !pAttrNode->m_pAttribute->IsFlagSet(FATTRIB_OPERATOR_DIRTY))
				continue;
			for (int d = 0; d < pAttrNode->m_Dependents.Count(); ++d)
			{
				COperatorNode* pDependent = pAttrNode->m_Dependents[d];
				if (!pDependent->m_bInRunList)
				{
					pDependent->m_bInRunList = true;
					m_RunList.AddToTail(pDependent);
				}
			}
		}
	}
	// Includes the output attributes skipped above, so no flag carries over to the next call.
	for (int b = 0; b < BUCKET_COUNT; ++b)
		for (int i = 0; i < m_AttributeNodes[b].Count(); ++i)
			m_AttributeNodes[b][i]->m_pAttribute->RemoveFlag(FATTRIB_OPERATOR_DIRTY);

	m_SortedOperators.RemoveAll();
	bool bCycle = false;
	VisitNodes(m_RunList, bCycle);
	// Reversing puts writers before readers. If A feeds B and B feeds C, a run list of B, A
	// finishes as C, B, A and becomes A, B, C with sort keys 0, 1, 2.
	for (int i = 0, j = m_SortedOperators.Count() - 1; i < j; ++i, --j)
	{
		IDmeOperator* tmp = m_SortedOperators[i];
		m_SortedOperators[i] = m_SortedOperators[j];
		m_SortedOperators[j] = tmp;
	}
	for (int i = 0; i < m_SortedOperators.Count(); ++i)
		m_SortedOperators[i]->SetSortKey(i);
	return bCycle;
}
