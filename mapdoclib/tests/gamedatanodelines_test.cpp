// The lines an entity's class asks for to its parent and children, and the material a class change hands to the
// editable-mesh children of an entity.
#include "gamedatanodetestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <toolrenderutils/toolrender.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A node that presents itself as an editable mesh.
class CEditableMeshTestNode : public CMapNode
{
	DECLARE_MAP_CLASS(CEditableMeshTestNode, CMapNode)

	CMapNode* AsEditableMesh() override { return this; }
};
IMPLEMENT_ELEMENT_FACTORY_LIST(CEditableMeshTestNode, CEditableMeshTestNode, CMapNode, 0)

std::vector<std::string> s_MaterialLog;
void RecordMeshMaterial(CMapNode* mesh, const char* material)
{
	s_MaterialLog.push_back(std::string(mesh->GetName()) + "=" + material);
}

// The lines drawn into the context: "from>to mode thickness" with the ends' x coordinates.
std::vector<std::string> DrawnLines(const CToolRenderContext& context)
{
	std::vector<std::string> lines;
	const CUtlVector<HelperDrawnShape_t*>* shapes = GetHelperDrawnShapes(&context);
	for (int i = 0; shapes && i < shapes->Count(); ++i)
	{
		const HelperDrawnShape_t* shape = (*shapes)[i];
		if (shape->m_nKind != HelperDrawnShape_t::LINE)
			continue;
		lines.push_back(std::to_string(int(shape->m_Points[0].x)) + ">" + std::to_string(int(shape->m_Points[1].x)) +
			" " + std::to_string(shape->m_nRenderMode) + " " + std::to_string(int(shape->m_flLineThickness)));
	}
	return lines;
}

class GameDataNodeLinesTest : public GameDataNodeTest
{
protected:
	void SetUp() override
	{
		GameDataNodeTest::SetUp();
		m_pZone = NewEntity("trigger_zone", m_pWorld);
		m_pZone->SetOrigin(Vector(100, 0, 0));
		m_pMarker = NewEntity("zone_marker", m_pZone);
		m_pMarker->SetOrigin(Vector(10, 0, 0));
		m_pNode = NewEntity("info_node", m_pZone);
		m_pNode->SetOrigin(Vector(20, 0, 0));
		m_Context.SetRenderPass(5);
	}
	void TearDown() override
	{
		ClearHelperDrawnShapes(&m_Context);
		SetRenderContextRenderState(&m_Context, 0);
		GameDataNodeTest::TearDown();
	}
	std::vector<std::string> Render(CMapGameDataNode* entity)
	{
		ClearHelperDrawnShapes(&m_Context);
		entity->Render(nullptr, &m_Context);
		EXPECT_EQ(m_Context.GetRenderModeDepth(), 0);
		EXPECT_EQ(m_Context.GetLineThickness(), 0.0f);
		return DrawnLines(m_Context);
	}

	CMapGameDataNode* m_pZone = nullptr;
	CMapGameDataNode* m_pMarker = nullptr;
	CMapGameDataNode* m_pNode = nullptr;
	CToolRenderContext m_Context;
};
} // namespace

TEST_F(GameDataNodeLinesTest, LinesFollowTheModesOfTheClassAndTheSelection)
{
	using Lines = std::vector<std::string>;
	// The zone draws to its children only while selected; the marker always draws to its parent.
	EXPECT_EQ(Render(m_pZone), Lines{});
	EXPECT_EQ(Render(m_pMarker), (Lines{"10>100 3 2"}));
	EXPECT_EQ(Render(m_pNode), Lines{});

	m_pZone->SetSelected(1);
	EXPECT_EQ(Render(m_pZone), (Lines{"100>10 3 2", "100>20 3 2"}));
	// A hidden child gets no line; the world as a parent never does.
	m_pNode->SetVisible(false);
	EXPECT_EQ(Render(m_pZone), (Lines{"100>10 3 2"}));
	m_pZone->RemoveChild(m_pMarker, false);
	m_pWorld->AddChild(m_pMarker);
	EXPECT_EQ(Render(m_pMarker), Lines{});

	// Pass 4 draws no lines at all.
	m_Context.SetRenderPass(4);
	EXPECT_EQ(Render(m_pZone), Lines{});
}

TEST_F(GameDataNodeLinesTest, ARenderStateWithoutThickLinesDrawsThemPlain)
{
	SetRenderContextRenderState(&m_Context, -1);
	m_Context.PushRenderMode(7);
	ClearHelperDrawnShapes(&m_Context);
	m_pMarker->Render(nullptr, &m_Context);
	EXPECT_EQ(DrawnLines(m_Context), std::vector<std::string>{"10>100 7 0"});
	m_Context.PopRenderMode();
}

TEST_F(GameDataNodeLinesTest, TheLineColourIsTheSelectionColourOnlyWhileSelected)
{
	const Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	Render(m_pMarker);
	const CUtlVector<HelperDrawnShape_t*>* shapes = GetHelperDrawnShapes(&m_Context);
	ASSERT_TRUE(shapes && shapes->Count() == 1);
	Color unselected;
	CMapNode::GetDrawColor(m_pMarker, &unselected, nullptr);
	EXPECT_EQ((*shapes)[0]->m_Color.GetRawColor(), unselected.GetRawColor());

	m_pZone->SetSelected(1);
	Render(m_pZone);
	shapes = GetHelperDrawnShapes(&m_Context);
	ASSERT_TRUE(shapes && shapes->Count() == 2);
	const Color drawn = (*shapes)[0]->m_Color;
	EXPECT_EQ(drawn.r(), selection.r());
	EXPECT_EQ(drawn.g(), selection.g());
	EXPECT_EQ(drawn.b(), selection.b());
	EXPECT_EQ(drawn.a(), 255);
	EXPECT_NE(unselected.GetRawColor(), drawn.GetRawColor());
}

TEST_F(GameDataNodeTest, AClassChangeHandsItsMaterialToEditableMeshChildren)
{
	s_MaterialLog.clear();
	SetEditableMeshMaterialFunction(&RecordMeshMaterial);
	CMapGameDataNode* entity = NewEntity("info_node", m_pWorld);
	CMapNode* mesh = Add(entity, "mesh", "CEditableMeshTestNode");
	Add(entity, "plain", "MapNode");

	EXPECT_TRUE(entity->ChangeClass("trigger_zone", false));
	EXPECT_EQ(s_MaterialLog, std::vector<std::string>{"mesh=materials/tools/trigger.zmat"});
	// A class without the material clears the override.
	EXPECT_TRUE(entity->ChangeClass("info_node", false));
	EXPECT_EQ(s_MaterialLog.back(), "mesh=");
	// The same class without force changes nothing.
	const size_t calls = s_MaterialLog.size();
	EXPECT_FALSE(entity->ChangeClass("INFO_NODE", false));
	EXPECT_EQ(s_MaterialLog.size(), calls);
	EXPECT_NE(mesh, nullptr);
	SetEditableMeshMaterialFunction(nullptr);
}
