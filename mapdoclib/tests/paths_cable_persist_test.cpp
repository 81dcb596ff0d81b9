// Cables in map files: the settings come back from keyvalues2 and binary files, and values a file holds out of range
// pass the setters' clamps on the way in.
#include "maptestfixture.h"
#include "mapworldfiletestsupport.h"

#include <dmserializers/dmserializers.h>
#include <mapdoclib/paths/mapcable.h>

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

namespace
{
class CablePersistTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		// The base sets up the world the tests save. The encodings must be installed before a test
		// body runs, because saving picks them by name.
		MapWorldTest::SetUp();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
	}

	CMapCable* AddPersistCable(const char* name)
	{
		CMapCable* cable = CreateMapCable(m_pWorld->GetFileId(), name, __FILE__, __LINE__);
		EXPECT_NE(cable, nullptr);
		// A function that returns a value cannot use the ASSERT macros, so a failed creation is
		// recorded here and the null goes back to the caller, which stops on it.
		if (cable)
		{
			EXPECT_TRUE(m_pWorld->AddChild(cable));
		}
		return cable;
	}

	static CMapCable* FindPersistCable(CMapWorld* world, const char* name)
	{
		CMapNode* node = world->FindNodeByName(name);
		// The class is checked before the cast, so a missing name and a node of another class that
		// bears the name both give null.
		return node && node->IsKindOfMapClass("CMapCable") ? static_cast<CMapCable*>(node) : nullptr;
	}
};

// The text with the value of a saved attribute replaced.
std::string CablePersistReplace(const std::string& text, const char* attribute, const char* type, const char* value)
{
	// The quotes around the name keep "radius" from matching a longer attribute name, and each
	// match in the text is replaced. Without a match the text comes back unchanged. Name and type
	// enter the pattern unescaped and a $ in the value is special to regex_replace, so pass only
	// plain names and numbers.
	const std::regex pattern(std::string("\"") + attribute + "\" \"" + type + "\" \"[^\"]*\"");
	return std::regex_replace(text, pattern, std::string("\"") + attribute + "\" \"" + type + "\" \"" + value + "\"");
}
} // namespace

TEST_F(CablePersistTest, SettingsLoadBackFromTextAndBinary)
{
	CMapCable* cable = AddPersistCable("wire");
	ASSERT_NE(cable, nullptr);
	cable->SetMaterialName("materials/cables/steel.zmat");
	cable->SetLightingOriginName("lamp");
	cable->SetRenderColor(Color(10, 20, 30, 40));
	cable->SetNumSides(12);
	cable->SetTessellationSpacing(24.0f);
	cable->SetRadius(3.0f);
	cable->SetFlipFaces(true);
	cable->SetTextureOrientation(1);
	// The sign has to survive as well. The float settings here are sums of powers of two, so they
	// are exact in binary and can be compared with plain equality after the trip through text.
	cable->SetTextureScale(-0.5f);
	cable->SetTextureRepeatsCircumference(2.0f);
	cable->SetTextureOffsetAlongPath(0.25f);
	cable->SetTextureOffsetCircumference(-0.5f);
	// Values that differ from a new cable's but equal a zero value must load back too.
	cable->SetCollisionEnabled(false);
	cable->SetPhysicsSimplificationError(0.0f);
	cable->SetVisOccluder(true);

	for (const char* encoding : {"keyvalues2", "binary"})
	{
		SCOPED_TRACE(encoding);
		const std::string saved = MapWorldFileTest::SaveWorld(m_pWorld, encoding);
		// The second argument is true for the text encoding and false for the binary one.
		CMapWorld* loaded = MapWorldFileTest::LoadWorld(saved, strcmp(encoding, "binary") != 0, "cables.zmap");
		ASSERT_NE(loaded, nullptr);
		CMapCable* back = FindPersistCable(loaded, "wire");
		ASSERT_NE(back, nullptr);
		EXPECT_STREQ(back->GetMaterialName(), "materials/cables/steel.zmat");
		EXPECT_STREQ(back->GetLightingOriginName(), "lamp");
		// The colour given to SetRenderColor is the one the cable returns as its tint, alpha
		// included.
		EXPECT_EQ(back->GetCableTintColor(), Color(10, 20, 30, 40));
		EXPECT_EQ(back->GetNumSides(), 12);
		EXPECT_EQ(back->GetTessellationSpacing(), 24.0f);
		EXPECT_EQ(back->GetRadius(), 3.0f);
		EXPECT_TRUE(back->GetFlipFaces());
		EXPECT_EQ(back->GetTextureOrientation(), 1);
		EXPECT_EQ(back->GetTextureScale(), -0.5f);
		EXPECT_EQ(back->GetTextureRepeatsCircumference(), 2.0f);
		EXPECT_EQ(back->GetTextureOffsetAlongPath(), 0.25f);
		EXPECT_EQ(back->GetTextureOffsetCircumference(), -0.5f);
		EXPECT_FALSE(back->GetCollisionEnabled());
		EXPECT_EQ(back->GetPhysicsSimplificationError(), 0.0f);
		EXPECT_TRUE(back->GetVisOccluder());
		// The loaded world is separate from m_pWorld, so the test destroys it before the next
		// encoding is loaded.
		loaded->DestroyElementTree();
	}
}

TEST_F(CablePersistTest, OutOfRangeValuesOfAMapFilePassTheClamps)
{
	CMapCable* cable = AddPersistCable("wire");
	ASSERT_NE(cable, nullptr);
	// Saved values different from the defaults, so that the file holds each attribute.
	cable->SetNumSides(12);
	cable->SetTessellationSpacing(24.0f);
	cable->SetRadius(3.0f);
	cable->SetTextureOrientation(1);
	cable->SetTextureScale(0.5f);
	cable->SetTextureOffsetAlongPath(0.25f);
	std::string text = MapWorldFileTest::SaveWorld(m_pWorld, "keyvalues2");
	const std::string original = text;
	// Each value written here ends up different from the one saved above, so an attribute that was
	// not replaced shows in the checks below: the sides, for example, would read 12 and not 64.
	text = CablePersistReplace(text, "numSides", "int", "100000");
	text = CablePersistReplace(text, "tessellationSpacing", "float", "0");
	text = CablePersistReplace(text, "radius", "float", "-5");
	text = CablePersistReplace(text, "textureOrientation", "int", "9");
	text = CablePersistReplace(text, "textureScale", "float", "0");
	text = CablePersistReplace(text, "textureOffsetAlongPath", "float", "40");
	ASSERT_NE(text, original) << "the attributes were found in the file";

	CMapWorld* loaded = MapWorldFileTest::LoadWorld(text, true, "cables.zmap");
	ASSERT_NE(loaded, nullptr);
	CMapCable* back = FindPersistCable(loaded, "wire");
	ASSERT_NE(back, nullptr);
	// 100000 sides stop at 64, while spacing 0 and radius -5 rise to 0.01. Orientation 9 falls
	// back to 0, not to the nearer 1. Texture scale 0 becomes 1/256 = 0.00390625, and offset 40
	// stops at 1.
	EXPECT_EQ(back->GetNumSides(), 64);
	EXPECT_EQ(back->GetTessellationSpacing(), 0.01f);
	EXPECT_EQ(back->GetRadius(), 0.01f);
	EXPECT_EQ(back->GetTextureOrientation(), 0);
	EXPECT_EQ(back->GetTextureScale(), 0.00390625f);
	EXPECT_EQ(back->GetTextureOffsetAlongPath(), 1.0f);
	loaded->DestroyElementTree();
}
