// The sky and height fog of maps of prefabs for the old game that keeps a fog file per map, and the texture
// descriptors of fog textures.
#include "zmftozmaptestsupport.h"

#include <zmftozmap/prefabmaps.h>

#include <appframework/moduleexports.h>
#include <mapdoclib/nodes/mapworld.h>
#include <schemasystem/schemasystem.h>
#include <testsupport/filebytes.h>

namespace
{
// The world keys of a written map of prefabs.
struct ZmfWorldKeys_t
{
	// A missing world and a missing key both read as "<unset>", so a test can expect an absent key
	// by plain text comparison and a null never reaches the std::string.
	std::string Get(const char* key) const
	{
		const char* value = m_pWorld ? m_pWorld->GetKeyValue(key) : nullptr;
		return value ? value : "<unset>";
	}
	// Borrowed from the loaded CMapDoc, which has to outlive this struct.
	CMapWorld* m_pWorld = nullptr;
};

std::string ZmfDescriptorFileName(CDmElement* root)
{
	std::string name = "<none>";
	root->ForEachReference(TD_ALL, [&](CDmAttribute*, int, DmElementHandle_t handle) {
		CDmElement* element = g_pDataModel->GetElement(handle);
		const CDmAttribute* file = element ? element->FindAttribute("m_fileName") : nullptr;
		if (file)
			name = file->GetStringValue() ? file->GetStringValue() : "<null>";
	});
	return name;
}
} // namespace

// The fog file is found by the map's name: maps/orra01.zmf goes with materials/maps/orra01.txt.
TEST_F(ZmfConverterTest, OrraMapsTakeSkyAndHeightFogFromTheFogFile)
{
	const std::string oldMap = WriteOldContentFile("maps/orra01.zmf", ZmfMapText(""));
	WriteOldGameFile("materials/maps/orra01.txt", "\"Fog\"\n{\n\t\"FogVars\"\n\t{\n"
												  "\t\t\"$FOG_HEIGHT_SCALE\" \"0.25\"\n"
												  "\t\t\"$FOG_HEIGHT_DRAW_SCALE_2\" \"-3\"\n"
												  "\t\t\"$FOG_HEIGHT_SCROLL\" \"[1 2 3 4]\"\n"
												  "\t\t\"$FOG_HEIGHT_TEXTURE\" \"..\\\\..\\\\escape\"\n"
												  "\t\t\"$FOG_TEXTURE\" \"fog/mask\"\n"
												  "\t}\n}\n");
	CUtlVector<CUtlString> files;
	const std::string path = NewContentPath("maps/orra01.zmap");
	// The two flags work independently: the first brings the sky and the fog keys, the second only
	// the height field name.
	ASSERT_TRUE(WriteMapOfPrefabs(oldMap.c_str(), path.c_str(), files, false,
		ZMF_PREFABS_ORRA_SKY_AND_FOG | ZMF_PREFABS_ORRA_HEIGHT_FIELD));
	// The open files are dropped between writing and loading, so the checks below look at what
	// reached the disk.
	GetMapFileManager().RemoveAllOpenFiles();
	CMapDoc loaded(nullptr, 3, 0);
	ASSERT_TRUE(loaded.LoadMap(path.c_str()));
	ZmfWorldKeys_t world{loaded.GetWorld()};
	EXPECT_EQ(world.Get("skyname"), "materials/skybox/sky_orrasky_01");
	EXPECT_EQ(world.Get("AllowHeightFog"), "1");
	EXPECT_EQ(world.Get("HeightFogScale"), "0.25");
	EXPECT_EQ(world.Get("HeightFogDrawScale2"), "-3");
	// The fog file has no world scale: a number left out is still written, as 0.
	EXPECT_EQ(world.Get("HeightFogWorldScale"), "0");
	// The four scroll numbers are two directions of two numbers each, with 0 added as z: [1 2 3 4]
	// gives "1 2 0" and "3 4 0".
	EXPECT_EQ(world.Get("HeightFogScrollDir1"), "1 2 0");
	EXPECT_EQ(world.Get("HeightFogScrollDir2"), "3 4 0");
	// A texture reaching out of the materials folder is refused; the mask texture names its descriptor either way.
	EXPECT_EQ(world.Get("HeightFogTexture"), "<unset>");
	// Both literals stand for two backslashes at each separator, so the warning quotes the name
	// just as the fog file spells it.
	EXPECT_NE(Logged().find("Refusing fog texture \"..\\\\..\\\\escape\""), std::string::npos);
	EXPECT_EQ(world.Get("HeightFogMaskTexture"), "materials/fog/mask.ztex");
	EXPECT_EQ(world.Get("OptimizedHeightFieldName"), "maps/orramapheightfielddata.bin");
}

// The presence of the FogVars block alone decides AllowHeightFog: with three scroll numbers the
// fog stays on and only the scroll directions are left out.
TEST_F(ZmfConverterTest, HeightFogNeedsTheFogFileAndFourScrollNumbers)
{
	struct Case_t
	{
		const char* m_pName;
		std::string m_FogFile; // empty: no file
		const char* m_pAllow;
		const char* m_pScroll;
		const char* m_pMask = "<unset>";
	};
	const Case_t cases[] = {
		{"no file", "", "0", "<unset>"},
		{"no FogVars", "\"Fog\"\n{\n}\n", "0", "<unset>"},
		{"three numbers", "\"Fog\"\n{\n\t\"FogVars\"\n\t{\n\t\t\"$FOG_HEIGHT_SCROLL\" \"[1 2 3]\"\n\t}\n}\n", "1",
			"<unset>"},
		// A mask texture whose conversion is refused still names its descriptor; only the height texture needs one.
		{"refused mask", "\"Fog\"\n{\n\t\"FogVars\"\n\t{\n\t\t\"$FOG_TEXTURE\" \"../mask\"\n\t}\n}\n", "1", "<unset>",
			"materials/../mask.ztex"},
	};
	// Each case gets a map name of its own, fog0 to fog3, so no case can pick up the fog file of
	// an earlier one.
	int index = 0;
	for (const Case_t& c : cases)
	{
		SCOPED_TRACE(c.m_pName);
		const std::string name = "fog" + std::to_string(index++);
		const std::string oldMap = WriteOldContentFile("maps/" + name + ".zmf", ZmfMapText(""));
		if (!c.m_FogFile.empty())
			WriteOldGameFile("materials/maps/" + name + ".txt", c.m_FogFile);
		CUtlVector<CUtlString> files;
		const std::string path = NewContentPath("maps/" + name + ".zmap");
		ASSERT_TRUE(WriteMapOfPrefabs(oldMap.c_str(), path.c_str(), files, false, ZMF_PREFABS_ORRA_SKY_AND_FOG));
		GetMapFileManager().RemoveAllOpenFiles();
		CMapDoc loaded(nullptr, 3, 0);
		ASSERT_TRUE(loaded.LoadMap(path.c_str()));
		ZmfWorldKeys_t world{loaded.GetWorld()};
		EXPECT_EQ(world.Get("AllowHeightFog"), c.m_pAllow);
		EXPECT_EQ(world.Get("HeightFogScrollDir1"), c.m_pScroll);
		EXPECT_EQ(world.Get("HeightFogMaskTexture"), c.m_pMask);
		// The height field flag is not passed here, so its key stays unset even where the fog is
		// on.
		EXPECT_EQ(world.Get("OptimizedHeightFieldName"), "<unset>");
	}
}

// Text such as "nan" or "-inf" must not reach the map as a number. A single value falls back to 0
// by itself, while its neighbour keeps 0.5.
TEST_F(ZmfConverterTest, HeightFogNumbersOfNoNumberReadAsTheirDefault)
{
	const std::string oldMap = WriteOldContentFile("maps/fognan.zmf", ZmfMapText(""));
	WriteOldGameFile("materials/maps/fognan.txt",
		"\"Fog\"\n{\n\t\"FogVars\"\n\t{\n\t\t\"$FOG_HEIGHT_SCALE\" \"nan\"\n\t\t\"$FOG_HEIGHT_ADJUSTMENT\" \"-inf\"\n"
		"\t\t\"$FOG_HEIGHT_WORLD_SCALE\" \"0.5\"\n\t\t\"$FOG_HEIGHT_SCROLL\" \"[1 nan 3 4]\"\n\t}\n}\n");
	CUtlVector<CUtlString> files;
	const std::string path = NewContentPath("maps/fognan.zmap");
	ASSERT_TRUE(WriteMapOfPrefabs(oldMap.c_str(), path.c_str(), files, false, ZMF_PREFABS_ORRA_SKY_AND_FOG));
	GetMapFileManager().RemoveAllOpenFiles();
	CMapDoc loaded(nullptr, 3, 0);
	ASSERT_TRUE(loaded.LoadMap(path.c_str()));
	ZmfWorldKeys_t world{loaded.GetWorld()};
	EXPECT_EQ(world.Get("AllowHeightFog"), "1");
	EXPECT_EQ(world.Get("HeightFogScale"), "0");
	EXPECT_EQ(world.Get("HeightFogAdjustment"), "0");
	EXPECT_EQ(world.Get("HeightFogWorldScale"), "0.5");
	// One bad number spoils the whole scroll: the second direction is dropped too, although its
	// own numbers, 3 and 4, are good.
	EXPECT_EQ(world.Get("HeightFogScrollDir1"), "<unset>");
	EXPECT_EQ(world.Get("HeightFogScrollDir2"), "<unset>");
}

TEST_F(ZmfConverterTest, TextureDescriptorsAreEscapedDmxBelowTheExportContent)
{
	const std::string exportContent = m_pTree->Path("q2/content/basemod");
	m_pTree->MakeDir("q2/content/basemod");
	g_pFullFileSystem->AddSearchPath(exportContent.c_str(), "BASE_MOD_EXPORT_CONTENT", PATH_ADD_TO_TAIL);
	// The quote and the line break would end or split the text value if they were written
	// unescaped. The capitals show that the file's path is lowered while the name stored inside
	// keeps its spelling.
	const char* const name = "materials/Fog/Mask\"odd\nname.tga";
	ASSERT_TRUE(WriteTextureDescriptor(name));
	const std::string path = exportContent + "/materials/fog/mask\"odd\nname.ztex";
	const std::string text = testsupport::ReadFileBytes(path);
	ASSERT_FALSE(text.empty());
	// Searching backwards from position 0 can only match at the start, so this asks whether the
	// text begins with the header.
	EXPECT_EQ(text.rfind("<!-- dmx encoding keyvalues2_noids 1 format ztex 1 -->\n", 0), 0u);
	CDmElement* root = LoadDmxBytes(text, true, path.c_str());
	ASSERT_NE(root, nullptr);
	EXPECT_STREQ(root->FindAttribute("m_outputFormat")->GetStringValue(), "DXT5");
	EXPECT_EQ(ZmfDescriptorFileName(root), name);
	// The elements belong to the global data model and not to this test, so they are unloaded by
	// file id; root must not be used afterwards.
	g_pDataModel->UnloadFile(root->GetFileId());

	EXPECT_FALSE(WriteTextureDescriptor("../outside.tga"));
	EXPECT_FALSE(WriteTextureDescriptor("/etc/outside.tga"));
	// From q2/content/basemod the climbing name would land here, one folder above the export
	// content.
	EXPECT_FALSE(std::filesystem::exists(m_pTree->Path("q2/content/outside.ztex")));
}

TEST(ZmfSchemaModule, DeclaresItsAtomicTypes)
{
	CSchemaRegistrationNode* node = GetZmfToZmapSchemaRegistration();
	ASSERT_NE(node, nullptr);
	const int32 before = GetZmfToZmapSchemaDeclarationCount();
	// Both calls succeed, but the count rises by one only: registering again does not declare the
	// types a second time.
	EXPECT_TRUE(node->Register(SchemaSystem(), 0, nullptr));
	EXPECT_TRUE(node->Register(SchemaSystem(), 2, nullptr));
	EXPECT_EQ(GetZmfToZmapSchemaDeclarationCount(), before + 1);
	CSchemaSystemTypeScope* scope = SchemaSystem()->GlobalTypeScope();
	for (const char* name : {"Vector", "Vector2D", "CUtlBinaryBlock", "CUtlString"})
		EXPECT_NE(scope->FindAtomicType(name), nullptr) << name;
	EXPECT_FALSE(node->Register(nullptr, 0, nullptr));
}
