// Channels: the naming attributes of both ends, their resolution with cached handles (which makes the channel's log
// lazily), the attribute lists the element framework orders by, and pass mode. Recording and playing, which go
// through the animation logs, live with the logs.
#include <movieobjects/dmechannel.h>

#include <movieobjects/dmelog.h>

#include "dmelog_channelvalue.h"
#include "dmereferrers.h"

#include <datamodel/dmarrayattributeop.h>
#include <datamodel/dmelementfactory.h>

#include <cstring>

// Connects a source attribute to a target attribute, either directly or through a log. Each end is
// stored as an element handle, an attribute name and an index, and is resolved on demand to an
// attribute handle that stays cached until the element or name changes. Operate passes, records or
// plays according to the mode, and IsDirty and the attribute lists answer for that same mode. Two
// free functions search the other way, from an element or attribute to the channels that refer to
// it.
IMPLEMENT_ELEMENT_FACTORY_LIST(DmeChannel, CDmeChannel, CDmeOperator, 1)
DEFINE_DME_ELEMENT_CLASS(CDmeChannel)

void CDmeChannel::OnConstruction()
{
	CDmeOperator::OnConstruction();
	AddMemberAttribute(this, "fromElement", AT_ELEMENT, &m_hFromElement, FATTRIB_HAS_CALLBACK | FATTRIB_NEVERCOPY);
	AddMemberAttribute(this, "fromAttribute", AT_STRING, &m_FromAttribute, FATTRIB_HAS_CALLBACK | FATTRIB_TOPOLOGICAL);
	// The indices need no callback: the cached handle stands for the whole attribute, and Pass
	// reads the index afresh each time.
	AddMemberAttribute(this, "fromIndex", AT_INT, &m_nFromIndex, FATTRIB_TOPOLOGICAL);
	AddMemberAttribute(this, "toElement", AT_ELEMENT, &m_hToElement, FATTRIB_HAS_CALLBACK | FATTRIB_NEVERCOPY);
	AddMemberAttribute(this, "toAttribute", AT_STRING, &m_ToAttribute, FATTRIB_HAS_CALLBACK | FATTRIB_TOPOLOGICAL);
	AddMemberAttribute(this, "toIndex", AT_INT, &m_nToIndex, FATTRIB_TOPOLOGICAL);
	AddMemberAttribute(this, "mode", AT_INT, &m_nMode);
	AddMemberAttribute(this, "log", AT_ELEMENT, &m_hLog, 0, "DmeLog");
	m_hFromAttribute = DMATTRIBUTE_HANDLE_INVALID;
	m_hToAttribute = DMATTRIBUTE_HANDLE_INVALID;
}

void CDmeChannel::OnAttributeChanged(CDmAttribute* pAttribute)
{
	// Changes passed on from the elements a channel refers to are not its own.
	if (pAttribute->GetOwner() != this)
		return;
	// Only the element and the name decide which attribute an end means, so a change of index,
	// mode or log keeps the cached handles.
	const char* name = pAttribute->GetName();
	if (!strcmp(name, "fromElement") || !strcmp(name, "fromAttribute"))
		m_hFromAttribute = DMATTRIBUTE_HANDLE_INVALID;
	else if (!strcmp(name, "toElement") || !strcmp(name, "toAttribute"))
		m_hToAttribute = DMATTRIBUTE_HANDLE_INVALID;
}

CDmElement* CDmeChannel::GetFromElement() const
{
	return g_pDataModel->GetElement(m_hFromElement);
}

CDmElement* CDmeChannel::GetToElement() const
{
	return g_pDataModel->GetElement(m_hToElement);
}

CDmeLog* CDmeChannel::GetLog() const
{
	CDmElement* pLog = g_pDataModel->GetElement(m_hLog);
	// A handle to an element of another type counts as no log, which lets the resolving methods
	// make a new one.
	return pLog && pLog->IsA(CDmeLog::GetStaticTypeSymbol()) ? static_cast<CDmeLog*>(pLog) : nullptr;
}

void CDmeChannel::CreateLog(int attributeType)
{
	CDmeLog* pLog = CreateLogForAttributeType(attributeType, GetFileId());
	SetValue("log", pLog ? pLog->GetHandle() : DMELEMENT_HANDLE_INVALID);
}

void CDmeChannel::SetMode(ChannelMode_t mode)
{
	SetValue("mode", static_cast<int>(mode));
}

// --- Resolution ----------------------------------------------------------------------------------------------------

namespace
{
// Looks an end up from scratch. The cache is dropped first, so a missing element, an empty name or
// an unknown attribute leaves it invalid and a later call searches again.
CDmAttribute* ResolveEnd(DmElementHandle_t hElement, CUtlSymbolLarge name, DmAttributeHandle_t& hCache)
{
	hCache = DMATTRIBUTE_HANDLE_INVALID;
	CDmElement* pElement = g_pDataModel->GetElement(hElement);
	if (!pElement || !name.IsValid() || !*name.String())
		return nullptr;
	CDmAttribute* pAttr = pElement->FindAttribute(name);
	if (pAttr)
		hCache = pAttr->GetHandle();
	return pAttr;
}
} // namespace

namespace
{
int ValueTypeOf(const CDmAttribute* pAttr)
{
	return pAttr->IsArray() ? ArrayTypeToValueType(pAttr->GetType()) : pAttr->GetType();
}
} // namespace

CDmAttribute* CDmeChannel::GetFromAttribute()
{
	CDmAttribute* pAttr = ResolveEnd(m_hFromElement, m_FromAttribute, m_hFromAttribute);
	if (!pAttr)
		return nullptr;
	// The log follows the value type of what it records.
	const CDmeLog* pLog = GetLog();
	// A source of another type replaces the existing log, whatever that log holds. For an array
	// the type of its entries is compared, since a channel carries one entry and not the whole
	// array.
	if (!pLog || pLog->GetDataType() != ValueTypeOf(pAttr))
		CreateLog(pAttr->GetType());
	return pAttr;
}

CDmAttribute* CDmeChannel::GetToAttribute()
{
	CDmAttribute* pAttr = ResolveEnd(m_hToElement, m_ToAttribute, m_hToAttribute);
	// The target supplies a type only when there is no log yet; it does not replace one that the
	// source has chosen.
	if (pAttr && !GetLog())
		CreateLog(pAttr->GetType());
	return pAttr;
}

// A cached handle that still resolves skips both the lookup by name and the log check in
// GetFromAttribute.
CDmAttribute* CDmeChannel::FromAttribute()
{
	if (CDmAttribute* pAttr = g_pDataModel->GetAttribute(m_hFromAttribute))
		return pAttr;
	return GetFromAttribute();
}

CDmAttribute* CDmeChannel::ToAttribute()
{
	if (CDmAttribute* pAttr = g_pDataModel->GetAttribute(m_hToAttribute))
		return pAttr;
	return GetToAttribute();
}

void CDmeChannel::SetOutput(CDmElement* pElement, const char* attributeName, int index)
{
	SetValue("toElement", pElement ? pElement->GetHandle() : DMELEMENT_HANDLE_INVALID);
	SetValue("toAttribute", attributeName ? attributeName : "");
	SetValue("toIndex", index);
	// Dropped explicitly, so the handle starts out invalid whether or not the calls above reported
	// a change.
	m_hToAttribute = DMATTRIBUTE_HANDLE_INVALID;
	if (pElement && attributeName && *attributeName)
	{
		if (CDmAttribute* pAttr = pElement->FindAttribute(attributeName))
		{
			if (!GetLog())
				CreateLog(pAttr->GetType());
			m_hToAttribute = pAttr->GetHandle();
		}
	}
}

void CDmeChannel::SetInput(CDmElement* pElement, const char* attributeName, int index)
{
	SetValue("fromElement", pElement ? pElement->GetHandle() : DMELEMENT_HANDLE_INVALID);
	SetValue("fromAttribute", attributeName ? attributeName : "");
	SetValue("fromIndex", index);
	// Resolving at once fills the cache and fits the log to the new source, without waiting for
	// the first Operate.
	GetFromAttribute();
}

// --- Operator ------------------------------------------------------------------------------------------------------

bool CDmeChannel::IsDirty()
{
	if (CDmeOperator::IsDirty())
		return true;
	switch (m_nMode)
	{
	case CHANNEL_MODE_PASS:
	case CHANNEL_MODE_RECORD:
	{
		// Unless the base class already reports the channel as dirty, it runs only after its
		// source attribute has been marked.
		const CDmAttribute* pFrom = FromAttribute();
		return pFrom && pFrom->IsFlagSet(FATTRIB_OPERATOR_DIRTY);
	}
	// Play mode has no source attribute whose flag could be tested, so it counts as dirty on every
	// query.
	case CHANNEL_MODE_PLAY: return true;
	default: return false;
	}
}

void CDmeChannel::Operate()
{
	switch (m_nMode)
	{
	case CHANNEL_MODE_PASS: Pass(); break;
	case CHANNEL_MODE_RECORD: Record(); break;
	case CHANNEL_MODE_PLAY: Play(); break;
	default: break;
	}
}

void CDmeChannel::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (m_nMode == CHANNEL_MODE_OFF || m_nMode == CHANNEL_MODE_PLAY)
		return;
	if (CDmAttribute* pFrom = FromAttribute())
		attrs.AddToTail(pFrom);
}

void CDmeChannel::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs)
{
	if (m_nMode == CHANNEL_MODE_OFF)
		return;
	CDmAttribute* pTo = ToAttribute();
	if (!pTo)
		return;
	// A channel that feeds an attribute to itself must not list it as an output too, or it would
	// appear to depend on its own result. Pass skips the same case.
	if ((m_nMode == CHANNEL_MODE_PASS || m_nMode == CHANNEL_MODE_RECORD) && pTo == FromAttribute())
		return;
	attrs.AddToTail(pTo);
}

// --- Pass ----------------------------------------------------------------------------------------------------------

namespace
{
using DmeChannelValue::ConvertValue;

// The value of a scalar attribute, or the entry at index of an array; null outside the array.
template <typename T>
const T* SourceValue(const CDmAttribute* pAttr, int index)
{
	if (!pAttr->IsArray())
		return static_cast<const T*>(pAttr->GetValueStorage());
	const CUtlVector<T>& values = pAttr->ArrayStorage<T>();
	return index >= 0 && index < values.Count() ? &values[index] : nullptr;
}

template <typename T>
void WriteValue(CDmAttribute* pTo, int index, const T& value)
{
	if (!pTo->IsArray())
	{
		pTo->SetValue<T>(value);
		return;
	}
	// The entry type is known only at run time, so the value is converted inside the dispatch. The
	// array does not grow: index 3 of a three-entry array is ignored, as is a value that does not
	// convert.
	DmDispatchValueType(ArrayTypeToValueType(pTo->GetType()), [&]<typename U>() {
		U converted = DmDefaultValue<U>();
		CDmArrayAttributeOp<U> op(pTo);
		if (index >= 0 && index < op.Count() && ConvertValue(value, converted))
			op.Set(index, converted);
	});
}
} // namespace

void CDmeChannel::Pass()
{
	CDmAttribute* pFrom = FromAttribute();
	CDmAttribute* pTo = ToAttribute();
	if (!pFrom || !pTo || pFrom == pTo)
		return;
	const int fromType = pFrom->IsArray() ? ArrayTypeToValueType(pFrom->GetType()) : pFrom->GetType();
	DmDispatchValueType(fromType, [&]<typename T>() {
		// With no entry at the source index nothing is written and the target keeps its value.
		if (const T* pValue = SourceValue<T>(pFrom, m_nFromIndex))
			WriteValue<T>(pTo, m_nToIndex, *pValue);
	});
}

// --- Referring channels --------------------------------------------------------------------------------------------

bool FindReferencingChannels(CUtlVector<CDmeChannel*>& channels, CDmElement* pElement,
	CUtlSymbolLarge attributeFilter, bool bSameFile, int traversalMode)
{
	if (!pElement)
		return channels.Count() > 0;
	ForEachReferrer(pElement, [&](CDmAttribute* pRef) {
		bool bTake = false;
		switch (traversalMode)
		{
		case 0: bTake = true; break;
		// OnConstruction creates fromElement and toElement with FATTRIB_NEVERCOPY, so modes 1 and
		// 2 pass over references made through them.
		case 1: bTake = !pRef->IsFlagSet(FATTRIB_NEVERCOPY); break;
		case 2: bTake = pRef->IsFlagSet(FATTRIB_MUSTCOPY) && !pRef->IsFlagSet(FATTRIB_NEVERCOPY); break;
		default: break;
		}
		CDmeChannel* pChannel = bTake ? dynamic_cast<CDmeChannel*>(pRef->GetOwner()) : nullptr;
		if (!pChannel)
			return true;
		if (attributeFilter.IsValid() && pRef->GetNameSymbol() != attributeFilter)
			return true;
		if (bSameFile && pChannel->GetFileId() != pElement->GetFileId())
			return true;
		// Runs once per matching attribute, so a channel whose two ends name the same element can
		// be added twice unless attributeFilter picks one.
		channels.AddToTail(pChannel);
		return true;
	});
	// The list is not cleared on entry, so channels the caller had put in before count as well.
	return channels.Count() > 0;
}

CDmeChannel* FindChannelForAttribute(CDmAttribute* pAttribute, int which)
{
	if (!pAttribute || !pAttribute->GetOwner())
		return nullptr;
	CDmeChannel* pFound = nullptr;
	ForEachReferrer(pAttribute->GetOwner(), [&](CDmAttribute* pRef) {
		CDmeChannel* pChannel = dynamic_cast<CDmeChannel*>(pRef->GetOwner());
		if (!pChannel)
			return true;
		// The value 2 asks for channels that write the attribute, 1 for those that read it. Both
		// getters resolve afresh and may create or replace a log, so this search can change the
		// channels it visits.
		if ((which & 2) && pChannel->GetToAttribute() == pAttribute)
			pFound = pChannel;
		else if ((which & 1) && pChannel->GetFromAttribute() == pAttribute)
			pFound = pChannel;
		return pFound == nullptr;
	});
	return pFound;
}
