// Whether an operator is already in the list a gathering appends to, without searching the list. The list is the
// caller's, and the gathering routines (the constraints' own GatherInputOperators among them) only ever append to it,
// so a set of its members catches up with the list's new tail before each test. A scope per gathering call keeps the
// set alive while the calls it makes gather into the same list. Gathering runs on the framework's thread only.
#pragma once

#include <plinth0/utlvector.h>

class CDmeOperator;

class CGatheredOperatorsScope
{
public:
	explicit CGatheredOperatorsScope(const CUtlVector<CDmeOperator*>& operators);
	~CGatheredOperatorsScope();
	CGatheredOperatorsScope(const CGatheredOperatorsScope&) = delete;
	CGatheredOperatorsScope& operator=(const CGatheredOperatorsScope&) = delete;

	// True when the operator is in the list of this scope.
	bool Has(const CDmeOperator* pOperator);

	struct Index_t;

private:
	Index_t* m_pIndex;
};
