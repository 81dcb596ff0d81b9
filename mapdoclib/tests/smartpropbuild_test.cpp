// Build output of smart-prop parts against a fixture game data: entity tables for entity classes that are not static
// props, model records with the static-prop keys for static props and unknown classes, and only "model" for
// entity parts.
#include "kv3fgdtestsupport.h"

#include <gamedata/gamedata.h>
#include <keyvalues3/keyvalues3.h>
#include <mapdoclib/document/mapbuildrecords.h>
#include <mapdoclib/smartprop/mapsmartpropbuild.h>
#include <mathlib/quaternion.h>
#include <smartprops/smartproppartset.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>

namespace
{
// Checks what a placed smart-prop part turns into when a map is built. A test makes a part with
// SmartPropBuildAddPart, adds keys and settings, then passes it with the fixed pose of
// SmartPropBuildPlacement to AppendSmartPropPartEntityTable, which appends to an array and says
// whether it did, or to FillSmartPropModelBuildRecord, which fills one record. Both work against
// the game data returned here, loaded once and shared by the tests. Results are read back by key
// name, and in the ordered test by index.
const GameData& SmartPropBuildGameData()
{
	// The lambda runs on the first call and later calls reuse its result. The object is not
	// deleted, so the returned reference stays valid until the process ends.
	static GameData* s_pGameData = [] {
		auto* gameData = new GameData();
		// A load error becomes a non-fatal failure of whichever test asks first; later tests get
		// the same data without a new report.
		for (const std::string& error :
			kv3fgdtest::LoadGameData(*gameData, kv3fgdtest::ReadFile(QUARN_TEST_SOURCE_DIR "/data/smartpropclasses.fgd")))
			ADD_FAILURE() << error;
		return gameData;
	}();
	return *s_pGameData;
}

// One part of a crate model; className null leaves the part without "entityKeys".
SmartPropPart_t& SmartPropBuildAddPart(CSmartPropPartSet& set, const char* className)
{
	CResourceNameTyped model;
	model.SetName("models/crate.zmdl");
	SmartPropPart_t& part = set.AddPart(model, -1, -1, -1, SMARTPROP_DEFORMATION_NONE);
	part.m_Keys.SetToEmptyTable();
	if (className)
	{
		KeyValues3* keys = part.FindOrCreateEntityKeys();
		// Starting from an empty table drops any entity keys, so extra ones such as "targetname"
		// have to be added after this helper returns.
		keys->SetToEmptyTable();
		keys->FindOrCreateMember("classname")->SetString(className);
	}
	return part;
}

// The three origin values differ, so a swapped axis shows up. The stretch of 2 is in m_vScale
// while the transform's own scale stays 1.
SmartPropPlacedPart_t SmartPropBuildPlacement()
{
	SmartPropPlacedPart_t placed;
	placed.m_Transform = CTransform(Vector(10, 20, 30), 1.0f, AnglesToQuaternion(QAngle(0, 90, 0)));
	placed.m_vScale = Vector(2, 2, 2);
	return placed;
}

// Gives null for an absent key. Tests that expect absence compare with null; those that
// dereference the result at once count on the key being there.
KeyValues3* SmartPropBuildKey(KeyValues3& table, const char* name)
{
	return table.FindMemberNoHint(KV3MemberName_t(name));
}

TEST(SmartPropBuild, DynamicPropGivesEntityTableAndModelRecordWithOnlyModel)
{
	CSmartPropPartSet set;
	SmartPropPart_t& part = SmartPropBuildAddPart(set, "prop_dynamic");
	part.m_TintColor = Color(10, 20, 30, 255);
	part.m_Keys.FindOrCreateMember("materialGroup")->SetString("wood");
	KeyValues3* keys = part.FindOrCreateEntityKeys();
	keys->FindOrCreateMember("origin")->SetString("1 2 3");
	keys->FindOrCreateMember("targetname")->SetString("crate1");
	part.AddEntitySpawnFlag("start ASLEEP");
	part.AddEntitySpawnFlag("Debris");
	part.AddEntitySpawnFlag("no such flag");

	KeyValues3 tables(KV3_TYPE_ARRAY);
	SmartPropBuildSettings_t settings;
	ASSERT_TRUE(AppendSmartPropPartEntityTable(&SmartPropBuildGameData(), part, SmartPropBuildPlacement(), settings,
		"mover1", nullptr, tables));
	ASSERT_EQ(tables.GetArrayElementCount(), 1);
	KeyValues3& values = *SmartPropBuildKey(*tables.GetArrayElement(0), "values");
	EXPECT_STREQ(values.GetMemberString("classname"), "prop_dynamic");
	EXPECT_STREQ(values.GetMemberString("targetname"), "crate1");
	EXPECT_STREQ(values.GetMemberString("model"), "models/crate.zmdl");
	EXPECT_STREQ(values.GetMemberString("skin"), "wood");
	const Color colour = SmartPropBuildKey(values, "rendercolor")->GetColor();
	EXPECT_EQ(colour.r(), 10);
	EXPECT_EQ(colour.b(), 30);
	// Three elements: the tint's alpha is left out of the colour.
	EXPECT_EQ(SmartPropBuildKey(values, "rendercolor")->GetArrayElementCount(), 3);
	// Neither the part nor the settings touch shadows here, and then the key is left out instead
	// of being written as 0.
	EXPECT_EQ(SmartPropBuildKey(values, "disableShadows"), nullptr);
	// The computed origin replaces the copied one.
	float origin[3] = {};
	ASSERT_TRUE(SmartPropBuildKey(values, "origin")->GetFloatArray(3, origin));
	EXPECT_FLOAT_EQ(origin[0], 10.0f);
	EXPECT_FLOAT_EQ(origin[2], 30.0f);
	float angles[3] = {};
	ASSERT_TRUE(SmartPropBuildKey(values, "angles")->GetFloatArray(3, angles));
	EXPECT_NEAR(angles[1], 90.0f, 1e-3f);
	float scales[3] = {};
	ASSERT_TRUE(SmartPropBuildKey(values, "scales")->GetFloatArray(3, scales));
	EXPECT_FLOAT_EQ(scales[1], 2.0f);
	// 17 is 16 + 1, two bits for the three names added above, so a name the class does not know
	// adds nothing and does not stop the build.
	EXPECT_EQ(SmartPropBuildKey(values, "spawnflags")->GetInt(), 17);
	EXPECT_STREQ(values.GetMemberString("parentname"), "mover1");
	// Variables the table still lacks get their defaults.
	EXPECT_EQ(values.GetMemberInt("health"), 25);

	ModelBuildRecord_t record;
	FillSmartPropModelBuildRecord(&SmartPropBuildGameData(), part, SmartPropBuildPlacement(), settings, record);
	EXPECT_STREQ(record.m_szClassName, "prop_dynamic");
	EXPECT_STREQ(record.m_szModelName, "models/crate.zmdl");
	EXPECT_EQ(record.m_Keys.GetMemberCount(), 1);
	EXPECT_STREQ(record.m_Keys.GetMemberString("model"), "models/crate.zmdl");
	EXPECT_EQ(record.m_vOrigin, Vector(10, 20, 30));
	EXPECT_NEAR(record.m_Angles.y, 90.0f, 1e-3f);
	EXPECT_EQ(record.m_vScales, Vector(2, 2, 2));
	EXPECT_FALSE(record.m_bHasDeformation);
}

// A missing class name falls back to "prop_static", while a class the game data does not know
// keeps its own name but is otherwise handled as a static prop.
TEST(SmartPropBuild, StaticPropsAndUnknownClassesGetNoEntityTable)
{
	struct
	{
		const char* m_pClass; // null: no "entityKeys"
		const char* m_pRecordClass;
	} const cases[] = {{nullptr, "prop_static"}, {"prop_static", "prop_static"}, {"prop_unknown", "prop_unknown"}};
	for (const auto& c : cases)
	{
		CSmartPropPartSet set;
		const SmartPropPart_t& part = SmartPropBuildAddPart(set, c.m_pClass);
		KeyValues3 tables(KV3_TYPE_ARRAY);
		EXPECT_FALSE(AppendSmartPropPartEntityTable(&SmartPropBuildGameData(), part, SmartPropBuildPlacement(), {},
			"mover1", nullptr, tables));
		EXPECT_EQ(tables.GetArrayElementCount(), 0);

		ModelBuildRecord_t record;
		FillSmartPropModelBuildRecord(&SmartPropBuildGameData(), part, SmartPropBuildPlacement(), {}, record);
		EXPECT_STREQ(record.m_szClassName, c.m_pRecordClass);
		EXPECT_STREQ(record.m_Keys.GetMemberString("rendercolor"), "255 255 255") << c.m_pRecordClass;
		EXPECT_EQ(record.m_Keys.GetMemberInt("renderamt"), 255);
		EXPECT_EQ(record.m_Keys.GetMemberInt("lodlevel"), -1);
		// The default passed to GetBool is the opposite of the expected value, so a value that
		// cannot be read as a bool fails the check instead of passing by default.
		EXPECT_EQ(SmartPropBuildKey(record.m_Keys, "clutterinstance")->GetBool(true), false);
		EXPECT_EQ(SmartPropBuildKey(record.m_Keys, "rendertocubemaps")->GetBool(false), true);
	}
}

TEST(SmartPropBuild, StaticPropKeysFollowNodeAndPart)
{
	// (settings, part) -> key and expected integer (or absent).
	struct Case_t
	{
		const char* m_pName;
		int32 m_nAlpha;
		uint8 m_nPartAlpha;
		// 0 means no cull distance, and then neither fade key is written.
		float m_flCull;
		// -1 leaves "solid" out; 0 is a real value and is written.
		int32 m_nCollision;
		bool m_bCastShadows;
		uint8 m_nDisableShadows;
		const char* m_pKey;
		bool m_bPresent;
		double m_flValue;
	};
	// Alpha is node times part over 255: 255 * 128 / 255 = 128 and 100 * 255 / 255 = 100. Shadows
	// are disabled (1) when either side asks for it: the node with m_nDisableShadows 1, or the
	// part with castShadows false.
	const Case_t cases[] = {
		{"part alpha 128", 255, 128, 0, -1, true, 0, "renderamt", true, 128},
		{"node alpha 100", 100, 255, 0, -1, true, 0, "renderamt", true, 100},
		{"no cull distance", 255, 255, 0, -1, true, 0, "fademindist", false, 0},
		{"no cull, no max", 255, 255, 0, -1, true, 0, "fademaxdist", false, 0},
		{"cull 100: start", 255, 255, 100, -1, true, 0, "fademindist", true, -30},
		{"cull 100: end", 255, 255, 100, -1, true, 0, "fademaxdist", true, 100},
		{"default collision", 255, 255, 0, -1, true, 0, "solid", false, 0},
		{"not solid", 255, 255, 0, 0, true, 0, "solid", true, 0},
		{"shadows from node", 255, 255, 0, -1, true, 0, "disableshadows", true, 0},
		{"node disables", 255, 255, 0, -1, true, 1, "disableshadows", true, 1},
		{"part casts none", 255, 255, 0, -1, false, 0, "disableshadows", true, 1},
	};
	for (const Case_t& c : cases)
	{
		CSmartPropPartSet set;
		SmartPropPart_t& part = SmartPropBuildAddPart(set, "prop_static");
		part.m_TintColor = Color(255, 255, 255, c.m_nPartAlpha);
		part.m_Keys.FindOrCreateMember("castShadows")->SetBool(c.m_bCastShadows);
		SmartPropBuildSettings_t settings;
		settings.m_nAlpha = c.m_nAlpha;
		settings.m_flCullDistance = c.m_flCull;
		// Set in all the rows, so those without a cull distance show that a start distance alone
		// writes no fade key. With a cull of 100 the start goes through as -30, not clamped to 0.
		settings.m_flFadeStartDistance = -30.0f;
		settings.m_nCollisionMode = c.m_nCollision;
		settings.m_nDisableShadows = c.m_nDisableShadows;
		ModelBuildRecord_t record;
		FillSmartPropModelBuildRecord(&SmartPropBuildGameData(), part, SmartPropBuildPlacement(), settings, record);
		const KeyValues3* value = SmartPropBuildKey(record.m_Keys, c.m_pKey);
		ASSERT_EQ(value != nullptr, c.m_bPresent) << c.m_pName;
		if (value)
		{
			EXPECT_EQ(value->CastToFloat64(), c.m_flValue) << c.m_pName;
		}
	}
}

// A parent copied from the part wins over the argument, and the argument is used where the class
// takes a parent target; "prop_labelled" gets a table but no parent from it.
TEST(SmartPropBuild, ParentNameOnlyForTargetKeysAndNotOverCopiedOnes)
{
	struct
	{
		const char* m_pClass;
		const char* m_pCopied;
		const char* m_pParent;
		// GetMemberString gives an empty string for a missing key, so "" stands for both an absent
		// and an empty parent.
		const char* m_pExpected;
	} const cases[] = {
		{"prop_dynamic", nullptr, "mover1", "mover1"},
		{"prop_dynamic", "own_parent", "mover1", "own_parent"},
		{"prop_dynamic", nullptr, "", ""},
		{"prop_labelled", nullptr, "mover1", ""},
	};
	for (const auto& c : cases)
	{
		CSmartPropPartSet set;
		SmartPropPart_t& part = SmartPropBuildAddPart(set, c.m_pClass);
		if (c.m_pCopied)
			part.FindOrCreateEntityKeys()->FindOrCreateMember("parentname")->SetString(c.m_pCopied);
		part.m_Keys.FindOrCreateMember("castShadows")->SetBool(false);
		KeyValues3 tables(KV3_TYPE_ARRAY);
		ASSERT_TRUE(AppendSmartPropPartEntityTable(&SmartPropBuildGameData(), part, SmartPropBuildPlacement(), {},
			c.m_pParent, nullptr, tables));
		KeyValues3& values = *SmartPropBuildKey(*tables.GetArrayElement(0), "values");
		EXPECT_STREQ(values.GetMemberString("parentname"), c.m_pExpected) << c.m_pClass << " " << c.m_pParent;
		// A part that casts no shadow writes 1 whatever the node says.
		EXPECT_EQ(values.GetMemberInt("disableShadows"), 1);
	}
}

TEST(SmartPropBuild, LongNamesAreCutToTheField)
{
	ModelBuildRecord_t record;
	// The name has to be longer than MODEL_BUILD_NAME_LENGTH for the cut to happen, so this count
	// must grow if the field ever does.
	const std::string longName(400, 'x');
	record.SetClassName(longName.c_str());
	// One character less than the field, which leaves room for the terminating zero.
	EXPECT_EQ(std::string(record.m_szClassName), longName.substr(0, MODEL_BUILD_NAME_LENGTH - 1));
	record.SetModelName(nullptr);
	EXPECT_STREQ(record.m_szModelName, "");
}
} // namespace

namespace
{
// The static-prop keys of a record with every optional key present, in the order the builder reads them, with the
// node's and the part's values.
TEST(SmartPropBuild, StaticPropKeysAreWrittenInOrderWithTheNodeAndPartValues)
{
	CSmartPropPartSet set;
	SmartPropPart_t& part = SmartPropBuildAddPart(set, "prop_static");
	part.m_TintColor = Color(1, 2, 3, 255);
	part.m_Keys.FindOrCreateMember("surfacePropertyOverride")->SetString("metal");
	part.m_Keys.FindOrCreateMember("lodLevel")->SetInt(2);
	part.m_Keys.FindOrCreateMember("detailObject")->SetBool(true);
	part.m_Keys.FindOrCreateMember("detailFadeStartSize")->SetFloat(0.25f);
	part.m_Keys.FindOrCreateMember("detailFadeEndSize")->SetFloat(0.5f);
	part.m_Keys.FindOrCreateMember("disableDynamicDeformable")->SetBool(true);
	// m_nDisableShadows keeps its default, which is why "disableshadows" is expected as 0: a
	// static prop writes the key even when shadows are on.
	SmartPropBuildSettings_t settings;
	settings.m_flCullDistance = 100.0f;
	settings.m_flFadeStartDistance = -30.0f;
	settings.m_LightingOriginName = "light_origin";
	settings.m_nBakedLightingMode = 1;
	settings.m_nLightmapScaleBias = -2;
	settings.m_bBakeLightingDoubleSided = true;
	settings.m_bEmissiveLightingEnabled = false;
	settings.m_flEmissiveLightingBoost = 3.0f;
	settings.m_nCollisionMode = 2;
	settings.m_bIsVisOccluder = true;
	settings.m_bRenderToCubeMaps = false;
	settings.m_bDisabledInLowQuality = true;
	settings.m_bBakeToWorld = true;
	settings.m_bDisableMerging = true;
	settings.m_bRenderWithDynamic = true;
	ModelBuildRecord_t record;
	FillSmartPropModelBuildRecord(&SmartPropBuildGameData(), part, SmartPropBuildPlacement(), settings, record);

	struct
	{
		const char* m_pKey;
		const char* m_pText; // the value's text, for strings
		double m_flValue;    // the value as a number otherwise
	} const expected[] = {
		{"model", "models/crate.zmdl", 0},
		{"rendercolor", "1 2 3", 0},
		{"renderamt", nullptr, 255},
		{"fademindist", nullptr, -30},
		{"fademaxdist", nullptr, 100},
		{"lightingorigin", "light_origin", 0},
		{"disableshadows", nullptr, 0},
		{"bakelighting", nullptr, 1},
		{"lightmapscalebias", nullptr, -2},
		{"bakelightdoublesided", nullptr, 1},
		{"emissive", nullptr, 0},
		{"emissive_lighting_boost", nullptr, 3},
		{"solid", nullptr, 2},
		{"surface_property_override", "metal", 0},
		{"visoccluder", nullptr, 1},
		{"rendertocubemaps", nullptr, 0},
		{"disableinlowquality", nullptr, 1},
		{"baketoworld", nullptr, 1},
		{"disablemerging", nullptr, 1},
		{"renderwithdynamic", nullptr, 1},
		{"lodlevel", nullptr, 2},
		{"clutterinstance", nullptr, 1},
		{"clutterFadeStartSize", nullptr, 0.25},
		{"clutterFadeEndSize", nullptr, 0.5},
		{"disableDynamicDeformable", nullptr, 1},
	};
	// Checked before the loop so that the indexes stay in range, and so that an extra key fails as
	// well as a missing one.
	ASSERT_EQ(record.m_Keys.GetMemberCount(), int(std::size(expected)));
	for (int i = 0; i < int(std::size(expected)); ++i)
	{
		// Keys are matched by position, so moving a write in FillSmartPropModelBuildRecord fails
		// here even if the values are right. A new key needs its row at the same place in the
		// table.
		EXPECT_STREQ(record.m_Keys.GetMemberNameText(i), expected[i].m_pKey) << i;
		const KeyValues3* value = record.m_Keys.GetMember(i);
		if (expected[i].m_pText)
			EXPECT_STREQ(value->GetString(), expected[i].m_pText) << expected[i].m_pKey;
		else
			EXPECT_EQ(value->CastToFloat64(), expected[i].m_flValue) << expected[i].m_pKey;
	}
}
} // namespace
