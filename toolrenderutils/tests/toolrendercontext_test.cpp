// The tool render context: render modes and their material choices, the stacks and their limits, the vertex-list
// cache and its key, layers and flags, picking scopes, deformers and the tool shade.
#include <toolrenderutils/toolrendercontext.h>

#include <toolrenderutils/coloredvertex.h>
#include <toolrenderutils/hittestable.h>
#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolrenderitem.h>

#include <logtestsupport/logcapture.h>
#include <rendertestsupport/renderservicesfixture.h>

#include <mathlib/latticedeformer.h>
#include <mathlib/viewcamera.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

// Every answer comes from a public field, so a test can change the host after the context is built
// and see whether the context asks again or keeps an old answer. The default mode is 12, while a
// context without a host starts at mode 1, so the two sources of the base mode can be told apart.
class CContextTestHost final : public IToolRenderViewHost
{
public:
	int GetDefaultRenderMode() override { return m_nDefaultMode; }
	bool IsPickingEnabled() override { return m_bPicking; }
	const CViewCamera* GetViewCamera() override { return &m_Camera; }
	int32 GetTextStyleValue() override { return 3; }
	void* FindExtension(const char* key) override
	{
		// A std::string must not be built from a null pointer, so a null key is recorded as empty
		// text.
		m_LastKey = key ? key : "";
		return m_pExtension;
	}

	int m_nDefaultMode = 12;
	void* m_pExtension = nullptr;
	std::string m_LastKey;
	bool m_bPicking = true;
	CViewCamera m_Camera;
};

// Empties both the joined text and the line records, so that a later check of the whole log or of
// its last line cannot be met by an earlier message.
void ClearLog(testsupport::CLogCapture& log)
{
	log.m_Text.clear();
	log.m_Lines.clear();
}

// The offset goes into the fourth column, one axis per row: ContextTranslation(10, 0, 0) is the
// identity with 10 in m[0][3].
matrix3x4_t ContextTranslation(float x, float y, float z)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m[0][3] = x;
	m[1][3] = y;
	m[2][3] = z;
	return m;
}

matrix3x4_t ContextIdentity()
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	return m;
}

// Gives each test fresh render services, a scene world and a target list. Tests build their own
// contexts, since view kind, host and base transform are fixed by the constructor arguments.
class ToolRenderContextTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// Shutting down first lets the init below start without resources left by an earlier user.
		// The device check comes before the init; if it fails, SetUp stops and gtest skips the
		// test body but still runs TearDown.
		ShutdownToolRenderResources();
		ASSERT_NE(m_Services.Device(), nullptr);
		InitToolRenderResources();
		m_pWorld = m_Services.Scene().CreateSceneWorld("context");
	}
	void TearDown() override { ShutdownToolRenderResources(); }

	// The vertex list of the context's current choice, and the record the scene system keeps of it.
	CVertexListSceneObject* ListFor(CToolRenderContext& context, int primitiveType, bool proxy = false)
	{
		// The cast is unchecked: it relies on the context handing back a vertex list object. The
		// target list must have been set with SetRenderItem before, because new lists are added to
		// it.
		return static_cast<CVertexListSceneObject*>(
			context.FindOrCreateVertexList(context.GetCurrentMaterialChoice(), proxy, primitiveType));
	}

	// Declared first, so it is built before and destroyed after the members below. TearDown runs
	// before any member is destroyed, so the tool resources are shut down while these services
	// still exist.
	rendertest::CScopedRenderServices m_Services;
	ISceneWorld* m_pWorld = nullptr;
	CRenderableContainerList m_List;
};

// Works out independently of the mode stack what a mode should select. Modes 28 to 30 take the
// selection overlay and ignore addedFlags; the others join their table word with addedFlags. Mode
// 4 in a thick orthographic view gives 0x11 | 0x40 | 0x100 = 0x151.
ToolMaterialChoice ExpectedChoice(int mode, uint32 addedFlags)
{
	ToolMaterialChoice choice;
	if (mode == 28 || mode == 30)
		return GetSelectionOverlayMaterial(choice, false);
	if (mode == 29)
		return GetSelectionOverlayMaterial(choice, true);
	return GetVertexColorMaterial(choice, CToolRenderContext::GetRenderModeFlags(mode) | addedFlags);
}
} // namespace

TEST(ToolRenderContextExtensions, TheTagColourTableIsTheHostsExtensionTagvis)
{
	matrix3x4_t identity;
	SetIdentityMatrix3x4(identity);
	CToolRenderContext hostless(nullptr, nullptr, 0, nullptr, identity);
	EXPECT_EQ(hostless.GetTagColorTable(), nullptr);

	CContextTestHost host;
	CToolRenderContext context(&host, nullptr, 0, nullptr, identity);
	EXPECT_EQ(context.GetTagColorTable(), nullptr);
	EXPECT_EQ(host.m_LastKey, "tagvis");
	int table = 0;
	// Set after a first query that found nothing: the second query must reach the host again, so a
	// null answer may not be cached.
	host.m_pExtension = &table;
	EXPECT_EQ(static_cast<void*>(context.GetTagColorTable()), &table);
}

TEST(ToolRenderModes, TheTableOfFlagWordsAndTheWireframeModes)
{
	// The index is the mode. Bit 0 marks wireframe, so the odd words at 3 to 10 are exactly the
	// wireframe modes. Modes 12 and 31 share the word 0x10, which a later test relies on.
	const uint32 expected[32] = {0, 0, 0, 0x01, 0x11, 0x21, 0x03, 0x13, 0x23, 0x81, 0x91, 0, 0x10, 0x08, 0x20, 0x04,
		0x14, 0x0C, 0x24, 0x02, 0x12, 0x0A, 0x22, 0x06, 0x16, 0x0E, 0x26, 0, 0, 0, 0, 0x10};
	for (int mode = 0; mode < 32; ++mode)
	{
		EXPECT_EQ(CToolRenderContext::GetRenderModeFlags(mode), expected[mode]) << mode;
		EXPECT_EQ(CToolRenderContext::IsWireframeRenderMode(mode), (expected[mode] & 1) != 0) << mode;
		// Snap-to-pixels and thick lines are never in the table.
		EXPECT_EQ(expected[mode] & 0x140, 0u);
	}
	// One past the end and one before the start: both must give 0 instead of reading outside the
	// table.
	EXPECT_EQ(CToolRenderContext::GetRenderModeFlags(32), 0u);
	EXPECT_EQ(CToolRenderContext::GetRenderModeFlags(-1), 0u);
}

TEST_F(ToolRenderContextTest, EachRenderModeSelectsItsMaterialChoiceWithTheViewsBits)
{
	for (bool orthographic : {false, true})
		for (float thickness : {0.0f, 2.0f})
			for (int mode = 0; mode < 32; ++mode)
			{
				SCOPED_TRACE(::testing::Message() << "mode " << mode << " ortho " << orthographic << " thick " << thickness);
				CContextTestHost host;
				// The view counts as orthographic when the camera's field of view holds this
				// special constant; 70 stands for an ordinary perspective view.
				host.m_Camera.m_flFOV = orthographic ? CViewCamera::kOrthographicFOV : 70.0f;
				CToolRenderContext context(&host, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextIdentity());
				// The thickness is set before the push, so here the push itself has to take it
				// into account. The second half of the test changes it after the push.
				context.SetLineThickness(thickness);
				ASSERT_TRUE(context.PushRenderMode(mode));
				const int stored = mode == 2 ? 12 : mode; // 2 repeats the host's default, 12
				uint32 added = 0;
				// Tested on the stored mode, not the pushed one, because the bits belong to the
				// mode that takes effect. Filled modes get neither bit, even in an orthographic
				// view with thick lines.
				if (CToolRenderContext::IsWireframeRenderMode(stored))
					added = (orthographic ? 0x40u : 0u) | (thickness != 0.0f ? 0x100u : 0u);
				const ToolMaterialChoice expected = ExpectedChoice(stored, added);
				EXPECT_EQ(context.GetTopRenderMode(), stored);
				EXPECT_EQ(context.GetCurrentMaterialChoice().m_pRenderParams, expected.m_pRenderParams);
				EXPECT_EQ(context.GetCurrentMaterialChoice().m_nLayerIndex, expected.m_nLayerIndex);
				EXPECT_EQ(context.GetCurrentMaterialChoice().m_hMaterial, expected.m_hMaterial);
			}

	// Changing the thickness switches the thick-lines bit of a wireframe mode; the same thickness again applies
	// nothing (a choice written by the caller stays).
	CToolRenderContext context(nullptr, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextIdentity());
	// Without a host the view is not orthographic and the thickness starts at 0, so in this
	// wireframe mode the thickness alone switches between parameter blocks 0 and 1.
	ASSERT_TRUE(context.PushRenderMode(3));
	EXPECT_EQ(context.GetCurrentMaterialChoice().m_pRenderParams, GetToolRenderParameterBlock(0));
	context.SetLineThickness(1.5f);
	EXPECT_EQ(context.GetCurrentMaterialChoice().m_pRenderParams, GetToolRenderParameterBlock(1));
	// Layer index 9 serves as a marker. If setting 1.5 again selected the material anew, the
	// marker would be overwritten; the real change to 0 afterwards does replace the caller's
	// choice.
	ToolMaterialChoice own;
	own.m_nLayerIndex = 9;
	context.SetCurrentMaterialChoice(own);
	context.SetLineThickness(1.5f);
	EXPECT_EQ(context.GetCurrentMaterialChoice().m_nLayerIndex, 9);
	context.SetLineThickness(0.0f);
	EXPECT_EQ(context.GetCurrentMaterialChoice().m_pRenderParams, GetToolRenderParameterBlock(0));
}

TEST_F(ToolRenderContextTest, TheRenderModeStackHoldsEightAndRefusesWhatIsNotAMode)
{
	CToolRenderContext context(nullptr, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextIdentity());
	EXPECT_EQ(context.GetDefaultRenderMode(), 1);
	EXPECT_EQ(context.GetTopRenderMode(), 1);
	testsupport::CLogCapture log;
	// The base entry counts towards the limit, so only seven pushes fit. They leave the stack as
	// 1, 5, 6, 7, 7, 9, 10, 11: the fourth push, mode 2, is stored as the 7 below it and not as 2.
	for (int i = 0; i < 7; ++i)
		EXPECT_TRUE(context.PushRenderMode(i == 3 ? 2 : 5 + i)) << i;
	EXPECT_EQ(context.GetRenderModeDepth(), 8);
	EXPECT_EQ(context.GetTopRenderMode(), 11);
	EXPECT_TRUE(log.All().empty());
	EXPECT_FALSE(context.PushRenderMode(4));
	EXPECT_EQ(log.All(), "CToolRenderContext::PushRenderMode - exceeded stack depth\n");
	EXPECT_EQ(context.GetTopRenderMode(), 11);

	// Mode 2 repeated the mode below it (7); popping it restores the same.
	for (int i = 0; i < 3; ++i)
		context.PopRenderMode();
	EXPECT_EQ(context.GetTopRenderMode(), 7);
	context.PopRenderMode();
	EXPECT_EQ(context.GetTopRenderMode(), 7);
	// The depth is 4 here, so three pops reach the base entry and the fourth is already refused.
	// ClearLog then drops that message together with the earlier overflow message, so the exact
	// comparison below sees one underflow only.
	for (int i = 0; i < 4; ++i)
		context.PopRenderMode();
	EXPECT_EQ(context.GetRenderModeDepth(), 1);
	ClearLog(log);
	context.PopRenderMode();
	EXPECT_EQ(log.All(), "CToolRenderContext::PopRenderMode - stack underflow");
	EXPECT_EQ(context.GetRenderModeDepth(), 1);
	EXPECT_EQ(context.GetTopRenderMode(), 1);

	// Numbers outside 0 to 31 select nothing: refused with a warning, the stack unchanged.
	const ToolMaterialChoice before = context.GetCurrentMaterialChoice();
	// The last value is the smallest int. It is written as a subtraction because 2147483648 does
	// not fit an int, so negating that literal would not give an int constant.
	for (int mode : {32, -1, 1000, -2147483647 - 1})
	{
		SCOPED_TRACE(mode);
		ClearLog(log);
		EXPECT_FALSE(context.PushRenderMode(mode));
		EXPECT_NE(log.All().find("PushRenderMode"), std::string::npos);
		EXPECT_EQ(log.m_Lines.back().m_Severity, LS_WARNING);
		EXPECT_EQ(context.GetRenderModeDepth(), 1);
		EXPECT_EQ(context.GetCurrentMaterialChoice().m_pRenderParams, before.m_pRenderParams);
	}
}

TEST_F(ToolRenderContextTest, TheTransformStackFlushesPendingVerticesAndHoldsEight)
{
	// The base offset of 1000 in z marks each vertex that has been transformed: one that is still
	// pending would keep z = 0.
	CToolRenderContext context(nullptr, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextTranslation(0, 0, 1000));
	context.SetRenderItem(&m_List);
	CVertexListSceneObject* list = ListFor(context, RENDER_PRIM_LINES);
	ASSERT_NE(list, nullptr);

	ColoredVertex_t v;
	v.m_vPosition = Vector(1, 0, 0);
	// Vertices under the base entry alone are never flushed by the context... until a push moves them by the top.
	list->AddVertices(&v, 1);
	// The push first moves the pending vertex by the old top, the base alone, giving (1, 0, 1000).
	// Only then does the new top take effect. Flushing after the change would put that vertex at x
	// = 11.
	context.PushTransformConcat(ContextTranslation(10, 0, 0));
	EXPECT_EQ(context.GetTopTransform().GetOrigin(), Vector(10, 0, 1000));
	list->AddVertices(&v, 1);
	matrix3x4_t scale;
	MatrixFromScale(2, 2, 2, scale);
	// With the scale applied first, x becomes 1 * 2 + 10 = 12. The opposite order would give (1 +
	// 10) * 2 = 22, so the third stored vertex fixes the order of concatenation.
	context.PushTransformConcat(scale); // the given matrix applies first
	list->AddVertices(&v, 1);
	// This pop flushes the third vertex under the scaled top. The second pop finds nothing pending
	// and must leave the three stored positions alone, since a vertex is moved once only.
	context.PopTransform();
	context.PopTransform();
	const auto* stored = reinterpret_cast<const ColoredVertex_t*>(list->GetVertexBytes());
	EXPECT_EQ(stored[0].m_vPosition, Vector(1, 0, 1000));
	EXPECT_EQ(stored[1].m_vPosition, Vector(11, 0, 1000));
	EXPECT_EQ(stored[2].m_vPosition, Vector(12, 0, 1000));

	// Seven pushes fit; the eighth is refused with the depth in its message, after its flush.
	testsupport::CLogCapture log;
	for (int i = 0; i < 7; ++i)
		context.PushTransformConcat(ContextTranslation(1, 0, 0));
	EXPECT_EQ(context.GetTransformDepth(), 8);
	list->AddVertices(&v, 1);
	// The flush happens before the limit is checked, so even a refused push moves pending
	// vertices. They go through the old top: x is 1 plus seven steps of 1, which is 8, and y stays
	// 0 because the offset of 5 was not taken.
	context.PushTransform(ContextTranslation(0, 5, 0), false);
	EXPECT_EQ(log.All(), "CToolRenderContext::PushTransform - busted through MAX_MATRIX_STACK_DEPTH (8)");
	EXPECT_EQ(context.GetTransformDepth(), 8);
	EXPECT_EQ(reinterpret_cast<const ColoredVertex_t*>(list->GetVertexBytes())[3].m_vPosition, Vector(8, 0, 1000));
	// Seven pops bring the depth from 8 back to 1. The base entry cannot be popped, so the next
	// pop reports an underflow and leaves the depth as it is.
	for (int i = 0; i < 7; ++i)
		context.PopTransform();
	ClearLog(log);
	context.PopTransform();
	EXPECT_EQ(log.All(), "CToolRenderContext::PopTransform - matrix stack underflow");
	EXPECT_EQ(context.GetTransformDepth(), 1);

	// The base transform pushed again is a copy, not a concatenation.
	context.PushTransformConcat(ContextTranslation(3, 0, 0));
	// A copy of the base discards the offset of 3 for as long as it is on top. Concatenating it
	// would give (3, 0, 2000) instead of (0, 0, 1000).
	context.PushBaseTransform();
	EXPECT_EQ(context.GetTopTransform().GetOrigin(), Vector(0, 0, 1000));
}

TEST(ToolRenderContextKey, TheCacheOrderComparesFieldsInItsOrderAndIgnoresTheRest)
{
	// Pointers are part of the key, so each pair comes from one array: elements of the same array
	// have a defined address order, which makes "higher" meaningful for them.
	CRenderAttributeBlock blocks[2];
	ResourceHandleRecord_t materials[2];
	auto base = [&] {
		// The numeric fields start at 1, which leaves room to raise a field and to lower a later
		// one in the same key.
		VertexListCreateParams_t p;
		p.m_hMaterial = &materials[0];
		p.m_pRenderParams = &blocks[0];
		p.m_nSceneObjectFlags = 1;
		p.m_nMaterialSortKey = 1;
		p.m_nLayerToken = 1;
		p.m_hInputLayout = 1;
		p.m_nPrimitiveType = 1;
		p.m_flLineThickness = 1.0f;
		p.m_bSelectionProxy = false;
		return p;
	};
	// Each row raises one field; a raised earlier field must win over a lowered later one.
	using Raise_t = void (*)(VertexListCreateParams_t&, ResourceHandleRecord_t*, CRenderAttributeBlock*);
	// The order of the rows is the order of comparison, from material down to the proxy flag. The
	// index of a row is used below to decide which fields come later, so a row added or moved here
	// needs those limits adjusted.
	const Raise_t raises[] = {
		[](VertexListCreateParams_t& p, ResourceHandleRecord_t* m, CRenderAttributeBlock*) {
			p.m_hMaterial = (&m[1] > &m[0]) ? &m[1] : &m[0];
		},
		[](VertexListCreateParams_t& p, ResourceHandleRecord_t*, CRenderAttributeBlock* b) {
			p.m_pRenderParams = (&b[1] > &b[0]) ? &b[1] : &b[0];
		},
		[](VertexListCreateParams_t& p, ResourceHandleRecord_t*, CRenderAttributeBlock*) { p.m_nSceneObjectFlags = ~0ull; },
		[](VertexListCreateParams_t& p, ResourceHandleRecord_t*, CRenderAttributeBlock*) { p.m_nMaterialSortKey = 2; },
		[](VertexListCreateParams_t& p, ResourceHandleRecord_t*, CRenderAttributeBlock*) { p.m_nLayerToken = 2; },
		[](VertexListCreateParams_t& p, ResourceHandleRecord_t*, CRenderAttributeBlock*) { p.m_hInputLayout = 2; },
		[](VertexListCreateParams_t& p, ResourceHandleRecord_t*, CRenderAttributeBlock*) { p.m_nPrimitiveType = 5; },
		[](VertexListCreateParams_t& p, ResourceHandleRecord_t*, CRenderAttributeBlock*) { p.m_flLineThickness = 2.0f; },
		[](VertexListCreateParams_t& p, ResourceHandleRecord_t*, CRenderAttributeBlock*) { p.m_bSelectionProxy = true; },
	};
	const int count = int(sizeof(raises) / sizeof(raises[0]));
	for (int i = 0; i < count; ++i)
	{
		SCOPED_TRACE(i);
		VertexListCreateParams_t low = base();
		VertexListCreateParams_t high = base();
		raises[i](high, materials, blocks);
		// Lower every later field of the higher key: it still sorts after.
		if (i + 1 < count)
		{
			// Layer token, primitive type and thickness are rows 4, 6 and 7, so each is lowered
			// only when the raised row comes before it. Row 0 lowers all three; row 5, the input
			// layout, lowers the type and the thickness but leaves the token equal.
			high.m_nLayerToken = i < 4 ? 0 : high.m_nLayerToken;
			high.m_nPrimitiveType = i < 6 ? 0 : high.m_nPrimitiveType;
			high.m_flLineThickness = i < 7 ? 0.0f : high.m_flLineThickness;
		}
		// Checking both directions shows a strict order: if each key could sort before the other,
		// an ordered cache could not find its entries reliably.
		EXPECT_TRUE(CToolRenderContext::LessFunc_CachedVertexLists(low, high));
		EXPECT_FALSE(CToolRenderContext::LessFunc_CachedVertexLists(high, low));
	}
	// World, layer index, stride and offsets take no part.
	VertexListCreateParams_t a = base();
	VertexListCreateParams_t b = base();
	// Just an address that differs from the other key's null or default world; it is not a scene
	// world, so the comparison must not read through it.
	b.m_pSceneWorld = reinterpret_cast<ISceneWorld*>(&b);
	b.m_nLayerIndex = 9;
	b.m_nVertexStride = 99;
	b.m_nPositionOffset = b.m_nNormalOffset = b.m_nTangentOffset = 7;
	// Neither key sorting before the other means they are equal to the cache. Two requests that
	// differ only in these fields would therefore find the same list.
	EXPECT_FALSE(CToolRenderContext::LessFunc_CachedVertexLists(a, b));
	EXPECT_FALSE(CToolRenderContext::LessFunc_CachedVertexLists(b, a));
	// A fresh key: offsets -1, thickness 1.
	const VertexListCreateParams_t fresh;
	// Offset 0 is a real position, the one the context uses for coloured vertices, so an unset
	// offset has to be -1.
	EXPECT_EQ(fresh.m_nPositionOffset, -1);
	EXPECT_EQ(fresh.m_nNormalOffset, -1);
	EXPECT_EQ(fresh.m_nTangentOffset, -1);
	EXPECT_EQ(fresh.m_flLineThickness, 1.0f);
}

TEST_F(ToolRenderContextTest, DrawsOfEqualStateShareAListAndNewTargetsStartAfresh)
{
	CToolRenderContext context(nullptr, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextIdentity());
	context.SetRenderItem(&m_List);
	context.SetColor(0xFF0000FFu);
	CVertexListSceneObject* first = ListFor(context, RENDER_PRIM_LINES);
	context.SetColor(0xFF00FF00u); // colour is not part of the key
	EXPECT_EQ(ListFor(context, RENDER_PRIM_LINES), first);
	EXPECT_EQ(m_List.Count(), 1);
	EXPECT_EQ(m_List.Get(0), static_cast<IToolSceneObjectContainer*>(first));

	// The fields of the key as the context fills them.
	EXPECT_EQ(first->GetPrimitiveType(), RENDER_PRIM_LINES);
	// These numbers follow the memory layout of ColoredVertex_t: the position's three floats fill
	// bytes 0 to 11 and the normal starts at 12. A change to that structure has to be matched here
	// and in the input layout.
	EXPECT_EQ(first->GetVertexStride(), 56);
	EXPECT_EQ(first->GetPositionOffset(), 0);
	EXPECT_EQ(first->GetNormalOffset(), 12);
	EXPECT_EQ(first->GetTangentOffset(), 36);
	EXPECT_EQ(first->GetInputLayout(), GetColoredVertexLayout());
	EXPECT_NE(first->GetInputLayout(), RENDER_INPUT_LAYOUT_INVALID);
	EXPECT_EQ(first->GetLineThickness(), 0.0f);
	EXPECT_FALSE(first->IsSelectionProxy());

	context.SetLineThickness(2.0f);
	CVertexListSceneObject* thick = ListFor(context, RENDER_PRIM_LINES);
	EXPECT_NE(thick, first);
	EXPECT_EQ(ListFor(context, RENDER_PRIM_TRIANGLES) != thick, true);
	// Thin lines, thick lines and thick triangles: thickness and primitive type are both in the
	// key, so each combination has its own list.
	EXPECT_EQ(context.GetCachedVertexListCount(), 3);

	// Another target list: the cache empties; the same draw makes a second list.
	CRenderableContainerList other;
	// Cached lists belong to the old target. If they were reused, draws meant for the new target
	// would land in lists it does not hold.
	context.SetRenderItem(&other);
	EXPECT_EQ(context.GetCachedVertexListCount(), 0);
	CVertexListSceneObject* again = ListFor(context, RENDER_PRIM_LINES);
	// The thickness is still 2, so this request has the same key as the thick line list. Only the
	// emptied cache explains a different object. The old target keeps its three lists.
	EXPECT_NE(again, thick);
	EXPECT_EQ(other.Count(), 1);
	EXPECT_EQ(m_List.Count(), 3);
	// The same list again keeps the cache.
	context.SetRenderItem(&other);
	EXPECT_EQ(ListFor(context, RENDER_PRIM_LINES), again);

	// Mode 31 marks triangle and point lists as selection proxies, never line lists.
	ASSERT_TRUE(context.PushRenderMode(31));
	// The caller passes the proxy wish for every primitive type and the context filters it: the
	// line request below passes true as well, yet its list is not a proxy.
	EXPECT_TRUE(ListFor(context, RENDER_PRIM_TRIANGLES, context.IsSelectionProxyMode())->IsSelectionProxy());
	EXPECT_TRUE(ListFor(context, RENDER_PRIM_POINTS, context.IsSelectionProxyMode())->IsSelectionProxy());
	EXPECT_FALSE(ListFor(context, RENDER_PRIM_LINES, context.IsSelectionProxyMode())->IsSelectionProxy());
	// Mode 31 has the same table word as mode 12, 0x10, so it draws with the same parameters and
	// differs in the proxy marking.
	EXPECT_EQ(context.GetCurrentMaterialChoice().m_pRenderParams, ExpectedChoice(12, 0).m_pRenderParams);
}

TEST_F(ToolRenderContextTest, LayerTokenFlagsAndSortKeyOfNewLists)
{
	rendertest::CTestMaterial material("materials/tools/fill_vertex_color.zmat");
	// The key has to be registered before any list is created, because a new list takes its sort
	// key from the mesh system's answer for the material.
	m_Services.Meshes().SetSortKey(material, 77);
	ToolMaterialChoice choice;
	choice.m_hMaterial = material;
	uint32 token = 0;

	struct Case_t
	{
		int m_nViewKind;
		int m_nLayerIndex;
		int m_nLayer;
		uint32 m_nToken;
		uint32 m_nExpectedToken;
	};
	// The rows go up in priority. The main view uses the choice's own layer index, and screen
	// space turns index 4 into 14. A layer set on the context replaces the index in either case,
	// with no shift for screen space, and an explicit token overrides them all. Zero in the layer
	// or token column means not set.
	const Case_t cases[] = {
		{TOOL_SCENE_VIEW_MAIN, 4, 0, 0, GetToolLayerToken(token, 4)},
		{TOOL_SCENE_VIEW_MAIN, 9, 0, 0, GetToolLayerToken(token, 9)},
		{TOOL_SCENE_VIEW_SCREEN_SPACE, 4, 0, 0, GetToolLayerToken(token, 14)},
		{TOOL_SCENE_VIEW_SCREEN_SPACE, 4, 11, 0, GetToolLayerToken(token, 11)},
		{TOOL_SCENE_VIEW_MAIN, 4, 11, 0x1234u, 0x1234u},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nExpectedToken);
		// A new context for each row, so that no layer or token carries over from the row before.
		CToolRenderContext context(nullptr, m_pWorld, c.m_nViewKind, nullptr, ContextIdentity());
		context.SetRenderItem(&m_List);
		context.SetLayer(c.m_nLayer);
		if (c.m_nToken)
			context.SetLayerToken(c.m_nToken);
		choice.m_nLayerIndex = c.m_nLayerIndex;
		auto* list = static_cast<CVertexListSceneObject*>(context.FindOrCreateVertexList(choice, false, RENDER_PRIM_LINES));
		EXPECT_EQ(list->m_nLayerToken, c.m_nExpectedToken);
		EXPECT_EQ(list->GetMaterialSortKey(), 77);
		uint64 flags;
		uint32 layer;
		int32 key;
		// Asks for the state directly as well: callers that build other scene objects must get the
		// same token and sort key as the vertex list did.
		context.GetSceneObjectRenderState(choice, flags, layer, key);
		EXPECT_EQ(layer, c.m_nExpectedToken);
		EXPECT_EQ(key, 77);
		EXPECT_EQ(flags, 0u); // a layer index other than 0 starts from no flags
	}

	// Layer index 0 starts from the mesh system's default flags; the context adds and removes its own.
	CToolRenderContext context(nullptr, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextIdentity());
	context.SetRenderItem(&m_List);
	choice.m_nLayerIndex = 0;
	context.SetRenderFlags(0x10000);
	context.SetRenderFlagsToRemove(0x100000000ull);
	// The count is taken just before the call and compared right after it, so it covers this one
	// query and not the list creation that follows.
	const int queries = m_Services.Meshes().GetDefaultFlagQueries();
	uint64 flags;
	uint32 layer;
	int32 key;
	context.GetSceneObjectRenderState(choice, flags, layer, key);
	EXPECT_EQ(m_Services.Meshes().GetDefaultFlagQueries(), queries + 1);
	// Flags are added first and removed last, so a bit named in both masks ends up cleared.
	EXPECT_EQ(flags, (rendertest::CFakeMeshSystem::DefaultFlagsFor(77, 0xD100000000ull) | 0x10000) & ~0x100000000ull);
	auto* list = static_cast<CVertexListSceneObject*>(context.FindOrCreateVertexList(choice, false, RENDER_PRIM_LINES));
	EXPECT_EQ(list->GetCreationFlags(), flags);
	EXPECT_EQ(layer, 0u); // tool layer 0
}

TEST_F(ToolRenderContextTest, PickingScopesTagTriangleListsWithTheOutermostTag)
{
	struct CPickable final : IHitTestable
	{
		void HitTest(CHitTestContext*) override {}
		bool IsSelectedForHitTest() override { return false; }
	} outer, inner;
	int data = 0;
	CToolRenderContext context(nullptr, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextIdentity());
	context.SetRenderItem(&m_List);
	// Made before any scope opens, to show that beginning a scope also tags triangle lists already
	// in the cache.
	CVertexListSceneObject* before = ListFor(context, RENDER_PRIM_TRIANGLES);

	context.BeginPicking(&outer, 0x00030004u, &data);
	// A nested scope raises the depth but leaves the tag alone, so everything drawn inside a
	// composite object is picked as the outermost one.
	context.BeginPicking(&inner, 9, nullptr);
	EXPECT_EQ(context.GetPickingDepth(), 2);
	EXPECT_EQ(context.GetPickingObject(), &outer);
	// The list that existed is tagged by the outer scope only; a triangle list made inside is tagged at
	// creation; a line list never.
	ASSERT_EQ(before->GetPickSegments().Count(), 1);
	EXPECT_EQ(before->GetPickSegments()[0].m_pOwner, &outer);
	// Without a host the base mode is 1, with table word 0; mode 13 has 0x08. The different
	// parameters change the key, so the next triangle request makes a new list inside the scope.
	ASSERT_TRUE(context.PushRenderMode(13)); // another combo block: another list
	CVertexListSceneObject* inside = ListFor(context, RENDER_PRIM_TRIANGLES);
	CVertexListSceneObject* lines = ListFor(context, RENDER_PRIM_LINES);
	ASSERT_NE(inside, before);
	ASSERT_EQ(inside->GetPickSegments().Count(), 1);
	EXPECT_EQ(inside->GetPickSegments()[0].m_pOwner, &outer);
	EXPECT_EQ(inside->GetPickSegments()[0].m_nValue, 0x00030004u);
	EXPECT_EQ(inside->GetPickSegments()[0].m_pData, &data);
	EXPECT_EQ(lines->GetPickSegments().Count(), 0);

	// Three vertices are one triangle, primitive 0. The segment that ends the tagging therefore
	// starts at primitive 1, so the drawn triangle keeps its owner and later ones have none.
	ColoredVertex_t tri[3] = {};
	inside->AddVertices(tri, 3);
	context.EndPicking();
	EXPECT_EQ(context.GetPickingObject(), &outer); // the inner end keeps the tag
	context.EndPicking();
	EXPECT_EQ(context.GetPickingDepth(), 0);
	EXPECT_EQ(context.GetPickingObject(), nullptr);
	// Ending the outer scope ends tagging: a null segment after the triangle drawn; the untouched list's segment
	// is replaced in place.
	ASSERT_EQ(inside->GetPickSegments().Count(), 2);
	EXPECT_EQ(inside->GetPickSegments()[1].m_pOwner, nullptr);
	EXPECT_EQ(inside->GetPickSegments()[1].m_nFirstPrimitive, 1);
	// Nothing was drawn into this list, so the closing segment would start at primitive 0, just
	// where the outer one did. Replacing it avoids a segment that covers no primitives.
	ASSERT_EQ(before->GetPickSegments().Count(), 1);
	EXPECT_EQ(before->GetPickSegments()[0].m_pOwner, nullptr);
	EXPECT_EQ(lines->GetPickSegments().Count(), 0);
}

TEST_F(ToolRenderContextTest, HostCameraAndViewKind)
{
	CToolRenderContext hostless(nullptr, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextIdentity());
	// With no host there is no camera to ask, so these answers are fixed defaults: no picking and
	// a perspective view.
	EXPECT_FALSE(hostless.IsPickingEnabled());
	EXPECT_FALSE(hostless.IsOrthographicView());
	EXPECT_TRUE(hostless.IsPerspectiveView());
	EXPECT_EQ(hostless.GetViewCamera(), nullptr);

	CContextTestHost host;
	host.m_Camera.m_flFOV = CViewCamera::kOrthographicFOV;
	CToolRenderContext context(&host, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextIdentity());
	EXPECT_EQ(context.GetTopRenderMode(), 12);
	EXPECT_TRUE(context.IsPickingEnabled());
	EXPECT_TRUE(context.IsOrthographicView());
	EXPECT_FALSE(context.IsPerspectiveView());
	// Picking is asked of the host at each call, so switching it off affects a context that
	// already exists.
	host.m_bPicking = false;
	EXPECT_FALSE(context.IsPickingEnabled());

	context.SetHandleColor(10, 20, 30);
	EXPECT_EQ(context.GetHandleColor()[3], 255);
	EXPECT_EQ(context.GetHandleSize(), 4);
	EXPECT_EQ(context.GetHandleShape(), 1);
	context.SetHandleStyle(9, 7);
	EXPECT_EQ(context.GetHandleSize(), 9);
	EXPECT_EQ(context.GetHandleShape(), 7);
	EXPECT_EQ(context.GetColor(), 0xFFFFFFFFu);
	context.SetColor(0x80102030u);
	// The bytes are read in memory order, lowest byte first on a little-endian machine: 0x80102030
	// gives 0x30 at index 0 and 0x80 at index 3.
	EXPECT_EQ(context.GetColorBytes()[0], 0x30);
	EXPECT_EQ(context.GetColorBytes()[3], 0x80);
}

TEST_F(ToolRenderContextTest, DeformersAreActiveOnlyWhenValidAndMoveIntoTheItemsSpace)
{
	CToolRenderContext context(nullptr, m_pWorld, TOOL_SCENE_VIEW_MAIN, nullptr, ContextIdentity());
	CLatticeDeformer out;
	EXPECT_EQ(context.GetActiveDeformer(), nullptr);
	EXPECT_FALSE(context.GetActiveDeformerInItemSpace(out));

	CLatticeDeformer invalid; // zero divisions and size
	CLatticeDeformer valid;
	// A usable lattice needs both a size and divisions; the default-constructed one above has
	// neither and stays invalid.
	valid.SetSize(Vector(10, 20, 30), false);
	valid.SetNumDivisions(2, 1, 1);
	ASSERT_TRUE(valid.IsValid());
	valid.m_LocalToWorld.m_vPosition = Vector(1, 0, 0);

	// An invalid or null deformer still takes a place on the stack, although none is reported as
	// active. Each push therefore needs its pop, whatever was pushed, and two pops are needed
	// below.
	context.PushDeformer(&invalid);
	EXPECT_EQ(context.GetActiveDeformer(), nullptr);
	context.PushDeformer(nullptr);
	EXPECT_EQ(context.GetActiveDeformer(), nullptr);
	context.PopDeformer();
	context.PopDeformer();
	context.PushDeformer(&valid);
	EXPECT_EQ(context.GetActiveDeformer(), &valid);

	// Without a render item (or one seen through no instance) the copy is the deformer as it is.
	ASSERT_TRUE(context.GetActiveDeformerInItemSpace(out));
	EXPECT_EQ(out.m_LocalToWorld, valid.m_LocalToWorld);
	EXPECT_EQ(out.GetControlPointCount(), valid.GetControlPointCount());
	ToolRenderItem_t direct;
	direct.m_Transform = ContextTranslation(0, 100, 0);
	// A path of one entry means the item is drawn directly. The context then reports no current
	// render item, and the offset of 100 in y is not applied to the deformer.
	direct.m_Path.AddToTail(7);
	context.SetRenderItem(&m_List, &direct);
	EXPECT_EQ(context.GetCurrentRenderItem(), nullptr);
	ASSERT_TRUE(context.GetActiveDeformerInItemSpace(out));
	EXPECT_EQ(out.m_LocalToWorld.m_vPosition, Vector(1, 0, 0));

	// Seen through an instance: placed under the item's transform, its largest scale as uniform scale.
	ToolRenderItem_t throughInstance;
	// The deformer's transform holds a single scale, so the largest of 2, 3 and 1 is used for all
	// axes. Its position (1, 0, 0) becomes x = 1 * 3 = 3, not 2, and the item's offset then gives
	// y = 100.
	MatrixFromScale(2, 3, 1, throughInstance.m_Transform);
	throughInstance.m_Transform[1][3] = 100;
	throughInstance.m_Path.AddToTail(3);
	throughInstance.m_Path.AddToTail(7);
	const ToolRenderItem_t* item = &throughInstance;
	context.SetRenderItem(&m_List, item);
	EXPECT_EQ(context.GetCurrentRenderItem(), item);
	ASSERT_TRUE(context.GetActiveDeformerInItemSpace(out));
	EXPECT_FLOAT_EQ(out.m_LocalToWorld.m_flScale, 3.0f);
	EXPECT_FLOAT_EQ(out.m_LocalToWorld.m_vPosition.x, 3.0f);
	EXPECT_FLOAT_EQ(out.m_LocalToWorld.m_vPosition.y, 100.0f);
	// Only the valid deformer is left at this point. Unlike the mode and transform stacks, this
	// one has no base entry and can become empty.
	context.PopDeformer();
	context.PopDeformer(); // nothing left: nothing happens
	EXPECT_EQ(context.GetActiveDeformer(), nullptr);
}

// The shade is 0.35 times the dot product of the normal and the light direction, plus 0.65. Unit
// normals thus range from 0.3 facing away to 1.0 facing the light, with no clamping at the
// terminator. Straight up gives 0.35 * 0.802 + 0.65, about 0.93, and a zero normal gives the plain
// 0.65.
TEST(ToolShade, ALightFromOneTwoThree)
{
	// The light direction (1, 2, 3) has length sqrt(1 + 4 + 9); dividing by it makes the test
	// normals unit vectors.
	const float length = std::sqrt(14.0f);
	EXPECT_FLOAT_EQ(CToolRenderContext::ComputeToolShade(Vector(1 / length, 2 / length, 3 / length)), 1.0f);
	EXPECT_FLOAT_EQ(CToolRenderContext::ComputeToolShade(Vector(0, 0, 1)), 0.35f * 3 / length + 0.65f);
	EXPECT_FLOAT_EQ(CToolRenderContext::ComputeToolShade(Vector(-1 / length, -2 / length, -3 / length)), 0.3f);
	EXPECT_FLOAT_EQ(CToolRenderContext::ComputeToolShade(Vector(0, 0, 0)), 0.65f);
}
