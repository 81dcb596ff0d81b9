// One tool view end to end: a node that draws lines, a box, a thick line, a handle, a picking quad and text in render
// modes 3, 5, 12 and 31 is updated through the world, and the vertex lists its binding holds are compared with the
// keys, counts and vertices worked out from the drawing calls; the picking quad's segment is then hit.
#include <toolrenderutils/hittestable.h>
#include <toolrenderutils/renderablebinding.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/textsceneobject.h>
#include <toolrenderutils/toolrenderable.h>
#include <toolrenderutils/toolrenderableworld.h>
#include <toolrenderutils/toolrendercallbacks.h>
#include <toolrenderutils/toolrendercontext.h>

#include <rendertestsupport/renderservicesfixture.h>
#include <rendertestsupport/testtoolview.h>
#include <testsupport/toolmaterialsmod.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
using rendertest::VerticesOf;

class CPickableNode final : public IToolRenderCallbacks, public IHitTestable
{
public:
	void Render(CToolRenderContext* context) override
	{
		ASSERT_TRUE(context->PushRenderMode(3));
		context->SetColor(0xFF0000FFu); // red
		context->DrawLine(Vector(0, 0, 0), Vector(0, 10, 0));
		context->DrawLine(Vector(0, 10, 0), Vector(0, 10, 10));
		context->PopRenderMode();

		ASSERT_TRUE(context->PushRenderMode(5));
		context->SetColor(0xFF00FF00u); // green
		context->DrawBox(Vector(1, 2, 3), Vector(2, 4, 6));
		context->PopRenderMode();

		ASSERT_TRUE(context->PushRenderMode(12));
		context->DrawThickLine(Vector(0, 0, 0), Vector(0, 0, 10), 2.0f, false, Color(0, 0, 255, 255), 0);
		context->PopRenderMode();

		context->SetHandleStyle(4, 2);
		context->SetHandleColor(10, 20, 30);
		context->DrawHandle(Vector(0, 5, 5), Vector(0, 0, 1), 0.5f, 0, 0, 0);

		ASSERT_TRUE(context->PushRenderMode(31));
		context->BeginPicking(this, 42, nullptr);
		context->DrawQuad(Vector(5, -3, -3), Vector(5, 3, -3), Vector(5, 3, 3), Vector(5, -3, 3),
			Color(255, 255, 255, 255), false);
		context->EndPicking();
		context->PopRenderMode();

		context->DrawScreenText("node", Vector2D(8, 16), Color(255, 255, 255, 255));
	}
	void HitTest(CHitTestContext*) override {}
	bool IsSelectedForHitTest() override { return false; }

	CToolRenderable m_Renderable;
};

struct ExpectedVertex_t
{
	Vector m_vPosition;
	uint32 m_nColor;
};

void ExpectVertices(const CVertexListSceneObject* list, const std::vector<ExpectedVertex_t>& expected,
	float tolerance = 0.0f)
{
	const std::vector<ColoredVertex_t> actual = VerticesOf(list);
	ASSERT_EQ(actual.size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i)
	{
		const Vector d = actual[i].m_vPosition - expected[i].m_vPosition;
		EXPECT_LE(d.Length(), tolerance) << "vertex " << i << " at " << actual[i].m_vPosition.x << " "
										 << actual[i].m_vPosition.y << " " << actual[i].m_vPosition.z;
		EXPECT_EQ(rendertest::ColorOf(actual[i]), expected[i].m_nColor) << "vertex " << i;
	}
}

// The key a vertex list of a material choice gets in the main view of a document (layer 0, no added flags): the
// layer token of the choice's layer index, and no default flags (tool layers are never layer 0).
void ExpectKey(const CVertexListSceneObject* list, int primitiveType, const ToolMaterialChoice& choice, bool proxy)
{
	EXPECT_EQ(list->GetPrimitiveType(), primitiveType);
	EXPECT_EQ(list->GetMaterial(), choice.m_hMaterial);
	EXPECT_EQ(list->GetLayerIndex(), choice.m_nLayerIndex);
	EXPECT_EQ(list->GetSharedRenderParams(), choice.m_pRenderParams);
	uint32 token = 0;
	GetToolLayerToken(token, choice.m_nLayerIndex);
	EXPECT_EQ(list->m_nLayerToken, token);
	EXPECT_EQ(list->GetCreationFlags(), 0u);
	EXPECT_EQ(list->IsSelectionProxy(), proxy);
	EXPECT_EQ(list->GetLineThickness(), 0.0f);
	EXPECT_EQ(list->GetVertexStride(), 56);
	EXPECT_EQ(list->GetInputLayout(), GetColoredVertexLayout());
}

TEST(ToolView, ANodeDrawnInFourModesLeavesTheExpectedVertexListsAndIsHitThroughItsPickingQuad)
{
	rendertest::CScopedRenderServices services;
	// The tool materials loaded, so that every key names its own material.
	testsupport::CToolMaterialsMod materials;
	ASSERT_TRUE(materials.IsReady());
	CToolRenderableWorld world("Dravik", true);
	rendertest::CTestToolView view(&world);
	// Orthographic along +x from x = -100, half a unit a pixel: screen right is -y, up is +z.
	view.Host().SetOrthographic(Vector(-100, 0, 0), 0.5f, 640, 480);
	view.Host().m_nTextStyle = 3;

	CPickableNode node;
	node.m_Renderable.Bind(&node, &world);
	node.m_Renderable.MarkDirty(1);
	view.Update();

	CRenderableBinding* binding = node.m_Renderable.GetBinding(view.Main());
	ASSERT_NE(binding, nullptr);
	const CRenderableContainerList& drawn = binding->GetBaseList();
	const std::vector<CVertexListSceneObject*> lists = rendertest::VertexListsOf(drawn);
	ASSERT_EQ(lists.size(), 5u);
	ASSERT_EQ(drawn.Count(), 6) << "five lists and the text";

	// Keys. Wireframe modes get the snap-to-pixels bit (0x40) in an orthographic view: mode 3 is 0x41, mode 5 0x61;
	// mode 12 is 0x10, and mode 31 draws with it as a selection proxy.
	ToolMaterialChoice choice;
	ExpectKey(lists[0], RENDER_PRIM_LINES, GetVertexColorMaterial(choice, 0x41), false);
	ExpectKey(lists[1], RENDER_PRIM_LINES, GetVertexColorMaterial(choice, 0x61), false);
	ExpectKey(lists[2], RENDER_PRIM_TRIANGLES, GetVertexColorMaterial(choice, 0x10), false);
	ExpectKey(lists[3], RENDER_PRIM_POINTS, GetHandleShapeMaterial(choice, 2, false, false, false), false);
	ExpectKey(lists[4], RENDER_PRIM_TRIANGLES, GetVertexColorMaterial(choice, 0x10), true);
	EXPECT_NE(lists[0]->GetMaterial(), nullptr);
	EXPECT_NE(lists[0]->GetMaterial(), lists[2]->GetMaterial()) << "wireframe and fill materials";
	EXPECT_NE(lists[3]->GetMaterial(), nullptr);

	const uint32 red = 0xFF0000FFu, green = 0xFF00FF00u, blue = 0xFFFF0000u, white = 0xFFFFFFFFu;

	// Mode 3: the two lines.
	ExpectVertices(lists[0], {{{0, 0, 0}, red}, {{0, 10, 0}, red}, {{0, 10, 0}, red}, {{0, 10, 10}, red}});
	const std::vector<ColoredVertex_t> lines = VerticesOf(lists[0]);
	EXPECT_EQ(lines[1].m_vTexCoord, Vector(0, 0, 0));
	EXPECT_EQ(lines[3].m_vTexCoord, Vector(0, 10, 0));

	// Mode 5: the box's 12 edges.
	ExpectVertices(lists[1],
		{{{1, 2, 3}, green}, {{2, 2, 3}, green}, {{2, 2, 3}, green}, {{2, 4, 3}, green}, {{2, 4, 3}, green},
			{{1, 4, 3}, green}, {{1, 4, 3}, green}, {{1, 2, 3}, green}, {{1, 2, 6}, green}, {{2, 2, 6}, green},
			{{2, 2, 6}, green}, {{2, 4, 6}, green}, {{2, 4, 6}, green}, {{1, 4, 6}, green}, {{1, 4, 6}, green},
			{{1, 2, 6}, green}, {{1, 2, 3}, green}, {{1, 2, 6}, green}, {{2, 2, 3}, green}, {{2, 2, 6}, green},
			{{2, 4, 3}, green}, {{2, 4, 6}, green}, {{1, 4, 3}, green}, {{1, 4, 6}, green}});

	// Mode 12: the thick line from (0, 0, 0) to (0, 0, 10), 2 wide. Its side is (mid - eye) x (end - start) =
	// (100, 0, 5) x (0, 0, 10), along -y: a ribbon from y = -1 to 1, then a cap of 12 fan triangles at each end,
	// around the end with axes (0, -1, 0) and (0, 0, 1): point i at (0, -cos 30i, sin 30i).
	const float c[13] = {1, 0.8660254f, 0.5f, 0, -0.5f, -0.8660254f, -1, -0.8660254f, -0.5f, 0, 0.5f, 0.8660254f, 1};
	const float s[13] = {0, 0.5f, 0.8660254f, 1, 0.8660254f, 0.5f, 0, -0.5f, -0.8660254f, -1, -0.8660254f, -0.5f, 0};
	std::vector<ExpectedVertex_t> ribbon = {{{0, -1, 0}, blue}, {{0, -1, 10}, blue}, {{0, 1, 10}, blue},
		{{0, -1, 0}, blue}, {{0, 1, 10}, blue}, {{0, 1, 0}, blue}};
	for (float end : {0.0f, 10.0f})
	{
		for (int i = 0; i < 12; ++i)
		{
			ribbon.push_back({{0, 0, end}, blue});
			ribbon.push_back({{0, -c[i + 1], end + s[i + 1]}, blue});
			ribbon.push_back({{0, -c[i], end + s[i]}, blue});
		}
	}
	ExpectVertices(lists[2], ribbon, 1e-5f);

	// The handle: one point at its position, texture coordinate twice its size, tangent its direction and w.
	ExpectVertices(lists[3], {{{0, 5, 5}, 0xFF1E140Au}});
	const std::vector<ColoredVertex_t> handle = VerticesOf(lists[3]);
	EXPECT_EQ(handle[0].m_vTexCoord, Vector(8, 8, 8));
	EXPECT_EQ(handle[0].m_vTangent, Vector4D(0, 0, 1, 0.5f));

	// Mode 31: the handle's pickable square, 8 pixels (4 units) wide around it on both sides, then the picking quad.
	ExpectVertices(lists[4],
		{{{0, 7, 3}, green}, {{0, 3, 3}, green}, {{0, 3, 7}, green}, {{0, 7, 3}, green}, {{0, 3, 7}, green},
			{{0, 7, 7}, green}, {{0, 3, 7}, green}, {{0, 3, 3}, green}, {{0, 7, 3}, green}, {{0, 7, 7}, green},
			{{0, 3, 7}, green}, {{0, 7, 3}, green}, {{5, -3, -3}, white}, {{5, 3, -3}, white}, {{5, 3, 3}, white},
			{{5, -3, -3}, white}, {{5, 3, 3}, white}, {{5, -3, 3}, white}});

	// Pick segments: the scope tagged the triangle lists there were from their current primitive on, and its end
	// ended tagging. The thick line's list had no primitive drawn in between, so its segment is untagged.
	const auto& proxySegments = lists[4]->GetPickSegments();
	ASSERT_EQ(proxySegments.Count(), 2);
	EXPECT_EQ(proxySegments[0].m_pOwner, static_cast<IHitTestable*>(&node));
	EXPECT_EQ(proxySegments[0].m_nValue, 42u);
	EXPECT_EQ(proxySegments[0].m_nFirstPrimitive, 4);
	EXPECT_EQ(proxySegments[1].m_pOwner, nullptr);
	EXPECT_EQ(proxySegments[1].m_nFirstPrimitive, 6);
	const auto& ribbonSegments = lists[2]->GetPickSegments();
	ASSERT_EQ(ribbonSegments.Count(), 1);
	EXPECT_EQ(ribbonSegments[0].m_pOwner, nullptr);
	EXPECT_EQ(ribbonSegments[0].m_nFirstPrimitive, 26);
	EXPECT_EQ(lists[0]->GetPickSegments().Count(), 0) << "line lists are never tagged";

	// The text: its screen position, both colours, the view's text style, the first overlay layer.
	const std::vector<CTextSceneObject*> texts = rendertest::TextsOf(drawn);
	ASSERT_EQ(texts.size(), 1u);
	EXPECT_STREQ(texts[0]->GetText(), "node");
	EXPECT_EQ(texts[0]->GetParams().m_vOrigin[0], 8.0f);
	EXPECT_EQ(texts[0]->GetParams().m_vOrigin[1], 16.0f);
	EXPECT_EQ(texts[0]->GetParams().m_nStyle, 3);
	uint32 overlay = 0;
	EXPECT_EQ(texts[0]->m_nLayerToken, GetToolLayerToken(overlay, 10));

	// A ray along +x at y = 1, z = -1 meets the picking quad's first triangle at x = 5: 105 of its 200 units.
	SweptRay ray;
	ray.Init(Vector(-100, 1, -1), Vector(100, 1, -1));
	CHitTestContext pick(&view.Host(), ray, 0);
	node.m_Renderable.HitTest(&pick);
	ASSERT_EQ(pick.GetHitCount(), 1);
	const HitTestRecord_t& hit = pick.GetHits()[0];
	EXPECT_EQ(hit.m_pObject, static_cast<IHitTestable*>(&node));
	EXPECT_EQ(hit.m_nSubId, 42u);
	EXPECT_FLOAT_EQ(hit.m_flDistance, 0.525f);
	EXPECT_NEAR((hit.m_vPosition - Vector(5, 1, -1)).Length(), 0.0f, 1e-4f);
	EXPECT_EQ(hit.m_vDirection, Vector(1, 0, 0));
	// Above the quad: the handle's square is untagged, so nothing is hit.
	SweptRay miss;
	miss.Init(Vector(-100, 5, 5), Vector(100, 5, 5));
	CHitTestContext none(&view.Host(), miss, 0);
	node.m_Renderable.HitTest(&none);
	EXPECT_EQ(none.GetHitCount(), 0);

	node.m_Renderable.Unbind();
	ShutdownToolRenderResources();
}
} // namespace
