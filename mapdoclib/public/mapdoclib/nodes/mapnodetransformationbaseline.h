// A snapshot of a node and its whole subtree taken before an interactive transform, so that every node of the
// subtree can be put back exactly as it was, any number of times, until the baseline is released.
#pragma once

#include <datamodel/dmhandles.h>
#include <mapdoclib/nodes/mapnodeinterfaces.h>
#include <plinth0/utlvector.h>

class CMapNode;

class CMapNodeTransformationBaseline : public ITransformationBaseline
{
public:
	struct Pair_t
	{
		// The node as it was when the snapshot was taken; only m_hNode is followed, since a node of the subtree may
		// be destroyed (deleted, or rebuilt by its parent) while the baseline is held.
		CMapNode* m_pNode;
		// A separate node element of the same class holding the snapshot; owned.
		CMapNode* m_pCopy;
		DmElementHandle_t m_hNode;
	};

	CMapNodeTransformationBaseline() = default;
	~CMapNodeTransformationBaseline() override;
	CMapNodeTransformationBaseline(const CMapNodeTransformationBaseline&) = delete;
	CMapNodeTransformationBaseline& operator=(const CMapNodeTransformationBaseline&) = delete;

	// A baseline of the node and its subtree.
	static CMapNodeTransformationBaseline* Create(CMapNode* node);
	// Puts every snapshot back into its node (a node destroyed since is skipped), then brings node's bounds up to date. A baseline of another kind is
	// ignored.
	static void Restore(CMapNode* node, ITransformationBaseline* baseline);

	// Snapshots the node and, depth first, its children; a node that refuses baselines is left out with its subtree.
	void AddNode(CMapNode* node);
	void Release() { delete this; }
	const CUtlVector<Pair_t>& GetPairs() const { return m_Nodes; }

private:
	CUtlVector<Pair_t> m_Nodes;
};
