// Resource manifests the module declares by static registration, and their reference-counted connection to the
// resource-manifest registry ("ResourceManifestRegistry001").
#pragma once

#include <plinth0/appsystem.h>
#include <plinth0/platform.h>

#include <cstddef>

#define RESOURCEMANIFESTREGISTRY_INTERFACE_VERSION "ResourceManifestRegistry001"

struct ResourceManifestDesc_t
{
	const char* m_pszName;
	const char* m_pszGroup;
	const char* const* const* m_pppResourceNames; // a null-ended list of null-ended lists
	const char* m_pszSourceFile;
	int32 m_nSourceLine;
	bool m_bRegistered;
	bool m_bDoNotRegister;
};

using ResourceManifestMakeFn = ResourceManifestDesc_t* (*)();

// Pushed onto the process-wide list at start-up (newest first); the description is made on first use.
struct ResourceManifestNode_t
{
	ResourceManifestNode_t* m_pNext = nullptr;
	ResourceManifestDesc_t* m_pDesc = nullptr;
	ResourceManifestMakeFn m_pfnMake = nullptr;
};

// The module as the registry sees it.
struct ResourceManifestModule_t
{
	const char* m_pszModuleName;
	int (*m_pfnGetCount)();
	int (*m_pfnGetManifests)(int first, ResourceManifestDesc_t** out, std::size_t max);
};

class IResourceManifestRegistry : public IAppSystem
{
public:
	virtual void RegisterModule(const ResourceManifestModule_t* module) = 0;
	virtual void UnregisterModule(const ResourceManifestModule_t* module) = 0;
	virtual void RegisterManifest(ResourceManifestDesc_t* manifest) = 0;
	virtual void UnregisterManifest(ResourceManifestDesc_t* manifest) = 0;
};

// Static registration: pushes the node on the process-wide list.
void AddResourceManifestNode(ResourceManifestNode_t* node);

void ConnectResourceManifests();
void DisconnectResourceManifests();
void RegisterResourceManifests();
void UnregisterResourceManifests();
int GetResourceManifestConnectionCount();
const char* GetExecutableFileName();
