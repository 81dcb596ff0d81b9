// The post-processing conversion: color_correction entities and the master tonemap controller gathered into one
// post_processing_volume and one ".zpost" file per map, and the RAW lookup files they read.
#include "../colorcorrectionentity.h"
#include "entitytestsupport.h"
#include "zmftozmaptestsupport.h"

#include <keyvalues3/kv3file.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/entities/mapentity.h>
#include <mapdoclib/meshes/mapmesh.h>
#include <mapdoclib/nodes/mapworld.h>
#include <testsupport/filebytes.h>
#include <zmftozmap/colorcorrectionlayers.h>
#include <zmftozmap/postprocessdata.h>

namespace
{
// A RAW lookup file of the given length: bytes i % 251, with the first three set to 255, 0, 128.
std::string PostProcessRawBytes(size_t length)
{
	std::string bytes(length, '\0');
	// The period 251 shares no factor with the 3 bytes of a colour entry, so neighbouring entries
	// hold different bytes and a shifted read shows up in the values.
	for (size_t i = 0; i < length; ++i)
		bytes[i] = char(i % 251);
	// Lengths under 3 keep the plain pattern, since there is no whole first entry to overwrite.
	// The three fixed bytes give the range ends and a middle value: 255 reads as 1.0, 0 as 0.0 and
	// 128 as 128/255.
	if (length >= 3)
	{
		bytes[0] = char(255);
		bytes[1] = char(0);
		bytes[2] = char(128);
	}
	return bytes;
}

// Gives each test a converter bound to a document called gallery.zmap, the name from which the
// output folder and file name are built. The fixture owns the entity blocks, while the converter
// only holds pointers to them between HandleColorCorrectionEntity and WritePostProcessingFile, so
// the blocks have to outlive it.
class PostProcessFileTest : public ZmfConverterTest
{
protected:
	void SetUp() override
	{
		ZmfConverterTest::SetUp();
		m_pConverter = std::make_unique<CZMFtoZMAP>();
		m_pConverter->m_pDoc = NewDocument("gallery.zmap");
	}
	void TearDown() override
	{
		// The converter goes first, because it may still point at blocks that the loop below
		// frees.
		m_pConverter.reset();
		for (KeyValues* block : m_Blocks)
			block->deleteThis();
		m_Blocks.clear();
		ZmfConverterTest::TearDown();
	}
	// The returned block stays owned by the fixture and is freed in TearDown, so a test may
	// replace m_pConverter halfway and must not delete the block itself.
	KeyValues* Block(const std::string& body)
	{
		m_Blocks.push_back(ZmfEntityBlock(body));
		return m_Blocks.back();
	}
	// Null means either that no volume was made or that the node is not a CMapEntity.
	CMapEntity* Volume() const { return dynamic_cast<CMapEntity*>(m_pConverter->m_pPostProcessVolume); }
	// A null entity also reads as "<absent>", so a test that expects an absent key has to check
	// the volume itself first, or the check would pass without one.
	static std::string Key(CMapEntity* entity, const char* key)
	{
		const char* value = entity ? entity->GetKeyValue(key) : nullptr;
		return value ? value : "<absent>";
	}
	// Holds only for documents named gallery.zmap; a test with another map name has to build its
	// own path.
	std::string WrittenFile() const { return NewContentPath("lighting/postprocessing/gallery/gallery.zpost"); }
	// The layers of the written file, loaded back; -1 when it does not load.
	int WrittenLayerCount(CPostProcessData& data) const
	{
		const std::string text = testsupport::ReadFileBytes(WrittenFile());
		KeyValues3 root;
		CUtlString error;
		// An empty text stands for a missing file as well as an empty one. Both give -1, which
		// keeps them apart from a file that loads with 0 layers.
		if (text.empty() || !LoadKV3(&root, &error, text.data(), int(text.size())))
			return -1;
		// The class name is checked before the data is loaded, so a table that names another
		// class, or none, is reported as -1 too.
		KeyValues3* className = root.FindMemberNoHint(KV3MemberName_t("_class"));
		if (!className || std::string(className->GetString()) != "CPostProcessData")
			return -1;
		if (!LoadPostProcessDataFromKV3(root, &data, &error))
			return -1;
		return data.m_layers.Count();
	}

	std::unique_ptr<CZMFtoZMAP> m_pConverter;
	std::vector<KeyValues*> m_Blocks;
};
} // namespace

TEST_F(PostProcessFileTest, TopMapWithNeitherEntityGetsTheDefaultExposureAndAnEmptyFile)
{
	// No entity was handed over and m_bReferencedMap was not set, so this is the top-map default:
	// a master volume at the origin with exposure 0.5 to 1.25 and no speed key.
	EXPECT_TRUE(m_pConverter->WritePostProcessingFile());
	CMapEntity* volume = Volume();
	ASSERT_NE(volume, nullptr);
	EXPECT_STREQ(volume->GetClassName(), "post_processing_volume");
	EXPECT_EQ(volume->GetParent(), m_pDoc->GetWorld());
	EXPECT_EQ(volume->GetOrigin(), Vector(0, 0, 0));
	EXPECT_EQ(Key(volume, "master"), "1");
	EXPECT_EQ(Key(volume, "minexposure"), "0.5");
	EXPECT_EQ(Key(volume, "maxexposure"), "1.25");
	EXPECT_EQ(Key(volume, "exposurespeedup"), "<absent>");
	// Its 16-unit tools cube rides under it.
	ASSERT_EQ(volume->GetChildCount(), 1);
	CMapMesh* cube = dynamic_cast<CMapMesh*>(volume->GetChild(0));
	ASSERT_NE(cube, nullptr);
	EXPECT_EQ(cube->GetMesh().GetFaceCount(), 6);
	Vector mins, maxs;
	// The bounds are brought up to date before they are read, as the size check below depends on
	// them.
	cube->UpdateBounds(0);
	cube->GetWorldBoundsMinsMaxs(mins, maxs);
	EXPECT_NEAR(maxs.x - mins.x, 16.0f, 0.01f);

	// Paths: the file below the export content, the recorded name with one backslash, the key with slashes only.
	CPostProcessData loaded;
	// 0 and not -1: the file exists and loads, it just holds no layers.
	EXPECT_EQ(WrittenLayerCount(loaded), 0);
	ASSERT_EQ(m_pConverter->m_WrittenPostProcessFiles.Count(), 1);
	EXPECT_STREQ(m_pConverter->m_WrittenPostProcessFiles[0].Get(), "lighting/postprocessing/gallery\\gallery.zpost");
	EXPECT_EQ(Key(volume, "postprocessing"), "lighting/postprocessing/gallery/gallery.zpost");
	// Writing the file also ends the life of the gathered data, so a test that wants to look at
	// the layers has to do so before this call or load the file back.
	EXPECT_EQ(m_pConverter->m_pPostProcessData, nullptr);
}

// A long map name appears twice in the file's path, which then outgrows a path buffer of the old kind: the file, the
// recorded name and the volume's key still carry the whole name.
TEST_F(PostProcessFileTest, ALongMapNameKeepsItsWholePostProcessingPath)
{
	std::string name = "gallery";
	// Each round adds 22 characters to the first 7. Six rounds give 139, still below 140, so a
	// seventh runs and the name has 161. The relative path is then 24 + 161 + 1 + 161 + 6 = 353
	// characters long.
	while (name.size() < 140)
		name += "_of_the_long_way_round";
	m_pConverter->m_pDoc = NewDocument((name + ".zmap").c_str());
	EXPECT_TRUE(m_pConverter->WritePostProcessingFile());
	const std::string folder = "lighting/postprocessing/" + name;
	EXPECT_TRUE(std::filesystem::exists(NewContentPath(folder + "/" + name + ".zpost")));
	ASSERT_EQ(m_pConverter->m_WrittenPostProcessFiles.Count(), 1);
	EXPECT_EQ(std::string(m_pConverter->m_WrittenPostProcessFiles[0].Get()), folder + "\\" + name + ".zpost");
	EXPECT_EQ(Key(Volume(), "postprocessing"), folder + "/" + name + ".zpost");
}

// The file is KeyValues3 text of the text encoding and the generic format, its root the data with its class first.
TEST_F(PostProcessFileTest, TheFileIsGenericKeyValues3TextOfTheDataClass)
{
	ASSERT_TRUE(m_pConverter->WritePostProcessingFile());
	const std::string text = testsupport::ReadFileBytes(WrittenFile());
	const std::string header = "<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
							   "format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->";
	// Checked first so that a short file fails here with its length and not in the text
	// comparison.
	ASSERT_GE(text.size(), header.size());
	EXPECT_EQ(text.substr(0, header.size()), header);
	KeyValues3 root;
	CUtlString error;
	ASSERT_TRUE(LoadKV3(&root, &error, text.data(), int(text.size()))) << error.Get();
	ASSERT_TRUE(root.IsTable());
	// Exactly two members, and their order counts: _class is at index 0 and m_layers at index 1.
	ASSERT_EQ(root.GetMemberCount(), 2);
	EXPECT_STREQ(root.GetMemberNameText(0), "_class");
	EXPECT_STREQ(root.GetMemberString("_class"), "CPostProcessData");
	EXPECT_STREQ(root.GetMemberNameText(1), "m_layers");
	KeyValues3* layers = root.GetMember(1);
	// Either array form is accepted, because an empty list has no elements from which to tell them
	// apart.
	ASSERT_TRUE(layers->IsArray() || layers->IsTypedArray());
	EXPECT_EQ(layers->GetArrayElementCount(), 0);
}

TEST_F(PostProcessFileTest, ReferencedMapWithNeitherEntityGetsNothing)
{
	// The flag alone turns off the default volume. Having nothing to write is still a success, so
	// the call returns true while the world stays empty and no file name is recorded.
	m_pConverter->m_bReferencedMap = true;
	EXPECT_TRUE(m_pConverter->WritePostProcessingFile());
	EXPECT_EQ(m_pConverter->m_pPostProcessVolume, nullptr);
	EXPECT_EQ(m_pDoc->GetWorld()->GetChildCount(), 0);
	EXPECT_EQ(m_pConverter->m_WrittenPostProcessFiles.Count(), 0);
	EXPECT_TRUE(testsupport::ReadFileBytes(WrittenFile()).empty());
}

TEST_F(PostProcessFileTest, MasterTonemapControllerGivesItsExposureKeys)
{
	struct Case_t
	{
		const char* m_pKeys;
		const char* m_pMin;
		const char* m_pMax;
		const char* m_pSpeedUp;
	};
	// Only the keys that the controller has are carried over, with "rate" becoming
	// "exposurespeedup". The others stay absent and do not fall back to 0.5 and 1.25, which belong
	// to maps without either entity. "MinExposure" shows that the key's case does not matter.
	const Case_t cases[] = {
		{"\"rate\" \"2\"", "<absent>", "<absent>", "2"},
		{"\"MinExposure\" \"0.75\"", "0.75", "<absent>", "<absent>"},
		{"\"minexposure\" \"0.25\" \"maxexposure\" \"3\" \"rate\" \"0.5\"", "0.25", "3", "0.5"},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pKeys);
		// A fresh converter and document for each case, so that no volume or key of the case
		// before can satisfy the checks.
		m_pConverter = std::make_unique<CZMFtoZMAP>();
		m_pConverter->m_pDoc = NewDocument("gallery.zmap");
		KeyValues* controller = Block(std::string("\"classname\" \"env_tonemap_controller\" \"origin\" \"1 2 3\" "
												  "\"angles\" \"0 90 0\" ") + c.m_pKeys);
		m_pConverter->m_pMasterTonemapController = controller;
		EXPECT_TRUE(m_pConverter->WritePostProcessingFile());
		CMapEntity* volume = Volume();
		ASSERT_NE(volume, nullptr);
		EXPECT_EQ(volume->GetOrigin(), Vector(1, 2, 3));
		EXPECT_EQ(volume->GetAngles(), QAngle(0, 90, 0));
		EXPECT_EQ(Key(volume, "minexposure"), c.m_pMin);
		EXPECT_EQ(Key(volume, "maxexposure"), c.m_pMax);
		EXPECT_EQ(Key(volume, "exposurespeedup"), c.m_pSpeedUp);
		// The pointer is dropped once it has been used, so the converter does not keep a block it
		// does not own.
		EXPECT_EQ(m_pConverter->m_pMasterTonemapController, nullptr);
	}
}

TEST_F(PostProcessFileTest, ControllerNumbersOfNoNumberGiveNoVolumeKeyAndNoNonNumberPlace)
{
	// Two rules meet here. A place component that is no finite number becomes 0 and its neighbours
	// stay, so "nan 2 inf" gives (0, 2, 0). An exposure key of that kind is left out altogether:
	// 1e39 is beyond the largest float, about 3.4e38, and so counts as infinite. The valid rate
	// still gets through.
	KeyValues* controller = Block("\"classname\" \"env_tonemap_controller\" \"origin\" \"nan 2 inf\" "
								  "\"angles\" \"0 -inf nan\" \"minexposure\" \"nan\" \"maxexposure\" \"1e39\" "
								  "\"rate\" \"3\"");
	m_pConverter->m_pMasterTonemapController = controller;
	EXPECT_TRUE(m_pConverter->WritePostProcessingFile());
	CMapEntity* volume = Volume();
	ASSERT_NE(volume, nullptr);
	EXPECT_EQ(volume->GetOrigin(), Vector(0, 2, 0));
	EXPECT_EQ(volume->GetAngles(), QAngle(0, 0, 0));
	EXPECT_EQ(Key(volume, "minexposure"), "<absent>");
	EXPECT_EQ(Key(volume, "maxexposure"), "<absent>");
	EXPECT_EQ(Key(volume, "exposurespeedup"), "3");
}

TEST_F(PostProcessFileTest, MasterColorCorrectionBecomesALookupLayer)
{
	// 98304 bytes is the one accepted length: 32 * 32 * 32 entries of 3 bytes each, which is where
	// the layer's dimension of 32 comes from.
	WriteOldGameFile("materials/correction/warm.raw", PostProcessRawBytes(98304));
	KeyValues* master = Block("\"classname\" \"color_correction\" \"spawnflags\" \"1\" \"origin\" \"64 0 8\" "
							  "\"filename\" \"materials/correction/warm.raw\"");
	// The controller's origin differs from the colour correction's on purpose: the volume made by
	// the first call must stay at (64, 0, 8) and not move to (-5, -5, -5).
	KeyValues* controller = Block("\"classname\" \"env_tonemap_controller\" \"origin\" \"-5 -5 -5\" \"rate\" \"4\"");
	EXPECT_TRUE(m_pConverter->HandleColorCorrectionEntity(master));
	m_pConverter->m_pMasterTonemapController = controller;
	ASSERT_NE(m_pConverter->m_pPostProcessData, nullptr);
	auto* layer = dynamic_cast<CColorLookupColorCorrectionLayer*>(
		m_pConverter->m_pPostProcessData->FindLayerOfType(LAYER_TYPE_LUT));
	ASSERT_NE(layer, nullptr);
	EXPECT_STREQ(layer->m_fileName.Get(), "materials/correction/warm.raw");
	EXPECT_EQ(layer->m_nDim, 32);
	ASSERT_EQ(layer->m_lut.Count(), 98304);
	EXPECT_EQ(layer->m_lut[0], 1.0f);
	EXPECT_EQ(layer->m_lut[1], 0.0f);
	EXPECT_FLOAT_EQ(layer->m_lut[2], 128.0f / 255.0f);
	// The old file is carried over into the new content.
	EXPECT_EQ(testsupport::ReadFileBytes(NewContentPath("materials/correction/warm.raw")).size(), 98304u);

	// The volume stands where the colour correction is; the controller adds its keys at the end of the map.
	EXPECT_TRUE(m_pConverter->WritePostProcessingFile());
	EXPECT_EQ(Volume()->GetOrigin(), Vector(64, 0, 8));
	EXPECT_EQ(Key(Volume(), "exposurespeedup"), "4");
	EXPECT_EQ(Key(Volume(), "minexposure"), "<absent>");
	CPostProcessData loaded;
	ASSERT_EQ(WrittenLayerCount(loaded), 1);
	EXPECT_NE(loaded.FindLayerOfType(LAYER_TYPE_LUT), nullptr);
}

TEST_F(PostProcessFileTest, ColorCorrectionEntitiesInTurn)
{
	WriteOldGameFile("materials/correction/a.raw", PostProcessRawBytes(98304));
	KeyValues* first = Block("\"classname\" \"color_correction\" \"spawnflags\" \"1\" \"filename\" "
							 "\"materials/correction/a.raw\"");
	// Spawnflags 3 has bit 1 set along with another bit, and the entity still counts as a master.
	// It is turned away because a master was already handled, not for its file, which is the same
	// valid one.
	KeyValues* second = Block("\"classname\" \"color_correction\" \"spawnflags\" \"3\" \"filename\" "
							  "\"materials/correction/a.raw\"");
	EXPECT_TRUE(m_pConverter->HandleColorCorrectionEntity(first));
	EXPECT_FALSE(m_pConverter->HandleColorCorrectionEntity(second));
	EXPECT_NE(Logged().find("Already processed master color_correction entity, ignoring additional master "
							"color_correction entity.\n"),
		std::string::npos);
	EXPECT_EQ(m_pConverter->m_pPostProcessData->m_layers.Count(), 1);
}

TEST_F(PostProcessFileTest, FirstNonMasterServesAsMasterAtTheEndOfAnyMap)
{
	for (const bool referenced : {false, true})
	{
		SCOPED_TRACE(referenced ? "referenced map" : "top map");
		m_pConverter = std::make_unique<CZMFtoZMAP>();
		m_pConverter->m_pDoc = NewDocument("gallery.zmap");
		m_pConverter->m_bReferencedMap = referenced;
		KeyValues* spare = Block("\"classname\" \"color_correction\" \"origin\" \"7 7 7\"");
		KeyValues* later = Block("\"classname\" \"color_correction\" \"origin\" \"9 9 9\"");
		// Without spawnflags neither block is a master, so both calls return false and make no
		// volume. The first block is remembered and the second does not replace it, hence the
		// volume at (7, 7, 7) and not (9, 9, 9).
		EXPECT_FALSE(m_pConverter->HandleColorCorrectionEntity(spare));
		EXPECT_FALSE(m_pConverter->HandleColorCorrectionEntity(later));
		EXPECT_EQ(m_pConverter->m_pPostProcessVolume, nullptr);
		// The remembered block is used only now, since a real master could still have come later
		// in the map. Unlike the default volume, this one is made for referenced maps as well.
		EXPECT_TRUE(m_pConverter->WritePostProcessingFile());
		ASSERT_NE(Volume(), nullptr);
		EXPECT_EQ(Volume()->GetOrigin(), Vector(7, 7, 7));
		// A colour correction's volume gets no default exposure.
		EXPECT_EQ(Key(Volume(), "minexposure"), "<absent>");
		EXPECT_EQ(Key(Volume(), "postprocessing"), "lighting/postprocessing/gallery/gallery.zpost");
	}
}

TEST_F(PostProcessFileTest, MasterWithoutAFileMakesTheVolumeOnly)
{
	KeyValues* master = Block("\"classname\" \"color_correction\" \"spawnflags\" \"1\" \"origin\" \"1 1 1\" "
							  "\"angles\" \"10 x 30\" \"filename\" \"\"");
	// An empty file name is no failure: the call returns true with a volume and no layer, whereas
	// a named file that cannot be used returns false.
	EXPECT_TRUE(m_pConverter->HandleColorCorrectionEntity(master));
	ASSERT_NE(Volume(), nullptr);
	EXPECT_EQ(Volume()->GetOrigin(), Vector(1, 1, 1));
	// A component that does not read is 0 (and so is what follows it).
	EXPECT_EQ(Volume()->GetAngles(), QAngle(10, 0, 0));
	EXPECT_EQ(m_pConverter->m_pPostProcessData->m_layers.Count(), 0);
}

TEST_F(PostProcessFileTest, RawFilesThatAreRefusedLeaveTheVolumeWithoutALayer)
{
	// This file has the correct length, so when it is refused below the reason can only be its
	// path.
	m_pTree->Write("outside.raw", PostProcessRawBytes(98304));
	WriteOldGameFile("materials/correction/short.raw", PostProcessRawBytes(98303));
	WriteOldGameFile("materials/correction/long.raw", PostProcessRawBytes(98305));
	struct Case_t
	{
		std::string m_FileName;
		std::string m_Logged;
	};
	const std::string outside = m_pTree->Path("outside.raw");
	const Case_t cases[] = {
		{"materials/correction/short.raw", "Unable to load Quarn1 colorcorrection RAW image "},
		{"materials/correction/long.raw", "Unable to load Quarn1 colorcorrection RAW image "},
		{"materials/correction/missing.raw", "RelativePathToFullPath failed for materials/correction/missing.raw\n"},
		// The lookup file must come from the old game's tree, whatever the map names: it is not even looked for.
		{"../../../outside.raw", "Refused the path \"../../../outside.raw\" of key \"filename\""},
		{outside, "Refused the path \"" + outside + "\" of key \"filename\""},
	};
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_FileName);
		m_pConverter = std::make_unique<CZMFtoZMAP>();
		m_pConverter->m_pDoc = NewDocument("gallery.zmap");
		KeyValues* master =
			Block("\"classname\" \"color_correction\" \"spawnflags\" \"1\" \"filename\" \"" + c.m_FileName + "\"");
		// False tells that the lookup file was not used, yet the volume and an empty data object
		// exist by then, so the end of the map can still write a file with 0 layers.
		EXPECT_FALSE(m_pConverter->HandleColorCorrectionEntity(master));
		EXPECT_NE(Logged().find(c.m_Logged), std::string::npos);
		ASSERT_NE(m_pConverter->m_pPostProcessData, nullptr);
		EXPECT_EQ(m_pConverter->m_pPostProcessData->m_layers.Count(), 0);
		EXPECT_NE(Volume(), nullptr);
		// The file is still written at the end of the map.
		EXPECT_TRUE(m_pConverter->WritePostProcessingFile());
		CPostProcessData loaded;
		EXPECT_EQ(WrittenLayerCount(loaded), 0);
	}
	// A refused file must not be carried over into the new content either.
	EXPECT_TRUE(testsupport::ReadFileBytes(NewContentPath("outside.raw")).empty());
}

TEST_F(PostProcessFileTest, RawFileLengthAndValues)
{
	const std::string exact = m_pTree->Write("exact.raw", PostProcessRawBytes(98304));
	const std::string shorter = m_pTree->Write("short.raw", PostProcessRawBytes(98303));
	// The same outputs serve all three calls, so the count of 0 after the two failures shows that
	// neither left partial values behind.
	CUtlVector<float> values;
	int32 dim = 0;
	EXPECT_FALSE(LoadColorCorrectionRaw(shorter.c_str(), values, dim));
	EXPECT_FALSE(LoadColorCorrectionRaw(m_pTree->Path("missing.raw").c_str(), values, dim));
	EXPECT_EQ(values.Count(), 0);
	ASSERT_TRUE(LoadColorCorrectionRaw(exact.c_str(), values, dim));
	EXPECT_EQ(dim, 32);
	ASSERT_EQ(values.Count(), 98304);
	// File order: entry k's red, green and blue at 3k, 3k + 1, 3k + 2.
	EXPECT_FLOAT_EQ(values[3 * 1000 + 1], float((3 * 1000 + 1) % 251) / 255.0f);
	// The last byte guards the end of the read: 98303 = 251 * 391 + 162, so the value is 162/255.
	EXPECT_FLOAT_EQ(values[98303], float(98303 % 251) / 255.0f);
}

TEST_F(PostProcessFileTest, AFileThatCannotBeWrittenFailsTheMapAndNamesIt)
{
	// A file where the folder has to go: the folder cannot be made.
	m_pTree->Write("q2/content/newmod/lighting", "in the way");
	// The volume is made before the write fails, so it stays in the map, but without a
	// "postprocessing" key that would name a file that is not there. The list of written files
	// stays empty for the same reason.
	EXPECT_FALSE(m_pConverter->WritePostProcessingFile());
	EXPECT_NE(Logged().find("Failed to write post-processing file "), std::string::npos);
	EXPECT_NE(Logged().find("gallery.zpost"), std::string::npos);
	ASSERT_NE(Volume(), nullptr);
	EXPECT_EQ(Key(Volume(), "postprocessing"), "<absent>");
	EXPECT_EQ(m_pConverter->m_WrittenPostProcessFiles.Count(), 0);
}

TEST_F(PostProcessFileTest, WalkedMapTakesTheMapStartExposureOfTheMasterController)
{
	// The controller has no exposure keys of its own. Its minimum comes from the logic_auto output
	// that sends SetAutoExposureMin with 0.5 to "tonemap" at map spawn.
	const std::string entities =
		ZmfEntityText("env_tonemap_controller", "\"targetname\" \"tonemap\"\n\"origin\" \"32 32 32\"\n") +
		ZmfEntityText("logic_auto", "", "connections\n{\n\"OnMapSpawn\" \"tonemap,SetAutoExposureMin,0.5,0,-1\"\n}\n");

	// A map that cannot write its file fails.
	const std::string blocker = m_pTree->Write("q2/content/newmod/lighting", "in the way");
	// The blocked folder has to fail the whole walk, not just the write step. The blocker is
	// removed afterwards so that the second walk differs only in being able to write.
	CZMFtoZMAP failing;
	m_pDoc.reset();
	EXPECT_FALSE(WalkMap(failing, ZmfMapText("", entities), false, nullptr, "gallery.zmf"));
	std::filesystem::remove(blocker);

	CZMFtoZMAP converter;
	m_pDoc.reset();
	ASSERT_TRUE(WalkMap(converter, ZmfMapText("", entities), false, nullptr, "gallery.zmf"));
	CMapEntity* volume = nullptr;
	for (CMapNode* node : ZmfChildren(m_pDoc->GetWorld()))
	{
		CMapEntity* entity = dynamic_cast<CMapEntity*>(node);
		if (entity && std::string(entity->GetClassName()) == "post_processing_volume")
			volume = entity;
	}
	ASSERT_NE(volume, nullptr);
	EXPECT_EQ(volume->GetOrigin(), Vector(32, 32, 32));
	EXPECT_EQ(Key(volume, "minexposure"), "0.5");
	// The minimum of 0.5 equals the default one, so it is this absent maximum, together with the
	// origin, that proves the values came from the controller and not from the default of 0.5 to
	// 1.25.
	EXPECT_EQ(Key(volume, "maxexposure"), "<absent>");
}

TEST_F(PostProcessFileTest, ResetLeavesNoPostProcessingStateOfTheLastMap)
{
	KeyValues* controller = Block("\"classname\" \"env_tonemap_controller\" \"minexposure\" \"3\" \"origin\" \"5 5 5\"");
	KeyValues* spare = Block("\"classname\" \"color_correction\" \"origin\" \"7 7 7\"");
	// These steps fill all the state that Reset has to clear: the controller is set directly, the
	// non-master block is remembered as the spare, and CreatePostProcessingVolume makes the volume
	// and its data.
	m_pConverter->m_pMasterTonemapController = controller;
	EXPECT_FALSE(m_pConverter->HandleColorCorrectionEntity(spare));
	m_pConverter->CreatePostProcessingVolume(spare);
	ASSERT_NE(m_pConverter->m_pPostProcessData, nullptr);

	// The next map starts with none of the blocks of the last one: a top map without either entity gets the
	// default exposure at the origin.
	m_pConverter->Reset();
	// Reset only lets go of the blocks; they still belong to the fixture, which frees them in
	// TearDown.
	EXPECT_EQ(m_pConverter->m_pPostProcessData, nullptr);
	EXPECT_EQ(m_pConverter->m_pPostProcessVolume, nullptr);
	EXPECT_EQ(m_pConverter->m_pSpareColorCorrectionKeys, nullptr);
	EXPECT_EQ(m_pConverter->m_pMasterTonemapController, nullptr);
	m_pConverter->m_pDoc = NewDocument("gallery.zmap");
	EXPECT_TRUE(m_pConverter->WritePostProcessingFile());
	ASSERT_NE(Volume(), nullptr);
	// Leftovers would show here: the old controller would give (5, 5, 5) and a minimum of 3, the
	// old spare block (7, 7, 7) and no exposure at all.
	EXPECT_EQ(Volume()->GetOrigin(), Vector(0, 0, 0));
	EXPECT_EQ(Key(Volume(), "minexposure"), "0.5");
}
