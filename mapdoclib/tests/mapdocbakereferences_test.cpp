// The bake leaves every reference as collapsing the instances one at a time does: references to an instance name
// the node that replaced it, whether they lie outside, inside the instanced contents or below the instance itself.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// A node that names other nodes by node id and by reference id, as entity keys and node references do; copies keep
// both lists and remaps follow them.
class CTestBakeLinkNode : public CMapNode
{
	DECLARE_MAP_CLASS(CTestBakeLinkNode, CMapNode)
public:
	static const CMapClassInfo& GetClassInfo()
	{
		static const CMapClassInfo s_Info("CTestBakeLinkNode", "CMapNode", &CreateMapNodeOfType<CTestBakeLinkNode>);
		return s_Info;
	}
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void CopyFrom(CMapNode* other, int32 flags) override
	{
		CMapNode::CopyFrom(other, flags);
		if (auto* from = dynamic_cast<CTestBakeLinkNode*>(other))
		{
			m_NodeIds = from->m_NodeIds;
			m_ReferenceIds = from->m_ReferenceIds;
		}
	}
	void RemapNodeReferences(int32 mode, const MapNodeIdMap_t* idMap, const MapNodeReferenceIdMap_t* references) override
	{
		CMapNode::RemapNodeReferences(mode, idMap, references);
		for (int32& id : m_NodeIds)
		{
			const int index = idMap ? idMap->Find(id) : -1;
			if (index >= 0)
				id = idMap->Element(index)->GetNodeID();
		}
		for (uint64& id : m_ReferenceIds)
		{
			const int index = references ? references->Find(id) : -1;
			if (index >= 0)
				id = references->Element(index)->GetReferenceID();
		}
	}
	void LinkTo(CMapNode* node)
	{
		m_NodeIds.push_back(node->GetNodeID());
		m_ReferenceIds.push_back(node->GetReferenceID());
	}
	std::vector<int32> m_NodeIds;
	std::vector<uint64> m_ReferenceIds;
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CTestBakeLinkNode, CTestBakeLinkNode, CMapNode, 0)
static CMapClassRegistration s_TestBakeLinkNodeRegistration(&CTestBakeLinkNode::GetClassInfo);

class MapDocBakeReferencesTest : public MapDocTest
{
protected:
	CMapInstance* AddPlainInstance(const char* name, CMapNode* target, const Vector& origin, CMapNode* parent = nullptr)
	{
		auto* instance = dynamic_cast<CMapInstance*>(
			CreateMapNodeElement(CMapInstance::GetStaticTypeSymbol(), name, m_pDoc->GetFileId(), __FILE__, __LINE__));
		EXPECT_NE(instance, nullptr);
		instance->SetOrigin(origin);
		m_pDoc->AddObject(instance, parent);
		instance->SetTarget(target);
		return instance;
	}
	CTestBakeLinkNode* AddLink(const char* name, CMapNode* parent = nullptr)
	{
		return static_cast<CTestBakeLinkNode*>(AddNode(name, parent, "CTestBakeLinkNode"));
	}

	// Three instances of one group and one instance of a second group, with links from outside, from inside both
	// groups (to the other instances and to their own group's nodes) and from a node below an instance.
	void BuildScene()
	{
		CMapNode* room = AddNode("room", nullptr, "CMapGroup");
		CMapNode* hall = AddNode("hall", nullptr, "CMapGroup");
		CTestBakeLinkNode* door = AddLink("door", room);
		CTestBakeLinkNode* lamp = AddLink("lamp", room);
		CTestBakeLinkNode* bell = AddLink("bell", hall);
		CTestBakeLinkNode* keeper = AddLink("keeper");
		CMapInstance* a = AddPlainInstance("a", room, Vector(0, 0, 0));
		CMapInstance* b = AddPlainInstance("b", room, Vector(1024, 0, 0));
		CMapInstance* c = AddPlainInstance("c", room, Vector(2048, 0, 0));
		CMapInstance* d = AddPlainInstance("d", hall, Vector(0, 1024, 0));
		CMapInstance* hidden = AddPlainInstance("hidden", hall, Vector(0, 2048, 0));
		hidden->SetVisible(false);
		CTestBakeLinkNode* rider = AddLink("rider", c);
		keeper->LinkTo(a);
		keeper->LinkTo(b);
		keeper->LinkTo(c);
		keeper->LinkTo(d);
		keeper->LinkTo(door);
		keeper->LinkTo(hidden);
		door->LinkTo(lamp);
		door->LinkTo(b);
		lamp->LinkTo(d);
		lamp->LinkTo(keeper);
		bell->LinkTo(a);
		bell->LinkTo(c);
		rider->LinkTo(a);
		rider->LinkTo(d);
		rider->LinkTo(c);
	}

	// Saved text with the element ids and the random seeds blanked: both are drawn fresh for every document.
	static void BlankValues(std::string* text, const std::string& marker, char end)
	{
		for (size_t at = text->find(marker); at != std::string::npos; at = text->find(marker, at + 1))
		{
			const size_t from = at + marker.size();
			const size_t to = text->find(end, from);
			if (to == std::string::npos)
				return;
			text->replace(from, to - from, "-");
		}
	}

	// Every node of the world in tree order with the names of the nodes its links resolve to ("?" for none).
	std::string Describe() const
	{
		CMapWorld* world = m_pDoc->GetWorld();
		std::ostringstream out;
		CMapNodeIterator it;
		for (CMapNode* node = world->FirstDescendant(it); node; node = world->NextDescendant(it))
		{
			out << node->GetName() << " #" << node->GetNodeID();
			if (auto* link = dynamic_cast<CTestBakeLinkNode*>(node))
			{
				for (size_t i = 0; i < link->m_NodeIds.size(); ++i)
				{
					CMapNode* byId = world->FindNodeByNodeID(link->m_NodeIds[i]);
					CMapNode* byReference = world->FindNodeByReferenceID(link->m_ReferenceIds[i]);
					out << " -> " << (byId ? byId->GetName() : "?") << "/" << (byReference ? byReference->GetName() : "?");
				}
			}
			out << "\n";
		}
		return out.str();
	}

	std::string SavedText()
	{
		const std::string path = MapPath("doc.zmap");
		EXPECT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);
		std::ifstream in(path, std::ios::binary);
		std::stringstream text;
		text << in.rdbuf();
		std::string saved = text.str();
		BlankValues(&saved, "\"elementid\" \"", '"');
		BlankValues(&saved, "\"randomSeed\" \"int\" \"", '"');
		return saved;
	}

	// The bake's instance steps done by hand, one CollapseInstance (and its remap over the world) per instance.
	void CollapseOneAtATime()
	{
		for (;;)
		{
			CUtlVector<CMapNode*> candidates;
			CMapDoc::CollectNodesOfClass(m_pDoc->GetWorld(), "CMapInstance",
				MAPNODE_FILTER_SKIP_WORLDS | MAPNODE_FILTER_SKIP_INSTANCED | MAPNODE_FILTER_KIND_OF_CLASS, &candidates);
			if (!candidates.Count())
				return;
			for (CMapNode* node : candidates)
				m_pDoc->CollapseInstance(node);
		}
	}
};

TEST_F(MapDocBakeReferencesTest, BakeLeavesEveryReferenceAsOneCollapseAtATimeDoes)
{
	NewDocument();
	BuildScene();
	CollapseOneAtATime();
	m_pDoc->GetWorld()->EnsureBoundsUpToDate(1);
	const std::string expectedNodes = Describe();
	const std::string expectedText = SavedText();

	m_pDoc.reset();
	GetMapFileManager().RemoveAllOpenFiles();
	m_nNextReferenceId = 0x1000;
	NewDocument();
	BuildScene();
	m_pDoc->BakeInstances(0, 0);
	EXPECT_EQ(Describe(), expectedNodes);
	EXPECT_EQ(SavedText(), expectedText);

	// The links reach the instances' results (the copies of the two groups), not the instances: the comparison above
	// is between two bakes that did remap. The group's own door went with the last instance of it, and the hidden
	// instance was removed without a result, so those two links name nothing in either bake.
	EXPECT_NE(expectedNodes.find("keeper #7 -> room1/room1 -> room2/room2 -> room3/room3 -> hall1/hall1 -> ?/? -> ?/?\n"),
		std::string::npos) << expectedNodes;
	EXPECT_NE(expectedNodes.find("door1 #15 -> lamp1/lamp1 -> room2/room2\n"), std::string::npos) << expectedNodes;
	EXPECT_NE(expectedNodes.find("bell1 #27 -> room1/room1 -> room3/room3\n"), std::string::npos) << expectedNodes;
}
