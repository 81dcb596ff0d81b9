// Mesh scene-object containers: the shared block's attributes and state hash, the settings applied to every object,
// tag colours, moving with the node, and the creators over a mesh draw, the faces of a selection and a polygon mesh's
// render data (one object per drawable material group of its model).
#include "polygonmeshrendertestsupport.h"

#include <mapdoclib/render/meshsceneobjectcontainer.h>
#include <mapdoclib/render/polygonmeshrenderdata.h>
#include <toolrenderutils/tooltagcolortable.h>

#include <toolrenderutils/renderablecontainerlist.h>
#include <toolrenderutils/scenesystem.h>
#include <toolrenderutils/toolmatsysutils.h>
#include <toolrenderutils/toolrendercontext.h>

#include <mathlib/latticedeformer.h>
#include <mathlib/viewcamera.h>
#include <rendertestsupport/testtaggedassets.h>

#include <cfloat>
#include <string>

using namespace PolygonMeshRenderTest;

namespace
{

using rendertest::CTaggedAsset;
using rendertest::CTaggedAssets;

// Gives a render context fixed answers: render mode 1, no picking, a default camera. The one thing
// a test can change is the tag colour table it hands out.
class CContainerHost final : public IToolRenderViewHost
{
public:
	int GetDefaultRenderMode() override { return 1; }
	bool IsPickingEnabled() override { return false; }
	const CViewCamera* GetViewCamera() override { return &m_Camera; }
	int32 GetTextStyleValue() override { return 0; }
	void* FindExtension(const char* key) override
	{
		// The key is compared by its characters, not by its address. Any other extension is
		// reported as absent.
		return std::string(key) == TOOL_TAG_COLOR_EXTENSION ? m_pTags : nullptr;
	}

	CViewCamera m_Camera;
	// Null by default, so tests run without tag colours unless they set it. The host doesn't own
	// the table: a test that points this at a local must clear it again before the local goes.
	CToolTagColorTable* m_pTags = nullptr;
};

// The translation is the fourth column of the 3x4 matrix; the rotation part stays identity.
matrix3x4_t Translation(float x, float y, float z)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	m[0][3] = x;
	m[1][3] = y;
	m[2][3] = z;
	return m;
}

RenderVectorValue_t Four(float a, float b, float c, float d)
{
	return RenderVectorValue_t::FromFloats(a, b, c, d);
}

// Fixture that joins a scene world, a context drawing into it and the list that collects the
// containers the creators make. Containers in the list are released by TearDown; those from
// NewContainer are not in anyone's care, so each test releases its own.
class CContainerTest : public CRenderDataTest
{
protected:
	void SetUp() override
	{
		CRenderDataTest::SetUp();
		// Shutting down before initialising makes each test start from newly made resources,
		// whatever was set up earlier.
		ShutdownToolRenderResources();
		InitToolRenderResources();
		m_pWorld = m_Services.Scene().CreateSceneWorld("containers");
		m_pContext = std::make_unique<CToolRenderContext>(&m_Host, m_pWorld, 0, nullptr,
			Translation(0, 0, 0));
		// Containers made through the context land in this list, which is why the creator tests
		// never call Release themselves.
		m_pContext->SetRenderItem(&m_List);
		SetToolAssetSystem(&m_Assets);
	}
	void TearDown() override
	{
		// The asset system is a global pointer to a member of this fixture, so it is taken back
		// before the fixture dies.
		SetToolAssetSystem(nullptr);
		// Containers were built with a pointer to the context, and their objects live in the
		// scene, so they go first, then the context, then the tool resources.
		m_List.ReleaseContainers();
		m_pContext.reset();
		ShutdownToolRenderResources();
	}
	CSceneObject* NewObject()
	{
		ISceneSystem* scene = &m_Services.Scene();
		return scene->CreateSceneObject(scene->FindSceneObjectDesc("BaseSceneObjectDesc"), 0, 0, m_pWorld);
	}
	// A bare container of n objects, owned by the test.
	CMeshSceneObjectContainer* NewContainer(int n = 1, const matrix3x4_t* transform = nullptr)
	{
		// The vector is gone when this returns, so the container can use the pointer array only
		// during construction; the objects themselves pass to it and are deleted by its Release.
		std::vector<CSceneObject*> objects;
		for (int i = 0; i < n; ++i)
			objects.push_back(NewObject());
		return new CMeshSceneObjectContainer(m_pContext.get(), objects.data(), n, transform, false);
	}
	// Looks up what the test scene noted about an object. The result is null once the object has
	// been deleted, which the release test relies on.
	const rendertest::SceneObjectRecord_t* Record(const CSceneObject* object)
	{
		return m_Services.Scene().FindRecord(object);
	}
	// Fills the render data from a cube whose faces 3 to 5 are moved to material index 1, so there
	// is a stone group and a wood group. Neither group has flags. A failed ASSERT here returns
	// from this helper only, not from the test that called it.
	void BuildCubeData()
	{
		BuildCube(m_Cube, 2);
		for (int face = 3; face < 6; ++face)
			SetFaceInt(m_Cube, m_Cube.m_MaterialIndex, face, 1);
		const ResourceHandle_t materials[2] = {m_Stone.Get(), m_Wood.Get()};
		const int32 flags[2] = {0, 0};
		ASSERT_EQ(m_Data.Update(&m_Cube.m_Mesh, materials, flags, 2, -1, -1, nullptr), 6);
	}

	// Declared before the context that keeps its address, so it outlives the context even when
	// members are destroyed in reverse order.
	CContainerHost m_Host;
	CTaggedAssets m_Assets;
	ISceneWorld* m_pWorld = nullptr;
	CRenderableContainerList m_List;
	std::unique_ptr<CToolRenderContext> m_pContext;
	TestMesh_t m_Cube;
	CPolygonMeshRenderData m_Data;
};
} // namespace

TEST_F(CContainerTest, StateHashMixesTheIntegerAttributes)
{
	CMeshSceneObjectContainer* container = NewContainer();
	// The base attribute set to 1 on an empty hash.
	EXPECT_EQ(container->GetStateHash(), 0x982068FE57388930ull);
	// Each value of the switch attribute contributes its own constant, combined with the base by
	// XOR. A nonzero scalar sets the switch to 1.
	container->SetSwitchedScalar(1.0f);
	EXPECT_EQ(container->GetStateHash(), 0x982068FE57388930ull ^ 0xCB283F3ABBE7A237ull);
	// Turning the switch to 0 takes the old contribution out before the new one goes in. If the
	// constant for 1 stayed behind, the result would hold both constants and the hash would depend
	// on the history of calls.
	container->SetSwitchedScalar(0.0f);
	EXPECT_EQ(container->GetStateHash(), 0x982068FE57388930ull ^ 0x9F144FE23EAAB663ull);
	// The render order goes in untouched by the hash.
	container->SetRenderOrder(7);
	EXPECT_EQ(container->GetStateHash(), 0x982068FE57388930ull ^ 0x9F144FE23EAAB663ull);
	// The value must still be stored in the block, so the unchanged hash above can't come from the
	// call being ignored.
	EXPECT_EQ(*container->GetRenderParameters().FindInt(MakeStringToken("RenderOrder").GetHashCode()), 7);
	container->Release();
}

TEST_F(CContainerTest, SwitchedScalarOffKeepsItsValue)
{
	CMeshSceneObjectContainer* container = NewContainer();
	container->SetSwitchedScalar(2.0f);
	// Zero only clears the integer switch. The vector keeps the last nonzero scalar, spread over
	// all four components, so a reader must check the switch before using the value.
	container->SetSwitchedScalar(0.0f);
	const CRenderAttributeBlock& block = container->GetRenderParameters();
	EXPECT_EQ(*block.FindInt(MESH_CONTAINER_ATTR_SWITCH), 0);
	EXPECT_EQ(*block.FindVector(MESH_CONTAINER_ATTR_SWITCHED_SCALAR), Four(2, 2, 2, 2));
	container->Release();
}

namespace
{
// One row: the two arguments of SetDistanceLimits, then the squared fade start and squared fade
// end expected on the objects.
struct DistanceCase_t
{
	float m_flStart;
	float m_flRange;
	float m_flFirst;
	float m_flSecond;
};

// Adds the parameter through WithParamInterface because the fixture already brings the test base
// class; TestWithParam would bring a second one.
class MeshContainerDistanceLimits : public CContainerTest, public ::testing::WithParamInterface<DistanceCase_t>
{
};
} // namespace

TEST_P(MeshContainerDistanceLimits, StartAndRangeGiveSquaredLimits)
{
	const DistanceCase_t& row = GetParam();
	// Two objects, so that a limit applied to the first alone would fail.
	CMeshSceneObjectContainer* container = NewContainer(2);
	container->SetDistanceLimits(row.m_flStart, row.m_flRange);
	for (int i = 0; i < 2; ++i)
	{
		EXPECT_EQ(container->GetObject(i)->m_flFadeStartSquared, row.m_flFirst);
		EXPECT_EQ(container->GetObject(i)->m_flFadeEndSquared, row.m_flSecond);
	}
	container->Release();
}

// The range is the end distance itself, not a length added to the start: 4 and 6 give 16 and 36,
// not 100. A negative start counts back from the range: 10 - 5 = 5 gives 25, and 10 - 20 is held
// at 0. A zero range turns both limits off as FLT_MAX. The start 2e10 also becomes FLT_MAX
// although its square, 4e20, fits a float, so this is a cutoff and not an overflow; the end stays
// 5 * 5 = 25.
INSTANTIATE_TEST_SUITE_P(Limits, MeshContainerDistanceLimits,
	::testing::Values(DistanceCase_t{-5, 10, 25, 100}, DistanceCase_t{-20, 10, 0, 100},
		DistanceCase_t{3, 0, FLT_MAX, FLT_MAX}, DistanceCase_t{2e10f, 5, FLT_MAX, 25}, DistanceCase_t{4, 6, 16, 36}));

TEST_F(CContainerTest, TintAndLightingOriginReachEveryObject)
{
	CMeshSceneObjectContainer* container = NewContainer(2);
	const uint8 rgba[4] = {255, 0, 0, 128};
	container->SetTint(rgba, 1.0f, 255);
	const CRenderAttributeBlock& block = container->GetRenderParameters();
	// Bytes become floats by dividing by 255, alpha included. The second argument goes separately
	// into the scalar attribute, copied to all four components.
	EXPECT_EQ(*block.FindVector(MESH_CONTAINER_ATTR_TINT_COLOR), Four(1, 0, 0, 128 / 255.0f));
	EXPECT_EQ(*block.FindVector(MESH_CONTAINER_ATTR_TINT_SCALAR), Four(1, 1, 1, 1));
	for (int i = 0; i < 2; ++i)
	{
		const CSceneObject* object = container->GetObject(i);
		EXPECT_EQ(object->m_Color[0], 255);
		EXPECT_EQ(object->m_Color[1], 0);
		// The colour's own alpha is 128, yet the object's alpha is 1: it comes from the last
		// argument, 255 / 255.
		EXPECT_EQ(object->m_flAlpha, 1.0f);
		// Every object reads the container's block.
		ASSERT_NE(object->m_pRenderData, nullptr);
		// The addresses are compared, not the contents: a later change to the container's
		// attributes must reach the objects without another copy.
		EXPECT_EQ(object->m_pRenderData->m_pAttributeBlock, &block);
	}
	container->SetTint(rgba, 0.5f, 51);
	// 51 / 255 = 0.2. The scalar 0.5 isn't multiplied in, or this would be 0.1.
	EXPECT_FLOAT_EQ(container->GetObject(0)->m_flAlpha, 0.2f);

	// An origin of FLT_MAX means there is none, so the objects stop using a lighting origin.
	container->SetLightingOrigin(Vector(FLT_MAX, FLT_MAX, FLT_MAX), false);
	EXPECT_EQ(container->GetObject(0)->m_pRenderData->m_bUseLightingOrigin, 0);
	container->SetLightingOrigin(Vector(1, 2, 3), false);
	EXPECT_EQ(container->GetObject(1)->m_pRenderData->m_vLightingOrigin, Vector(1, 2, 3));
	EXPECT_EQ(container->GetObject(1)->m_pRenderData->m_bUseLightingOrigin, 1);
	// With true as the second argument the origin is switched off even though the vector is
	// usable.
	container->SetLightingOrigin(Vector(4, 5, 6), true);
	EXPECT_EQ(container->GetObject(1)->m_pRenderData->m_bUseLightingOrigin, 0);
	container->SetLineThickness(3.0f);
	EXPECT_EQ(*block.FindVector(MESH_CONTAINER_ATTR_LINE_THICKNESS), Four(3, 3, 3, 3));
	container->Release();
}

TEST_F(CContainerTest, ObjectFlagsChangeUnderTheirMaskAndOnlyRealChangesAreTold)
{
	CMeshSceneObjectContainer* container = NewContainer(2);
	container->GetObject(0)->m_nFlags = 0xF0;
	container->GetObject(1)->m_nFlags = 0x0F;
	// Only bits under the mask may change. Object 0 goes from 0xF0 to 0xFF, keeping its upper
	// bits; object 1 already has the lower four and stays at 0x0F, so the scene must not be told
	// about it.
	container->SetObjectFlags(0x0F, 0x0F);
	EXPECT_EQ(container->GetObject(0)->m_nFlags, 0xFFu);
	EXPECT_EQ(container->GetObject(1)->m_nFlags, 0x0Fu);
	EXPECT_EQ(Record(container->GetObject(0))->m_nFlagsChanged, 1);
	EXPECT_EQ(Record(container->GetObject(1))->m_nFlagsChanged, 0);
	container->SetObjectRenderFlags(0x3, 0x1);
	EXPECT_EQ(container->GetObject(0)->m_nFlags2, 0x3u);
	// The count is still 1: a change in the second flag word is not reported the way a change in
	// the first is.
	EXPECT_EQ(Record(container->GetObject(0))->m_nFlagsChanged, 1);
	container->EnsureObjectExtraData();
	EXPECT_NE(container->GetObject(1)->m_pExtraRenderData, nullptr);
	container->Release();
}

TEST_F(CContainerTest, ReleaseDeletesTheObjectsAndTheOwnedBuffers)
{
	CMeshSceneObjectContainer* container = NewContainer(2);
	// Kept only to look up the record after Release; the test reads nothing through it once the
	// object is deleted.
	const CSceneObject* first = container->GetObject(0);
	const RenderBufferHandle_t vb = m_Services.Device()->CreateVertexBuffer("owned", 4, 40, nullptr, 0, nullptr);
	const RenderBufferHandle_t ib = m_Services.Device()->CreateIndexBuffer("owned", 6, nullptr);
	// From here the container owns both buffers, so the test doesn't destroy them itself.
	container->SetOwnedBuffers(vb, ib);
	container->Release();
	EXPECT_EQ(Record(first), nullptr);
	RenderBufferDesc_t desc;
	EXPECT_FALSE(m_Services.Device()->GetBufferDesc(vb, desc));
	EXPECT_FALSE(m_Services.Device()->GetBufferDesc(ib, desc));
}

TEST_F(CContainerTest, MeshDrawContainerTakesTheContextsStateAndMovesWithItsNode)
{
	const uint8 color[4] = {10, 20, 30, 255};
	// Packed with red in the lowest byte, giving 0xFF1E140A, to match the byte order of the array
	// above.
	m_pContext->SetColor(uint32(10) | (20u << 8) | (30u << 16) | (255u << 24));
	m_pContext->SetLineThickness(2.0f);
	MeshDrawDescription_t draw;
	draw.m_hMaterial = m_Stone.Get();
	draw.m_nVertexCount = 4;
	draw.m_nIndexCount = 6;
	// The handles are plain numbers with no buffer made for them. They only need to arrive
	// unchanged in the scene's record.
	draw.m_hVertexBuffer = 11;
	draw.m_hIndexBuffer = 12;
	draw.m_vMins = Vector(0, 0, 0);
	draw.m_vMaxs = Vector(1, 2, 3);
	const matrix3x4_t local = Translation(5, 0, 0);
	// A draw without vertices must give null and also leave the list empty, so that no half-made
	// container is left in it.
	draw.m_nVertexCount = 0;
	EXPECT_EQ(CreateMeshSceneObjectContainer(m_pContext.get(), &local, &draw, 0, 0), nullptr);
	ASSERT_EQ(m_List.Count(), 0);
	draw.m_nVertexCount = 4;
	CMeshSceneObjectContainer* container =
		CreateMeshSceneObjectContainer(m_pContext.get(), &local, &draw, SCENE_OBJECT_FLAG_TOOL_OBJECT, 0);
	ASSERT_NE(container, nullptr);
	ASSERT_EQ(m_List.Count(), 1);
	EXPECT_EQ(m_List.Get(0), container);
	const CSceneObject* object = container->GetObject(0);
	const rendertest::SceneObjectRecord_t* record = Record(object);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->m_Origin, rendertest::SceneObjectOrigin_t::Mesh);
	EXPECT_EQ(record->m_hVertexBuffer, 11u);
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_TRIANGLES);
	EXPECT_EQ(record->m_DescName, "BaseSceneObjectDesc");
	uint64 flags = 0;
	uint32 layer = 0;
	int32 sortKey = 0;
	// The expected state is asked from the same context for the same material rather than written
	// as numbers, so the test checks that the creator passes it on, with the caller's flags added.
	m_pContext->GetSceneObjectRenderState({m_Stone.Get(), 0, nullptr}, flags, layer, sortKey);
	EXPECT_EQ(record->m_nInitialFlags, flags | SCENE_OBJECT_FLAG_TOOL_OBJECT);
	EXPECT_EQ(object->m_nLayerToken, layer);
	EXPECT_EQ(object->m_Color[1], color[1]);
	EXPECT_EQ(*container->GetRenderParameters().FindVector(MESH_CONTAINER_ATTR_LINE_THICKNESS),
		Four(2, 2, 2, 2));
	// A material of its own: nothing inherited from the context's block.
	EXPECT_EQ(container->GetRenderParameters().GetParent(), nullptr);

	// The list moves the container: its objects take parent x local, their box with them.
	m_List.UpdateTransform(Translation(0, 10, 0));
	// Parent (0, 10, 0) times local (5, 0, 0) places the object at (5, 10, 0). The box from (0, 0,
	// 0) to (1, 2, 3) moves along to (5, 10, 0) and (6, 12, 3).
	EXPECT_EQ(object->m_Transform[0][3], 5.0f);
	EXPECT_EQ(object->m_Transform[1][3], 10.0f);
	EXPECT_EQ(record->m_vMins, Vector(5, 10, 0));
	EXPECT_EQ(record->m_vMaxs, Vector(6, 12, 3));
}

TEST_F(CContainerTest, ContextMaterialIsInheritedAndWireframeModesDrawLinesAnimatableUnderADeformer)
{
	// No material is set in the draw, which makes the creator fall back on the context's current
	// one.
	MeshDrawDescription_t draw;
	draw.m_nVertexCount = 4;
	draw.m_nIndexCount = 8;
	draw.m_hVertexBuffer = 21;
	draw.m_hIndexBuffer = 22;
	ASSERT_TRUE(m_pContext->PushRenderMode(3));
	CLatticeDeformer deformer;
	deformer.SetSize(Vector(10, 20, 30), false);
	deformer.SetNumDivisions(2, 1, 1);
	// Guards the rest of the test: with an invalid lattice the checks on the deformer below would
	// say nothing.
	ASSERT_TRUE(deformer.IsValid());
	m_pContext->PushDeformer(&deformer);
	CMeshSceneObjectContainer* container =
		CreateMeshSceneObjectContainer(m_pContext.get(), nullptr, &draw, 0, 0);
	ASSERT_NE(container, nullptr);
	const ToolMaterialChoice& choice = m_pContext->GetCurrentMaterialChoice();
	ASSERT_NE(choice.m_pRenderParams, nullptr);
	// Since the material is the context's, its parameters become the parent of the container's
	// block, so attributes not set on the container are still found there.
	EXPECT_EQ(container->GetRenderParameters().GetParent(), choice.m_pRenderParams);
	const rendertest::SceneObjectRecord_t* record = Record(container->GetObject(0));
	EXPECT_EQ(record->m_hMaterial, choice.m_hMaterial);
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_LINES);
	EXPECT_EQ(record->m_DescName, "AnimatableSceneObjectDesc");
	EXPECT_TRUE(container->HasDeformer());
	// The object refers to the very deformer the container returns, so both must stay in step.
	EXPECT_EQ(container->GetObject(0)->m_pRenderData->m_pDeformer, &container->GetDeformer());
	// The context was given the address of a local, so it is popped before that local goes out of
	// scope.
	m_pContext->PopDeformer();
}

TEST_F(CContainerTest, TagColoursTintMeshDrawsByTheFirstTagTheirMaterialCarries)
{
	CToolTagColorTable tags;
	// Three levels of colour: the entries for tags, the default of the current set, and this
	// global default.
	tags.SetGlobalDefaultColor(0xFF0000FFu);
	const int set = tags.AddTagSet(0xFF00FF00u);
	tags.AddTagSetEntry(set, 7, 0xFF332211u);
	tags.AddTagSetEntry(set, 9, 0xFF665544u);
	tags.SetCurrentTagSet(set);
	m_Host.m_pTags = &tags;
	m_Assets.m_Assets.emplace("materials/stone.zmat", CTaggedAsset({7, 9}));
	m_Assets.m_Assets.emplace("materials/wood.zmat", CTaggedAsset({7}));

	MeshDrawDescription_t draw;
	draw.m_hMaterial = m_Stone.Get();
	draw.m_nVertexCount = 3;
	draw.m_nIndexCount = 3;
	draw.m_hVertexBuffer = 1;
	draw.m_hIndexBuffer = 2;
	CMeshSceneObjectContainer* stone =
		CreateMeshSceneObjectContainer(m_pContext.get(), nullptr, &draw, 0, 0);
	draw.m_hMaterial = m_Wood.Get();
	CMeshSceneObjectContainer* wood =
		CreateMeshSceneObjectContainer(m_pContext.get(), nullptr, &draw, 0, 0);
	ASSERT_TRUE(stone && wood);
	// The last entry of the set whose tag the asset carries decides; bytes are red, green, blue in memory order.
	const RenderVectorValue_t* value =
		stone->GetObject(0)->m_pRenderData->m_Attributes.Find(MESH_CONTAINER_ATTR_TAG_COLOR);
	ASSERT_NE(value, nullptr);
	// Stone carries both tags, and the entry for 9, added last, wins. 0xFF665544 has 0x44 in its
	// lowest byte, so red is 0x44. The alpha byte 0xFF is dropped and the fourth component is 0.
	EXPECT_EQ(*value, Four(0x44 / 255.0f, 0x55 / 255.0f, 0x66 / 255.0f, 0));
	// The attribute alone isn't enough: the flag in the object's second flag word goes with it.
	EXPECT_EQ(stone->GetObject(0)->m_nFlags2 & MESH_CONTAINER_TAG_COLOR_FLAG,
		MESH_CONTAINER_TAG_COLOR_FLAG);
	// Wood carries only tag 7, so it takes 0xFF332211. The colour sits in each object's own
	// attributes, not in the shared block.
	value = wood->GetObject(0)->m_pRenderData->m_Attributes.Find(MESH_CONTAINER_ATTR_TAG_COLOR);
	ASSERT_NE(value, nullptr);
	EXPECT_EQ(*value, Four(0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0));

	// Colours are cached per name; an unknown asset takes the set's default, no set the global default.
	uint32 color = 0;
	// Stone's colour was already worked out when its container was built, so asking again must not
	// touch the asset system.
	const int lookups = m_Assets.m_nLookups;
	tags.GetColorForMaterial(&color, m_Stone.Get());
	EXPECT_EQ(m_Assets.m_nLookups, lookups);
	tags.GetColorForName(&color, "materials/unknown.zmat");
	EXPECT_EQ(color, 0xFF00FF00u);
	// With no set chosen, stone gives the global default although a colour was found for it under
	// the set: the earlier result must not be returned after the set changes.
	tags.SetCurrentTagSet(-1);
	tags.GetColorForName(&color, "materials/stone.zmat");
	EXPECT_EQ(color, 0xFF0000FFu);
	// Switched off, the table colours nothing.
	tags.SetEnabled(false);
	CMeshSceneObjectContainer* plain =
		CreateMeshSceneObjectContainer(m_pContext.get(), nullptr, &draw, 0, 0);
	ASSERT_NE(plain, nullptr);
	// Disabled means no attribute at all, not a default colour.
	EXPECT_EQ(plain->GetObject(0)->m_pRenderData->m_Attributes.Find(MESH_CONTAINER_ATTR_TAG_COLOR),
		nullptr);
	// The table is a local of this test while the host lives on into TearDown.
	m_Host.m_pTags = nullptr;
}

TEST_F(CContainerTest, FacesOfASelectionGetBuffersOfTheirOwn)
{
	BuildCubeData();
	// Mode 3 is refused for faces, even though both handles are valid.
	MeshSceneObjectMode_t mode{3, 0};
	const FaceHandle_t faces[2] = {m_Cube.m_Faces[0], m_Cube.m_Faces[4]};
	EXPECT_EQ(CreateFacesSceneObjectContainer(m_pContext.get(), nullptr, faces, 2, &m_Data, &mode),
		nullptr);
	mode = {1, SCENE_OBJECT_FLAG_TOOL_OBJECT};
	CMeshSceneObjectContainer* triangles =
		CreateFacesSceneObjectContainer(m_pContext.get(), nullptr, faces, 2, &m_Data, &mode);
	ASSERT_NE(triangles, nullptr);
	// The mode is also an output: the creator overwrites it with the number of indices made, so it
	// must be filled in again before each call. Two quads of two triangles each give 2 * 2 * 3 =
	// 12.
	EXPECT_EQ(mode.m_nMode, 12);
	const rendertest::SceneObjectRecord_t* record = Record(triangles->GetObject(0));
	EXPECT_EQ(record->m_nVertexCount, 8);
	EXPECT_EQ(record->m_nIndexCount, 12);
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_TRIANGLES);
	EXPECT_EQ(record->m_hVertexBuffer, triangles->GetOwnedVertexBuffer());
	EXPECT_EQ(record->m_hIndexBuffer, triangles->GetOwnedIndexBuffer());
	// Each quad is split as a fan from its first corner, and the second face starts at vertex 4
	// because faces don't share vertices.
	EXPECT_EQ(ReadBufferInts(record->m_hIndexBuffer, 12), (std::vector<int32>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
	mode = {2, 0};
	CMeshSceneObjectContainer* wire =
		CreateFacesSceneObjectContainer(m_pContext.get(), nullptr, faces, 2, &m_Data, &mode);
	ASSERT_NE(wire, nullptr);
	// Two quads with four edges each and two indices per edge: 2 * 4 * 2 = 16.
	EXPECT_EQ(mode.m_nMode, 16);
	EXPECT_EQ(Record(wire->GetObject(0))->m_nPrimitiveType, RENDER_PRIM_LINES);
	// No face of the list left: no container.
	mode = {1, 0};
	FaceHandle_t stale = m_Cube.m_Faces[0];
	// Changing the serial part makes the handle no longer match the face it was copied from, as if
	// that face had been deleted.
	stale.m_nHandle += POLYGONMESH_SERIAL_STEP;
	EXPECT_EQ(CreateFacesSceneObjectContainer(m_pContext.get(), nullptr, &stale, 1, &m_Data, &mode),
		nullptr);
	// With nothing to draw, the count written back is 0 rather than the mode passed in.
	EXPECT_EQ(mode.m_nMode, 0);
}

TEST_F(CContainerTest, RenderDataGivesOneObjectPerDrawableGroupOrItsSharedBuffers)
{
	BuildCubeData();
	// Mode 4 is outside what this creator accepts, so it gives null.
	MeshSceneObjectMode_t mode{4, 0};
	EXPECT_EQ(CreateRenderDataSceneObjectContainer(m_pContext.get(), nullptr, &m_Data, nullptr, &mode),
		nullptr);

	const size_t recordsBefore = m_Services.Scene().GetRecords().size();
	mode = {0, 0x280000 | SCENE_OBJECT_FLAG_TOOL_OBJECT};
	CMeshSceneObjectContainer* groups =
		CreateRenderDataSceneObjectContainer(m_pContext.get(), nullptr, &m_Data, nullptr, &mode);
	ASSERT_NE(groups, nullptr);
	ASSERT_EQ(groups->GetObjectCount(), 2);
	// Counting the scene's records shows that no helper objects are left behind beside the two in
	// the container.
	EXPECT_EQ(m_Services.Scene().GetRecords().size(), recordsBefore + 2);
	ASSERT_NE(groups->GetOwnedModel(), nullptr);
	for (int i = 0; i < 2; ++i)
	{
		const CSceneObject* object = groups->GetObject(i);
		// The flags from the mode must reach both objects, since neither group is flagged in this
		// data.
		EXPECT_EQ(object->m_nFlags & (0x280000 | SCENE_OBJECT_FLAG_TOOL_OBJECT), 0x280000 | SCENE_OBJECT_FLAG_TOOL_OBJECT);
		// Each object draws its own group's draw.
		ASSERT_NE(object->m_pDrawNodes, nullptr);
		// A single draw and no next node: if an object kept the whole model's draws, each group
		// would be drawn twice.
		EXPECT_EQ(object->m_pDrawNodes->m_nDrawCount, 1);
		EXPECT_EQ(object->m_pDrawNodes->m_pNext, nullptr);
	}

	mode = {1, 0};
	CMeshSceneObjectContainer* triangles =
		CreateRenderDataSceneObjectContainer(m_pContext.get(), nullptr, &m_Data, nullptr, &mode);
	ASSERT_NE(triangles, nullptr);
	uint64 flags = 0;
	uint32 layer = 0;
	int32 sortKey = 0;
	m_pContext->GetSceneObjectRenderState(m_pContext->GetCurrentMaterialChoice(), flags, layer, sortKey);
	// In this mode the creator writes back the layer from the context's render state, not an index
	// count as the face creator does.
	EXPECT_EQ(uint32(mode.m_nMode), layer);
	const rendertest::SceneObjectRecord_t* record = Record(triangles->GetObject(0));
	// The buffer belongs to the render data and is shared, not copied, unlike the buffers built
	// for a selection of faces.
	EXPECT_EQ(record->m_hIndexBuffer, m_Data.GetTriangleIndexBuffer());
	EXPECT_EQ(triangles->GetRenderParameters().GetParent(), m_pContext->GetCurrentMaterialChoice().m_pRenderParams);
	mode = {2, 0};
	CMeshSceneObjectContainer* wire =
		CreateRenderDataSceneObjectContainer(m_pContext.get(), nullptr, &m_Data, nullptr, &mode);
	ASSERT_NE(wire, nullptr);
	EXPECT_EQ(Record(wire->GetObject(0))->m_hIndexBuffer, m_Data.GetWireframeIndexBuffer());
	// Nothing is subdivided.
	mode = {3, 0};
	EXPECT_EQ(CreateRenderDataSceneObjectContainer(m_pContext.get(), nullptr, &m_Data, nullptr, &mode),
		nullptr);
}

TEST_F(CContainerTest, FlaggedGroupObjectLosesTheFlaggedBitsAndTheModelGoesWithTheContainer)
{
	BuildCube(m_Cube, 2);
	for (int face = 3; face < 6; ++face)
		SetFaceInt(m_Cube, m_Cube.m_MaterialIndex, face, 1);
	const ResourceHandle_t materials[2] = {m_Stone.Get(), m_Wood.Get()};
	// Only the first group is flagged, so the second object serves as the comparison.
	const int32 flags[2] = {POLYGONMESH_GROUP_FLAGGED, 0};
	ASSERT_EQ(m_Data.Update(&m_Cube.m_Mesh, materials, flags, 2, -1, -1, nullptr), 6);
	MeshSceneObjectMode_t mode{0, 0x280000 | 0x1};
	CMeshSceneObjectContainer* groups =
		CreateRenderDataSceneObjectContainer(m_pContext.get(), nullptr, &m_Data, nullptr, &mode);
	ASSERT_NE(groups, nullptr);
	ASSERT_EQ(groups->GetObjectCount(), 2);
	// The flagged group loses 0x280000 but keeps the unrelated bit 0x1, so just those bits are
	// masked out: 0x280001 becomes 0x1. The other object keeps them all.
	EXPECT_EQ(groups->GetObject(0)->m_nFlags & 0x280001, 0x1u);
	EXPECT_EQ(groups->GetObject(1)->m_nFlags & 0x280001, 0x280001u);
	EXPECT_EQ(m_MeshSystem.GetModelCount(), 1);
	// Releasing the containers must also free the model the container owns. TearDown calls this
	// again on the list, so a second call has to be harmless, and the container pointer is dead
	// from here on.
	m_List.ReleaseContainers();
	EXPECT_EQ(m_MeshSystem.GetModelCount(), 0);
}

TEST_F(CContainerTest, MeshBuffersDrawAsTrianglesPlacedByTheMatrixAndTintedWithTheColour)
{
	// In order: vertex buffer, index buffer, vertex count and index count, as the record's checks
	// below show.
	const MeshBufferDescription_t buffers{31, 32, 4, 6};
	const MeshBounds_t bounds{Vector(-1, -1, -1), Vector(1, 1, 1)};
	matrix3x4_t matrix;
	SetIdentityMatrix3x4(matrix);
	matrix.SetColumn(3, Vector(10, 20, 30));
	// Even in a wireframe mode the buffers hold triangles.
	m_pContext->PushRenderMode(8);
	// Drawing uses the context's transform stack to place the buffers, so the depth must be the
	// same afterwards or later draws would be displaced.
	const int depth = m_pContext->GetTransformDepth();
	CMeshSceneObjectContainer* container =
		m_pContext->DrawMeshBuffers(buffers, m_Wood.Get(), 0xFF00FF00u, bounds, matrix, 0x20);
	m_pContext->PopRenderMode();
	ASSERT_NE(container, nullptr);
	EXPECT_EQ(m_pContext->GetTransformDepth(), depth) << "the transform stack is as it was";
	// 0xFF00FF00 has only its green and alpha bytes set. Alpha is kept here, unlike in a tag
	// colour.
	EXPECT_EQ(*container->GetRenderParameters().FindVector(MESH_CONTAINER_ATTR_TINT_COLOR), Four(0, 1, 0, 1));
	EXPECT_EQ(container->GetTransform().GetOrigin(), Vector(10, 20, 30));
	const rendertest::SceneObjectRecord_t* record = Record(container->GetObject(0));
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->m_hMaterial, m_Wood.Get());
	EXPECT_EQ(record->m_hVertexBuffer, RenderBufferHandle_t(31));
	EXPECT_EQ(record->m_hIndexBuffer, RenderBufferHandle_t(32));
	EXPECT_EQ(record->m_nVertexCount, 4);
	EXPECT_EQ(record->m_nIndexCount, 6);
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_TRIANGLES);
	EXPECT_EQ(record->m_nInitialFlags & 0x20, 0x20u);
	EXPECT_EQ(record->m_Transform.GetOrigin(), Vector(10, 20, 30));
	// Empty buffers draw nothing.
	EXPECT_EQ(m_pContext->DrawMeshBuffers(MeshBufferDescription_t{}, m_Wood.Get(), 0xFFFFFFFFu, bounds, matrix, 0),
		nullptr);
}

TEST_F(CContainerTest, LineBuffersDrawAsLinesInTheirColourWithTheContextsMaterial)
{
	const MeshBufferDescription_t buffers{41, 42, 8, 12};
	const MeshBounds_t bounds{Vector(0, 0, 0), Vector(64, 64, 0)};
	matrix3x4_t matrix;
	SetIdentityMatrix3x4(matrix);
	// Set to white so that both a tint taken from the context and a context colour left changed by
	// the draw would show.
	m_pContext->SetColor(0xFFFFFFFFu);
	CMeshSceneObjectContainer* container = m_pContext->DrawLineBuffers(buffers, 0xC0FFE0C0u, bounds, matrix);
	ASSERT_NE(container, nullptr);
	// Lowest byte first, 0xC0FFE0C0 is red 192, green 224, blue 255 and alpha 192.
	EXPECT_EQ(*container->GetRenderParameters().FindVector(MESH_CONTAINER_ATTR_TINT_COLOR),
		Four(192.0f / 255.0f, 224.0f / 255.0f, 1.0f, 192.0f / 255.0f));
	EXPECT_EQ(m_pContext->GetColor(), 0xFFFFFFFFu) << "the context's colour is left as it was";
	const rendertest::SceneObjectRecord_t* record = Record(container->GetObject(0));
	ASSERT_NE(record, nullptr);
	// The render mode was left alone, so lines come from the call itself and not from a wireframe
	// mode.
	EXPECT_EQ(record->m_nPrimitiveType, RENDER_PRIM_LINES);
	EXPECT_EQ(record->m_hMaterial, m_pContext->GetCurrentMaterialChoice().m_hMaterial);
	EXPECT_EQ(record->m_nIndexCount, 12);
}
