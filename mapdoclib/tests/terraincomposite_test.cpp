// The composite terrain layer: its defaults and resolution, the dynamic attributes made from a material's parameter
// list and their values in "shaderAttributes", texture inputs, the render parameters, the update on a device that
// cannot draw materials (one warning, zero values) and on one that fills the target (read back per sample), and the
// save of "shaderAttributes".
#include "mapdoctestsupport.h"
#include "terraintestsupport.h"

#include <appframework/interfaces.h>
#include <bitmap/imageformat.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/mapfilemanager.h>
#include <mapdoclib/terrain/mapterrain.h>
#include <mapdoclib/terrain/terraincomposite.h>
#include <mapdoclib/terrain/terrainpaintablelayer.h>
#include <plinth2/rendersystem.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
// A device that draws materials: submitting a context fills its bound target, texel i channel c = i + c / 4.
class CCompositeTestDevice final : public IRenderDevice, public IRenderContext
{
public:
	// What the device remembers of one texture. The pixel data isn't kept: m_bFilled alone decides
	// whether a read gives the pattern or zeros.
	struct Texture_t
	{
		int m_nWidth = 0;
		int m_nHeight = 0;
		ImageFormat m_Format = IMAGE_FORMAT_R32F;
		bool m_bFilled = false;
		// Starts at one for the creator's own reference, so a single ReleaseTexture with no
		// AddTextureRef before it removes the entry.
		int m_nRefs = 1;
		std::string m_Name;
	};

	// The device is its own context, so Submit can mark a texture in the same map that ReadTexture
	// looks in, and releasing the context has nothing to free.
	IRenderContext* CreateRenderContext(int, uint32, const RenderContextSetup_t*) override { return this; }
	void ReleaseRenderContext(IRenderContext*) override {}
	const char* GetShaderModelText() override { return "test"; }
	int QueryCapability(uint32 token) override { return token == RENDER_CAPABILITY_DRAW_MATERIALS ? 1 : 0; }
	void ReleaseSwapChain(SwapChainHandle_t) override {}
	// The initial data is dropped and m_nTargetsMade stays as it is: the tests count render
	// targets, and a plain texture such as the layer's default one must not disturb that count.
	RenderTextureHandle_t CreateTexture2D(const char* name, const RenderTextureCreateDesc_t& desc, const void*, ImageFormat,
		uint64) override
	{
		return Add(name, desc.m_nWidth, desc.m_nHeight, desc.m_Format);
	}
	RenderTextureHandle_t CreateRenderTarget(const char* name, int width, int height, ImageFormat format) override
	{
		++m_nTargetsMade;
		return Add(name, width, height, format);
	}
	bool GetTextureDesc(RenderTextureHandle_t texture, RenderTextureCreateDesc_t& out) override
	{
		auto it = m_Textures.find(texture);
		if (it == m_Textures.end())
			return false;
		out = RenderTextureCreateDesc_t();
		out.m_nWidth = int16(it->second.m_nWidth);
		out.m_nHeight = int16(it->second.m_nHeight);
		out.m_Format = it->second.m_Format;
		return true;
	}
	void AddTextureRef(RenderTextureHandle_t texture) override { ++m_Textures[texture].m_nRefs; }
	// An unknown handle is ignored. The entry goes when its count reaches zero, so a lookup in
	// m_Textures also tells whether a texture is still alive.
	void ReleaseTexture(RenderTextureHandle_t texture) override
	{
		auto it = m_Textures.find(texture);
		if (it != m_Textures.end() && --it->second.m_nRefs == 0)
			m_Textures.erase(it);
	}
	// The byte count must match the texture exactly or the read fails and leaves the buffer alone.
	// A 4 x 2 texture takes 4 * 2 * 1 * 4 = 32 bytes as one float per texel and 96 bytes as three.
	bool ReadTexture(RenderTextureHandle_t texture, ImageFormat format, void* out, uint64 bytes) override
	{
		auto it = m_Textures.find(texture);
		// The channel count comes from the format the caller asks for, not from the one the
		// texture was made with. That is how a target of four half floats can be read back as
		// three full floats per texel.
		const int channels = format == IMAGE_FORMAT_R32F ? 1 : format == IMAGE_FORMAT_RGB323232F ? 3 : 4;
		if (it == m_Textures.end() || bytes != uint64(it->second.m_nWidth) * it->second.m_nHeight * channels * 4)
			return false;
		float* values = static_cast<float*>(out);
		// Texel 1 read as three floats gives 1.0, 1.25 and 1.5. Quarter steps are exact in a
		// float, so tests may compare the results with plain equality.
		for (int i = 0; i < it->second.m_nWidth * it->second.m_nHeight; ++i)
			for (int c = 0; c < channels; ++c)
				values[i * channels + c] = it->second.m_bFilled ? float(i) + c * 0.25f : 0.0f;
		return true;
	}

	// IRenderContext
	void BeginRendering(const RenderContextSetup_t*) override {}
	void EndRendering() override {}
	bool BindRenderTarget(RenderTextureHandle_t target) override
	{
		m_hBound = target;
		return true;
	}
	// Filling happens here rather than at the bind, so a layer that binds a target but never
	// submits still reads zeros. The lookup with count comes first because indexing the map with
	// an unknown handle would add an entry.
	void Submit() override
	{
		if (m_Textures.count(m_hBound))
			m_Textures[m_hBound].m_bFilled = true;
		++m_nSubmits;
	}

	// Handles are counted up before use, so the first is 1 and 0 is never handed out. A null name
	// becomes an empty string, since a std::string must not be assigned from a null pointer.
	RenderTextureHandle_t Add(const char* name, int width, int height, ImageFormat format)
	{
		Texture_t texture;
		texture.m_nWidth = width;
		texture.m_nHeight = height;
		texture.m_Format = format;
		texture.m_Name = name ? name : "";
		m_Textures[++m_nNext] = texture;
		return m_nNext;
	}

	std::map<RenderTextureHandle_t, Texture_t> m_Textures;
	RenderTextureHandle_t m_nNext = 0;
	// Stays 0 until a target is bound. As no texture has handle 0, a submit without a bind fills
	// nothing but still counts in m_nSubmits.
	RenderTextureHandle_t m_hBound = 0;
	int m_nTargetsMade = 0;
	int m_nSubmits = 0;
};

// The parameter list of the one composite material the tests know.
class CCompositeTestMaterials final : public ICompositeMaterialSource
{
public:
	// Stands in for the material system: the path is compared with its letter case, and any path
	// but that of the Blend material fails without touching the output list. Parameters are
	// appended in the order they were added, and that order carries through to the attribute
	// records and the render parameters the tests index.
	bool GetShaderParameters(const char* path, const char* variant, CUtlVector<CompositeShaderParam_t>* out) override
	{
		// Recorded before the path is checked, so it shows the last variant asked for even when
		// the lookup fails.
		m_LastVariant = variant;
		if (std::strcmp(path, "materials/tools/terrain/composite_Blend.zmat") != 0)
			return false;
		for (const CompositeShaderParam_t& p : m_Params)
			out->AddToTail(p);
		return true;
	}
	// Adds one parameter. Defaults past the fourth are ignored, and components not given keep what
	// the struct starts with. The range is stored both as floats and cut to integers, so g_nSteps
	// with 1.0 and 8.0 gets the integer range 1 to 8 from the same two arguments.
	void Add(const char* name, const char* group, int32 type, int32 ui, std::vector<float> defaults, int32 defaultInt = 0,
		float lo = 0.0f, float hi = 0.0f)
	{
		CompositeShaderParam_t p;
		p.m_Name = name;
		p.m_Group = group;
		p.m_nType = type;
		p.m_nUiKind = ui;
		for (size_t i = 0; i < defaults.size() && i < 4; ++i)
			p.m_flDefault[i] = defaults[i];
		p.m_nDefaultInt = defaultInt;
		p.m_flMin = lo;
		p.m_flMax = hi;
		p.m_nIntMin = int32(lo);
		p.m_nIntMax = int32(hi);
		m_Params.push_back(p);
	}
	// Hands over the whole list unfiltered, so that CollectCompositeMaterials has to do the
	// sorting out itself.
	void ListAssets(CUtlVector<CompositeMaterialAsset_t>* out) override
	{
		for (const CompositeMaterialAsset_t& a : m_Assets)
			out->AddToTail(a);
	}
	// The default arguments describe an asset that is accepted as far as flag, root and type go. A
	// test then changes one property at a time, so each refusal has a single cause.
	void AddAsset(const char* path, const char* name, int32 flag = 1, const char* root = "core",
		uint32 type = kCompositeMaterialTypeCode)
	{
		CompositeMaterialAsset_t a;
		a.m_nTypeCode = type;
		a.m_nTerrainComposite = flag;
		a.m_ContentRoot = root;
		a.m_Path = path;
		a.m_Name = name;
		a.m_Description = std::string(name).append(" description").c_str();
		m_Assets.push_back(a);
	}
	std::vector<CompositeShaderParam_t> m_Params;
	std::vector<CompositeMaterialAsset_t> m_Assets;
	std::string m_LastVariant;
};

class TerrainCompositeTest : public MapDocTest
{
protected:
	// The material source must be in place before a layer is made, because a new layer looks up
	// its material at once. The document comes last for that reason.
	void SetUp() override
	{
		MapDocTest::SetUp();
		// Gives the address of the slot that holds the current device, not the device itself, so a
		// test can swap the device by writing through it. It may be null, which UseDevice and
		// TearDown both check.
		m_pDeviceSlot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
		m_pSavedDevice = m_pDeviceSlot ? *m_pDeviceSlot : nullptr;
		// Eight parameters go in and six attributes come out: the last two are there to be left
		// out. The tests refer to the others by position, so a new parameter in between shifts the
		// indices they use.
		m_Materials.Add("g_flBlend", "Blend", COMPOSITE_PARAM_FLOAT, kCompositeParamUiSlider, {0.5f}, 0, 0.0f, 1.0f);
		m_Materials.Add("g_vTint", "Color", COMPOSITE_PARAM_FLOAT3, kCompositeParamUiColor, {1.0f, 0.5f, 0.0f});
		m_Materials.Add("g_vOffset", "Blend", COMPOSITE_PARAM_FLOAT4, 0, {1, 2, 3, 4});
		m_Materials.Add("g_nSteps", "Blend", COMPOSITE_PARAM_INT, kCompositeParamUiSlider, {}, 3, 1.0f, 8.0f);
		m_Materials.Add("g_bInvert", "Blend", COMPOSITE_PARAM_BOOL, 0, {}, 1);
		m_Materials.Add("g_tLayerA", "Inputs", COMPOSITE_PARAM_TEXTURE, 0, {});
		m_Materials.Add("g_tHidden", "", COMPOSITE_PARAM_TEXTURE, 0, {});      // no group: no attribute
		m_Materials.Add("g_mOther", "Blend", COMPOSITE_PARAM_OTHER, 0, {});   // a type composites do not take
		SetCompositeMaterialSource(&m_Materials);
		NewDocument();
	}
	// The order matters. The document goes first, while the material source and the device it was
	// drawn with are still in place, because its layers give back their textures as they are
	// destroyed. Only then are the source and the device slot reset, as both point at members of
	// this fixture or at objects the test chose.
	void TearDown() override
	{
		m_pDoc.reset();
		SetCompositeMaterialSource(nullptr);
		// The device slot is process-wide: put back what was there.
		if (m_pDeviceSlot)
			*m_pDeviceSlot = m_pSavedDevice;
		MapDocTest::TearDown();
	}
	// An ASSERT inside a helper leaves only the helper. When one fails here the slot is not
	// written and the test is marked as failed, but its body carries on with the old device.
	void UseDevice(IRenderDevice* device)
	{
		ASSERT_NE(device, nullptr);
		ASSERT_NE(m_pDeviceSlot, nullptr);
		*m_pDeviceSlot = device;
	}
	CMapTerrain* AddCompositeTerrain(const Vector& scales)
	{
		auto* terrain = static_cast<CMapTerrain*>(AddNode("terrain", nullptr, "CMapTerrain"));
		terrain->SetScales(scales);
		return terrain;
	}
	// The dynamic cast gives null when the registry made some other class, so callers check the
	// result before they use it.
	CMapTerrainLayerComposite* AddComposite(CMapNode* parent)
	{
		return dynamic_cast<CMapTerrainLayerComposite*>(AddNode("composite", parent, "CMapTerrainLayerComposite"));
	}
	// The buffer starts at -99, so a layer that writes nothing can't be mistaken for one that
	// writes zeros. Its length is the number of indices times the floats per sample, the exact
	// length GetSampleValues asks for.
	static std::vector<float> CompositeValues(CMapTerrainLayer* layer, const std::vector<int>& indices)
	{
		std::vector<float> out(indices.size() * size_t(layer->GetFloatsPerSample()), -99.0f);
		layer->GetSampleValues(indices.data(), int(indices.size()), out.data(), int(out.size()));
		return out;
	}
	// Runs one update with an empty source list, meaning that nothing upstream changed, and counts
	// the regions the layer reports. The list is cleared first so that the count belongs to this
	// update alone. On a device that can draw, the call also renders the layer, and some tests use
	// it for just that.
	static int CountCompositeRegions(CMapTerrainLayerComposite* layer, CUtlVector<TerrainRegion_t>* regions)
	{
		regions->RemoveAll();
		CUtlVector<TerrainUpdateRecord*> none;
		layer->PerformUpdate(nullptr, &none, regions);
		return regions->Count();
	}

	CCompositeTestMaterials m_Materials;
	// Outlives the document, which releases its textures on tear-down.
	CCompositeTestDevice m_DrawingDevice;
	// Null when no render device interface is registered. The saved device is then null too, and
	// TearDown leaves the slot alone.
	void** m_pDeviceSlot = nullptr;
	void* m_pSavedDevice = nullptr;
};
} // namespace

TEST_F(TerrainCompositeTest, ANewLayerTakesTheBlendMaterialAndASpacingOfSixteen)
{
	CMapTerrainLayerComposite* layer = AddComposite(AddCompositeTerrain(Vector(2048, 2048, 100)));
	ASSERT_NE(layer, nullptr);
	EXPECT_STREQ(layer->GetCompositeMode(), "Blend");
	EXPECT_STREQ(layer->GetCompositeMaterialName().Get(), "materials/tools/terrain/composite_Blend.zmat");
	EXPECT_TRUE(layer->HasCompositeMaterial());
	EXPECT_EQ(m_Materials.m_LastVariant, "Default");
	// 2048 units at the default spacing of 16 make 128 samples along a side.
	EXPECT_EQ(layer->GetNumSamplePointsX(), 128);
	EXPECT_EQ(layer->GetNumSamplePointsY(), 128);
	EXPECT_EQ(layer->GetFloatsPerSample(), 1);
	EXPECT_STREQ(layer->GetDisplayName(), "Blend");
	EXPECT_STREQ(CMapTerrainLayerComposite::GetClassInfo().GetDisplayName(), "Composite Layer");
	layer->SetTypeParameter("Mask");
	EXPECT_STREQ(layer->GetDisplayName(), "Mask");

	// Spacings that cannot make a grid are refused; a changed one sets the resolution.
	const float refused[] = {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()};
	for (float spacing : refused)
	{
		// A fresh capture for each spacing, so that the message of an earlier refusal can't
		// satisfy the check for a later one.
		testsupport::CLogCapture log;
		EXPECT_FALSE(layer->SetSampleSpacing(spacing));
		EXPECT_TRUE(log.Contains("Composite layer")) << log.All();
	}
	EXPECT_TRUE(layer->SetSampleSpacing(64.0f));
	EXPECT_EQ(layer->GetNumSamplePointsX(), 32);
	// The side count is the single-precision quotient: on a 100 x 300 terrain a spacing of 0.1 gives 1000 x 3000
	// samples (999 x 2999 in double precision).
	{
		CMapTerrainLayerComposite* fine = AddComposite(AddCompositeTerrain(Vector(100, 300, 100)));
		ASSERT_NE(fine, nullptr);
		struct SpacingCase_t
		{
			float m_flSpacing;
			int m_nWidth;
			int m_nHeight;
		};
		// The quotient is rounded to a float and then cut to a whole number. 300 / 0.3f is about
		// 999.99996, and the nearest float is still below 1000, so 999 remains. 100 / 0.1f is
		// about 999.999985, which rounds up to exactly 1000 first. With 3.0 the sides are 33.3 cut
		// to 33, and 100.
		const SpacingCase_t cases[] = {{0.1f, 1000, 3000}, {0.3f, 333, 999}, {3.0f, 33, 100}};
		for (const SpacingCase_t& c : cases)
		{
			EXPECT_TRUE(fine->SetSampleSpacing(c.m_flSpacing));
			EXPECT_EQ(fine->GetNumSamplePointsX(), c.m_nWidth) << c.m_flSpacing;
			EXPECT_EQ(fine->GetNumSamplePointsY(), c.m_nHeight) << c.m_flSpacing;
		}
	}
	// A spacing so fine that a side passes the grid bound leaves the layer empty, with a warning.
	{
		testsupport::CLogCapture log;
		// Accepted because the number itself is positive and finite, unlike those above. The grid
		// it asks for, about two million samples a side, is what can't be made. The layer is then
		// left with no samples, and a query is still answered with zero.
		EXPECT_TRUE(layer->SetSampleSpacing(0.001f));
		EXPECT_EQ(layer->GetNumSamplePointsX(), 0);
		EXPECT_TRUE(log.Contains("beyond")) << log.All();
		EXPECT_EQ(CompositeValues(layer, {0}), std::vector<float>{0.0f});
	}
	EXPECT_FALSE(layer->SetOutputFormat(2));
	EXPECT_EQ(layer->GetOutputFormat(), 1);
}

// Covers a layer that sits deleted in the undo history, where it must hold no material or records
// but must not lose the values the user set.
TEST_F(TerrainCompositeTest, ALayerHeldAsRemovedKeepsNoMaterialOrAttributesUntilItIsBack)
{
	CMapTerrainLayerComposite* layer = AddComposite(AddCompositeTerrain(Vector(256, 256, 100)));
	ASSERT_NE(layer, nullptr);
	ASSERT_TRUE(layer->HasCompositeMaterial());
	// The count has to be above zero here, or the zero after the rebuild further down would prove
	// nothing.
	ASSERT_GT(layer->GetShaderAttributeCount(), 0);
	// Removed into the undo history: a mode change loads nothing and a rebuild makes no records.
	layer->SetDeleted(true);
	layer->SetCompositeMode("Mask");
	EXPECT_FALSE(layer->HasCompositeMaterial());
	// The name may come back as a null pointer, and EXPECT_STREQ treats null and an empty string
	// as different, so null is turned into an empty string first.
	EXPECT_STREQ(layer->GetCompositeMaterialName().Get() ? layer->GetCompositeMaterialName().Get() : "", "");
	layer->RebuildShaderAttributes();
	EXPECT_EQ(layer->GetShaderAttributeCount(), 0);
	// The stored values stay for when it comes back.
	EXPECT_NE(layer->GetShaderAttributes().FindMemberNoHint("g_flBlend"), nullptr);
	layer->SetDeleted(false);
	// Going from "Mask" back to "Blend" is a real change of mode, and it is this change, made once
	// the layer is no longer deleted, that the test relies on to bring the material and its
	// records back.
	layer->SetCompositeMode("Blend");
	EXPECT_TRUE(layer->HasCompositeMaterial());
	EXPECT_NE(layer->FindShaderAttribute("g_flBlend"), nullptr);
}

TEST_F(TerrainCompositeTest, TheMaterialsParametersBecomeAttributesWithDefaultsInShaderAttributes)
{
	CMapTerrainLayerComposite* layer = AddComposite(AddCompositeTerrain(Vector(256, 256, 100)));
	ASSERT_NE(layer, nullptr);
	struct Expected_t
	{
		const char* m_pName;
		int32 m_nKind;
		ToolAttrValueKind_t m_ValueKind;
		ToolAttrEditorKind_t m_Editor;
		const char* m_pGroup;
	};
	// Rows follow the order in which SetUp adds the parameters; the parameter without a group and
	// the one of an unsupported type have none. The slider hint turns into the range editor, and
	// three floats with the colour hint become a colour instead of a vector.
	const Expected_t expected[] = {
		{"g_flBlend", COMPOSITE_ATTR_FLOAT, TOOLATTR_VALUE_FLOAT, TOOLATTR_EDITOR_RANGE, "Blend"},
		{"g_vTint", COMPOSITE_ATTR_COLOR, TOOLATTR_VALUE_COLOR, TOOLATTR_EDITOR_DEFAULT, "Color"},
		{"g_vOffset", COMPOSITE_ATTR_FLOAT4, TOOLATTR_VALUE_VECTOR4, TOOLATTR_EDITOR_DEFAULT, "Blend"},
		{"g_nSteps", COMPOSITE_ATTR_INT, TOOLATTR_VALUE_INT, TOOLATTR_EDITOR_RANGE, "Blend"},
		{"g_bInvert", COMPOSITE_ATTR_BOOL, TOOLATTR_VALUE_BOOL, TOOLATTR_EDITOR_DEFAULT, "Blend"},
		{"g_tLayerA", COMPOSITE_ATTR_TEXTURE, TOOLATTR_VALUE_STRUCT, TOOLATTR_EDITOR_DEFAULT, "Inputs"},
	};
	// Stops the test on a wrong count, since the loop below uses the record's index to reach into
	// the expected rows.
	ASSERT_EQ(layer->GetShaderAttributeCount(), int(std::size(expected)));
	for (int i = 0; i < layer->GetShaderAttributeCount(); ++i)
	{
		CCompositeShaderAttribute* record = layer->GetShaderAttribute(i);
		SCOPED_TRACE(expected[i].m_pName);
		EXPECT_STREQ(record->GetName(), expected[i].m_pName);
		EXPECT_EQ(record->m_nKind, expected[i].m_nKind);
		EXPECT_EQ(record->GetValueKind(), expected[i].m_ValueKind);
		EXPECT_EQ(record->GetEditorKind(), expected[i].m_Editor);
		EXPECT_STREQ(record->GetGroupName(), expected[i].m_pGroup);
		EXPECT_EQ(record->m_nNameToken, CUtlStringToken(expected[i].m_pName).GetHashCode());
		EXPECT_NE(layer->GetShaderAttributes().FindMemberNoHint(expected[i].m_pName), nullptr);
	}
	KeyValues3& values = layer->GetShaderAttributes();
	EXPECT_DOUBLE_EQ(values.FindMemberNoHint("g_flBlend")->GetDouble(), 0.5);
	const Color tint = values.FindMemberNoHint("g_vTint")->GetColor();
	EXPECT_EQ(tint.r(), 255);
	// 0.5 * 255 is 127.5, which is cut to 127, not rounded to 128.
	EXPECT_EQ(tint.g(), 127);
	EXPECT_EQ(tint.b(), 0);
	EXPECT_EQ(tint.a(), 255);
	EXPECT_EQ(values.FindMemberNoHint("g_nSteps")->GetInt32(), 3);
	EXPECT_TRUE(values.FindMemberNoHint("g_bInvert")->GetBool());
	EXPECT_TRUE(values.FindMemberNoHint("g_tLayerA")->IsTable());
	EXPECT_EQ(values.FindMemberNoHint("g_tHidden"), nullptr);
	// The records follow the node's own attributes in its tool-attribute list.
	CUtlVector<IBaseToolAttr*> listed;
	layer->GetToolAttributes(layer->GetToolAttrTableInstance(), &listed);
	ASSERT_GE(listed.Count(), 6);
	// The last entry of the whole list is record 5, the texture input, so nothing of the node's
	// own comes after the records.
	EXPECT_EQ(listed.Tail(), layer->GetShaderAttribute(5));

	// A member no parameter claims stays, shown as a raw value, and keeps what it held.
	values.FindOrCreateMember("g_flOldParameter")->SetDouble(7.0);
	// The rebuild matches the table against the material's parameters again. The reference to the
	// table taken earlier is used after it, so a rebuild has to update the table in place.
	layer->RebuildShaderAttributes();
	CCompositeShaderAttribute* raw = layer->FindShaderAttribute("g_flOldParameter");
	ASSERT_NE(raw, nullptr);
	EXPECT_EQ(raw->m_nKind, COMPOSITE_ATTR_RAW);
	EXPECT_STREQ(raw->GetGroupName(), "");
	// Only a raw value tells the property editor that no parameter describes it.
	bool handled = false;
	EXPECT_TRUE(raw->QueryUndescribedValue(layer->GetToolAttrTableInstance(), &handled));
	EXPECT_TRUE(handled);
	// The flag still holds true from the call before, so finding it false shows that it is written
	// for described values as well.
	EXPECT_FALSE(layer->FindShaderAttribute("g_flBlend")->QueryUndescribedValue(layer->GetToolAttrTableInstance(), &handled));
	EXPECT_FALSE(handled);
	EXPECT_DOUBLE_EQ(values.FindMemberNoHint("g_flOldParameter")->GetDouble(), 7.0);
	// Existing values survive a rebuild.
	values.FindMemberNoHint("g_flBlend")->SetDouble(0.75);
	layer->RebuildShaderAttributes();
	EXPECT_DOUBLE_EQ(values.FindMemberNoHint("g_flBlend")->GetDouble(), 0.75);
}

TEST_F(TerrainCompositeTest, TextureInputsWriteTheirWiringIntoShaderAttributesAndFeedTheDraw)
{
	UseDevice(TerrainEmptyRenderDevice());
	CMapTerrain* terrain = AddCompositeTerrain(Vector(256, 128, 100));
	auto* source = static_cast<CMapTerrainLayerPaintable*>(AddNode("source", terrain, "CMapTerrainLayerPaintable"));
	CMapTerrainLayerComposite* layer = AddComposite(terrain);
	ASSERT_NE(layer, nullptr);
	CUtlVector<CTerrainInput*> inputs;
	layer->GetInputs(&inputs);
	// There are two texture parameters, but the one without a group makes no record and so no
	// input.
	ASSERT_EQ(inputs.Count(), 1);
	EXPECT_STREQ(inputs[0]->GetName(), "g_tLayerA");
	EXPECT_EQ(inputs[0]->GetOwner(), layer);

	// Without a source the draw binds the 4 x 4 zero texture.
	CUtlVector<CompositeRenderParam_t> params;
	layer->FillRenderParameters(&params);
	ASSERT_EQ(params.Count(), 8); // five values and a texture, then the two built-ins
	EXPECT_EQ(params[5].m_nKind, CompositeRenderParam_t::TEXTURE);
	EXPECT_NE(layer->GetDefaultTexture(), RENDER_TEXTURE_HANDLE_INVALID);
	EXPECT_EQ(params[5].m_hTexture, layer->GetDefaultTexture());
	// The fourth component is checked on purpose: a single float has to reach it too, and setting
	// the first component alone would fail.
	EXPECT_FLOAT_EQ(params[0].m_Vector[3], 0.5f);
	EXPECT_FLOAT_EQ(params[1].m_Vector[3], 1.0f) << "an RGB colour has alpha 1";
	EXPECT_EQ(params[3].m_nInt, 3);
	EXPECT_EQ(params[4].m_nInt, 1);
	EXPECT_EQ(params[6].m_nToken, kCompositeParamHeightScaleToken);
	EXPECT_EQ(params[6].m_Vector[0], 50.0f) << "half the terrain's height";
	// Unlike the float parameter above, the height scale is not repeated into the fourth
	// component.
	EXPECT_EQ(params[6].m_Vector[3], 0.0f);
	EXPECT_EQ(params[7].m_nToken, kCompositeParamLayerSizeToken);
	// These are the terrain's sides in world units. The sample counts would be 16 and 8 here.
	EXPECT_EQ(params[7].m_Vector[0], 256.0f);
	EXPECT_EQ(params[7].m_Vector[1], 128.0f);
	EXPECT_EQ(params[5].m_nToken, CUtlStringToken("g_tLayerA").GetHashCode());

	inputs[0]->SetSource(source, "Out");
	KeyValues3* member = layer->GetShaderAttributes().FindMemberNoHint("g_tLayerA");
	ASSERT_NE(member, nullptr);
	EXPECT_EQ(member->GetMemberInt("sourceNode"), source->GetNodeID());
	EXPECT_STREQ(member->GetMemberString("sourceOutput"), "Out");
	EXPECT_TRUE(layer->NeedsUpdate());
	// Wiring read back from the table (as after a load) reaches the same source.
	inputs[0]->ClearSource();
	// Looked up again, since clearing the source may have changed the table and the earlier
	// pointer can't be relied on.
	member = layer->GetShaderAttributes().FindMemberNoHint("g_tLayerA");
	member->FindOrCreateMember("sourceNode")->SetInt(source->GetNodeID());
	member->FindOrCreateMember("sourceOutput")->SetString("Out");
	// Turns the node id and output name in the table back into a link. Writing the members by hand
	// doesn't do that, so the call must follow whenever the table is filled from elsewhere.
	layer->SyncInputsFromShaderAttributes();
	EXPECT_EQ(inputs[0]->GetSourceElement(), source);
}

TEST_F(TerrainCompositeTest, ADeviceThatCannotDrawMaterialsLeavesZerosWithOneWarning)
{
	UseDevice(TerrainEmptyRenderDevice());
	CMapTerrainLayerComposite* layer = AddComposite(AddCompositeTerrain(Vector(64, 32, 100)));
	ASSERT_NE(layer, nullptr);
	ASSERT_EQ(layer->GetNumSamplePointsX(), 4);
	testsupport::CLogCapture log;
	CUtlVector<TerrainRegion_t> regions;
	EXPECT_EQ(CountCompositeRegions(layer, &regions), 1) << "a new layer reports itself whole";
	// Regions are centred on the terrain, so one that covers a width of 64 starts at -32.
	EXPECT_EQ(regions[0].m_vMins.x, -32.0f);
	EXPECT_EQ(CountCompositeRegions(layer, &regions), 0) << "then only what its sources changed";
	EXPECT_NE(layer->GetTexture(), RENDER_TEXTURE_HANDLE_INVALID);
	// The grid is 4 x 2 samples, so 0 and 7 are the first and the last index.
	EXPECT_EQ(CompositeValues(layer, {0, 7}), (std::vector<float>{0.0f, 0.0f}));
	size_t warnings = 0;
	// Counts how often the message occurs. Two updates have run by now, so a warning given at each
	// update would be found twice.
	for (size_t at = log.All().find("cannot draw materials"); at != std::string::npos;
		 at = log.All().find("cannot draw materials", at + 1))
		++warnings;
	EXPECT_EQ(warnings, 1u) << log.All();
	EXPECT_TRUE(log.Contains("\"Blend\"")) << "the warning names the layer";
}

TEST_F(TerrainCompositeTest, ADrawingDeviceFillsTheTargetAndTheValuesAreReadBackPerSample)
{
	CCompositeTestDevice& device = m_DrawingDevice;
	UseDevice(&device);
	CMapTerrainLayerComposite* layer = AddComposite(AddCompositeTerrain(Vector(64, 32, 100)));
	ASSERT_NE(layer, nullptr);
	// Asking for values must not draw by itself: the single submit counted below comes from the
	// update.
	EXPECT_EQ(CompositeValues(layer, {5}), std::vector<float>{0.0f}) << "zeros before the first read-back";
	CUtlVector<TerrainRegion_t> regions;
	CountCompositeRegions(layer, &regions);
	EXPECT_EQ(device.m_nSubmits, 1);
	EXPECT_EQ(device.m_nTargetsMade, 1);
	// Checked before the map is indexed, because indexing with an unknown handle would create an
	// entry and hide a missing texture.
	ASSERT_EQ(device.m_Textures.count(layer->GetTexture()), 1u);
	EXPECT_EQ(device.m_Textures[layer->GetTexture()].m_Format, IMAGE_FORMAT_R32F);
	EXPECT_EQ(CompositeValues(layer, {0, 5, 7}), (std::vector<float>{0.0f, 5.0f, 7.0f}));
	// A query of the wrong length is ignored.
	float untouched[2] = {-1.0f, -1.0f};
	const int one = 1;
	// One index at one float per sample needs a buffer of 1, but 2 is passed. The call must leave
	// the whole buffer as it was instead of filling part of it.
	layer->GetSampleValues(&one, 1, untouched, 2);
	EXPECT_EQ(untouched[0], -1.0f);

	// Colour output: the target is made again as four half floats and read back as three floats per sample.
	ASSERT_TRUE(layer->SetOutputFormat(TERRAIN_COMPOSITE_COLOR));
	// Changing the format drops the values read back before. Until the next update the layer
	// answers with zeros, now three for each sample.
	EXPECT_EQ(CompositeValues(layer, {1}), (std::vector<float>{0.0f, 0.0f, 0.0f}));
	CountCompositeRegions(layer, &regions);
	EXPECT_EQ(device.m_nTargetsMade, 2);
	EXPECT_EQ(device.m_Textures[layer->GetTexture()].m_Format, IMAGE_FORMAT_RGBA16161616F);
	// Texel 1 of the fake device's pattern: 1 + 0 / 4, 1 + 1 / 4 and 1 + 2 / 4.
	EXPECT_EQ(CompositeValues(layer, {1}), (std::vector<float>{1.0f, 1.25f, 1.5f}));
	// An unchanged size and format keeps the target.
	CountCompositeRegions(layer, &regions);
	EXPECT_EQ(device.m_nTargetsMade, 2);
}

TEST_F(TerrainCompositeTest, ShaderAttributesAreSavedWithTheNodeAndLoadBack)
{
	CMapTerrainLayerComposite* layer = AddComposite(AddCompositeTerrain(Vector(64, 32, 100)));
	ASSERT_NE(layer, nullptr);
	// 0.25 differs from the default of 0.5, so a load that quietly fell back to defaults would
	// show. The second member belongs to no parameter and has to survive the round trip as well.
	layer->GetShaderAttributes().FindMemberNoHint("g_flBlend")->SetDouble(0.25);
	layer->GetShaderAttributes().FindOrCreateMember("g_flOldParameter")->SetDouble(7.0);
	const std::string path = MapPath("composite.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);
	EXPECT_FALSE(layer->HasAttribute("shaderAttributes")) << "the element attribute lives only while saving";
	auto again = std::make_unique<CMapDoc>(nullptr, 3, 0);
	ASSERT_TRUE(CMapDoc::LoadMap(again.get(), path.c_str()));
	CUtlVector<CMapNode*> found;
	again->GetWorld()->CollectDescendants(&found, "CMapTerrainLayerComposite", 0, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(found.Count(), 1);
	auto* loaded = static_cast<CMapTerrainLayerComposite*>(found[0]);
	KeyValues3* blend = loaded->GetShaderAttributes().FindMemberNoHint("g_flBlend");
	ASSERT_NE(blend, nullptr);
	EXPECT_DOUBLE_EQ(blend->GetDouble(), 0.25);
	KeyValues3* old = loaded->GetShaderAttributes().FindMemberNoHint("g_flOldParameter");
	ASSERT_NE(old, nullptr);
	EXPECT_DOUBLE_EQ(old->GetDouble(), 7.0);
	EXPECT_FALSE(loaded->HasAttribute("shaderAttributes"));
}

TEST_F(TerrainCompositeTest, AStoredSpacingThatCannotBeUsedFallsBackToTheDefault)
{
	CMapTerrainLayerComposite* layer = AddComposite(AddCompositeTerrain(Vector(64, 32, 100)));
	ASSERT_NE(layer, nullptr);
	// Differs from the default of 16, so the fallback at the end can't be confused with the stored
	// value.
	ASSERT_TRUE(layer->SetSampleSpacing(8.0f));
	const std::string path = MapPath("composite_spacing.zmap");
	ASSERT_EQ(GetMapFileManager().SaveMapFile(m_pDoc.get(), 1, path.c_str(), false), MAP_FILE_SAVE_OK);
	// Binary mode keeps the line ends as saved, so the edit further down changes just the one
	// value. The stream is closed before the same path is opened for writing.
	std::ifstream in(path, std::ios::binary);
	std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	in.close();
	const std::string stored = "\"sampleSpacing\" \"float\" \"8\"";
	const size_t at = text.find(stored);
	// Without this stop, replacing at npos would throw instead of giving a readable failure.
	ASSERT_NE(at, std::string::npos);
	text.replace(at, stored.size(), "\"sampleSpacing\" \"float\" \"0\"");
	// The stream is a temporary that closes at the end of the statement, so the file is complete
	// before the load opens it.
	std::ofstream(path, std::ios::binary) << text;
	auto again = std::make_unique<CMapDoc>(nullptr, 3, 0);
	testsupport::CLogCapture log;
	ASSERT_TRUE(CMapDoc::LoadMap(again.get(), path.c_str()));
	CUtlVector<CMapNode*> found;
	again->GetWorld()->CollectDescendants(&found, "CMapTerrainLayerComposite", 0, MAPNODE_ORDER_PARENT_FIRST);
	ASSERT_EQ(found.Count(), 1);
	auto* loaded = static_cast<CMapTerrainLayerComposite*>(found[0]);
	EXPECT_EQ(loaded->GetSampleSpacing(), 16.0f);
	EXPECT_EQ(loaded->GetNumSamplePointsX(), 4);
	EXPECT_TRUE(log.Contains("Composite layer")) << log.All();
}

TEST_F(TerrainCompositeTest, AttributeValuesAreReadWrittenAndResetThroughTheLayersTable)
{
	CMapTerrainLayerComposite* layer = AddComposite(AddCompositeTerrain(Vector(64, 32, 100)));
	ASSERT_NE(layer, nullptr);
	// Attribute records hold no value of their own: each call gets this instance to tell it whose
	// table to read or write.
	const HToolAttrTableInstance instance = layer->GetToolAttrTableInstance();
	CCompositeShaderAttribute* blend = layer->FindShaderAttribute("g_flBlend");
	ASSERT_NE(blend, nullptr);
	bool known = false;
	EXPECT_TRUE(blend->IsDefaultValue(instance, &known));
	EXPECT_TRUE(known);
	// Cleared first, so that the flag found set below can only come from the edit.
	layer->SetNeedsUpdate(false);
	EXPECT_TRUE(blend->SetValueFromString(instance, "0.9", 0));
	EXPECT_FALSE(blend->IsDefaultValue(instance, nullptr));
	EXPECT_TRUE(layer->NeedsUpdate()) << "a parameter edit re-renders the whole layer";
	CUtlString text;
	blend->GetValueAsString(instance, &text);
	EXPECT_STREQ(text.Get(), "0.9");
	EXPECT_TRUE(blend->ResetToDefaultValue(instance));
	EXPECT_TRUE(blend->IsDefaultValue(instance, nullptr));
	ASSERT_NE(blend->GetFloatRange(), nullptr);
	EXPECT_EQ(blend->GetFloatRange()->m_Max, 1.0f);
	EXPECT_EQ(blend->GetIntRange(), nullptr);

	struct Case_t
	{
		const char* m_pName;
		const char* m_pText;
		const char* m_pExpected;
	};
	const Case_t cases[] = {
		{"g_vTint", "10 20 300", "10 20 255"}, // colours clamp to bytes, RGB without alpha
		{"g_nSteps", "6", "6"},
		{"g_bInvert", "false", "false"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		CCompositeShaderAttribute* record = layer->FindShaderAttribute(c.m_pName);
		ASSERT_NE(record, nullptr);
		EXPECT_TRUE(record->SetValueFromString(instance, c.m_pText, 0));
		record->GetValueAsString(instance, &text);
		EXPECT_STREQ(text.Get(), c.m_pExpected);
	}

	// Without its member an attribute refuses text; clearing makes the member again with the default.
	layer->GetShaderAttributes().RemoveMemberByName("g_nSteps");
	// Removing the member leaves the record in place, as records change on a rebuild. That gives
	// the state this part needs: an attribute with nowhere to store its value.
	CCompositeShaderAttribute* steps = layer->FindShaderAttribute("g_nSteps");
	EXPECT_FALSE(steps->SetValueFromString(instance, "5", 0));
	EXPECT_FALSE(steps->ResetToDefaultValue(instance));
	steps->ClearValue(instance);
	ASSERT_NE(layer->GetShaderAttributes().FindMemberNoHint("g_nSteps"), nullptr);
	EXPECT_EQ(layer->GetShaderAttributes().FindMemberNoHint("g_nSteps")->GetInt32(), 3);
	// A texture input shows as a "CTerrainInput" table.
	CCompositeShaderAttribute* texture = layer->FindShaderAttribute("g_tLayerA");
	const HToolAttrTableInstance sub = texture->GetSubTableInstance(instance);
	EXPECT_STREQ(sub.m_pszTypeName, "CTerrainInput");
	EXPECT_EQ(sub.m_pObject, &texture->m_Input);
	EXPECT_FALSE(layer->FindShaderAttribute("g_flBlend")->GetSubTableInstance(instance).IsValid());
}

TEST_F(TerrainCompositeTest, CompositeMaterialsGiveTheModesAndCreationVariants)
{
	// Nine assets, of which the first three pass. The lower-case name gives the mode "Blend", so
	// the first letter is raised, while "2x" has none to raise. The content root is compared
	// without regard to letter case, which is why "CORE" is accepted.
	m_Materials.AddAsset("materials/tools/terrain/composite_blend.zmat", "composite_blend");
	m_Materials.AddAsset("materials/tools/terrain/composite_Mask.zmat", "composite_Mask", 1, "CORE");
	m_Materials.AddAsset("materials/tools/terrain/composite_2x.zmat", "composite_2x");
	m_Materials.AddAsset("materials/tools/terrain/composite_.zmat", "composite_");            // nothing after the prefix
	m_Materials.AddAsset("materials/tools/terrain/composite_off.zmat", "composite_off", 0); // not flagged
	m_Materials.AddAsset("materials/tools/terrain/composite_mod.zmat", "composite_mod", 1, "addon");
	m_Materials.AddAsset("materials/other/composite_far.zmat", "composite_far");
	m_Materials.AddAsset("materials/tools/terrain/blend.zmat", "blend");
	m_Materials.AddAsset("materials/tools/terrain/composite_tex.ztex", "composite_tex", 1, "core", 0x78657474u);
	CUtlVector<CompositeMaterialAsset_t> assets;
	CUtlVector<CUtlString> modes;
	CollectCompositeMaterials(&assets, &modes);
	std::vector<std::string> names;
	for (const CUtlString& mode : modes)
		names.push_back(mode.Get());
	EXPECT_EQ(names, (std::vector<std::string>{"Blend", "Mask", "2x"}));
	ASSERT_EQ(assets.Count(), 3);

	CUtlVector<CUtlString> labels, values;
	ASSERT_NE(CMapTerrainLayerComposite::GetClassInfo().GetVariantListFunction(), nullptr);
	// Labels and values are parallel lists: entry i of one belongs to entry i of the other.
	CMapTerrainLayerComposite::GetClassInfo().GetVariantListFunction()(labels, values);
	ASSERT_EQ(labels.Count(), 3);
	EXPECT_STREQ(labels[0].Get(), "Blend");
	EXPECT_STREQ(values[1].Get(), "Mask");
	CUtlString path;
	// The path is built from the mode's name and keeps its capital letter, though the asset was
	// listed in lower case. The fake source compares paths with their letter case, so it depends
	// on this spelling.
	GetCompositeMaterialPath("Blend", &path);
	EXPECT_STREQ(path.Get(), "materials/tools/terrain/composite_Blend.zmat");
}
