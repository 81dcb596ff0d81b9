// Bake nodes through the map file: a hand-written keyvalues2 map holding them loads with their settings, saves as a
// stored file byte for byte, and the saved map loads and saves again to the same bytes. The stored file is the hand-
// written one as the save lays it out; its element ids count breadth first from the root. Each node class checks what
// it keeps in one entry of the table below, so other bake nodes join the fixture with a row and a check.
#include "mapdoctestsupport.h"

#include <mapdoclib/bake/calderaudiodata.h>
#include <mapdoclib/bake/calderaudioimportedprobe.h>
#include <mapdoclib/bake/calderaudioimportedprobebox.h>
#include <mapdoclib/bake/calderaudioprobenode.h>
#include <mapdoclib/bake/calderaudioprobevolumes.h>
#include <mapdoclib/bake/mapnavdata.h>
#include <mapdoclib/bake/mapnavlink.h>
#include <mapdoclib/document/buildnumber.h>
#include <navlib/navmeshholder.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <testsupport/filebytes.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace
{
std::string BakeMapVector(const Vector& v)
{
	char text[96];
	std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
	return text;
}

// What a loaded node of the fixture holds.
void CheckImportedProbeBox(CMapNode* node)
{
	auto* box = static_cast<CCalderAudioImportedProbeBoxNode*>(node);
	EXPECT_EQ(box->GetSelectedProbeType(), CALDERAUDIO_PROBE_OCCLUSION);
	EXPECT_EQ(box->GetProbeIndexSource(), 1);
	EXPECT_TRUE(box->GetRenderProbeRadius());
	EXPECT_FALSE(box->GetRenderClusteredProbesOnly());
	EXPECT_TRUE(box->IsTransformLocked());
	EXPECT_EQ(BakeMapVector(box->GetOrigin()), "0 0 64");
}

void CheckImportedProbe(CMapNode* node)
{
	auto* probe = static_cast<CCalderAudioImportedProbeNode*>(node);
	// The box's switches reach its probes as it loads.
	EXPECT_EQ(probe->GetDisplayedProbeType(), CALDERAUDIO_PROBE_OCCLUSION);
	EXPECT_TRUE(probe->GetRenderProbeRadius());
	// The baked values are the provider's to fill: the stored ones are not taken back, the probe keeps its
	// construction values.
	EXPECT_EQ(probe->m_nProbeType, CALDERAUDIO_PROBE_REVERB);
	EXPECT_EQ(probe->m_nProbeIndex, -1);
	EXPECT_EQ(probe->m_flProbeRadius, 3.0f);
	EXPECT_EQ(probe->m_flOcclusionValue, 0.0f);
	EXPECT_EQ(probe->m_reverbTimes.m_flValueLowBand, 0.0f);
	EXPECT_STREQ(probe->m_materialsValues.m_sValue0.Get(), "");
	EXPECT_FALSE(probe->IsSource());
	EXPECT_TRUE(probe->IsTransformLocked());
	// The direction fields are writable arrays and come back.
	if (std::strcmp(probe->GetName(), "probe_a") == 0)
	{
		ASSERT_EQ(probe->m_vDimensionsOutsideField.Count(), 2);
		EXPECT_EQ(probe->m_vDimensionsOutsideField[0], 0.5f);
		EXPECT_EQ(probe->m_vDimensionsOutsideField[1], -0.25f);
		EXPECT_EQ(BakeMapVector(probe->GetOrigin()), "-32 0 16");
	}
	else
		EXPECT_EQ(probe->m_vDimensionsOutsideField.Count(), 0);
}

void CheckGenerationVolume(CMapNode* node)
{
	auto* volume = static_cast<CCalderAudioProbeGenerationVolume*>(node);
	EXPECT_EQ(BakeMapVector(volume->GetSize()), "128 128 64");
	EXPECT_EQ(volume->GetSpacing(), 2.0f);
	EXPECT_EQ(volume->GetHeight(), 1.5f);
	EXPECT_TRUE(volume->GetUseForReverb());
	EXPECT_FALSE(volume->GetUseForPathing());
	EXPECT_TRUE(volume->GetUseForCustomBake());
	EXPECT_TRUE(volume->GetFilterUsingExclusionVolumes());
	EXPECT_TRUE(volume->GetFilterUsingNavMesh());
}

void CheckProbe(CMapNode* node)
{
	auto* probe = static_cast<CCalderAudioProbeNode*>(node);
	EXPECT_EQ(probe->GetRadius(), std::strcmp(probe->GetName(), "probe_1") == 0 ? 40.0f : 32.0f);
}

void CheckExclusionVolume(CMapNode* node)
{
	EXPECT_EQ(BakeMapVector(static_cast<CCalderAudioProbeExclusionVolume*>(node)->GetSize()), "32 32 16");
}

void CheckAcousticData(CMapNode* node)
{
	auto* data = static_cast<CCalderAudioData*>(node);
	EXPECT_EQ(data->GetVertices().Count(), 0);
	EXPECT_EQ(data->GetMaterialShading(), CALDERAUDIO_MATERIAL_SAME);
}

void CheckNavData(CMapNode* node)
{
	auto* nav = static_cast<CMapNavData*>(node);
	// The settings came from the transient element, which is gone.
	EXPECT_EQ(nav->GetNavDataElement(), DMELEMENT_HANDLE_INVALID);
	const CNavGenParams& s = nav->GetSettings();
	EXPECT_FALSE(s.m_bUseProjectDefaults);
	EXPECT_EQ(s.m_flTileSize, 64.0f);
	EXPECT_EQ(s.m_flCellSize, 1.5f);
	EXPECT_EQ(s.m_flCellHeight, 1.0f);
	EXPECT_EQ(s.m_nRegionMinSize, 6);
	EXPECT_EQ(s.m_nRegionMergeSize, 16);
	EXPECT_EQ(s.m_flDetailSampleDist, 96.0f);
	EXPECT_EQ(s.m_flDetailSampleMaxError, 1.5f);
	EXPECT_EQ(s.m_nEdgeMaxLen, 900);
	EXPECT_EQ(s.m_flEdgeMaxError, 40.0f);
	EXPECT_EQ(s.m_nVertsPerPoly, 6);
	EXPECT_EQ(s.m_flSmallAreaOnEdgeRemovalSize, 8.0f);
	ASSERT_EQ(s.m_Hulls.Count(), 3);
	struct Hull_t
	{
		bool m_bEnabled;
		float m_flRadius, m_flHeight;
		bool m_bShort;
		float m_flShort;
		bool m_bCrawl;
		float m_flCrawl, m_flClimb;
		int m_nSlope;
		float m_flDown, m_flHoriz, m_flUp;
		int m_nErosion;
	};
	const Hull_t hulls[3] = {{true, 15, 71, false, 35.5f, false, 17.5f, 17.5f, 50, 240, 64, 0, -1},
		{true, 24, 80, true, 40, false, 20, 18, 45, 200, 72, 32, 2}, {false, 40, 100, false, 50, true, 30, 24, 40, 300, 96, 64, 4}};
	for (int i = 0; i < 3; ++i)
	{
		const NavGenHull_t& h = s.m_Hulls[i];
		const Hull_t& e = hulls[i];
		SCOPED_TRACE(i);
		EXPECT_EQ(h.m_bEnabled, e.m_bEnabled);
		EXPECT_EQ(h.m_flRadius, e.m_flRadius);
		EXPECT_EQ(h.m_flHeight, e.m_flHeight);
		EXPECT_EQ(h.m_bShortHeightEnabled, e.m_bShort);
		EXPECT_EQ(h.m_flShortHeight, e.m_flShort);
		EXPECT_EQ(h.m_bCrawlEnabled, e.m_bCrawl);
		EXPECT_EQ(h.m_flCrawlHeight, e.m_flCrawl);
		EXPECT_EQ(h.m_flMaxClimb, e.m_flClimb);
		EXPECT_EQ(h.m_nMaxSlope, e.m_nSlope);
		EXPECT_EQ(h.m_flMaxJumpDownDist, e.m_flDown);
		EXPECT_EQ(h.m_flMaxJumpHorizDistBase, e.m_flHoriz);
		EXPECT_EQ(h.m_flMaxJumpUpDist, e.m_flUp);
		EXPECT_EQ(h.m_nBorderErosion, e.m_nErosion);
	}
	EXPECT_EQ(GetAreaCount(nav->GetNavData()), 0);
}

// The keys the link exports, as the entity lump's text.
const char* const kNavLinkKeys = R"("entity"
{
	"classname"		"info_nav_link"
	"width"		"96.000000"
	"locatoroffset"		"0.000000 128.000000 32.000000"
	"locatorangles"		"0.000000 180.000000 0.000000"
	"nav_link_movement"		"jump"
	"nav_link_movement_reverse"		"drop"
}
)";

void CheckNavLink(CMapNode* node)
{
	auto* link = static_cast<CMapNavLink*>(node);
	EXPECT_EQ(link->GetWidth(), 96.0f);
	EXPECT_EQ(link->GetLocatorOffset(), Vector(0, 128, 32));
	EXPECT_EQ(link->GetLocatorAngles(), QAngle(0, 180, 0));
	EXPECT_STREQ(link->GetMovementForward(), "jump");
	EXPECT_STREQ(link->GetMovementReverse(), "drop");
	EXPECT_STREQ(link->GetPreviewForward(), "");
	EXPECT_EQ(BakeMapVector(link->GetOrigin()), "64 64 0");
	// The stored locators are found again by side: none is added.
	EXPECT_EQ(link->GetChildCount(), 2);
	ASSERT_NE(link->FindStartLocator(), nullptr);
	ASSERT_NE(link->FindEndLocator(), nullptr);
	EXPECT_STREQ(link->FindStartLocator()->GetName(), "navlink_start");
	EXPECT_STREQ(link->FindEndLocator()->GetName(), "navlink_end");
	KeyValues* block = new KeyValues("entity");
	EXPECT_TRUE(link->WriteKeyValues(block));
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	block->RecursiveSaveToFile(text, 0);
	block->deleteThis();
	EXPECT_EQ(std::string(static_cast<const char*>(text.Base()), text.TellMaxPut()), kNavLinkKeys);
}

void CheckNavLinkLocator(CMapNode* node)
{
	auto* locator = static_cast<CMapNavLinkLocator*>(node);
	const bool end = std::strcmp(locator->GetName(), "navlink_end") == 0;
	EXPECT_EQ(locator->GetSide(), end ? NAVLINK_LOCATOR_END : NAVLINK_LOCATOR_START);
	EXPECT_EQ(BakeMapVector(locator->GetOrigin()), end ? "64 192 32" : "64 64 0");
}

struct BakeMapNode_t
{
	const char* m_pName;
	const char* m_pClass;
	// Null: the world.
	const char* m_pParent;
	void (*m_pfnCheck)(CMapNode* node);
};

const BakeMapNode_t s_BakeMapNodes[] = {
	{"probebox", "CCalderAudioImportedProbeBoxNode", nullptr, &CheckImportedProbeBox},
	{"probe_a", "CCalderAudioImportedProbeNode", "probebox", &CheckImportedProbe},
	{"probe_b", "CCalderAudioImportedProbeNode", "probebox", &CheckImportedProbe},
	{"generation", "CCalderAudioProbeGenerationVolume", nullptr, &CheckGenerationVolume},
	{"probe_1", "CCalderAudioProbeNode", "generation", &CheckProbe},
	{"probe_2", "CCalderAudioProbeNode", "generation", &CheckProbe},
	{"exclusion", "CCalderAudioProbeExclusionVolume", nullptr, &CheckExclusionVolume},
	{"acoustics", "CCalderAudioData", nullptr, &CheckAcousticData},
	{"navdata", "CMapNavData", nullptr, &CheckNavData},
	{"navlink", "CMapNavLink", nullptr, &CheckNavLink},
	{"navlink_start", "CMapNavLinkLocator", "navlink", &CheckNavLinkLocator},
	{"navlink_end", "CMapNavLinkLocator", "navlink", &CheckNavLinkLocator},
};
} // namespace

class BakeMapFileTest : public MapDocTest
{
protected:
	static void BakeMapCountIds(CMapRootElement* root, void*) { AssignCountingIds(root); }

	// The document's map saved as keyvalues2, with the build's own number put back to the "@BUILD@" mark the stored
	// file holds.
	std::string SaveText(CMapDoc* doc, const char* name)
	{
		const std::string path = MapPath(name);
		doc->SetPreSaveHook(&BakeMapCountIds, nullptr);
		EXPECT_EQ(GetMapFileManager().SaveMapFile(doc, 1, path.c_str(), false), MAP_FILE_SAVE_OK);
		doc->SetPreSaveHook(nullptr, nullptr);
		std::string text = testsupport::ReadFileBytes(path);
		const std::string number = "\"editorbuild\" \"int\" \"" + std::to_string(GetBuildNumber()) + "\"";
		const size_t at = text.find(number);
		if (at != std::string::npos)
			text.replace(at, number.size(), "\"editorbuild\" \"int\" \"@BUILD@\"");
		return text;
	}
	static void CheckNodes(CMapDoc* doc)
	{
		for (const BakeMapNode_t& row : s_BakeMapNodes)
		{
			SCOPED_TRACE(row.m_pName);
			CMapNode* node = doc->GetWorld()->FindNodeByName(row.m_pName);
			ASSERT_NE(node, nullptr);
			EXPECT_STREQ(node->GetMapClassName(), row.m_pClass);
			ASSERT_NE(node->GetParent(), nullptr);
			if (row.m_pParent)
				EXPECT_STREQ(node->GetParent()->GetName(), row.m_pParent);
			else
				EXPECT_EQ(node->GetParent(), doc->GetWorld());
			row.m_pfnCheck(node);
		}
	}
};

TEST_F(BakeMapFileTest, TheBakeNodesLoadSaveAsTheStoredFileAndReloadToTheSameBytes)
{
	const std::string input = WriteFile("bakenodes.zmap",
		testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/data/bake/bakenodes.zmap.kv2", "(missing)"));
	std::string saved;
	{
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.LoadMap(input.c_str()));
		CheckNodes(&doc);
		saved = SaveText(&doc, "bakenodes_saved.zmap");
		// The navigation settings went into the file as a "navData" element, which the save destroyed again.
		EXPECT_NE(saved.find("\"navData\" \"CDmeNavData\""), std::string::npos);
		auto* nav = static_cast<CMapNavData*>(doc.GetWorld()->FindNodeByName("navdata"));
		ASSERT_NE(nav, nullptr);
		EXPECT_EQ(nav->GetNavDataElement(), DMELEMENT_HANDLE_INVALID);
	}
	GetMapFileManager().RemoveAllOpenFiles();
	// BAKE_MAP_DUMP names a file to write the new text to when the form changes (then check it by hand).
	if (const char* dump = std::getenv("BAKE_MAP_DUMP"))
		std::ofstream(dump, std::ios::binary) << saved;
	EXPECT_EQ(saved, testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/data/bake/bakenodes_saved.zmap.kv2", "(missing)"));

	{
		CMapDoc doc(nullptr, 3, 0);
		ASSERT_TRUE(doc.LoadMap(MapPath("bakenodes_saved.zmap").c_str()));
		CheckNodes(&doc);
		EXPECT_EQ(SaveText(&doc, "bakenodes_again.zmap"), saved);
	}
}

TEST_F(BakeMapFileTest, AFileCannotUnlockTheBakedNodes)
{
	// The fixture with every lock switch turned off: the imported probe box and its probes stay locked, so the map
	// saves as the stored file all the same.
	std::string text = testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/data/bake/bakenodes.zmap.kv2", "(missing)");
	const std::string locked = "\"transformLocked\" \"bool\" \"1\"";
	int unlocked = 0;
	for (size_t at = text.find(locked); at != std::string::npos; at = text.find(locked, at))
	{
		text.replace(at, locked.size(), "\"transformLocked\" \"bool\" \"0\"");
		++unlocked;
	}
	ASSERT_EQ(unlocked, 3);
	const std::string input = WriteFile("unlocked.zmap", text);
	CMapDoc doc(nullptr, 3, 0);
	ASSERT_TRUE(doc.LoadMap(input.c_str()));
	for (const char* name : {"probebox", "probe_a", "probe_b"})
	{
		CMapNode* node = doc.GetWorld()->FindNodeByName(name);
		ASSERT_NE(node, nullptr) << name;
		EXPECT_TRUE(node->IsTransformLocked()) << name;
	}
	EXPECT_EQ(SaveText(&doc, "unlocked_saved.zmap"),
		testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/data/bake/bakenodes_saved.zmap.kv2", "(missing)"));
}

TEST_F(BakeMapFileTest, ANavLinksPreviewUnitsStayOutOfTheFile)
{
	// The preview units are chosen for the editor's preview only: a link that has them saves as one that has none.
	const std::string input = WriteFile("bakenodes.zmap",
		testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/data/bake/bakenodes.zmap.kv2", "(missing)"));
	CMapDoc doc(nullptr, 3, 0);
	ASSERT_TRUE(doc.LoadMap(input.c_str()));
	auto* link = static_cast<CMapNavLink*>(doc.GetWorld()->FindNodeByName("navlink"));
	ASSERT_NE(link, nullptr);
	for (const char* name : {"nav_link_preview", "nav_link_preview_reverse"})
	{
		IBaseToolAttr* attribute = link->FindToolAttribute(name);
		ASSERT_NE(attribute, nullptr) << name;
		ASSERT_NE(attribute->AsValue(), nullptr) << name;
		EXPECT_TRUE(attribute->AsValue()->SetValueFromString(link->GetToolAttrTableInstance(), "npc_scout", 0)) << name;
	}
	ASSERT_STREQ(link->GetPreviewForward(), "npc_scout");
	ASSERT_STREQ(link->GetPreviewReverse(), "npc_scout");
	const std::string saved = SaveText(&doc, "preview_saved.zmap");
	EXPECT_EQ(saved.find("npc_scout"), std::string::npos);
	EXPECT_EQ(saved, testsupport::ReadFileBytes(QUARN_TEST_SOURCE_DIR "/data/bake/bakenodes_saved.zmap.kv2", "(missing)"));
}
