// The document filling the path tracer's scene info: its region, its lights as the light walk gives them, the sky
// (a loaded sky placed and scaled by its entity, or a uniform colour), the bounce light and its scales, the
// ambient-occlusion settings, and the light cookies asked for last.
#include "maptestfixture.h"

#include <bitmap/floatbitmap.h>
#include <gtest/gtest.h>
#include <logtestsupport/logcapture.h>
#include <mapdoclib/document/maplightexport.h>
#include <mapdoclib/document/mappathtracescene.h>
#include <mapdoclib/document/mapskylightexport.h>
#include <mapdoclib/entities/mapgamedatanode.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <testsupport/scratchfolder.h>
#include <texturelib/lightsimservices.h>
#include <texturelib/pathtracesceneinfo.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
using testsupport::CLogCapture;

std::string NameOf(const CMapNode* node)
{
	return static_cast<const CMapEntityIONode*>(node)->GetTargetName();
}

// Light descriptions set up by each test under the entity's name.
class TestLightBuilder final : public IMapLightDescriptionBuilder
{
public:
	bool BuildLightDescription(CMapNode* entity, const CMapInstancePath&, MapLightExportDesc_t* out) override
	{
		auto it = m_Lights.find(NameOf(entity));
		if (it == m_Lights.end())
			return false;
		*out = it->second;
		return true;
	}
	const char* GetCookieName(int32) override { return ""; }
	std::map<std::string, MapLightExportDesc_t> m_Lights;
};

// The sky-light helper sits on "sun"; the skybox helper on entities named "skybox*".
class TestSkyHelpers final : public IMapBakeSkyHelpers
{
public:
	bool HasSkyLightHelper(const CMapNode* entity) override { return NameOf(entity) == "sun"; }
	bool HasAmbientOcclusionHelper(const CMapNode* entity) override { return NameOf(entity).rfind("ao", 0) == 0; }
	bool GetSkyboxTint(const CMapNode* sky, Vector* tint, Vector* lightingOnlyTint, float* brightness) override
	{
		if (NameOf(sky).rfind("skybox", 0) != 0)
			return false;
		*tint = Vector(0.5f, 1.0f, 0.25f);
		*lightingOnlyTint = Vector(2.0f, 2.0f, 2.0f);
		*brightness = 4.0f;
		return true;
	}
};

// Ambient-occlusion helpers on entities named "ao*", their values numbered by the name's last digit.
class TestAmbientOcclusion final : public IMapAmbientOcclusionValues
{
public:
	bool GetAmbientOcclusionValues(const CMapNode* entity, PathTraceAOSettings_t* out) override
	{
		const std::string name = NameOf(entity);
		if (name.rfind("ao", 0) != 0)
			return false;
		const int n = name.back() - '0';
		*out = PathTraceAOSettings_t{n, 0.5f * n, 0.25f * n, 2.0f * n, 10 * n};
		return true;
	}
};

// Records the cookie ids the scene info asks for; each names a texture that the resources below cannot read.
class RecordingSceneSystem final : public CBaseAppSystem<ILightSimSceneSystem>
{
public:
	LightSimResourceHandle_t GetLightCookieTexture(int32 cookieId) override
	{
		m_Asked.push_back(cookieId);
		return LightSimResourceHandle_t(1000 + cookieId);
	}
	void SetLightCookieTexture(int32, LightSimResourceHandle_t) override {}
	std::vector<int32> m_Asked;
};

// Knows the names of the cookie textures and no data of any resource.
class NamesOnlyResources final : public CBaseAppSystem<ILightSimResourceSystem>
{
public:
	ResourceManifestHandle_t LoadResourceManifestGroup(const char*, const char*, int) override { return nullptr; }
	void WaitForManifest(ResourceManifestHandle_t) override {}
	void FinishPendingLoads() override {}
	void UpdateSimple() override {}
	void ReleaseResourceManifest(ResourceManifestHandle_t) override {}
	LightSimResourceHandle_t FindOrCreateResourceHandle(const char*) override { return 0; }
	const void* GetResourceData(LightSimResourceHandle_t, uint32) override { return nullptr; }
	const char* GetResourceName(LightSimResourceHandle_t handle) override
	{
		m_Name = "materials/cookie" + std::to_string(handle - 1000) + ".ztex";
		return m_Name.c_str();
	}
	LightSimResourceHandle_t GetTextureResourceHandle(MaterialTexture_t) override { return 0; }
	const ILightSimMaterial* LoadMaterial(const char*, const char*) override { return nullptr; }
	std::string m_Name;
};

class NoRenderDevice final : public ILightSimRenderDevice
{
public:
	IRenderContext* CreateRenderContext(int, uint32, const RenderContextSetup_t*) override { return nullptr; }
	void ReleaseRenderContext(IRenderContext*) override {}
	const char* GetShaderModelText() override { return ""; }
	int QueryCapability(uint32) override { return 0; }
	void ReleaseSwapChain(SwapChainHandle_t) override {}
	bool DescribeTexture(const TextureResourceData_t*, RenderTextureDesc_t&) override { return false; }
	bool GetTextureReflectivity(MaterialTexture_t, float*) override { return false; }
};

class MapDocPathTraceSceneTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		m_Doc.SetWorld(m_pWorld);
		SetMapLightDescriptionBuilder(&m_Builder);
		SetMapBakeSkyHelpers(&m_SkyHelpers);
		SetMapAmbientOcclusionValues(&m_AmbientOcclusion);
		m_SavedServices = LightSimServices();
		LightSimServices().m_pSceneSystem = &m_Scene;
		LightSimServices().m_pResourceSystem = &m_Resources;
		LightSimServices().m_pRenderDevice = &m_Device;
	}
	void TearDown() override
	{
		LightSimServices() = m_SavedServices;
		SetMapAmbientOcclusionValues(nullptr);
		SetMapBakeSkyHelpers(nullptr);
		SetMapLightDescriptionBuilder(nullptr);
		if (m_pContent)
			g_pFullFileSystem->RemoveSearchPath(m_pContent->Root().c_str(), "CONTENT");
		if (m_bOwnFileSystem)
			g_pFullFileSystem = nullptr;
		m_Doc.SetWorld(nullptr);
		MapWorldTest::TearDown();
	}

	CMapGameDataNode* AddEntity(const char* className, const char* name)
	{
		auto* entity = static_cast<CMapGameDataNode*>(NewNode("CMapGameDataNode", name));
		entity->SetClassName(className, false);
		entity->SetTargetName(name, false);
		EXPECT_TRUE(m_pWorld->AddChild(entity));
		return entity;
	}
	MapLightExportDesc_t& AddLight(const char* className, const char* name, int32 kind)
	{
		AddEntity(className, name);
		MapLightExportDesc_t& desc = m_Builder.m_Lights[name];
		desc.m_nKind = kind;
		desc.m_Barn.m_vColor = Vector(1, 2, 3);
		desc.m_Barn.m_nCookie = -1;
		return desc;
	}
	CMapGameDataNode* Entity(const char* name) { return static_cast<CMapGameDataNode*>(m_pWorld->FindNodeByName(name)); }

	// A content folder on "CONTENT" holding a 64 x 32 sky image of one colour; returns its name there.
	void EnsureFileSystem()
	{
		if (!g_pFullFileSystem)
		{
			g_pFullFileSystem =
				static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
			m_bOwnFileSystem = g_pFullFileSystem != nullptr;
		}
		ASSERT_NE(g_pFullFileSystem, nullptr);
	}
	std::string WriteSky(const char* file, float r, float g, float b)
	{
		EnsureFileSystem();
		if (!m_pContent)
		{
			m_pContent = std::make_unique<testsupport::CScratchFolder>("pathtracescene");
			g_pFullFileSystem->AddSearchPath(m_pContent->Root().c_str(), "CONTENT", PATH_ADD_TO_HEAD);
		}
		m_pContent->MakeDir("skies");
		FloatBitMap_t image(64, 32, 1, FBM_ATTR_RGB_MASK);
		image.Clear(r, g, b, 1.0f);
		EXPECT_TRUE(image.WritePFM(m_pContent->Path(std::string("skies/") + file).c_str()));
		return std::string("skies/") + file;
	}

	CMapDoc m_Doc;
	TestLightBuilder m_Builder;
	TestSkyHelpers m_SkyHelpers;
	TestAmbientOcclusion m_AmbientOcclusion;
	RecordingSceneSystem m_Scene;
	NamesOnlyResources m_Resources;
	NoRenderDevice m_Device;
	LightSimServices_t m_SavedServices;
	std::unique_ptr<testsupport::CScratchFolder> m_pContent;
	bool m_bOwnFileSystem = false;
};
} // namespace

TEST_F(MapDocPathTraceSceneTest, WithoutAWorldOrASceneInfoNothingIsFilled)
{
	AddLight("light_omni", "lamp", 1).m_bBaked = true;
	CPathTraceSceneInfoBase info;
	CMapDoc empty;
	EXPECT_FALSE(empty.FillPathTraceSceneInfo(&info, nullptr, true));
	EXPECT_FALSE(m_Doc.FillPathTraceSceneInfo(nullptr, nullptr, true));
	EXPECT_EQ(info.m_Lights.m_nCount, 0);
	EXPECT_EQ(info.m_pRegion, nullptr);
	EXPECT_TRUE(m_Scene.m_Asked.empty());
}

TEST_F(MapDocPathTraceSceneTest, TheRegionIsTheWorldAndTheRecordKeepsIt)
{
	CPathTraceSceneInfoBase info;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&info, nullptr, true));
	// An empty world is a point at the origin; the record points at a description it owns.
	EXPECT_EQ(info.m_pRegion, &info.m_OwnRegion);
	EXPECT_EQ(info.m_flRegionRadius, 0.0f);
	EXPECT_EQ(info.m_vBoundsMins[0], 0.0f);
	EXPECT_EQ(info.m_vBoundsMaxs[2], 0.0f);

	// Two entities far apart: the region spans both.
	AddEntity("info_target", "east")->SetOrigin(Vector(500, -200, 64));
	AddEntity("info_target", "west")->SetOrigin(Vector(-100, 300, 0));
	CPathTraceSceneInfoBase filled;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&filled, nullptr, true));
	const float east[3] = {500, -200, 64}, west[3] = {-100, 300, 0};
	for (int k = 0; k < 3; ++k)
	{
		EXPECT_LE(filled.m_vBoundsMins[k], std::min(east[k], west[k])) << k;
		EXPECT_GE(filled.m_vBoundsMaxs[k], std::max(east[k], west[k])) << k;
	}
	EXPECT_GE(filled.m_flRegionRadius, std::sqrt(600.0f * 600.0f + 500.0f * 500.0f + 64.0f * 64.0f) - 0.01f);

	// Seen through a path, the region is where the path places the world.
	CMapGameDataNode* carrier = AddEntity("info_target", "carrier");
	carrier->SetOrigin(Vector(0, 0, 5000));
	CMapInstancePath path;
	path.AddToTail(carrier);
	CPathTraceSceneInfoBase placed;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&placed, &path, true));
	EXPECT_GE(placed.m_vBoundsMins[2], 5000.0f);
	EXPECT_GE(placed.m_vBoundsMaxs[2], 10000.0f);
	EXPECT_LE(placed.m_vBoundsMins[0], -100.0f);
}

TEST_F(MapDocPathTraceSceneTest, LightsLandAsTheLightWalkGivesThem)
{
	MapLightExportDesc_t& shadowed = AddLight("light_spot", "shadowed", 3);
	shadowed.m_bCastsShadows = true;
	shadowed.m_nBakedShadowIndex = 2;
	shadowed.m_Barn.m_nCookie = 7;
	SetIdentityVMatrix(shadowed.m_Barn.m_mFromClipSpace);
	AddLight("light_omni", "off", 1).m_bBaked = true;
	Entity("off")->SetKeyValue("enabled", "0");
	MapLightExportDesc_t& offSpot = AddLight("light_spot", "offspot", 3);
	offSpot.m_bBaked = true;
	offSpot.m_nBakedShadowIndex = 2;
	Entity("offspot")->SetKeyValue("enabled", "0");
	MapLightExportDesc_t& sun = AddLight("light_directional", "doubled", 2);
	sun.m_bBaked = true;
	sun.m_bCastsShadows = true;
	sun.m_flIntensityMultiplier = 2.0f;
	sun.m_nBakedShadowIndex = 9;
	AddLight("light_directional", "moon", 2).m_bBaked = true;
	AddLight("light_directional", "dark", 2);

	CPathTraceSceneInfoBase info;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&info, nullptr, false));

	struct Expected_t
	{
		int m_nFlags;
		float m_flRed;
		int m_nGroup;
		int m_nOrdinal;
	};
	// The disabled point light is left out, the disabled spot loses its baked bit, the doubled light comes first as
	// a baked copy of twice the colour, and a light without any flag (dark) is not kept by the scene info. A
	// baked-shadow slot beyond the eight groups is no group.
	const Expected_t expected[] = {
		{14, 1.0f, 2, 0}, // shadowed: shadows + direct + indirect
		{6, 1.0f, 2, 1},  // offspot
		{9, 2.0f, -1, 255},
		{8, 1.0f, -1, 255},
		{1, 1.0f, -1, 255}, // moon
	};
	ASSERT_EQ(info.m_Lights.m_nCount, int(std::size(expected)));
	for (int i = 0; i < info.m_Lights.m_nCount; ++i)
	{
		const PathTraceLight_t& light = info.m_Lights.m_pElements[i];
		EXPECT_EQ(light.m_nFlags, expected[i].m_nFlags) << i;
		EXPECT_EQ(light.m_Desc.m_vColor[0], expected[i].m_flRed) << i;
		EXPECT_EQ(light.m_Desc.m_vColor[2], 3.0f * expected[i].m_flRed) << i;
		EXPECT_EQ(light.m_nGroupIndex, expected[i].m_nGroup) << i;
		EXPECT_EQ(light.m_nGroupOrdinal, expected[i].m_nOrdinal) << i;
	}
	// The light's record travels whole: its cookie id, and its reach from the corners of its volume.
	const PathTraceLight_t& first = info.m_Lights.m_pElements[0];
	EXPECT_EQ(first.m_Desc.m_nLightCookieId, 7);
	EXPECT_EQ(info.m_Lights.m_pElements[1].m_Desc.m_nLightCookieId, -1);
	const float mins[3] = {-1, -1, 0}, maxs[3] = {1, 1, 1};
	for (int k = 0; k < 3; ++k)
	{
		EXPECT_EQ(first.m_vBoundsMins[k], mins[k]) << k;
		EXPECT_EQ(first.m_vBoundsMaxs[k], maxs[k]) << k;
	}

	// Baking all lights: no direct and indirect bits; the disabled spot then has no flag left.
	CPathTraceSceneInfoBase all;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&all, nullptr, true));
	ASSERT_EQ(all.m_Lights.m_nCount, 4);
	EXPECT_EQ(all.m_Lights.m_pElements[0].m_nFlags, 8);
	EXPECT_EQ(all.m_Lights.m_pElements[1].m_nFlags, 9);
}

TEST_F(MapDocPathTraceSceneTest, AUniformSkyWithItsBounceLightAndScales)
{
	CMapGameDataNode* helper = AddEntity("light_environment", "sun");
	helper->SetKeyValue("skycolor", "255 0 0");
	helper->SetKeyValue("skyintensity", "2");
	helper->SetKeyValue("brightnessscale", "3");
	helper->SetKeyValue("skyambientbounce", "0 255 255 51");
	helper->SetKeyValue("skybouncescale", "0.5");

	struct Case_t
	{
		const char* m_pSkyTexture;
		const char* m_pBounceLight;
		const char* m_pDirectLight;
		float m_flBounceScale;
		int32 m_nDirectSkyScale;
	};
	// An unknown sky falls back to the uniform colour as an empty name does.
	const Case_t cases[] = {
		{"", "1", "1", 1.5f, 3},
		{"nowhere", "1", "0", 1.5f, 0},
		{"", "0", "1", 0.0f, 3},
	};
	for (const Case_t& c : cases)
	{
		helper->SetKeyValue("skytexture", c.m_pSkyTexture);
		helper->SetKeyValue("skybouncelight", c.m_pBounceLight);
		helper->SetKeyValue("skydirectlight", c.m_pDirectLight);
		CLogCapture log;
		CPathTraceSceneInfoBase info;
		ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&info, nullptr, true));
		EXPECT_EQ(info.m_pSky, nullptr) << c.m_pSkyTexture;
		// skycolor x skyintensity x brightnessscale, as sky colour; the ambient colour then takes the bounce light
		// (colour (0, 1, 1)) at its alpha weight 0.2: 0.8 x 6 + 0.2 x 0.
		EXPECT_FLOAT_EQ(info.m_vSkyColor[0], 6.0f) << c.m_pSkyTexture;
		EXPECT_EQ(info.m_vSkyColor[1], 0.0f);
		EXPECT_FLOAT_EQ(info.m_vAmbientColor[0], 4.8f) << c.m_pSkyTexture;
		EXPECT_EQ(info.m_vAmbientColor[1], 0.0f);
		EXPECT_FLOAT_EQ(info.BounceScale(), c.m_flBounceScale) << c.m_pBounceLight;
		EXPECT_EQ(info.DirectSkyScale(), c.m_nDirectSkyScale) << c.m_pDirectLight;
	}

	// Without the helper no sky is set at all.
	helper->SetTargetName("moon", false);
	CPathTraceSceneInfoBase none;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&none, nullptr, true));
	EXPECT_EQ(none.m_vSkyColor[0], 0.0f);
	EXPECT_EQ(none.BounceScale(), 0.0f);
}

TEST_F(MapDocPathTraceSceneTest, ASkyEntitysSkyIsLoadedPlacedAndScaled)
{
	CMapGameDataNode* helper = AddEntity("light_environment", "sun");
	helper->SetKeyValue("skytexture", "skybox_day");
	helper->SetKeyValue("skytexturescale", "2");
	helper->SetKeyValue("brightnessscale", "0.5");
	helper->SetKeyValue("skyambientbounce", "255 255 255 0");
	helper->SetKeyValue("sunlightminbrightness", "5");
	CMapGameDataNode* sky = AddEntity("env_sky", "skybox_day");
	sky->SetKeyValue("skyname", WriteSky("day.pfm", 0.5f, 1.0f, 2.0f).c_str());
	// The tracer lights with the sky as seen: the lighting-only sky and its tint are not used.
	sky->SetKeyValue("sky_lightingonly_name", WriteSky("lighting.pfm", 9.0f, 9.0f, 9.0f).c_str());
	sky->SetOrigin(Vector(10, 20, 30));

	CPathTraceSceneInfoBase info;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&info, nullptr, true));
	ASSERT_NE(info.m_pSky, nullptr);
	EXPECT_EQ(info.m_SkyOrientation[0][0], 1.0f);
	EXPECT_EQ(info.m_SkyOrientation[0][3], 10.0f);
	EXPECT_EQ(info.m_SkyOrientation[1][3], 20.0f);
	EXPECT_EQ(info.m_SkyOrientation[2][3], 30.0f);
	// Scale: brightnessscale x skytexturescale = 1, times the tint (0.5, 1, 0.25) times the sky's brightness 4.
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(1, 1, 0, 0), 1.0f);
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(1, 1, 0, 1), 4.0f);
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(1, 1, 0, 2), 2.0f);
	// A loaded sky leaves the uniform colour unset.
	EXPECT_EQ(info.m_vSkyColor[0], 0.0f);

	// sunlightminbrightness is the brightness limit of the load: texels above it are dropped.
	helper->SetKeyValue("sunlightminbrightness", "1.5");
	CPathTraceSceneInfoBase limited;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&limited, nullptr, true));
	ASSERT_NE(limited.m_pSky, nullptr);
	EXPECT_EQ(limited.m_pSky->Pixel(1, 1, 0, 1), 0.0f);

	// Without the key the limit is the helper's initial 32, which keeps every texel of this sky.
	helper->ClearKey("sunlightminbrightness");
	ASSERT_EQ(helper->GetKeyValue("sunlightminbrightness"), nullptr);
	CPathTraceSceneInfoBase unlimited;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&unlimited, nullptr, true));
	ASSERT_NE(unlimited.m_pSky, nullptr);
	EXPECT_FLOAT_EQ(unlimited.m_pSky->Pixel(1, 1, 0, 1), 4.0f);
}

TEST_F(MapDocPathTraceSceneTest, AmbientOcclusionOfTheFirstHelperAndCookiesLast)
{
	AddEntity("light_omni", "lamp");
	AddLight("light_omni", "ao3", 1).m_bBaked = true;
	AddLight("light_omni", "ao5", 1);
	MapLightExportDesc_t& cookie = AddLight("light_spot", "cookie", 3);
	cookie.m_bBaked = true;
	cookie.m_Barn.m_nCookie = 4;
	MapLightExportDesc_t& again = AddLight("light_spot", "again", 3);
	again.m_bBaked = true;
	again.m_Barn.m_nCookie = 4;

	EnsureFileSystem();
	CPathTraceSceneInfoBase info;
	CLogCapture log;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&info, nullptr, true));
	EXPECT_EQ(info.m_AOSettings.m_nValue0, 3);
	EXPECT_FLOAT_EQ(info.m_AOSettings.m_flValue1, 1.5f);
	EXPECT_FLOAT_EQ(info.m_AOSettings.m_flValue2, 0.75f);
	EXPECT_FLOAT_EQ(info.m_AOSettings.m_flValue3, 6.0f);
	EXPECT_EQ(info.m_AOSettings.m_nValue4, 30);
	// The cookies are loaded once every light is in: each cookie id is asked for once a pass, in light order, so the
	// second light that shares the unreadable cookie neither reads it nor reports it again.
	EXPECT_EQ(m_Scene.m_Asked, std::vector<int32>({4}));
	EXPECT_TRUE(log.Contains("Could not read light cookie materials/cookie4.ztex_c")) << log.All();

	// Without the helpers' values the settings stay as they were.
	SetMapAmbientOcclusionValues(nullptr);
	CPathTraceSceneInfoBase plain;
	ASSERT_TRUE(m_Doc.FillPathTraceSceneInfo(&plain, nullptr, true));
	EXPECT_EQ(plain.m_AOSettings.m_nValue0, 0);
	EXPECT_EQ(plain.m_AOSettings.m_nValue4, 0);
}
