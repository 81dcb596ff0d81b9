// The concrete entity: made as the map conversion makes it, its placement keys after a load, class binding, colours,
// description, merging, and the box query.
#include "gamedatanodetestsupport.h"

#include <logtestsupport/logcapture.h>
#include <mapdoclib/entities/mapentity.h>
#include <mathlib/angles.h>

#include <utility>
#include <vector>

namespace
{
// Drives map entities through their key values and checks the state that follows from them: bound
// class, transform, render colour, description, visibility and position queries. MakeEntity puts
// each entity into the fixture's document before it sets a key, and sets the class name ahead of
// the target name. What a load would do afterwards happens only where a test calls
// PostLoadFromFile itself. Expected classes come from the fixture's game data through Class(), and
// are compared by pointer.
class MapEntityTest : public GameDataNodeDocTest
{
protected:
	// Made in the order of the map conversion: CreateNode, AddObject, "classname", the other keys.
	CMapEntity* MakeEntity(const char* className, const char* targetName = nullptr, CMapNode* parent = nullptr)
	{
		CMapEntity* entity = CMapEntity::CreateNode(m_pDoc->GetFileId(), nullptr, __FILE__, __LINE__);
		EXPECT_NE(entity, nullptr);
		m_pDoc->AddObject(entity, parent);
		// A null class name leaves the key unset, for a test that writes "classname" itself.
		if (className)
			entity->SetKeyValue("classname", className);
		if (targetName)
			entity->SetKeyValue("targetname", targetName);
		return entity;
	}
	static CGameDataClass* Class(const char* name) { return gamedatanodetest::FixtureConfig().FindClass(name); }
};
} // namespace

TEST_F(MapEntityTest, MadeAsTheConverterMakesItTheEntityIsBoundAndListed)
{
	CMapEntity* entity = MakeEntity("npc_soldier", "guard");
	EXPECT_STREQ(entity->GetCreationFile(), __FILE__);
	EXPECT_EQ(entity->GetClass(), Class("npc_soldier"));
	EXPECT_STREQ(entity->GetTargetName(), "guard");
	EXPECT_GE(entity->GetEntityListIndex(), 0);
	EXPECT_EQ(entity->AsMapEntity(), entity);
	EXPECT_TRUE(entity->IsKindOfMapClass("CMapEntityIONode"));
	// The lookup by name ignores letter case.
	EXPECT_TRUE(entity->IsKindOfMapClassByName("cmapgamedatanode"));
	// Refused although the entity converts to a CMapNode pointer in C++: the query by name does
	// not follow the C++ bases all the way up.
	EXPECT_FALSE(entity->IsKindOfMapClassByName("CMapNode"));
	EXPECT_STREQ(entity->GetMapClassInfo()->GetClassName(), "CMapEntity");
	EXPECT_EQ(entity->GetHitNormal(), Vector(0, 0, 1));
	EXPECT_FALSE(entity->IsProceduralEntity());
	EXPECT_EQ(entity->GetHelpers().Count(), 0) << "documents of helper level 0 make no helpers";

	// Another class name rebinds.
	entity->SetKeyValue("classname", "prop_static");
	EXPECT_EQ(entity->GetClass(), Class("prop_static"));
	EXPECT_TRUE(CMapEntity::IsPropStatic(entity));
	EXPECT_FALSE(CMapEntity::IsFuncNavMarkup(entity));
}

TEST_F(MapEntityTest, PlacementKeysMoveIntoTheTransformAfterALoad)
{
	// Numbers missing from the text become 0, so "5" gives (5, 0, 0), and a text without numbers
	// gives the zero vector instead of failing.
	const struct
	{
		const char* m_pKey;
		const char* m_pText;
		Vector m_Expected;
	} cases[] = {
		{"origin", "1 2 3", Vector(1, 2, 3)},
		{"origin", "5", Vector(5, 0, 0)},
		{"origin", "x y", Vector(0, 0, 0)},
		{"angles", "0 90 0", Vector(0, 90, 0)},
		{"scales", "2 3 4", Vector(2, 3, 4)},
	};
	for (const auto& c : cases)
	{
		CMapEntity* entity = MakeEntity("npc_soldier");
		entity->SetKeyValue(c.m_pKey, c.m_pText);
		entity->PostLoadFromFile();
		EXPECT_EQ(entity->GetKeyValue(c.m_pKey), nullptr) << "the placement never stays in the keys";
		// Starts as the origin and is replaced for the other two keys; angles are copied into a
		// Vector so that one comparison serves all cases.
		Vector got = entity->GetOrigin();
		if (std::strcmp(c.m_pKey, "angles") == 0)
			got = Vector(entity->GetAngles().x, entity->GetAngles().y, entity->GetAngles().z);
		else if (std::strcmp(c.m_pKey, "scales") == 0)
			got = entity->GetScales();
		EXPECT_EQ(got, c.m_Expected) << c.m_pKey << " " << c.m_pText;
	}
}

TEST_F(MapEntityTest, ABrushEntityLoadedWithScalesEndsUnscaled)
{
	CMapEntity* zone = MakeEntity("trigger_zone");
	zone->SetKeyValue("scales", "2 2 2");
	zone->PostLoadFromFile();
	// The same key gives npc_soldier a scale of (2, 3, 4) in the test above; for a solid class the
	// scale ends at 1 on each axis.
	EXPECT_EQ(zone->GetScales(), Vector(1, 1, 1));
	EXPECT_TRUE(zone->IsClassType(GDCT_SOLIDCLASS));
}

TEST_F(MapEntityTest, AClassNameLongerThanSixtyThreeCharactersIsCutAndReported)
{
	// No class name yet: the long one is set by hand below.
	CMapEntity* entity = MakeEntity(nullptr);
	// Seven characters over the limit, so the bound name must end up as the first 63.
	const std::string longName(70, 'x');
	entity->SetKeyValue("classname", longName.c_str());
	// Capture starts after the key is set, so the report has to come from PostLoadFromFile.
	testsupport::CLogCapture log;
	entity->PostLoadFromFile();
	EXPECT_EQ(std::string(entity->GetClassNameText()), std::string(63, 'x'));
	char id[32];
	// The report must carry the node's id, since a cut class name alone would not tell which
	// entity it was.
	std::snprintf(id, sizeof(id), "node id %d", entity->GetNodeID());
	EXPECT_TRUE(log.Has(id)) << log.All();
	EXPECT_TRUE(log.Has("longer than 63 characters")) << log.All();
}

TEST_F(MapEntityTest, RenderColourFollowsItsKeys)
{
	CMapEntity* entity = MakeEntity("prop_static");
	// Two keys make one colour: "rendercolor" gives red, green and blue, "renderamt" the alpha,
	// hence (255, 0, 0, 128).
	entity->SetKeyValue("rendercolor", "255 0 0");
	entity->SetKeyValue("renderamt", "128");
	Color color;
	entity->GetRenderColor(&color);
	EXPECT_EQ(color, Color(255, 0, 0, 128));

	// A text that does not parse is reported and leaves the colour alone.
	{
		// The capture spans only SetKeyValue, which shows that the text is parsed when the key is
		// set and not when the colour is asked for.
		testsupport::CLogCapture log;
		entity->SetKeyValue("renderamt", "lots");
		EXPECT_TRUE(log.Has("Parsing key=\"renderamt\" with value=\"lots\"")) << log.All();
	}
	entity->GetRenderColor(&color);
	EXPECT_EQ(color, Color(255, 0, 0, 128));

	entity->SetRenderColor(Color(10, 20, 30, 128));
	EXPECT_EQ(Key(entity, "rendercolor"), "10 20 30");
}

// The colour's alpha is "renderamt"'s alone: a "rendercolor" text set after it, with three numbers (which parse as
// opaque) or four, and the key that SetRenderColor writes (red, green and blue only) leave it as it was.
TEST_F(MapEntityTest, TheRenderColoursAlphaIsRenderamtsWhateverOrderTheKeysComeIn)
{
	// In the third case the 200 in "rendercolor" loses to the 64 of "renderamt". With no amount
	// given, as in the fourth, alpha is 255.
	const struct
	{
		const char* m_pName;
		std::vector<std::pair<const char*, const char*>> m_Keys;
		Color m_Expected;
	} cases[] = {
		{"colour, then amount", {{"rendercolor", "255 0 0"}, {"renderamt", "128"}}, Color(255, 0, 0, 128)},
		{"amount, then colour", {{"renderamt", "128"}, {"rendercolor", "255 0 0"}}, Color(255, 0, 0, 128)},
		{"amount, then a colour of four numbers", {{"renderamt", "64"}, {"rendercolor", "1 2 3 200"}},
			Color(1, 2, 3, 64)},
		{"a colour alone", {{"rendercolor", "9 8 7"}}, Color(9, 8, 7, 255)},
		{"a changed colour keeps the amount", {{"renderamt", "32"}, {"rendercolor", "1 1 1"}, {"rendercolor", "2 2 2"}},
			Color(2, 2, 2, 32)},
	};
	for (const auto& c : cases)
	{
		CMapEntity* entity = MakeEntity("prop_static");
		for (const auto& [key, value] : c.m_Keys)
			entity->SetKeyValue(key, value);
		Color color;
		entity->GetRenderColor(&color);
		EXPECT_EQ(color, c.m_Expected) << c.m_pName;
	}

	CMapEntity* entity = MakeEntity("prop_static");
	// No "renderamt" is set here, and the key written holds just three numbers. Were that text
	// parsed back into the colour as opaque, the alpha of 40 would turn into 255.
	entity->SetRenderColor(Color(10, 20, 30, 40));
	EXPECT_EQ(Key(entity, "rendercolor"), "10 20 30");
	Color color;
	entity->GetRenderColor(&color);
	EXPECT_EQ(color, Color(10, 20, 30, 40)) << "writing the colour's key keeps the colour just set";
}

TEST_F(MapEntityTest, BlendNoiseTowardTheSameColourGivesTheRenderColourEverywhere)
{
	CMapEntity* entity = MakeEntity("prop_static");
	entity->SetKeyValue("rendercolor", "40 80 120");
	entity->SetKeyValue("altrendercolor", "40 80 120");
	entity->SetKeyValue("color_blend_noise", "4");
	ASSERT_TRUE(entity->HasColorBlendNoise());
	// With both ends of the blend equal, any blend factor gives (40, 80, 120), so the result can
	// be checked exactly at each origin without knowing the noise value.
	for (const Vector& origin : {Vector(0, 0, 0), Vector(123.5f, -7, 99), Vector(5000, 5000, -5000)})
	{
		entity->SetOrigin(origin);
		Color color;
		entity->GetRenderColor(&color);
		EXPECT_EQ(color, Color(40, 80, 120, 255));
	}
	// Toward white, the blend stays between the two colours.
	entity->SetKeyValue("altrendercolor", "255 255 255");
	for (int mode = 1; mode <= 5; ++mode)
	{
		entity->SetKeyValue("color_blend_noise", std::to_string(mode).c_str());
		entity->SetOrigin(Vector(310.0f * float(mode), 77, -12));
		Color color;
		entity->GetRenderColor(&color);
		// White is already the top of each channel, so only the lower bound, the render colour's
		// own value, can be missed.
		EXPECT_GE(color.r(), 40) << mode;
		EXPECT_GE(color.b(), 120) << mode;
	}
}

TEST_F(MapEntityTest, ADamagedNoiseScaleBlendsNoFurtherThanTheTwoColours)
{
	CMapEntity* entity = MakeEntity("prop_static");
	entity->SetKeyValue("rendercolor", "40 80 120");
	entity->SetKeyValue("altrendercolor", "200 200 200");
	entity->SetOrigin(Vector(16, -8, 4));
	// Scales that are not finite, or do not stay so: 1e39 is above the largest float, about
	// 3.4e38, while 1e37 fits but overflows once multiplied by 35 or more.
	for (const char* scale : {"nan", "inf", "-inf", "1e39", "1e37"})
	{
		entity->SetKeyValue("noise_frequency_scale", scale);
		for (int mode = 1; mode <= 5; ++mode)
		{
			entity->SetKeyValue("color_blend_noise", std::to_string(mode).c_str());
			Color color;
			entity->GetRenderColor(&color);
			// Each channel has its own range, from the render colour to the alternate one: red 40
			// to 200, green 80 to 200, blue 120 to 200. A NaN turned into a colour without a clamp
			// could land outside. Alpha stays 255 as no "renderamt" is set.
			EXPECT_TRUE(color.r() >= 40 && color.r() <= 200 && color.g() >= 80 && color.g() <= 200 &&
				color.b() >= 120 && color.b() <= 200 && color.a() == 255)
				<< scale << " mode " << mode << ": " << int(color.r()) << " " << int(color.g()) << " " << int(color.b())
				<< " " << int(color.a());
		}
	}
}

TEST_F(MapEntityTest, DescriptionNamesClassTargetAndModel)
{
	CMapEntity* lamp = MakeEntity("light_omni", "lamp1");
	lamp->SetKeyValue("model", "models/props/lamp.zmdl");
	// The model shows as its bare file name: "models/props/lamp.zmdl" loses folders and extension.
	// A part without a value is left out along with its brackets, as for the soldier below.
	EXPECT_STREQ(lamp->GetDescription(), "Entity: light_omni <lamp1> (lamp)");
	CMapEntity* bare = MakeEntity("npc_soldier");
	EXPECT_STREQ(bare->GetDescription(), "Entity: npc_soldier");
}

TEST_F(MapEntityTest, MergingNeedsTheSameClassAndModel)
{
	CMapEntity* a = MakeEntity("prop_static");
	CMapEntity* b = MakeEntity("prop_static");
	CMapEntity* soldier = MakeEntity("npc_soldier");
	// Neither has a model key, which counts as the same model.
	EXPECT_TRUE(a->CanMergeWith(b));
	EXPECT_FALSE(a->CanMergeWith(soldier));
	a->SetKeyValue("model", "models/a.zmdl");
	EXPECT_FALSE(a->CanMergeWith(b)) << "the other has no model key";
	b->SetKeyValue("model", "MODELS/A.zmdl");
	// Model names are compared without regard to letter case.
	EXPECT_TRUE(a->CanMergeWith(b));
	b->SetKeyValue("model", "models/b.zmdl");
	EXPECT_FALSE(a->CanMergeWith(b));
	EXPECT_FALSE(a->CanMergeWith(nullptr));
}

TEST_F(MapEntityTest, NavigationMarkupIsHiddenWhileItsDisplaySwitchIsOff)
{
	CMapEntity* markup = MakeEntity("func_nav_markup");
	CMapEntity* prop = MakeEntity("prop_static");
	// Bit 0x80 hides navigation markup unless 0x04 is set too; 0x40 changes nothing either way.
	// Other classes, such as prop_static, pass with 0x80.
	const struct
	{
		CMapEntity* m_pEntity;
		uint32 m_nFlags;
		bool m_bPasses;
	} cases[] = {
		{markup, 0x80, false},
		{markup, 0x80 | 0x40, false},
		{markup, 0x80 | 0x04, true},
		{markup, 0x00, true},
		{markup, 0x40, true},
		{prop, 0x80, true},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(c.m_pEntity->PassesVisibilityFilter(c.m_nFlags), c.m_bPasses)
			<< c.m_pEntity->GetClassNameText() << " with filter 0x" << std::hex << c.m_nFlags;
	}

	// The document asks with 0x80 while its switch for navigation markup is off.
	m_pDoc->SetDisplaySwitch(3, false);
	// The document and PassesVisibilityFilter have to agree on this bit: the mask built here is
	// the kind of value the cases above pass in.
	EXPECT_NE(m_pDoc->GetNodeFilterMask(markup) & 0x80, 0u);
	m_pDoc->SetDisplaySwitch(3, true);
	EXPECT_EQ(m_pDoc->GetNodeFilterMask(markup) & 0x80, 0u);
}

TEST_F(MapEntityTest, APointEntityIsInsideABoxWhenItsOriginIs)
{
	CMapEntity* entity = MakeEntity("npc_soldier");
	entity->SetOrigin(Vector(10, 0, 0));
	matrix3x4_t box;
	// In this box's space the entity at world (10, 0, 0) lies at (0, -10, 0).
	AnglesAndOriginToMatrix(QAngle(0, 90, 0), Vector(0, 0, 0), box);
	// Turned by 90 degrees, the box's y axis runs along the world's -x.
	EXPECT_TRUE(entity->IntersectsOrientedBox(box, Vector(-1, -11, -1), Vector(1, -9, 1)));
	// These bounds hold the entity's world position, so they would match only if the box's turn
	// were ignored.
	EXPECT_FALSE(entity->IntersectsOrientedBox(box, Vector(9, -1, -1), Vector(11, 1, 1)));
	matrix3x4_t unturned;
	AnglesAndOriginToMatrix(QAngle(0, 0, 0), Vector(0, 0, 0), unturned);
	// A box of no size, with both corners on the origin, still contains it.
	EXPECT_TRUE(entity->IntersectsOrientedBox(unturned, Vector(10, 0, 0), Vector(10, 0, 0))) << "bounds inclusive";
}

TEST_F(MapEntityTest, LightingOriginIsTheNamedEntitysOrigin)
{
	CMapEntity* probe = MakeEntity("info_node", "probe");
	probe->SetOrigin(Vector(5, 6, 7));
	CMapEntity* lit = MakeEntity("prop_static");
	lit->SetOrigin(Vector(1, 1, 1));
	Vector position;
	lit->GetLightingOriginPosition(&position, false);
	// FLT_MAX on each axis is the answer for an entity that names no lighting origin.
	EXPECT_EQ(position, Vector(FLT_MAX, FLT_MAX, FLT_MAX));
	lit->SetKeyValue("lightingorigin", "probe");
	EXPECT_STREQ(lit->GetLightingOriginName(), "probe");
	lit->GetLightingOriginPosition(&position, false);
	EXPECT_EQ(position, Vector(5, 6, 7));
	lit->GetLightingOriginPosition(&position, true);
	// With true, the position is relative to the lit entity's own origin: (5, 6, 7) less (1, 1,
	// 1).
	EXPECT_EQ(position, Vector(4, 5, 6));
}

TEST_F(MapEntityTest, MovingAnEntityMovesItsChildren)
{
	CMapEntity* parent = MakeEntity("npc_soldier");
	CMapEntity* child = MakeEntity("info_node", nullptr, parent);
	child->SetOrigin(Vector(1, 0, 0));
	parent->SetOrigin(Vector(10, 0, 0));
	// The child's origin is reported in world space: its 1 plus the parent's move of 10. Relative
	// to the parent it would still read 1.
	EXPECT_EQ(child->GetOrigin(), Vector(11, 0, 0));
}
