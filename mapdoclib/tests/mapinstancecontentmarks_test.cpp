// Linking an instance tells its old and new contents, and the contents of every instance among them, that they have
// a new place: the ray-trace environment and the document hear of each such node once when the marks are next read,
// however deep the chain of nested instances is; a target that dies before that is skipped.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/instances/mapinstancecontentmarks.h>

#include <string>
#include <vector>

// A node that journals the ray-trace and document notices it receives, each passed on to the base unchanged.
class CContentMarksProbeNode : public CMapNode
{
	DECLARE_MAP_CLASS(CContentMarksProbeNode, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }

	void NotifyDocumentChanged(int32 kind) override
	{
		m_Journal.push_back("document " + std::to_string(kind));
		CMapNode::NotifyDocumentChanged(kind);
	}
	void InvalidateRayTraceEnvironment() override
	{
		m_Journal.push_back("raytrace");
		CMapNode::InvalidateRayTraceEnvironment();
	}

	std::vector<std::string> m_Journal;
};

IMPLEMENT_ELEMENT_FACTORY_LIST(CContentMarksProbeNode, CContentMarksProbeNode, CMapNode, 0)

const CMapClassInfo& CContentMarksProbeNode::GetClassInfo()
{
	static const CMapClassInfo s_Info("CContentMarksProbeNode", "CMapNode", &CreateMapNodeOfType<CContentMarksProbeNode>);
	return s_Info;
}

namespace
{
class InstanceContentMarksTest : public MapDocTest
{
protected:
	// Groups 0..depth-1, each holding a probe; group k > 0 also holds an instance showing group k - 1, and one more
	// instance under the world shows the last group.
	void BuildChain(int depth)
	{
		NewDocument();
		CMapNode* previous = nullptr;
		for (int k = 0; k < depth; ++k)
		{
			CMapNode* group = AddNode(("group" + std::to_string(k)).c_str());
			m_Probes.push_back(static_cast<CContentMarksProbeNode*>(
				AddNode(("probe" + std::to_string(k)).c_str(), group, "CContentMarksProbeNode")));
			if (previous)
				m_Instances.push_back(AddInstance(("show" + std::to_string(k)).c_str(), previous, group));
			m_Groups.push_back(group);
			previous = group;
		}
		m_Instances.push_back(AddInstance("top", previous));
	}
	void ClearJournals()
	{
		for (CContentMarksProbeNode* probe : m_Probes)
			probe->m_Journal.clear();
	}

	std::vector<CMapNode*> m_Groups;
	std::vector<CContentMarksProbeNode*> m_Probes;
	std::vector<CMapInstance*> m_Instances;
};
} // namespace

TEST_F(InstanceContentMarksTest, AChainIsToldOnceEachWhenTheRayTraceEnvironmentIsNextUpdated)
{
	BuildChain(8);
	for (CContentMarksProbeNode* probe : m_Probes)
		ASSERT_NE(probe, nullptr);
	// What the links marked waits for its reader: nothing of it reached the probes yet.
	ClearJournals();
	m_pDoc->GetWorld()->UpdateRayTracingEnvironment();
	const std::vector<std::string> once = {"raytrace", "document 3"};
	for (size_t k = 0; k < m_Probes.size(); ++k)
		EXPECT_EQ(m_Probes[k]->m_Journal, once) << "probe " << k;

	// Read again with nothing linked since: nothing more is told.
	ClearJournals();
	FlushInstanceContentMarks();
	for (CContentMarksProbeNode* probe : m_Probes)
		EXPECT_TRUE(probe->m_Journal.empty());
}

TEST_F(InstanceContentMarksTest, RelinkingOneLevelTellsTheContentsBelowItAndNothingAbove)
{
	BuildChain(5);
	FlushInstanceContentMarks();
	ClearJournals();
	// The instance in group 3 shows group 2, which shows groups 1 and 0 through its own instances.
	CMapInstance* level = m_Instances[2];
	ASSERT_EQ(level->GetTargetNode(), m_Groups[2]);
	level->LinkTargetNode(nullptr);
	level->LinkTargetNode(m_Groups[2]);
	FlushInstanceContentMarks();
	const std::vector<std::string> once = {"raytrace", "document 3"};
	for (int k = 0; k < 5; ++k)
	{
		if (k <= 2)
			EXPECT_EQ(m_Probes[k]->m_Journal, once) << "probe " << k;
		else
			EXPECT_TRUE(m_Probes[k]->m_Journal.empty()) << "probe " << k;
	}
}

TEST_F(InstanceContentMarksTest, ATargetThatDiesBeforeTheMarksAreReadIsSkippedAndTheOthersAreStillTold)
{
	BuildChain(3);
	auto* lone = static_cast<CContentMarksProbeNode*>(AddNode("lone", nullptr, "CContentMarksProbeNode"));
	CMapInstance* other = AddInstance("other", lone);
	FlushInstanceContentMarks();
	ClearJournals();
	// Both links queue their targets; the lone probe then dies before anything reads the marks.
	other->LinkTargetNode(nullptr);
	m_Instances.back()->LinkTargetNode(nullptr);
	m_Instances.back()->LinkTargetNode(m_Groups[2]);
	const DmElementHandle_t handle = lone->GetHandle();
	m_pDoc->RemoveObjectDefault(lone);
	if (IsAlive(handle))
		g_pDataModel->DestroyElement(handle);
	ASSERT_FALSE(IsAlive(handle));
	m_pDoc->GetWorld()->UpdateRayTracingEnvironment();
	const std::vector<std::string> once = {"raytrace", "document 3"};
	for (size_t k = 0; k < m_Probes.size(); ++k)
		EXPECT_EQ(m_Probes[k]->m_Journal, once) << "probe " << k;
}
