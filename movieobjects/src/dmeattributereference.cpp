// Attribute references: a cached attribute handle in front of a search by element and name.
#include <movieobjects/dmeattributereference.h>

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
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
// The numeric types of attributes take each other's values converted (a time counts in ticks).
template <typename T>
constexpr bool IsNumeric = std::is_same_v<T, int> || std::is_same_v<T, float> || std::is_same_v<T, bool> ||
	std::is_same_v<T, DmeTime_t>;

template <typename T>
double NumericValue(const T& value)
{
	if constexpr (std::is_same_v<T, DmeTime_t>)
		return value.GetTenthsOfMS();
	else
		return static_cast<double>(value);
}

template <typename T>
T FromNumeric(double value)
{
	if constexpr (std::is_same_v<T, DmeTime_t>)
		return DmeTime_t(static_cast<int32>(value));
	else if constexpr (std::is_same_v<T, bool>)
		return value != 0.0;
	else
		return static_cast<T>(value);
}

// Writes a value of type V into entry index of an array of A: the same type as it is, the numeric types converted.
template <typename A, typename V>
void SetEntry(CDmAttribute* pAttribute, int index, const V& value)
{
	if constexpr (std::is_same_v<A, V>)
		CDmArrayAttributeOp<A>(pAttribute).Set(index, value);
	else if constexpr (std::is_same_v<A, float> && std::is_same_v<V, DmeTime_t>)
		CDmArrayAttributeOp<A>(pAttribute).Set(index, static_cast<float>(value.GetSeconds()));
	else if constexpr (std::is_same_v<A, DmeTime_t> && std::is_same_v<V, float>)
	{
		// Seconds to ticks; refused outside the tick range.
		if (value * 10000.0f >= -2147483648.0f && value * 10000.0f < 2147483647.0f)
			CDmArrayAttributeOp<A>(pAttribute).Set(index, DmeTime_t::FromSeconds(value));
	}
	else if constexpr (IsNumeric<A> && IsNumeric<V>)
	{
		const double number = NumericValue(value);
		// Out-of-range numbers are refused rather than converted with undefined results.
		if constexpr (std::is_same_v<A, int> || std::is_same_v<A, DmeTime_t>)
		{
			if (!(number >= INT32_MIN && number <= INT32_MAX))
				return;
		}
		CDmArrayAttributeOp<A>(pAttribute).Set(index, FromNumeric<A>(number));
	}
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
