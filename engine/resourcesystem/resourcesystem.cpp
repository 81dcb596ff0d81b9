// The resource system as the tools use it without a running game: resource names become handles (their name hash,
// so a name keeps its handle), texture data comes from the compiled file's header on "GAME", and a material is its
// KeyValues3 or KeyValues text (the source on "CONTENT", else the compiled file on "GAME") answering parameters by
// name token. Start-up manifest groups load nothing: there is nothing to preload here.
#include "materialresources.h"
#include "textmaterial.h"

#include <texturelib/compiledtexture.h>
#include <texturelib/lightsimservices.h>

#include <keyvalues3/resourcename.h>
#include <toolrenderutils/toolservices.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/interface.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A resource as the tools hold it: found by its typed name, loaded on demand, counted by strong handles.
struct ToolResource_t
{
	std::string m_Name;
	// The key of the entry in m_Entries that owns the loaded data.
	LightSimResourceHandle_t m_hHandle = 0;
	// TOOL_RESOURCE_STATUS_LOADED or 0; a failed load is 0 with the failed flag set.
	int32 m_nStatus = 0;
	uint32 m_nFlags = 0;
	// Changed by AddRef and Release alone; FindResource hands out the record without counting it.
	int32 m_nRefs = 0;
	// Borrowed from the entry of m_hHandle, so it has to be cleared whenever that entry's data is
	// freed.
	const void* m_pData = nullptr;
};

namespace
{
struct ManifestGroup_t
{
	std::string m_Name;
};

// Two faces over two tables. m_Entries, keyed by name hash, owns the loaded textures and
// materials; m_ToolResources, keyed by fixed name, adds the status, flags and reference count the
// tools ask for and borrows its data from the first. A tool load therefore passes through
// FindResource, LoadToolResource and GetResourceData before it reaches a file.
class CResourceSystem final : public CBaseAppSystem<ILightSimResourceSystem>, public IToolResourceSystem
{
public:
	int GetLevel() override { return 2; }

	void* QueryInterface(const char* interfaceName) override
	{
		// The cast matters: with two base classes the two interface pointers differ, and a void*
		// carries no type to correct it later.
		if (interfaceName && !strcmp(interfaceName, TOOL_RESOURCE_SYSTEM_INTERFACE_VERSION))
			return static_cast<IToolResourceSystem*>(this);
		// Answered by another object with its own records and counts; nothing loaded there shows
		// up in the tables of this class.
		if (interfaceName && !strcmp(interfaceName, TOOL_MATERIAL_RESOURCES_INTERFACE_VERSION))
			return static_cast<IToolMaterialResources*>(&MaterialResources());
		return nullptr;
	}

	// --- The tools' face ---------------------------------------------------------------------------------------

	ToolResourceHandle_t FindResource(const char* typedName, bool load) override
	{
		// The fixed form is the key, so spellings that fix to the same text share one record.
		CBufferString fixed;
		if (!typedName || !*typedName || !FixupResourceNameTo(typedName, fixed) || fixed.IsEmpty())
			return nullptr;
		const auto it = m_ToolResources.find(fixed.Get());
		// Without load, an unknown name gives null and leaves no record behind.
		ToolResource_t* resource = it == m_ToolResources.end() ? nullptr : it->second.get();
		if (!resource && !load)
			return nullptr;
		if (!resource)
		{
			auto created = std::make_unique<ToolResource_t>();
			created->m_Name = fixed.Get();
			created->m_hHandle = FindOrCreateResourceHandle(fixed.Get());
			// Taken before the unique_ptr moves into the map; the move changes the owner, not the
			// address.
			resource = created.get();
			m_ToolResources.emplace(resource->m_Name, std::move(created));
		}
		// A resource that failed or was released is tried again on each loading call. The record
		// is returned even when the load fails, so callers have to look at its status.
		if (load && resource->m_nStatus != TOOL_RESOURCE_STATUS_LOADED)
			LoadToolResource(*resource);
		return resource;
	}
	ToolResourceHandle_t LoadResourceStrong(const char* typedName, const char* /*context*/) override
	{
		ToolResourceHandle_t resource = FindResource(typedName, true);
		// Unlike FindResource, a failed load gives null here and takes no reference, so there is
		// nothing to release.
		if (!resource || resource->m_nStatus != TOOL_RESOURCE_STATUS_LOADED)
			return nullptr;
		AddRef(resource);
		return resource;
	}
	int32 GetStatus(ToolResourceHandle_t handle) override { return handle ? handle->m_nStatus : 0; }
	uint32 GetFlags(ToolResourceHandle_t handle) override { return handle ? handle->m_nFlags : 0; }
	const char* GetName(ToolResourceHandle_t handle) override { return handle ? handle->m_Name.c_str() : nullptr; }
	const void* GetData(ToolResourceHandle_t handle) override { return handle ? handle->m_pData : nullptr; }
	const void* GetRecord(ToolResourceHandle_t handle) override { return handle; }
	void AddRef(ToolResourceHandle_t handle) override
	{
		if (handle)
			++handle->m_nRefs;
	}
	// At zero the loaded data goes; the record stays so handles held elsewhere keep naming the resource.
	void Release(ToolResourceHandle_t handle) override
	{
		// A count already at 0 is left alone and never goes negative. From 2 the count drops to 1
		// and the data stays; from 1 it reaches 0 and the data is freed below.
		if (!handle || handle->m_nRefs <= 0 || --handle->m_nRefs > 0)
			return;
		if (Entry_t* entry = Find(handle->m_hHandle))
		{
			entry->m_pTexture.reset();
			entry->m_pMaterial.reset();
			// Its m_pMaterial pointed at the material just freed, so it goes back to the empty
			// state with it.
			entry->m_MaterialData = MaterialResourceData_t();
		}
		handle->m_pData = nullptr;
		// Lets the next loading FindResource read the file again.
		handle->m_nStatus = 0;
	}
	int32 GetRefCount(ToolResourceHandle_t handle) override { return handle ? handle->m_nRefs : 0; }
	// A null name still pushes an entry, so every EndLoadingScope has one to pop.
	void BeginLoadingScope(const char* name) override { m_LoadingScopes.emplace_back(name ? name : ""); }
	void EndLoadingScope() override
	{
		if (!m_LoadingScopes.empty())
			m_LoadingScopes.pop_back();
	}
	void RegisterListener(IToolsResourceListener* listener) override
	{
		// Adding a listener again has no effect, so one UnregisterListener is enough to remove it.
		if (listener && std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
			m_Listeners.push_back(listener);
	}
	void UnregisterListener(IToolsResourceListener* listener) override
	{
		m_Listeners.erase(std::remove(m_Listeners.begin(), m_Listeners.end(), listener), m_Listeners.end());
	}
	void NotifyResourcesChanged(const ToolResourceChange_t* changes, int32 count) override
	{
		// A listener may unregister itself while it is told.
		const std::vector<IToolsResourceListener*> listeners = m_Listeners;
		for (IToolsResourceListener* listener : listeners)
			listener->OnResourcesChanged(changes, count);
	}

	// Manifest groups: a record per group so that the caller's wait and release pair up; nothing is preloaded.
	ResourceManifestHandle_t LoadResourceManifestGroup(const char* groupName, const char* /*requester*/,
		int /*priority*/) override
	{
		// Owned by the caller until it comes back through ReleaseResourceManifest; a null group
		// name becomes an empty one.
		return new ManifestGroup_t{groupName ? groupName : ""};
	}
	void WaitForManifest(ResourceManifestHandle_t /*manifest*/) override {}
	void FinishPendingLoads() override {}
	void UpdateSimple() override {}
	void ReleaseResourceManifest(ResourceManifestHandle_t manifest) override
	{
		// The cast restores the type that was allocated, so the name is destroyed with the group;
		// null is ignored.
		delete static_cast<ManifestGroup_t*>(manifest);
	}

	LightSimResourceHandle_t FindOrCreateResourceHandle(const char* name) override
	{
		CBufferString fixed;
		if (!name || !*name || !FixupResourceNameTo(name, fixed) || fixed.IsEmpty())
			return 0;
		// The handle is computed from the name and not handed out in sequence, so a name gives the
		// same handle however often and in whatever order it is asked for.
		const LightSimResourceHandle_t handle = ResourceNameHash(fixed.Get(), fixed.Length());
		Entry_t& entry = m_Entries[handle];
		// An empty name marks an entry that operator[] has just made; a known entry keeps its name
		// and data.
		if (entry.m_Name.empty())
			entry.m_Name = fixed.Get();
		return handle;
	}

	const void* GetResourceData(LightSimResourceHandle_t handle, uint32 type) override
	{
		Entry_t* entry = Find(handle);
		// The type asked for has to match the one the name itself gives, so a texture handle asked
		// for as a material answers null and opens no file.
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
		// The texture is identified by its name text, so this is the ordinary lookup by name.
		return FindOrCreateResourceHandle(texture);
	}

	const ILightSimMaterial* LoadMaterial(const char* name, const char* /*callerTag*/) override
	{
		// GetResourceData returns an untyped pointer; for RESOURCE_TYPE_MATERIAL it comes from
		// LoadMaterialData, which makes this cast the right one.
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
		// What GetResourceData gives for a material; its pointer borrows from m_pMaterial and is
		// set and reset together with it.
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
		// Read once; Release empties the pointer, and the next call goes back to the file.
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
		// Only the description is kept: the file buffer with the texel data ends with this call.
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
		// The owned material is the mark that m_MaterialData is filled, so both have to change
		// together.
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
		// Stored only after a successful parse, so a broken file leaves the entry empty and the
		// next call tries again.
		entry.m_pMaterial = std::move(material);
		entry.m_MaterialData.m_nCount = 1;
		entry.m_MaterialData.m_pMaterial = entry.m_pMaterial.get();
		return &entry.m_MaterialData;
	}

	// Textures and materials load from their files; other kinds have no loader here and fail.
	void LoadToolResource(ToolResource_t& resource)
	{
		const uint32 type = uint32(ResourceTypeCodeFromName(resource.m_Name.c_str()));
		const void* data = nullptr;
		if (type == RESOURCE_TYPE_TEXTURE || type == RESOURCE_TYPE_MATERIAL)
			data = GetResourceData(resource.m_hHandle, type);
		resource.m_pData = data;
		resource.m_nStatus = data ? TOOL_RESOURCE_STATUS_LOADED : 0;
		// Only the failed bit changes, so a later success clears the mark of an earlier failure
		// and other bits stay.
		resource.m_nFlags = data ? (resource.m_nFlags & ~TOOL_RESOURCE_FLAG_FAILED)
								 : (resource.m_nFlags | TOOL_RESOURCE_FLAG_FAILED);
	}

	// Entries are not erased and a rehash does not move them, so pointers to an entry's name or
	// m_MaterialData stay good as the map grows.
	std::unordered_map<LightSimResourceHandle_t, Entry_t> m_Entries;
	std::unordered_map<std::string, std::unique_ptr<ToolResource_t>> m_ToolResources;
	std::vector<std::string> m_LoadingScopes;
	std::vector<IToolsResourceListener*> m_Listeners;
};
} // namespace

// Published under the light-simulation interface; the tools' face and the material face are
// reached from it through QueryInterface.
EXPOSE_SINGLE_INTERFACE(CResourceSystem, ILightSimResourceSystem, RESOURCESYSTEM_INTERFACE_VERSION);
DEFINE_MODULE_CREATEINTERFACE()
