#include <testsupport/materialmod.h>

#include <testsupport/scratchfolder.h>

#include <texturelib/compiledtexture.h>
#include <texturelib/lightsimservices.h>
#include <toolrenderutils/toolmaterials.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>
#include <plinth0/utlbuffer.h>

#include <vector>

namespace testsupport
{
namespace
{
struct Modules_t
{
	IFileSystem* m_pFileSystem = nullptr;
	CreateInterfaceFn m_pResourceFactory = nullptr;
};

const Modules_t& Modules()
{
	static const Modules_t s_Modules = []
	{
		Modules_t modules;
		modules.m_pFileSystem =
			static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
		int error = 0;
		if (PlatModule_t module = Plat_LoadModule("resourcesystem", &error))
			modules.m_pResourceFactory = Plat_GetModuleInterfaceFactory(module);
		return modules;
	}();
	return s_Modules;
}

int g_nMods = 0;
} // namespace

CMaterialTestMod::CMaterialTestMod()
{
	const Modules_t& modules = Modules();
	if (!modules.m_pFileSystem || !modules.m_pResourceFactory)
		return;
	g_pFullFileSystem = modules.m_pFileSystem;
	LightSimServices().m_pFileSystem = modules.m_pFileSystem;
	m_pScratch = std::make_unique<CScratchFolder>("material_mod");
	m_pScratch->MakeDir("game");
	m_pScratch->MakeDir("content");
	modules.m_pFileSystem->AddSearchPath(m_pScratch->Path("game").c_str(), "GAME");
	modules.m_pFileSystem->AddSearchPath(m_pScratch->Path("content").c_str(), "CONTENT");
	m_Folder = "m" + std::to_string(++g_nMods);
	m_bReady = ConnectToolMaterialServices(modules.m_pResourceFactory);
}

CMaterialTestMod::~CMaterialTestMod()
{
	SetToolMaterialServices(nullptr, nullptr);
	if (!m_pScratch)
		return;
	Modules().m_pFileSystem->RemoveSearchPath(m_pScratch->Path("game").c_str(), "GAME");
	Modules().m_pFileSystem->RemoveSearchPath(m_pScratch->Path("content").c_str(), "CONTENT");
	LightSimServices().m_pFileSystem = nullptr;
}

std::string CMaterialTestMod::Name(const std::string& file) const
{
	return "materials/" + m_Folder + "/" + file;
}

void CMaterialTestMod::WriteContentFile(const std::string& name, const std::string& text) const
{
	if (m_pScratch)
		m_pScratch->Write("content/" + name, text);
}

std::string CMaterialTestMod::WriteMaterial(const std::string& file, const std::string& body) const
{
	const std::string name = Name(file);
	WriteContentFile(name, "Layer0\n{\n" + body + "}\n");
	return name;
}

bool CMaterialTestMod::WriteTexture(const std::string& name, int width, int height) const
{
	if (!m_pScratch)
		return false;
	CompiledTextureWriteDesc_t desc;
	desc.m_nWidth = width;
	desc.m_nHeight = height;
	desc.m_nFormatCode = 4; // RGBA8888
	desc.m_nMipCount = 1;
	const std::vector<uint8> chain(std::size_t(width) * std::size_t(height) * 4, 0x80);
	CUtlBuffer file;
	if (!WriteCompiledTexture(desc, chain.data(), int64(chain.size()), file))
		return false;
	m_pScratch->Write("game/" + name + "_c",
		std::string(static_cast<const char*>(file.Base()), std::size_t(file.TellMaxPut())));
	return true;
}
} // namespace testsupport
