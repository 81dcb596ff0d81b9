// The out-of-line parts of the member binders, and the referrer notification.
#include <datamodel/datamodel.h>
#include <datamodel/dmvar.h>

// The binder by symbol is beside the attribute records (dmattribute.cpp), so that a bind is one call.
CDmAttribute* DmBindMemberAttribute(CDmElement* pOwner, const char* name, int typeId, void* pStorage, uint32 flags)
{
	if (!pOwner)
		return nullptr;
	CDmAttribute* pAttribute = pOwner->AddExternalAttribute(name, typeId, pStorage);
	if (pAttribute)
		pAttribute->AddFlag(flags);
	return pAttribute;
}

CDmElement* DmResolveElementHandle(DmElementHandle_t handle)
{
	return g_pDataModel && handle != DMELEMENT_HANDLE_INVALID ? g_pDataModel->GetElement(handle) : nullptr;
}

bool DmElementHandleIsA(DmElementHandle_t handle, CUtlSymbolLarge typeSymbol)
{
	const CDmElement* pElement = DmResolveElementHandle(handle);
	return pElement && pElement->IsA(typeSymbol);
}

CUtlSymbolLarge DmInternString(const char* text)
{
	return text && g_pDataModel ? g_pDataModel->GetSymbol(text) : CUtlSymbolLarge();
}

DmElementHandle_t DmHandleOfElement(const CDmElement* pElement)
{
	return pElement ? pElement->GetHandle() : DMELEMENT_HANDLE_INVALID;
}

void InvokeAttributeChangedOnReferrers(DmElementHandle_t hElement, CDmAttribute* pChanged)
{
	if (!g_pDataModel || hElement == DMELEMENT_HANDLE_INVALID)
		return;
	// Owners are gathered first: a notified owner may change references and so the list being walked. A few fit on
	// the stack: this runs on every change of a transform or rule that others refer to.
	constexpr int kInlineOwners = 16;
	DmElementHandle_t inlineOwners[kInlineOwners];
	CUtlVector<DmElementHandle_t> moreOwners;
	int count = 0;
	for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(hElement); pRef;
		 pRef = g_pDataModel->NextAttributeReference(pRef))
	{
		const CDmAttribute* pReferrer = g_pDataModel->GetAttribute(pRef->m_hAttribute);
		if (!pReferrer || pReferrer->IsFlagSet(FATTRIB_NEVERCOPY) || !pReferrer->GetOwner())
			continue;
		const DmElementHandle_t hOwner = pReferrer->GetOwner()->GetHandle();
		if (count < kInlineOwners)
			inlineOwners[count] = hOwner;
		else
			moreOwners.AddToTail(hOwner);
		++count;
	}
	for (int i = 0; i < count; ++i)
	{
		const DmElementHandle_t hOwner = i < kInlineOwners ? inlineOwners[i] : moreOwners[i - kInlineOwners];
		if (CDmElement* pOwner = g_pDataModel->GetElement(hOwner))
			pOwner->OnAttributeChanged(pChanged);
	}
}
