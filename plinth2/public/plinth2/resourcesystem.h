// The resource system as the level-2 dictionary uses it: loading the startup manifest groups and releasing them.
// A resource-system module implements it; until one is connected ("ResourceSystem013") nothing is loaded.
#pragma once

#include <plinth0/appsystem.h>
#include <plinth0/platform.h>

using ResourceManifestHandle_t = void*;

class IResourceSystem : public IAppSystem
{
public:
	// Null when the group cannot be loaded.
	virtual ResourceManifestHandle_t LoadResourceManifestGroup(const char* groupName, const char* requester,
	                                                           int priority) = 0;
	virtual void WaitForManifest(ResourceManifestHandle_t manifest) = 0;
	virtual void FinishPendingLoads() = 0;
	virtual void UpdateSimple() = 0;
	virtual void ReleaseResourceManifest(ResourceManifestHandle_t manifest) = 0;
};
