// Node settings that equal their element attribute type's zero (an angle of 0, a switch off, an alpha of 0) while the
// node's own default is something else: they are written with the map and load back as themselves, not as the
// default a new node starts with.
#include "dravikpolymeshtestsupport.h"
#include "maptestfixture.h"
#include "mapworldfiletestsupport.h"

#include <dmserializers/dmserializers.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/maptestnode.h>
#include <mapdoclib/nodes/mapworld.h>
#include <toolattributes/concretetoolattrs.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
struct ZeroSettingCase_t
{
	const char* m_pszLine; // the line the keyvalues2 file must hold for it
	void (*m_pfnSetZero)(CMapMesh* mesh);
	float (*m_pfnGet)(const CMapMesh* mesh);
};

const ZeroSettingCase_t s_ZeroSettingCases[] = {
	{"\"smoothingAngle\" \"float\" \"0\"", [](CMapMesh* m) { m->SetSmoothingAngle(0.0f); },
		[](const CMapMesh* m) { return m->GetSmoothingAngle(); }},
	{"\"bakelighting\" \"bool\" \"0\"", [](CMapMesh* m) { m->SetBakeLighting(false); },
		[](const CMapMesh* m) { return m->GetBakeLighting() ? 1.0f : 0.0f; }},
	{"\"renderToCubemaps\" \"bool\" \"0\"", [](CMapMesh* m) { m->SetRenderToCubemaps(false); },
		[](const CMapMesh* m) { return m->GetRenderToCubemaps() ? 1.0f : 0.0f; }},
	{"\"emissiveLightingEnabled\" \"bool\" \"0\"", [](CMapMesh* m) { m->SetEmissiveLightingEnabled(false); },
		[](const CMapMesh* m) { return m->GetEmissiveLightingEnabled() ? 1.0f : 0.0f; }},
	{"\"emissiveLightingBoost\" \"float\" \"0\"", [](CMapMesh* m) { m->SetEmissiveLightingBoost(0.0f); },
		[](const CMapMesh* m) { return m->GetEmissiveLightingBoost(); }},
	{"\"renderAmt\" \"int\" \"0\"", [](CMapMesh* m) { m->SetRenderAmount(0); },
		[](const CMapMesh* m) { return float(m->GetRenderAmount()); }},
};
} // namespace

class MapNodeZeroSettingPersistTest : public MapWorldTest
{
protected:
	void SetUp() override
	{
		MapWorldTest::SetUp();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
	}

	// A box mesh node: a mesh with edge flags, so the stored smoothing angle is the one the mesh uses on load.
	CMapMesh* AddBox(const char* name)
	{
		auto* node = static_cast<CMapMesh*>(Add(m_pWorld, name, "CMapMesh"));
		DravikMeshTest::Box(node->GetMesh(), Vector(-1, -1, -1), Vector(1, 1, 1));
		return node;
	}
};

TEST_F(MapNodeZeroSettingPersistTest, ZeroValuesOffTheNodeDefaultLoadBackFromTextAndBinary)
{
	const int count = int(sizeof(s_ZeroSettingCases) / sizeof(s_ZeroSettingCases[0]));
	CMapMesh* fresh = AddBox("fresh");
	std::vector<CMapMesh*> zeroed;
	for (int i = 0; i < count; ++i)
	{
		const ZeroSettingCase_t& c = s_ZeroSettingCases[i];
		ASSERT_NE(c.m_pfnGet(fresh), 0.0f) << c.m_pszLine << ": the case needs a node default other than zero";
		CMapMesh* node = AddBox(("zeroed" + std::to_string(i)).c_str());
		c.m_pfnSetZero(node);
		ASSERT_EQ(c.m_pfnGet(node), 0.0f) << c.m_pszLine;
		zeroed.push_back(node);
	}

	for (const char* encoding : {"keyvalues2", "binary"})
	{
		SCOPED_TRACE(encoding);
		const bool text = strcmp(encoding, "binary") != 0;
		const std::string saved = MapWorldFileTest::SaveWorld(m_pWorld, encoding);
		CMapWorld* loaded = MapWorldFileTest::LoadWorld(saved, text, "zeroes.zmap");
		ASSERT_NE(loaded, nullptr);
		for (int i = 0; i < count; ++i)
		{
			const ZeroSettingCase_t& c = s_ZeroSettingCases[i];
			SCOPED_TRACE(c.m_pszLine);
			if (text)
			{
				EXPECT_NE(saved.find(c.m_pszLine), std::string::npos);
			}
			auto* back = dynamic_cast<CMapMesh*>(loaded->FindNodeByName(("zeroed" + std::to_string(i)).c_str()));
			ASSERT_NE(back, nullptr);
			EXPECT_EQ(c.m_pfnGet(back), 0.0f);
			// Saving leaves the node its own value.
			EXPECT_EQ(c.m_pfnGet(zeroed[i]), 0.0f);
		}
		// The untouched node still loads with its defaults.
		auto* freshBack = dynamic_cast<CMapMesh*>(loaded->FindNodeByName("fresh"));
		ASSERT_NE(freshBack, nullptr);
		for (const ZeroSettingCase_t& c : s_ZeroSettingCases)
			EXPECT_EQ(c.m_pfnGet(freshBack), c.m_pfnGet(fresh)) << c.m_pszLine;
		loaded->DestroyElementTree();
	}
}

TEST_F(MapNodeZeroSettingPersistTest, AReloadedNodeSavesItsZeroAgain)
{
	CMapMesh* node = AddBox("zeroed");
	node->SetSmoothingAngle(0.0f);
	node->SetBakeLighting(false);
	const std::string first = MapWorldFileTest::SaveWorld(m_pWorld, "keyvalues2");

	// The loaded node's setting came from the file, not from a store on the node: its next save still writes it.
	CMapWorld* loaded = MapWorldFileTest::LoadWorld(first, true, "zeroes.zmap");
	ASSERT_NE(loaded, nullptr);
	const std::string second = MapWorldFileTest::SaveWorld(loaded, "keyvalues2");
	EXPECT_NE(second.find("\"smoothingAngle\" \"float\" \"0\""), std::string::npos);
	EXPECT_NE(second.find("\"bakelighting\" \"bool\" \"0\""), std::string::npos);
	CMapWorld* again = MapWorldFileTest::LoadWorld(second, true, "zeroes2.zmap");
	ASSERT_NE(again, nullptr);
	auto* back = dynamic_cast<CMapMesh*>(again->FindNodeByName("zeroed"));
	ASSERT_NE(back, nullptr);
	EXPECT_EQ(back->GetSmoothingAngle(), 0.0f);
	EXPECT_FALSE(back->GetBakeLighting());
	again->DestroyElementTree();
	loaded->DestroyElementTree();
}

TEST_F(MapNodeZeroSettingPersistTest, ZeroesInsideEmbeddedRecordsAndRecordListsLoadBack)
{
	auto* node = static_cast<CMapTestNode*>(Add(m_pWorld, "records", "CMapTestNode"));
	ASSERT_NE(node->m_EmbeddedStruct.m_Int, 0) << "the record needs a default other than zero";
	ASSERT_NE(node->m_EmbeddedStruct.m_Float, 0.0f);
	node->m_EmbeddedStruct.m_Int = 0;
	node->m_EmbeddedStruct.m_Float = 0.0f;
	// A new list entry starts at the record's defaults: the zero must come from the file.
	node->m_StructArray.AddToTail();
	node->m_StructArray[0].m_Int = 0;
	node->m_StructArray.AddToTail();
	node->m_StructArray[1].m_Int = 3;

	for (const char* encoding : {"keyvalues2", "binary"})
	{
		SCOPED_TRACE(encoding);
		const std::string saved = MapWorldFileTest::SaveWorld(m_pWorld, encoding);
		CMapWorld* loaded = MapWorldFileTest::LoadWorld(saved, strcmp(encoding, "binary") != 0, "records.zmap");
		ASSERT_NE(loaded, nullptr);
		auto* back = dynamic_cast<CMapTestNode*>(loaded->FindNodeByName("records"));
		ASSERT_NE(back, nullptr);
		EXPECT_EQ(back->m_EmbeddedStruct.m_Int, 0);
		EXPECT_EQ(back->m_EmbeddedStruct.m_Float, 0.0f);
		ASSERT_EQ(back->m_StructArray.Count(), 2);
		EXPECT_EQ(back->m_StructArray[0].m_Int, 0);
		EXPECT_EQ(back->m_StructArray[1].m_Int, 3);
		loaded->DestroyElementTree();
	}
}

TEST_F(MapNodeZeroSettingPersistTest, ARandomSeedOfZeroIsWrittenAndLoadsBack)
{
	// The seed counts as at its default whatever it is, yet a loaded node without a stored seed draws a new one.
	CMapNode* node = Add(m_pWorld, "seeded");
	node->SetRandomSeed(0);
	for (const char* encoding : {"keyvalues2", "binary"})
	{
		SCOPED_TRACE(encoding);
		const bool text = strcmp(encoding, "binary") != 0;
		const std::string saved = MapWorldFileTest::SaveWorld(m_pWorld, encoding);
		if (text)
		{
			EXPECT_NE(saved.find("\"randomSeed\" \"int\" \"0\""), std::string::npos);
		}
		CMapWorld* loaded = MapWorldFileTest::LoadWorld(saved, text, "seeds.zmap");
		ASSERT_NE(loaded, nullptr);
		CMapNode* back = loaded->FindNodeByName("seeded");
		ASSERT_NE(back, nullptr);
		EXPECT_EQ(back->GetRandomSeed(), 0);
		loaded->DestroyElementTree();
	}
}

// A default that the owner works out is asked of every node: one node of a save at its default leaves the next node,
// holding the same value off its own default, to write it.
TEST_F(MapNodeZeroSettingPersistTest, ADefaultWorkedOutPerNodeIsAskedOfEveryNode)
{
	auto* atDefault = static_cast<CMapTestNode*>(Add(m_pWorld, "atDefault", "CMapTestNode"));
	auto* offDefault = static_cast<CMapTestNode*>(Add(m_pWorld, "offDefault", "CMapTestNode"));
	CUtlVector<IBaseToolAttr*> table;
	atDefault->GetAttributeTable(&table);
	CConcreteToolAttrGetSet<Color, CMapTestNode>* tint = nullptr;
	for (IBaseToolAttr* attribute : table)
	{
		if (std::strcmp(attribute->GetName(), "tintColor") == 0)
			tint = dynamic_cast<CConcreteToolAttrGetSet<Color, CMapTestNode>*>(attribute);
	}
	ASSERT_NE(tint, nullptr);
	// Both hold the colour attribute's zero; only the node named "atDefault" has it as its default.
	const Color zero(0, 0, 0, 0);
	atDefault->SetRenderColor(zero);
	offDefault->SetRenderColor(zero);
	tint->m_pfnIsValueDefault = [](CMapTestNode* node, bool* known) {
		if (known)
			*known = true;
		return std::strcmp(node->GetName(), "atDefault") == 0;
	};
	const std::string saved = MapWorldFileTest::SaveWorld(m_pWorld, "keyvalues2");
	tint->m_pfnIsValueDefault = nullptr;

	CMapWorld* loaded = MapWorldFileTest::LoadWorld(saved, true, "tints.zmap");
	ASSERT_NE(loaded, nullptr);
	auto* backAt = dynamic_cast<CMapTestNode*>(loaded->FindNodeByName("atDefault"));
	auto* backOff = dynamic_cast<CMapTestNode*>(loaded->FindNodeByName("offDefault"));
	ASSERT_NE(backAt, nullptr);
	ASSERT_NE(backOff, nullptr);
	// The node at its default wrote nothing and loads as a new node; the other wrote its zero.
	EXPECT_EQ(backAt->m_TintColor, Color(255, 255, 255, 255));
	EXPECT_EQ(backOff->m_TintColor, zero);
	loaded->DestroyElementTree();
}
