// Baking nested instances down to plain nodes, and the stop for a map that keeps showing itself.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <logtestsupport/logcapture.h>

#include <cstring>

namespace
{
int g_nEchoCollapses = 0;
} // namespace

// An instance whose collapse leaves a group holding a fresh instance of its own kind, as a map that places itself.
class CTestEchoInstance : public CMapInstance
{
	DECLARE_MAP_CLASS(CTestEchoInstance, CMapInstance)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	CMapNode* CollapseIntoDocument(CMapDoc* doc) override
	{
		++g_nEchoCollapses;
		auto* group = g_pDataModel->GetElement<CMapGroup>(
			g_pDataModel->CreateElement("CMapGroup", "echo group", doc->GetFileId()));
		doc->AddObject(group, GetParent());
		CMapNode* echo =
			g_pDataModel->GetElement<CMapNode>(g_pDataModel->CreateElement("CTestEchoInstance", "echo", doc->GetFileId()));
		doc->AddObject(echo, group);
		return group;
	}
};

IMPLEMENT_ELEMENT_FACTORY_LIST(CTestEchoInstance, CTestEchoInstance, CMapInstance, 0)

const CMapClassInfo& CTestEchoInstance::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestEchoInstance", "CMapInstance", &CreateMapNodeOfType<CTestEchoInstance>);
	return s_Info;
}
static CMapClassRegistration s_TestEchoInstanceRegistration(&CTestEchoInstance::GetClassInfo);

// A local instance whose copies show its target too, as instances placed inside instanced content do.
class CTestNestingInstance : public CTestLocalInstance
{
	DECLARE_MAP_CLASS(CTestNestingInstance, CTestLocalInstance)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	void OnClone(CMapNode* clone, CUtlVector<CMapNode*>* list, MapNodeCloneMap_t* cloneMap) override
	{
		CTestLocalInstance::OnClone(clone, list, cloneMap);
		static_cast<CTestLocalInstance*>(clone)->SetTarget(GetTargetNode(0));
	}
};

IMPLEMENT_ELEMENT_FACTORY_LIST(CTestNestingInstance, CTestNestingInstance, CTestLocalInstance, 0)

const CMapClassInfo& CTestNestingInstance::GetClassInfo()
{
	static const CMapClassInfo s_Info("CTestNestingInstance", "CTestLocalInstance",
		&CreateMapNodeOfType<CTestNestingInstance>);
	return s_Info;
}
static CMapClassRegistration s_TestNestingInstanceRegistration(&CTestNestingInstance::GetClassInfo);

namespace
{
int CountInstances(CMapWorld* world)
{
	CUtlVector<CMapNode*> instances;
	CMapDoc::CollectNodesOfClass(world, "CMapInstance", MAPNODE_FILTER_KIND_OF_CLASS, &instances);
	return instances.Count();
}
} // namespace

TEST_F(MapDocTest, ThreeLevelsOfInstancesBakeIntoThreeLevelsOfGroups)
{
	CMapDoc* doc = NewDocument();
	auto AddInstance = [&](const char* name, CMapNode* target, CMapNode* parent = nullptr) {
		auto* instance = static_cast<CTestLocalInstance*>(MakeNode("CTestNestingInstance", name));
		instance->SetTarget(target);
		m_pDoc->AddObject(instance, parent);
		return instance;
	};
	// outer -> middle target (holds middle) -> inner target (holds inner) -> leaf target (holds the leaf).
	CMapNode* leafTarget = AddNode("leaf target", nullptr, "CMapGroup");
	CMapNode* leaf = AddNode("leaf", leafTarget);
	leaf->SetOrigin(Vector(1, 0, 0));
	CMapNode* innerTarget = AddNode("inner target", nullptr, "CMapGroup");
	CTestLocalInstance* inner = AddInstance("inner", leafTarget, innerTarget);
	inner->SetOrigin(Vector(0, 10, 0));
	CMapNode* middleTarget = AddNode("middle target", nullptr, "CMapGroup");
	CTestLocalInstance* middle = AddInstance("middle", innerTarget, middleTarget);
	middle->SetOrigin(Vector(0, 0, 100));
	CTestLocalInstance* outer = AddInstance("outer", middleTarget);
	outer->SetOrigin(Vector(1000, 0, 0));

	testsupport::CLogCapture log;
	doc->BakeInstances(0, 0);
	EXPECT_FALSE(log.Has("BakeInstances: stopped")) << log.All();

	CMapWorld* world = doc->GetWorld();

	EXPECT_EQ(CountInstances(world), 0);
	// The targets went with the instances that showed them; one leaf is left, three groups deep.
	EXPECT_EQ(world->FindNodeByName("leaf target"), nullptr);
	EXPECT_EQ(world->FindNodeByName("inner target"), nullptr);
	EXPECT_EQ(world->FindNodeByName("middle target"), nullptr);
	CUtlVector<CMapNode*> leaves;
	CMapDoc::CollectNodesOfClass(world, "CMapTestNode", MAPNODE_FILTER_KIND_OF_CLASS, &leaves);
	ASSERT_EQ(leaves.Count(), 1);
	std::vector<std::string> chain;
	Vector position = leaves[0]->GetOrigin();
	for (CMapNode* n = leaves[0]->GetParent(); n && !n->IsWorld(); n = n->GetParent())
	{
		// Names of copies get a number to stay unique.
		chain.push_back(std::string(n->GetName()).substr(0, std::strlen(n->GetName()) - 1));
		position = position + n->GetOrigin();
	}
	EXPECT_EQ(chain, std::vector<std::string>({"inner", "middle", "outer"}));
	EXPECT_EQ(position, Vector(1001, 10, 100));
}

TEST_F(MapDocTest, BakingAMapThatKeepsShowingItselfStopsAfter64Iterations)
{
	CMapDoc* doc = NewDocument();
	m_pDoc->AddObject(MakeNode("CTestEchoInstance", "echo"), nullptr);
	g_nEchoCollapses = 0;

	testsupport::CLogCapture log;
	doc->BakeInstances(0, 0);
	EXPECT_EQ(g_nEchoCollapses, 64);
	EXPECT_TRUE(log.Has("BakeInstances: stopped after 64 iterations with 1 instances left")) << log.All();
	// What is left stays in the map, nested 64 groups deep.
	EXPECT_EQ(CountInstances(doc->GetWorld()), 1);
}
