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
std::atomic<IToolMaterialResources*> g_pMaterialResources{nullptr};
std::atomic<IResourceHandleService*> g_pHandleUtils{nullptr};

const IToolMaterial* UsableMaterial(const CMaterialHandle& handle)
{
	return handle.GetMaterial();
}

// (int)(128 / DefaultTextureScale), at least 1: the size of a material that cannot tell its own.
int32 DefaultMaterialSize()
{
	const int32 size = int32(128.0f / GetDefaultTextureScale());
	return size > 0 ? size : 1;
}

int32 MaterialMappingSize(const CMaterialHandle& handle, int32 textureSet, bool height)
{
	const IToolMaterial* material = UsableMaterial(handle);
	if (!material)
		return int32(128.0f / GetDefaultTextureScale());
	const bool secondSet = textureSet == 1;
	int32 size = height ? material->GetMappingHeight(secondSet) : material->GetMappingWidth(secondSet);
	if (size == 0)
	{
		const float scale = GetDefaultTextureScale();
		const int32 fallback = int32(128.0f / scale);
		const int32 texture = height ? material->GetTextureHeight(fallback) : material->GetTextureWidth(fallback);
		size = int32(float(texture) * scale);
	}
	return size > 0 ? size : DefaultMaterialSize();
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
	if (!resources || !handleUtils)
		return false;
	SetToolMaterialServices(resources, handleUtils);
	return true;
}

CMaterialHandle& CMaterialHandle::operator=(CMaterialHandle&& other) noexcept
{
	if (this != &other)
	{
		Reset();
		m_hResource = other.m_hResource;
		other.m_hResource = nullptr;
	}
	return *this;
}

void CMaterialHandle::Set(ResourceHandle_t handle)
{
	// The new reference first, so that setting the same resource never lets its count reach 0 in between.
	AddResourceReference(handle);
	Reset();
	m_hResource = handle;
}

void CMaterialHandle::Adopt(ResourceHandle_t handle)
{
	Reset();
	m_hResource = handle;
}

void CMaterialHandle::Reset()
{
	ReleaseResourceReference(GetResourceHandleUtils(), m_hResource);
}

bool CMaterialHandle::IsUsable() const
{
	IToolMaterialResources* resources = GetToolMaterialResources();
	return m_hResource && resources && m_hResource->m_nRefCount.load(std::memory_order_relaxed) >= 1 &&
		!(resources->GetResourceFlags(m_hResource) & RESOURCE_HANDLE_FLAG_FAILED);
}

const IToolMaterial* CMaterialHandle::GetMaterial() const
{
	return IsUsable() ? GetToolMaterialResources()->GetMaterial(m_hResource) : nullptr;
}

uint64 CMaterialHandle::GetValue() const
{
	IToolMaterialResources* resources = GetToolMaterialResources();
	return m_hResource && resources ? resources->GetResourceValue(m_hResource) : 0;
}

bool SetMaterialHandleByName(const char* name, CMaterialHandle& handle)
{
	ResourceHandle_t found = nullptr;
	CResourceNameTyped resourceName;
	IToolMaterialResources* resources = GetToolMaterialResources();
	if (resources && name && resourceName.SetName(name) && !resourceName.IsEmpty() &&
		resourceName.IsOfType(ResourceTypeCodeFromExtension("zmat")))
		found = resources->FindOrBlockingLoad(resourceName, "MaterialFindOrBlockingLoad");
	// The lookup took the reference the handle keeps.
	handle.Adopt(found);
	return found && !(resources->GetResourceFlags(found) & RESOURCE_HANDLE_FLAG_FAILED);
}

CMaterialHandle GetFallbackMaterial()
{
	CMaterialHandle handle;
	if (IToolMaterialResources* resources = GetToolMaterialResources())
		handle.Set(resources->GetFallbackResource(ResourceTypeCodeFromExtension("zmat")));
	return handle;
}

int32 GetMaterialIntAttribute(const CMaterialHandle& handle, CUtlStringToken name, int32 defaultValue)
{
	int32 value = defaultValue;
	const IToolMaterial* material = UsableMaterial(handle);
	return material && material->GetIntAttribute(name, value) ? value : defaultValue;
}

bool GetMaterialBoolAttribute(const CMaterialHandle& handle, CUtlStringToken name, bool defaultValue)
{
	bool value = defaultValue;
	const IToolMaterial* material = UsableMaterial(handle);
	return material && material->GetBoolAttribute(name, value) ? value : defaultValue;
}

const char* GetMaterialStringAttribute(const CMaterialHandle& handle, CUtlStringToken name)
{
	const IToolMaterial* material = UsableMaterial(handle);
	return material ? material->GetStringAttribute(name) : nullptr;
}

bool GetMaterialSurfaceProperty(const CMaterialHandle& handle, CUtlString& out)
{
	out.Purge();
	const char* text = GetMaterialStringAttribute(handle, CUtlStringToken("PhysicsSurfaceProperties"));
	if (!text)
		return false;
	out.Set(text);
	return true;
}

bool GetMaterialVertexInputs(const CMaterialHandle& handle, std::vector<std::string>& out)
{
	out.clear();
	const IToolMaterial* material = UsableMaterial(handle);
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

int32 GetMaterialTextureWidth(const CMaterialHandle& handle, int32 textureSet)
{
	return MaterialMappingSize(handle, textureSet, false);
}

int32 GetMaterialTextureHeight(const CMaterialHandle& handle, int32 textureSet)
{
	return MaterialMappingSize(handle, textureSet, true);
}
