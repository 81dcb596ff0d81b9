// The scene objects of tool model instances: flags, per-object settings, the model's scene object, per-draw
// overrides, the container's objects, bones and debug meshes, and the skeleton overlay.
#include "modelinstancedrawtestsupport.h"

#include <toolrenderutils/modellib/model.h>
#include <toolrenderutils/modellib/rendermesh.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmatsysutils.h>
#include <toolrenderutils/toolmodelinstance/modelinstancesceneobjects.h>

#include <mathlib/latticedeformer.h>
#include <plinth0/globalsymbol.h>
#include <plinth0/utlstringtoken.h>

#include <cfloat>
#include <functional>

using modeltest::At;
using modeltest::VectorsNear;

namespace
{
// The settings test creates its objects with these three bits on, so that a shadow mode which
// clears one of them leaves a visible trace.
constexpr uint64 kShadowBits = MODEL_OBJECT_FLAG_SHADOW_A | MODEL_OBJECT_FLAG_SHADOW_B | MODEL_OBJECT_FLAG_SHADOW_C;

// Remaps one material and tints what it is asked for.
class CRemappingContext final : public IModelInstanceRenderContext
{
public:
	void RemapDrawMaterial(ResourceHandle_t& out, const ToolRenderItem_t*, ResourceHandle_t material) override
	{
		// A material other than m_hFrom is handed back unchanged, so a node that does not use
		// m_hFrom looks to the caller as if nothing was remapped.
		out = material == m_hFrom ? m_hTo : material;
	}
	void SetupDrawAttributes(const ToolRenderItem_t*, CSceneObject*) override { ++m_nSetups; }
	// On false the tint is left as the caller had it; the return value alone tells whether there
	// is one.
	bool GetDrawTint(ResourceHandle_t material, Vector& tint) override
	{
		if (material != m_hTinted)
			return false;
		tint = Vector(0.5f, 0.25f, 1.0f);
		return true;
	}
	ResourceHandle_t m_hFrom = nullptr;
	ResourceHandle_t m_hTo = nullptr;
	ResourceHandle_t m_hTinted = nullptr;
	int m_nSetups = 0;
};
} // namespace

// The expected words are sums of bits. A plain instance gives 0x300000001; instance flag 0x2 takes
// 0x200000000 out of that, and the host's 0x8 is then or-ed in to give 0x100000009. While picking,
// the instance's and the host's bits are both dropped and only the context's remain.
TEST_F(ModelInstanceDrawTest, SceneObjectFlagsFollowTheInstanceTheHostAndTheContext)
{
	struct Case_t
	{
		const char* m_pName;
		uint32 m_nInstanceFlags;
		uint64 m_nHostFlags;
		bool m_bPicking;
		uint64 m_nContextFlags;
		uint64 m_nExpected;
	};
	const Case_t cases[] = {
		{"plain", 0, 0, false, 0, 0x100000001ull | 0x200000000ull},
		{"instance flag 0x1", 0x1, 0, false, 0, 0x100000001ull | 0x200000000ull | 0xc000000000ull},
		{"instance flag 0x2", 0x2, 0, false, 0, 0x100000001ull},
		{"instance flag 0x100", 0x100, 0, false, 0, 0x100000001ull | 0x200000000ull | 0x40000ull},
		{"host flags", 0x2, 0x8, false, 0, 0x100000009ull},
		{"context flags are added", 0x2, 0, false, 0x40, 0x100000041ull},
		{"picking", 0x1, 0x8, true, 0, 0},
		{"picking keeps the context's flags", 0x1, 0x8, true, 0x40, 0x40},
	};
	for (const Case_t& c : cases)
	{
		CDrawTestInstance instance(c.m_nInstanceFlags, m_hDrawModel);
		instance.m_nRenderFlags = c.m_nHostFlags;
		// The host and the context are shared by the rows, so both values are set anew for each
		// row, also where they are off.
		m_Host.m_bPicking = c.m_bPicking;
		Context().SetRenderFlags(c.m_nContextFlags);
		EXPECT_EQ(ComputeSceneObjectFlags(&instance, &Context()), c.m_nExpected) << c.m_pName;
	}
	CDrawTestInstance instance(0x2, m_hDrawModel);
	instance.m_nRenderFlags = 0x8;
	// The last row leaves picking on and 0x40 in the context. With a null context neither is
	// looked at, so the result is the plain 0x100000001 plus the host's 0x8.
	EXPECT_EQ(ComputeSceneObjectFlags(&instance, nullptr), 0x100000009ull) << "without a context";
}

// Each row starts from a fresh instance, fresh parameters and a fresh object, lets m_Setup change
// the first two, applies the settings once and then looks at the flags, the squared fade distances
// and the boost attribute.
TEST_F(ModelInstanceDrawTest, SettingsTakeShadowsFadesAndEmissiveLightingFromTheHostOrTheParameters)
{
	struct Case_t
	{
		const char* m_pName;
		std::function<void(CDrawTestInstance&, ModelDrawParams_t&)> m_Setup;
		// Bits that must all be on afterwards. A bit named neither here nor in m_nClear is not
		// checked in that row.
		uint64 m_nSet;
		// Bits that must all be off afterwards; 0 checks nothing.
		uint64 m_nClear;
		// Fade distances are kept squared on the object, and FLT_MAX means no fade at that end.
		float m_flFadeStart;
		float m_flFadeEnd;
	};
	const uint64 defaults = MODEL_OBJECT_FLAG_CUBEMAPS | MODEL_OBJECT_FLAG_EMISSIVE;
	const Case_t cases[] = {
		{"defaults", [](CDrawTestInstance&, ModelDrawParams_t&) {}, defaults,
			MODEL_OBJECT_FLAG_SHADOW_A | MODEL_OBJECT_FLAG_SHADOW_B, FLT_MAX, FLT_MAX},
		{"the host's shadow mode 1", [](CDrawTestInstance& i, ModelDrawParams_t&) { i.m_nShadowMode = 1; }, defaults,
			kShadowBits, FLT_MAX, FLT_MAX},
		{"fades 100 to 500",
			[](CDrawTestInstance& i, ModelDrawParams_t&) {
				// The squares are stored: 100 * 100 = 10000 for the start and 500 * 500 = 250000
				// for the end.
				i.m_flFadeMin = 100;
				i.m_flFadeMax = 500;
			},
			defaults, 0, 10000.0f, 250000.0f},
		{"a start counted back from the end",
			[](CDrawTestInstance& i, ModelDrawParams_t&) {
				// A negative start is added to the end: 500 - 100 = 400, stored as 160000. The
				// default of -1 does not get that far, because its end is not a usable distance
				// either.
				i.m_flFadeMin = -100;
				i.m_flFadeMax = 500;
			},
			defaults, 0, 160000.0f, 250000.0f},
		{"an end of 0 fades nothing",
			[](CDrawTestInstance& i, ModelDrawParams_t&) {
				// The end decides whether there is a fade at all: with an end of 0 the start of
				// 100 is dropped as well.
				i.m_flFadeMin = 100;
				i.m_flFadeMax = 0;
			},
			defaults, 0, FLT_MAX, FLT_MAX},
		{"an end beyond 1e10",
			[](CDrawTestInstance& i, ModelDrawParams_t&) {
				i.m_flFadeMin = 100;
				// Only the end is given up here. The start keeps its 100 * 100 = 10000, unlike in
				// the row with an end of 0.
				i.m_flFadeMax = 2e10f;
			},
			defaults, 0, 10000.0f, FLT_MAX},
		{"the parameters' fades win",
			[](CDrawTestInstance& i, ModelDrawParams_t& p) {
				// Had the instance's distances been used, the squares would be 1 and 4.
				i.m_flFadeMin = 1;
				i.m_flFadeMax = 2;
				p.m_flFadeMinDistance = 100;
				p.m_flFadeMaxDistance = 500;
			},
			defaults, 0, 10000.0f, 250000.0f},
		{"the host's shadow mode 3", [](CDrawTestInstance& i, ModelDrawParams_t&) { i.m_nShadowMode = 3; },
			defaults | MODEL_OBJECT_FLAG_SHADOW_A, MODEL_OBJECT_FLAG_SHADOW_B, FLT_MAX, FLT_MAX},
		{"the host's shadow mode 2", [](CDrawTestInstance& i, ModelDrawParams_t&) { i.m_nShadowMode = 2; },
			defaults | MODEL_OBJECT_FLAG_SHADOW_B, MODEL_OBJECT_FLAG_SHADOW_A, FLT_MAX, FLT_MAX},
		{"shadow 0 overrides the host's 3",
			[](CDrawTestInstance& i, ModelDrawParams_t& p) {
				// An explicit 0 in the parameters is a real choice, not "unset": the rows that
				// leave the parameter alone follow the host's mode, so its default has to be some
				// value other than 0.
				i.m_nShadowMode = 3;
				p.m_nShadowMode = 0;
			},
			defaults, MODEL_OBJECT_FLAG_SHADOW_A | MODEL_OBJECT_FLAG_SHADOW_B, FLT_MAX, FLT_MAX},
		{"emissive boost 2",
			[](CDrawTestInstance& i, ModelDrawParams_t&) { i.m_flEmissiveBoost = 2.0f; },
			defaults | MODEL_OBJECT_FLAG_EMISSIVE_BOOST, 0, FLT_MAX, FLT_MAX},
		{"boost 2 times factor 0.5 is 1",
			[](CDrawTestInstance& i, ModelDrawParams_t& p) {
				// The two factors are multiplied before the comparison with 1. As 2 * 0.5 = 1 is
				// neutral, neither the flag nor the attribute may appear.
				i.m_flEmissiveBoost = 2.0f;
				p.m_flEmissiveFactor = 0.5f;
			},
			defaults, MODEL_OBJECT_FLAG_EMISSIVE_BOOST, FLT_MAX, FLT_MAX},
		{"not emissive in the parameters", [](CDrawTestInstance&, ModelDrawParams_t& p) { p.m_bEmissive = false; },
			MODEL_OBJECT_FLAG_CUBEMAPS, MODEL_OBJECT_FLAG_EMISSIVE, FLT_MAX, FLT_MAX},
		{"no cube maps, dynamic",
			[](CDrawTestInstance& i, ModelDrawParams_t&) {
				// A dynamic instance loses the not-dynamic bit with which the object was created
				// below.
				i.m_bCubemaps = false;
				i.m_bDynamic = true;
			},
			MODEL_OBJECT_FLAG_EMISSIVE, MODEL_OBJECT_FLAG_CUBEMAPS | MODEL_OBJECT_FLAG_NOT_DYNAMIC, FLT_MAX, FLT_MAX},
	};
	ISceneObjectDesc* desc = Scene().FindSceneObjectDesc("BaseSceneObjectDesc");
	for (const Case_t& c : cases)
	{
		CDrawTestInstance instance(0, m_hDrawModel);
		ModelDrawParams_t params;
		c.m_Setup(instance, params);
		// The object starts with the shadow and not-dynamic bits on and the cube map and emissive
		// bits off. That way both the bits a row clears and the default bits it sets have to come
		// from ApplySceneObjectSettings.
		CSceneObject* object = Scene().CreateSceneObject(desc, 0, kShadowBits | MODEL_OBJECT_FLAG_NOT_DYNAMIC, nullptr);
		ApplySceneObjectSettings(&instance, &Context(), params, object);
		EXPECT_EQ(object->m_nFlags & c.m_nSet, c.m_nSet) << c.m_pName;
		EXPECT_EQ(object->m_nFlags & c.m_nClear, 0u) << c.m_pName;
		EXPECT_EQ(object->m_flFadeStartSquared, c.m_flFadeStart) << c.m_pName;
		EXPECT_EQ(object->m_flFadeEndSquared, c.m_flFadeEnd) << c.m_pName;
		// An object may have no render data at all when nothing needed it, which counts as having
		// no boost attribute.
		const RenderVectorValue_t* boost =
			object->m_pRenderData ? object->m_pRenderData->m_Attributes.Find(kEmissiveLightingBoostToken) : nullptr;
		if (object->m_nFlags & MODEL_OBJECT_FLAG_EMISSIVE_BOOST)
		{
			// Flag and attribute have to agree: the flag without the attribute fails here, the
			// attribute without the flag fails in the other branch. The assertion also guards the
			// dereference that follows.
			ASSERT_NE(boost, nullptr) << c.m_pName;
			// The boost is a single number repeated in all four components. 2 is right for the
			// whole table because only one row ends with a boost other than 1.
			EXPECT_EQ(*boost, RenderVectorValue_t::FromFloats(2, 2, 2, 2)) << c.m_pName;
		}
		else
		{
			EXPECT_EQ(boost, nullptr) << c.m_pName;
		}
		Scene().DeleteSceneObject(object);
	}
}

// One object gets the settings several times, so the notice count and the fades carry over from
// step to step, and the order of the steps matters.
TEST_F(ModelInstanceDrawTest, FlagChangesAreReportedOnlyWhenTheWordChanges)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	instance.m_nShadowMode = 4; // changes nothing
	// The object is created with just the cube map bit, which is also what these settings ask for:
	// emissive stays off, cube maps stay on. The first call therefore leaves the word as it was
	// and gives no notice.
	instance.m_bEmissive = false;
	ISceneObjectDesc* desc = Scene().FindSceneObjectDesc("BaseSceneObjectDesc");
	CSceneObject* object = Scene().CreateSceneObject(desc, 0, MODEL_OBJECT_FLAG_CUBEMAPS, nullptr);
	ApplySceneObjectSettings(&instance, &Context(), ModelDrawParams_t(), object);
	EXPECT_EQ(Scene().FindRecord(object)->m_nFlagsChanged, 0);
	// Low quality lives in m_nFlags2. The change is made there, while the count, which follows
	// m_nFlags, stays at 0.
	instance.m_bLowQuality = true;
	ApplySceneObjectSettings(&instance, &Context(), ModelDrawParams_t(), object);
	EXPECT_EQ(Scene().FindRecord(object)->m_nFlagsChanged, 0) << "the second word is not reported";
	EXPECT_NE(object->m_nFlags2 & MODEL_OBJECT_FLAG2_DISABLE_IN_LOW_QUALITY, 0u);
	instance.m_bCubemaps = true;
	// Cube maps were on already, so it is mode 2 that changes the word, by setting shadow bit B.
	// One call gives one notice.
	instance.m_nShadowMode = 2;
	ApplySceneObjectSettings(&instance, &Context(), ModelDrawParams_t(), object);
	EXPECT_EQ(Scene().FindRecord(object)->m_nFlagsChanged, 1);

	// Orthographic views and editor-only models keep the fades they had (none so far).
	EXPECT_EQ(object->m_flFadeEndSquared, FLT_MAX);
	instance.m_flFadeMin = 100;
	instance.m_flFadeMax = 500;
	// The distances are valid from here on, so only the editor-only answer can be what keeps them
	// from the object.
	instance.m_bEditorOnly = true;
	ApplySceneObjectSettings(&instance, &Context(), ModelDrawParams_t(), object);
	EXPECT_EQ(object->m_flFadeEndSquared, FLT_MAX);
	instance.m_bEditorOnly = false;
	// Editor-only was switched off just before, which leaves the orthographic view as the one
	// reason for the fades to stay.
	m_Host.SetOrthographic(Vector(0, 0, 0), 1.0f, 640, 480);
	ApplySceneObjectSettings(&instance, &Context(), ModelDrawParams_t(), object);
	EXPECT_EQ(object->m_flFadeEndSquared, FLT_MAX);
	// With both obstacles gone the same distances are taken at last: 500 * 500 = 250000.
	m_Host.SetPerspective(Vector(0, 0, 0), QAngle(0, 0, 0), 90.0f, 640, 480);
	ApplySceneObjectSettings(&instance, &Context(), ModelDrawParams_t(), object);
	EXPECT_EQ(object->m_flFadeEndSquared, 250000.0f) << "a perspective view takes them";
	Scene().DeleteSceneObject(object);
}

// The table covers the mesh group mask and the detail level. The draws after it cover tint,
// colour, description and layer, and the last call covers a model without a mesh handle.
TEST_F(ModelInstanceDrawTest, TheModelSceneObjectTakesTheMaskLevelTintAndColourAskedFor)
{
	struct Case_t
	{
		const char* m_pName;
		std::function<void(CDrawTestInstance&, ModelDrawParams_t&)> m_Setup;
		// A mask that fits in the low byte and is not 0 is stored here, and the 64-bit mask is
		// then left fully open. 0x80 gives 0x80 here and ~0 there; 0x100 does not fit and gives 0
		// here and 0x100 there.
		uint8 m_nMask8;
		uint64 m_nMask64;
		// 255 stands for automatic choice. The instance's 3 is taken as it is, while its 9 ends up
		// as 255.
		uint8 m_nLod;
	};
	const Case_t cases[] = {
		// The default choices show every group but the hat's (0x2).
		{"default groups", [](CDrawTestInstance&, ModelDrawParams_t&) {}, 0, ~0ull & ~0x2ull, 255},
		{"a mask of 0x80", [](CDrawTestInstance& i, ModelDrawParams_t&) { i.SetFixedMeshGroupMask(true, 0x80); },
			0x80, ~0ull, 255},
		{"a mask of 0x100", [](CDrawTestInstance& i, ModelDrawParams_t&) { i.SetFixedMeshGroupMask(true, 0x100); }, 0,
			0x100, 255},
		{"all bits", [](CDrawTestInstance& i, ModelDrawParams_t&) { i.SetFixedMeshGroupMask(true, ~0ull); }, 0, ~0ull,
			255},
		{"level 9 of the instance is automatic", [](CDrawTestInstance& i, ModelDrawParams_t&) { i.SetLodLevelForTest(9); },
			0, ~0ull & ~0x2ull, 255},
		{"level 3 of the instance", [](CDrawTestInstance& i, ModelDrawParams_t&) { i.SetLodLevelForTest(3); }, 0,
			~0ull & ~0x2ull, 3},
		{"level 5 of the draw wins",
			[](CDrawTestInstance& i, ModelDrawParams_t& p) {
				// Both levels are set, to different values, so the result shows which one is
				// preferred.
				i.SetLodLevelForTest(3);
				p.m_nLod = 5;
			},
			0, ~0ull & ~0x2ull, 5},
	};
	for (const Case_t& c : cases)
	{
		CDrawTestInstance instance(0, m_hDrawModel);
		ModelDrawParams_t params;
		c.m_Setup(instance, params);
		CSceneObject* object = CreateModelSceneObject(&instance, &Context(), params, m_pDrawing->SceneWorld(), nullptr);
		ASSERT_NE(object, nullptr) << c.m_pName;
		EXPECT_EQ(object->m_nMeshGroupMask8, c.m_nMask8) << c.m_pName;
		ASSERT_NE(object->m_pRenderData, nullptr) << c.m_pName;
		EXPECT_EQ(object->m_pRenderData->m_nMeshGroupMask, c.m_nMask64) << c.m_pName;
		EXPECT_EQ(object->m_pRenderData->m_nLodLevel, c.m_nLod) << c.m_pName;
		Scene().DeleteSceneObject(object);
	}

	// A tinted, coloured, flagged draw of an instance that is not animated.
	CDrawTestInstance instance(0, m_hDrawModel);
	ModelDrawParams_t params;
	params.m_vTint[0] = 0.5f;
	params.m_vTint[1] = 0.25f;
	params.m_vTint[2] = 1.0f;
	// The fourth byte becomes the object's alpha as a fraction of 255: 51 / 255 = 0.2.
	const uint8 color[4] = {10, 20, 30, 51};
	params.m_pColor = color;
	params.m_bFlagged = true;
	CSceneObject* animatable = nullptr;
	// The last argument receives the object only if it is animatable. It stays null here, and the
	// table above passes null because it has no use for the answer.
	CSceneObject* object = CreateModelSceneObject(&instance, &Context(), params, m_pDrawing->SceneWorld(), &animatable);
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(animatable, nullptr);
	const rendertest::SceneObjectRecord_t* record = Scene().FindRecord(object);
	ASSERT_NE(record, nullptr);
	EXPECT_STREQ(record->m_pDesc->GetName(), "BaseSceneObjectDesc");
	EXPECT_EQ(record->m_pWorld, m_pDrawing->SceneWorld());
	// The tint adds its own bit to the word a plain instance gets, and it does so at creation, not
	// by a later change.
	EXPECT_EQ(record->m_nInitialFlags, 0x100000001ull | 0x200000000ull | MODEL_OBJECT_FLAG_TINTED);
	EXPECT_EQ(object->m_pRenderData->m_vTint[1], 0.25f);
	EXPECT_FALSE(object->m_pRenderData->m_bTintDisabled);
	EXPECT_NE(object->m_pExtraRenderData, nullptr);
	EXPECT_EQ(object->m_Color[0], 10);
	EXPECT_EQ(object->m_Color[2], 30);
	EXPECT_FLOAT_EQ(object->m_flAlpha, 0.2f);
	EXPECT_NE(object->m_nFlags2 & MODEL_OBJECT_FLAG2_FLAGGED, 0u);
	EXPECT_EQ(object->m_nFlags & SCENE_OBJECT_FLAG_HIDDEN, 0u);
	Scene().DeleteSceneObject(object);

	// Without a colour the applied group configuration's tint colour is taken; an animated instance's object is
	// animatable; picking puts the object on tool layer 5.
	const uint8 groupColor[4] = {200, 100, 50, 255};
	// The parameters of the next draw carry no colour, so this one reaches the object: 200 and 100
	// in the colour bytes, and 255 / 255 = 1 as alpha.
	instance.SetTintColor(groupColor);
	// This makes the instance count as animated, which selects the other object description and
	// fills the animatable pointer.
	instance.m_bForceAnimationHelper = true;
	m_Host.m_bPicking = true;
	object = CreateModelSceneObject(&instance, &Context(), ModelDrawParams_t(), m_pDrawing->SceneWorld(), &animatable);
	ASSERT_NE(object, nullptr);
	EXPECT_EQ(animatable, object);
	EXPECT_STREQ(Scene().FindRecord(object)->m_pDesc->GetName(), "AnimatableSceneObjectDesc");
	EXPECT_EQ(object->m_Color[0], 200);
	EXPECT_EQ(object->m_Color[1], 100);
	EXPECT_FLOAT_EQ(object->m_flAlpha, 1.0f);
	EXPECT_EQ(Scene().FindRecord(object)->m_nInitialFlags, 0u) << "picking objects carry no flags";
	uint32 layer = 0;
	EXPECT_EQ(object->m_nLayerToken, GetToolLayerToken(layer, 5));
	Scene().DeleteSceneObject(object);

	// A model the mesh system does not know has no scene object.
	CDrawTestInstance other(0, m_hModel);
	EXPECT_EQ(CreateModelSceneObject(&other, &Context(), ModelDrawParams_t(), m_pDrawing->SceneWorld(), nullptr),
		nullptr);
}

// The test compares the recorded calls on the draw nodes. The record keeps growing, so the
// expected counts are running totals: 3 after the first group, still 3 after the repeat, 6 after
// the default group.
TEST_F(ModelInstanceDrawTest, DrawCallOverridesRemapTintOrChooseTheMaterialGroup)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	// With every bit on, all three meshes are shown, whatever the default group choices would
	// hide.
	instance.SetFixedMeshGroupMask(true, ~0ull);
	CSceneObject* object = CreateModelSceneObject(&instance, &Context(), ModelDrawParams_t(), m_pDrawing->SceneWorld(), nullptr);
	ASSERT_NE(object, nullptr);
	ASSERT_NE(object->m_pDrawNodes, nullptr);
	// A reference to the live record, not a copy, so later calls show up in it without asking
	// again.
	const auto& calls = Scene().GetDrawNodeCalls();
	char red[32];
	// Material groups are recorded by the hash of their name, so the expected text is built from
	// the same hash in the same format.
	std::snprintf(red, sizeof(red), "group 0x%08x", CUtlStringToken("red").GetHashCode());
	char defaultGroup[32];
	std::snprintf(defaultGroup, sizeof(defaultGroup), "group 0x%08x", CUtlStringToken("default").GetHashCode());

	// The draw's group: every node (body, hat, lod1) takes it once; the same group again changes nothing.
	ModelDrawParams_t params;
	params.m_pMaterialGroup = "red";
	ApplyDrawCallOverrides(&instance, &Context(), params, object);
	EXPECT_EQ(calls, std::vector<std::string>({red, red, red}));
	ApplyDrawCallOverrides(&instance, &Context(), params, object);
	EXPECT_EQ(calls.size(), 3u);
	// Without one, the applied configuration's ("default").
	ApplyDrawCallOverrides(&instance, &Context(), ModelDrawParams_t(), object);
	EXPECT_EQ(calls.size(), 6u);
	EXPECT_EQ(calls.back(), defaultGroup);

	// A remapped material on a node replaces its materials and suppresses the group there only; tints and hidden
	// tools materials follow.
	CRemappingContext remap;
	remap.m_hFrom = m_Materials.Get("materials/hat.zmat");
	remap.m_hTo = m_Materials.Get("materials/body_red.zmat");
	remap.m_hTinted = m_Materials.Get("materials/body.zmat");
	// The parameters hold only a pointer, so remap has to outlive the calls that use them. The
	// group in params is still "red".
	params.m_pRenderContextOverride = &remap;
	instance.m_bHideToolsMaterials = true;
	ApplyDrawCallOverrides(&instance, &Context(), params, object);
	char hide[32];
	std::snprintf(hide, sizeof(hide), "hide 0x%08x", kToolsMaterialToken);
	// The first six entries belong to the earlier steps. The first node takes the group, one tint
	// and the hide call; the second has its material replaced, so it gets "materials 1" in place
	// of the group; the third takes the group and the hide call but no tint.
	EXPECT_EQ(std::vector<std::string>(calls.begin() + 6, calls.end()),
		std::vector<std::string>({red, "tints 1", hide, "materials 1", hide, red, hide}));
	Scene().DeleteSceneObject(object);
}

namespace
{
// A render device that records the buffers it releases.
class CReleasingDevice final : public IRenderDevice
{
public:
	IRenderContext* CreateRenderContext(int, uint32, const RenderContextSetup_t*) override { return nullptr; }
	void ReleaseRenderContext(IRenderContext*) override {}
	const char* GetShaderModelText() override { return ""; }
	int QueryCapability(uint32) override { return 0; }
	void ReleaseSwapChain(SwapChainHandle_t) override {}
	// The order of the calls is kept as well, since the test expects the vertex buffer before the
	// index buffer.
	void ReleaseBuffer(RenderBufferHandle_t buffer) override { m_Released.push_back(buffer); }
	std::vector<RenderBufferHandle_t> m_Released;
};

matrix3x4_t Translation(const Vector& v)
{
	matrix3x4_t m;
	SetIdentityMatrix3x4(m);
	// Column 3 of the matrix is the position; the identity in the other three leaves directions
	// unchanged.
	m.SetColumn(3, v);
	return m;
}
} // namespace

TEST_F(ModelInstanceDrawTest, AContainerKeepsItsObjectsBonesAndDebugMeshes)
{
	ISceneObjectDesc* desc = Scene().FindSceneObjectDesc("AnimatableSceneObjectDesc");
	// Made with new and never deleted by hand: the Release call at the end of the test disposes of
	// it together with its objects.
	auto* container = new CModelInstanceSceneObjectContainer(m_hDrawModel, 1, 0, Translation(Vector(0, 0, 0)));
	container->AddSceneObject(nullptr, MODEL_INSTANCE_OBJECT_PLAIN);
	EXPECT_EQ(container->m_SceneObjects.Count(), 0) << "no object, no entry";

	// Objects draw with the given block, else with the container's.
	CRenderAttributeBlock block;
	CSceneObject* main = Scene().CreateSceneObject(desc, 0, 0, nullptr);
	CSceneObject* plain = Scene().CreateSceneObject(desc, 0, 0, nullptr);
	CSceneObject* attached = Scene().CreateSceneObject(desc, 0, 0, nullptr);
	// Without a third argument the object is pointed at the container's own m_RenderParameters,
	// which is why those must stay in place as long as the object exists.
	container->AddSceneObject(main, MODEL_INSTANCE_OBJECT_ANIMATABLE);
	container->AddSceneObject(plain, MODEL_INSTANCE_OBJECT_PLAIN, &block);
	container->AddSceneObject(attached, MODEL_INSTANCE_OBJECT_BONE_ATTACHED);
	ASSERT_EQ(container->m_SceneObjects.Count(), 3);
	ASSERT_NE(main->m_pRenderData, nullptr);
	EXPECT_EQ(main->m_pRenderData->m_pAttributeBlock, &container->m_RenderParameters);
	EXPECT_EQ(plain->m_pRenderData->m_pAttributeBlock, &block);

	// Bones: each main object's matrices are its transform times the pose; its bounds grow by the bones' radii.
	main->m_Transform = Translation(Vector(100, 0, 0));
	// The bounds start as a single point at the object's position, so their size afterwards comes
	// from the bones alone.
	Scene().SetBounds(main, Vector(100, 0, 0), Vector(100, 0, 0));
	// The second bone is 10 up and turned by 90 degrees. Its matrix on the main object therefore
	// has origin (100, 0, 0) + (0, 0, 10) = (100, 0, 10), and its first column points along y.
	const PoseTransform_t pose[2] = {At(0, 0, 0), At(0, 0, 10, 90)};
	container->UploadBoneTransforms(2, pose);
	ASSERT_EQ(main->m_BoneTransforms.Count(), 2);
	EXPECT_TRUE(VectorsNear(main->m_BoneTransforms[1].GetOrigin(), Vector(100, 0, 10)));
	EXPECT_TRUE(VectorsNear(main->m_BoneTransforms[1].GetColumn(0), Vector(0, 1, 0)));
	EXPECT_EQ(plain->m_BoneTransforms.Count(), 2);
	EXPECT_EQ(attached->m_BoneTransforms.Count(), 0) << "bone-attached objects take no bones";
	const float radius = m_pDrawModel->GetBoneBoundingRadius(1);
	Vector mins, maxs;
	Scene().GetBounds(main, mins, maxs);
	// The top is the higher of two spheres: bone 1 reaches 10 plus its radius, bone 0 sits at
	// height 0 and reaches just its radius.
	EXPECT_EQ(maxs.z, std::max(10.0f + radius, m_pDrawModel->GetBoneBoundingRadius(0)));

	// Debug meshes: their buffers are destroyed with the container, vertex buffer first.
	CReleasingDevice device;
	// The device is global state. The previous one is remembered here and put back at the end,
	// before the local device goes out of scope.
	IRenderDevice* previous = GetRenderDevice();
	SetRenderDevice(&device);
	PhysicsDebugMesh_t mesh;
	mesh.m_hVertexBuffer = 7;
	mesh.m_hIndexBuffer = 8;
	container->AddDebugMeshRecord(mesh);
	// The record is fetched while the object still exists. It outlasts the object, so m_bLive can
	// be read after the release.
	const rendertest::SceneObjectRecord_t* record = Scene().FindRecord(main);
	static_cast<IToolSceneObjectContainer*>(container)->Release();
	EXPECT_EQ(device.m_Released, std::vector<RenderBufferHandle_t>({7, 8}));
	EXPECT_FALSE(record->m_bLive);
	SetRenderDevice(previous);
}

TEST_F(ModelInstanceDrawTest, ADebugMeshObjectIsPlacedPosedAndKept)
{
	auto* container = new CModelInstanceSceneObjectContainer(m_hDrawModel, 1, 0, Translation(Vector(0, 0, 0)));
	PhysicsDebugMesh_t mesh;
	// The context's transform is applied on top of the mesh's own: (0, 50, 0) and (5, 0, 0) put
	// the object at (5, 50, 0).
	Context().PushTransform(Translation(Vector(0, 50, 0)), false);
	CSceneObject* object = container->AddPhysicsDebugMesh(&Context(), 22, m_pDrawModel, Translation(Vector(5, 0, 0)), mesh);
	ASSERT_NE(object, nullptr);
	const rendertest::SceneObjectRecord_t* record = Scene().FindRecord(object);
	EXPECT_EQ(record->m_Origin, rendertest::SceneObjectOrigin_t::DebugMesh);
	// This is the 0x100000001 that ordinary objects carry plus 0x1000000000.
	EXPECT_EQ(record->m_nInitialFlags, 0x1100000001ull);
	EXPECT_EQ(record->m_pWorld, m_pDrawing->SceneWorld());
	EXPECT_TRUE(VectorsNear(object->m_Transform.GetOrigin(), Vector(5, 50, 0)));
	ASSERT_EQ(object->m_TransformList.Count(), 1);
	EXPECT_TRUE(VectorsNear(object->m_TransformList[0].GetOrigin(), Vector(5, 50, 0)));
	ASSERT_EQ(object->m_BoneTransforms.Count(), 5) << "the bind pose of every bone";
	// These matrices are in the model's own space: bone 2 is at (0, 0, 20), without the object's
	// (5, 50, 0). That differs from UploadBoneTransforms, which multiplies the object's transform
	// in.
	EXPECT_TRUE(VectorsNear(object->m_BoneTransforms[2].GetOrigin(), Vector(0, 0, 20)));
	EXPECT_EQ(object->m_FlexWeights.Count(), 3);
	// The weights are present but zero, so the mesh shows without any flex.
	EXPECT_EQ(object->m_FlexWeights[2], 0.0f);
	EXPECT_EQ(Context().GetRenderModeDepth(), 1) << "the mode is popped";
	ASSERT_EQ(container->m_SceneObjects.Count(), 1);
	EXPECT_EQ(container->m_SceneObjects[0].m_nKind, MODEL_INSTANCE_OBJECT_ANIMATABLE);
	// Undoes the push above, so that the context is balanced again when the drawing is torn down.
	Context().PopTransform();
	static_cast<IToolSceneObjectContainer*>(container)->Release();
}

TEST_F(ModelInstanceDrawTest, TheSkeletonOverlayDrawsConesFromParentsAndSpheresAtBones)
{
	ModelSkeleton_t skeleton;
	for (const char* name : {"root", "near", "far", "broken"})
		skeleton.m_Names.AddToTail(CUtlString(name));
	// "near" sits within 0.02 of its parent; "broken" names a parent outside the table (no parent then).
	for (const int16 parent : {int16(-1), int16(0), int16(0), int16(40)})
		skeleton.m_Parents.AddToTail(parent);
	// One entry per bone, in the order of the names. "near" is only 0.01 away from the root, "far"
	// is 10 up, and "broken" is 5 to the side.
	const PoseTransform_t pose[4] = {At(0, 0, 0), At(0, 0, 0.01f), At(0, 0, 10), At(5, 0, 0)};
	ModelSkeletonStyle_t style;
	// The highlighted bone is picked by the hash of its name, not by its index.
	style.m_nHighlightToken = CUtlStringToken("far").GetHashCode();
	DrawSkeleton(&Context(), skeleton, pose, 4, Translation(Vector(100, 0, 0)), style);
	EXPECT_EQ(Context().GetRenderModeDepth(), 1);

	// The vertex lists are joined in drawing order, so the place of a shape can be worked out from
	// the sizes of the shapes before it.
	const std::vector<ColoredVertex_t> vertices = rendertest::VerticesOf(rendertest::VertexListsOf(m_pDrawing->List()));
	// Per bone its cone (only far's: near is within 0.02 of the root, broken has no parent), then its sphere: 7 x 7
	// points make 6 x 6 cells of two triangles.
	const size_t sphere = 6 * 6 * 6, cone = 6 * 3;
	// A sphere has 36 cells of 6 vertices, 216 in all, and the cone has 6 triangles, 18 vertices.
	// Together that is 18 + 4 * 216 = 882.
	ASSERT_EQ(vertices.size(), cone + 4 * sphere);
	// The cone's base ring around the root in the line colour, its apex at far in the halved colour.
	const size_t coneAt = 2 * sphere;
	EXPECT_EQ(rendertest::ColorOf(vertices[coneAt]), style.m_nLineColor);
	// The second vertex of the cone's first triangle is its apex, at far's (0, 0, 10) moved by the
	// world transform to (100, 0, 10).
	EXPECT_TRUE(VectorsNear(vertices[coneAt + 1].m_vPosition, Vector(100, 0, 10)));
	EXPECT_EQ(rendertest::ColorOf(vertices[coneAt + 1]), 0x80006464u);
	// Spheres: root, near, far (highlighted), broken at its own place.
	const size_t sphereAt[4] = {0, sphere, 2 * sphere + cone, 3 * sphere + cone};
	EXPECT_EQ(rendertest::ColorOf(vertices[sphereAt[0]]), style.m_nPointColor);
	EXPECT_EQ(rendertest::ColorOf(vertices[sphereAt[2]]), style.m_nHighlightColor);
	EXPECT_EQ(rendertest::ColorOf(vertices[sphereAt[3]]), style.m_nPointColor);
	// A vertex of the sphere lies one radius, 2, away from the centre, which is broken's (5, 0, 0)
	// moved by 100.
	EXPECT_NEAR((vertices[sphereAt[3]].m_vPosition - Vector(105, 0, 0)).Length(), 2.0f, 1e-4f);
}

TEST_F(ModelInstanceDrawTest, PlacedObjectsAreBoundedByTheirEnabledDrawNodes)
{
	CDrawTestInstance instance(0, m_hDrawModel);
	// The flag reaches the object through GetRenderFlags when the object is created. It makes the
	// placing below compute the bounds from the nodes.
	instance.m_nRenderFlags = MODEL_OBJECT_FLAG_BOUNDS_FROM_DRAW_NODES;
	struct Case_t
	{
		const char* m_pName;
		// Bit 0x100000000 belongs to neither body nor hat. It only makes the mask too large for
		// the byte, so the first row goes through the 64-bit mask and the row with 0x3 through the
		// byte mask.
		uint64 m_nMask;
		Vector m_vMins;
		Vector m_vMaxs;
	};
	// Meshes: body 0x1 (-4, -4, 0)..(4, 4, 24), hat 0x2 (-2, -2, 24)..(2, 2, 30), lod1 all bits (-50..50).
	const Case_t cases[] = {
		{"the body only", 0x1 | 0x100000000ull, Vector(6, -4, 0), Vector(14, 4, 24)},
		{"body and hat through the byte mask", 0x3, Vector(6, -4, 0), Vector(14, 4, 30)},
		{"no enabled node: a point at the origin", 0x100000000ull, Vector(10, 0, 0), Vector(10, 0, 0)},
	};
	for (const Case_t& c : cases)
	{
		instance.SetFixedMeshGroupMask(true, c.m_nMask);
		CSceneObject* object = CreateModelSceneObject(&instance, &Context(), ModelDrawParams_t(), m_pDrawing->SceneWorld(), nullptr);
		ASSERT_NE(object, nullptr);
		// Leave lod1 out of the draw nodes' masks: its mask holds every bit.
		for (SceneObjectDrawNode_t* node = object->m_pDrawNodes; node; node = node->m_pNext)
			if (node->m_nMeshGroupValue == -1)
				node->m_nMeshGroupValue = 0;
		// Creating the object may have given notices already, so the test compares with the count
		// taken just before the move.
		const int notices = Scene().FindRecord(object)->m_nTransformChanged;
		// The move by 10 shifts the meshes' boxes: the body's x range of -4 to 4 becomes 6 to 14.
		// With the hat the top rises from 24 to 30, while the sides stay the body's, as the hat is
		// narrower.
		SetSceneObjectTransform(object, Translation(Vector(10, 0, 0)));
		Vector mins, maxs;
		Scene().GetBounds(object, mins, maxs);
		EXPECT_EQ(mins, c.m_vMins) << c.m_pName;
		EXPECT_EQ(maxs, c.m_vMaxs) << c.m_pName;
		EXPECT_EQ(Scene().FindRecord(object)->m_nTransformChanged, notices + 1) << c.m_pName;
		// Fixed bounds stay.
		object->m_nFlags |= MODEL_OBJECT_FLAG_FIXED_BOUNDS;
		// The transform still follows the move to 500; only the bounds keep their values from the
		// first placing.
		SetSceneObjectTransform(object, Translation(Vector(500, 0, 0)));
		Scene().GetBounds(object, mins, maxs);
		EXPECT_EQ(mins, c.m_vMins) << c.m_pName;
		EXPECT_TRUE(VectorsNear(object->m_Transform.GetOrigin(), Vector(500, 0, 0)));
		Scene().DeleteSceneObject(object);
	}
}

TEST_F(ModelInstanceDrawTest, AnActiveLatticeDeformerBendsTheDrawnObjects)
{
	CLatticeDeformer lattice;
	lattice.SetSize(Vector(100, 100, 100), false);
	lattice.SetNumDivisions(2, 1, 1);
	// An invalid lattice could not show whether Render picks the deformer up, so the test stops
	// here if the setup fails.
	ASSERT_TRUE(lattice.IsValid());
	// The instance is not told about the lattice. Render finds it on the context, and by address,
	// so it has to stay alive until PopDeformer.
	Context().PushDeformer(&lattice);
	CDrawTestInstance instance(0, m_hDrawModel);
	instance.Render(&Context(), ModelDrawParams_t());
	const auto containers = Containers();
	ASSERT_EQ(containers.size(), 1u);
	const CModelInstanceSceneObjectContainer* container = containers[0];
	ASSERT_NE(container->GetDeformer(), nullptr);
	EXPECT_NE(container->GetDeformer(), &lattice) << "the container keeps its own copy";
	ASSERT_EQ(container->m_SceneObjects.Count(), 1);
	EXPECT_EQ(container->m_SceneObjects[0].m_nKind, MODEL_INSTANCE_OBJECT_ANIMATABLE) << "a deformed model is animatable";
	const CSceneObject* object = container->m_SceneObjects[0].m_pObject;
	// The object points into the container's copy, so that copy has to live as long as the object
	// does.
	EXPECT_EQ(object->m_pDeformer, container->GetDeformer());
	EXPECT_EQ(object->m_nDeformerIndex, 0);
	Context().PopDeformer();

	// Without a deformer nothing is bent.
	m_pDrawing->Reset();
	instance.Render(&Context(), ModelDrawParams_t());
	ASSERT_EQ(Containers().size(), 1u);
	EXPECT_EQ(Containers()[0]->GetDeformer(), nullptr);
	EXPECT_EQ(Containers()[0]->m_SceneObjects[0].m_pObject->m_pDeformer, nullptr);
}
