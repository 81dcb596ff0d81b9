// The base of the typed data-file managers: holds a reference on each managed data file, listens for changes
// to them, and rebuilds its data from them.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/utlvector.h>

class IZDataResourceListener
{
public:
	virtual void OnResourceListenerSlot0() {}
	// A watched resource changed.
	virtual void OnResourceChanged(ResourceHandle_t handle) = 0;
	virtual void OnResourceListenerSlot2() {}
	virtual void ReleaseAll() = 0;
	// Called at the end of every typed rebuild; nothing happens there unless a manager adds it.
	virtual void OnRecordsRebuilt() {}
	virtual void Rebuild(ResourceHandle_t changed) = 0;

protected:
	~IZDataResourceListener() = default;
};

class CBaseZDataFileManager : public IZDataResourceListener
{
public:
	explicit CBaseZDataFileManager(IResourceHandleService* service) : m_pService(service) {}
	virtual ~CBaseZDataFileManager();
	CBaseZDataFileManager(const CBaseZDataFileManager&) = delete;
	CBaseZDataFileManager& operator=(const CBaseZDataFileManager&) = delete;

	void OnResourceChanged(ResourceHandle_t handle) override { Rebuild(handle); }
	// Unregisters from every managed file, then drops their references from the last to the first.
	void ReleaseAll() override;

	// Replaces the managed files by the loaded ones among handles (others are skipped), then rebuilds.
	void AddFiles(const ResourceHandle_t* handles, int32 count);
	void AddFile(ResourceHandle_t handle) { AddFiles(&handle, 1); }

	const CUtlVector<ResourceHandle_t>& GetFiles() const { return m_Files; }

protected:
	IResourceHandleService* m_pService;
	CUtlVector<ResourceHandle_t> m_Files;
};
