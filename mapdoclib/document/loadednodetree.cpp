// The check of a loaded map file's node trees, made on the elements the file read, before the file's nodes are used.
#include "loadednodetree.h"

#include "../nodes/mapdoclog.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>
#include <mapdoclib/nodes/mapnode.h>

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace
{
// Levels of nodes below the top of a tree. The document's walks up and down a tree recurse or rescan for each level,
// so a deeper file would exhaust the stack or take hours; maps that people build nest a few dozen levels at most.
constexpr int kMaxLoadedNodeDepth = 512;

enum class NodeVisit_t : unsigned char
{
	Open, // on the path of the walk from its start to the node being walked
	Done,
};

struct NodeWalkFrame_t
{
	CMapNode* m_pNode;
	int m_nNextChild;
};

class CNodeTreeCheck
{
public:
	CNodeTreeCheck(CMapNode* world, const char* path) : m_pWorld(world), m_pPath(path ? path : "") {}

	// Every map node the root reaches through any element reference, in the order met.
	void Collect(CDmElement* root)
	{
		std::vector<CDmElement*> pending{root};
		std::unordered_set<const CDmElement*> seen{root};
		while (!pending.empty())
		{
			CDmElement* element = pending.back();
			pending.pop_back();
			if (CMapNode* node = dynamic_cast<CMapNode*>(element))
				m_Nodes.push_back(node);
			element->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t handle) {
				CDmElement* referenced = g_pDataModel->GetElement(handle);
				if (referenced && seen.insert(referenced).second)
					pending.push_back(referenced);
			});
		}
		for (CMapNode* node : m_Nodes)
		{
			CDmArrayRef<DmElementHandle_t> children(node, "children");
			for (int i = 0; i < children.Count(); ++i)
				if (CMapNode* child = g_pDataModel->GetElement<CMapNode>(children[i]))
					m_FirstParent.emplace(child, node);
		}
	}

	bool Run()
	{
		// The world's tree first, then every tree whose top no node lists.
		if (m_pWorld && !Walk(m_pWorld))
			return false;
		for (CMapNode* node : m_Nodes)
			if (!m_Visits.count(node) && !m_FirstParent.count(node) && !Walk(node))
				return false;
		// What is left hangs below a cycle that no tree reaches: up its first parents the cycle shows.
		for (CMapNode* node : m_Nodes)
		{
			if (m_Visits.count(node))
				continue;
			std::unordered_set<const CMapNode*> above;
			CMapNode* lister = node;
			while (above.insert(lister).second)
				lister = m_FirstParent.at(lister);
			return Refuse(m_FirstParent.at(lister), lister, m_FirstParent.at(lister) == lister ? "itself" : "its own ancestor");
		}
		return true;
	}

private:
	// Depth first from start: a child met on the walk's own path is an ancestor; one met after its walk ended is
	// listed a second time (every start is listed by no node, or is the world).
	bool Walk(CMapNode* start)
	{
		std::vector<NodeWalkFrame_t> stack;
		m_Visits[start] = NodeVisit_t::Open;
		stack.push_back({start, 0});
		while (!stack.empty())
		{
			NodeWalkFrame_t& frame = stack.back();
			CMapNode* node = frame.m_pNode;
			CDmArrayRef<DmElementHandle_t> children(node, "children");
			if (frame.m_nNextChild >= children.Count())
			{
				m_Visits[node] = NodeVisit_t::Done;
				stack.pop_back();
				continue;
			}
			// Entries that are no map node are no part of the tree; the nodes drop them when they link their children.
			CMapNode* child = g_pDataModel->GetElement<CMapNode>(children[frame.m_nNextChild++]);
			if (!child)
				continue;
			const auto [visit, added] = m_Visits.emplace(child, NodeVisit_t::Open);
			if (added)
			{
				const int depth = static_cast<int>(stack.size());
				if (depth > kMaxLoadedNodeDepth)
				{
					Log_Error(GetMapDocLogChannel(),
						"Map file %s: node %d lies %d levels below node %d, deeper than the %d levels a map may nest; the "
						"map is not loaded\n",
						m_pPath, child->GetNodeID(), depth, start->GetNodeID(), kMaxLoadedNodeDepth);
					return false;
				}
				stack.push_back({child, 0});
				continue;
			}
			if (visit->second == NodeVisit_t::Open)
				return Refuse(node, child, child == node ? "itself" : "its own ancestor");
			return Refuse(node, child, child == m_pWorld ? "the map's world" : "listed as a child already");
		}
		return true;
	}

	bool Refuse(const CMapNode* lister, const CMapNode* child, const char* what) const
	{
		Log_Error(GetMapDocLogChannel(),
			"Map file %s: node %d lists node %d as a child, which is %s; its nodes form no tree and the map is not "
			"loaded\n",
			m_pPath, lister->GetNodeID(), child->GetNodeID(), what);
		return false;
	}

	CMapNode* m_pWorld;
	const char* m_pPath;
	std::vector<CMapNode*> m_Nodes;
	std::unordered_map<const CMapNode*, CMapNode*> m_FirstParent;
	std::unordered_map<const CMapNode*, NodeVisit_t> m_Visits;
};
} // namespace

bool CheckLoadedNodeTrees(CDmElement* root, CDmElement* world, const char* path)
{
	if (!root)
		return true;
	CNodeTreeCheck check(dynamic_cast<CMapNode*>(world), path);
	check.Collect(root);
	return check.Run();
}
