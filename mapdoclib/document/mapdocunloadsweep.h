// The removals of one map unload. Every child of the old world is taken out with its node left attached, and a local
// instance taken out takes its target with it, though the target is a child of the world as well: without a note of
// what is out already, a target would go again as a child of the world and again for every instance nested above
// it, so that unloading n nested levels cost the cube of n.
#pragma once

#include <unordered_set>

class CMapDoc;
class CMapNode;

class CMapDocUnloadSweep
{
public:
	explicit CMapDocUnloadSweep(const CMapDoc* doc);
	~CMapDocUnloadSweep();
	CMapDocUnloadSweep(const CMapDocUnloadSweep&) = delete;
	CMapDocUnloadSweep& operator=(const CMapDocUnloadSweep&) = delete;

	// False when an unload of the document runs on this thread and has taken the node out already; otherwise notes
	// the node as taken out (when an unload runs) and answers true.
	static bool Admit(const CMapDoc* doc, const CMapNode* node);

private:
	const CMapDoc* m_pDoc;
	std::unordered_set<const CMapNode*> m_Removed;
	CMapDocUnloadSweep* m_pOuter;
};
