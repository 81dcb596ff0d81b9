// The material face of the resource system through the tools' material handles: blocking find-or-load by name,
// counted handles freed at the last release, the fallback material, handle values, attributes by string token,
// vertex inputs and texture sizes.
#include <resourcesystem/toolmaterialresources.h>
#include <toolrenderutils/toolmaterials.h>

#include <testsupport/materialmod.h>

#include <keyvalues3/resourcename.h>
#include <mathlib/textureaxes.h>
#include <plinth0/utlstring.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class ToolMaterials : public ::testing::Test
{
protected:
	void SetUp() override { ASSERT_TRUE(m_Mod.IsReady()); }

	testsupport::CMaterialTestMod m_Mod;
};

TEST_F(ToolMaterials, OnlyMaterialNamesWithAFileLoad)
{
	const std::string name = m_Mod.WriteMaterial("stone.zmat", "Shader \"generic.zfx\"\n");
	m_Mod.WriteContentFile(m_Mod.Name("broken.zmat"), "Layer0 { \"unclosed\" \n");
	m_Mod.WriteContentFile(m_Mod.Name("notes.txt"), "Layer0 { }\n");

	struct Case_t
	{
		std::string m_Name;
		bool m_bResult;
		bool m_bHandle;
	};
	const Case_t cases[] = {
		{name, true, true},
		{m_Mod.Name("STONE.zmat"), true, true}, // names are case-blind
		{m_Mod.Name("missing.zmat"), false, false},
		{m_Mod.Name("broken.zmat"), false, true}, // the file exists: a handle flagged failed
		{m_Mod.Name("notes.txt"), false, false},
		{m_Mod.Name("stone"), false, false}, // no extension: not a material name
		{"", false, false},
	};
	for (const Case_t& c : cases)
	{
		ResourceHandle_t handle = nullptr;
		EXPECT_EQ(SetMaterialHandleByName(c.m_Name.c_str(), handle), c.m_bResult) << c.m_Name;
		EXPECT_EQ(handle != nullptr, c.m_bHandle) << c.m_Name;
		EXPECT_EQ(IsMaterialUsable(handle), c.m_bResult) << c.m_Name;
		ReleaseMaterialHandle(handle);
	}
	ResourceHandle_t handle = nullptr;
	EXPECT_FALSE(SetMaterialHandleByName(nullptr, handle));
}

TEST_F(ToolMaterials, HandlesAreCountedAndTheLastReleaseFreesTheMaterial)
{
	const std::string name = m_Mod.WriteMaterial("counted.zmat", "Attributes\n{\n\"mapbuilder.nodraw\" \"1\"\n}\n");
	CMaterialHandle first;
	ASSERT_TRUE(first.SetByName(name.c_str()));
	CMaterialHandle second;
	ASSERT_TRUE(second.SetByName(name.c_str()));
	ResourceHandle_t record = first.Get();
	EXPECT_EQ(second.Get(), record);
	EXPECT_EQ(record->m_nRefCount.load(), 2);
	{
		const CMaterialHandle copy = first;
		EXPECT_EQ(record->m_nRefCount.load(), 3);
	}
	EXPECT_EQ(record->m_nRefCount.load(), 2);
	EXPECT_STREQ(GetResourceHandleName(record), name.c_str());

	IResourceHandleService* utils = GetResourceHandleUtils();
	ASSERT_NE(utils, nullptr);
	EXPECT_EQ(utils->GetResourceState(record), RESOURCE_STATE_LOADED);
	second.Reset();
	EXPECT_EQ(utils->GetResourceState(record), RESOURCE_STATE_LOADED);
	first.Reset();
	EXPECT_EQ(record->m_nRefCount.load(), 0);
	EXPECT_NE(utils->GetResourceState(record), RESOURCE_STATE_LOADED) << "the last release frees the material";
	EXPECT_FALSE(IsMaterialUsable(record));
	EXPECT_EQ(GetMaterialIntAttribute(record, "mapbuilder.nodraw", -1), -1);

	// Setting the same name again finds the record and loads it once more.
	CMaterialHandle again;
	ASSERT_TRUE(again.SetByName(name.c_str()));
	EXPECT_EQ(again.Get(), record);
	EXPECT_EQ(GetMaterialIntAttribute(again, "mapbuilder.nodraw", -1), 1);

	// Setting a handle to the resource it holds keeps it alive throughout.
	again.Set(again.Get());
	EXPECT_EQ(record->m_nRefCount.load(), 1);
	EXPECT_EQ(utils->GetResourceState(record), RESOURCE_STATE_LOADED);
}

// Material names come from the files being imported: one whose ".." climbs out of the content and game folders names
// no file, even where a file of that name sits beside them; one whose ".." stays inside loads.
TEST_F(ToolMaterials, NamesThatClimbOutOfTheModFoldersLoadNothing)
{
	const std::string inside = m_Mod.WriteMaterial("stone.zmat", "Shader \"generic.zfx\"\n");
	// Beside the content and game folders, spelt with either separator.
	const std::string beside = m_Mod.Name("../../../beside.zmat");
	m_Mod.WriteContentFile(beside, "Shader \"generic.zfx\"\n");
	std::string besideBackslashed = beside;
	for (char& c : besideBackslashed)
		c = c == '/' ? '\\' : c;
	for (const std::string& name : {beside, besideBackslashed})
	{
		ResourceHandle_t handle = nullptr;
		EXPECT_FALSE(SetMaterialHandleByName(name.c_str(), handle)) << name;
		EXPECT_EQ(handle, nullptr) << name;
		ReleaseMaterialHandle(handle);
	}
	ResourceHandle_t handle = nullptr;
	EXPECT_TRUE(SetMaterialHandleByName(m_Mod.Name("sub/../stone.zmat").c_str(), handle));
	ASSERT_NE(handle, nullptr);
	EXPECT_STREQ(GetResourceHandleName(handle), inside.c_str());
	ReleaseMaterialHandle(handle);
}

TEST_F(ToolMaterials, FallbackMaterialAndHandleValues)
{
	ResourceHandle_t fallback = FindFallbackMaterial();
	ASSERT_NE(fallback, nullptr);
	EXPECT_EQ(FindFallbackMaterial(), fallback);
	EXPECT_TRUE(IsMaterialUsable(fallback)) << "the resource system holds the fallback itself";
	EXPECT_EQ(GetMaterialIntAttribute(fallback, "mapbuilder.nodraw", 0), 0);
	const char* fallbackName = GetResourceHandleName(fallback);
	EXPECT_EQ(GetMaterialResourceValue(fallback), ResourceNameHash(fallbackName, int(strlen(fallbackName))));

	const std::string name = m_Mod.WriteMaterial("valued.zmat", "");
	CMaterialHandle handle;
	ASSERT_TRUE(handle.SetByName(name.c_str()));
	EXPECT_EQ(GetMaterialResourceValue(handle), ResourceNameHash(name.c_str(), int(name.size())));
	EXPECT_NE(GetMaterialResourceValue(handle), GetMaterialResourceValue(fallback));
	EXPECT_EQ(GetMaterialResourceValue(nullptr), 0u);
}

TEST_F(ToolMaterials, AttributesByStringToken)
{
	const std::string text = m_Mod.WriteMaterial("attributes.zmat",
		"Attributes\n{\n"
		"\"mapbuilder.nodraw\" \"1\"\n"
		"\"tools.toolsmaterial\" \"true\"\n"
		"\"mapbuilder.sky\" \"0\"\n"
		"\"mapbuilder.scale\" \"2.5\"\n"
		"\"mapbuilder.label\" \"skybox\"\n"
		"\"mapbuilder.huge\" \"1e10\"\n"
		"\"mapbuilder.below\" \"-2147483649\"\n"
		"\"mapbuilder.lowest\" \"-2147483648.9\"\n"
		"}\n"
		"SystemAttributes\n{\n"
		"\"PhysicsSurfaceProperties\" \"metal\"\n"
		"\"mapbuilder.nodraw\" \"0\"\n"
		"}\n");
	const std::string name = m_Mod.Name("typed.zmat");
	m_Mod.WriteContentFile(name,
		"<!-- kv3 encoding:text:version{e21c7f3c-8a33-41c5-9977-a76d3a32aa0d} "
		"format:generic:version{7412167c-06e9-4698-aff2-e63eb59037e7} -->\n"
		"{\n\tAttributes =\n\t{\n\t\t\"mapbuilder.nodraw\" = 1\n\t\t\"tools.toolsmaterial\" = true\n"
		"\t\t\"mapbuilder.scale\" = 2.5\n\t\t\"mapbuilder.label\" = \"skybox\"\n"
		"\t\t\"mapbuilder.huge\" = 1e10\n\t\t\"mapbuilder.below\" = -2147483649.0\n"
		"\t\t\"mapbuilder.lowest\" = -2147483648.9\n\t}\n}\n");

	for (const std::string& material : {text, name})
	{
		CMaterialHandle handle;
		ASSERT_TRUE(handle.SetByName(material.c_str())) << material;
		struct Case_t
		{
			const char* m_pName;
			int32 m_nInt;
			int32 m_nTypedInt; // a bool of the typed text counts as 0 or 1
			bool m_bBool;
			const char* m_pText;
		};
		// Defaults -7 and false show where the material has no usable answer.
		const Case_t cases[] = {
			{"mapbuilder.nodraw", 1, 1, true, "1"}, // the "Attributes" block wins
			{"MAPBUILDER.NODRAW", 1, 1, true, "1"}, // tokens are case-blind
			{"tools.toolsmaterial", -7, 1, true, nullptr},
			{"mapbuilder.scale", 2, 2, true, "2.5"},
			{"mapbuilder.label", -7, -7, false, "skybox"},
			{"mapbuilder.absent", -7, -7, false, nullptr},
			// A number with no int32 value gives no int; the nearest ones that have one truncate toward zero.
			{"mapbuilder.huge", -7, -7, true, nullptr},
			{"mapbuilder.below", -7, -7, true, nullptr},
			{"mapbuilder.lowest", -2147483647 - 1, -2147483647 - 1, true, nullptr},
		};
		for (const Case_t& c : cases)
		{
			EXPECT_EQ(GetMaterialIntAttribute(handle, c.m_pName, -7), material == name ? c.m_nTypedInt : c.m_nInt)
				<< material << " " << c.m_pName;
			EXPECT_EQ(GetMaterialBoolAttribute(handle, c.m_pName, false), c.m_bBool) << material << " " << c.m_pName;
			const char* textValue = GetMaterialStringAttribute(handle, c.m_pName);
			if (c.m_pText && material == text)
			{
				EXPECT_STREQ(textValue, c.m_pText) << c.m_pName;
			}
			if (!c.m_pText && std::string(c.m_pName) == "mapbuilder.absent")
			{
				EXPECT_EQ(textValue, nullptr);
			}
		}
	}
	CMaterialHandle handle;
	ASSERT_TRUE(handle.SetByName(text.c_str()));
	EXPECT_EQ(GetMaterialIntAttribute(handle, "mapbuilder.sky", -7), 0);
	CUtlString surface;
	EXPECT_TRUE(GetMaterialSurfaceProperty(handle, surface));
	EXPECT_STREQ(surface.Get(), "metal");
	EXPECT_EQ(GetMaterialIntAttribute(nullptr, "mapbuilder.nodraw", 5), 5);
}

TEST_F(ToolMaterials, VertexInputs)
{
	const std::string plain = m_Mod.WriteMaterial("plain.zmat", "");
	const std::string painted =
		m_Mod.WriteMaterial("painted.zmat", "VertexInputs \"uv1, VertexPaintTintColor UV\"\n");
	std::vector<std::string> inputs;
	CMaterialHandle handle;
	ASSERT_TRUE(handle.SetByName(plain.c_str()));
	ASSERT_TRUE(GetMaterialVertexInputs(handle, inputs));
	EXPECT_EQ(inputs, (std::vector<std::string>{"position", "normal", "tangent", "uv"}));
	ASSERT_TRUE(handle.SetByName(painted.c_str()));
	ASSERT_TRUE(GetMaterialVertexInputs(handle, inputs));
	EXPECT_EQ(inputs, (std::vector<std::string>{"position", "normal", "tangent", "uv", "uv1", "VertexPaintTintColor"}));
	handle.Reset();
	EXPECT_FALSE(GetMaterialVertexInputs(handle, inputs));
	EXPECT_TRUE(inputs.empty());
}

TEST_F(ToolMaterials, TextureSizesForTextureCoordinates)
{
	ASSERT_TRUE(m_Mod.WriteTexture(m_Mod.Name("bricks_color.ztex"), 256, 64));
	const std::string textured =
		m_Mod.WriteMaterial("bricks.zmat", "TextureColor \"" + m_Mod.Name("bricks_color.tga") + "\"\n");
	const std::string declared = m_Mod.WriteMaterial("declared.zmat",
		"TextureColor \"" + m_Mod.Name("bricks_color.tga") + "\"\nMappingWidth 100\nMappingHeight1 30\n");
	// A declared size with no int32 value is no declaration.
	const std::string huge = m_Mod.WriteMaterial("huge.zmat",
		"TextureColor \"" + m_Mod.Name("bricks_color.tga") + "\"\nMappingWidth 1e12\nMappingHeight \"-5e9\"\n");
	const std::string untextured = m_Mod.WriteMaterial("flat.zmat", "TextureColor \"[1.0 1.0 1.0 0.0]\"\n");
	const std::string missing = m_Mod.WriteMaterial("lost.zmat", "TextureColor \"" + m_Mod.Name("none.tga") + "\"\n");

	struct Case_t
	{
		const char* m_pLabel;
		std::string m_Name;
		int32 m_nSet;
		float m_flScale;
		int32 m_nWidth;
		int32 m_nHeight;
	};
	const Case_t cases[] = {
		// The texture's size times the scale.
		{"textured", textured, 0, 0.25f, 64, 16},
		{"textured, scale 1", textured, 0, 1.0f, 256, 64},
		// A declared mapping size wins, per set; an undeclared direction falls back to the texture.
		{"declared set 0", declared, 0, 0.25f, 100, 16},
		{"declared set 1", declared, 1, 0.25f, 64, 30},
		{"declared beyond int32", huge, 0, 0.25f, 64, 16},
		// Without a texture: (128 / scale) x scale.
		{"no texture", untextured, 0, 0.25f, 128, 128},
		{"texture not found", missing, 0, 0.5f, 128, 128},
		// Without a material: 128 / scale.
		{"no material", "", 0, 0.25f, 512, 512},
		{"no material, scale 0 means 0.25", "", 0, 0.0f, 512, 512},
		{"no material, scale 1024", "", 0, 1024.0f, 0, 0},
		// A product that truncates to 0 takes the default size, at least 1.
		{"tiny texture share", textured, 0, 0.001f, 127999, 127999},
	};
	for (const Case_t& c : cases)
	{
		MapTextureSettings_t settings;
		settings.m_flDefaultTextureScale = c.m_flScale;
		SetMapTextureSettings(&settings);
		CMaterialHandle handle;
		if (!c.m_Name.empty())
		{
			ASSERT_TRUE(handle.SetByName(c.m_Name.c_str())) << c.m_pLabel;
		}
		EXPECT_EQ(GetMaterialTextureWidth(handle, c.m_nSet), c.m_nWidth) << c.m_pLabel;
		EXPECT_EQ(GetMaterialTextureHeight(handle, c.m_nSet), c.m_nHeight) << c.m_pLabel;
	}
	SetMapTextureSettings(nullptr);
}
// Without a material the default size comes from the default scale alone: one too small for 128 / s to fit 32
// bits gives the largest size, not a wrapped negative one.
TEST(ToolMaterialSizes, DefaultSizeOfATinyScaleSaturates)
{
	MapTextureSettings_t settings;
	settings.m_flDefaultTextureScale = 1e-9f;
	SetMapTextureSettings(&settings);
	CMaterialHandle none;
	EXPECT_EQ(GetMaterialTextureWidth(none, 0), INT32_MAX);
	EXPECT_EQ(GetMaterialTextureHeight(none, 1), INT32_MAX);
	SetMapTextureSettings(nullptr);
}
} // namespace
