// A node whose shape changed drops everything kept from the old shape: its helpers hear of it, the kept bounds of the
// node and of everything that contains or shows it are marked for recomputation, the drawing is redone, the document
// hears of a geometry change, the ray-trace records are rebuilt and scattered props are placed anew.
#include "mapdoctestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/entities/basehelper.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mapdoclib/nodes/mapworldraytrace.h>

#include <string>
#include <vector>

// A node that journals the notices it sends about itself, each passed on to the base unchanged.
class CInvalidateGeometryProbeNode : public CMapNode
{
	DECLARE_MAP_CLASS(CInvalidateGeometryProbeNode, CMapNode)
	static const CMapClassInfo& GetClassInfo();
	const CMapClassInfo* GetMapClassInfo() const override { return &GetClassInfo(); }
	bool AcceptsChild(const CMapNode*) const override { return true; }

	void MarkRenderDirty(uint32 flags) override
	{
		m_Journal.push_back("render " + std::to_string(flags));
		CMapNode::MarkRenderDirty(flags);
	}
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

IMPLEMENT_ELEMENT_FACTORY_LIST(CInvalidateGeometryProbeNode, CInvalidateGeometryProbeNode, CMapNode, 0)

const CMapClassInfo& CInvalidateGeometryProbeNode::GetClassInfo()
{
	static const CMapClassInfo s_Info(
		"CInvalidateGeometryProbeNode", "CMapNode", &CreateMapNodeOfType<CInvalidateGeometryProbeNode>);
	return s_Info;
}

namespace
{
// A helper with one quad of ray-trace geometry: counts the rebuilds of its record and writes what it hears into the
// journal of the node it helps.
class CInvalidateGeometryProbeHelper final : public CBaseHelper
{
public:
	explicit CInvalidateGeometryProbeHelper(std::vector<std::string>* journal) : m_pJournal(journal)
	{
		m_Geometry.AddQuad(0, Vector(-8, -8, 0), Vector(8, -8, 0), Vector(8, 8, 0), Vector(-8, 8, 0),
			Vector(1.0f, 1.0f, 1.0f));
		m_Geometry.SetupAccelerationStructure();
	}
	void* GetManipulatorTarget() override { return nullptr; }
	RayTracingEnvironment* GetRaytraceGeometry() override { return &m_Geometry; }
	void GetRaytraceInstancePaths(CUtlVector<CMapInstancePath>& out) override
	{
		CBaseHelper::GetRaytraceInstancePaths(out);
		++m_nRebuilds;
	}
	void OnGeometryInvalidated() override { m_pJournal->push_back("helper geometry"); }
	void MarkRenderDirty(uint32 flags) override
	{
		m_pJournal->push_back("helper render " + std::to_string(flags));
		CBaseHelper::MarkRenderDirty(flags);
	}

	int m_nRebuilds = 0;

private:
	std::vector<std::string>* m_pJournal;
	RayTracingEnvironment m_Geometry;
};

class InvalidateGeometryTest : public MapDocTest
{
protected:
	void SetUp() override
	{
		MapDocTest::SetUp();
		NewDocument();
		m_pGroup = AddNode("group");
		m_pNode = static_cast<CInvalidateGeometryProbeNode*>(AddNode("node", m_pGroup, "CInvalidateGeometryProbeNode"));
		ASSERT_NE(m_pNode, nullptr);
		m_pHelper = new CInvalidateGeometryProbeHelper(&m_pNode->m_Journal);
		CBaseHelper* list[] = {m_pHelper};
		m_pNode->AddHelpers(list, 1, m_pDoc.get());
		m_pDoc->GetWorld()->AddRaytraceEnvironmentOwner(m_pHelper);
	}
	void TearDown() override
	{
		if (m_pDoc && m_pHelper)
			m_pDoc->GetWorld()->RemoveRaytraceEnvironmentOwner(m_pHelper);
		MapDocTest::TearDown();
	}
	// Every kept box, ray-trace record and journal entry up to date, so that what the call marks shows.
	void Settle()
	{
		m_pDoc->GetWorld()->EnsureBoundsUpToDate(0);
		m_pDoc->GetWorld()->UpdateRayTracingEnvironment();
		m_pNode->m_Journal.clear();
	}

	CMapNode* m_pGroup = nullptr;
	CInvalidateGeometryProbeNode* m_pNode = nullptr;
	CInvalidateGeometryProbeHelper* m_pHelper = nullptr;
};

void CountMeshRenderNotice(void* user, CMapMeshBase*)
{
	++*static_cast<int*>(user);
}
} // namespace

TEST_F(InvalidateGeometryTest, HelpersHearFirstThenDrawingDocumentAndRayTraceAreToldOnce)
{
	Settle();
	m_pNode->InvalidateGeometry();
	const std::vector<std::string> expected = {
		"helper geometry",
		"render 1",
		"helper render 1",
		"document 2",
		"raytrace",
	};
	EXPECT_EQ(m_pNode->m_Journal, expected);
}

TEST_F(InvalidateGeometryTest, KeptBoundsOfTheNodeAndOfEverythingAboveItAreMarked)
{
	Settle();
	CMapWorld* world = m_pDoc->GetWorld();
	ASSERT_EQ(m_pNode->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	ASSERT_EQ(m_pGroup->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	ASSERT_EQ(world->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);

	m_pNode->InvalidateGeometry();
	EXPECT_EQ(m_pNode->GetBoundsState(), MAPNODE_BOUNDS_DIRTY);
	EXPECT_EQ(m_pGroup->GetBoundsState(), MAPNODE_BOUNDS_CHILDREN_DIRTY);
	EXPECT_EQ(world->GetBoundsState(), MAPNODE_BOUNDS_CHILDREN_DIRTY);
}

TEST_F(InvalidateGeometryTest, AnInstanceShowingAContainerOfTheNodeHasItsBoundsMarked)
{
	CMapNode* instance = AddInstance("instance", m_pGroup);
	ASSERT_NE(instance, nullptr);
	Settle();
	instance->EnsureBoundsUpToDate(0);
	ASSERT_EQ(instance->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);

	m_pNode->InvalidateGeometry();
	EXPECT_NE(instance->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
}

TEST_F(InvalidateGeometryTest, TheRayTraceRecordsAreRebuiltAtTheNextUpdate)
{
	Settle();
	CMapWorld* world = m_pDoc->GetWorld();
	const int before = m_pHelper->m_nRebuilds;
	world->UpdateRayTracingEnvironment();
	ASSERT_EQ(m_pHelper->m_nRebuilds, before) << "nothing stale before the call";

	m_pNode->InvalidateGeometry();
	world->UpdateRayTracingEnvironment();
	EXPECT_EQ(m_pHelper->m_nRebuilds, before + 1);
}

TEST_F(InvalidateGeometryTest, TheDetailPropManagerPlacesTheNodeAnew)
{
	CDetailPropObjectManager* manager = m_pDoc->GetDetailPropObjects();
	ASSERT_NE(manager, nullptr);
	ASSERT_TRUE(manager->IsEnabled());
	manager->RegisterObject(m_pNode);
	manager->UpdateDirtyObjects();
	ASSERT_FALSE(manager->IsDirty(m_pNode));

	m_pNode->InvalidateGeometry();
	EXPECT_TRUE(manager->IsDirty(m_pNode));
	manager->RemoveObject(m_pNode);
}

// A mesh drops its own ray-trace data on top of what every node does, and its drawing is redone once, not once for
// the base and again for the mesh.
TEST_F(InvalidateGeometryTest, AMeshIsRedrawnOnceAndItsBoundsAreMarked)
{
	CMapMesh* mesh = CreateMapMesh(m_pDoc->GetFileId(), "mesh", __FILE__, __LINE__);
	ASSERT_NE(mesh, nullptr);
	m_pDoc->AddObject(mesh, m_pGroup);
	Settle();
	mesh->EnsureBoundsUpToDate(0);
	ASSERT_EQ(mesh->GetBoundsState(), MAPNODE_BOUNDS_CLEAN);
	int notices = 0;
	mesh->AddRenderListener(&CountMeshRenderNotice, &notices);

	mesh->InvalidateGeometry();
	EXPECT_EQ(notices, 1);
	EXPECT_EQ(mesh->GetBoundsState(), MAPNODE_BOUNDS_DIRTY);
	EXPECT_EQ(m_pGroup->GetBoundsState(), MAPNODE_BOUNDS_CHILDREN_DIRTY);
	mesh->RemoveRenderListener(&CountMeshRenderNotice, &notices);
}
