// The transfer interfaces through which KeyValues3 loading turns resource-name strings into resource handles.
#pragma once

#include <keyvalues3/resourcehandle.h>

class CKV3TransferLoadContext;
class KeyValues3;

class IKV3TransferInterface_ResourceLoad
{
public:
	// An empty text empties the slot (true); a valid name of the expected type takes a reference on its handle
	// (true); an invalid one empties the slot (false).
	virtual bool Resolve(CKV3TransferLoadContext* context, const KeyValues3& value, uint64 typeCode,
	                     ResourceHandle_t& slot) = 0;

protected:
	~IKV3TransferInterface_ResourceLoad() = default;
};

// Both resolve alike; the message tells a reader of a failed load where the handle should have come from.
class CKV3Transfer_EmptyResourceLoadInterface : public IKV3TransferInterface_ResourceLoad
{
public:
	CKV3Transfer_EmptyResourceLoadInterface(IResourceHandleService* service, const char* message)
	    : m_pService(service), m_pszMessage(message ? message : "")
	{
	}
	bool Resolve(CKV3TransferLoadContext* context, const KeyValues3& value, uint64 typeCode,
	             ResourceHandle_t& slot) override;

	IResourceHandleService* m_pService;
	const char* m_pszMessage;
};

class CKV3Transfer_AssertAlreadyLoadedResourceLoadInterface : public CKV3Transfer_EmptyResourceLoadInterface
{
public:
	using CKV3Transfer_EmptyResourceLoadInterface::CKV3Transfer_EmptyResourceLoadInterface;
};

// What a generated loader does for a handle member: the context's resource-load interface resolves the value;
// without one (reported as a missing interface) the slot is released and left empty.
bool KV3LoadResourceHandle(CKV3TransferLoadContext* context, const KeyValues3& value, uint64 typeCode,
                           ResourceHandle_t& slot, IResourceHandleService* service);
