// The document's detail-prop objects: registration, the "ShowGrass" switch, dirty nodes rebuilt from geometry, nodes
// under an edit override following their transform only, removal and reloads.
#include "entityhelpertestsupport.h"

#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/detailpropobjectmanager.h>

#include <gtest/gtest.h>

namespace
{
class CSquareSource : public IDetailPropGeometrySource
{
public:
	void GatherDetailPropGeometry(CMapNode* /*node*/, DetailPropGeometry_t* out) override
	{
		++m_nGathers;
		DetailPropSurfaceTriangle_t a{{Vector(0, 0, 0), Vector(50, 0, 0), Vector(50, 50, 0)}, 0};
		DetailPropSurfaceTriangle_t b{{Vector(0, 0, 0), Vector(50, 50, 0), Vector(0, 50, 0)}, 0};
		out->m_Triangles.AddToTail(a);
		out->m_Triangles.AddToTail(b);
	}
	int m_nGathers = 0;
};

int32 g_nOverrideState = 0;
int32 OverrideState(const CMapNode*)
{
	return g_nOverrideState;
}

class DetailPropsTest : public EntityHelperTest
{
protected:
	void SetUp() override
	{
		EntityHelperTest::SetUp();
		m_bShowGrass = GetEditorOptions().m_bShowGrass;
		GetEditorOptions().m_bShowGrass = true;
		SetDetailPropGeometrySource(&m_Source);
		g_nOverrideState = 0;
		SetDetailPropEditOverrideQuery(&OverrideState);
		NewHelperDocument(3);
		m_pManager = GetMapDocEntityServices(m_pDoc.get())->m_pDetailProps;
		m_pManager->GetDetailPropManager().SetPropTypeDensity(0, 0.01f);
	}
	void TearDown() override
	{
		SetDetailPropGeometrySource(nullptr);
		SetDetailPropEditOverrideQuery(nullptr);
		GetEditorOptions().m_bShowGrass = m_bShowGrass;
		EntityHelperTest::TearDown();
	}
	int32 PropCount(CMapNode* node)
	{
		const int32 id[1] = {node->GetNodeID()};
		const CUtlVector<DetailPropPlacement_t>* props = m_pManager->GetDetailPropManager().FindInstanceProps(id, 1);
		return props ? props->Count() : -1;
	}

	CSquareSource m_Source;
	CDetailPropObjectManager* m_pManager = nullptr;
	bool m_bShowGrass = true;
};
} // namespace

TEST_F(DetailPropsTest, ARegisteredNodeGetsPropsOnTheNextUpdateAndLeavesTheDirtySet)
{
	CMapNode* mesh = AddNode("mesh");
	m_pManager->RegisterObject(mesh);
	m_pManager->RegisterObject(mesh);
	EXPECT_EQ(m_pManager->GetRegisteredCount(), 1);
	EXPECT_TRUE(m_pManager->IsDirty(mesh));
	m_pManager->Update();
	EXPECT_FALSE(m_pManager->IsDirty(mesh));
	EXPECT_GT(PropCount(mesh), 0);
	EXPECT_EQ(m_Source.m_nGathers, 1);
	m_pManager->Update();
	EXPECT_EQ(m_Source.m_nGathers, 1);

	m_pManager->RemoveObject(mesh);
	EXPECT_EQ(PropCount(mesh), -1);
	EXPECT_FALSE(m_pManager->IsRegistered(mesh));
}

TEST_F(DetailPropsTest, SwitchingShowGrassOnCatchesUpEveryRegisteredNode)
{
	CMapNode* mesh = AddNode("mesh");
	GetEditorOptions().m_bShowGrass = false;
	m_pManager->Update();
	EXPECT_FALSE(m_pManager->IsEnabled());
	m_pManager->RegisterObject(mesh);
	m_pManager->Update();
	EXPECT_EQ(PropCount(mesh), -1);
	// While disabled, changes are not recorded.
	m_pManager->MarkObjectDirty(mesh);
	GetEditorOptions().m_bShowGrass = true;
	m_pManager->Update();
	EXPECT_GT(PropCount(mesh), 0);
	GetEditorOptions().m_bShowGrass = false;
	m_pManager->Update();
	EXPECT_EQ(PropCount(mesh), -1);
	EXPECT_FALSE(m_pManager->IsDirty(mesh));
}

TEST_F(DetailPropsTest, UnderAnEditOverrideThePropsFollowTheTransformUntilItEnds)
{
	CMapNode* mesh = AddNode("mesh");
	m_pManager->RegisterObject(mesh);
	m_pManager->Update();
	const int32 id[1] = {mesh->GetNodeID()};
	const float x = (*m_pManager->GetDetailPropManager().FindInstanceProps(id, 1))[0].m_vPosition.x;

	g_nOverrideState = 1;
	mesh->SetOriginValue(Vector(100.0f, 0.0f, 0.0f));
	m_pManager->MarkObjectDirty(mesh);
	m_pManager->Update();
	EXPECT_TRUE(m_pManager->IsDirty(mesh));
	EXPECT_FLOAT_EQ((*m_pManager->GetDetailPropManager().FindInstanceProps(id, 1))[0].m_vPosition.x, x + 100.0f);
	EXPECT_EQ(m_Source.m_nGathers, 1);

	g_nOverrideState = 2;
	m_pManager->Update();
	EXPECT_EQ(PropCount(mesh), -1);
	EXPECT_TRUE(m_pManager->IsDirty(mesh));

	g_nOverrideState = 0;
	m_pManager->Update();
	EXPECT_FALSE(m_pManager->IsDirty(mesh));
	EXPECT_GT(PropCount(mesh), 0);
	EXPECT_EQ(m_Source.m_nGathers, 2);
}

TEST_F(DetailPropsTest, AReloadRebuildsEveryNodeAndAsksForAFrame)
{
	CMapNode* mesh = AddNode("mesh");
	m_pManager->RegisterObject(mesh);
	m_pManager->Update();
	int frames = 0;
	auto callback = [](void* context, const EventForceRenderNextFrame_t*) { ++*static_cast<int*>(context); };
	GetGlobalToolEventDispatcher()->m_Dispatcher.AddListener<EventForceRenderNextFrame_t>(callback, &frames);
	m_pManager->GetDetailPropManager().ReloadPropTypes();
	GetGlobalToolEventDispatcher()->m_Dispatcher.RemoveListener<EventForceRenderNextFrame_t>(callback, &frames);
	EXPECT_EQ(frames, 1);
	EXPECT_TRUE(m_pManager->IsDirty(mesh));
	m_pManager->Update();
	EXPECT_EQ(m_Source.m_nGathers, 2);
}
