// Box solids made from an entity's bounds, and entity origins taken from their solids.
#include "zmftozmaptestsupport.h"

#include <zmftozmap/solidboxes.h>

#include <cstdio>
#include <string>

namespace
{
// Builds an entity from text; the caller frees it with deleteThis. A parse failure is recorded
// with EXPECT, as the ASSERT macros can't be used in a function that returns a value, and the
// entity is returned even then.
KeyValues* SolidBoxesEntity(const char* text)
{
	KeyValues* entity = new KeyValues("entity");
	EXPECT_TRUE(entity->LoadFromBuffer("entity", text));
	return entity;
}
} // namespace

using SolidBoxesTest = ZmfConverterTest;

TEST_F(SolidBoxesTest, ABoxSolidReplacesMinsAndMaxs)
{
	KeyValues* entity = SolidBoxesEntity(
		"\"entity\" { \"classname\" \"env_player_blocker\" \"mins\" \"-16 -16 0\" \"maxs\" \"16 16 72\" }");
	// Works on the entity in place: the bounds go, the solid comes, and other keys such as the
	// class stay.
	AddBoxSolidFromMinsMaxs(entity);
	EXPECT_EQ(entity->FindKey("mins"), nullptr);
	EXPECT_EQ(entity->FindKey("maxs"), nullptr);
	EXPECT_STREQ(entity->GetString("classname"), "env_player_blocker");
	KeyValues* solid = entity->FindKey("solid");
	ASSERT_NE(solid, nullptr);

	// The sides are compared by index, so their order is fixed: y = -16, x = 16, y = 16, x = -16,
	// then the bottom z = 0 and the top z = 72. The order of the three points matters too. For the
	// top, (p0 - p1) x (p2 - p1) = (0 32 0) x (-32 0 0) = (0 0 1024), which points out of the box,
	// and the same product points outwards on the other five sides.
	const char* const planes[6] = {
		"(16.000000 -16.000000 72.000000) (16.000000 -16.000000 0.000000) (-16.000000 -16.000000 0.000000)",
		"(16.000000 16.000000 72.000000) (16.000000 16.000000 0.000000) (16.000000 -16.000000 0.000000)",
		"(-16.000000 16.000000 72.000000) (-16.000000 16.000000 0.000000) (16.000000 16.000000 0.000000)",
		"(-16.000000 -16.000000 72.000000) (-16.000000 -16.000000 0.000000) (-16.000000 16.000000 0.000000)",
		"(-16.000000 16.000000 0.000000) (-16.000000 -16.000000 0.000000) (16.000000 -16.000000 0.000000)",
		"(16.000000 16.000000 72.000000) (16.000000 -16.000000 72.000000) (-16.000000 -16.000000 72.000000)",
	};
	const char* const uaxes[6] = {"[1.000000 0.000000 0.000000 0.000000] 0.25", "[0.000000 1.000000 0.000000 0.000000] 0.25",
		"[-1.000000 0.000000 0.000000 0.000000] 0.25", "[0.000000 -1.000000 0.000000 0.000000] 0.25",
		"[1.000000 0.000000 0.000000 0.000000] 0.25", "[1.000000 0.000000 0.000000 0.000000] 0.25"};
	// Each v axis lies in its side and at right angles to the u axis: straight down on the four
	// walls, and along -y on the bottom and the top, where z would stand upright on the side.
	const char* const vaxes[6] = {"[0.000000 0.000000 -1.000000 0.000000] 0.25",
		"[0.000000 0.000000 -1.000000 0.000000] 0.25", "[0.000000 0.000000 -1.000000 0.000000] 0.25",
		"[0.000000 0.000000 -1.000000 0.000000] 0.25", "[0.000000 -1.000000 0.000000 0.000000] 0.25",
		"[0.000000 -1.000000 0.000000 0.000000] 0.25"};
	int i = 0;
	for (KeyValues* side = solid->GetFirstSubKey(); side; side = side->GetNextKey(), ++i)
	{
		SCOPED_TRACE(i);
		// Stops before a seventh side could read past the six-entry tables; the count after the
		// loop catches a solid with fewer.
		ASSERT_LT(i, 6);
		EXPECT_STREQ(side->GetName(), "side");
		EXPECT_STREQ(side->GetString("plane"), planes[i]);
		EXPECT_STREQ(side->GetString("material"), "materials/tools/toolsnodraw.zmat");
		EXPECT_STREQ(side->GetString("uaxis"), uaxes[i]);
		EXPECT_STREQ(side->GetString("vaxis"), vaxes[i]);
		// One degree, as converted maps have always carried.
		EXPECT_STREQ(side->GetString("rotation"), "1.0");
		EXPECT_STREQ(side->GetString("lightmapscale"), "16.0");
	}
	EXPECT_EQ(i, 6);
	entity->deleteThis();

	// Missing bounds read as a point at the origin.
	KeyValues* bare = SolidBoxesEntity("\"entity\" { \"classname\" \"env_player_blocker\" }");
	AddBoxSolidFromMinsMaxs(bare);
	ASSERT_NE(bare->FindKey("solid"), nullptr);
	// With no bounds all corners fall together at 0 0 0. The solid is still added, though it has
	// no volume.
	EXPECT_STREQ(bare->FindKey("solid")->GetFirstSubKey()->GetString("plane"),
		"(0.000000 0.000000 0.000000) (0.000000 0.000000 0.000000) (0.000000 0.000000 0.000000)");
	bare->deleteThis();
}

TEST_F(SolidBoxesTest, BoundsOfEveryFloatKeepTheirWholePlaneText)
{
	// The widest "%f" of a float, in all nine numbers of a plane: each side still reads back as its three corners.
	KeyValues* entity = SolidBoxesEntity("\"entity\" { \"classname\" \"env_player_blocker\""
										 " \"mins\" \"-3.4e38 -3.4e38 -3.4e38\" \"maxs\" \"-3.3e38 -3.3e38 -3.3e38\" }");
	AddBoxSolidFromMinsMaxs(entity);
	KeyValues* solid = entity->FindKey("solid");
	ASSERT_NE(solid, nullptr);
	int sides = 0;
	for (KeyValues* side = solid->GetFirstSubKey(); side; side = side->GetNextKey(), ++sides)
	{
		SCOPED_TRACE(sides);
		float p[9] = {};
		const std::string plane = side->GetString("plane");
		ASSERT_EQ(std::sscanf(plane.c_str(), "(%f %f %f) (%f %f %f) (%f %f %f)", &p[0], &p[1], &p[2], &p[3], &p[4],
					  &p[5], &p[6], &p[7], &p[8]),
			9)
			<< plane;
		// sscanf returns 9 as soon as the last number is read, whether or not the closing bracket
		// follows, so the end of the text is checked on its own.
		EXPECT_EQ(plane.back(), ')') << plane;
		for (float v : p)
			EXPECT_TRUE(v == -3.4e38f || v == -3.3e38f) << plane;
	}
	EXPECT_EQ(sides, 6);
	entity->deleteThis();
}

TEST_F(SolidBoxesTest, OriginComesFromTheSolidsMiddleCutTowardsZero)
{
	// Side means (10.7, -3.2, 5.9) and (10.7, -3.2, 5.9): origin 10 -3 5.
	const char* text = "\"entity\" { \"classname\" \"func_smokevolume\" \"solid\" {"
					   " \"side\" { \"plane\" \"(10 -3 5) (11 -4 6) (11.1 -2.6 6.7)\" }"
					   " \"side\" { \"plane\" \"(10.7 -3.2 5.9) (10.7 -3.2 5.9) (10.7 -3.2 5.9)\" } } }";
	KeyValues* entity = SolidBoxesEntity(text);
	SetOriginFromSolidCenter(entity);
	// The fallback "none" makes a missing key visible, as this entity starts without an origin.
	EXPECT_STREQ(entity->GetString("origin", "none"), "10 -3 5");
	entity->deleteThis();

	// Negative averages cut towards zero, not down.
	KeyValues* negative = SolidBoxesEntity(
		"\"entity\" { \"solid\" { \"side\" { \"plane\" \"(-2.5 -2.5 -2.5) (-2.5 -2.5 -2.5) (-2.5 -2.5 -2.5)\" } } }");
	SetOriginFromSolidCenter(negative);
	// Rounding down would give -3 -3 -3 here.
	EXPECT_STREQ(negative->GetString("origin", "none"), "-2 -2 -2");
	negative->deleteThis();

	// Plane points that are no number or beyond an int's range end at 0 and at the range's ends.
	KeyValues* wild = SolidBoxesEntity(
		"\"entity\" { \"solid\" { \"side\" { \"plane\" \"(nan 1e30 -1e30) (nan 1e30 -1e30) (nan 1e30 -1e30)\" } } }");
	SetOriginFromSolidCenter(wild);
	// Converting nan or 1e30 straight to int is undefined in C++, so the values have to be brought
	// into range before the conversion.
	EXPECT_STREQ(wild->GetString("origin", "none"), "0 2147483647 -2147483648");
	wild->deleteThis();

	// No side, or not a brix mod: the origin stays as it was.
	KeyValues* empty = SolidBoxesEntity("\"entity\" { \"origin\" \"1 2 3\" \"solid\" { } }");
	SetOriginFromSolidCenter(empty);
	// Without a side there is no mean to take, and the existing origin must not be overwritten
	// with zeros.
	EXPECT_STREQ(empty->GetString("origin"), "1 2 3");
	empty->deleteThis();
	// Comes last because the mod stays switched for the rest of the test. The entity uses the same
	// text that gave "10 -3 5" above, so the mod alone makes the difference.
	UseOldMod("hlmod");
	KeyValues* other = SolidBoxesEntity(text);
	SetOriginFromSolidCenter(other);
	EXPECT_STREQ(other->GetString("origin", "none"), "none");
	other->deleteThis();
}
