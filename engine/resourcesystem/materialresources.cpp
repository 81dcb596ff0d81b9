/*
 * Keeps one record per resource name and hands out the record's address as the handle. A load
 * finds or creates the record, reads the source text or the compiled file and parses it into a
 * material or a KeyValues3 root; the state and the failed flag then tell what came of it. One
 * mutex guards the record table, the load state and the listener list. Records are not removed
 * while the object lives, so a handle outlasts its data and a later load fills the same record
 * again.
 */
#include "materialresources.h"

#include <texturelib/compiledtexture.h>
#include <texturelib/lightsimservices.h>

#include <keyvalues3/kv3file.h>
#include <keyvalues3/resourcename.h>
#include <keyvalues3/zdatafilemanager.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/utlstring.h>
#include <plinth0/interface.h>
#include <plinth0/utlbuffer.h>

#include <algorithm>

// Lives on the heap behind a unique_ptr: handles and m_NameRecord.m_pszName point into it and have
// to survive a rehash of m_Records.
struct CMaterialResources::Record_t : ResourceHandleRecord_t
{
	std::string m_Name;
	ResourceNameRecord_t m_NameRecord;
	uint64 m_nType = 0;
	// The hash of the name, written once when the record is made, so GetResourceValue reads it
	// without the lock.
	uint64 m_nValue = 0;
	uint32 m_nFlags = 0;
	// RESOURCE_STATE_LOADED or 0. A failed load also leaves 0; only the flag in m_nFlags tells it
	// from a record that was not loaded yet.
	int32 m_nState = 0;
	std::unique_ptr<CToolTextMaterial> m_pMaterial;
	std::unique_ptr<KeyValues3> m_pData; // the root of a typed data file
};

namespace
{
constexpr const char kErrorMaterialName[] = "materials/default/error.zmat";

// The width and height in a compiled texture's header; false when the file cannot be read.
bool ReadCompiledTextureSize(IFileSystem* fs, const std::string& textureName, int32& width, int32& height)
{
	CUtlBuffer file;
	const std::string compiled = textureName + "_c";
	CompiledTextureLayout_t layout;
	if (!fs->ReadFile(compiled.c_str(), "GAME", file) || !ReadCompiledTextureLayout(file.Base(), file.TellMaxPut(), layout))
		return false;
	// Written only on success, so a failure leaves the caller's values as they were.
	width = layout.m_nWidth;
	height = layout.m_nHeight;
	return true;
}
} // namespace

CMaterialResources::CMaterialResources() : m_pErrorMaterial(std::make_unique<Record_t>())
{
	// Always loaded and always held: the fallback never goes away.
	Record_t& error = *m_pErrorMaterial;
	error.m_Name = kErrorMaterialName;
	// Taken after m_Name has its final text; assigning m_Name again could leave this pointer
	// dangling.
	error.m_NameRecord.m_pszName = error.m_Name.c_str();
	error.m_pName = &error.m_NameRecord;
	error.m_nType = ResourceTypeCodeFromExtension("zmat");
	error.m_nValue = ResourceNameHash(error.m_Name.c_str(), int(error.m_Name.size()));
	error.m_nState = RESOURCE_STATE_LOADED;
	// Nothing is parsed into it, so the fallback depends on no file. The record is not in
	// m_Records either: loading the same name through FindOrBlockingLoad makes a separate record.
	error.m_pMaterial = std::make_unique<CToolTextMaterial>();
	error.m_nRefCount.store(1);
}

CMaterialResources::~CMaterialResources() = default;

CMaterialResources::Record_t* CMaterialResources::AsRecord(ResourceHandle_t handle)
{
	// Valid only for handles this object gave out, since the downcast checks nothing; null stays
	// null.
	return static_cast<Record_t*>(handle);
}

CMaterialResources::Record_t* CMaterialResources::FindOrCreateRecord(const CResourceNameTyped& name)
{
	if (name.IsEmpty())
		return nullptr;
	// A new name gets an empty slot that is filled below; a known one comes back as it is, loaded
	// or not.
	std::unique_ptr<Record_t>& slot = m_Records[name.GetName()];
	if (!slot)
	{
		slot = std::make_unique<Record_t>();
		slot->m_Name = name.GetName();
		slot->m_NameRecord.m_pszName = slot->m_Name.c_str();
		slot->m_pName = &slot->m_NameRecord;
		slot->m_nType = name.GetTypeCode();
		// A typed name that carries hash 0 has its hash computed from the text instead.
		slot->m_nValue = name.GetNameHash() ? name.GetNameHash()
											: ResourceNameHash(slot->m_Name.c_str(), int(slot->m_Name.size()));
	}
	return slot.get();
}

// Runs with m_Mutex held by the caller. The result says only whether a file was read: one that
// does not parse still gives true. With no file the record is left untouched, and the caller
// decides what becomes of it.
bool CMaterialResources::Load(Record_t& record)
{
	IFileSystem* fs = LightSimFileSystem();
	if (!fs)
		return false;
	// The source text in the content tree, else the compiled file in the game tree.
	CUtlBuffer text(0, 0, CUtlBuffer::TEXT_BUFFER);
	const std::string compiled = record.m_Name + "_c";
	if (!fs->ReadFile(record.m_Name.c_str(), "CONTENT", text) && !fs->ReadFile(compiled.c_str(), "GAME", text))
		return false;
	// Failure is assumed first, so every early return below leaves an empty record with the flag
	// set; only the two success paths clear it.
	record.m_nFlags |= RESOURCE_HANDLE_FLAG_FAILED;
	record.m_nState = 0;
	record.m_pMaterial.reset();
	record.m_pData.reset();
	if (record.m_nType == ResourceTypeCodeFromExtension("zdata"))
	{
		auto data = std::make_unique<KeyValues3>();
		CUtlString error;
		if (!LoadKV3(data.get(), &error, &text, record.m_Name.c_str()))
		{
			Warning("Failed to load data file \"%s\": %s\n", record.m_Name.c_str(), error.Get());
			return true;
		}
		record.m_pData = std::move(data);
		record.m_nFlags &= ~uint32(RESOURCE_HANDLE_FLAG_FAILED);
		record.m_nState = RESOURCE_STATE_LOADED;
		return true;
	}
	// Only materials and data files have a loader here; anything else that exists is found but has no data.
	if (record.m_nType != ResourceTypeCodeFromExtension("zmat"))
		return true;
	auto material = std::make_unique<CToolTextMaterial>();
	if (!material->Parse(text, record.m_Name.c_str()))
		return true;
	// The size is optional: without a readable colour texture the material still loads, just with
	// no size set.
	int32 width = 0;
	int32 height = 0;
	if (!material->GetColorTextureName().empty() &&
		ReadCompiledTextureSize(fs, material->GetColorTextureName(), width, height))
		material->SetTextureSize(width, height);
	record.m_pMaterial = std::move(material);
	record.m_nFlags &= ~uint32(RESOURCE_HANDLE_FLAG_FAILED);
	record.m_nState = RESOURCE_STATE_LOADED;
	return true;
}

ResourceHandle_t CMaterialResources::FindOrBlockingLoad(const CResourceNameTyped& name, const char* /*reason*/)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	Record_t* record = FindOrCreateRecord(name);
	if (!record)
		return nullptr;
	// A loaded record is not read again, while a failed one has state 0 and is tried again on each
	// call.
	if (record->m_nState != RESOURCE_STATE_LOADED && !Load(*record))
		return nullptr;
	// Taken under the lock, so a ReleaseResourceHandle that gets the lock next sees the count and
	// keeps the data.
	AddResourceReference(record);
	return record;
}

ResourceHandle_t CMaterialResources::GetFallbackResource(uint64 typeCode)
{
	return typeCode == m_pErrorMaterial->m_nType ? m_pErrorMaterial.get() : nullptr;
}

uint32 CMaterialResources::GetResourceFlags(ResourceHandle_t handle)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return handle ? AsRecord(handle)->m_nFlags : 0;
}

uint64 CMaterialResources::GetResourceValue(ResourceHandle_t handle)
{
	return handle ? AsRecord(handle)->m_nValue : 0;
}

const IToolMaterial* CMaterialResources::GetMaterial(ResourceHandle_t handle)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	Record_t* record = AsRecord(handle);
	// A loaded data file passes the state test too, but its m_pMaterial is null, so the answer is
	// still null.
	return record && record->m_nState == RESOURCE_STATE_LOADED ? record->m_pMaterial.get() : nullptr;
}

ResourceHandle_t CMaterialResources::FindOrCreateResourceHandle(const CResourceNameTyped& name, uint32 /*flags*/)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	// Reads no file and takes no reference; a new record has state 0 until something loads it.
	return FindOrCreateRecord(name);
}

int32 CMaterialResources::GetResourceState(ResourceHandle_t handle)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	return handle ? AsRecord(handle)->m_nState : 0;
}

// The record stays (its name keeps naming it); its data goes. A reference taken again since is left alone.
void CMaterialResources::ReleaseResourceHandle(ResourceHandle_t handle)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	Record_t* record = AsRecord(handle);
	if (!record || record == m_pErrorMaterial.get() || record->m_nRefCount.load() > 0)
		return;
	record->m_pMaterial.reset();
	record->m_pData.reset();
	// Makes the next FindOrBlockingLoad read the file again; m_nFlags keeps its last value.
	record->m_nState = 0;
}

const KeyValues3* CMaterialResources::GetResourceKV3Data(ResourceHandle_t handle)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	Record_t* record = AsRecord(handle);
	return record && record->m_nState == RESOURCE_STATE_LOADED ? record->m_pData.get() : nullptr;
}

bool CMaterialResources::ReloadResource(ResourceHandle_t handle)
{
	Record_t* record = AsRecord(handle);
	if (!record || record == m_pErrorMaterial.get())
		return false;
	std::vector<IZDataResourceListener*> listeners;
	bool found;
	{
		std::lock_guard<std::mutex> lock(m_Mutex);
		found = Load(*record);
		if (!found)
		{
			// Load changes nothing when it finds no file, so the old data has to be dropped here.
			record->m_pMaterial.reset();
			record->m_pData.reset();
			record->m_nState = 0;
			record->m_nFlags |= RESOURCE_HANDLE_FLAG_FAILED;
		}
		for (const auto& entry : m_Listeners)
			if (entry.first == record->m_Name)
				listeners.push_back(entry.second);
	}
	// Told outside the lock: a listener reads the new data back through this object.
	for (IZDataResourceListener* listener : listeners)
		listener->OnResourceChanged(handle);
	return found;
}

void CMaterialResources::RegisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	// The name needs no record yet. The same pair registered twice is told twice per reload.
	m_Listeners.emplace_back(name.GetName(), listener);
}

void CMaterialResources::UnregisterResourceListener(const CResourceNameTyped& name, IZDataResourceListener* listener)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const std::pair<std::string, IZDataResourceListener*> entry(name.GetName(), listener);
	// Finds the first matching pair only, so each registration needs its own unregister call.
	const auto it = std::find(m_Listeners.begin(), m_Listeners.end(), entry);
	if (it != m_Listeners.end())
		m_Listeners.erase(it);
}

CMaterialResources& MaterialResources()
{
	// Built on the first call, so the reference below and QueryInterface in resourcesystem.cpp
	// reach the same finished object, whichever asks first.
	static CMaterialResources s_Resources;
	return s_Resources;
}

static CMaterialResources& g_MaterialResourcesForFactory = MaterialResources();
EXPOSE_SINGLE_INTERFACE_GLOBALVAR(CMaterialResources, IResourceHandleService, RESOURCE_HANDLE_UTILS_INTERFACE_VERSION,
	g_MaterialResourcesForFactory);
