// The gathering of the operators that drive an operator, a node or an element, as one walk with a stack of its own:
// operators feed nodes that constraints read, whose targets are driven by other constraints, and such chains are
// as long as the mod makes them, so the walk nests no call per link.
#pragma once

#include <plinth0/utlvector.h>

class CDmElement;
class CDmeDag;
class CDmeOperator;

// The operators feeding the operator's inputs, each after the operators feeding it (Begins the operator's own
// gathering first: a constraint's targets come before its feeders). The operator itself is not appended.
void DmeGatherInputOperators(CDmeOperator* pOperator, CUtlVector<CDmeOperator*>& operators);
// The operators driving the node: its override parent's and its parent's first, then those of its transform and of
// the constraints holding it.
void DmeGatherNodeOperators(CDmeDag* pNode, CUtlVector<CDmeOperator*>& operators);
// The operators referring to the element (directly or through an attribute reference), each after its feeders.
void DmeGatherElementOperators(CDmElement* pElement, CUtlVector<CDmeOperator*>& operators);

// The constraint slaves referring to the node, each once, in the order of the referrer walk.
void DmeConstraintSlavesOf(const CDmeDag* pNode, CUtlVector<CDmElement*>& slaves);
