// Render records of the area-light classes: record counts and capacity, the keys' defaults and limits, emitters,
// intensity units, colour modes, softness and placement.
#include "entityhelpertestsupport.h"

#include <mapdoclib/entities/entitylightdesc.h>
#include <mapdoclib/nodes/mapinstancepath.h>
#include <mathlib/barnlight.h>
#include <mathlib/mathconst.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The largest count the tests below expect is six, so a build with this default capacity has room
// to spare. Only the test that passes a smaller capacity runs short.
constexpr int kCapacity = 8;

// Builds overwrite the one shared m_Records array, so a test has to read its values before it
// calls Build again. The baking switch is not a member of the fixture; SetUp sets it to 1 and
// TearDown to -1, so the forced value does not carry over into later tests.
class EntityAreaLightTest : public EntityHelperTest
{
protected:
	void SetUp() override
	{
		EntityHelperTest::SetUp();
		SetDirectLightBakingSwitch(1);
		NewHelperDocument(0);
	}
	void TearDown() override
	{
		SetDirectLightBakingSwitch(-1);
		EntityHelperTest::TearDown();
	}
	// Fills m_Records from index 0 and returns the record count. The capacity may be given smaller
	// than the array to test the overflow case, but must not be larger than kCapacity.
	int Build(CMapGameDataNode* entity, LightBakeSettings_t* bake = nullptr, int capacity = kCapacity)
	{
		return BuildLightRenderDescs(m_Records, capacity, bake, entity, CMapInstancePath(), 0);
	}
	BarnLight_t m_Records[kCapacity];
};
} // namespace

TEST_F(EntityAreaLightTest, EachClassBuildsItsRecordsWhenTheyFit)
{
	// The initializer_list members only point at their elements. Those live as long as the table
	// because it is a local variable initialised with braces; copying a row out of this scope
	// would leave the list dangling.
	const struct
	{
		const char* className;
		std::initializer_list<std::pair<const char*, const char*>> keys;
		int count;
	} cases[] = {
		{"light_omni2", {}, 6},						   // a full sphere splits into six faces
		{"light_omni2", {{"outer_angle", "30"}}, 1},   // a narrow cone is one volume
		{"light_omni2", {{"outer_angle", "120"}}, 5},
		{"light_rect", {}, 5},						   // the 90 degree cone of a rectangle
		{"light_barn", {}, 1},
		{"info_target", {}, 0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.className);
		CMapGameDataNode* light = AddEntity(c.className, c.keys);
		EXPECT_EQ(Build(light), c.count);
		// One slot too few must give 0 and not a cut-off set: the sphere's six faces with room for
		// five return 0. Rows with a single record are left out, as their short capacity would be
		// zero.
		if (c.count > 1)
		{
			EXPECT_EQ(Build(light, nullptr, c.count - 1), 0);
		}
	}
}

TEST_F(EntityAreaLightTest, Omni2EmittersFollowTheShapeAndTheClampedSizes)
{
	CMapGameDataNode* sphere = AddEntity("light_omni2", {{"size_params", "20 8 0"}});
	ASSERT_EQ(Build(sphere), 6);
	for (const BarnLight_t& record : m_Records)
	{
		// The loop runs over the whole array of eight, but only the first six hold records of this
		// build. The pointer difference is the index, so the loop stops before the two unused
		// slots.
		if (&record - m_Records >= 6)
			break;
		EXPECT_EQ(record.m_nLuminaireType, LUMINAIRE_SPHERE);
		EXPECT_FLOAT_EQ(record.m_Luminaire.m_Sphere.m_flRadius, 20.0f);
		EXPECT_EQ(record.m_nCookie, -1);
	}

	const struct
	{
		const char* shape;
		LuminaireType_t type;
	} shapes[] = {{"1", LUMINAIRE_TUBE}, {"2", LUMINAIRE_TUBE_WITH_END_CAPS}, {"3", LUMINAIRE_PUNCTUAL}};
	for (const auto& c : shapes)
	{
		SCOPED_TRACE(c.shape);
		// The second size is a half length: 30 puts the tube's endpoints 60 apart, while the first
		// size, 4, is the radius itself.
		CMapGameDataNode* light = AddEntity("light_omni2", {{"shape", c.shape}, {"size_params", "4 30 0"}});
		ASSERT_GT(Build(light), 0);
		EXPECT_EQ(m_Records[0].m_nLuminaireType, c.type);
		// A punctual emitter has no extent, so the tube's fields are not read for it.
		if (c.type != LUMINAIRE_PUNCTUAL)
		{
			EXPECT_FLOAT_EQ(m_Records[0].m_Luminaire.m_Tube.m_flRadius, 4.0f);
			EXPECT_FLOAT_EQ((m_Records[0].m_Luminaire.m_Tube.m_Endpoints[1] -
								m_Records[0].m_Luminaire.m_Tube.m_Endpoints[0]).Length(), 60.0f);
		}
	}

	// Sizes below their limits are raised: radius 1, no narrowing.
	CMapGameDataNode* tiny = AddEntity("light_omni2", {{"size_params", "0 -3 -1"}});
	ASSERT_EQ(Build(tiny), 6);
	EXPECT_FLOAT_EQ(m_Records[0].m_Luminaire.m_Sphere.m_flRadius, 1.0f);
}

TEST_F(EntityAreaLightTest, AShortSizeTextKeepsTheDefaultsOfTheSizesItDoesNotGive)
{
	// Reading stops at the first size that is not a number. "4" gives radius 4 and keeps the
	// default half length of 16, so 32 between the ends; "nan 30" keeps both defaults, although
	// its second number is readable.
	const struct
	{
		const char* sizes;
		float radius;
		float length;
	} cases[] = {{"4 30 0", 4.0f, 60.0f}, {"4", 4.0f, 32.0f}, {"", 16.0f, 32.0f}, {"nan 30", 16.0f, 32.0f}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.sizes);
		CMapGameDataNode* tube = AddEntity("light_omni2", {{"shape", "1"}, {"size_params", c.sizes}});
		ASSERT_GT(Build(tube), 0);
		ASSERT_EQ(m_Records[0].m_nLuminaireType, LUMINAIRE_TUBE);
		EXPECT_FLOAT_EQ(m_Records[0].m_Luminaire.m_Tube.m_flRadius, c.radius);
		EXPECT_FLOAT_EQ((m_Records[0].m_Luminaire.m_Tube.m_Endpoints[1] -
							m_Records[0].m_Luminaire.m_Tube.m_Endpoints[0]).Length(), c.length);
	}
}

TEST_F(EntityAreaLightTest, IntensityUnitsScaleTheColourOfEachClass)
{
	// Stops give the intensity 100 units away: 2^brightness x 100^2, times the brightness scale.
	CMapGameDataNode* omni = AddEntity("light_omni2",
		{{"color", "255 255 255"}, {"brightness", "1"}, {"brightnessscale", "0.5"}});
	// Worked out: 2^1 x 10000 x 0.5 = 10000 for a full colour channel. Reading red of the first
	// face and blue of the last shows that the scale reaches beyond the first record and the first
	// channel.
	ASSERT_EQ(Build(omni), 6);
	EXPECT_FLOAT_EQ(m_Records[0].m_vColor.x, 10000.0f);
	EXPECT_FLOAT_EQ(m_Records[5].m_vColor.z, 10000.0f);

	// Lumens over the full sphere: 4 pi steradians against 40 pi, a divisor of 0.1.
	CMapGameDataNode* lumens =
		AddEntity("light_omni2", {{"color", "255 0 0"}, {"brightness_units", "1"}, {"brightness_lumens", "400"}});
	// 400 lumens / 0.1 = 4000. The comparison has a tolerance because the divisor comes from a
	// solid angle in floating point, while the green channel is an exact zero.
	ASSERT_EQ(Build(lumens), 6);
	EXPECT_NEAR(m_Records[0].m_vColor.x, 4000.0f, 0.5f);
	EXPECT_EQ(m_Records[0].m_vColor.y, 0.0f);

	// A rectangle's lumens over a divisor of 1/40.
	CMapGameDataNode* rect =
		AddEntity("light_rect", {{"color", "255 255 255"}, {"brightness_units", "1"}, {"brightness_lumens", "100"}});
	// 100 lumens / (1/40) = 4000, in each lit channel of the white colour.
	ASSERT_EQ(Build(rect), 5);
	EXPECT_FLOAT_EQ(m_Records[0].m_vColor.y, 4000.0f);

	// A barn in stops: 2^2 x the light's own compensation at 100 units.
	CMapGameDataNode* barn = AddEntity("light_barn", {{"color", "255 255 255"}, {"brightness", "2"},
		{"size_params", "10 20 0.5"}, {"range", "300"}});
	ASSERT_EQ(Build(barn), 1);
	// The expected position is computed from the same size and range as the keys above, with no
	// shear. The test therefore checks that the build passes its keys on to these functions, not
	// the numbers that the functions give.
	const Vector4D position = ComputeBarnLightPosition(Vector(10, 20, 0.5f), 300.0f, Vector2D(0, 0));
	EXPECT_FLOAT_EQ(m_Records[0].m_vColor.x, 4.0f * LightDistanceCompensation(position, 100.0f));
	EXPECT_FLOAT_EQ(m_Records[0].m_vLightPosition.w, position.w);
}

TEST_F(EntityAreaLightTest, ColourModesTakeTheColourTheTemperatureOrNothing)
{
	const struct
	{
		const char* mode;
		Vector expected;
	} cases[] = {
		{"0", Vector(1.0f, 0.0f, 0.0f)},
		{"1", ColorFromTemperature(2000.0f)},
		{"2", Vector(0.0f, 0.0f, 0.0f)},
	};
	// Each row sets both the colour and the temperature, so the mode alone decides which one
	// counts. Mode 2 ignores both and is black, yet the light still builds its five records.
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.mode);
		CMapGameDataNode* light = AddEntity("light_rect", {{"colormode", c.mode}, {"color", "255 0 0"},
			{"colortemperature", "2000"}, {"brightness", "0"}});
		ASSERT_EQ(Build(light), 5);
		// Brightness 0 gives 2^0 x 100^2 = 10000, so this division leaves the plain colour.
		const Vector color = m_Records[0].m_vColor / 10000.0f;
		EXPECT_NEAR(color.x, c.expected.x, 1e-5f);
		EXPECT_NEAR(color.y, c.expected.y, 1e-5f);
		EXPECT_NEAR(color.z, c.expected.z, 1e-5f);
	}
}

TEST_F(EntityAreaLightTest, TemperaturesRunFromRedThroughWhiteToBlue)
{
	const Vector warm = ColorFromTemperature(2000.0f);
	EXPECT_FLOAT_EQ(warm.x, 1.0f);
	EXPECT_GT(warm.x, warm.y);
	EXPECT_GT(warm.y, warm.z);
	const Vector daylight = ColorFromTemperature(6500.0f);
	EXPECT_GT(daylight.x, 0.9f);
	EXPECT_GT(daylight.y, 0.9f);
	EXPECT_GT(daylight.z, 0.9f);
	const Vector cold = ColorFromTemperature(15000.0f);
	// At the cold end the full channel has moved from red to blue, the mirror of the warm end
	// above.
	EXPECT_FLOAT_EQ(cold.z, 1.0f);
	EXPECT_LT(cold.x, cold.z);
	// Outside the fitted span the ends hold.
	EXPECT_EQ(ColorFromTemperature(100.0f).z, ColorFromTemperature(1667.0f).z);
	EXPECT_EQ(ColorFromTemperature(1e6f).x, ColorFromTemperature(25000.0f).x);
}

TEST_F(EntityAreaLightTest, RectEmittersAndBarnSoftnessShapeAndLuminaire)
{
	const struct
	{
		const char* shape;
		LuminaireType_t type;
	} rects[] = {{"0", LUMINAIRE_QUAD}, {"1", LUMINAIRE_DISK}, {"2", LUMINAIRE_PUNCTUAL}};
	for (const auto& c : rects)
	{
		SCOPED_TRACE(c.shape);
		CMapGameDataNode* rect = AddEntity("light_rect", {{"shape", c.shape}, {"size_params", "8 2 0"}});
		ASSERT_EQ(Build(rect), 5);
		// The last of the five records is read, so an emitter written only into the first one
		// would fail.
		EXPECT_EQ(m_Records[4].m_nLuminaireType, c.type);
	}

	CMapGameDataNode* barn = AddEntity("light_barn");
	ASSERT_EQ(Build(barn), 1);
	// A barn without keys: these are the defaults that the keys of the second barn replace.
	EXPECT_FLOAT_EQ(m_Records[0].m_vInnerRadius.x, 0.75f);
	EXPECT_FLOAT_EQ(m_Records[0].m_vInnerRadius.y, 0.75f);
	EXPECT_FLOAT_EQ(m_Records[0].m_flShape, 1.0f);
	EXPECT_EQ(m_Records[0].m_nLuminaireType, LUMINAIRE_PUNCTUAL);

	CMapGameDataNode* shaped = AddEntity("light_barn", {{"soft_x", "2"}, {"soft_y", "-1"}, {"shape", "0"},
		{"luminaire_shape", "3"}, {"luminaire_size", "10"}});
	ASSERT_EQ(Build(shaped), 1);
	// The inner radius runs against the softness and stays within 0 to 1. Softness 2 ends at
	// radius 0 and softness -1 at radius 1, both exactly, which is why the comparison has no
	// tolerance.
	EXPECT_EQ(m_Records[0].m_vInnerRadius.x, 0.0f);
	EXPECT_EQ(m_Records[0].m_vInnerRadius.y, 1.0f);
	EXPECT_EQ(m_Records[0].m_flShape, 0.0f);
	// The barn numbers its luminaires differently from light_omni2: 3 is a sphere here but a
	// punctual emitter there.
	EXPECT_EQ(m_Records[0].m_nLuminaireType, LUMINAIRE_SPHERE);
	EXPECT_GT(m_Records[0].m_Luminaire.m_Sphere.m_flRadius, 0.0f);
}

TEST_F(EntityAreaLightTest, RecordsStandWhereTheEntityStandsAndReportTheBakeSettings)
{
	CMapGameDataNode* omni = AddEntity("light_omni2", {{"directlight", "1"}, {"castshadows", "1"}});
	// The origin is set after the entity was made and before the build, so the records have to
	// take it from the entity at build time.
	omni->SetOrigin(Vector(100.0f, -20.0f, 8.0f));
	LightBakeSettings_t bake;
	ASSERT_EQ(Build(omni, &bake), 6);
	EXPECT_EQ(bake.m_nDirectLightMode, 1);
	EXPECT_EQ(bake.m_nCastShadows, 1);
	const Vector center = m_Records[2].m_Luminaire.m_Sphere.m_vPosition;
	EXPECT_FLOAT_EQ(center.x, 100.0f);
	EXPECT_FLOAT_EQ(center.y, -20.0f);
	EXPECT_FLOAT_EQ(center.z, 8.0f);

	CMapGameDataNode* barn = AddEntity("light_barn", {{"size_params", "16 16 0"}, {"range", "64"}});
	barn->SetOrigin(Vector(0.0f, 0.0f, 500.0f));
	ASSERT_EQ(Build(barn), 1);
	Vector mins, maxs;
	// The barn shines along x from its origin, so the box runs from 0 to its range of 64. The half
	// height 16 around z = 500 gives 484 to 516.
	m_Records[0].ComputeClipBounds(mins, maxs);
	EXPECT_NEAR(mins.x, 0.0f, 1e-3f);
	EXPECT_NEAR(maxs.x, 64.0f, 1e-3f);
	EXPECT_NEAR(mins.z, 484.0f, 1e-3f);
	EXPECT_NEAR(maxs.z, 516.0f, 1e-3f);
}
