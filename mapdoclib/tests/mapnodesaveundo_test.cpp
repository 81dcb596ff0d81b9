// A save with undo recording takes the general paths of the hooks (each stored value looked up and removed by name,
// the children list copied through the array operation); without it they take short ones. Both must leave the same
// node behind, during the write and after it, and the children reachable from the world as before.
#include "mapnodetestfixture.h"

#include <datamodel/datamodel.h>

#include <string>
#include <vector>

namespace
{
// The tree's own nodes by label: two trees built alike compare equal though their names, ids and handles differ.
using Labels_t = std::vector<std::pair<DmElementHandle_t, std::string>>;

std::string LabelOf(const Labels_t& labels, DmElementHandle_t h)
{
	for (const auto& [handle, label] : labels)
	{
		if (handle == h)
			return label;
	}
	return g_pDataModel->GetElement(h) ? "<other>" : "<none>";
}

// A node's attributes in list order: name, type and, for values, their text; element values by their labels. The
// identity attributes (name, ids, the seed each node draws) differ between two trees: only their places count.
std::vector<std::string> AttributeListOf(const CMapNode* node, const Labels_t& labels)
{
	std::vector<std::string> list;
	for (const CDmAttribute* attribute = node->FirstAttribute(); attribute; attribute = attribute->NextAttribute())
	{
		const std::string name = attribute->GetName();
		if (name == "name" || name == "nodeID" || name == "referenceID" || name == "randomSeed")
		{
			list.push_back(name);
			continue;
		}
		std::string entry = name + ":" + std::to_string(attribute->GetType()) + "=";
		if (attribute->GetType() == AT_ELEMENT_ARRAY)
		{
			for (DmElementHandle_t h : attribute->ArrayStorage<DmElementHandle_t>())
				entry += LabelOf(labels, h) + ",";
		}
		else if (attribute->GetType() == AT_ELEMENT)
			entry += LabelOf(labels, attribute->GetValue<DmElementHandle_t>());
		else
		{
			char text[256];
			attribute->GetValueAsString(text, sizeof(text));
			entry += text;
		}
		list.push_back(entry);
	}
	return list;
}

struct SaveStates_t
{
	std::vector<std::string> m_Before, m_During, m_After;
	bool m_bChildrenReachable = false;
};
} // namespace

TEST_F(MapNodeTest, ASaveLeavesTheSameNodeWhetherUndoRecordsItOrNot)
{
	const auto saveOnce = [&](bool undo) {
		SaveStates_t states;
		CMapNode* node = AddNode("parent");
		// Values away from their defaults are stored as plain attributes and removed again after the write.
		node->SetOrigin(Vector(1.5f, -2.0f, 8.0f));
		node->SetAngles(QAngle(0.0f, 90.0f, 0.0f));
		CMapNode* first = AddNode("first", node);
		CMapNode* second = AddNode("second", node);
		first->SetOrigin(Vector(4.0f, 0.0f, 0.0f));
		const Labels_t labels = {{node->GetHandle(), "parent"}, {first->GetHandle(), "first"},
			{second->GetHandle(), "second"}};
		states.m_Before = AttributeListOf(node, labels);

		g_pDataModel->SetUndoEnabled(undo);
		if (undo)
			g_pDataModel->PushUndo("save", "save");
		node->PreSaveToFile();
		states.m_During = AttributeListOf(node, labels);
		node->PostSaveToFile();
		if (undo)
			g_pDataModel->PopUndo();
		g_pDataModel->SetUndoEnabled(false);
		states.m_After = AttributeListOf(node, labels);

		CUtlVector<ElementPathItem_t> path;
		states.m_bChildrenReachable = first->FindReferencePath(m_pWorld->GetHandle(), path) &&
			second->FindReferencePath(m_pWorld->GetHandle(), path);
		return states;
	};

	const SaveStates_t plain = saveOnce(false);
	const SaveStates_t recorded = saveOnce(true);
	EXPECT_NE(plain.m_During, plain.m_Before) << "the save stores the node's values";
	EXPECT_EQ(plain.m_After, plain.m_Before) << "and removes them again";
	EXPECT_EQ(recorded.m_Before, plain.m_Before);
	EXPECT_EQ(recorded.m_During, plain.m_During);
	EXPECT_EQ(recorded.m_After, plain.m_After);
	EXPECT_TRUE(plain.m_bChildrenReachable) << "children kept across the save are still referred to by the list";
	EXPECT_TRUE(recorded.m_bChildrenReachable);

	// A second save of the same node without undo ends as the first did.
	CMapNode* again = AddNode("again");
	again->SetOrigin(Vector(1.5f, -2.0f, 8.0f));
	const Labels_t labels = {{again->GetHandle(), "again"}};
	const std::vector<std::string> before = AttributeListOf(again, labels);
	for (int i = 0; i < 2; ++i)
	{
		again->PreSaveToFile();
		again->PostSaveToFile();
		EXPECT_EQ(AttributeListOf(again, labels), before) << "save " << i;
	}
}
