// The resource system as the tools use it without a running game: resource names become handles (their name hash,
// so a name keeps its handle), texture data comes from the compiled file's header on "GAME", and a material is its
// KeyValues3 or KeyValues text (the source on "CONTENT", else the compiled file on "GAME") answering parameters by
// name token. Start-up manifest groups load nothing: there is nothing to preload here.
#include "textmaterial.h"

#include <texturelib/compiledtexture.h>
#include <texturelib/lightsimservices.h>

#include <keyvalues3/resourcename.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/interface.h>
#include <plinth0/utlbuffer.h>

#include <memory>
#include <string>
#include <unordered_map>

namespace
{
struct ManifestGroup_t
{
	std::string m_Name;
};

class CResourceSystem final : public CBaseAppSystem<ILightSimResourceSystem>
{
public:
	int GetLevel() override { return 2; }

	// Manifest groups: a record per group so that the caller's wait and release pair up; nothing is preloaded.
	ResourceManifestHandle_t LoadResourceManifestGroup(const char* groupName, const char* /*requester*/,
		int /*priority*/) override
	{
		return new ManifestGroup_t{groupName ? groupName : ""};
	}
	void WaitForManifest(ResourceManifestHandle_t /*manifest*/) override {}
	void FinishPendingLoads() override {}
	void UpdateSimple() override {}
	void ReleaseResourceManifest(ResourceManifestHandle_t manifest) override
	{
		delete static_cast<ManifestGroup_t*>(manifest);
	}

	LightSimResourceHandle_t FindOrCreateResourceHandle(const char* name) override
	{
		CBufferString fixed;
		if (!name || !*name || !FixupResourceNameTo(name, fixed) || fixed.IsEmpty())
			return 0;
		const LightSimResourceHandle_t handle = ResourceNameHash(fixed.Get(), fixed.Length());
		Entry_t& entry = m_Entries[handle];
		if (entry.m_Name.empty())
			entry.m_Name = fixed.Get();
		return handle;
	}

	const void* GetResourceData(LightSimResourceHandle_t handle, uint32 type) override
	{
		Entry_t* entry = Find(handle);
		if (!entry || ResourceTypeCodeFromName(entry->m_Name.c_str()) != type)
			return nullptr;
		if (type == RESOURCE_TYPE_TEXTURE)
			return LoadTexture(*entry);
		if (type == RESOURCE_TYPE_MATERIAL)
			return LoadMaterialData(*entry);
		return nullptr;
	}

	const char* GetResourceName(LightSimResourceHandle_t handle) override
	{
		const Entry_t* entry = Find(handle);
		return entry ? entry->m_Name.c_str() : nullptr;
	}

	LightSimResourceHandle_t GetTextureResourceHandle(MaterialTexture_t texture) override
	{
		return FindOrCreateResourceHandle(texture);
	}

	const ILightSimMaterial* LoadMaterial(const char* name, const char* /*callerTag*/) override
	{
		const auto* data = static_cast<const MaterialResourceData_t*>(
			GetResourceData(FindOrCreateResourceHandle(name), RESOURCE_TYPE_MATERIAL));
		return data && data->m_nCount > 0 ? data->m_pMaterial : nullptr;
	}

private:
	struct Entry_t
	{
		std::string m_Name;
		std::unique_ptr<TextureResourceData_t> m_pTexture;
		std::unique_ptr<CTextMaterial> m_pMaterial;
		MaterialResourceData_t m_MaterialData;
	};

	Entry_t* Find(LightSimResourceHandle_t handle)
	{
		const auto it = m_Entries.find(handle);
		return it == m_Entries.end() ? nullptr : &it->second;
	}

	static IFileSystem* FileSystem() { return LightSimFileSystem(); }

	// Failures are not kept: the file may appear later.
	const TextureResourceData_t* LoadTexture(Entry_t& entry)
	{
		if (entry.m_pTexture)
			return entry.m_pTexture.get();
		IFileSystem* fs = FileSystem();
		CUtlBuffer file;
		const std::string compiled = entry.m_Name + "_c";
		if (!fs || !fs->ReadFile(compiled.c_str(), "GAME", file))
			return nullptr;
		CompiledTextureLayout_t layout;
		if (!ReadCompiledTextureLayout(file.Base(), file.TellMaxPut(), layout))
			return nullptr;
		auto data = std::make_unique<TextureResourceData_t>();
		data->m_nWidth = layout.m_nWidth;
		data->m_nHeight = layout.m_nHeight;
		data->m_nDepth = layout.m_nDepth;
		data->m_nMipCount = layout.m_nMipCount;
		data->m_nImages = layout.m_nImages;
		data->m_nCompiledFlags = layout.m_Header.m_nFlags;
		data->m_Format = layout.m_Format;
		entry.m_pTexture = std::move(data);
		return entry.m_pTexture.get();
	}

	const MaterialResourceData_t* LoadMaterialData(Entry_t& entry)
	{
		if (entry.m_pMaterial)
			return &entry.m_MaterialData;
		IFileSystem* fs = FileSystem();
		if (!fs)
			return nullptr;
		CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
		const std::string compiled = entry.m_Name + "_c";
		if (!fs->ReadFile(entry.m_Name.c_str(), "CONTENT", text) && !fs->ReadFile(compiled.c_str(), "GAME", text))
			return nullptr;
		auto material = std::make_unique<CTextMaterial>();
		if (!material->Parse(text, entry.m_Name.c_str()))
			return nullptr;
		entry.m_pMaterial = std::move(material);
		entry.m_MaterialData.m_nCount = 1;
		entry.m_MaterialData.m_pMaterial = entry.m_pMaterial.get();
		return &entry.m_MaterialData;
	}

	std::unordered_map<LightSimResourceHandle_t, Entry_t> m_Entries;
};
} // namespace

EXPOSE_SINGLE_INTERFACE(CResourceSystem, ILightSimResourceSystem, RESOURCESYSTEM_INTERFACE_VERSION);
DEFINE_MODULE_CREATEINTERFACE()
