// Materials as the editor's meshes hold them: counted handles of "zmat" resources from the resource system's
// material face, set by name with a blocking load, and the material's answers (attributes by string token, vertex
// inputs, texture sizes for texture coordinates) with the document's defaults where a material cannot tell.
// Until the services are installed (ConnectToolMaterialServices, or SetToolMaterialServices in tests) nothing is
// loaded and every handle stays empty.
#pragma once

#include <keyvalues3/resourcehandle.h>
#include <plinth0/interface.h>
#include <plinth0/utlstringtoken.h>

#include <string>
#include <vector>

class CUtlString;
class IToolMaterial;
class IToolMaterialResources;

// The installed material face and resource-handle utilities (null until installed).
IToolMaterialResources* GetToolMaterialResources();
IResourceHandleService* GetResourceHandleUtils();
void SetToolMaterialServices(IToolMaterialResources* resources, IResourceHandleService* handleUtils);
// Installs both from a resource-system module's factory ("ResourceSystem013" and "ResourceHandleUtils001"); false,
// installing nothing, when either is missing.
bool ConnectToolMaterialServices(CreateInterfaceFn factory);

// A material handle is a counted handle of a "zmat" resource (null when empty). The raw form is what the editor's
// meshes keep in their material vectors; they take references with AddResourceReference and drop them with
// ReleaseMaterialHandle.

// Drops one reference through the resource-handle utilities (freeing the material at the last) and empties slot.
void ReleaseMaterialHandle(ResourceHandle_t& slot);
// A material to ask: held (reference count at least 1), not flagged failed, loaded.
bool IsMaterialUsable(ResourceHandle_t handle);
// The loaded material, or null when the handle is not usable.
const IToolMaterial* GetMaterialObject(ResourceHandle_t handle);
// The 64-bit value the resource system keeps for the handle; 0 for an empty one.
uint64 GetMaterialResourceValue(ResourceHandle_t handle);

// Only a name of type "zmat" is looked up (blocking find-or-load); any other name, none, or one without a file
// leaves the handle empty. The old reference is released after the new one is taken. True when the handle holds a
// material that did not fail to load.
bool SetMaterialHandleByName(const char* name, ResourceHandle_t& handle);
// The resource system's stand-in for a material that cannot be loaded; no reference is taken. Null without
// services.
ResourceHandle_t FindFallbackMaterial();

// The material's attribute by string token; the default when the material lacks it or the handle is not usable.
int32 GetMaterialIntAttribute(ResourceHandle_t handle, CUtlStringToken name, int32 defaultValue);
bool GetMaterialBoolAttribute(ResourceHandle_t handle, CUtlStringToken name, bool defaultValue);
// Null when absent.
const char* GetMaterialStringAttribute(ResourceHandle_t handle, CUtlStringToken name);
// The "PhysicsSurfaceProperties" text attribute into out (emptied first); false without one.
bool GetMaterialSurfaceProperty(ResourceHandle_t handle, CUtlString& out);

// The names of the material's vertex inputs; false (the list emptied) for a handle that is not usable.
bool GetMaterialVertexInputs(ResourceHandle_t handle, std::vector<std::string>& out);

// The texel size texture-coordinate set 0 or 1 maps to: the material's declared mapping size, else its texture size
// (128 / DefaultTextureScale when it has none) times DefaultTextureScale, else at least 1; without a usable material
// (int)(128 / DefaultTextureScale).
int32 GetMaterialTextureWidth(ResourceHandle_t handle, int32 textureSet);
int32 GetMaterialTextureHeight(ResourceHandle_t handle, int32 textureSet);

// The same handle owning its reference: copies take one, destruction drops it.
class CMaterialHandle
{
public:
	CMaterialHandle() = default;
	~CMaterialHandle() { Reset(); }
	CMaterialHandle(const CMaterialHandle& other) { Set(other.m_hResource); }
	CMaterialHandle(CMaterialHandle&& other) noexcept : m_hResource(other.m_hResource) { other.m_hResource = nullptr; }
	CMaterialHandle& operator=(const CMaterialHandle& other)
	{
		Set(other.m_hResource);
		return *this;
	}
	CMaterialHandle& operator=(CMaterialHandle&& other) noexcept;

	// Takes a new reference (the old one released after it).
	void Set(ResourceHandle_t handle);
	// Keeps a reference the caller already took.
	void Adopt(ResourceHandle_t handle);
	void Reset() { ReleaseMaterialHandle(m_hResource); }
	bool SetByName(const char* name) { return SetMaterialHandleByName(name, m_hResource); }

	ResourceHandle_t Get() const { return m_hResource; }
	operator ResourceHandle_t() const { return m_hResource; }
	bool IsEmpty() const { return m_hResource == nullptr; }

private:
	ResourceHandle_t m_hResource = nullptr;
};
