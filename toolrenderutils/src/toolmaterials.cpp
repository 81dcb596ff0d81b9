// Material handles over the installed material face of the resource system.
#include <toolrenderutils/toolmaterials.h>

#include <resourcesystem/toolmaterialresources.h>

#include <keyvalues3/resourcename.h>
#include <mathlib/textureaxes.h>
#include <plinth0/appsystem.h>
#include <plinth0/utlstring.h>

#include <atomic>

namespace
{
// Both are borrowed and null until SetToolMaterialServices installs them.
std::atomic<IToolMaterialResources*> g_pMaterialResources{nullptr};
std::atomic<IResourceHandleService*> g_pHandleUtils{nullptr};

// Worked out on the first call and kept, so the extension is turned into a code once.
uint64 MaterialTypeCode()
{
	static const uint64 s_nCode = ResourceTypeCodeFromExtension("zmat");
	return s_nCode;
}

// The mapping size set on the material comes first. If that is 0, the texture size is used, with
// the default texel count passed along as its fallback. Any textureSet other than 1 means the
// first set.
int32 MaterialMappingSize(ResourceHandle_t handle, int32 textureSet, bool height)
{
	const IToolMaterial* material = GetMaterialObject(handle);
	if (!material)
		return ResolveMaterialMappingSize(false, 0, 0);
	const bool secondSet = textureSet == 1;
	const int32 size = height ? material->GetMappingHeight(secondSet) : material->GetMappingWidth(secondSet);
	if (size != 0)
		return ResolveMaterialMappingSize(true, size, 0);
	const int32 defaultSize = GetDefaultTextureTexels();
	const int32 texture = height ? material->GetTextureHeight(defaultSize) : material->GetTextureWidth(defaultSize);
	return ResolveMaterialMappingSize(true, 0, texture);
}
} // namespace

IToolMaterialResources* GetToolMaterialResources()
{
	return g_pMaterialResources.load();
}

IResourceHandleService* GetResourceHandleUtils()
{
	return g_pHandleUtils.load();
}

void SetToolMaterialServices(IToolMaterialResources* resources, IResourceHandleService* handleUtils)
{
	g_pMaterialResources.store(resources);
	g_pHandleUtils.store(handleUtils);
}

bool ConnectToolMaterialServices(CreateInterfaceFn factory)
{
	if (!factory)
		return false;
	auto* system = static_cast<IAppSystem*>(factory("ResourceSystem013", nullptr));
	auto* resources = system
		? static_cast<IToolMaterialResources*>(system->QueryInterface(TOOL_MATERIAL_RESOURCES_INTERFACE_VERSION))
		: nullptr;
	auto* handleUtils = static_cast<IResourceHandleService*>(factory(RESOURCE_HANDLE_UTILS_INTERFACE_VERSION, nullptr));
	// Both services must be found before either is installed, so a failed connect keeps the
	// earlier pair.
	if (!resources || !handleUtils)
		return false;
	SetToolMaterialServices(resources, handleUtils);
	return true;
}

void ReleaseMaterialHandle(ResourceHandle_t& slot)
{
	ReleaseResourceReference(GetResourceHandleUtils(), slot);
}

// The handle is tested before its count is read. The relaxed load is just a snapshot and holds
// nothing: the caller needs its own reference for the answer to stay true.
bool IsMaterialUsable(ResourceHandle_t handle)
{
	IToolMaterialResources* resources = GetToolMaterialResources();
	return handle && resources && handle->m_nRefCount.load(std::memory_order_relaxed) >= 1 &&
		!(resources->GetResourceFlags(handle) & RESOURCE_HANDLE_FLAG_FAILED);
}

// Returns a borrowed object, or null for an unusable handle; the attribute getters below turn that
// null into their default or failure result.
const IToolMaterial* GetMaterialObject(ResourceHandle_t handle)
{
	return IsMaterialUsable(handle) ? GetToolMaterialResources()->GetMaterial(handle) : nullptr;
}

uint64 GetMaterialResourceValue(ResourceHandle_t handle)
{
	IToolMaterialResources* resources = GetToolMaterialResources();
	return handle && resources ? resources->GetResourceValue(handle) : 0;
}

// Loads by name and waits for it. A refused name leaves the slot null. A material that was found
// but failed to load stays in the slot although the result is false, so the slot has to be
// released in that case too.
bool SetMaterialHandleByName(const char* name, ResourceHandle_t& handle)
{
	ResourceHandle_t found = nullptr;
	CResourceNameTyped resourceName;
	IToolMaterialResources* resources = GetToolMaterialResources();
	// The type is checked first so that names of other kinds are refused without a word.
	if (resources && name && ResourceTypeCodeFromName(name) == MaterialTypeCode() && resourceName.SetName(name) &&
		!resourceName.IsEmpty() && resourceName.IsOfType(MaterialTypeCode()))
		found = resources->FindOrBlockingLoad(resourceName, "MaterialFindOrBlockingLoad");
	// The lookup took the reference the slot keeps; the old one goes after it.
	ReleaseMaterialHandle(handle);
	handle = found;
	// A null found ends the test before resources is used, which may be null itself.
	return found && !(resources->GetResourceFlags(found) & RESOURCE_HANDLE_FLAG_FAILED);
}

ResourceHandle_t FindFallbackMaterial()
{
	IToolMaterialResources* resources = GetToolMaterialResources();
	return resources ? resources->GetFallbackResource(MaterialTypeCode()) : nullptr;
}

int32 GetMaterialIntAttribute(ResourceHandle_t handle, CUtlStringToken name, int32 defaultValue)
{
	// The getter writes to a local copy, so whatever it leaves there on failure is dropped and the
	// default is returned.
	int32 value = defaultValue;
	const IToolMaterial* material = GetMaterialObject(handle);
	return material && material->GetIntAttribute(name, value) ? value : defaultValue;
}

bool GetMaterialBoolAttribute(ResourceHandle_t handle, CUtlStringToken name, bool defaultValue)
{
	bool value = defaultValue;
	const IToolMaterial* material = GetMaterialObject(handle);
	return material && material->GetBoolAttribute(name, value) ? value : defaultValue;
}

const char* GetMaterialStringAttribute(ResourceHandle_t handle, CUtlStringToken name)
{
	const IToolMaterial* material = GetMaterialObject(handle);
	return material ? material->GetStringAttribute(name) : nullptr;
}

// The output is emptied first, so it holds no old text when the result is false.
bool GetMaterialSurfaceProperty(ResourceHandle_t handle, CUtlString& out)
{
	out.Purge();
	const char* text = GetMaterialStringAttribute(handle, CUtlStringToken("PhysicsSurfaceProperties"));
	if (!text)
		return false;
	out.Set(text);
	return true;
}

// A null input name becomes an empty string instead of being skipped, so index i in out remains
// input i of the material. A count of 0 still succeeds, with an empty list.
bool GetMaterialVertexInputs(ResourceHandle_t handle, std::vector<std::string>& out)
{
	out.clear();
	const IToolMaterial* material = GetMaterialObject(handle);
	if (!material)
		return false;
	const int32 count = material->GetVertexInputCount();
	out.reserve(std::size_t(count > 0 ? count : 0));
	for (int32 i = 0; i < count; ++i)
	{
		const char* input = material->GetVertexInputName(i);
		out.emplace_back(input ? input : "");
	}
	return true;
}

int32 GetMaterialTextureWidth(ResourceHandle_t handle, int32 textureSet)
{
	return MaterialMappingSize(handle, textureSet, false);
}

int32 GetMaterialTextureHeight(ResourceHandle_t handle, int32 textureSet)
{
	return MaterialMappingSize(handle, textureSet, true);
}

CMaterialHandle& CMaterialHandle::operator=(CMaterialHandle&& other) noexcept
{
	// Without this test, moving a handle onto itself would release the reference and then lose the
	// handle. Clearing the source leaves exactly one owner.
	if (this != &other)
	{
		Reset();
		m_hResource = other.m_hResource;
		other.m_hResource = nullptr;
	}
	return *this;
}

// Takes a reference of its own; the caller keeps the one it has.
void CMaterialHandle::Set(ResourceHandle_t handle)
{
	// The new reference first, so that setting the same resource never lets its count reach 0 in between.
	AddResourceReference(handle);
	Reset();
	m_hResource = handle;
}

// Takes over the caller's reference, so none is added. Adopting the resource already held works
// when the caller brings a second reference: the count goes from 2 to 1 in Reset and the remaining
// one is kept.
void CMaterialHandle::Adopt(ResourceHandle_t handle)
{
	Reset();
	m_hResource = handle;
}
