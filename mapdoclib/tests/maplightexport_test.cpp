// The KeyValues3 light export: light tables, flags, baked-shadow ids and the lights left out.
#include "maptestfixture.h"

#include <gtest/gtest.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/maplightexport.h>
#include <mapdoclib/document/mapdocutilities.h>

#include <map>
#include <string>

namespace
{
// Test lights: each entity's description is set up by the test under its target name.
class TestLightBuilder : public IMapLightDescriptionBuilder
{
public:
	// Returns false and leaves out untouched for an entity whose target name has no entry. The
	// cast is unchecked, so the entity must be a CMapEntityIONode.
	bool BuildLightDescription(CMapNode* entity, const CMapInstancePath& /*path*/, MapLightExportDesc_t* out) override
	{
		auto it = m_Lights.find(static_cast<CMapEntityIONode*>(entity)->GetTargetName());
		if (it == m_Lights.end())
			return false;
		*out = it->second;
		return true;
	}
	const char* GetCookieName(int32 cookie) override { return cookie == 7 ? "textures/cookie_grid" : ""; }
	std::map<std::string, MapLightExportDesc_t> m_Lights;
};

class MapLightExportTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		m_Doc.SetWorld(m_pWorld);
		SetMapLightDescriptionBuilder(&m_Builder);
	}
	// Clears the builder before the fixture goes, since SetUp handed out a pointer to its member
	// m_Builder, which dies with it.
	void TearDown() override
	{
		SetMapLightDescriptionBuilder(nullptr);
		m_Doc.SetWorld(nullptr);
		MapWorldTest::TearDown();
	}
	// Adds an entity to the world and returns its description for the test to fill in. The name is
	// also the key in m_Lights, so two lights of one name would share a description. The reference
	// stays good while more lights are added, because std::map does not move its elements on
	// insertion.
	MapLightExportDesc_t& AddLight(const char* className, const char* name, int32 kind)
	{
		auto* entity = static_cast<CMapGameDataNode*>(NewNode("CMapGameDataNode", name));
		entity->SetClassName(className, false);
		entity->SetTargetName(name, false);
		EXPECT_TRUE(m_pWorld->AddChild(entity));
		MapLightExportDesc_t& desc = m_Builder.m_Lights[name];
		desc.m_nKind = kind;
		desc.m_Barn.m_vColor = Vector(1, 2, 3);
		// No cookie unless the test sets one.
		desc.m_Barn.m_nCookie = -1;
		return desc;
	}
	KeyValues3* Lights() { return m_Export.FindMemberNoHint("lights"); }
	// Reads a number from the entry at that position in the exported array, which need not be the
	// position the light was added at. A missing member gives ~0, so it can be told apart from an
	// id of 0.
	uint64 Member(int light, const char* name)
	{
		KeyValues3* value = Lights()->GetArrayElement(light)->FindMemberNoHint(name);
		return value ? value->GetUInt64() : ~0ull;
	}

	CMapDoc m_Doc;
	TestLightBuilder m_Builder;
	KeyValues3 m_Export;
};

TEST_F(MapLightExportTest, WithoutLightsTheExportIsEmpty)
{
	// A world without lights still exports successfully, with both tables present but empty.
	EXPECT_TRUE(ExportLightsKV3(&m_Doc, &m_Export, true));
	EXPECT_EQ(Lights()->GetArrayElementCount(), 0);
	EXPECT_EQ(m_Export.FindMemberNoHint("ibl")->GetMemberCount(), 0);
	CMapDoc empty;
	EXPECT_FALSE(ExportLightsKV3(&empty, &m_Export, true)) << "no world";
}

// Slot 2 holds a and b, numbered 0 and 1; c is alone in slot 5 and starts again at 0; d keeps the
// default index, which is exported as -1, and gets no id.
TEST_F(MapLightExportTest, LightsOfOneShadowSlotAreNumbered)
{
	AddLight("light_spot", "a", 3).m_nBakedShadowIndex = 2;
	AddLight("light_omni", "b", 1).m_nBakedShadowIndex = 2;
	AddLight("light_omni", "c", 1).m_nBakedShadowIndex = 5;
	AddLight("light_omni", "d", 1);
	ASSERT_TRUE(ExportLightsKV3(&m_Doc, &m_Export, true));
	ASSERT_EQ(Lights()->GetArrayElementCount(), 4);
	EXPECT_EQ(Member(0, "baked_shadow_light_id"), 0u);
	EXPECT_EQ(Member(1, "baked_shadow_light_id"), 1u);
	EXPECT_EQ(Member(2, "baked_shadow_light_id"), 0u) << "each slot counts on its own";
	EXPECT_EQ(Member(3, "baked_shadow_light_id"), ~0ull) << "no id without a slot";
	EXPECT_EQ(static_cast<int32>(Lights()->GetArrayElement(3)->FindMemberNoHint("baked_shadow_index")->GetInt()), -1);
}

TEST_F(MapLightExportTest, SlotNumbersDoNotWrapAfter256)
{
	// Every light needs its own name to get its own description. An 8-bit counter would give light
	// 256 the id 0 and light 259 the id 3.
	for (int i = 0; i < 260; ++i)
		AddLight("light_omni", ("l" + std::to_string(1000 + i)).c_str(), 1).m_nBakedShadowIndex = 0;
	ASSERT_TRUE(ExportLightsKV3(&m_Doc, &m_Export, true));
	ASSERT_EQ(Lights()->GetArrayElementCount(), 260);
	EXPECT_EQ(Member(256, "baked_shadow_light_id"), 256u);
	EXPECT_EQ(Member(259, "baked_shadow_light_id"), 259u);
}

// Five lights go in and five entries come out: the disabled omni is dropped, while the baked sun
// with multiplier 2 takes two. The order is shadowed, offspot, the sun's scaled copy, the sun
// itself, moon.
TEST_F(MapLightExportTest, FlagsDisabledLightsAndBakedMultipliers)
{
	MapLightExportDesc_t& shadowed = AddLight("light_spot", "shadowed", 3);
	shadowed.m_bCastsShadows = true;
	AddLight("light_omni", "off", 1);
	static_cast<CMapGameDataNode*>(m_pWorld->FindNodeByName("off"))->SetKeyValue("enabled", "0");
	MapLightExportDesc_t& offSpot = AddLight("light_spot", "offspot", 3);
	// Asks for baking although the light is disabled below; the flags expected for entry 1 are
	// even, so the baked bit is gone.
	offSpot.m_bBaked = true;
	static_cast<CMapGameDataNode*>(m_pWorld->FindNodeByName("offspot"))->SetKeyValue("enabled", "0");
	MapLightExportDesc_t& doubled = AddLight("light_directional", "sun", 2);
	doubled.m_bBaked = true;
	doubled.m_flIntensityMultiplier = 2.0f;
	MapLightExportDesc_t& plain = AddLight("light_directional", "moon", 2);
	plain.m_bBaked = true;
	plain.m_Barn.m_nCookie = 7;

	ASSERT_TRUE(ExportLightsKV3(&m_Doc, &m_Export, false));
	ASSERT_EQ(Lights()->GetArrayElementCount(), 5);
	EXPECT_EQ(Member(0, "path_trace_light_flags"), 14u) << "shadowed spot, not baking all";
	EXPECT_EQ(Member(1, "path_trace_light_flags"), 6u) << "a disabled spot stays, no longer baked";
	EXPECT_EQ(Member(2, "path_trace_light_flags"), 1u) << "the scaled copy comes first";
	EXPECT_EQ(Member(3, "path_trace_light_flags"), 0u) << "the light itself without the baked bit";
	EXPECT_EQ(Member(4, "path_trace_light_flags"), 1u) << "multiplier 1: the light itself is baked";

	CUtlString error;
	BarnLight_t copy{};
	ASSERT_TRUE(copy.LoadFromKV3(Lights()->GetArrayElement(2)->FindMemberNoHint("barn"), &error)) << error.Get();
	// Only the copy carries the multiplier: blue 3 times 2 gives 6 here, while the sun's own entry
	// keeps 3.
	EXPECT_FLOAT_EQ(copy.m_vColor.z, 6.0f);
	BarnLight_t own{};
	ASSERT_TRUE(own.LoadFromKV3(Lights()->GetArrayElement(3)->FindMemberNoHint("barn"), &error));
	EXPECT_FLOAT_EQ(own.m_vColor.z, 3.0f);

	// Cookie 7 is exported by the name GetCookieName gives for it. Entry 0 has cookie -1 and so no
	// such member at all.
	KeyValues3* cookie = Lights()->GetArrayElement(4)->FindMemberNoHint("light_cookie");
	ASSERT_NE(cookie, nullptr);
	EXPECT_STREQ(cookie->GetString(), "textures/cookie_grid");
	BarnLight_t moon{};
	ASSERT_TRUE(moon.LoadFromKV3(Lights()->GetArrayElement(4)->FindMemberNoHint("barn"), &error));
	EXPECT_EQ(moon.m_nCookie, -1) << "the description never carries the cookie index";
	EXPECT_EQ(Lights()->GetArrayElement(0)->FindMemberNoHint("light_cookie"), nullptr);
}

TEST_F(MapLightExportTest, IlluminationVolumeIsWrittenWhenPresent)
{
	MapLightExportDesc_t& light = AddLight("light_ortho", "box", 4);
	light.m_bHasIlluminationVolume = true;
	light.m_vVolumeExtent = Vector(10, 20, 30);
	ASSERT_TRUE(ExportLightsKV3(&m_Doc, &m_Export, true));
	KeyValues3* volume = Lights()->GetArrayElement(0)->FindMemberNoHint("illumination_volume");
	ASSERT_NE(volume, nullptr);
	KeyValues3* extent = volume->FindMemberNoHint("m_vExtent");
	ASSERT_NE(extent, nullptr);
	ASSERT_EQ(extent->GetArrayElementCount(), 3);
	// Element 2 is the Z extent; the three extents differ, so X or Y written in its place would
	// fail.
	EXPECT_FLOAT_EQ(static_cast<float>(extent->GetArrayElement(2)->GetDouble()), 30.0f);
	// The orientation is written along with the extent even though the test sets none.
	EXPECT_NE(volume->FindMemberNoHint("m_qOrientation"), nullptr);
}
} // namespace
