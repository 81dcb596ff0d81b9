// Old "light" and "light_spot" blocks read into the light record: class test, colour, cones, falloff fit and range.
#include "../lightentity.h"
#include "lighttestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mathlib/lightdescription.h>

#include <cfloat>
#include <cmath>

namespace
{
float LightEntityCurve(const LightDescription_t& r, float d)
{
	return r.m_Attenuation2 * d * d + r.m_Attenuation1 * d + r.m_Attenuation0;
}
} // namespace

TEST(ZmfOldLightEntity, OnlyLightAndSpotClassesAreRead)
{
	struct LightEntityClassCase_t
	{
		const char* m_pClass;
		bool m_bRead;
		const char* m_pMessage; // null: nothing logged about the class
	};
	const LightEntityClassCase_t cases[] = {
		{"light", true, nullptr},
		{"light_spot", true, nullptr},
		{"info_target", false, nullptr},
		{"light_environment", false, nullptr},
		// Another letter case passes the class test but is no class the reader knows.
		{"Light", false, "unsupported light entity: \"Light\"\n"},
		{"LIGHT_SPOT", false, "unsupported light entity: \"LIGHT_SPOT\"\n"},
	};
	for (const LightEntityClassCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pClass);
		testsupport::CLogCapture log;
		ZmfLightBlock_t block(std::string("\"classname\" \"") + c.m_pClass + "\"\n\"_light\" \"255 255 255 200\"\n");
		LightDescription_t record;
		record.m_Range = -7.0f;
		EXPECT_EQ(ParseOldLightEntity(block.Get(), record), c.m_bRead);
		if (!c.m_bRead)
		{
			EXPECT_EQ(record.m_Range, -7.0f); // the caller's record stays as it was
			EXPECT_EQ(record.m_Type, LIGHT_TYPE_NONE);
		}
		EXPECT_EQ(log.Has("unsupported light entity"), c.m_pMessage != nullptr);
		if (c.m_pMessage)
		{
			EXPECT_TRUE(log.Contains(c.m_pMessage));
		}
	}
}

TEST(ZmfOldLightEntity, PointLightColourPlacementAndDefaultFalloff)
{
	testsupport::CLogCapture log;
	ZmfLightBlock_t block("\"classname\" \"light\"\n\"origin\" \"16 -32 64\"\n\"angles\" \"-45 90 0\"\n"
						  "\"_light\" \"255 255 255 200\"\n");
	LightDescription_t record;
	float falloff = -3.0f;
	ASSERT_TRUE(ParseOldLightEntity(block.Get(), record, &falloff));
	EXPECT_EQ(record.m_Type, LIGHT_TYPE_POINT);
	EXPECT_EQ(falloff, -3.0f); // only spot lights have a falloff exponent
	for (int i = 0; i < 3; ++i)
		EXPECT_NEAR(record.m_Color[i], 200.0f / 255.0f, 1e-5f);
	EXPECT_TRUE(log.Contains("unknown light specifier type - \n")); // the missing "_lightHDR"
	EXPECT_EQ(record.m_vOrigin, Vector(16.0f, -32.0f, 64.0f));
	// Pitch -45 looks up: forward (cos yaw cos pitch, sin yaw cos pitch, -sin pitch).
	EXPECT_NEAR(record.m_vDirection.x, 0.0f, 1e-5f);
	EXPECT_NEAR(record.m_vDirection.y, std::sqrt(0.5f), 1e-5f);
	EXPECT_NEAR(record.m_vDirection.z, std::sqrt(0.5f), 1e-5f);

	// Without falloff keys the old curve through (0, 10000), (141, 5000), (1600, 39.0625) is fitted: a bowl whose
	// far root, just below 1600, is the range.
	EXPECT_NEAR(record.m_Attenuation0, 10000.0f, 0.5f);
	EXPECT_LT(record.m_Attenuation1, 0.0f);
	EXPECT_GT(record.m_Attenuation2, 0.0f);
	EXPECT_NEAR(LightEntityCurve(record, 141.0f), 5000.0f, 1.0f);
	EXPECT_GT(record.m_Range, 1000.0f);
	EXPECT_LT(record.m_Range, 1600.0f);
	EXPECT_NEAR(LightEntityCurve(record, record.m_Range) / 10000.0f, 0.0f, 1e-3f);
}

TEST(ZmfOldLightEntity, FalloffDistancesAndRangeOverride)
{
	{
		// A 50 % distance beyond the 0 % one: warned, the 0 % distance becomes twice the 50 % one.
		testsupport::CLogCapture log;
		ZmfLightBlock_t block("\"classname\" \"light\"\n\"_light\" \"255 255 255 255\"\n"
							  "\"_fifty_percent_distance\" \"200\"\n");
		LightDescription_t record;
		ASSERT_TRUE(ParseOldLightEntity(block.Get(), record));
		EXPECT_TRUE(log.Contains("light has _fifty_percent_distance of 200.000000 but _zero_percent_distance of "
								 "0.000000\n"));
		EXPECT_NEAR(LightEntityCurve(record, 0.0f), 1.0f, 1e-4f);
		EXPECT_NEAR(LightEntityCurve(record, 200.0f), 0.5f, 1e-3f);
		EXPECT_NEAR(LightEntityCurve(record, 400.0f), 0.00390625f, 1e-3f);
		// Two crossings of 0, just beyond 400 and far out: the range is the far one.
		const float A = record.m_Attenuation2, B = record.m_Attenuation1, C = record.m_Attenuation0;
		const float far = (std::sqrt(B * B - 4.0f * A * C) - B) / (2.0f * A);
		EXPECT_GT(far, 800.0f);
		EXPECT_NEAR(record.m_Range, far, far * 1e-4f);
	}
	{
		// Equal distances cannot be fitted: the pure linear curve stays.
		testsupport::CLogCapture log;
		ZmfLightBlock_t block("\"classname\" \"light\"\n\"_light\" \"255 255 255 255\"\n"
							  "\"_fifty_percent_distance\" \"100\"\n\"_zero_percent_distance\" \"100\"\n");
		LightDescription_t record;
		ASSERT_TRUE(ParseOldLightEntity(block.Get(), record));
		EXPECT_TRUE(log.Contains("can't solve quadratic for light 100.000000 100.000000\n")) << log.All();
		EXPECT_EQ(record.m_Attenuation0, 0.0f);
		EXPECT_EQ(record.m_Attenuation1, 1.0f);
		EXPECT_EQ(record.m_Attenuation2, 0.0f);
		EXPECT_GT(record.m_Range, 0.0f);
	}
	{
		ZmfLightBlock_t block("\"classname\" \"light\"\n\"_light\" \"255 255 255 255\"\n\"_distance\" \"512\"\n");
		LightDescription_t record;
		ASSERT_TRUE(ParseOldLightEntity(block.Get(), record));
		EXPECT_EQ(record.m_Range, 512.0f);
	}
}

TEST(ZmfOldLightEntity, SpotConesAndExponent)
{
	struct LightEntityConeCase_t
	{
		const char* m_pKeys;
		int32 m_nType;
		float m_flInner, m_flOuter, m_flFalloff;
		const char* m_pWarning; // null: none
	};
	const LightEntityConeCase_t cases[] = {
		{"\"_inner_cone\" \"45\"\n\"_cone\" \"60\"\n\"_exponent\" \"2\"\n", LIGHT_TYPE_SPOT, 45.0f, 60.0f, 2.0f,
			nullptr},
		// No cones: inner 10, outer the inner; exponent 0 reads as 1.
		{"", LIGHT_TYPE_SPOT, 10.0f, 10.0f, 1.0f, nullptr},
		// An outer cone below the inner is raised to it.
		{"\"_inner_cone\" \"50\"\n\"_cone\" \"20\"\n", LIGHT_TYPE_SPOT, 50.0f, 50.0f, 1.0f, nullptr},
		{"\"_inner_cone\" \"30\"\n\"_cone\" \"120\"\n", LIGHT_TYPE_SPOT, 30.0f, 90.0f, 1.0f,
			"WARNING: light_spot at (8 -4 2) has outer angle larger than 90 degrees! Clamping to 90...\n"},
		{"\"_inner_cone\" \"100\"\n\"_cone\" \"120\"\n", LIGHT_TYPE_SPOT, 90.0f, 90.0f, 1.0f,
			"WARNING: light_spot at (8 -4 2) has inner angle larger than 90 degrees! Clamping to 90...\n"},
		// A negative cone opens as wide as its opposite, as its cosine says; an outer cone below it is raised first.
		{"\"_inner_cone\" \"-30\"\n\"_cone\" \"45\"\n", LIGHT_TYPE_SPOT, 30.0f, 45.0f, 1.0f, nullptr},
		{"\"_inner_cone\" \"-30\"\n\"_cone\" \"-1e38\"\n", LIGHT_TYPE_SPOT, 30.0f, 30.0f, 1.0f, nullptr},
		// Both 180: a point light.
		{"\"_inner_cone\" \"180\"\n\"_cone\" \"180\"\n", LIGHT_TYPE_POINT, 0.0f, 0.0f, -1.0f, nullptr},
	};
	for (const LightEntityConeCase_t& c : cases)
	{
		SCOPED_TRACE(c.m_pKeys);
		testsupport::CLogCapture log;
		ZmfLightBlock_t block(std::string("\"classname\" \"light_spot\"\n\"origin\" \"8.7 -4.2 2\"\n"
										  "\"_light\" \"255 255 255 255\"\n") + c.m_pKeys);
		LightDescription_t record;
		float falloff = -1.0f;
		ASSERT_TRUE(ParseOldLightEntity(block.Get(), record, &falloff));
		EXPECT_EQ(record.m_Type, c.m_nType);
		EXPECT_EQ(record.m_InnerConeAngle, c.m_flInner);
		EXPECT_EQ(record.m_OuterConeAngle, c.m_flOuter);
		EXPECT_EQ(falloff, c.m_flFalloff);
		EXPECT_EQ(log.Has("larger than 90 degrees"), c.m_pWarning != nullptr);
		if (c.m_pWarning)
		{
			EXPECT_TRUE(log.Contains(c.m_pWarning)) << log.All();
		}
	}
}
