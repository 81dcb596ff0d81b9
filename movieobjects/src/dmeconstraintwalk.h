// Walks up a DAG node's parents once each, so that a parent loop in a file ends the walk.
#pragma once

#include <movieobjects/dmedag.h>

#include <unordered_set>

// fn(ancestor) for the parent, its parent and so on.
template <typename Fn>
void ForEachDagAncestor(const CDmeDag* pDag, Fn&& fn)
{
	std::unordered_set<const CDmeDag*> seen;
	if (pDag)
		seen.insert(pDag);
	for (CDmeDag* pParent = pDag ? pDag->GetParent() : nullptr; pParent && seen.insert(pParent).second;
		 pParent = pParent->GetParent())
		fn(pParent);
}
