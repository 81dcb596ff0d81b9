// The tool materials: the combo blocks every render mode selects, the material and layer each flag word and handle
// shape gets, the tool layers, the coloured vertex layout, and the wait for a material's input signature.
#include <toolrenderutils/toolmatsysutils.h>

#include <toolrenderutils/renderparameterblock.h>
#include <toolrenderutils/renderservices.h>
#include <toolrenderutils/toolmaterials.h>

#include <rendertestsupport/renderservicesfixture.h>
#include <testsupport/materialmod.h>

#include <appframework/resourcemanifests.h>
#include <meshutils/vertexlayout.h>
#include <plinth0/utlstringtoken.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
uint32 ToolMatToken(const char* name)
{
	return CUtlStringToken(name).GetHashCode();
}

// Gives -99 both for a null block and for an attribute that is not set. The tests expect 0 or 1,
// so a missing attribute fails instead of passing as 0.
int32 ToolMatInt(const CRenderAttributeBlock* block, uint32 token)
{
	const int32* value = block ? block->FindInt(token) : nullptr;
	return value ? *value : -99;
}

// Each test starts and ends without tool render resources.
class ToolMaterialsTest : public ::testing::Test
{
protected:
	// The resources are shared by the whole process, and a second InitToolRenderResources changes
	// nothing while they exist. What an earlier test left behind would therefore be used again,
	// with its layout and its materials.
	void SetUp() override { ShutdownToolRenderResources(); }
	void TearDown() override { ShutdownToolRenderResources(); }
};

// The 24 tool materials written into a scratch mod and loaded through the resource module.
class ToolMaterialsLoadedTest : public ToolMaterialsTest
{
protected:
	void SetUp() override
	{
		ToolMaterialsTest::SetUp();
		ASSERT_TRUE(m_Mod.IsReady());
		const ToolMaterialManifest_t* manifest = GetToolMaterialManifest();
		// Each file named by the manifest must exist in the mod before LoadToolMaterials runs, or
		// fewer than kToolMaterialCount materials load and the setup stops at the assertion below.
		for (const ToolMaterialManifestEntry_t* e = manifest->m_pBegin; e != manifest->m_pEnd; ++e)
			m_Mod.WriteContentFile(e->m_pResourceName, "Layer0\n{\n\tshader \"tools_solid.vfx\"\n}\n");
		ASSERT_EQ(LoadToolMaterials(), kToolMaterialCount);
		InitToolRenderResources();
	}
	// The material handles go before the mod does.
	void TearDown() override { ToolMaterialsTest::TearDown(); }

	// Comparing names instead of handles lets a failure say which material was chosen, and a null
	// handle reads as "(none)".
	static std::string Name(ResourceHandle_t handle) { return handle ? GetResourceHandleName(handle) : "(none)"; }
	// Numbers count from 1, so Entry(1) is m_pBegin[0] and Entry(24) the last one. There is no
	// range check: 0 or 25 would read outside the array.
	static std::string Entry(int number) { return GetToolMaterialManifest()->m_pBegin[number - 1].m_pResourceName; }

	testsupport::CMaterialTestMod m_Mod;
};
} // namespace

TEST_F(ToolMaterialsTest, WithoutARenderDeviceTheLayoutStaysNullYetAll132BlocksAreFilled)
{
	ASSERT_EQ(GetRenderDevice(), nullptr);
	InitToolRenderResources();
	EXPECT_TRUE(AreToolRenderResourcesInitialized());
	EXPECT_EQ(GetColoredVertexLayout(), RENDER_INPUT_LAYOUT_INVALID);

	const uint32 noZ = ToolMatToken("D_NO_ZTEST");
	const uint32 snap = ToolMatToken("D_SNAP_TO_SCREEN_PIXELS");
	const uint32 thick = ToolMatToken("D_THICK_LINES");
	const uint32 pattern = ToolMatToken("PatternType");
	// The block index is the seven combos packed as bits, with the thick lines lowest and combo A
	// highest. Index 77 is 64 + 8 + 4 + 1, so combos A and C, the pixel snap and the thick lines
	// are 1, while combo B, the depth switch and the pattern are 0.
	for (int index = 0; index < kToolComboBlockCount; ++index)
	{
		const CRenderAttributeBlock* block = GetToolRenderParameterBlock(index);
		ASSERT_NE(block, nullptr);
		SCOPED_TRACE(index);
		EXPECT_EQ(ToolMatInt(block, TOOL_ATTR_COMBO_A), (index >> 6) & 1);
		EXPECT_EQ(ToolMatInt(block, TOOL_ATTR_COMBO_B), (index >> 5) & 1);
		EXPECT_EQ(ToolMatInt(block, noZ), (index >> 4) & 1);
		EXPECT_EQ(ToolMatInt(block, TOOL_ATTR_COMBO_C), (index >> 3) & 1);
		EXPECT_EQ(ToolMatInt(block, snap), (index >> 2) & 1);
		EXPECT_EQ(ToolMatInt(block, thick), index & 1);
		EXPECT_EQ(ToolMatInt(block, TOOL_ATTR_ZERO), 0);
		// The pattern is the one combo stored as a vector, with the same number in all four
		// components.
		const RenderVectorValue_t* vector = block->FindVector(pattern);
		ASSERT_NE(vector, nullptr);
		const float expected = float((index >> 1) & 1);
		EXPECT_EQ(*vector, RenderVectorValue_t::FromFloats(expected, expected, expected, expected));
		// Six combos and the constant zero make seven integers; the pattern does not count among
		// them.
		EXPECT_EQ(block->Ints().Count(), 7);
	}
	for (int border = 0; border < 4; ++border)
	{
		// The four blocks after the combos serve the handle shapes. Bit 1 turns the depth test off
		// and bit 0 turns the border on, so block 130 (128 + 2) has no depth test and no border.
		const CRenderAttributeBlock* block = GetToolRenderParameterBlock(kToolComboBlockCount + border);
		ASSERT_NE(block, nullptr);
		EXPECT_EQ(ToolMatInt(block, noZ), border >> 1);
		EXPECT_EQ(ToolMatInt(block, ToolMatToken("D_BORDER")), border & 1);
		EXPECT_EQ(ToolMatInt(block, TOOL_ATTR_ZERO), 0);
		EXPECT_EQ(block->Ints().Count(), 3);
	}
	// The count itself is the first index past the end; both it and -1 give null instead of
	// reading outside the table.
	EXPECT_EQ(GetToolRenderParameterBlock(kToolRenderParameterBlockCount), nullptr);
	EXPECT_EQ(GetToolRenderParameterBlock(-1), nullptr);

	// Blocks of different combos differ in state; a block holds all seven combos at 1 only at 127.
	EXPECT_NE(GetToolRenderParameterBlock(0)->GetStateHash(), GetToolRenderParameterBlock(127)->GetStateHash());
	// Blocks 1 and 2 have one combo set each, thick lines in one and the pattern in the other, so
	// the hash must tell which combo is set and not just how many.
	EXPECT_NE(GetToolRenderParameterBlock(1)->GetStateHash(), GetToolRenderParameterBlock(2)->GetStateHash());

	// A second call changes nothing, even with a device connected by then.
	const uint64 hash = GetToolRenderParameterBlock(77)->GetStateHash();
	rendertest::CScopedRenderServices services;
	ASSERT_NE(services.Device(), nullptr);
	// The first call ran without a device and the resources already count as initialised, so no
	// layout is made now. Code that needs the layout must have the device connected before the
	// first call.
	InitToolRenderResources();
	EXPECT_EQ(GetColoredVertexLayout(), RENDER_INPUT_LAYOUT_INVALID);
	EXPECT_EQ(GetToolRenderParameterBlock(77)->GetStateHash(), hash);
	EXPECT_EQ(GetToolRenderParameterBlock(77)->Ints().Count(), 7);
}

TEST_F(ToolMaterialsTest, TheColoredVertexLayoutIsMadeOnTheDeviceFromItsSixElements)
{
	rendertest::CScopedRenderServices services;
	ASSERT_NE(services.Device(), nullptr);
	// A connected device alone is not enough: the getter does not create the layout,
	// InitToolRenderResources does.
	EXPECT_EQ(GetColoredVertexLayout(), RENDER_INPUT_LAYOUT_INVALID);
	InitToolRenderResources();
	const RenderInputLayoutHandle_t layout = GetColoredVertexLayout();
	ASSERT_NE(layout, RENDER_INPUT_LAYOUT_INVALID);
	const InputLayoutElement_t* fields = nullptr;
	int count = 0;
	ASSERT_TRUE(services.Device()->GetInputLayoutFields(layout, &fields, &count));
	ASSERT_EQ(count, kColoredVertexLayoutElementCount);
	// The device must report the elements byte for byte as the element table holds them. The rows
	// below then fix the values themselves, so a change made to the table alone is caught as well.
	EXPECT_EQ(std::memcmp(fields, GetColoredVertexLayoutElements(), sizeof(InputLayoutElement_t) * 6), 0);

	struct Row_t
	{
		const char* m_pName;
		int m_nIndex;
		uint32 m_nFormat;
		int m_nOffset;
		int m_nSlot;
		int m_nKind;
	};
	// Offsets run on within a slot: 0, 12, 24, 36 and 52 in slot 0. They begin again at 0 for the
	// last row, which is alone in slot 1 and alone in having kind 1. The two texcoord rows are
	// told apart by their semantic index, 0 and 13.
	const Row_t rows[] = {{"position", 0, 6, 0, 0, 0}, {"normal", 0, 6, 12, 0, 0}, {"texcoord", 0, 6, 24, 0, 0},
		{"tangent", 0, 2, 36, 0, 0}, {"color", 0, 28, 52, 0, 0}, {"texcoord", 13, 42, 0, 1, 1}};
	for (int i = 0; i < 6; ++i)
	{
		SCOPED_TRACE(i);
		EXPECT_STREQ(fields[i].m_pSemanticName, rows[i].m_pName);
		EXPECT_EQ(fields[i].m_nSemanticIndex, rows[i].m_nIndex);
		EXPECT_EQ(fields[i].m_Format, rows[i].m_nFormat);
		EXPECT_EQ(fields[i].m_nOffset, rows[i].m_nOffset);
		EXPECT_EQ(fields[i].m_nSlot, rows[i].m_nSlot);
		EXPECT_EQ(fields[i].m_nSlotType, rows[i].m_nKind);
		EXPECT_EQ(fields[i].m_pShaderAttributeName[0], '\0');
	}
	// The layout goes with the resources.
	ShutdownToolRenderResources();
	// The handle was kept from before the shutdown, and the device is still connected, so the
	// false result means that the device no longer knows this layout.
	EXPECT_FALSE(services.Device()->GetInputLayoutFields(layout, &fields, &count));
}

TEST_F(ToolMaterialsTest, TheManifestListsTheTwentyFourToolMaterialsOfToolsStartup)
{
	const ToolMaterialManifest_t* manifest = GetToolMaterialManifest();
	// Repeated calls give the same object, so pointers into the manifest can be compared between
	// calls.
	ASSERT_EQ(manifest, GetToolMaterialManifest());
	EXPECT_STREQ(manifest->m_pGroupName, "ToolsStartup");
	EXPECT_EQ(manifest->m_nLine, 124);
	// m_pEnd points one past the last entry, so the difference of the two pointers is the number
	// of entries.
	ASSERT_EQ(manifest->m_pEnd - manifest->m_pBegin, kToolMaterialCount);
	EXPECT_STREQ(manifest->m_pBegin[0].m_pResourceName, "materials/tools/wireframe_vertex_color.zmat");
	EXPECT_STREQ(manifest->m_pBegin[23].m_pResourceName, "materials/tools/handle_edged_circle_translucent.zmat");
	// With nothing loaded by this test, each entry has blank state fields but already points at
	// the slot for its material.
	for (const ToolMaterialManifestEntry_t* e = manifest->m_pBegin; e != manifest->m_pEnd; ++e)
	{
		EXPECT_EQ(e->m_nState, 0);
		EXPECT_EQ(e->m_nStateWord, 0u);
		EXPECT_EQ(e->m_nStateCount, 0);
		EXPECT_NE(e->m_pSlot, nullptr);
	}
	ASSERT_NE(manifest->m_pRegistryDesc, nullptr);
	EXPECT_STREQ(manifest->m_pRegistryDesc->m_pszGroup, "ToolsStartup");
	// The first index picks a list of names and the second a name in it, here the sixth.
	EXPECT_STREQ(manifest->m_pRegistryDesc->m_pppResourceNames[0][5], "materials/tools/selection_overlay_nocull.zmat");
	// Without the resource module nothing loads: every choice is empty.
	EXPECT_EQ(LoadToolMaterials(), 0);
	InitToolRenderResources();
	ToolMaterialChoice choice;
	EXPECT_EQ(GetVertexColorMaterial(choice, 0).m_hMaterial, nullptr);
}

TEST_F(ToolMaterialsLoadedTest, EachFlagWordChoosesItsMaterialLayerAndComboBlock)
{
	struct Case_t
	{
		uint32 m_nFlags;
		int m_nEntry;
		int m_nLayer;
		int m_nBlock;
	};
	// Bits 0 and 1 pick the material: their values 0, 1, 2 and 3 give entries 3, 1, 4 and 2. Bits
	// 1 and 4 pick the layer: neither gives 4, bit 1 gives 6, bit 4 gives 8, both give 9. Bits 2
	// to 8 build the block index. So 0x91, which is bits 0, 4 and 7, takes entry 1, layer 8 and
	// block 16 + 2 = 18.
	const Case_t cases[] = {
		{0x0, 3, 4, 0},
		{0x3, 2, 6, 0},
		{0x12, 4, 9, 16},
		{0x1FC, 3, 8, 127}, // bit 4 among them: no depth test
		{0x1, 1, 4, 0},
		{0x11, 1, 8, 16},
		{0x13, 2, 9, 16},
		{0x21, 1, 4, 8},
		{0x141, 1, 4, 5}, // a wireframe mode in an orthographic view with thick lines
		{0x91, 1, 8, 18},
		{0xFFFFFE00, 3, 4, 0}, // bits above 8 enter nothing
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_nFlags);
		ToolMaterialChoice choice;
		GetVertexColorMaterial(choice, c.m_nFlags);
		EXPECT_EQ(Name(choice.m_hMaterial), Entry(c.m_nEntry));
		EXPECT_EQ(choice.m_nLayerIndex, c.m_nLayer);
		// The pointers are compared, so the choice must refer to the shared block itself and not
		// to a copy with equal contents.
		EXPECT_EQ(choice.m_pRenderParams, GetToolRenderParameterBlock(c.m_nBlock));
	}

	ToolMaterialChoice overlay;
	GetSelectionOverlayMaterial(overlay, false);
	EXPECT_EQ(Name(overlay.m_hMaterial), Entry(5));
	EXPECT_EQ(overlay.m_nLayerIndex, 7);
	// The selection overlay has no combo block, so code that draws with a choice must accept a
	// null parameter pointer.
	EXPECT_EQ(overlay.m_pRenderParams, nullptr);
	GetSelectionOverlayMaterial(overlay, true);
	EXPECT_EQ(Name(overlay.m_hMaterial), Entry(6));
}

TEST_F(ToolMaterialsLoadedTest, HandleShapesTakeTheirMaterialsAndOutOfRangeShapesReadNothing)
{
	// Opaque and translucent manifest entries of shapes 1 to 8.
	const int entries[8][2] = {{7, 19}, {8, 20}, {9, 21}, {10, 22}, {11, 23}, {12, 24}, {15, 16}, {17, 18}};
	// Shapes count from 1 and the rows from 0: shape 7 drawn translucent reads entries[6][1],
	// which is 16. Entries 13 and 14 do not appear because they belong to the textured handles.
	for (int shape = 1; shape <= 8; ++shape)
		for (int translucent = 0; translucent < 2; ++translucent)
		{
			SCOPED_TRACE(shape * 10 + translucent);
			ToolMaterialChoice choice;
			GetHandleShapeMaterial(choice, shape, false, false, translucent != 0);
			EXPECT_EQ(Name(choice.m_hMaterial), Entry(entries[shape - 1][translucent]));
			EXPECT_EQ(choice.m_nLayerIndex, translucent ? 6 : 4);
			EXPECT_EQ(choice.m_pRenderParams, GetToolRenderParameterBlock(128));
		}

	ToolMaterialChoice choice;
	// The block is 128, plus 2 when the first flag turns the depth test off, plus 1 when the
	// second asks for the border; both give 131. The third flag, translucency, changes the
	// material and the layer but not the block.
	GetHandleShapeMaterial(choice, 8, true, true, true);
	EXPECT_EQ(Name(choice.m_hMaterial), Entry(18));
	EXPECT_EQ(choice.m_nLayerIndex, 9);
	EXPECT_EQ(choice.m_pRenderParams, GetToolRenderParameterBlock(131));
	GetHandleShapeMaterial(choice, 2, true, false, false);
	EXPECT_EQ(choice.m_nLayerIndex, 8);
	EXPECT_EQ(choice.m_pRenderParams, GetToolRenderParameterBlock(130));

	// Shape 0 has no material; shapes outside 1 to 8 never index the table.
	for (int shape : {0, -1, -2, 9, 10, 1000, -1000000})
	{
		SCOPED_TRACE(shape);
		// A made-up handle that is not null shows whether the call really clears the material. It
		// must not be dereferenced.
		choice.m_hMaterial = reinterpret_cast<ResourceHandle_t>(1);
		GetHandleShapeMaterial(choice, shape, false, true, true);
		EXPECT_EQ(choice.m_hMaterial, nullptr);
		// The layer and the block are still filled in for a shape without a material, so a caller
		// has to test m_hMaterial and cannot judge by the other fields.
		EXPECT_EQ(choice.m_nLayerIndex, 6);
		EXPECT_EQ(choice.m_pRenderParams, GetToolRenderParameterBlock(129));
	}
}

TEST_F(ToolMaterialsLoadedTest, TexturedHandlesShareABlockPerTextureAndDepthTest)
{
	rendertest::CTestMaterial texture("materials/tools/some_icon.ztex");
	rendertest::CTestMaterial other("materials/tools/other_icon.ztex");
	ToolMaterialChoice a, b, c, d;
	GetTexturedHandleMaterial(a, texture, false, false);
	EXPECT_EQ(Name(a.m_hMaterial), Entry(13));
	EXPECT_EQ(a.m_nLayerIndex, 4);
	GetTexturedHandleMaterial(b, texture, false, true);
	EXPECT_EQ(Name(b.m_hMaterial), Entry(14));
	EXPECT_EQ(b.m_nLayerIndex, 6);
	// Translucency changes the material and the layer but is not part of the cache key, so both
	// choices share one block and the cache still has one entry.
	EXPECT_EQ(b.m_pRenderParams, a.m_pRenderParams);
	EXPECT_EQ(GetTexturedHandleCacheSize(), 1);
	// One reference belongs to the test's own object and one to the cache; the second request for
	// the same block added none.
	EXPECT_EQ(texture.Get()->m_nRefCount.load(), 2); // the cache holds one

	GetTexturedHandleMaterial(c, texture, true, false);
	EXPECT_NE(c.m_pRenderParams, a.m_pRenderParams);
	EXPECT_EQ(c.m_nLayerIndex, 8);
	GetTexturedHandleMaterial(d, other, false, false);
	EXPECT_NE(d.m_pRenderParams, a.m_pRenderParams);
	// The three entries are the first texture with depth test, the first texture without it, and
	// the other texture with it.
	EXPECT_EQ(GetTexturedHandleCacheSize(), 3);

	// The block itself carries the texture and the depth switch, which is why the same texture
	// needs a second block when the depth test is off.
	const RenderTextureValue_t* bound = c.m_pRenderParams->FindTexture(TOOL_ATTR_TEXTURE);
	ASSERT_NE(bound, nullptr);
	EXPECT_EQ(bound->m_pTexture, texture.Get());
	EXPECT_EQ(bound->m_nValue, -1);
	EXPECT_EQ(ToolMatInt(c.m_pRenderParams, ToolMatToken("D_NO_ZTEST")), 1);
	EXPECT_EQ(ToolMatInt(a.m_pRenderParams, ToolMatToken("D_NO_ZTEST")), 0);

	// The cache gives its references back when the resources go.
	ShutdownToolRenderResources();
	// Both counts return to 1, the reference of the test's own objects, although the first texture
	// was in two cache entries.
	EXPECT_EQ(texture.Get()->m_nRefCount.load(), 1);
	EXPECT_EQ(other.Get()->m_nRefCount.load(), 1);
	EXPECT_EQ(GetTexturedHandleCacheSize(), 0);
}

TEST(ToolLayers, TokensOfTheSixteenLayers)
{
	// The first ten tokens are fixed numbers, and the one for layer 0 is zero. The six after them
	// are checked as hashes of their names.
	const uint32 constants[10] = {0, 0xad5c6ad3u, 0x374c5e1fu, 0xc27db942u, 0xbb5c21eau, 0xd3e6a7ecu, 0xa11e5085u,
		0x386d27a6u, 0x167a8c1au, 0xf8fa1976u};
	// Starts at 1 so that the zero of layer 0 must really be written.
	uint32 token = 1;
	for (int i = 0; i < 10; ++i)
		EXPECT_EQ(GetToolLayerToken(token, i), constants[i]) << i;
	const char* names[6] = {"Tools_Unlit_Overlay0", "Tools_Unlit_Overlay1", "Tools_Unlit_Overlay2",
		"Tools_Unlit_Overlay3", "Tools_ScreenSpace", "Tools_ScreenSpace_Overlay"};
	for (int i = 0; i < 6; ++i)
		EXPECT_EQ(GetToolLayerToken(token, 10 + i), ToolMatToken(names[i])) << names[i];
	// The result is the caller's own variable returned by reference, so the next call overwrites
	// it and a reference kept from here would change too.
	EXPECT_EQ(&GetToolLayerToken(token, 3), &token);
	// The variable still holds the token of layer 3, so an outside index must store zero and not
	// leave the old token standing.
	EXPECT_EQ(GetToolLayerToken(token, 16), 0u);
	EXPECT_EQ(GetToolLayerToken(token, -1), 0u);
}

TEST(MaterialInputSignature, WaitsWhileTheMaterialLoadsAndStopsWhenNothingIsPending)
{
	rendertest::CScopedRenderServices services;
	rendertest::CRecordingMaterialSystem& materials = services.Materials();
	CUtlVector<ShaderInputSignatureEntry_t> out;

	// Loads after three steps: the signature is copied over what out held.
	rendertest::CTestMaterial loading("materials/a.zmat");
	// The material becomes loaded after three load steps, so the call has to keep stepping the
	// material system until then.
	materials.SetPendingSteps(loading, 3);
	materials.SetInputSignature(loading,
		{rendertest::MakeSignatureEntry("vPositionOs", "POSITION", 0), rendertest::MakeSignatureEntry("vTexCoord", "TEXCOORD", 0)});
	// An old entry in the output shows that a successful call replaces the contents and does not
	// append: the count afterwards is 2, not 3.
	out.AddToTail(rendertest::MakeSignatureEntry("stale", "STALE", 9));
	ASSERT_TRUE(GetMaterialInputSignature(loading, out));
	EXPECT_EQ(materials.GetLoadSteps(), 3);
	ASSERT_EQ(out.Count(), 2);
	EXPECT_STREQ(out[0].m_pSemanticName, "POSITION");
	EXPECT_STREQ(out[1].m_pAttributeName, "vTexCoord");

	// A material that never loads while nothing is pending: one step, then false (no endless wait).
	rendertest::CTestMaterial stuck("materials/stuck.zmat");
	materials.SetPendingSteps(stuck, 0);
	materials.SetInputSignature(stuck, {rendertest::MakeSignatureEntry("vPositionOs", "POSITION", 0)});
	EXPECT_FALSE(GetMaterialInputSignature(stuck, out));
	// The step counter runs on through the test: three from the first material and one for this
	// one.
	EXPECT_EQ(materials.GetLoadSteps(), 4);
	EXPECT_EQ(out.Count(), 2); // unchanged

	// A loaded material without a signature, an empty or unreferenced handle, no material system.
	rendertest::CTestMaterial plain("materials/plain.zmat");
	materials.AddMaterial(plain);
	EXPECT_FALSE(GetMaterialInputSignature(plain, out));
	EXPECT_FALSE(GetMaterialInputSignature(nullptr, out));
	rendertest::CTestMaterial dropped("materials/dropped.zmat");
	materials.SetInputSignature(dropped, {rendertest::MakeSignatureEntry("vPositionOs", "POSITION", 0)});
	// The handle is not null, but a reference count of 0 makes it invalid. Putting the count back
	// to 1 below makes the same call succeed, so the count was the one reason for the refusal.
	dropped.Get()->m_nRefCount = 0;
	EXPECT_FALSE(GetMaterialInputSignature(dropped, out));
	dropped.Get()->m_nRefCount = 1;
	EXPECT_TRUE(GetMaterialInputSignature(dropped, out));
	SetMaterialSystem(nullptr);
	EXPECT_FALSE(GetMaterialInputSignature(dropped, out));
	// The single entry comes from the last successful call; the failure without a material system
	// left it in place.
	EXPECT_EQ(out.Count(), 1);
}
