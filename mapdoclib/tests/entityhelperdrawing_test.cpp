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

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

namespace
{
// The shapes drawn into a context as "kind/mode" words.
std::vector<std::string> Shapes(const CToolRenderContext* context)
{
	std::vector<std::string> shapes;
	const CUtlVector<HelperDrawnShape_t*>* drawn = GetHelperDrawnShapes(context);
	for (int i = 0; drawn && i < drawn->Count(); ++i)
	{
		static const char* const kNames[] = {"tri", "poly", "line", "solidbox", "text"};
		shapes.push_back(std::string(kNames[(*drawn)[i]->m_nKind]) + "/" + std::to_string((*drawn)[i]->m_nRenderMode));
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
	void TearDown() override { ClearHelperDrawnShapes(&m_Context); }
	const HelperDrawnShape_t* Shape(int i) const { return (*GetHelperDrawnShapes(&m_Context))[i]; }
	CToolRenderContext m_Context;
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
		{0, 27, Repeat("tri/11", 12)},
		{1, 3, Repeat("poly/3", 6)},
		{1, 31, Repeat("tri/31", 12)},
		{1, 27, Concat(Repeat("tri/11", 12), Repeat("poly/3", 6))},
		{1, 7, Concat(Repeat("tri/7", 12), Repeat("poly/3", 6))},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.mode);
		ClearHelperDrawnShapes(&m_Context);
		CBaseHelper::DrawBox(&m_Context, mins, maxs, Color(10, 20, 30, 255), c.selection, c.mode);
		EXPECT_EQ(Shapes(&m_Context), c.shapes);
		EXPECT_EQ(m_Context.GetRenderModeDepth(), 0);
	}
}

TEST_F(HelperDrawingTest, FacesWindOutwardsAndTakeTheirColours)
{
	const Vector mins(0, 0, 0), maxs(1, 2, 3);
	const float alpha = GetEditorOptions().m_flSelectionOverlayAlpha;
	CBaseHelper::DrawBox(&m_Context, mins, maxs, Color(10, 20, 30, 255), 0, 0);
	// The first face is x = 0, split into corners (0, 3, 2) and (0, 1, 3).
	const HelperDrawnShape_t* first = Shape(0);
	EXPECT_EQ(first->m_Points[0], Vector(0, 0, 0));
	EXPECT_EQ(first->m_Points[1], Vector(0, 2, 3));
	EXPECT_EQ(first->m_Points[2], Vector(0, 2, 0));
	EXPECT_EQ(Shape(1)->m_Points[1], Vector(0, 0, 3));
	for (int i = 0; i < 12; ++i)
	{
		const Vector& a = Shape(i)->m_Points[0];
		const Vector& b = Shape(i)->m_Points[1];
		const Vector& c = Shape(i)->m_Points[2];
		const Vector center = (a + b + c) * (1.0f / 3.0f) - Vector(0.5f, 1.0f, 1.5f);
		// Every triangle winds the same way: its winding normal (b - a) x (c - a) points out of the box.
		EXPECT_GT((b - a).Cross(c - a).Dot(center), 0.0f) << i;
	}
	EXPECT_EQ(first->m_Color.r(), 10);
	EXPECT_EQ(first->m_Color.a(), int(std::lround(alpha * 255.0f)));

	// Lit mode scales by the lighting of each face's normal; a selected box takes the selection colour.
	ClearHelperDrawnShapes(&m_Context);
	CBaseHelper::DrawBox(&m_Context, mins, maxs, Color(10, 20, 30, 255), 1, 27);
	const Color selection = GetEditorOptions().GetActiveColorScheme().m_Colors[EDITOR_COLOR_SELECTION];
	const float side = GetRenderContextLightingFactor(&m_Context, Vector(-1, 0, 0));
	const float top = GetRenderContextLightingFactor(&m_Context, Vector(0, 0, 1));
	EXPECT_LT(side, top);
	EXPECT_EQ(Shape(0)->m_Color.r(), int(float(selection.r()) * side));
	EXPECT_EQ(Shape(8)->m_Color.g(), int(float(selection.g()) * top)); // the fifth face is z = 3
	EXPECT_EQ(Shape(0)->m_Color.a(), 255);
	EXPECT_EQ(Shape(12)->m_Color.r(), selection.r()); // the wire pass is unlit
}

TEST_F(EntityHelperTest, BoxHelpersDrawAPickableSolidBodyInTheSelectionPass)
{
	NewHelperDocument(3);
	CMapGameDataNode* entity = AddEntity("trigger_box");
	auto* box = static_cast<CAlignedBoxHelper*>(Attach(entity, "wirebox_local", {"a", "b"}));
	ASSERT_NE(box, nullptr);
	box->OnKeyValueChanged("a", "-1 -1 -1");
	box->OnKeyValueChanged("b", "1 1 1");
	CToolRenderContext context;
	const struct
	{
		int pass;
		bool selection;
		size_t count;
	} cases[] = {{4, true, 0}, {6, true, 0}, {5, true, 13}, {4, false, 0}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.pass);
		ClearHelperDrawnShapes(&context);
		SetHelperRenderPass(&context, c.pass, c.selection);
		box->Render(&context);
		EXPECT_EQ(Shapes(&context).size(), c.count);
		EXPECT_EQ(context.GetRenderModeDepth(), 0);
		EXPECT_FALSE(context.IsPickingEnabled());
	}
	SetHelperRenderPass(&context, 5, true);
	ClearHelperDrawnShapes(&context);
	box->Render(&context);
	const std::vector<std::string> shapes = Shapes(&context);
	ASSERT_FALSE(shapes.empty());
	EXPECT_EQ(shapes.back(), "solidbox/19");
	EXPECT_EQ((*GetHelperDrawnShapes(&context))[12]->m_Color.GetRawColor(), Color(0, 255, 0, 0).GetRawColor());
	ClearHelperDrawnShapes(&context);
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

	CToolRenderContext context;
	SetHelperRenderPass(&context, 5, false);
	light->Render(&context);
	EXPECT_TRUE(Shapes(&context).empty());

	ASSERT_TRUE(store->SetConVarValueFromText(store->FindConVar("dravik_show_light_truncation_error"), "1"));
	light->Render(&context);
	ASSERT_EQ(Shapes(&context).size(), 1u);
	const HelperDrawnShape_t* text = (*GetHelperDrawnShapes(&context))[0];
	EXPECT_EQ(std::string(text->m_Text.Get()).rfind("Truncation Error 4.0000\nIdeal Range ", 0), 0u);
	EXPECT_EQ(text->m_Points[0], Vector(10, 20, 36));
	EXPECT_EQ(text->m_vScreenOffset.y, -64.0f);
	EXPECT_EQ(text->m_Color.GetRawColor(), Color(255, 128, 128, 255).GetRawColor());
	EXPECT_EQ(text->m_flScale, -1.0f);

	// An unselected light shows nothing.
	ClearHelperDrawnShapes(&context);
	entity->SetSelected(0);
	light->Render(&context);
	EXPECT_TRUE(Shapes(&context).empty());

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
	CToolRenderContext context;
	context.SetRenderPass(5);
	context.SetSelectionPass(true);
	entity->Render(nullptr, &context);
	EXPECT_TRUE(Shapes(&context).empty()); // not selected

	entity->SetSelected(1);
	entity->Render(nullptr, &context);
	ASSERT_EQ(Shapes(&context), std::vector<std::string>{"line/-1"});
	const HelperDrawnShape_t* line = (*GetHelperDrawnShapes(&context))[0];
	EXPECT_EQ(line->m_Points[0], Vector(1, 2, 3));
	EXPECT_NEAR(line->m_Points[1].x, 1.0f, 1e-4f);
	EXPECT_NEAR(line->m_Points[1].y, 26.0f, 1e-4f);
	EXPECT_EQ(line->m_Color.GetRawColor(), Color(255, 255, 0, 255).GetRawColor());

	ClearHelperDrawnShapes(&context);
	context.SetSelectionPass(false);
	entity->Render(nullptr, &context);
	EXPECT_TRUE(Shapes(&context).empty());
	context.SetSelectionPass(true);
	context.SetRenderPass(6);
	entity->Render(nullptr, &context);
	EXPECT_TRUE(Shapes(&context).empty());
}

// The helpers read the pass the render updater set on the very context they draw with: a context made later (at any
// address) starts outside every pass, and a pass set either way is seen both ways.
TEST(HelperRenderPass, IsTheContextsOwn)
{
	CToolRenderContext drawn;
	SetHelperRenderPass(&drawn, 6, true);
	EXPECT_EQ(drawn.GetRenderPass(), 6);
	EXPECT_TRUE(drawn.IsSelectionPass());

	CToolRenderContext fresh;
	EXPECT_EQ(GetHelperRenderPass(&fresh), 0);
	EXPECT_FALSE(IsHelperSelectionPass(&fresh));
	fresh.SetRenderPass(5);
	fresh.SetSelectionPass(true);
	EXPECT_EQ(GetHelperRenderPass(&fresh), 5);
	EXPECT_TRUE(IsHelperSelectionPass(&fresh));
	EXPECT_FALSE(IsHelperSelectionPass(nullptr));
}
