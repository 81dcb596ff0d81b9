// Materials for model tests without a resource system: named counted handles made on demand, and the material
// face and handle utilities the tools' material calls go through (the 64-bit key of a material is a hash of its
// name; the last release of a handle is counted). Installed for the life of the object, previous services given
// back after; a pool made without install only makes handles. A material given an attribute answers as a loaded
// material with those attributes; the others have no material object.
#pragma once

#include <resourcesystem/toolmaterialresources.h>

#include <map>
#include <memory>
#include <string>

namespace modeltest
{
class CTestMaterials final : public IToolMaterialResources, public IResourceHandleService
{
public:
	// With install, the pool is the tools' material services while it lives.
	explicit CTestMaterials(bool install = true);
	~CTestMaterials();
	CTestMaterials(const CTestMaterials&) = delete;
	CTestMaterials& operator=(const CTestMaterials&) = delete;

	// The handle of the name (made at first use, no reference taken).
	ResourceHandle_t Get(const char* name);
	// The handle's name, "" for null.
	static const char* NameOf(ResourceHandle_t handle);
	int32 GetLastReleaseCount(const char* name) const;
	static uint64 KeyOf(const char* name);
	// The material of the name answers this integer attribute from now on.
	void SetIntAttribute(const char* name, CUtlStringToken attribute, int32 value);

	// IToolMaterialResources
	ResourceHandle_t FindOrBlockingLoad(const CResourceNameTyped& name, const char* reason) override;
	ResourceHandle_t GetFallbackResource(uint64) override { return nullptr; }
	uint32 GetResourceFlags(ResourceHandle_t) override { return 0; }
	uint64 GetResourceValue(ResourceHandle_t handle) override;
	const IToolMaterial* GetMaterial(ResourceHandle_t handle) override;
	// The pool reads no files, so there is nothing to read again.
	bool ReloadResource(ResourceHandle_t) override { return false; }

	// IResourceHandleService
	ResourceHandle_t FindOrCreateResourceHandle(const CResourceNameTyped& name, uint32 flags) override;
	int32 GetResourceState(ResourceHandle_t) override { return RESOURCE_STATE_LOADED; }
	void ReleaseResourceHandle(ResourceHandle_t handle) override;
	void RegisterResourceListener(const CResourceNameTyped&, IZDataResourceListener*) override {}
	void UnregisterResourceListener(const CResourceNameTyped&, IZDataResourceListener*) override {}

private:
	class CMaterial;
	struct Entry_t
	{
		Entry_t();
		~Entry_t();
		std::string m_Name;
		ResourceNameRecord_t m_NameRecord;
		ResourceHandleRecord_t m_Handle;
		int32 m_nLastReleases = 0;
		std::unique_ptr<CMaterial> m_pMaterial;
	};
	Entry_t& EntryOf(const char* name);
	std::map<std::string, std::unique_ptr<Entry_t>> m_Entries;
	bool m_bInstalled;
	IToolMaterialResources* m_pPreviousResources = nullptr;
	IResourceHandleService* m_pPreviousHandleUtils = nullptr;
};
} // namespace modeltest
