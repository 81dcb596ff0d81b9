// The old world's sky name and the env_sky block it adds to the map text.
#include "zmftozmaptestsupport.h"

namespace
{
struct ZmfSkyCase_t
{
	const char* m_pName;
	bool m_bHdr, m_bPlain;
	const char* m_pSkyName;
	const char* m_pReferenced; // null: none
};

// With both files present the _hdr name wins. The referenced material is the "rt" .zmt that was
// found, while the sky name drops "rt" and ends in .zmat.
const ZmfSkyCase_t kZmfSkyCases[] = {
	{"both", true, true, "materials/skybox/sky_day01_hdr.zmat", "materials/skybox/sky_day01_hdrrt.zmt"},
	{"plain only", false, true, "materials/skybox/sky_day01.zmat", "materials/skybox/sky_day01rt.zmt"},
	{"none", false, false, "", nullptr},
};

// Owns the tree; the world block is a child of it and is freed with it.
struct ZmfSkyTree_t
{
	ZmfSkyTree_t() : m_pTree(new KeyValues("map")), m_pWorld(m_pTree->AddKey("world"))
	{
		m_pWorld->SetString("classname", "worldspawn");
		// Mixed case on purpose: the expected paths are in lower case, while the world's own key
		// must stay as written.
		m_pWorld->SetString("skyname", "Sky_Day01");
	}
	~ZmfSkyTree_t() { m_pTree->deleteThis(); }
	// Gives the world block itself while nothing has been added after it.
	KeyValues* LastBlock() const
	{
		KeyValues* last = m_pTree->GetFirstSubKey();
		while (last && last->GetNextKey())
			last = last->GetNextKey();
		return last;
	}
	KeyValues* m_pTree;
	KeyValues* m_pWorld;
};
} // namespace

TEST_F(ZmfConverterTest, WorldSkyNameBecomesAnEnvSkyBlock)
{
	for (const ZmfSkyCase_t& c : kZmfSkyCases)
	{
		SCOPED_TRACE(c.m_pName);
		// Without this the "plain only" row would still find the _hdr file written for "both".
		std::filesystem::remove_all(m_OldGame + "/materials");
		if (c.m_bHdr)
			WriteOldGameFile("materials/skybox/sky_day01_hdrrt.zmt", "\"Sky\"\n{\n}\n");
		if (c.m_bPlain)
			WriteOldGameFile("materials/skybox/sky_day01rt.zmt", "\"Sky\"\n{\n}\n");
		CZMFtoZMAP converter;
		ZmfSkyTree_t map;
		converter.m_pMapTree = map.m_pTree;
		converter.ConvertWorld(map.m_pWorld, false, false);
		KeyValues* sky = map.LastBlock();
		ASSERT_NE(sky, map.m_pWorld);
		EXPECT_STREQ(sky->GetName(), "entity");
		EXPECT_STREQ(sky->GetString("classname"), "env_sky");
		EXPECT_STREQ(sky->GetString("targetname"), "default_sky");
		// The default tells a missing key from the empty name that the "none" row expects.
		EXPECT_STREQ(sky->GetString("skyname", "<none>"), c.m_pSkyName);
		// The world keeps its own sky name.
		EXPECT_STREQ(map.m_pWorld->GetString("skyname"), "Sky_Day01");
		ASSERT_EQ(converter.m_ReferencedMaterials.Count(), c.m_pReferenced ? 1 : 0);
		if (c.m_pReferenced)
		{
			EXPECT_STREQ(converter.m_ReferencedMaterials[0].Get(), c.m_pReferenced);
		}
		// This searches all the text Logged() returns, so the row that warns comes after those
		// that must not.
		const bool warned = Logged().find("CZMFtoZMAP::ConvertWorld: can't find \"materials/skybox/sky_day01_hdrrt.zmt\" "
										  "or \"materials/skybox/sky_day01rt.zmt\" in path \"") != std::string::npos;
		EXPECT_EQ(warned, c.m_pReferenced == nullptr);
		// The map is declared after the converter and so destroyed first; the converter must not
		// keep a pointer to the freed tree.
		converter.m_pMapTree = nullptr;
	}
}

TEST_F(ZmfConverterTest, OnlyTopAndSkyboxMapsGetTheSky)
{
	WriteOldGameFile("materials/skybox/sky_day01rt.zmt", "\"Sky\"\n{\n}\n");
	struct Case_t
	{
		bool m_bReferenced, m_bSkybox, m_bSkyName, m_bAdded;
	};
	// In row order: a top map, a referenced skybox map, another referenced map, and a top map
	// without a sky name.
	const Case_t cases[] = {
		{false, false, true, true},
		{true, true, true, true},
		{true, false, true, false},
		{false, false, false, false},
	};
	for (const Case_t& c : cases)
	{
		// The flags as digits, so the third row reads "101".
		SCOPED_TRACE(std::to_string(c.m_bReferenced) + std::to_string(c.m_bSkybox) + std::to_string(c.m_bSkyName));
		CZMFtoZMAP converter;
		ZmfSkyTree_t map;
		if (!c.m_bSkyName)
			map.m_pWorld->FindAndDeleteSubKey("skyname");
		converter.m_pMapTree = map.m_pTree;
		converter.ConvertWorld(map.m_pWorld, c.m_bReferenced, c.m_bSkybox);
		EXPECT_EQ(map.LastBlock() != map.m_pWorld, c.m_bAdded);
		converter.m_pMapTree = nullptr;
	}
}
