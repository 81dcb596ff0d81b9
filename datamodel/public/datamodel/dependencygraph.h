// The operator dependency graph: operators linked through the attributes they read and write, culled to those that
// must run and sorted so that writers come before readers.
#pragma once

#include <datamodel/idmeoperator.h>
#include <plinth0/utlvector.h>

class CAttributeNode;

class COperatorNode
{
public:
	int m_nVisitState = 0; // 0 not visited, 1 on the search path, 2 done
	IDmeOperator* m_pOperator = nullptr;
	CUtlVector<CAttributeNode*> m_OutputNodes;
	bool m_bInRunList = false;
};

class CAttributeNode
{
public:
	CDmAttribute* m_pAttribute = nullptr;
	CUtlVector<COperatorNode*> m_Dependents;
	bool m_bIsOutput = false;
};

class CDependencyGraph
{
public:
	static constexpr int BUCKET_COUNT = 4096;

	CDependencyGraph();
	~CDependencyGraph();
	CDependencyGraph(const CDependencyGraph&) = delete;
	CDependencyGraph& operator=(const CDependencyGraph&) = delete;

	void Reset(const CUtlVector<IDmeOperator*>& operators);
	void Cleanup();
	CAttributeNode* FindAttrNode(CDmAttribute* pAttribute);
	// True when a cycle was found.
	bool CullAndSortOperators();
	const CUtlVector<IDmeOperator*>& GetSortedOperators() const { return m_SortedOperators; }
	int OperatorNodeCount() const { return m_OperatorNodes.Count(); }

private:
	void VisitNodes(const CUtlVector<COperatorNode*>& nodes, bool& bCycle);

	CUtlVector<COperatorNode*> m_RunList;
	CUtlVector<COperatorNode*> m_OperatorNodes;
	CUtlVector<CAttributeNode*>* m_AttributeNodes; // BUCKET_COUNT buckets
	CUtlVector<IDmeOperator*> m_SortedOperators;
};
