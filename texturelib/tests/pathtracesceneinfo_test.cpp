// The path-trace scene info: lights and their groups, scene bounds and materials, the sky light, light cookies and
// the image attachment of log messages. Expected values are worked out by hand.
#include <texturelib/pathtracesceneinfo.h>

#include "lightsimenv.h"

#include <bitmap/floatbitmap.h>
#include <logtestsupport/logcapture.h>
#include <plinth0/logging.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using lightsimtest::Modules;
using testsupport::CLogCapture;

// A light with small, finite bounds, which keep it from counting as unbounded. Cookie id -1 stands
// for no cookie. The bounds differ on each axis, so a mix-up of axes shows.
LightShapeDesc_t Light(float intensity = 1.0f, int32 cookie = -1)
{
	LightShapeDesc_t desc;
	desc.m_flIntensity = intensity;
	desc.m_nLightCookieId = cookie;
	const float mins[3] = {-10, -20, -30};
	const float maxs[3] = {10, 20, 30};
	desc.SetBounds(mins, maxs);
	return desc;
}

// How many kept messages hold text.
int CountLines(const CLogCapture& log, const std::string& text)
{
	// A message counts once even if it holds the text several times.
	int n = 0;
	for (const auto& line : log.m_Lines)
		n += line.m_Text.find(text) != std::string::npos;
	return n;
}

// Sets just the index and leaves the rest of the record at its start values. A negative index
// stands for a light without a group.
PathTraceLightGroupInfo_t Group(int8 index)
{
	PathTraceLightGroupInfo_t group;
	group.m_nGroupIndex = index;
	return group;
}

TEST(PathTraceLights, FlagsWithoutALowByteAddNothing)
{
	CPathTraceSceneInfoBase info;
	const PathTraceLightGroupInfo_t none = Group(-1);
	// Only the low eight bits decide whether a light is taken: 0 and 0x100 both have none of them
	// set and are dropped, while 0x101 keeps its 1.
	info.AddLight(Light(), 0, &none);
	info.AddLight(Light(), 0x100, &none);
	EXPECT_EQ(info.m_Lights.m_nCount, 0);
	info.AddLight(Light(), 0x101, &none);
	ASSERT_EQ(info.m_Lights.m_nCount, 1);
	const PathTraceLight_t& light = info.m_Lights.m_pElements[0];
	// The stored flags are the low byte of 0x101, so the higher bit is gone.
	EXPECT_EQ(light.m_nFlags, 1);
	// 255 is the ordinal of a light outside any group, so it can't be read as a position within
	// one.
	EXPECT_EQ(light.m_nGroupOrdinal, 255);
	EXPECT_EQ(light.m_nGroupIndex, -1);
	EXPECT_FLOAT_EQ(light.m_vBoundsMins[1], -20.0f);
	EXPECT_FLOAT_EQ(light.m_vBoundsMaxs[2], 30.0f);
	EXPECT_FLOAT_EQ(light.m_Desc.m_flIntensity, 1.0f);
}

TEST(PathTraceLights, GroupOrdinalsCountPerGroup)
{
	CPathTraceSceneInfoBase info;
	// The columns are the group given, the ordinal expected and the group expected in the record.
	// The rows build on each other, since all lights go into one scene info and each ordinal
	// depends on the rows before it.
	const struct
	{
		int8 m_nGroup;
		uint8 m_nOrdinal;
		int8 m_nStoredGroup;
	} cases[] = {
		{2, 0, 2}, {2, 1, 2}, {2, 2, 2}, {5, 0, 5}, {-1, 255, -1}, {7, 0, 7}, {2, 3, 2},
		// Outside 0 to 7: no group, and no counter is touched.
		{8, 255, -1}, {-3, 255, -1}, {127, 255, -1}, {5, 1, 5},
	};
	for (const auto& c : cases)
	{
		// The ordinal is the group's counter before this light is added, so the first light of
		// group 2 gets 0 and the fourth gets 3, however many lights of other groups lie between.
		const PathTraceLightGroupInfo_t group = Group(c.m_nGroup);
		info.AddLight(Light(), 1, &group);
	}
	ASSERT_EQ(info.m_Lights.m_nCount, int32(std::size(cases)));
	for (std::size_t i = 0; i < std::size(cases); ++i)
	{
		EXPECT_EQ(info.m_Lights.m_pElements[i].m_nGroupOrdinal, cases[i].m_nOrdinal) << i;
		EXPECT_EQ(info.m_Lights.m_pElements[i].m_nGroupIndex, cases[i].m_nStoredGroup) << i;
	}
	// Group 2 was used four times, group 5 twice and group 7 once; the rows without a valid group
	// add nothing.
	const uint8 counters[8] = {0, 0, 4, 0, 0, 2, 0, 1};
	EXPECT_EQ(std::memcmp(info.m_nGroupCounters, counters, 8), 0);
	// Nothing beyond the counters was written.
	EXPECT_EQ(info.m_pRegion, nullptr);
}

TEST(PathTraceLights, UnboundedMeansZeroRangeAndBoundsReachingTheLimit)
{
	// The float next to the limit on the side of zero. Below 262144 floats lie 1/64 apart, so high
	// is 262143.984375. That value still counts as reaching the limit, and the next one down,
	// 262143.96875, does not.
	const float low = std::nextafter(-262144.0f, 0.0f);
	const float high = std::nextafter(262144.0f, 0.0f);
	// A light is unbounded only if its range is 0 and its bounds reach the limit at both ends. The
	// two short cases miss it at one end each, so a test of just one end would be caught.
	const struct
	{
		const char* m_pName;
		float m_flRange;
		float m_flMin, m_flMax;
		bool m_bUnbounded;
	} cases[] = {
		{"limit", 0.0f, -262144.0f, 262144.0f, true},
		{"just inside", 0.0f, low, high, true},
		{"huge", 0.0f, -1e30f, 1e30f, true},
		{"one step short", 0.0f, std::nextafter(low, 0.0f), high, false},
		{"short on top", 0.0f, low, std::nextafter(high, 0.0f), false},
		{"has a range", 5.0f, -1e30f, 1e30f, false},
	};
	for (const auto& c : cases)
	{
		LightShapeDesc_t desc;
		desc.m_flRange = c.m_flRange;
		// All three axes get the same values, so these cases do not tell what happens when only
		// some axes reach the limit.
		const float mins[3] = {c.m_flMin, c.m_flMin, c.m_flMin};
		const float maxs[3] = {c.m_flMax, c.m_flMax, c.m_flMax};
		desc.SetBounds(mins, maxs);
		EXPECT_EQ(desc.IsUnbounded(), c.m_bUnbounded) << c.m_pName;
	}
	EXPECT_FALSE(LightShapeDesc_t().IsUnbounded()) << "bounds not set";
}

// A sky of W x H texels of one value in every colour channel.
FloatBitMap_t* UniformSky(int w, int h, float value)
{
	// The tests place this pointer in m_pSky and do not delete it themselves.
	auto* sky = new FloatBitMap_t(w, h, 1, FBM_ATTR_RGB_MASK);
	sky->Clear(value, value, value, 1.0f);
	return sky;
}

TEST(PathTraceSkyLight, ZeroWeightChangesNothing)
{
	CPathTraceSceneInfoBase info;
	const float sky[3] = {0.1f, 0.2f, 0.3f};
	const float ambient[3] = {0.4f, 0.5f, 0.6f};
	// The start colours have to be in place first, because ApplySkyLight works on the ambient
	// colour it finds.
	info.SetSkyColors(sky, ambient);
	info.m_pSky = UniformSky(32, 16, 1.0f);
	const float colour[3] = {1, 1, 1};
	info.ApplySkyLight(colour, 0.0f);
	// A negative weight is treated like 0 and is not used to blend backwards.
	info.ApplySkyLight(colour, -1.0f);
	EXPECT_FLOAT_EQ(info.m_vAmbientColor[0], 0.4f);
	EXPECT_FLOAT_EQ(info.m_vAmbientColor[2], 0.6f);
	// A texel of the bottom row, which a positive weight would have darkened.
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(5, 15, 0, 0), 1.0f);
}

TEST(PathTraceSkyLight, FullWeightOnAUniformSky)
{
	CPathTraceSceneInfoBase info;
	const float sky[3] = {0.5f, 0.25f, 0.0f};
	// At full weight nothing of the old ambient colour may remain; 7 would stand out in the
	// result.
	const float ambient[3] = {7, 7, 7};
	info.SetSkyColors(sky, ambient);
	info.m_pSky = UniformSky(32, 16, 1.0f);
	const float colour[3] = {2.0f, 1.0f, 0.5f};
	info.ApplySkyLight(colour, 1.0f);
	// Sigma = sky colour + 1.0; ambient = colour x Sigma.
	EXPECT_NEAR(info.m_vAmbientColor[0], 2.0f * 1.5f, 1e-4f);
	EXPECT_NEAR(info.m_vAmbientColor[1], 1.0f * 1.25f, 1e-4f);
	EXPECT_NEAR(info.m_vAmbientColor[2], 0.5f * 1.0f, 1e-4f);
	// Rows 0-7 look above the horizon, rows 8-15 below it.
	for (int y = 0; y < 16; ++y)
		for (int x : {0, 13, 31})
			EXPECT_FLOAT_EQ(info.m_pSky->Pixel(x, y, 0, 1), y < 8 ? 1.0f : 0.0f) << x << "," << y;
}

TEST(PathTraceSkyLight, PartialWeightAndAnUpsideDownOrientation)
{
	CPathTraceSceneInfoBase info;
	const float zero[3] = {0, 0, 0};
	const float ambient[3] = {1, 2, 3};
	info.SetSkyColors(zero, ambient);
	info.m_pSky = UniformSky(16, 8, 2.0f);
	// A half turn about the first axis. The 9s in the fourth column must not matter, since
	// directions have no position; added to the third axis they would lift every texel above the
	// horizon.
	const float rows[3][4] = {{1, 0, 0, 9}, {0, -1, 0, 9}, {0, 0, -1, 9}};
	info.SetSkyOrientation(rows);
	const float colour[3] = {1, 1, 1};
	info.ApplySkyLight(colour, 0.25f);
	// Sigma = 2; ambient = 0.75 * ambient + 0.25 * 2.
	EXPECT_NEAR(info.m_vAmbientColor[0], 0.75f * 1 + 0.5f, 1e-4f);
	EXPECT_NEAR(info.m_vAmbientColor[2], 0.75f * 3 + 0.5f, 1e-4f);
	// The third axis points down: the upper rows are below its horizon and keep 0.75 of their light.
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(3, 0, 0, 0), 1.5f);
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(3, 7, 0, 0), 2.0f);
}

TEST(PathTraceSkyLight, AnOrientationOfNoNumberSamplesTheFirstTexel)
{
	// Directions of no number name no texel: each sample reads the first (like a clamped coordinate below the
	// image), and no texel is below a horizon of no number.
	CPathTraceSceneInfoBase info;
	const float zero[3] = {0, 0, 0};
	info.SetSkyColors(zero, zero);
	info.m_pSky = UniformSky(16, 8, 2.0f);
	// Only the red of the first texel differs. An ambient red of exactly 4 therefore means that
	// every sample came from this texel, while green stays at 2.
	info.m_pSky->Pixel(0, 0, 0, 0) = 4.0f;
	const float nan = std::numeric_limits<float>::quiet_NaN();
	const float rows[3][4] = {{nan, nan, nan, 0}, {nan, nan, nan, 0}, {nan, nan, nan, 0}};
	info.SetSkyOrientation(rows);
	const float colour[3] = {1, 1, 1};
	info.ApplySkyLight(colour, 1.0f);
	EXPECT_FLOAT_EQ(info.m_vAmbientColor[0], 4.0f);
	EXPECT_FLOAT_EQ(info.m_vAmbientColor[1], 2.0f);
	// Comparisons with a value that is no number are false, so the test for "below the horizon"
	// fails for each texel and even the bottom row keeps its light at full weight.
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(3, 7, 0, 0), 2.0f);
}

TEST(PathTraceSkyLight, UnboundedSkyLightsAddTheirColour)
{
	CPathTraceSceneInfoBase info;
	const float zero[3] = {0, 0, 0};
	// The sky colour is zero and no image is set, so the ambient colour can come only from the
	// lights. It also shows that ApplySkyLight works without an image.
	info.SetSkyColors(zero, zero);
	const PathTraceLightGroupInfo_t none = Group(-1);
	auto unbounded = [](float intensity, float r, float g, float b)
	{
		LightShapeDesc_t desc;
		desc.m_flIntensity = intensity;
		desc.m_vColor[0] = r, desc.m_vColor[1] = g, desc.m_vColor[2] = b;
		// Far beyond the limit on every axis. With the range left at its start value, such a light
		// counts as unbounded.
		const float mins[3] = {-1e9f, -1e9f, -1e9f};
		const float maxs[3] = {1e9f, 1e9f, 1e9f};
		desc.SetBounds(mins, maxs);
		return desc;
	};
	info.AddLight(unbounded(2.0f, 1, 2, 3), 1, &none);		// counts: (2, 4, 6)
	info.AddLight(unbounded(-5.0f, 1, 1, 1), 1, &none);		// negative intensity counts as 0
	info.AddLight(unbounded(10.0f, 1, 1, 1), 2, &none);		// not a sky light
	// Like a light that would count, apart from its range, so the range alone must keep it out.
	LightShapeDesc_t bounded = unbounded(10.0f, 1, 1, 1);
	bounded.m_flRange = 100.0f;
	info.AddLight(bounded, 1, &none); // not unbounded
	const float colour[3] = {1, 0.5f, 2};
	info.ApplySkyLight(colour, 1.0f);
	// The lights add up to (2, 4, 6). Times the colour (1, 0.5, 2) that gives (2, 2, 12).
	EXPECT_FLOAT_EQ(info.m_vAmbientColor[0], 2.0f);
	EXPECT_FLOAT_EQ(info.m_vAmbientColor[1], 2.0f);
	EXPECT_FLOAT_EQ(info.m_vAmbientColor[2], 12.0f);
}

TEST(PathTraceImageAttachment, SizesAndHeader)
{
	{
		FloatBitMap_t big(2048, 1024, 1, FBM_ATTR_RGBA_MASK);
		LoggingMetaData_t meta;
		MakeImageLogMetaData(meta, "big", big);
		// An image this large is not attached. What remains is the fixed part, 16 bytes of header
		// and 32 of name.
		ASSERT_EQ(meta.m_nDataSize, 48u);
		EXPECT_TRUE(meta.HasTypeTag("ImageFmt"));
		const auto* p = static_cast<const uint8*>(meta.m_pData);
		// Width, height and data size are 0 and the format is all ones. A reader can tell from
		// this that no pixels follow.
		const uint8 header[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0};
		EXPECT_EQ(std::memcmp(p, header, 16), 0);
		// The text takes the place of the image name "big".
		EXPECT_STREQ(reinterpret_cast<const char*>(p + 16), "Image Too Large");
	}
	{
		FloatBitMap_t small(16, 8, 1, FBM_ATTR_RGB_MASK);
		small.Clear(1.0f, 0.0f, 0.0f, 1.0f);
		// Makes the first texel differ from its neighbour, so the order of both channels and
		// texels shows in the bytes.
		small.Pixel(0, 0, 0, FBM_ATTR_BLUE) = 1.0f;
		LoggingMetaData_t meta;
		MakeImageLogMetaData(meta, "a cookie name that does not fit in thirty-two characters", small);
		// The pixels follow the fixed 48 bytes: 16 * 8 texels at 3 bytes are 384.
		ASSERT_EQ(meta.m_nDataSize, 48u + 384u);
		const auto* p = static_cast<const uint8*>(meta.m_pData);
		// Width 16, height 8, BGR888 (3), 384 bytes, all big-endian.
		const uint8 header[16] = {0, 0, 0, 16, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 1, 128};
		EXPECT_EQ(std::memcmp(p, header, 16), 0);
		// 31 characters and a terminator fill the 32-byte field. Without the terminator this
		// string would run on into the pixels.
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 16)), "a cookie name that does not fit");
		// Texel 0 is magenta, texel 1 red: bytes blue, green, red.
		const uint8 pixels[6] = {255, 0, 255, 0, 0, 255};
		EXPECT_EQ(std::memcmp(p + 48, pixels, 6), 0);
	}
}

// For the tests that need files, materials or the cookie table; those above do without the shared
// fixture.
class PathTraceScene : public lightsimtest::LightSimTest
{
};

TEST_F(PathTraceScene, SceneBoundsCentreRadiusAndMaterials)
{
	const uint64 a = WriteMaterial(Name("materials", "a.zmat"), "\"LightSim_Albedo\" \"[0.1 0.2 0.3]\"\n");
	const uint64 b = WriteMaterial(Name("materials", "b.zmat"), "\"LightSim_Albedo\" \"[0.4 0.5 0.6]\"\n");
	const uint64 c = WriteMaterial(Name("materials", "c.zmat"), "\"LightSim_Albedo\" \"[0.7 0.8 0.9]\"\n");
	const uint64 rootMaterials[] = {a};
	const uint64 childMaterials[] = {b};
	PathTraceSceneNode_t childNode;
	PathTraceSceneChild_t child{&childNode, 1, childMaterials};
	const PathTraceSceneChild_t* children[] = {&child};
	PathTraceSceneNode_t root;
	// The sides 3, 4 and 12 have a diagonal of 13, the root of 9 + 16 + 144, so the expected
	// radius is a whole number.
	const float mins[3] = {0, 0, 0}, maxs[3] = {3, 4, 12};
	std::memcpy(root.m_vMins, mins, sizeof(mins));
	std::memcpy(root.m_vMaxs, maxs, sizeof(maxs));
	root.m_nMaterialCount = 1;
	root.m_pMaterials = rootMaterials;
	root.m_nChildCount = 1;
	root.m_ppChildren = children;

	CPathTraceSceneInfoBase info;
	info.SetSceneBounds(&root);
	// The scene info keeps the address of the node, not a copy.
	EXPECT_EQ(info.m_pRegion, &root);
	// The radius is the full diagonal of the box, not half of it.
	EXPECT_FLOAT_EQ(info.m_flRegionRadius, 13.0f);
	EXPECT_FLOAT_EQ(info.m_vRegionCenter[0], 1.5f);
	EXPECT_FLOAT_EQ(info.m_vRegionCenter[2], 6.0f);
	EXPECT_FLOAT_EQ(info.m_vBoundsMaxs[1], 4.0f);
	// One material from the root and one from the child's entry, so setting the bounds also walks
	// the scene for its materials.
	EXPECT_EQ(info.m_Materials.MaterialCount(), 2);
	ASSERT_NE(info.m_Materials.FindMaterial(b), nullptr);

	// A second region: new centre and radius and materials; the stored bounds stay the first ones.
	const uint64 otherMaterials[] = {c};
	PathTraceSceneNode_t other;
	// Only the first axis has any extent, so the radius is 2 and the centre lies at 11.
	const float mins2[3] = {10, 10, 10}, maxs2[3] = {12, 10, 10};
	std::memcpy(other.m_vMins, mins2, sizeof(mins2));
	std::memcpy(other.m_vMaxs, maxs2, sizeof(maxs2));
	other.m_nMaterialCount = 1;
	other.m_pMaterials = otherMaterials;
	info.SetSceneBounds(&other);
	EXPECT_FLOAT_EQ(info.m_flRegionRadius, 2.0f);
	EXPECT_FLOAT_EQ(info.m_vRegionCenter[0], 11.0f);
	EXPECT_FLOAT_EQ(info.m_vBoundsMins[0], 0.0f);
	EXPECT_FLOAT_EQ(info.m_vBoundsMaxs[2], 12.0f);
	// The materials of the first region are dropped before those of the second are added;
	// otherwise there would be three.
	EXPECT_EQ(info.m_Materials.MaterialCount(), 1);
	ASSERT_NE(info.m_Materials.FindMaterial(c), nullptr);
	EXPECT_FLOAT_EQ(info.m_Materials.FindMaterial(c)->m_flAlbedo[0], 0.7f);
}

TEST_F(PathTraceScene, LoadSkyKeepsTheImageOrNone)
{
	CPathTraceSceneInfoBase info;
	CLogCapture log;
	// An empty name counts as no sky: the call reports failure and leaves no image.
	EXPECT_FALSE(info.LoadSky("", FLT_MAX));
	EXPECT_EQ(info.m_pSky, nullptr);
	FloatBitMap_t image(64, 32, 1, FBM_ATTR_RGB_MASK);
	image.Clear(0.5f, 1.0f, 2.0f, 1.0f);
	// The folder must exist before the image is written into it.
	m_pScratch->MakeDir("content/" + m_Prefix);
	ASSERT_TRUE(image.WritePFM((m_Content + "/" + m_Prefix + "sky.pfm").c_str()));
	// The name is given relative to the content folder, while WritePFM above needed the full path.
	ASSERT_TRUE(info.LoadSky((m_Prefix + "sky.pfm").c_str(), FLT_MAX));
	ASSERT_NE(info.m_pSky, nullptr);
	EXPECT_EQ(info.m_pSky->Width(), 64);
	const float scale[3] = {2.0f, 3.0f, 0.5f};
	info.ScaleSky(scale);
	// Each channel has its own factor: 0.5 * 2 = 1, 1 * 3 = 3 and 2 * 0.5 = 1.
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(1, 1, 0, 0), 1.0f);
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(1, 1, 0, 1), 3.0f);
	EXPECT_FLOAT_EQ(info.m_pSky->Pixel(1, 1, 0, 2), 1.0f);
	EXPECT_FALSE(info.LoadSky((m_Prefix + "missing.pfm").c_str(), FLT_MAX));
	// A failed load removes the image loaded before, so a caller can't go on using the old sky by
	// mistake.
	EXPECT_EQ(info.m_pSky, nullptr);
}

TEST_F(PathTraceScene, CookiesLoadOnceAndAnUnreadableOneIsSkipped)
{
	// Two levels: the largest (4 x 4) is (255, 0, 0, 51); the smaller one another colour.
	auto levels = [](int level) { return level == 0 ? std::vector<uint8>{255, 0, 0, 51} : std::vector<uint8>{0, 255, 0, 255}; };
	const std::string cookieName = Name("materials", "cookie.ztex");
	const uint64 cookie = WriteRGBATexture(cookieName, 4, 4, 2, lightsimtest::LevelChain(4, 4, 2, levels), COMPILED_TEXTURE_LZ4);
	const std::string goneName = Name("materials", "gone.ztex");
	const uint64 gone = WriteRGBATexture(goneName, 4, 4, 1, lightsimtest::LevelChain(4, 4, 1, levels));
	// The header has to be read while the file exists. The texture is then known, and the failure
	// comes only when its pixels are wanted.
	ASSERT_NE(Modules().m_pResources->GetResourceData(gone, RESOURCE_TYPE_TEXTURE), nullptr);
	ASSERT_EQ(std::remove((m_Game + "/" + goneName + "_c").c_str()), 0);
	Modules().m_pScene->SetLightCookieTexture(11, gone);
	Modules().m_pScene->SetLightCookieTexture(12, cookie);

	CPathTraceSceneInfoBase info;
	const PathTraceLightGroupInfo_t none = Group(-1);
	// The unreadable cookie comes first, so the loop has to carry on past it to reach the good
	// one.
	info.AddLight(Light(1.0f, 11), 1, &none); // unreadable: skipped with one warning
	info.AddLight(Light(1.0f, 12), 1, &none);
	info.AddLight(Light(1.0f, 12), 1, &none); // same cookie: loaded once
	info.AddLight(Light(1.0f, 99), 1, &none); // no texture for the id
	info.AddLight(Light(1.0f, -1), 1, &none);
	info.AddLight(Light(1.0f, 11), 1, &none); // the unreadable one again: not read or reported a second time
	CLogCapture log;
	info.LoadLightCookies();
	// Two lights use id 11 but one line is expected, so the failed attempt is remembered within
	// the pass.
	EXPECT_EQ(CountLines(log, "Could not read light cookie " + goneName + "_c"), 1) << log.All();
	EXPECT_EQ(CountLines(log, "CPathTraceSceneInfoBase - Loaded light cookie " + cookieName + "_c\n"), 1) << log.All();
	// Six lights leave one entry: id 12 is shared by two of them, and 11, 99 and -1 give no
	// bitmap.
	ASSERT_EQ(info.m_LightCookies.m_nCount, 1);
	const FloatBitMap_t* bitmap = info.m_LightCookies.Find(12);
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->Width(), 4);
	// Red 1 and green 0 show that the largest level was read, as the smaller one is green.
	EXPECT_FLOAT_EQ(bitmap->Pixel(2, 3, 0, FBM_ATTR_RED), 1.0f);
	EXPECT_FLOAT_EQ(bitmap->Pixel(2, 3, 0, FBM_ATTR_GREEN), 0.0f);
	// Alpha is carried over as well: 51 / 255 = 0.2.
	EXPECT_NEAR(bitmap->Pixel(2, 3, 0, FBM_ATTR_ALPHA), 0.2f, 1e-6f);
	EXPECT_EQ(info.m_LightCookies.Find(11), nullptr);

	// A second pass loads nothing new.
	CLogCapture again;
	info.LoadLightCookies();
	EXPECT_FALSE(again.Has("Loaded light cookie"));
	EXPECT_EQ(info.m_LightCookies.m_nCount, 1);
	// The table belongs to the scene module and not to info, so the ids are set back to 0 by hand.
	Modules().m_pScene->SetLightCookieTexture(11, 0);
	Modules().m_pScene->SetLightCookieTexture(12, 0);
}
// A cookie of more texels than any image may have (16,388 x 16,388 DXT1 texels from a file of some kilobytes) is
// skipped with a message naming the file and the size, before its RGBA copy and float bitmaps are sized; the other
// lights still get theirs.
TEST_F(PathTraceScene, CookieBeyondTheImageSizeLimitsIsSkipped)
{
	const std::string vastName = Name("materials", "vastcookie.ztex");
	const uint64 vast = WriteZeroTexture(vastName, 16388, 16388, 1);
	const std::string smallName = Name("materials", "smallcookie.ztex");
	const uint64 small = WriteRGBATexture(
		smallName, 4, 4, 1, lightsimtest::LevelChain(4, 4, 1, [](int) { return std::vector<uint8>{0, 255, 0, 255}; }));
	Modules().m_pScene->SetLightCookieTexture(21, vast);
	Modules().m_pScene->SetLightCookieTexture(22, small);

	CPathTraceSceneInfoBase info;
	const PathTraceLightGroupInfo_t none = Group(-1);
	// The vast cookie is used by the first and the last light, with the small one between them.
	// The refusal must neither end the loop nor be reported again for the third light.
	info.AddLight(Light(1.0f, 21), 1, &none);
	info.AddLight(Light(1.0f, 22), 1, &none);
	info.AddLight(Light(1.0f, 21), 1, &none);
	CLogCapture log;
	info.LoadLightCookies();
	// Matches any line that names the file, so a second message about it with other wording would
	// fail too.
	EXPECT_EQ(CountLines(log, vastName + "_c"), 1) << log.All();
	EXPECT_TRUE(log.Contains("16388x16388")) << log.All();
	EXPECT_EQ(info.m_LightCookies.Find(21), nullptr);
	const FloatBitMap_t* bitmap = info.m_LightCookies.Find(22);
	ASSERT_NE(bitmap, nullptr);
	// The small cookie is plain green, so its bitmap was filled although the one before it was
	// refused.
	EXPECT_FLOAT_EQ(bitmap->Pixel(1, 1, 0, FBM_ATTR_GREEN), 1.0f);
	Modules().m_pScene->SetLightCookieTexture(21, 0);
	Modules().m_pScene->SetLightCookieTexture(22, 0);
}

} // namespace
