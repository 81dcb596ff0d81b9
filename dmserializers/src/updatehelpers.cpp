/*
 * Reads, creates, links and searches data model elements for the update steps. The readers look an
 * attribute up by name and fall back to a default when it is missing, or log a message when its
 * type does not fit. Element handles pass through ResolveElement before they are used as pointers.
 * Searches from an element to its users walk the reference list kept by g_pDataModel and filter it
 * by attribute name and owner type. Everything depends on that global, which must be ready before
 * the first call.
 */
#include "updatehelpers.h"

#include <datamodel/datamodel.h>
#include <datamodel/dmarrayattributeop.h>

#include <plinth0/logging.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{
void ReportMismatch(const char* wanted, const CDmAttribute* pAttr)
{
	Msg(" * Requested DmAttribute of value of type \"%s\" From DmAttribute \"%s\" which is type \"%s\"\n", wanted,
		pAttr->GetName(), pAttr->GetTypeString());
}

// Reads int, float, bool and time from any of those four types; another type gives the message and zero.
template <typename T>
T ReadNumber(const CDmElement* pElement, const char* name, T defaultValue)
{
	// A missing element or attribute gives the caller's default, while an attribute of an
	// unsuitable type gives the type's own default, so the two cases can differ.
	const CDmAttribute* pAttr = pElement ? pElement->FindAttribute(name) : nullptr;
	if (!pAttr)
		return defaultValue;
	// A damaged file's float beyond the int range saturates as an int or as ticks (the data model's conversion).
	switch (pAttr->GetType())
	{
	case AT_INT:
	case AT_FLOAT:
	case AT_BOOL:
	case AT_TIME:
	{
		T value = DmDefaultValue<T>();
		pAttr->GetValueConverted(value);
		return value;
	}
	default: ReportMismatch(CDmAttributeInfo<T>::TypeName(), pAttr); return DmDefaultValue<T>();
	}
}

// Returns the attribute's live storage, or one shared empty array per type, so the result must not
// be kept across the removal of the attribute. Unlike ReadNumber, it converts nothing: the array
// type has to match exactly.
template <typename T>
const CUtlVector<T>& ReadArray(const CDmElement* pElement, const char* name)
{
	static const CUtlVector<T> s_Empty;
	const CDmAttribute* pAttr = pElement ? pElement->FindAttribute(name) : nullptr;
	if (!pAttr)
		return s_Empty;
	if (pAttr->GetType() != CDmAttributeInfo<T>::ARRAY_TYPE)
	{
		ReportMismatch(GetAttributeTypeName(CDmAttributeInfo<T>::ARRAY_TYPE), pAttr);
		return s_Empty;
	}
	return pAttr->ArrayStorage<T>();
}

const CDmInternedName s_DmeControlGroup("DmeControlGroup");
const CDmInternedName s_DmeChannel("DmeChannel");
const CDmInternedName s_DmeChannelsClip("DmeChannelsClip");
} // namespace

// The symbol is looked up on the first call, not before, so the data model must exist by then.
// Later calls reuse the stored pointer.
CUtlSymbolLarge CDmInternedName::Get() const
{
	// Acquire pairs with the release below, so a thread that sees the pointer also sees the text
	// behind it.
	const char* pStored = m_pStored.load(std::memory_order_acquire);
	if (!pStored)
	{
		// Interning is idempotent, so two threads racing here store the same pointer.
		pStored = g_pDataModel->GetSymbol(m_pText).String();
		m_pStored.store(pStored, std::memory_order_release);
	}
	return CUtlSymbolLarge(pStored);
}

// Compares type symbols for equality, so an element of a derived type does not match. Null gives
// false, which lets callers pass lookup results directly.
bool IsElementType(const CDmElement* pElement, const CDmInternedName& type)
{
	return pElement && pElement->GetType() == type.Get();
}

bool GetPassMark(const CDmElement* pElement)
{
	return pElement && pElement->IsFlagSet(0);
}

void SetPassMark(CDmElement* pElement, bool bMark)
{
	if (pElement)
		pElement->SetFlag(0, bMark);
}

// Copies a clear mark as well as a set one, so it can also remove the mark from pElement. If
// either is null nothing changes.
void CopyPassMark(CDmElement* pElement, const CDmElement* pFrom)
{
	if (pElement && pFrom)
		pElement->SetFlag(0, pFrom->IsFlagSet(0));
}

int ReadInt(const CDmElement* pElement, const char* name, int defaultValue)
{
	return ReadNumber<int>(pElement, name, defaultValue);
}

float ReadFloat(const CDmElement* pElement, const char* name, float defaultValue)
{
	return ReadNumber<float>(pElement, name, defaultValue);
}

bool ReadBool(const CDmElement* pElement, const char* name, bool defaultValue)
{
	return ReadNumber<bool>(pElement, name, defaultValue);
}

DmeTime_t ReadTime(const CDmElement* pElement, const char* name, DmeTime_t defaultValue)
{
	return ReadNumber<DmeTime_t>(pElement, name, defaultValue);
}

Vec3D<float> ReadVector3(const CDmElement* pElement, const char* name, const Vec3D<float>& defaultValue)
{
	const CDmAttribute* pAttr = pElement ? pElement->FindAttribute(name) : nullptr;
	if (!pAttr)
		return defaultValue;
	// The raw storage may be cast only because the type was tested first; no other type is
	// converted.
	if (pAttr->GetType() == AT_VECTOR3)
		return *static_cast<const Vec3D<float>*>(pAttr->GetValueStorage());
	ReportMismatch("vector3", pAttr);
	return {};
}

QuaternionStorage ReadQuaternion(const CDmElement* pElement, const char* name, const QuaternionStorage& defaultValue)
{
	const CDmAttribute* pAttr = pElement ? pElement->FindAttribute(name) : nullptr;
	if (!pAttr)
		return defaultValue;
	// Angles are accepted too and converted. Any other type yields the identity rotation, since
	// four zeros would not be a rotation.
	if (pAttr->GetType() == AT_QUATERNION || pAttr->GetType() == AT_QANGLE)
	{
		QuaternionStorage q = defaultValue;
		pAttr->GetValueConverted(q);
		return q;
	}
	ReportMismatch("quaternion", pAttr);
	return QuaternionStorage(0, 0, 0, 1);
}

// The handle comes back unresolved and may name an element that is gone; ReadElement adds that
// check.
DmElementHandle_t ReadHandle(const CDmElement* pElement, const char* name)
{
	const CDmAttribute* pAttr = pElement ? pElement->FindAttribute(name) : nullptr;
	if (!pAttr)
		return DMELEMENT_HANDLE_INVALID;
	if (pAttr->GetType() == AT_ELEMENT)
		return *static_cast<const DmElementHandle_t*>(pAttr->GetValueStorage());
	ReportMismatch("element", pAttr);
	return DMELEMENT_HANDLE_INVALID;
}

const CUtlVector<float>& ReadFloatArray(const CDmElement* pElement, const char* name)
{
	return ReadArray<float>(pElement, name);
}

const CUtlVector<DmeTime_t>& ReadTimeArray(const CDmElement* pElement, const char* name)
{
	return ReadArray<DmeTime_t>(pElement, name);
}

// A missing attribute gives null but a wrong type gives a non-null string, so callers must test
// for null before comparing.
const char* ReadString(const CDmElement* pElement, const char* name)
{
	const CDmAttribute* pAttr = pElement ? pElement->FindAttribute(name) : nullptr;
	if (!pAttr)
		return nullptr;
	if (pAttr->GetType() == AT_STRING)
		return pAttr->GetStringValue();
	ReportMismatch("string", pAttr);
	return "";
}

// Null covers an invalid handle, a handle without an element and an object that is not a
// CDmElement. If the base type has no valid symbol yet, the type test is skipped, as it would
// otherwise reject everything.
CDmElement* ResolveElement(DmElementHandle_t handle)
{
	if (handle == DMELEMENT_HANDLE_INVALID)
		return nullptr;
	CDmElement* pElement = g_pDataModel->GetElement(handle);
	const CUtlSymbolLarge base = CDmElement::GetStaticTypeSymbol();
	if (pElement && base.IsValid() && !pElement->IsA(base))
		return nullptr;
	return pElement;
}

CDmElement* ReadElement(const CDmElement* pElement, const char* name)
{
	return ResolveElement(ReadHandle(pElement, name));
}

CDmElement* CreateDmElement(const char* typeName, const char* name, DmFileHandle_t file, const DmElementId_t* pId)
{
	return ResolveElement(g_pDataModel->CreateElement(typeName, name, file, pId));
}

// An existing attribute is returned whatever its type; typeId counts only on creation. Callers
// that need the type must check it, as AppendToElementArray does.
CDmAttribute* FindOrAddAttribute(CDmElement* pElement, const char* name, int typeId)
{
	if (!pElement)
		return nullptr;
	CDmAttribute* pAttr = pElement->FindAttribute(name);
	return pAttr ? pAttr : pElement->CreateAttribute(name, typeId);
}

bool AppendToElementArray(CDmElement* pElement, const char* name, CDmElement* pValue)
{
	CDmAttribute* pAttr = FindOrAddAttribute(pElement, name, AT_ELEMENT_ARRAY);
	if (!pAttr || pAttr->GetType() != AT_ELEMENT_ARRAY)
		return false;
	// A null value is stored as an invalid handle, so the array still grows by one entry.
	CDmElementArrayRef(pAttr).AddToTail(pValue ? pValue->GetHandle() : DMELEMENT_HANDLE_INVALID);
	return true;
}

// Unlike AppendToElementArray, this needs a non-null owner and value and reports no failure. The
// element type is set only on an array created here; an existing one keeps its own.
void AppendToTypedElementArray(CDmElement* pOwner, const char* name, CDmElement* pValue)
{
	CDmAttribute* pAttr = pOwner->FindAttribute(name);
	if (!pAttr)
	{
		pAttr = pOwner->CreateAttribute(name, AT_ELEMENT_ARRAY);
		if (pAttr)
			pAttr->SetElementTypeSymbol(g_pDataModel->GetSymbol("DmElement"));
	}
	if (IsElementArray(pAttr))
		CDmElementArrayRef(pAttr).AddToTail(pValue->GetHandle());
}

// Links layer to log, log to channel and channel to clip, and stores both ends of the connection.
// Every element pointer must be non-null. The clip comes last, so it lists a channel that is
// already filled in.
void ConnectChannel(CDmElement* pChannel, CDmElement* pLog, CDmElement* pLayer, CDmElement* pClip, int mode,
	const CDmElement* pFrom, const char* fromAttribute, const CDmElement* pTo, const char* toAttribute)
{
	AppendToTypedElementArray(pLog, "layers", pLayer);
	pChannel->SetValue("log", pLog->GetHandle());
	pChannel->SetValue("mode", mode);
	pChannel->SetValue("toElement", pTo->GetHandle());
	pChannel->SetValue("fromElement", pFrom->GetHandle());
	pChannel->SetValue("toAttribute", toAttribute);
	pChannel->SetValue("fromAttribute", fromAttribute);
	AppendToTypedElementArray(pClip, "channels", pChannel);
}

// A null pValue removes nothing, whereas the overload taking a handle would, given an invalid one,
// remove the first empty entry.
void RemoveFromElementArray(CDmElement* pElement, const char* name, const CDmElement* pValue)
{
	if (pValue)
		RemoveFromElementArray(pElement, name, pValue->GetHandle());
}

// Gives the lowest index at or after first that holds the value, or -1, also for a null attribute
// or one that is not an element array.
int FindFirstArrayEntry(CDmAttribute* pArray, DmElementHandle_t value, int first)
{
	if (!IsElementArray(pArray))
		return -1;
	const CDmElementArrayRef arr(pArray);
	const int count = arr.Count();
	first = std::max(first, 0);
	// The value's reference list holds one node per entry that holds it. When it names this array once, the one
	// entry is the first, and it is looked for from both ends at once: the steps remove entries that sit near either
	// end of long lists (the oldest, or those just appended), which a search from the front alone finds in time
	// that grows with the list. The walk of the list stops once it is as long as a plain search would be.
	int entries = 0;
	int walked = 0;
	if (value != DMELEMENT_HANDLE_INVALID)
		for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(value);
			 pRef && entries < 2 && walked <= count; pRef = g_pDataModel->NextAttributeReference(pRef), ++walked)
			entries += g_pDataModel->GetAttributeOfReference(pRef) == pArray;
	// With no entry or several, or when the walk was cut short, a single entry is not proven, so
	// the plain forward search decides.
	if (entries != 1 || walked > count)
	{
		for (int i = first; i < count; ++i)
			if (arr[i] == value)
				return i;
		return -1;
	}
	// In 1000 entries with the value at 997, the third round finds it from the back instead of
	// after 998 comparisons. Returning a hit from the back is right only because there is no
	// duplicate nearer the front.
	for (int front = first, back = count - 1; front <= back; ++front, --back)
	{
		if (arr[front] == value)
			return front;
		if (arr[back] == value)
			return back;
	}
	return -1;
}

// Removes one entry, the first; duplicates stay. A missing element or attribute gives index -1 and
// leaves everything unchanged.
void RemoveFromElementArray(CDmElement* pElement, const char* name, DmElementHandle_t value)
{
	CDmAttribute* pAttr = pElement ? pElement->FindAttribute(name) : nullptr;
	const int index = FindFirstArrayEntry(pAttr, value);
	if (index >= 0)
		CDmElementArrayRef(pAttr).Remove(index);
}

bool IsElementArray(const CDmAttribute* pAttr)
{
	return pAttr && pAttr->GetType() == AT_ELEMENT_ARRAY;
}

// Returns a copy, so a caller can loop over it while changing the original array. A wrong type
// gives an empty list without a message.
CUtlVector<DmElementHandle_t> CopyElementArray(const CDmElement* pElement, const char* name)
{
	const CDmAttribute* pAttr = pElement ? pElement->FindAttribute(name) : nullptr;
	if (!IsElementArray(pAttr))
		return {};
	return pAttr->ArrayStorage<DmElementHandle_t>();
}

CDmElement* CreateControlGroup(const char* name, CDmElement* pParent)
{
	if (!pParent)
		return nullptr;
	CDmElement* pGroup = CreateDmElement(s_DmeControlGroup.Text(), name, pParent->GetFileId());
	if (!pGroup)
		return nullptr;
	CopyPassMark(pGroup, pParent);
	// Both arrays are created empty at once, because code such as CreateFloatControlChannel adds a
	// control to a group only if its array already exists.
	FindOrAddAttribute(pGroup, "children", AT_ELEMENT_ARRAY);
	FindOrAddAttribute(pGroup, "controls", AT_ELEMENT_ARRAY);
	const Color grey(200, 200, 200, 255);
	pGroup->SetValue("groupColor", grey);
	pGroup->SetValue("controlColor", grey);
	// Only a parent that is itself a control group gets the new group as a child. Any other parent
	// just supplies the file and mark, and the caller has to link the group.
	if (IsElementType(pParent, s_DmeControlGroup))
	{
		CDmAttribute* pChildren = pParent->FindAttribute("children");
		if (pChildren && pChildren->GetType() == AT_ELEMENT_ARRAY)
			CDmElementArrayRef(pChildren).AddToTail(pGroup->GetHandle());
	}
	return pGroup;
}

// For "hue" and CHANNEL_TO this finds a channel whose toElement is pElement and whose toAttribute
// is "hue". Both must agree, since several channels may drive different attributes of one element.
// The first match in the reference list wins.
CDmElement* FindReferringChannel(CDmElement* pElement, const char* attributeName, EChannelSide side)
{
	if (!pElement || !attributeName)
		return nullptr;
	const char* refName = side == CHANNEL_FROM ? "fromElement" : "toElement";
	const char* nameAttr = side == CHANNEL_FROM ? "fromAttribute" : "toAttribute";
	for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(pElement->GetHandle()); pRef;
		 pRef = g_pDataModel->NextAttributeReference(pRef))
	{
		const CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
		if (!pAttr || std::strcmp(pAttr->GetName(), refName) != 0)
			continue;
		CDmElement* pOwner = pAttr->GetOwner();
		if (!IsElementType(pOwner, s_DmeChannel))
			continue;
		const CDmAttribute* pName = pOwner->FindAttribute(nameAttr);
		if (pName && pName->GetType() == AT_STRING && std::strcmp(pName->GetStringValue(), attributeName) == 0)
			return pOwner;
	}
	return nullptr;
}

namespace
{
CDmElement* FindClip(CDmElement* pChannel, CDmElement* pRoot)
{
	if (!pChannel)
		return nullptr;
	for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(pChannel->GetHandle()); pRef;
		 pRef = g_pDataModel->NextAttributeReference(pRef))
	{
		const CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
		if (!pAttr || std::strcmp(pAttr->GetName(), "channels") != 0)
			continue;
		CDmElement* pOwner = pAttr->GetOwner();
		if (!IsElementType(pOwner, s_DmeChannelsClip))
			continue;
		// A clip that is the root itself is accepted without a search. Otherwise a reference path
		// must connect the two; the path is thrown away, and a clip without one is passed over for
		// the next.
		if (pRoot && pOwner != pRoot)
		{
			CUtlVector<ElementPathItem_t> path;
			if (!pOwner->FindReferencePath(pRoot->GetHandle(), path, TD_ALL))
				continue;
		}
		return pOwner;
	}
	return nullptr;
}
} // namespace

CDmElement* FindChannelsClip(CDmElement* pChannel)
{
	return FindClip(pChannel, nullptr);
}

CDmElement* FindChannelsClipUnderRoot(CDmElement* pRoot, CDmElement* pChannel)
{
	// The null test is needed here because FindClip takes a null root to mean that any clip will
	// do.
	return pRoot ? FindClip(pChannel, pRoot) : nullptr;
}

CDmElement* GetSingleLogLayer(CDmElement* pChannel)
{
	CDmElement* pLog = ReadElement(pChannel, "log");
	if (!pLog)
		return nullptr;
	const CDmAttribute* pLayers = pLog->FindAttribute("layers");
	if (!pLayers)
		return nullptr;
	if (pLayers->GetType() != AT_ELEMENT_ARRAY)
	{
		ReportMismatch("element_array", pLayers);
		return nullptr;
	}
	const CUtlVector<DmElementHandle_t>& layers = pLayers->ArrayStorage<DmElementHandle_t>();
	// With no layer or several there is no single one to choose, so the result is null, and
	// callers such as Resample then leave the log alone.
	return layers.Count() == 1 ? ResolveElement(layers[0]) : nullptr;
}

// Balance 0.5 gives both sides the full value; moving away from it pulls one side towards neutral.
// Value 0.9, neutral 0.5 and balance 0.75 give left 0.25 * 2 * 0.4 + 0.5 = 0.7 and right 0.9.
// Balance is not clamped, so it is expected within 0 to 1.
void StereoSplit(float value, float balance, float neutral, float* pLeft, float* pRight)
{
	*pLeft = balance <= 0.5f ? value : (1.0f - balance) * 2.0f * (value - neutral) + neutral;
	*pRight = balance >= 0.5f ? value : (balance * 2.0f) * (value - neutral) + neutral;
}

// Adds to out without clearing it, once per matching reference, so an owner that refers twice
// appears twice.
bool FindReferringElements(CUtlVector<CDmElement*>& out, const CDmElement* pElement, CUtlSymbolLarge name,
	bool bSameFile, int traversal)
{
	if (pElement)
	{
		for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(pElement->GetHandle()); pRef;
			 pRef = g_pDataModel->NextAttributeReference(pRef))
		{
			const CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
			CDmElement* pOwner = pAttr ? pAttr->GetOwner() : nullptr;
			if (!pOwner || !ResolveElement(pOwner->GetHandle()))
				continue;
			// An invalid name symbol switches this filter off and lets references through under
			// any attribute name.
			if (name.IsValid() && pAttr->GetNameSymbol() != name)
				continue;
			if (bSameFile && pOwner->GetFileId() != pElement->GetFileId())
				continue;
			bool bPasses;
			// 0 takes any reference, 1 leaves out never-copy attributes, and 2 wants must-copy
			// ones, with never-copy winning if both flags are set. Any other number passes
			// nothing.
			switch (traversal)
			{
			case 0: bPasses = true; break;
			case 1: bPasses = !pAttr->IsFlagSet(FATTRIB_NEVERCOPY); break;
			case 2: bPasses = pAttr->IsFlagSet(FATTRIB_MUSTCOPY) && !pAttr->IsFlagSet(FATTRIB_NEVERCOPY); break;
			default: bPasses = false; break;
			}
			if (bPasses)
				out.AddToTail(pOwner);
		}
	}
	// True also when out already held entries before the call, so pass an empty list to learn
	// whether this search found something.
	return out.Count() > 0;
}

bool FindReferringElements(CUtlVector<CDmElement*>& out, const CDmElement* pElement, const char* name,
	bool bSameFile, int traversal)
{
	CUtlSymbolLarge symbol;
	if (name)
	{
		// A name never interned names no attribute.
		symbol = g_pDataModel->FindSymbol(name);
		// Returning here matters: passed on, the invalid symbol would match every name. A null
		// name skips this block and does ask for that.
		if (!symbol.IsValid())
			return out.Count() > 0;
	}
	return FindReferringElements(out, pElement, symbol, bSameFile, traversal);
}
