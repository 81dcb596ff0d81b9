// The engine services the editor's helpers call directly: the resource system (find and load resources by typed
// name, counted strong handles, change notices), the scene system (light cookies, scene lights, scene-object flag
// notices, the default texture) and the render device's texture descriptions. The engine modules answer them
// through QueryInterface; tests install their own implementations. Every getter answers null while none is set.
#pragma once

#include <plinth0/platform.h>

#define TOOL_RESOURCE_SYSTEM_INTERFACE_VERSION "ToolResourceSystem001"
#define TOOL_SCENE_SYSTEM_INTERFACE_VERSION "ToolSceneSystem001"
#define TOOL_RENDER_DEVICE_INTERFACE_VERSION "ToolRenderDevice001"

struct ToolResource_t;
using ToolResourceHandle_t = ToolResource_t*;

enum : int32
{
	TOOL_RESOURCE_STATUS_LOADED = 3,
};
enum : uint32
{
	TOOL_RESOURCE_FLAG_FAILED = 2,
};

// One change notice: a kind (2: the resource was reloaded) and the resource's name.
struct ToolResourceChange_t
{
	int32 m_nKind = 0;
	const char* m_pName = nullptr;
};

class IToolsResourceListener
{
public:
	virtual void OnResourcesChanged(const ToolResourceChange_t* changes, int32 count) = 0;

protected:
	~IToolsResourceListener() = default;
};

class IToolResourceSystem
{
public:
	// A handle or null. With load the lookup loads synchronously (finished when it returns).
	virtual ToolResourceHandle_t FindResource(const char* typedName, bool load) = 0;
	// Loads synchronously and takes one reference for the caller (context labels the work); null when it fails.
	virtual ToolResourceHandle_t LoadResourceStrong(const char* typedName, const char* context) = 0;
	virtual int32 GetStatus(ToolResourceHandle_t handle) = 0;
	virtual uint32 GetFlags(ToolResourceHandle_t handle) = 0;
	virtual const char* GetName(ToolResourceHandle_t handle) = 0;
	// The resource's data (a model's CModelAccess, a texture's description record...), null until loaded.
	virtual const void* GetData(ToolResourceHandle_t handle) = 0;
	// The resource system's own record of a handle (kept in material replacement pairs).
	virtual const void* GetRecord(ToolResourceHandle_t handle) = 0;
	virtual void AddRef(ToolResourceHandle_t handle) = 0;
	// At zero the resource is handed to the resource-handle utilities, which free it.
	virtual void Release(ToolResourceHandle_t handle) = 0;
	virtual int32 GetRefCount(ToolResourceHandle_t handle) = 0;
	// Named loading scopes label the synchronous loading work.
	virtual void BeginLoadingScope(const char* name) = 0;
	virtual void EndLoadingScope() = 0;
	virtual void RegisterListener(IToolsResourceListener* listener) = 0;
	virtual void UnregisterListener(IToolsResourceListener* listener) = 0;
	// Hands change notices to every registered listener (the file watcher's side; tests fire them too).
	virtual void NotifyResourcesChanged(const ToolResourceChange_t* changes, int32 count) = 0;

protected:
	~IToolResourceSystem() = default;
};

struct LightDescription_t;

class IToolSceneSystem
{
public:
	// -1 when the texture has no cookie.
	virtual int32 GetCookieIndex(ToolResourceHandle_t texture) = 0;
	virtual int32 GetCookieIndexByToken(uint32 nameToken) = 0;
	// Registers a texture as light cookie; false when refused (the caller releases it at once).
	virtual bool RegisterCookieTexture(ToolResourceHandle_t texture) = 0;
	virtual void ReleaseCookieTexture(ToolResourceHandle_t texture) = 0;
	// A scene light for a description in a scene; it lives until released.
	virtual void* CreateSceneLight(const LightDescription_t& description, void* scene) = 0;
	virtual void ReleaseSceneLight(void* light) = 0;
	virtual void SetLightCastShadows(void* light, bool castShadows) = 0;
	virtual void SetLightFlags(void* light, uint32 flags) = 0;
	virtual void SetLightFadeDistances(void* light, float fadeSquared, float shadowFadeSquared) = 0;
	// Makes the light use its new colour and brightness.
	virtual void UpdateLight(void* light) = 0;
	// The render flag word of a scene object changed (takes effect on the next frame).
	virtual void NotifyRenderFlagsChanged(void* sceneObject) = 0;
	// The texture to use for a texture attribute that has none.
	virtual ToolResourceHandle_t GetDefaultTexture() = 0;

protected:
	~IToolSceneSystem() = default;
};

// A texture description from the render device: width, height, depth, mip count.
struct ToolTextureDesc_t
{
	int16 m_nWidth = 0;
	int16 m_nHeight = 0;
	int16 m_nDepth = 0;
	int16 m_nMipCount = 0;
};

class IToolRenderDevice
{
public:
	// False when the texture has no description.
	virtual bool DescribeTexture(ToolResourceHandle_t texture, ToolTextureDesc_t& out) = 0;

protected:
	~IToolRenderDevice() = default;
};

IToolResourceSystem* GetToolResourceSystem();
void SetToolResourceSystem(IToolResourceSystem* system);
IToolSceneSystem* GetToolSceneSystem();
void SetToolSceneSystem(IToolSceneSystem* system);
IToolRenderDevice* GetToolRenderDevice();
void SetToolRenderDevice(IToolRenderDevice* device);

// A counted reference to a resource through the installed resource system.
class CToolStrongHandle
{
public:
	CToolStrongHandle() = default;
	~CToolStrongHandle() { Reset(); }
	CToolStrongHandle(const CToolStrongHandle& other) { Set(other.m_hResource); }
	CToolStrongHandle& operator=(const CToolStrongHandle& other)
	{
		if (this != &other)
			Set(other.m_hResource);
		return *this;
	}
	// Takes a new reference (the old one released).
	void Set(ToolResourceHandle_t handle);
	// Keeps a reference the caller already took.
	void Adopt(ToolResourceHandle_t handle);
	void Reset();
	ToolResourceHandle_t Get() const { return m_hResource; }
	bool IsValid() const { return m_hResource != nullptr; }
	bool operator==(const CToolStrongHandle& other) const { return m_hResource == other.m_hResource; }

private:
	ToolResourceHandle_t m_hResource = nullptr;
};
