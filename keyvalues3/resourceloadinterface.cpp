/*
 * Keeps counted references to resource handles in slots and fills a slot from the resource name in
 * a KeyValues3 value. KV3LoadResourceHandle looks up the resolver on the load context and passes
 * the value on; Resolve turns the text into a handle through the service and swaps it into the
 * slot. On each failure path the slot ends up null, with its old reference released.
 */
#include <keyvalues3/resourceloadinterface.h>

#include <keyvalues3/keyvalues3.h>
#include <keyvalues3/kv3transfercontext.h>
#include <keyvalues3/resourcename.h>

void AddResourceReference(ResourceHandle_t handle)
{
	if (handle)
		handle->m_nRefCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseResourceReference(IResourceHandleService* service, ResourceHandle_t& slot)
{
	ResourceHandle_t handle = slot;
	slot = nullptr;
	// fetch_sub returns the count before the decrement, so 1 means this was the last reference.
	if (handle && handle->m_nRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && service)
		service->ReleaseResourceHandle(handle);
}

const char* GetResourceHandleName(ResourceHandle_t handle)
{
	return handle && handle->m_pName && handle->m_pName->m_pszName ? handle->m_pName->m_pszName : "";
}

bool CKV3Transfer_EmptyResourceLoadInterface::Resolve(CKV3TransferLoadContext*, const KeyValues3& value,
                                                      uint64 typeCode, ResourceHandle_t& slot)
{
	const char* text = value.GetString("");
	if (!*text)
	{
		// Empty text is a valid "no resource", hence true with a null slot.
		ReleaseResourceReference(m_pService, slot);
		return true;
	}
	CResourceNameTyped name;
	if (name.SetNameChecked(text, typeCode) && !name.IsEmpty())
	{
		ResourceHandle_t handle = m_pService ? m_pService->FindOrCreateResourceHandle(name, 0) : nullptr;
		// The new reference first, so that re-resolving the same name never drops the handle to 0 in between.
		AddResourceReference(handle);
		ReleaseResourceReference(m_pService, slot);
		slot = handle;
		return handle != nullptr;
	}
	ReleaseResourceReference(m_pService, slot);
	return false;
}

bool KV3LoadResourceHandle(CKV3TransferLoadContext* context, const KeyValues3& value, uint64 typeCode,
                           ResourceHandle_t& slot, IResourceHandleService* service)
{
	auto* resolver =
	    static_cast<IKV3TransferInterface_ResourceLoad*>(context->FindInterface(KV3TI_ResourceLoad, false));
	if (!resolver)
	{
		ReleaseResourceReference(service, slot);
		return false;
	}
	return resolver->Resolve(context, value, typeCode, slot);
}
