// The lines an entity's class asks for to its parent and children, and the material a class change hands to the
// editable-mesh children of an entity.
#include "gamedatanodetestsupport.h"

#include <datamodel/dmelementfactory.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <toolrenderutils/toolrendercontext.h>

#include <gtest/gtest.h>

#include <memory>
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

// The render mode of the modes lines are drawn in here whose material the list takes, -1 for none.
int LineListMode(const CVertexListSceneObject* list)
{
	for (int mode : {1, 3, 7})
	{
		if (rendertest::IsListOfRenderMode(list, mode, false, list->GetLineThickness() != 0.0f))
			return mode;
	}
	return -1;
}

// The lines drawn: "from>to mode thickness" with the ends' x coordinates.
std::vector<std::string> DrawnLines(rendertest::CTestDrawing& drawing)
{
	std::vector<std::string> lines;
	for (const rendertest::DrawnLine_t& line :
		rendertest::LinesOf(rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_LINES)))
	{
		lines.push_back(std::to_string(int(line.m_vStart.x)) + ">" + std::to_string(int(line.m_vEnd.x)) + " " +
			std::to_string(LineListMode(line.m_pList)) + " " + std::to_string(int(line.m_pList->GetLineThickness())));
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
	}
	// Drawn in the main view (pass 5) unless another pass is given.
	std::vector<std::string> Render(CMapGameDataNode* entity, int pass = 5)
	{
		m_pDrawing = std::make_unique<rendertest::CTestDrawing>(&m_Host, pass);
		entity->Render(&m_pDrawing->Context());
		EXPECT_EQ(m_pDrawing->Context().GetRenderModeDepth(), 1);
		EXPECT_EQ(m_pDrawing->Context().GetLineThickness(), 0.0f);
		return DrawnLines(*m_pDrawing);
	}
	std::vector<rendertest::DrawnLine_t> Lines()
	{
		return rendertest::LinesOf(rendertest::VertexListsOf(m_pDrawing->List(), RENDER_PRIM_LINES));
	}

	CMapGameDataNode* m_pZone = nullptr;
	CMapGameDataNode* m_pMarker = nullptr;
	CMapGameDataNode* m_pNode = nullptr;
	rendertest::CScopedRenderServices m_Services;
	rendertest::CTestRenderHost m_Host;
	std::unique_ptr<rendertest::CTestDrawing> m_pDrawing;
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
	EXPECT_EQ(Render(m_pZone, 4), Lines{});
}

TEST_F(GameDataNodeLinesTest, ARenderStateWithoutThickLinesDrawsThemPlain)
{
	// A view that draws every line one pixel wide.
	m_Host.m_bLineThickness = false;
	rendertest::CTestDrawing drawing(&m_Host, 5);
	ASSERT_TRUE(drawing->PushRenderMode(7));
	m_pMarker->Render(&drawing.Context());
	EXPECT_EQ(DrawnLines(drawing), std::vector<std::string>{"10>100 7 0"});
	drawing->PopRenderMode();
}

TEST_F(GameDataNodeLinesTest, TheLineColourIsTheSelectionColourOnlyWhileSelected)
{
	const Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	Render(m_pMarker);
	std::vector<rendertest::DrawnLine_t> lines = Lines();
	ASSERT_EQ(lines.size(), 1u);
	Color unselected;
	CMapNode::GetDrawColor(m_pMarker, &unselected, nullptr);
	EXPECT_EQ(lines[0].m_nColor, unselected.GetRawColor());

	m_pZone->SetSelected(1);
	Render(m_pZone);
	lines = Lines();
	ASSERT_EQ(lines.size(), 2u);
	const uint32 packed = lines[0].m_nColor;
	const Color drawn(int(packed & 0xFF), int((packed >> 8) & 0xFF), int((packed >> 16) & 0xFF), int(packed >> 24));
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
