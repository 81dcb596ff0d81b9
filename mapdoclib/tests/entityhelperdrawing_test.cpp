// What helpers and entities draw: the shared box as six faces in one or two passes, the box helper's pick drawing,
// the light's truncation text and the direction line of a selected entity.
#include "entityhelpertestsupport.h"

#include <appframework/convar.h>
#include <appframework/interfaces.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/entities/boxhelpers.h>
#include <mapdoclib/entities/helperdrawing.h>
#include <mapdoclib/entities/lighthelpers.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/nodes/mapdoclibconvars.h>
#include <plinth0/icvar.h>
#include <plinth0/interface.h>
#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <testsupport/toolmaterialsmod.h>
#include <toolrenderutils/simplesceneobjectcontainer.h>
#include <toolrenderutils/textsceneobject.h>
#include <toolrenderutils/toolrendercontext.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include <string>
#include <vector>

namespace
{
// The render modes helpers draw in; modes 0 and 11 share one material (11 shades its faces by their normals).
int ModeOfList(const CVertexListSceneObject* list)
{
	for (int mode : {0, 3, 7, 19, 31})
	{
		if (rendertest::IsListOfRenderMode(list, mode, false, list->GetLineThickness() != 0.0f))
			return mode;
	}
	return -1;
}

// What was drawn, list after list: "tri/mode" per triangle, "poly/mode" per closed outline of four lines,
// "text" per text.
std::vector<std::string> Shapes(const rendertest::CTestDrawing& drawing)
{
	std::vector<std::string> shapes;
	for (int i = 0; i < drawing.List().Count(); ++i)
	{
		IToolSceneObjectContainer* container = drawing.List().Get(i);
		if (dynamic_cast<CTextSceneObject*>(container) || dynamic_cast<CSimpleSceneObjectContainer*>(container))
		{
			shapes.push_back("text");
			continue;
		}
		auto* list = dynamic_cast<CVertexListSceneObject*>(container);
		if (!list)
			continue;
		const std::string mode = std::to_string(ModeOfList(list));
		if (list->GetPrimitiveType() == RENDER_PRIM_TRIANGLES)
			for (int t = 0; t < list->GetPrimitiveCount(); ++t)
				shapes.push_back("tri/" + mode);
		else if (list->GetPrimitiveType() == RENDER_PRIM_LINES)
			for (int q = 0; q < list->GetPrimitiveCount() / 4; ++q)
				shapes.push_back("poly/" + mode);
	}
	return shapes;
}

std::vector<std::string> Repeat(const char* word, int count)
{
	return std::vector<std::string>(size_t(count), word);
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

class HelperDrawingTest : public ::testing::Test
{
protected:
	void SetUp() override { ASSERT_TRUE(m_Materials.IsReady()); }

	rendertest::CScopedRenderServices m_Services;
	// Lists of different modes tell apart by their materials.
	testsupport::CToolMaterialsMod m_Materials;
};
} // namespace

TEST_F(HelperDrawingTest, TheSharedBoxDrawsSixFacesInOneOrTwoPasses)
{
	const Vector mins(0, 0, 0), maxs(1, 2, 3);
	const struct
	{
		int selection;
		int mode;
		std::vector<std::string> shapes;
	} cases[] = {
		{0, 0, Repeat("tri/0", 12)},
		// Mode 27 is drawn as the lit mode 11.
		{0, 27, Repeat("tri/0", 12)},
		{1, 3, Repeat("poly/3", 6)},
		{1, 31, Repeat("tri/31", 12)},
		{1, 27, Concat(Repeat("tri/0", 12), Repeat("poly/3", 6))},
		{1, 7, Concat(Repeat("tri/7", 12), Repeat("poly/3", 6))},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.mode);
		rendertest::CTestDrawing drawing;
		CBaseHelper::DrawBox(&drawing.Context(), mins, maxs, Color(10, 20, 30, 255), c.selection, c.mode);
		EXPECT_EQ(Shapes(drawing), c.shapes);
		EXPECT_EQ(drawing->GetRenderModeDepth(), 1);
	}
}

TEST_F(HelperDrawingTest, FacesWindOutwardsAndTakeTheirColours)
{
	const Vector mins(0, 0, 0), maxs(1, 2, 3);
	const float alpha = GetEditorOptions().m_flSelectionOverlayAlpha;
	rendertest::CTestDrawing drawing;
	CBaseHelper::DrawBox(&drawing.Context(), mins, maxs, Color(10, 20, 30, 255), 0, 0);
	std::vector<ColoredVertex_t> v = rendertest::VerticesOf(rendertest::VertexListsOf(drawing.List()));
	ASSERT_EQ(v.size(), 36u);
	// The first face is x = 0, split into corners (0, 3, 2) and (0, 1, 3).
	EXPECT_EQ(v[0].m_vPosition, Vector(0, 0, 0));
	EXPECT_EQ(v[1].m_vPosition, Vector(0, 2, 3));
	EXPECT_EQ(v[2].m_vPosition, Vector(0, 2, 0));
	EXPECT_EQ(v[4].m_vPosition, Vector(0, 0, 3));
	for (int i = 0; i < 12; ++i)
	{
		const Vector& a = v[3 * i].m_vPosition;
		const Vector& b = v[3 * i + 1].m_vPosition;
		const Vector& c = v[3 * i + 2].m_vPosition;
		const Vector center = (a + b + c) * (1.0f / 3.0f) - Vector(0.5f, 1.0f, 1.5f);
		// Every triangle winds the same way: its winding normal (b - a) x (c - a) points out of the box.
		EXPECT_GT((b - a).Cross(c - a).Dot(center), 0.0f) << i;
	}
	EXPECT_EQ(v[0].m_Color[0], 10);
	EXPECT_EQ(v[0].m_Color[3], int(std::lround(alpha * 255.0f)));

	// Lit mode scales by the lighting of each face's normal; a selected box takes the selection colour.
	rendertest::CTestDrawing lit;
	CBaseHelper::DrawBox(&lit.Context(), mins, maxs, Color(10, 20, 30, 255), 1, 27);
	const Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	const float side = GetRenderContextLightingFactor(&lit.Context(), Vector(-1, 0, 0));
	const float top = GetRenderContextLightingFactor(&lit.Context(), Vector(0, 0, 1));
	EXPECT_LT(side, top);
	const std::vector<CVertexListSceneObject*> lists = rendertest::VertexListsOf(lit.List());
	ASSERT_EQ(lists.size(), 2u);
	v = rendertest::VerticesOf(lists[0]);
	ASSERT_EQ(v.size(), 36u);
	EXPECT_EQ(v[0].m_Color[0], int(float(selection.r()) * side));
	EXPECT_EQ(v[3 * 8].m_Color[1], int(float(selection.g()) * top)); // the fifth face is z = 3
	EXPECT_EQ(v[0].m_Color[3], 255);
	EXPECT_EQ(rendertest::VerticesOf(lists[1])[0].m_Color[0], selection.r()); // the wire pass is unlit
}

// A fixed box drawn in pass 5 follows the mode the view draws in: a wireframe view gets its outlines only, a selected
// box in another mode its faces in that mode and then its outlines.
// A box from entity keys may have corners of no number or far beyond any size; its face normals are then no number,
// and the lit faces take the colour 0 (the wire pass is unlit) instead of an integer conversion without a result.
TEST_F(HelperDrawingTest, LitFacesOfABoxWithoutUsableNormalsAreBlack)
{
	const float nan = std::nanf("");
	const float inf = INFINITY;
	struct Case_t
	{
		const char* name;
		Vector mins, maxs;
		int face; // a face whose normal has a component of no number
	};
	const Case_t cases[] = {
		{"corners beyond any size", Vector(-3e38f, -3e38f, -3e38f), Vector(3e38f, 3e38f, 3e38f), 0},
		{"an infinite corner", Vector(0, 0, 0), Vector(inf, 1, 1), 2},
		{"a corner of no number", Vector(nan, 0, 0), Vector(1, 1, 1), 0},
	};
	const Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	for (const Case_t& c : cases)
	{
		rendertest::CTestDrawing lit;
		CBaseHelper::DrawBox(&lit.Context(), c.mins, c.maxs, Color(10, 20, 30, 255), 1, 27);
		const std::vector<CVertexListSceneObject*> lists = rendertest::VertexListsOf(lit.List());
		ASSERT_EQ(lists.size(), 2u) << c.name;
		const std::vector<ColoredVertex_t> v = rendertest::VerticesOf(lists[0]);
		ASSERT_EQ(v.size(), 36u) << c.name;
		for (int i = 6 * c.face; i < 6 * c.face + 6; ++i)
		{
			EXPECT_EQ(v[i].m_Color[0], 0) << c.name << " " << i;
			EXPECT_EQ(v[i].m_Color[1], 0) << c.name << " " << i;
			EXPECT_EQ(v[i].m_Color[2], 0) << c.name << " " << i;
			EXPECT_EQ(v[i].m_Color[3], 255) << c.name << " " << i;
		}
		EXPECT_EQ(rendertest::VerticesOf(lists[1])[0].m_Color[0], selection.r()) << c.name;
	}
}

TEST_F(EntityHelperTest, AFixedBoxDrawsItsFacesInTheViewsCurrentMode)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	std::unique_ptr<CAlignedBoxHelper> box(CAlignedBoxHelper::CreateFixed(Vector(-8, -8, -8), Vector(8, 8, 8)));
	box->SetOwner(entity);
	rendertest::CScopedRenderServices services;
	testsupport::CToolMaterialsMod materials;
	ASSERT_TRUE(materials.IsReady());
	const struct
	{
		int viewMode;
		int selection;
		std::vector<std::string> shapes;
	} cases[] = {
		{3, 1, Repeat("poly/3", 6)},
		{3, 0, Repeat("poly/3", 6)},
		{7, 0, Repeat("tri/7", 12)},
		{7, 1, Concat(Repeat("tri/7", 12), Repeat("poly/3", 6))},
		{31, 1, Repeat("tri/31", 12)},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.viewMode << " " << c.selection);
		entity->SetSelected(c.selection);
		rendertest::CTestDrawing drawing(nullptr, 5);
		ASSERT_TRUE(drawing->PushRenderMode(c.viewMode));
		box->Render(&drawing.Context());
		EXPECT_EQ(Shapes(drawing), c.shapes);
		EXPECT_EQ(drawing->GetRenderModeDepth(), 2);
		drawing->PopRenderMode();
	}
}

TEST_F(EntityHelperTest, BoxHelpersDrawAPickableSolidBodyInTheSelectionPass)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	auto* box = static_cast<CAlignedBoxHelper*>(Attach(entity, "wirebox_local", {"a", "b"}));
	ASSERT_NE(box, nullptr);
	box->OnKeyValueChanged("a", "-1 -1 -1");
	box->OnKeyValueChanged("b", "1 1 1");
	rendertest::CScopedRenderServices services;
	// The selection pass is drawn for an orthographic view; neither host picks.
	rendertest::CTestRenderHost orthographic, perspective;
	orthographic.SetOrthographic(Vector(-1000, 0, 0), 1.0f, 640, 480);
	orthographic.m_bPicking = perspective.m_bPicking = false;
	const struct
	{
		int pass;
		bool selection;
		size_t count;
	} cases[] = {{4, true, 0}, {6, true, 0}, {5, true, 24}, {4, false, 0}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.pass);
		rendertest::CTestDrawing drawing(c.selection ? &orthographic : &perspective, c.pass);
		box->Render(&drawing.Context());
		// Pass 5 of the selection: the box's 12 triangles and the solid body's 12.
		EXPECT_EQ(Shapes(drawing).size(), c.count);
		EXPECT_EQ(drawing->GetRenderModeDepth(), 1);
		EXPECT_EQ(drawing->GetPickingDepth(), 0);
	}
	// The solid body, last, in mode 19 and the colour 0x0000ff00, inside a picking scope of the owner.
	rendertest::CTestDrawing drawing(&orthographic, 5);
	box->Render(&drawing.Context());
	const std::vector<CVertexListSceneObject*> lists = rendertest::VertexListsOf(drawing.List(), RENDER_PRIM_TRIANGLES);
	ASSERT_FALSE(lists.empty());
	EXPECT_EQ(ModeOfList(lists.back()), 19);
	EXPECT_EQ(lists.back()->GetVertexCount(), 36);
	EXPECT_EQ(rendertest::ColorOf(rendertest::VerticesOf(lists.back())[0]), Color(0, 255, 0, 0).GetRawColor());
	ASSERT_EQ(lists.back()->GetPickSegments().Count(), 2);
	EXPECT_EQ(lists.back()->GetPickSegments()[0].m_pOwner, static_cast<IHitTestable*>(entity));
}
TEST_F(EntityHelperTest, ALightShowsItsTruncationErrorWhileTheVariableIsOn)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("light_omni", {{"color", "255 255 255"}, {"range", "50"}});
	entity->SetOrigin(Vector(10, 20, 30));
	entity->SetSelected(1);
	CBaseHelper* light = Attach(entity, "light");
	ASSERT_NE(light, nullptr);

	ICvar* store = static_cast<ICvar*>(Plinth0_CreateInterface(CVAR_INTERFACE_VERSION, nullptr));
	ASSERT_NE(store, nullptr);
	ICvar* const previous = g_pCVar;
	g_pCVar = store;
	if (!dravik_show_light_truncation_error.IsValid())
		GetConVarRegistrar().Register(0);

	// Text of world space needs a view and the scene system, which makes it.
	rendertest::CScopedRenderServices services;
	rendertest::CTestRenderHost host;
	{
		rendertest::CTestDrawing drawing(&host, 5);
		light->Render(&drawing.Context());
		EXPECT_TRUE(Shapes(drawing).empty());
	}

	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_show_light_truncation_error"), "1"));
	{
		rendertest::CTestDrawing drawing(&host, 5);
		light->Render(&drawing.Context());
		ASSERT_EQ(Shapes(drawing), std::vector<std::string>{"text"});
		auto* container = dynamic_cast<CSimpleSceneObjectContainer*>(drawing.List().Get(0));
		ASSERT_NE(container, nullptr);
		const rendertest::SceneObjectRecord_t* text = services.Scene().FindRecord(container->GetSceneObject());
		ASSERT_NE(text, nullptr);
		EXPECT_EQ(text->m_TextString.rfind("Truncation Error 4.0000\nIdeal Range ", 0), 0u);
		EXPECT_EQ(text->m_vTextPosition, Vector(10, 20, 36));
		// The screen offset is the record's first field; the scale -1 (the default size) goes with it.
		EXPECT_EQ(text->m_Text.m_vOrigin[1], -64.0f);
		EXPECT_EQ(text->m_Text.m_Color[0], 255);
		EXPECT_EQ(text->m_Text.m_Color[1], 128);
		EXPECT_EQ(text->m_Text.m_Color[2], 128);
		EXPECT_EQ(text->m_Text.m_Color[3], 255);
		EXPECT_EQ(text->m_Text.m_flScale, -1.0f);
	}

	// An unselected light shows nothing.
	entity->SetSelected(0);
	{
		rendertest::CTestDrawing drawing(&host, 5);
		light->Render(&drawing.Context());
		EXPECT_TRUE(Shapes(drawing).empty());
	}

	store->SetConVarValueFromText(store->FindConVar("dravik_show_light_truncation_error"), "0");
	g_pCVar = previous;
}

TEST_F(EntityHelperTest, ASelectedEntityShowsItsFacingInTheSelectionPass)
{
	NewHelperDocument(0);
	auto* entity = static_cast<CMapEntity*>(MakeNode("CMapEntity", "e"));
	ASSERT_NE(entity, nullptr);
	m_pDoc->AddObject(entity, nullptr);
	entity->SetOrigin(Vector(1, 2, 3));
	entity->SetAngles(QAngle(0, 90, 0));
	rendertest::CScopedRenderServices services;
	// The selection pass is drawn for an orthographic view.
	rendertest::CTestRenderHost orthographic, perspective;
	orthographic.SetOrthographic(Vector(-1000, 0, 0), 1.0f, 640, 480);
	auto lines = [&](rendertest::CTestRenderHost& host, int pass) {
		rendertest::CTestDrawing drawing(&host, pass);
		entity->Render(&drawing.Context());
		return rendertest::LinesOf(rendertest::VertexListsOf(drawing.List()));
	};
	EXPECT_TRUE(lines(orthographic, 5).empty()); // not selected

	entity->SetSelected(1);
	const std::vector<rendertest::DrawnLine_t> facing = lines(orthographic, 5);
	ASSERT_EQ(facing.size(), 1u);
	EXPECT_EQ(facing[0].m_vStart, Vector(1, 2, 3));
	EXPECT_NEAR(facing[0].m_vEnd.x, 1.0f, 1e-4f);
	EXPECT_NEAR(facing[0].m_vEnd.y, 26.0f, 1e-4f);
	EXPECT_EQ(facing[0].m_nColor, Color(255, 255, 0, 255).GetRawColor());

	EXPECT_TRUE(lines(perspective, 5).empty());
	EXPECT_TRUE(lines(orthographic, 6).empty());
}

// The helpers read the pass from the context they draw with: the kind of its scene view, and the selection pass of
// an orthographic view.
TEST(HelperRenderPass, IsTheContextsOwn)
{
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	rendertest::CTestRenderHost orthographic;
	orthographic.SetOrthographic(Vector(0, 0, 0), 1.0f, 640, 480);
	CToolRenderContext drawn(&orthographic, nullptr, 6, nullptr, identity);
	EXPECT_EQ(GetHelperRenderPass(&drawn), 6);
	EXPECT_TRUE(IsHelperSelectionPass(&drawn));

	rendertest::CTestRenderHost perspective;
	CToolRenderContext main(&perspective, nullptr, 5, nullptr, identity);
	EXPECT_EQ(GetHelperRenderPass(&main), 5);
	EXPECT_FALSE(IsHelperSelectionPass(&main));
	CToolRenderContext noView(nullptr, nullptr, 5, nullptr, identity);
	EXPECT_FALSE(IsHelperSelectionPass(&noView));
	EXPECT_FALSE(IsHelperSelectionPass(nullptr));
	EXPECT_EQ(GetHelperRenderPass(nullptr), 0);
}
