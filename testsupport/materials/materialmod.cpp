/*
 * Loads the file-system and resource modules, points the global file system and the light-sim
 * services at the new one, and adds two scratch folders as search paths. Files are then written
 * straight to the scratch folder, content as text and textures in compiled form, under the names
 * the resource system looks up. The destructor takes these steps back: services first, then paths
 * and globals, then the modules.
 */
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
// Counts the mods made in this process; the first gets the folder "m1", the next "m2".
int g_nMods = 0;
} // namespace

// The modules are loaded for the mod's life only, so the process is left as it was found (a module kept loaded
// would keep the search paths other tests leave on it).
CMaterialTestMod::CMaterialTestMod()
{
	int error = 0;
	m_pFileSystemModule = Plat_LoadModule("filesystem_stdio", &error);
	m_pResourceModule = Plat_LoadModule("resourcesystem", &error);
	CreateInterfaceFn fileSystemFactory = m_pFileSystemModule ? Plat_GetModuleInterfaceFactory(m_pFileSystemModule) : nullptr;
	CreateInterfaceFn resourceFactory = m_pResourceModule ? Plat_GetModuleInterfaceFactory(m_pResourceModule) : nullptr;
	m_pFileSystem = fileSystemFactory ? static_cast<IFileSystem*>(fileSystemFactory(FILESYSTEM_INTERFACE_VERSION, nullptr)) : nullptr;
	// Stops before any global is changed; modules that did load are still unloaded by the
	// destructor.
	if (!m_pFileSystem || !resourceFactory)
		return;
	m_pPreviousFileSystem = g_pFullFileSystem;
	g_pFullFileSystem = m_pFileSystem;
	LightSimServices().m_pFileSystem = m_pFileSystem;
	// From here on a non-null m_pScratch also tells the destructor that the globals and search
	// paths need undoing.
	m_pScratch = std::make_unique<CScratchFolder>("material_mod");
	m_pScratch->MakeDir("game");
	m_pScratch->MakeDir("content");
	m_pFileSystem->AddSearchPath(m_pScratch->Path("game").c_str(), "GAME");
	m_pFileSystem->AddSearchPath(m_pScratch->Path("content").c_str(), "CONTENT");
	m_Folder = "m" + std::to_string(++g_nMods);
	m_bReady = ConnectToolMaterialServices(resourceFactory);
}

CMaterialTestMod::~CMaterialTestMod()
{
	// Disconnected first, while the resource module they came from is still loaded.
	SetToolMaterialServices(nullptr, nullptr);
	if (m_pScratch)
	{
		m_pFileSystem->RemoveSearchPath(m_pScratch->Path("game").c_str(), "GAME");
		m_pFileSystem->RemoveSearchPath(m_pScratch->Path("content").c_str(), "CONTENT");
		LightSimServices().m_pFileSystem = nullptr;
		g_pFullFileSystem = m_pPreviousFileSystem;
	}
	// The resource module goes before the file-system module, the reverse of the load order.
	if (m_pResourceModule)
		Plat_UnloadModule(m_pResourceModule);
	if (m_pFileSystemModule)
		Plat_UnloadModule(m_pFileSystemModule);
}

std::string CMaterialTestMod::Name(const std::string& file) const
{
	// The file "wall.vmat" in the first mod becomes "materials/m1/wall.vmat".
	return "materials/" + m_Folder + "/" + file;
}

void CMaterialTestMod::WriteContentFile(const std::string& name, const std::string& text) const
{
	// Does nothing when the constructor stopped early, as there is no folder to write to.
	if (m_pScratch)
		m_pScratch->Write("content/" + name, text);
}

std::string CMaterialTestMod::WriteMaterial(const std::string& file, const std::string& body) const
{
	const std::string name = Name(file);
	// The body goes between the braces unchanged, so its last line needs its own line end.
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
	// Four bytes a pixel, each 0x80: a 4 by 2 texture takes 32 bytes, mid-grey with half alpha.
	const std::vector<uint8> chain(std::size_t(width) * std::size_t(height) * 4, 0x80);
	CUtlBuffer file;
	if (!WriteCompiledTexture(desc, chain.data(), int64(chain.size()), file))
		return false;
	// The compiled file carries "_c" after the resource name: "a.ztex" is stored as
	// "game/a.ztex_c".
	m_pScratch->Write("game/" + name + "_c",
		std::string(static_cast<const char*>(file.Base()), std::size_t(file.TellMaxPut())));
	return true;
}
} // namespace testsupport
