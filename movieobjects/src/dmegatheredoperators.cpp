#include "dmegatheredoperators.h"

#include <memory>
#include <unordered_set>
#include <vector>

struct CGatheredOperatorsScope::Index_t
{
	const CUtlVector<CDmeOperator*>* m_pList = nullptr;
	std::unordered_set<const CDmeOperator*> m_Members;
	// The list's leading entries that are in the set.
	int m_nIndexed = 0;
	// Scopes open on this index; the innermost index serves the scopes of its list opened right above it.
	int m_nScopes = 0;
};

namespace
{
std::vector<std::unique_ptr<CGatheredOperatorsScope::Index_t>>& OpenIndexes()
{
	static std::vector<std::unique_ptr<CGatheredOperatorsScope::Index_t>> s_Indexes;
	return s_Indexes;
}
} // namespace

CGatheredOperatorsScope::CGatheredOperatorsScope(const CUtlVector<CDmeOperator*>& operators)
{
	auto& indexes = OpenIndexes();
	if (indexes.empty() || indexes.back()->m_pList != &operators)
	{
		indexes.push_back(std::make_unique<Index_t>());
		indexes.back()->m_pList = &operators;
	}
	m_pIndex = indexes.back().get();
	++m_pIndex->m_nScopes;
}

CGatheredOperatorsScope::~CGatheredOperatorsScope()
{
	// Scopes close in the reverse order of their opening, so this index is the innermost one.
	if (--m_pIndex->m_nScopes == 0)
		OpenIndexes().pop_back();
}

bool CGatheredOperatorsScope::Has(const CDmeOperator* pOperator)
{
	const CUtlVector<CDmeOperator*>& list = *m_pIndex->m_pList;
	// A list that shrank was not only appended to: index it again from its start.
	if (list.Count() < m_pIndex->m_nIndexed)
	{
		m_pIndex->m_Members.clear();
		m_pIndex->m_nIndexed = 0;
	}
	for (; m_pIndex->m_nIndexed < list.Count(); ++m_pIndex->m_nIndexed)
		m_pIndex->m_Members.insert(list[m_pIndex->m_nIndexed]);
	return m_pIndex->m_Members.count(pOperator) != 0;
}
