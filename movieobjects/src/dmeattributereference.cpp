// Attribute references: a cached attribute handle in front of a search by element and name.
#include <movieobjects/dmeattributereference.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <datamodel/dmvalueconvert.h>
#include <movieobjects/dmeelementcast.h>

IMPLEMENT_DME_CLASS(DmeAttributeReference, CDmeAttributeReference, CDmElement)

void CDmeAttributeReference::OnConstruction()
{
	BaseClass::OnConstruction();
	m_Element.Init(this, "element", FATTRIB_NEVERCOPY | FATTRIB_HAS_CALLBACK);
	m_AttributeName.Init(this, "attribute", FATTRIB_TOPOLOGICAL | FATTRIB_HAS_CALLBACK);
	m_nIndex.Init(this, "index", FATTRIB_TOPOLOGICAL);
}

void CDmeAttributeReference::OnAttributeChanged(CDmAttribute* pAttribute)
{
	BaseClass::OnAttributeChanged(pAttribute);
	if (pAttribute == m_Element.GetAttribute() || pAttribute == m_AttributeName.GetAttribute())
		m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
}

bool CDmeAttributeReference::SetAttribute(const CDmElement* pElement, const char* attributeName, int index)
{
	m_Element.Set(pElement);
	m_AttributeName.Set(attributeName);
	m_nIndex.Set(index);
	return IsValid();
}

CDmAttribute* CDmeAttributeReference::GetReferencedAttribute() const
{
	if (m_hAttribute != DMATTRIBUTE_HANDLE_INVALID)
	{
		if (CDmAttribute* pCached = g_pDataModel->GetAttribute(m_hAttribute))
			return pCached;
	}
	m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
	CDmElement* pElement = DmResolveElementHandle(m_Element.GetHandle());
	const char* name = m_AttributeName.GetString();
	if (!pElement || !*name)
		return nullptr;
	CDmAttribute* pAttribute = pElement->FindAttribute(name);
	if (!pAttribute)
		return nullptr;
	// The data model reports a failure to give a handle once; after that the reference searches on every use.
	if (!m_bNoHandle)
	{
		m_hAttribute = pAttribute->GetHandle(true);
		m_bNoHandle = m_hAttribute == DMATTRIBUTE_HANDLE_INVALID;
	}
	return pAttribute;
}

const void* CDmeAttributeReference::GetValue(int& typeId) const
{
	CDmAttribute* pAttribute = GetReferencedAttribute();
	if (!pAttribute)
		return nullptr;
	if (!pAttribute->IsArray())
	{
		typeId = pAttribute->GetType();
		return pAttribute->GetValueStorage();
	}
	const int index = m_nIndex;
	if (index < 0 || index >= pAttribute->GetArrayCount())
		return nullptr;
	typeId = ArrayTypeToValueType(pAttribute->GetType());
	const void* pEntry = nullptr;
	DmDispatchValueType(pAttribute->GetType(), [&]<typename T>() { pEntry = &pAttribute->ArrayStorage<T>()[index]; });
	return pEntry;
}

namespace
{
// Writes a value of type V into entry index of an array of A, converted by the rules the attribute setters use for
// a scalar of type A; a value that does not convert is refused.
template <typename A, typename V>
void SetEntry(CDmAttribute* pAttribute, int index, const V& value)
{
	A converted = DmDefaultValue<A>();
	if (DmConvert::Convert(value, converted))
		CDmArrayAttributeOp<A>(pAttribute).Set(index, converted);
}
} // namespace

void CDmeAttributeReference::SetValue(const void* pValue, int typeId)
{
	CDmAttribute* pAttribute = GetReferencedAttribute();
	if (!pAttribute || !pValue)
		return;
	if (!pAttribute->IsArray())
	{
		DmDispatchValueType(typeId, [&]<typename V>() {
			if (!IsArrayType(typeId))
				pAttribute->SetValue<V>(*static_cast<const V*>(pValue));
		});
		return;
	}
	const int index = m_nIndex;
	if (index < 0 || index >= pAttribute->GetArrayCount() || IsArrayType(typeId))
		return;
	DmDispatchValueType(pAttribute->GetType(), [&]<typename A>() {
		DmDispatchValueType(typeId, [&]<typename V>() { SetEntry<A, V>(pAttribute, index, *static_cast<const V*>(pValue)); });
	});
}
