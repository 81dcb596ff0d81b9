// What the node's persistence asks of the node base's own attribute objects.
#pragma once

class IBaseToolAttr;

// The random seed counts as at its default whatever its value, yet a node loaded without a stored seed draws a new
// one: its value is always written.
bool IsNodeRandomSeedAttribute(const IBaseToolAttr* attribute);

// While one lives on the stack, the save and load hooks of every node share what depends only on a node class's
// tool-attribute table (stored names, their symbols, typed interfaces). A walk of the hooks over a tree holds one;
// inner ones add nothing.
class CMapNodeHookWalk
{
public:
	CMapNodeHookWalk();
	~CMapNodeHookWalk();
	CMapNodeHookWalk(const CMapNodeHookWalk&) = delete;
	CMapNodeHookWalk& operator=(const CMapNodeHookWalk&) = delete;

private:
	void* m_pOwned = nullptr;
};
