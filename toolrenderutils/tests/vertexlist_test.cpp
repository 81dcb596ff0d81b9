// Vertex-list scene objects: creation, vertices and their transform, pick segments, bounds, triangle picking, draw
// records, and the batched draw as the display-less device records it.
#include <toolrenderutils/vertexlistsceneobject.h>

#include <toolrenderutils/coloredvertex.h>
#include <toolrenderutils/hittestcontext.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/hittestable.h>

#include <rendertestsupport/renderservicesfixture.h>

#include <mathlib/matrix3x4.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
constexpr uint32 kVertexListLayer = 0xbb5c21eau;

// A pickable owner answering a fixed part.
class CVertexListOwner final : public IHitTestable
{
public:
	explicit CVertexListOwner(int32 part = 7) : m_nPart(part) {}
	void HitTest(CHitTestContext*) override {}
	bool IsSelectedForHitTest() override { return false; }
	int32 GetHitTestPart() override { return m_nPart; }

private:
	int32 m_nPart;
};

ColoredVertex_t VertexAt(float x, float y, float z, uint8 red = 255)
{
	ColoredVertex_t v;
	v.m_vPosition = Vector(x, y, z);
	v.m_Color[0] = red;
	return v;
}

matrix3x4_t Translation(float x, float y, float z)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m[0][3] = x;
	m[1][3] = y;
	m[2][3] = z;
	return m;
}

class VertexListTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_NE(m_Services.Device(), nullptr);
		m_pWorld = m_Services.Scene().CreateSceneWorld("vertex lists");
		m_Services.Materials().AddMaterial(m_Material, {kVertexListLayer});
		m_Services.Materials().AddMaterial(m_Other, {kVertexListLayer});
	}

	VertexListCreateParams_t Params(int primitiveType, ResourceHandle_t material = nullptr)
	{
		VertexListCreateParams_t params;
		params.m_nPrimitiveType = primitiveType;
		params.m_pSceneWorld = m_pWorld;
		params.m_hMaterial = material ? material : m_Material.Get();
		params.m_nLayerIndex = 4;
		params.m_pRenderParams = &m_Shared;
		params.m_nLayerToken = kVertexListLayer;
		params.m_nSceneObjectFlags = 0x5;
		params.m_flLineThickness = 0.0f;
		params.m_nVertexStride = 56;
		params.m_nPositionOffset = 0;
		params.m_nNormalOffset = 12;
		params.m_nTangentOffset = 36;
		return params;
	}

	CVertexListSceneObject* Make(const VertexListCreateParams_t& params)
	{
		return static_cast<CVertexListSceneObject*>(CreateVertexList(params));
	}

	// A list of count primitives whose vertices are numbered in their red byte and x coordinate.
	CVertexListSceneObject* MakeFilled(int primitiveType, int primitives, ResourceHandle_t material = nullptr)
	{
		CVertexListSceneObject* list = Make(Params(primitiveType, material));
		const int vertices = primitives * list->GetVerticesPerPrimitive();
		for (int i = 0; i < vertices; ++i)
		{
			const ColoredVertex_t v = VertexAt(float(i), 0.0f, 0.0f, uint8(i));
			list->AddVertices(&v, 1);
		}
		return list;
	}

	// Renders the world's layer and answers the vertex counts of the draws recorded.
	std::vector<int> DrawnVertexCounts(IRenderContext* context, uint32 layer = kVertexListLayer)
	{
		SceneViewData_t view;
		view.m_nLayerToken = layer;
		m_Services.Scene().RenderLayer(m_pWorld, layer, context, view, true);
		std::vector<int> counts;
		for (int i = 0; i < context->GetRecordedDrawCount(); ++i)
			counts.push_back(context->GetRecordedDraw(i)->m_nVertexCount);
		return counts;
	}

	rendertest::CScopedRenderServices m_Services;
	rendertest::CTestMaterial m_Material{"materials/tools/fill_vertex_color.zmat"};
	rendertest::CTestMaterial m_Other{"materials/tools/wireframe_vertex_color.zmat"};
	CRenderAttributeBlock m_Shared;
	ISceneWorld* m_pWorld = nullptr;
};
} // namespace

TEST_F(VertexListTest, CreationSetsFlagsLayerAndTheListsOwnBlock)
{
	VertexListCreateParams_t params = Params(RENDER_PRIM_LINES);
	params.m_flLineThickness = 2.5f;
	CVertexListSceneObject* list = Make(params);
	ASSERT_NE(list, nullptr);
	const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(list);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->m_pDesc, &CVertexListSceneObjectDescriptor::Get());
	EXPECT_EQ(record->m_pWorld, m_pWorld);
	EXPECT_EQ(record->m_nCreationFlags, 0x40000200u);
	EXPECT_EQ(record->m_nSetups, 1);
	EXPECT_EQ(list->m_nFlags, 0x2000000000000005ull);
	EXPECT_EQ(list->m_nFlags2, uint64(1) << 30);
	EXPECT_EQ(record->m_nFlagsChanged, 2); // bit 61, then the given flags
	EXPECT_EQ(list->m_nLayerToken, kVertexListLayer);
	EXPECT_EQ(record->m_nChanged, 1);
	EXPECT_EQ(list->GetVerticesPerPrimitive(), 2);

	const CRenderAttributeBlock& own = list->GetOwnRenderParams();
	ASSERT_NE(own.Ints().Find(0x8a1e6b5bu), nullptr);
	EXPECT_EQ(*own.Ints().Find(0x8a1e6b5bu), 0);
	ASSERT_NE(own.FindVector(0x4d695039u), nullptr);
	EXPECT_EQ(*own.FindVector(0x4d695039u), RenderVectorValue_t::FromFloats(2.5f, 2.5f, 2.5f, 2.5f));
	EXPECT_EQ(own.GetParent(), &m_Shared);

	// A selection proxy is hidden from the normal passes by bit 60.
	params.m_bSelectionProxy = true;
	params.m_nSceneObjectFlags = 0;
	CVertexListSceneObject* proxy = Make(params);
	EXPECT_EQ(proxy->m_nFlags, 0x3000000000000000ull);
	EXPECT_TRUE(proxy->IsSelectionProxy());

	// Primitive types give their vertices per primitive; nothing is made without a scene system.
	EXPECT_EQ(Make(Params(RENDER_PRIM_POINTS))->GetVerticesPerPrimitive(), 1);
	EXPECT_EQ(Make(Params(RENDER_PRIM_TRIANGLES))->GetVerticesPerPrimitive(), 3);
	SetSceneSystem(nullptr);
	EXPECT_EQ(CreateVertexList(Params(RENDER_PRIM_TRIANGLES)), nullptr);
}

TEST_F(VertexListTest, AnUnsupportedPrimitiveTypeEndsTheProgram)
{
	// Other tests of this program leave thread-pool workers running: the child starts afresh.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(CreateVertexList(Params(2)), ::testing::ExitedWithCode(1), "Unsupported primitive type: 2");
}

TEST_F(VertexListTest, AddedVerticesAreNoticedOnceAndPendingOnesTransformedOnce)
{
	CVertexListSceneObject* list = Make(Params(RENDER_PRIM_TRIANGLES));
	const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(list);
	const int flagNotices = record->m_nFlagsChanged;
	ColoredVertex_t v[3] = {VertexAt(1, 0, 0), VertexAt(0, 1, 0), VertexAt(0, 0, 1)};
	v[0].m_vNormal = Vector(1, 0, 0);
	list->AddVertices(v, 3);
	EXPECT_TRUE(list->m_nFlags & SCENE_OBJECT_FLAG_VERTICES_CHANGED);
	EXPECT_EQ(record->m_nFlagsChanged, flagNotices + 1);
	EXPECT_EQ(record->m_nNeedsUpdate, 1);
	list->AddVertices(v, 3);
	EXPECT_EQ(record->m_nFlagsChanged, flagNotices + 1);
	EXPECT_EQ(record->m_nNeedsUpdate, 1);
	EXPECT_EQ(list->GetVertexCount(), 6);
	EXPECT_EQ(list->AllocateVertices(0), nullptr);
	EXPECT_EQ(list->GetVertexCount(), 6);

	// The first six move once; a later call moves only what came after.
	matrix3x4_t turn; // 90 degrees about z, then (10, 0, 0)
	SetIdentityMatrix3x4(turn);
	turn[0][0] = 0; turn[0][1] = -1; turn[1][0] = 1; turn[1][1] = 0;
	turn[0][3] = 10;
	list->TransformPendingVertices(turn);
	EXPECT_EQ(list->GetTransformedVertexCount(), 6);
	auto* third = static_cast<ColoredVertex_t*>(list->AllocateVertices(1));
	ASSERT_NE(third, nullptr);
	*third = VertexAt(2, 0, 0);
	list->TransformPendingVertices(Translation(0, 0, 5));
	const auto* stored = reinterpret_cast<const ColoredVertex_t*>(list->GetVertexBytes());
	EXPECT_EQ(stored[0].m_vPosition, Vector(10, 1, 0));
	EXPECT_EQ(stored[0].m_vNormal, Vector(0, 1, 0)); // turned, not moved
	EXPECT_EQ(stored[3].m_vPosition, Vector(10, 1, 0));
	EXPECT_EQ(stored[6].m_vPosition, Vector(2, 0, 5));
	EXPECT_EQ(stored[6].m_vNormal, Vector(0, 0, 1));
}

TEST_F(VertexListTest, PickTagsStartSegmentsAndATagWithoutPrimitivesReplacesTheLast)
{
	CVertexListOwner a, b;
	int data = 0;
	CVertexListSceneObject* list = Make(Params(RENDER_PRIM_TRIANGLES));
	list->SetPickTag(&a, 1, nullptr);
	list->SetPickTag(&b, 2, &data); // no primitive in between
	ASSERT_EQ(list->GetPickSegments().Count(), 1);
	EXPECT_EQ(list->GetPickSegments()[0].m_pOwner, &b);
	EXPECT_EQ(list->GetPickSegments()[0].m_nValue, 2u);
	EXPECT_EQ(list->GetPickSegments()[0].m_pData, &data);
	ColoredVertex_t v[6] = {};
	list->AddVertices(v, 6);
	list->SetPickTag(nullptr, 0, nullptr);
	ASSERT_EQ(list->GetPickSegments().Count(), 2);
	EXPECT_EQ(list->GetPickSegments()[1].m_nFirstPrimitive, 2);
	EXPECT_EQ(list->GetPickSegments()[1].m_pOwner, nullptr);
}

TEST_F(VertexListTest, BoundsFollowTheVerticesAndTheTransform)
{
	CVertexListSceneObject* list = Make(Params(RENDER_PRIM_POINTS));
	Vector mins, maxs;
	EXPECT_FALSE(list->ComputeBounds(mins, maxs));
	EXPECT_EQ(mins, Vector(0, 0, 0));
	EXPECT_EQ(maxs, Vector(0, 0, 0));

	const ColoredVertex_t one = VertexAt(1, 2, 3);
	list->AddVertices(&one, 1);
	ASSERT_TRUE(list->ComputeBounds(mins, maxs));
	EXPECT_FLOAT_EQ(mins.x, 0.9f);
	EXPECT_FLOAT_EQ(maxs.z, 3.1f);

	const ColoredVertex_t two = VertexAt(-1, 5, 3);
	list->AddVertices(&two, 1);
	list->UpdateTransform(Translation(0, 0, 10));
	ASSERT_TRUE(list->ComputeBounds(mins, maxs));
	EXPECT_EQ(mins, Vector(-1, 2, 13));
	EXPECT_EQ(maxs, Vector(1, 5, 13));
	// The scene system was handed the moved bounds when the transform changed.
	const rendertest::SceneObjectRecord_t* record = m_Services.Scene().FindRecord(list);
	EXPECT_TRUE(record->m_bHasBounds);
	EXPECT_EQ(record->m_vMins, Vector(-1, 2, 13));
	EXPECT_EQ(record->m_nTransformChanged, 1);

	// A selection proxy gives the scene system no bounds.
	VertexListCreateParams_t params = Params(RENDER_PRIM_POINTS);
	params.m_bSelectionProxy = true;
	CVertexListSceneObject* proxy = Make(params);
	proxy->AddVertices(&one, 1);
	proxy->UpdateTransform(Translation(1, 0, 0));
	EXPECT_FALSE(m_Services.Scene().FindRecord(proxy)->m_bHasBounds);
}

TEST_F(VertexListTest, TrianglesArePickedPerSegmentWithTheirTags)
{
	CVertexListOwner owner(3), other(4);
	int data = 0;
	CVertexListSceneObject* list = Make(Params(RENDER_PRIM_TRIANGLES));
	// An untagged triangle at z = 0, a tagged one at z = 5 and one of another owner at z = 10; all face +z.
	const ColoredVertex_t untagged[3] = {VertexAt(-1, -1, 0), VertexAt(1, -1, 0), VertexAt(0, 1, 0)};
	list->AddVertices(untagged, 3);
	list->SetPickTag(&owner, 0x00020001u, &data);
	const ColoredVertex_t tagged[3] = {VertexAt(-1, -1, 5), VertexAt(1, -1, 5), VertexAt(0, 1, 5)};
	list->AddVertices(tagged, 3);
	list->SetPickTag(&other, 9, nullptr);
	const ColoredVertex_t third[3] = {VertexAt(-1, -1, 10), VertexAt(1, -1, 10), VertexAt(0, 1, 10)};
	list->AddVertices(third, 3);
	list->UpdateTransform(Translation(100, 0, 0));

	// From above, looking down: both tagged triangles are front faces.
	CHitTestContext down(Vector(100, 0, 20), Vector(0, 0, -40));
	list->HitTest(&down, true);
	ASSERT_EQ(down.GetHitCount(), 2);
	const HitTestRecord_t& hit = down.GetHits()[0];
	EXPECT_EQ(hit.m_pObject, &owner);
	EXPECT_EQ(hit.m_nSubId, 0x00020001u);
	EXPECT_EQ(hit.m_nPart, 3);
	EXPECT_EQ(hit.m_pExtra, &data);
	EXPECT_FLOAT_EQ(hit.m_flDistance, 0.375f);
	EXPECT_FLOAT_EQ(hit.m_vPosition.z, 5.0f);
	EXPECT_FLOAT_EQ(hit.m_vDirection.z, 1.0f);
	EXPECT_EQ(down.GetHits()[1].m_pObject, &other);

	// From below with culling: back faces only, nothing; with no culling in the context, or reversed winding, both.
	CHitTestContext up(Vector(100, 0, -20), Vector(0, 0, 40));
	list->HitTest(&up, true);
	EXPECT_EQ(up.GetHitCount(), 0);
	CHitTestContext upNoCull(Vector(100, 0, -20), Vector(0, 0, 40), HITTEST_NO_BACKFACE_CULLING);
	list->HitTest(&upNoCull, true);
	EXPECT_EQ(upNoCull.GetHitCount(), 2);
	CHitTestContext upReversed(Vector(100, 0, -20), Vector(0, 0, 40), HITTEST_REVERSED_WINDING);
	list->HitTest(&upReversed, true);
	EXPECT_EQ(upReversed.GetHitCount(), 2);
	CHitTestContext downReversed(Vector(100, 0, 20), Vector(0, 0, -40), HITTEST_REVERSED_WINDING);
	list->HitTest(&downReversed, true);
	EXPECT_EQ(downReversed.GetHitCount(), 0);

	// A ray that misses the grown bounds tests no triangle.
	CHitTestContext away(Vector(0, 0, 20), Vector(0, 0, -40));
	list->HitTest(&away, false);
	EXPECT_EQ(away.GetHitCount(), 0);
}

TEST_F(VertexListTest, OnlyTriangleListsAreHitTested)
{
	// Two lines (four vertices) read as triangles would reach six vertices.
	CVertexListOwner owner;
	for (int type : {RENDER_PRIM_LINES, RENDER_PRIM_POINTS})
	{
		SCOPED_TRACE(type);
		CVertexListSceneObject* list = Make(Params(type));
		list->SetPickTag(&owner, 1, nullptr);
		const ColoredVertex_t v[4] = {VertexAt(-1, -1, 0), VertexAt(1, -1, 0), VertexAt(0, 1, 0), VertexAt(0, 2, 0)};
		list->AddVertices(v, 4);
		CHitTestContext down(Vector(0, 0, 10), Vector(0, 0, -20), HITTEST_NO_BACKFACE_CULLING);
		list->HitTest(&down, false);
		EXPECT_EQ(down.GetHitCount(), 0);
	}
}

TEST_F(VertexListTest, DrawRecordsCarryTheObjectTransformSortValueAndFlagSets)
{
	CVertexListSceneObject* list = Make(Params(RENDER_PRIM_LINES));
	list->m_nFlags |= uint64(1) << 36;
	list->m_nFlags2 |= (uint64(1) << 32) | (uint64(1) << 21);
	m_Services.Scene().SetObjectDrawByte(7);
	SceneViewData_t view;
	view.m_nViewValue = 42;
	view.m_flRenderTargetSize = 1024.0f;
	view.m_flSizeFactor = 0.5f;
	view.m_flScaleFactor = 0.25f;
	CUtlVector<SceneObjectDrawRecord_t> records;
	CVertexListSceneObjectDescriptor::Get().GenerateDrawRecord(list, view, records);
	ASSERT_EQ(records.Count(), 1);
	const SceneObjectDrawRecord_t& r = records[0];
	EXPECT_EQ(r.m_pObject, list);
	EXPECT_EQ(r.m_pWorldData, m_pWorld);
	EXPECT_EQ(r.m_pTransform, &list->m_Transform);
	EXPECT_EQ(r.m_nMinusOne, -1);
	EXPECT_EQ(r.m_flOne, 1.0f);
	EXPECT_EQ(r.m_nViewValue, 42);
	EXPECT_EQ(r.m_nSortValue, 128);
	EXPECT_EQ(r.m_nDrawByte, 7);
	EXPECT_EQ(r.m_nOne, 1);
	EXPECT_EQ(r.m_nFlagsA, 2);
	EXPECT_EQ(r.m_nFlagsB, 5);

	struct Case_t
	{
		float m_flTarget, m_flSize, m_flScale;
		uint16 m_nExpected;
	};
	for (const Case_t c : {Case_t{1024, -1, 1, 1000}, Case_t{1e6f, 1, 1, 65535}, Case_t{100.9f, 1, 1, 100}, Case_t{0, 1, 1, 0}})
	{
		view.m_flRenderTargetSize = c.m_flTarget;
		view.m_flSizeFactor = c.m_flSize;
		view.m_flScaleFactor = c.m_flScale;
		EXPECT_EQ(ComputeVertexListSortValue(view), c.m_nExpected) << c.m_flTarget;
	}

	CUtlVector<ResourceHandle_t> materials;
	CUtlVector<uint16> indices;
	indices.AddToTail(5);
	CVertexListSceneObjectDescriptor::Get().CollectMaterials(list, materials, indices);
	ASSERT_EQ(materials.Count(), 1);
	EXPECT_EQ(materials[0], m_Material.Get());
	ASSERT_EQ(indices.Count(), 2);
	EXPECT_EQ(indices[0], 0);
	EXPECT_EQ(indices[1], 5);
}

TEST_F(VertexListTest, EqualStateMergesIntoDrawsOfAtMost65535Bytes)
{
	struct Case_t
	{
		int m_nType;
		std::vector<int> m_Primitives; // lists of equal state, drawn in one layer
		std::vector<int> m_Draws; // vertex counts of the recorded draws
	};
	const Case_t cases[] = {
		{RENDER_PRIM_TRIANGLES, {1000}, {1170, 1170, 660}},
		{RENDER_PRIM_TRIANGLES, {1000, 100}, {1170, 1170, 960}},
		{RENDER_PRIM_TRIANGLES, {390}, {1170}},
		{RENDER_PRIM_TRIANGLES, {391}, {1170, 3}},
		{RENDER_PRIM_LINES, {585, 1}, {1170, 2}},
		{RENDER_PRIM_POINTS, {1170, 1171}, {1170, 1170, 1}},
		{RENDER_PRIM_TRIANGLES, {0, 2, 0, 1}, {9}},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(::testing::PrintToString(c.m_Primitives));
		ISceneWorld* world = m_Services.Scene().CreateSceneWorld("batch");
		std::swap(world, m_pWorld);
		for (int primitives : c.m_Primitives)
			MakeFilled(c.m_nType, primitives);
		rendertest::CScopedRenderContext context(m_Services.Device());
		EXPECT_EQ(DrawnVertexCounts(context.Get()), c.m_Draws);
		for (int i = 0; i < context->GetRecordedDrawCount(); ++i)
		{
			EXPECT_EQ(context->GetRecordedDraw(i)->m_nPrimitiveType, c.m_nType);
			EXPECT_EQ(context->GetRecordedDraw(i)->m_nStride, 56);
			EXPECT_EQ(context->GetRecordedDraw(i)->m_nInstanceCount, 1);
		}
		std::swap(world, m_pWorld);
		world->Release();
	}
}

TEST_F(VertexListTest, MergedDrawsCarryEveryVertexThroughItsObjectsTransform)
{
	// Two lists of equal state, the second moved by (0, 0, 100): one draw, the second list's vertices moved.
	CVertexListSceneObject* first = MakeFilled(RENDER_PRIM_LINES, 1);
	CVertexListSceneObject* second = MakeFilled(RENDER_PRIM_LINES, 2);
	second->UpdateTransform(Translation(0, 0, 100));
	(void)first;
	rendertest::CScopedRenderContext context(m_Services.Device());
	ASSERT_EQ(DrawnVertexCounts(context.Get()), (std::vector<int>{6}));
	const RenderRecordedDraw_t* draw = context->GetRecordedDraw(0);
	ASSERT_NE(draw->m_pVertexBytes, nullptr);
	std::vector<ColoredVertex_t> drawn(6);
	std::memcpy(drawn.data(), draw->m_pVertexBytes, 6 * sizeof(ColoredVertex_t));
	// Lists come in creation order here (equal sort keys keep their order).
	const float expectedX[6] = {0, 1, 0, 1, 2, 3};
	const float expectedZ[6] = {0, 0, 100, 100, 100, 100};
	for (int i = 0; i < 6; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_EQ(drawn[i].m_vPosition.x, expectedX[i]);
		EXPECT_EQ(drawn[i].m_vPosition.z, expectedZ[i]);
		EXPECT_EQ(drawn[i].m_vNormal, Vector(0, 0, 1));
		EXPECT_EQ(drawn[i].m_Color[0], uint8(i < 2 ? i : i - 2));
	}
	// The material was set up with the head's own block and the list's layout, and the context prepared once.
	ASSERT_EQ(m_Services.Materials().GetSetups().size(), 1u);
	const auto& setup = m_Services.Materials().GetSetups()[0];
	EXPECT_EQ(setup.m_hMaterial, m_Material.Get());
	EXPECT_EQ(setup.m_pParams->GetParent(), &m_Shared);
	EXPECT_EQ(setup.m_nPasses, 0x7FFFFFFF);
	EXPECT_EQ(setup.m_nFlags, 0);
	EXPECT_FALSE(setup.m_bRegionA);
	EXPECT_EQ(m_Services.Scene().GetPrepareRenderContextCount(), 1);
}

TEST_F(VertexListTest, WhatDecidesMergingAndWhatSkipsADraw)
{
	// Differing only in the selection-proxy byte: still one draw.
	CVertexListSceneObject* plain = MakeFilled(RENDER_PRIM_TRIANGLES, 1);
	VertexListCreateParams_t proxyParams = Params(RENDER_PRIM_TRIANGLES);
	proxyParams.m_bSelectionProxy = true;
	CVertexListSceneObject* proxy = Make(proxyParams);
	ColoredVertex_t v[3] = {};
	proxy->AddVertices(v, 3);
	(void)plain;
	{
		rendertest::CScopedRenderContext context(m_Services.Device());
		EXPECT_EQ(DrawnVertexCounts(context.Get()), (std::vector<int>{6}));
	}

	// Another layer index, thickness or material: draws of their own. The layer index is not a sort key, so the
	// layer-6 list sorts between the plain list and the proxy and the two no longer meet.
	VertexListCreateParams_t layer = Params(RENDER_PRIM_TRIANGLES);
	layer.m_nLayerIndex = 6;
	Make(layer)->AddVertices(v, 3);
	VertexListCreateParams_t thick = Params(RENDER_PRIM_TRIANGLES);
	thick.m_flLineThickness = 3.0f;
	Make(thick)->AddVertices(v, 3);
	MakeFilled(RENDER_PRIM_TRIANGLES, 2, m_Other.Get());
	{
		rendertest::CScopedRenderContext context(m_Services.Device());
		std::vector<int> counts = DrawnVertexCounts(context.Get());
		std::sort(counts.begin(), counts.end());
		EXPECT_EQ(counts, (std::vector<int>{3, 3, 3, 3, 6}));
	}

	// A material without a mode for the layer, or not referenced, draws nothing; the rest still draws.
	rendertest::CTestMaterial noMode("materials/nomode.zmat");
	m_Services.Materials().AddMaterial(noMode, {});
	MakeFilled(RENDER_PRIM_LINES, 4, noMode.Get());
	rendertest::CTestMaterial unreferenced("materials/unreferenced.zmat");
	m_Services.Materials().AddMaterial(unreferenced, {kVertexListLayer});
	MakeFilled(RENDER_PRIM_LINES, 5, unreferenced.Get());
	unreferenced.Get()->m_nRefCount = 0;
	{
		rendertest::CScopedRenderContext context(m_Services.Device());
		std::vector<int> counts = DrawnVertexCounts(context.Get());
		std::sort(counts.begin(), counts.end());
		EXPECT_EQ(counts, (std::vector<int>{3, 3, 3, 3, 6}));
	}
	unreferenced.Get()->m_nRefCount = 1;

	// Without a material system nothing is drawn.
	SetMaterialSystem(nullptr);
	rendertest::CScopedRenderContext context(m_Services.Device());
	EXPECT_TRUE(DrawnVertexCounts(context.Get()).empty());
}

TEST_F(VertexListTest, ABatchHoldsAtLeastOnePrimitiveWhateverTheStride)
{
	// Triangles of 30,000-byte vertices are wider than one batch: each still draws, one triangle a batch.
	VertexListCreateParams_t params = Params(RENDER_PRIM_TRIANGLES);
	params.m_nVertexStride = 30000;
	params.m_nNormalOffset = -1;
	params.m_nTangentOffset = -1;
	CVertexListSceneObject* wide = Make(params);
	wide->AllocateVertices(6);
	// Run where a walk that never moves on cannot hang the test program (in a fresh child: pool workers run).
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_EXIT(
		{
			alarm(20);
			rendertest::CScopedRenderContext context(m_Services.Device());
			const std::vector<int> counts = DrawnVertexCounts(context.Get());
			std::_Exit(counts == std::vector<int>{3, 3} ? 0 : 3);
		},
		::testing::ExitedWithCode(0), "");
}

TEST_F(VertexListTest, ReleaseDeletesTheObjectThroughTheSceneSystem)
{
	CVertexListSceneObject* list = MakeFilled(RENDER_PRIM_LINES, 3);
	CVertexListOwner owner;
	list->SetPickTag(&owner, 0, nullptr);
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), 1);
	list->Release();
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), 0);
	const auto& records = m_Services.Scene().GetRecords();
	ASSERT_FALSE(records.empty());
	EXPECT_FALSE(records.back()->m_bLive);
	EXPECT_EQ(records.back()->m_nCleanups, 1);
}

// Released lists leave their memory with the releasing thread for the next lists it makes: whatever a thread made
// and released before, a new list starts as a fresh one and holds only what it is given. The cases release fewer
// lists than a thread keeps, more than it keeps, and lists whose vertex bytes are too large to keep.
TEST_F(VertexListTest, ListsMadeAfterReleasesStartFreshWithOnlyTheirOwnVertices)
{
	const struct Case_t
	{
		int m_nReleased;
		int m_nReleasedPrimitives;
	} cases[] = {{1, 3}, {3, 40}, {20, 5}, {4, 200}};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.m_nReleased << " lists of " << c.m_nReleasedPrimitives << " lines");
		CVertexListOwner owner;
		for (int i = 0; i < c.m_nReleased; ++i)
		{
			CVertexListSceneObject* old = MakeFilled(RENDER_PRIM_LINES, c.m_nReleasedPrimitives, m_Other.Get());
			old->SetPickTag(&owner, 9, nullptr);
			old->TransformPendingVertices(Translation(0, 0, 50));
			old->Release();
		}
		std::vector<CVertexListSceneObject*> made;
		for (int i = 0; i < c.m_nReleased; ++i)
		{
			CVertexListSceneObject* list = Make(Params(RENDER_PRIM_TRIANGLES));
			made.push_back(list);
			EXPECT_EQ(list->GetVertexCount(), 0);
			EXPECT_EQ(list->GetTransformedVertexCount(), 0);
			EXPECT_EQ(list->GetPickSegments().Count(), 0);
			EXPECT_EQ(list->GetPrimitiveType(), RENDER_PRIM_TRIANGLES);
			EXPECT_EQ(list->GetMaterial(), m_Material.Get());
			EXPECT_FALSE(list->m_nFlags & SCENE_OBJECT_FLAG_VERTICES_CHANGED);
			Vector mins, maxs;
			EXPECT_FALSE(list->ComputeBounds(mins, maxs));
			const ColoredVertex_t v[3] = {VertexAt(1, 2, 3, 11), VertexAt(4, 5, 6, 12), VertexAt(-1, 0, 2, 13)};
			list->AddVertices(v, 3);
			ASSERT_EQ(list->GetVertexCount(), 3);
			EXPECT_EQ(std::memcmp(list->GetVertexBytes(), v, sizeof(v)), 0);
			ASSERT_TRUE(list->ComputeBounds(mins, maxs));
			EXPECT_EQ(mins, Vector(-1, 0, 2));
			EXPECT_EQ(maxs, Vector(4, 5, 6));
		}
		EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), c.m_nReleased);
		for (CVertexListSceneObject* list : made)
			list->Release();
		EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), 0);
	}
}

// Lists may be released on another thread than made them, and a thread may end while it keeps memory of released
// lists: every list stays whole (the sanitised build also checks that nothing kept is lost or used after release).
TEST_F(VertexListTest, ListsReleasedOnOtherThreadsAndThreadsThatEndKeepingMemory)
{
	std::vector<CVertexListSceneObject*> lists;
	for (int i = 0; i < 12; ++i)
		lists.push_back(MakeFilled(RENDER_PRIM_LINES, 10 + i));
	std::thread releaser([&lists] {
		for (CVertexListSceneObject* list : lists)
			list->Release();
	});
	releaser.join();
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), 0);

	int madeElsewhere = 0;
	std::thread maker([&] {
		for (int round = 0; round < 3; ++round)
		{
			CVertexListSceneObject* list = MakeFilled(RENDER_PRIM_LINES, 4 + round);
			madeElsewhere += list->GetVertexCount();
			list->Release();
		}
		lists.assign(1, MakeFilled(RENDER_PRIM_POINTS, 6)); // left for this thread, after the other has ended
	});
	maker.join();
	EXPECT_EQ(madeElsewhere, 2 * (4 + 5 + 6));
	ASSERT_EQ(lists.size(), 1u);
	EXPECT_EQ(lists[0]->GetVertexCount(), 6);
	const auto* stored = reinterpret_cast<const ColoredVertex_t*>(lists[0]->GetVertexBytes());
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(stored[i].m_Color[0], uint8(i));
	lists[0]->Release();
	EXPECT_EQ(m_Services.Scene().CountLiveObjects(m_pWorld), 0);
}
