// A scratch pair of mods for the material conversion tests: the old game and content trees, the new game and
// content trees, the old and new mod names, switches on the command line, and every run-wide state of the
// conversion reset between tests.
#pragma once

#include "implib_test_env.h"

#include "../importsettingsrecord.h"

#include <bitmap/tga.h>
#include <plinth0/commandline.h>
#include <plinth0/keyvalues.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/materialconversion.h>
#include <quarn1importlib/particlematerials.h>
#include <quarn1importlib/texturebookkeeping.h>
#include <texturelib/ztfdescription.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace materialtest
{
class MaterialTest : public implibtest::ImportLibTest
{
protected:
	void SetUp() override
	{
		ImportLibTest::SetUp();
		AddPath("old/game", "IMPORT_GAME");
		AddPath("old/content", "IMPORT_CONTENT");
		AddPath("new/game", "GAME");
		AddPath("new/content", "EXPORT_CONTENT");
		SetModNames("quarn1mod", "quarn2mod");
		SetSwitches({});
		ResetState();
		LoadConvertedDestTextures();
	}

	void TearDown() override
	{
		ResetState();
		FreeConvertedDestTextures();
		SetSwitches({});
		ImportLibTest::TearDown();
	}

	static void ResetState()
	{
		ResetMaterialConversionState();
		GetMaterialCache().Clear();
		GetSpriteSheetCache().Clear();
		ResetParticleMaterialState();
		SetParticleExportRoot("");
		ResetTextureBookkeeping();
	}

	// The old mod's name (brix when it holds "brix") and the new mod's name (the game name the shaders depend on).
	static void SetModNames(const char* oldMod, const char* newMod)
	{
		std::strncpy(ImportSettings().m_szImportModName, oldMod, sizeof(ImportSettings().m_szImportModName) - 1);
		SetQuarn2ModName(newMod);
	}

	static void SetSwitches(std::initializer_list<const char*> switches)
	{
		std::vector<const char*> args = {"quarn1import_test"};
		args.insert(args.end(), switches.begin(), switches.end());
		CommandLine()->CreateCmdLine(static_cast<int>(args.size()), args.data());
	}

	void OldGameFile(const std::string& relative, const std::string& text) { MakeFile("old/game/" + relative, text); }
	void OldContentFile(const std::string& relative, const std::string& text)
	{
		MakeFile("old/content/" + relative, text);
	}
	// An old texture file in the old game tree, made from a description (see ztfdescription.h).
	void OldTexture(const std::string& relative, const char* description)
	{
		CUtlBuffer bytes;
		CUtlString error;
		ASSERT_TRUE(BuildZTFFromDescription(description, bytes, error)) << error.Get();
		MakeFile("old/game/" + relative,
		         std::string(static_cast<const char*>(bytes.Base()), static_cast<std::size_t>(bytes.TellPut())));
	}
	std::string NewContent(const std::string& relative) const { return P("new/content/" + relative); }
	std::string ReadNewContent(const std::string& relative) const
	{
		return implibtest::ReadAllText(NewContent(relative));
	}

	// A TGA file of RGBA pixels (r, g, b, a per texel, rows top first).
	static std::string TgaBytes(int width, int height, const std::vector<uint8>& rgba, bool withAlpha = true)
	{
		CUtlBuffer buffer;
		TGAWriter::WriteToBuffer(rgba.data(), buffer, width, height, IMAGE_FORMAT_RGBA8888,
		                         withAlpha ? IMAGE_FORMAT_RGBA8888 : IMAGE_FORMAT_RGB888);
		return std::string(static_cast<const char*>(buffer.Base()), static_cast<std::size_t>(buffer.TellPut()));
	}
	static std::vector<uint8> Solid(int width, int height, uint8 r, uint8 g, uint8 b, uint8 a)
	{
		std::vector<uint8> pixels;
		for (int i = 0; i < width * height; ++i)
			pixels.insert(pixels.end(), {r, g, b, a});
		return pixels;
	}
	// A 2 x 2 image of four different colours.
	static std::vector<uint8> Checker() { return {10, 20, 30, 255, 40, 50, 60, 128, 70, 80, 90, 0, 100, 110, 120, 64}; }

	static KeyValues* Parse(const char* text)
	{
		KeyValues* tree = new KeyValues("material");
		EXPECT_TRUE(tree->LoadFromBuffer("test", text)) << text;
		return tree;
	}
};

// Owns a tree for the length of a test.
struct TreeHolder
{
	explicit TreeHolder(KeyValues* tree) : m_pTree(tree) {}
	~TreeHolder()
	{
		if (m_pTree)
			m_pTree->deleteThis();
	}
	TreeHolder(const TreeHolder&) = delete;
	TreeHolder& operator=(const TreeHolder&) = delete;
	KeyValues* operator->() const { return m_pTree; }
	KeyValues* Get() const { return m_pTree; }
	KeyValues* m_pTree;
};
} // namespace materialtest
