#include <datamodel/dmreadfill.h>

#include "dmchangestate.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmelementframework.h>

bool CDmReadFill::CanFill(const CDmElement* pElement)
{
	return pElement && IsChangeHeldByRead(pElement->GetState()) && !g_pDataModel->IsUndoEnabledForElement(pElement) &&
		(!g_pDmElementFramework || g_pDmElementFramework->GetPhase() == DM_PHASE_EDITING);
}

template <typename T>
CDmAttribute* CDmReadFill::CreateScalar(CDmElement* pElement, CUtlSymbolLarge name, const T& value)
{
	static_assert(!std::is_same_v<T, DmElementHandle_t>, "element handles take part in reference bookkeeping");
	static_assert(DmFitsInline<T>, "the value lives in the attribute");
	// CreateAttribute: the attribute, linked; the element is held by the read, so it is not marked again.
	CDmAttribute* pAttr = g_pDataModel->AllocateAttribute(pElement, CDmAttributeInfo<T>::ATTRIBUTE_TYPE, name, nullptr);
	if (!pAttr)
		return nullptr;
	pElement->LinkAttribute(pAttr);
	g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
	// SetValue: a value equal to the default changes nothing (the attribute stays not yet changed); any other is
	// stored with the change marks. A new attribute has no callback, and the held element is not marked again.
	T& current = *static_cast<T*>(pAttr->Data());
	if (!DmValuesEqual(current, value))
	{
		pAttr->MarkChanging();
		current = value;
		g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_ATTRIBUTE_VALUE);
	}
	return pAttr;
}

template CDmAttribute* CDmReadFill::CreateScalar<int>(CDmElement*, CUtlSymbolLarge, const int&);
template CDmAttribute* CDmReadFill::CreateScalar<float>(CDmElement*, CUtlSymbolLarge, const float&);
template CDmAttribute* CDmReadFill::CreateScalar<bool>(CDmElement*, CUtlSymbolLarge, const bool&);
template CDmAttribute* CDmReadFill::CreateScalar<uint8>(CDmElement*, CUtlSymbolLarge, const uint8&);
template CDmAttribute* CDmReadFill::CreateScalar<uint64>(CDmElement*, CUtlSymbolLarge, const uint64&);
template CDmAttribute* CDmReadFill::CreateScalar<DmeTime_t>(CDmElement*, CUtlSymbolLarge, const DmeTime_t&);
template CDmAttribute* CDmReadFill::CreateScalar<Color>(CDmElement*, CUtlSymbolLarge, const Color&);
template CDmAttribute* CDmReadFill::CreateScalar<Vec2D<float>>(CDmElement*, CUtlSymbolLarge, const Vec2D<float>&);
template CDmAttribute* CDmReadFill::CreateScalar<Vec3D<float>>(CDmElement*, CUtlSymbolLarge, const Vec3D<float>&);
template CDmAttribute* CDmReadFill::CreateScalar<Vec4D<float>>(CDmElement*, CUtlSymbolLarge, const Vec4D<float>&);
template CDmAttribute* CDmReadFill::CreateScalar<QAngle>(CDmElement*, CUtlSymbolLarge, const QAngle&);
template CDmAttribute* CDmReadFill::CreateScalar<CUtlSymbolLarge>(CDmElement*, CUtlSymbolLarge, const CUtlSymbolLarge&);
