// The light-simulation tests run against the real stand-in modules (file system, resource system, render device,
// scene system) over a scratch game and content tree. Names are unique per test because the resource system keeps
// what it loaded for the life of the process.
#pragma once

#include "lightsimfixtures.h"

#include <texturelib/compiledtexture.h>
#include <texturelib/lightsimservices.h>

#include <testsupport/scratchfolder.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlbuffer.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lightsimtest
{
struct Modules_t
{
	IFileSystem* m_pFileSystem = nullptr;
	ILightSimResourceSystem* m_pResources = nullptr;
	ILightSimRenderDevice* m_pDevice = nullptr;
	ILightSimSceneSystem* m_pScene = nullptr;
};

inline const Modules_t& Modules()
{
	static const Modules_t s_Modules = []
	{
		Modules_t m;
		m.m_pFileSystem = static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		g_pFullFileSystem = m.m_pFileSystem;
		m.m_pResources = static_cast<ILightSimResourceSystem*>(
			Plat_LoadModuleInterface("resourcesystem", RESOURCESYSTEM_INTERFACE_VERSION));
		m.m_pScene = static_cast<ILightSimSceneSystem*>(
			Plat_LoadModuleInterface("scenesystem", SCENESYSTEM_INTERFACE_VERSION));
		if (auto* mgr = static_cast<IRenderDeviceMgr*>(
				Plat_LoadModuleInterface("rendersystemempty", RENDER_DEVICE_MGR_INTERFACE_VERSION)))
			if (CreateInterfaceFn factory = mgr->CreateDevice(0, 0, 0))
				m.m_pDevice = static_cast<ILightSimRenderDevice*>(
					static_cast<IRenderDevice*>(factory(RENDER_DEVICE_INTERFACE_VERSION, nullptr)));
		return m;
	}();
	return s_Modules;
}

// A plain RGBA8888 chain (smallest level first) whose level j is filled with colour(j).
template <typename ColourFn>
std::vector<uint8> LevelChain(int width, int height, int mips, ColourFn colour)
{
	std::vector<uint8> chain;
	for (int level = mips - 1; level >= 0; --level)
	{
		const int w = std::max(width >> level, 1);
		const int h = std::max(height >> level, 1);
		const std::vector<uint8> rgba = colour(level);
		for (int i = 0; i < w * h; ++i)
			chain.insert(chain.end(), rgba.begin(), rgba.end());
	}
	return chain;
}

class LightSimTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		const Modules_t& m = Modules();
		ASSERT_NE(m.m_pFileSystem, nullptr);
		ASSERT_NE(m.m_pResources, nullptr);
		ASSERT_NE(m.m_pDevice, nullptr);
		ASSERT_NE(m.m_pScene, nullptr);
		m_pScratch = std::make_unique<testsupport::CScratchFolder>("lightsim_test");
		m_Game = m_pScratch->Path("game");
		m_Content = m_pScratch->Path("content");
		m_pScratch->MakeDir("game");
		m_pScratch->MakeDir("content");
		m.m_pFileSystem->AddSearchPath(m_Game.c_str(), "GAME");
		m.m_pFileSystem->AddSearchPath(m_Content.c_str(), "CONTENT");
		LightSimServices_t& services = LightSimServices();
		services.m_pResourceSystem = m.m_pResources;
		services.m_pRenderDevice = m.m_pDevice;
		services.m_pSceneSystem = m.m_pScene;
		services.m_pFileSystem = m.m_pFileSystem;
		m_Prefix = "t" + std::to_string(++s_nTests) + "/";
	}
	void TearDown() override
	{
		Modules().m_pFileSystem->RemoveSearchPath(m_Game.c_str(), "GAME");
		Modules().m_pFileSystem->RemoveSearchPath(m_Content.c_str(), "CONTENT");
		LightSimServices() = LightSimServices_t();
		m_pScratch.reset();
	}

	// A name of this test: "<folder>/t<N>/<name>".
	std::string Name(const std::string& folder, const std::string& name) const { return folder + "/" + m_Prefix + name; }

	// Writes the compiled file of a texture resource and returns its handle.
	uint64 WriteTexture(const std::string& name, const CompiledTextureWriteDesc_t& writeDesc, const std::vector<uint8>& chain)
	{
		CUtlBuffer file;
		EXPECT_TRUE(WriteCompiledTexture(writeDesc, chain.data(), int64(chain.size()), file));
		WriteGameFile(name + "_c", file);
		return Modules().m_pResources->FindOrCreateResourceHandle(name.c_str());
	}
	void WriteGameFile(const std::string& relative, const CUtlBuffer& bytes)
	{
		m_pScratch->Write("game/" + relative,
			std::string(static_cast<const char*>(bytes.Base()), std::size_t(bytes.TellMaxPut())));
	}
	// An RGBA8888 texture (format code 4) with the given levels.
	uint64 WriteRGBATexture(const std::string& name, int width, int height, int mips, const std::vector<uint8>& chain,
		int32 compression = COMPILED_TEXTURE_PLAIN, uint16 flags = 0, int depth = 1)
	{
		CompiledTextureWriteDesc_t writeDesc;
		writeDesc.m_nWidth = width;
		writeDesc.m_nHeight = height;
		writeDesc.m_nDepth = depth;
		writeDesc.m_nFlags = flags;
		writeDesc.m_nFormatCode = 4;
		writeDesc.m_nMipCount = mips;
		writeDesc.m_nCompression = compression;
		return WriteTexture(name, writeDesc, chain);
	}
	// A one-level texture of zero texels, Zstandard-coded: a file of a few kilobytes whose level can decode to far
	// more texels than any image may have.
	uint64 WriteZeroTexture(const std::string& name, int width, int height, uint8 code, uint16 flags = 0)
	{
		CompiledTextureWriteDesc_t writeDesc;
		writeDesc.m_nWidth = width;
		writeDesc.m_nHeight = height;
		writeDesc.m_nFlags = flags;
		writeDesc.m_nFormatCode = code;
		writeDesc.m_nMipCount = 1;
		writeDesc.m_nCompression = COMPILED_TEXTURE_ZSTD;
		const int64 faces = (flags & COMPILED_TEXTURE_CUBE_MAP) ? 6 : 1;
		const std::vector<uint8> chain(std::size_t(
			faces * ImageLoader::GetMemRequired64(width, height, 1, 1, CompiledTextureFormatFromCode(code))));
		return WriteTexture(name, writeDesc, chain);
	}
	// A material as KeyValues text in the content tree; returns its handle.
	uint64 WriteMaterial(const std::string& name, const std::string& body)
	{
		m_pScratch->Write("content/" + name, "Layer0\n{\n" + body + "}\n");
		return Modules().m_pResources->FindOrCreateResourceHandle(name.c_str());
	}

	std::unique_ptr<testsupport::CScratchFolder> m_pScratch;
	std::string m_Game;
	std::string m_Content;
	std::string m_Prefix;
	static inline int s_nTests = 0;
};
} // namespace lightsimtest
