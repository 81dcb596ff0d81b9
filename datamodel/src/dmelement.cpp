#include <datamodel/datamodel.h>
#include <datamodel/dmblockallocator.h>
#include <datamodel/dmelement.h>
#include <datamodel/dmelementframework.h>
#include <datamodel/dmmemoryinfo.h>

#include "dmattributeliststamp.h"
#include "dmattributenameindex.h"
#include "dmchangestate.h"
#include "dmundorecords.h"

#include <plinth0/logging.h>

#include <atomic>
#include <cstring>
#include <unordered_map>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace
{
CUtlSymbolLarge s_DmElementTypeSymbol;

constexpr size_t ELEMENT_SIZE_STEP = 8;
constexpr size_t ELEMENT_POOLED_MAX = 1024;
constexpr int ELEMENTS_PER_SLAB = 4096;

// The pool of element blocks of size's class. Never destroyed: the elements the process-wide data model keeps at its
// end stay in their blocks, reachable to the end of the process. A class whose size lies in a class that is an odd
// multiple of 8 cannot need 16-byte alignment (a size is a multiple of the alignment), so its blocks fit it instead
// of being rounded up to 16 bytes; every other class keeps the 16-byte alignment operator new promises.
CDmBlockAllocator* s_ElementPools[ELEMENT_POOLED_MAX / ELEMENT_SIZE_STEP + 1];

[[gnu::noinline]] CDmBlockAllocator& NewElementPool(size_t sizeClass)
{
	const size_t blockSize = sizeClass * ELEMENT_SIZE_STEP;
	const size_t alignment = blockSize % 16 == 8 ? 8 : alignof(std::max_align_t);
	s_ElementPools[sizeClass] = new CDmBlockAllocator(blockSize, ELEMENTS_PER_SLAB, alignment);
	return *s_ElementPools[sizeClass];
}

CDmBlockAllocator& ElementPool(size_t size)
{
	const size_t sizeClass = (size + ELEMENT_SIZE_STEP - 1) / ELEMENT_SIZE_STEP;
	CDmBlockAllocator* pPool = s_ElementPools[sizeClass];
	return pPool ? *pPool : NewElementPool(sizeClass);
}

// A freed block is marked unreadable for the address sanitizer, as the heap's own blocks are: a read of an
// element after its destruction is then reported at once instead of reading the block's next tenant.
#if defined(__SANITIZE_ADDRESS__)
void PoisonElementBlock(void* p, size_t size)
{
	__asan_poison_memory_region(p, size);
}
void UnpoisonElementBlock(void* p, size_t size)
{
	__asan_unpoison_memory_region(p, size);
}
#else
void PoisonElementBlock(void*, size_t) {}
void UnpoisonElementBlock(void*, size_t) {}
#endif

// The high part of every attribute-list stamp. It moves on whenever a stamp taken earlier could otherwise come back:
// an element whose stamp was taken is destroyed (another may take its handle and address), or such an element's
// change count wraps. Atomic, so a stamp read on one thread never races a destruction on another.
std::atomic<uint64> s_nAttributeListEpoch{0};

[[gnu::noinline]] void ListPropagatedElement(DmElementHandle_t handle)
{
	g_pDmElementFramework->AddPropagatedElement(handle);
}

} // namespace

void* CDmElement::operator new(size_t size)
{
	if (size > ELEMENT_POOLED_MAX)
		return ::operator new(size);
	void* p = ElementPool(size).Alloc();
	UnpoisonElementBlock(p, size);
	return p;
}

void CDmElement::operator delete(void* p, size_t size)
{
	if (!p)
		return;
	if (size <= ELEMENT_POOLED_MAX)
	{
		ElementPool(size).Free(p);
		PoisonElementBlock(p, size);
	}
	else
		::operator delete(p);
}

CUtlSymbolLarge CDmElement::GetStaticTypeSymbol()
{
	if (!s_DmElementTypeSymbol.IsValid())
		s_DmElementTypeSymbol = GetDmElementTypeSymbolMap().AddString("DmElement");
	return s_DmElementTypeSymbol;
}

void CDmElement::SetTypeSymbol(CUtlSymbolLarge symbol)
{
	s_DmElementTypeSymbol = symbol;
}

// The change count and the other small fields live in bits the record's words leave free: none may make elements
// bigger.
static_assert(sizeof(void*) != 8 || sizeof(CDmElement) == 72, "the element record grew");

CDmElement::~CDmElement()
{
	// The data model releases the attributes before it deletes the element: the list is mostly empty here.
	if (FirstAttribute())
		DestroyAllAttributes();
	DropAttributeIndex();
	if (ListStampByte() & DM_ATTRIBUTE_LIST_STAMPED)
		s_nAttributeListEpoch.fetch_add(1, std::memory_order_relaxed);
	if (g_pDataModel && GetFileId() != DMFILEID_INVALID)
		g_pDataModel->RemoveElementFromFile(GetHandle(), GetFileId());
	// Most elements have at most the inline reference node, which owns nothing.
	if (m_HandleBlock.m_FirstRef.m_pNext)
		m_HandleBlock.FreeReferences();
}

bool CDmElement::IsA(CUtlSymbolLarge typeSymbol) const
{
	return typeSymbol == GetType() || (typeSymbol.IsValid() && typeSymbol == GetStaticTypeSymbol());
}

int CDmElement::GetInheritanceDepth(CUtlSymbolLarge typeSymbol) const
{
	if (typeSymbol == GetType())
		return 0;
	if (typeSymbol.IsValid() && typeSymbol == GetStaticTypeSymbol())
		return 1;
	return -1;
}

void CDmElement::TakeHandleBlock(const DmHandleBlock_t& block)
{
	m_HandleBlock.TakeOver(block); // the extra reference nodes move with the list
}

void CDmElement::SetType(const char* typeName)
{
	if (!g_pDataModel->IsCreatingUntypedElements())
	{
		Warning("Unable to set type unless you're creating untyped elements!\n");
		return;
	}
	StoreType(g_pDataModel->GetSymbol(typeName));
}

const char* CDmElement::GetName() const
{
	return NameAttribute() ? NameAttribute()->GetValue<CUtlSymbolLarge>().String() : "";
}

CUtlSymbolLarge CDmElement::GetNameSymbol() const
{
	return NameAttribute() ? NameAttribute()->GetValue<CUtlSymbolLarge>() : CUtlSymbolLarge();
}

void CDmElement::SetName(const char* name)
{
	if (NameAttribute())
		NameAttribute()->SetValue<CUtlSymbolLarge>(g_pDataModel->GetSymbol(name));
}

void CDmElement::SetFileId(DmFileHandle_t file, TraversalDepth_t depth)
{
	CUtlVector<CDmElement*> stack;
	CDmElementHandleSet visited;
	stack.AddToTail(this);
	visited.Insert(GetHandle());
	while (stack.Count())
	{
		CDmElement* pElement = stack.Tail();
		stack.RemoveMultiple(stack.Count() - 1, 1);
		if (pElement->GetFileId() != file)
		{
			g_pDataModel->RemoveElementFromFile(pElement->GetHandle(), pElement->GetFileId());
			pElement->StoreFileId(file);
			g_pDataModel->AddElementToFile(pElement->GetHandle(), file);
		}
		if (depth == TD_NONE)
			continue;
		pElement->ForEachReference(depth, [&](CDmAttribute*, int, DmElementHandle_t h) {
			CDmElement* pChild = g_pDataModel->GetElement(h);
			if (pChild && visited.Insert(h))
				stack.AddToTail(pChild);
		});
	}
}

CDmAttribute* CDmElement::FindAttribute(const char* name) const
{
	CUtlSymbolLarge symbol;
	return FindAttribute(name, &symbol);
}

CDmAttribute* CDmElement::FindAttribute(const char* name, CUtlSymbolLarge* pSymbol) const
{
	*pSymbol = CUtlSymbolLarge();
	if (!name)
		return nullptr;
	const CUtlSymbolLarge symbol = g_pDataModel->FindSymbol(name);
	if (!symbol.IsValid())
		return nullptr;
	*pSymbol = symbol;
	return FindAttribute(symbol);
}

CDmAttribute* CDmElement::FindAttribute(CUtlSymbolLarge name) const
{
	if (!name.IsValid())
		return nullptr;
	CDmAttribute* pAttr = FirstAttribute();
	for (int n = 0; pAttr && n < DM_ATTRIBUTE_NAME_INDEX_WALK; ++n, pAttr = pAttr->NextAttribute())
		if (pAttr->GetNameSymbol() == name)
			return pAttr;
	return pAttr ? FindIndexedAttribute(name) : nullptr;
}

CDmAttribute* CDmElement::FindIndexedAttribute(CUtlSymbolLarge name) const
{
	CDmAttribute* pAttr = DmFindIndexedAttribute(this, name, FirstAttribute());
	// Searches may run on several threads while nobody changes the model: the mark is their only write.
	std::atomic_ref<uint8> state(SharedStateByte());
	if (!(state.load(std::memory_order_relaxed) & STATE_NAME_INDEXED))
		state.fetch_or(STATE_NAME_INDEXED, std::memory_order_relaxed);
	return pAttr;
}

void CDmElement::DropAttributeIndex()
{
	if (!(StateByte() & STATE_NAME_INDEXED))
		return;
	StateByte() &= ~STATE_NAME_INDEXED;
	DmAttributeIndexDrop(this);
}

bool CDmElement::HasAttribute(const char* name, int typeId) const
{
	const CDmAttribute* pAttr = FindAttribute(name);
	return pAttr && (typeId == AT_UNKNOWN || pAttr->GetType() == typeId);
}

uint64 CDmElement::GetAttributeListStamp() const
{
	// Readers on several threads may mark the same element: the mark is the only write, and it is atomic.
	std::atomic_ref<uint8> stamp(ListStampByte());
	uint8 value = stamp.load(std::memory_order_relaxed);
	if (!(value & DM_ATTRIBUTE_LIST_STAMPED))
		value = uint8(stamp.fetch_or(DM_ATTRIBUTE_LIST_STAMPED, std::memory_order_relaxed) | DM_ATTRIBUTE_LIST_STAMPED);
	const uint64 epoch = s_nAttributeListEpoch.load(std::memory_order_relaxed);
	return (epoch << DM_ATTRIBUTE_LIST_COUNT_BITS) | (value & DM_ATTRIBUTE_LIST_COUNT_MASK);
}

void CDmElement::OnAttributeListChanged()
{
	const uint8 count = uint8((ListStampByte() + 1) & DM_ATTRIBUTE_LIST_COUNT_MASK);
	const uint8 stamped = uint8(ListStampByte() & DM_ATTRIBUTE_LIST_STAMPED);
	// A wrapped count would repeat a stamp already handed out.
	if (count == 0 && stamped)
		s_nAttributeListEpoch.fetch_add(1, std::memory_order_relaxed);
	ListStampByte() = uint8(stamped | count);
}

void CDmElement::OnAttributeListChanged(uint32 nChanges)
{
	const uint32 total = uint32(ListStampByte() & DM_ATTRIBUTE_LIST_COUNT_MASK) + nChanges;
	const uint8 stamped = uint8(ListStampByte() & DM_ATTRIBUTE_LIST_STAMPED);
	// Each time the count wraps on the way, the epoch moves on, as it does for the changes one at a time.
	const uint32 nWraps = total >> DM_ATTRIBUTE_LIST_COUNT_BITS;
	if (nWraps && stamped)
		s_nAttributeListEpoch.fetch_add(nWraps, std::memory_order_relaxed);
	ListStampByte() = uint8(stamped | (total & DM_ATTRIBUTE_LIST_COUNT_MASK));
}

bool CDmElement::FindAttributeInFront(const CDmAttribute* pAttribute, CDmAttribute** ppPrev)
{
	CDmAttribute* pPrev = nullptr;
	CDmAttribute* pAt = FirstAttribute();
	if (!(StateByte() & STATE_NAME_INDEXED))
	{
		// The attribute added last (what a save hook removes after the write) is the head: no walk at all.
		for (int n = 0; pAt && n < DM_ATTRIBUTE_NAME_INDEX_WALK; ++n, pPrev = pAt, pAt = pAt->NextAttribute())
		{
			if (pAt == pAttribute)
			{
				*ppPrev = pPrev;
				return true;
			}
		}
		if (!pAt)
			return false;
		// A long list: its look-up knows every attribute's neighbour, so that removals one by one from anywhere in
		// the list walk none of it.
		FindIndexedAttribute(pAttribute->GetNameSymbol());
	}
	return DmAttributeIndexPrevious(this, pAttribute, ppPrev);
}

void CDmElement::UnlinkAfter(CDmAttribute* pPrev, CDmAttribute* pAttribute)
{
	if (StateByte() & STATE_NAME_INDEXED) [[unlikely]]
		DmAttributeIndexUnlinking(this, pAttribute, pPrev);
	if (pPrev)
		pPrev->SetNextAttribute(pAttribute->NextAttribute());
	else
		SetFirstAttribute(pAttribute->NextAttribute());
}

void CDmElement::UnlinkAttribute(CDmAttribute* pAttribute)
{
	CDmAttribute* pPrev = nullptr;
	if (!FindAttributeInFront(pAttribute, &pPrev))
		return;
	UnlinkAfter(pPrev, pAttribute);
	pAttribute->SetNextAttribute(nullptr);
	OnAttributeListChanged();
}

void CDmElement::DestroyAttribute(CDmAttribute* pAttribute)
{
	UnlinkAttribute(pAttribute);
	FreeUnlinkedAttribute(pAttribute);
}

CDmAttribute* CDmElement::CreateAttribute(const char* name, int typeId)
{
	return CreateAttribute(name, CUtlSymbolLarge(), typeId);
}

CDmAttribute* CDmElement::AddExternalAttribute(const char* name, int typeId, void* pMemberStorage)
{
	if (!name || !*name || !IsValidAttributeType(typeId) || !pMemberStorage)
		return nullptr;
	// The search hands back the name's symbol when the name was ever interned: no second look-up to make it.
	CUtlSymbolLarge symbol;
	if (FindAttribute(name, &symbol))
		return nullptr;
	if (!symbol.IsValid())
		symbol = g_pDataModel->GetSymbol(name);
	return LinkExternalAttribute(symbol, typeId, pMemberStorage);
}

void CDmElement::RemoveAttribute(const char* name)
{
	RemoveAttributeByPtr(FindAttribute(name));
}

void CDmElement::RenameAttribute(const char* name, const char* newName)
{
	if (CDmAttribute* pAttr = FindAttribute(name))
		pAttr->SetName(newName);
}

void CDmElement::RemoveAllAttributes()
{
	if (g_pDataModel->IsUndoEnabled())
		return;
	DestroyAllAttributes();
	MarkChanged(true);
	g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
}

int CDmElement::AttributeCount() const
{
	int n = 0;
	for (CDmAttribute* p = FirstAttribute(); p; p = p->NextAttribute())
		++n;
	return n;
}

CDmAttribute* CDmElement::SetValue(const char* name, const char* text)
{
	CUtlSymbolLarge symbol;
	CDmAttribute* pAttr = FindAttribute(name, &symbol);
	if (!pAttr)
		pAttr = CreateAttribute(name, symbol, AT_STRING);
	if (pAttr)
		pAttr->SetValue(text);
	return pAttr;
}

void CDmElement::SetStringValue(const char* name, const char* text)
{
	if (CDmAttribute* pAttr = FindAttribute(name))
		pAttr->SetValueFromString(text);
}

bool CDmElement::ShouldTraverse(const CDmAttribute* pAttribute, TraversalDepth_t depth)
{
	switch (depth)
	{
	case TD_ALL: return true;
	case TD_DEEP: return !pAttribute->IsFlagSet(FATTRIB_NEVERCOPY);
	case TD_SHALLOW: return pAttribute->IsFlagSet(FATTRIB_MUSTCOPY) && !pAttribute->IsFlagSet(FATTRIB_NEVERCOPY);
	default: return false;
	}
}

CDmElement* CDmElement::Copy(TraversalDepth_t depth) const
{
	// Gather everything the copy includes (each element once), make the copies, then copy the attributes with
	// references to copied elements redirected to their copies.
	CUtlVector<const CDmElement*> originals;
	CDmElementHandleSet visited;
	originals.AddToTail(this);
	visited.Insert(GetHandle());
	for (int i = 0; i < originals.Count(); ++i)
	{
		originals[i]->ForEachReference(depth, [&](CDmAttribute*, int, DmElementHandle_t h) {
			const CDmElement* pChild = g_pDataModel->GetElement(h);
			if (pChild && visited.Insert(h))
				originals.AddToTail(pChild);
		});
	}
	CUtlVector<DmElementHandle_t> copies;
	for (int i = 0; i < originals.Count(); ++i)
	{
		const CDmElement* pOrig = originals[i];
		const DmElementHandle_t h =
			g_pDataModel->CreateElement(pOrig->GetType(), pOrig->GetName(), pOrig->GetFileId(), nullptr);
		if (h == DMELEMENT_HANDLE_INVALID)
		{
			for (int k = 0; k < copies.Count(); ++k)
				g_pDataModel->DestroyElement(copies[k]);
			return nullptr;
		}
		copies.AddToTail(h);
	}
	// Original to copy, looked up once per reference: a search of the lists made copying a large tree quadratic.
	std::unordered_map<uint32, DmElementHandle_t> copyOf;
	copyOf.reserve(std::size_t(originals.Count()));
	for (int k = 0; k < originals.Count(); ++k)
		copyOf.emplace(uint32(originals[k]->GetHandle()), copies[k]);
	auto remap = [&](DmElementHandle_t h) -> DmElementHandle_t {
		const auto it = copyOf.find(uint32(h));
		return it == copyOf.end() ? h : it->second;
	};
	for (int i = 0; i < originals.Count(); ++i)
	{
		const CDmElement* pOrig = originals[i];
		CDmElement* pCopy = g_pDataModel->GetElement(copies[i]);
		// Oldest attribute first, so the copy's list has the same order.
		CUtlVector<CDmAttribute*> attrs;
		for (CDmAttribute* p = pOrig->FirstAttribute(); p; p = p->NextAttribute())
			attrs.AddToHead(p);
		for (int a = 0; a < attrs.Count(); ++a)
		{
			const CDmAttribute* pSrc = attrs[a];
			if (pOrig->IsNameAttribute(pSrc))
				continue;
			CDmAttribute* pDst = pCopy->FindAttribute(pSrc->GetName());
			if (!pDst)
				pDst = pCopy->CreateAttribute(pSrc->GetName(), pSrc->GetType());
			if (!pDst || pDst->GetType() != pSrc->GetType())
				continue;
			pDst->AddFlag(pSrc->GetFlags() & ~(FATTRIB_EXTERNAL | FATTRIB_READONLY));
			pDst->SetElementTypeSymbol(pSrc->GetElementTypeSymbol());
			const bool bFollow = ShouldTraverse(pSrc, depth);
			if (pSrc->GetType() == AT_ELEMENT)
			{
				const DmElementHandle_t h = pSrc->GetValue<DmElementHandle_t>();
				pDst->SetValue<DmElementHandle_t>(bFollow ? remap(h) : h);
			}
			else if (pSrc->GetType() == AT_ELEMENT_ARRAY)
			{
				CUtlVector<DmElementHandle_t> handles = pSrc->ArrayStorage<DmElementHandle_t>();
				if (bFollow)
					for (int k = 0; k < handles.Count(); ++k)
						handles[k] = remap(handles[k]);
				CDmArrayAttributeOp<DmElementHandle_t>(pDst).CopyArray(handles.Base(), handles.Count());
			}
			else
				pDst->SetValueFromAttribute(pSrc);
			if (pSrc->IsFlagSet(FATTRIB_READONLY))
				pDst->AddFlag(FATTRIB_READONLY);
		}
	}
	return g_pDataModel->GetElement(copies[0]);
}

void CDmElement::DestroyElementTree(TraversalDepth_t depth)
{
	CUtlVector<DmElementHandle_t> handles;
	CDmElementHandleSet visited;
	handles.AddToTail(GetHandle());
	visited.Insert(GetHandle());
	for (int i = 0; i < handles.Count(); ++i)
	{
		CDmElement* pElement = g_pDataModel->GetElement(handles[i]);
		if (!pElement)
			continue;
		pElement->ForEachReference(depth, [&](CDmAttribute*, int, DmElementHandle_t h) {
			if (g_pDataModel->GetElement(h) && visited.Insert(h))
				handles.AddToTail(h);
		});
	}
	for (int i = 0; i < handles.Count(); ++i)
		g_pDataModel->DestroyElement(handles[i]);
}

bool CDmElement::FindReferencePath(DmElementHandle_t hAncestor, CUtlVector<ElementPathItem_t>& path,
	TraversalDepth_t depth) const
{
	path.RemoveAll();
	// Breadth-first upward over the referring attributes; each element is entered once, so cycles end.
	struct Step_t
	{
		DmElementHandle_t m_hElement;
		int m_nParent; // index of the step this one refers to
		DmAttributeHandle_t m_hAttribute;
		int m_nIndex;
	};
	CUtlVector<Step_t> steps;
	CDmElementHandleSet visited;
	steps.AddToTail(Step_t{GetHandle(), -1, DMATTRIBUTE_HANDLE_INVALID, -1});
	visited.Insert(GetHandle());
	for (int s = 0; s < steps.Count(); ++s)
	{
		const DmElementHandle_t hCurrent = steps[s].m_hElement;
		for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(hCurrent); pRef;
			 pRef = g_pDataModel->NextAttributeReference(pRef))
		{
			CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
			if (!pAttr || !pAttr->GetOwner() || !ShouldTraverse(pAttr, depth))
				continue;
			int index = -1;
			if (pAttr->GetType() == AT_ELEMENT_ARRAY)
			{
				const CUtlVector<DmElementHandle_t>& arr = pAttr->ArrayStorage<DmElementHandle_t>();
				for (int k = 0; k < arr.Count() && index < 0; ++k)
					if (arr[k] == hCurrent)
						index = k;
			}
			const DmElementHandle_t hOwner = pAttr->GetOwner()->GetHandle();
			if (!visited.Insert(hOwner))
				continue;
			steps.AddToTail(Step_t{hOwner, s, pAttr->GetHandle(), index});
			if (hOwner == hAncestor)
			{
				for (int k = steps.Count() - 1; k >= 0; k = steps[k].m_nParent)
				{
					if (steps[k].m_nParent < 0)
						break;
					path.AddToTail(ElementPathItem_t{steps[k].m_hElement, steps[k].m_hAttribute, steps[k].m_nIndex});
				}
				return true;
			}
		}
	}
	return false;
}

void CDmElement::SetFlagRecursive(bool value, TraversalDepth_t depth, int bit)
{
	if (IsFlagSet(bit) == value)
		return;
	CUtlVector<CDmElement*> stack;
	SetFlag(bit, value);
	stack.AddToTail(this);
	while (stack.Count())
	{
		CDmElement* pElement = stack.Tail();
		stack.RemoveMultiple(stack.Count() - 1, 1);
		pElement->ForEachReference(depth, [&](CDmAttribute*, int, DmElementHandle_t h) {
			CDmElement* pChild = g_pDataModel->GetElement(h);
			if (pChild && pChild->IsFlagSet(bit) != value)
			{
				pChild->SetFlag(bit, value);
				stack.AddToTail(pChild);
			}
		});
	}
}

int CDmElement::EstimateMemory(CDmElementHandleSet& visited, TraversalDepth_t depth, DmMemoryInfo_t* pInfo) const
{
	CUtlVector<const CDmElement*> stack;
	if (!visited.Insert(GetHandle()))
		return 0;
	stack.AddToTail(this);
	int total = 0;
	while (stack.Count())
	{
		const CDmElement* pElement = stack.Tail();
		stack.RemoveMultiple(stack.Count() - 1, 1);
		const int inner = static_cast<int>(sizeof(CDmElement));
		const int outer = pElement->GetObjectSize() - inner;
		const int datamodel = 16; // one element-table entry
		const int refs = pElement->m_HandleBlock.ExtraNodeCount() * static_cast<int>(sizeof(DmAttributeReferenceNode_t));
		int atts = 0, data = 0, count = 0;
		for (CDmAttribute* p = pElement->FirstAttribute(); p; p = p->NextAttribute())
		{
			++count;
			atts += static_cast<int>(sizeof(CDmAttribute)) + p->StorageSize();
			if (p->IsArray())
				atts += static_cast<int>(sizeof(CUtlVector<int>));
			data += p->EstimateDataSize();
		}
		const int size = outer + inner + datamodel + refs + atts + data;
		total += size;
		if (pInfo)
		{
			pInfo->m_nOuter += outer;
			pInfo->m_nInner += inner;
			pInfo->m_nDataModel += datamodel;
			pInfo->m_nRefs += refs;
			pInfo->m_nAttributes += atts;
			pInfo->m_nData += data;
			pInfo->m_nAttributeCount += count;
		}
		if (depth == TD_NONE)
			continue;
		pElement->ForEachReference(depth, [&](CDmAttribute*, int, DmElementHandle_t h) {
			const CDmElement* pChild = g_pDataModel->GetElement(h);
			if (pChild && visited.Insert(h))
				stack.AddToTail(pChild);
		});
	}
	return total;
}

void CDmElement::MarkDirty()
{
	if (!(StateByte() & STATE_CHANGED) && g_pDmElementFramework)
		g_pDmElementFramework->AddChangedElement(GetHandle());
	StateByte() |= STATE_CHANGED | STATE_OPERATOR_DIRTY;
}

void CDmElement::MarkUnsettledChanged(bool bStructural)
{
	// An element a read is still filling that is marked changed already: nothing to add, its referrers hear of it
	// once the read ends. Every value the read sets comes through here (the hottest callers make the test themselves).
	if (IsChangeHeldByRead(StateByte()))
		return;
	if (!g_pDataModel || g_pDataModel->IsSuppressingNotify())
		return;
	// The listing is out of line, so the returns above cost no saving of registers.
	if (!(StateByte() & STATE_CHANGED) && g_pDmElementFramework)
		ListChangedElement(GetHandle());
	StateByte() |= STATE_CHANGED;
	PropagateChange(bStructural ? 3 : 2);
}

void CDmElement::PropagateChange(int kinds)
{
	if (!g_pDataModel || g_pDataModel->IsSuppressingNotify())
		return;
	// An element that a file read is still filling is changed as a whole once the read ends (OnUnserialized), which
	// propagates to its referrers then; walking them for every value the read sets would only repeat that.
	if (!(StateByte() & STATE_LOADED) && g_pDataModel->IsUnserializing())
		return;
	// Already propagated with these kinds since the last clean-up: the walk would stop at this element, so it is not
	// looked up again (a save sets many values on each element it writes).
	if ((StateByte() & STATE_PROPAGATED) && (((StateByte() >> STATE_CHANGE_KIND_SHIFT) & 3) | (kinds & 3)) ==
										   ((StateByte() >> STATE_CHANGE_KIND_SHIFT) & 3))
		return;
	// Most elements have no referrers: record the change without setting up a walk.
	const DmAttributeReference_t* pFirst = g_pDataModel->FirstAttributeReference(GetHandle());
	if (!pFirst)
	{
		if (!(StateByte() & STATE_PROPAGATED) && g_pDmElementFramework)
			ListPropagatedElement(GetHandle());
		StateByte() = static_cast<uint8>(StateByte() | STATE_PROPAGATED | ((kinds & 3) << STATE_CHANGE_KIND_SHIFT));
		return;
	}
	// Iterative, marked once per element: a reference cycle or a deep chain of referrers ends. The walk calls out to
	// nothing, so one stack serves every walk of the thread without an allocation per change. Out of line, so the
	// returns above cost none of its set-up.
	const auto walk = [](CDmElement* pStart, int startKinds) __attribute__((noinline))
	{
		struct Pending_t
		{
			CDmElement* m_pElement;
			int m_nKinds;
		};
		thread_local std::vector<Pending_t> s_Stack;
		std::vector<Pending_t>& stack = s_Stack;
		stack.clear();
		stack.push_back({pStart, startKinds});
		while (!stack.empty())
		{
			CDmElement* pElement = stack.back().m_pElement;
			const int k = stack.back().m_nKinds;
			stack.pop_back();
			const int recorded = (pElement->StateByte() >> STATE_CHANGE_KIND_SHIFT) & 3;
			const bool bFirst = !(pElement->StateByte() & STATE_PROPAGATED);
			if (!bFirst && (recorded | (k & 3)) == recorded)
				continue;
			if (bFirst && g_pDmElementFramework)
				g_pDmElementFramework->AddPropagatedElement(pElement->GetHandle());
			pElement->StateByte() = static_cast<uint8>(pElement->StateByte() | STATE_PROPAGATED |
													((k & 3) << STATE_CHANGE_KIND_SHIFT));
			const int next = k & ~2;
			for (const DmAttributeReference_t* pRef = g_pDataModel->FirstAttributeReference(pElement->GetHandle()); pRef;
				 pRef = pRef->m_pNext)
			{
				CDmAttribute* pAttr = g_pDataModel->GetAttributeOfReference(pRef);
				if (!pAttr || pAttr->IsFlagSet(FATTRIB_NEVERCOPY) || !pAttr->GetOwner())
					continue;
				stack.push_back({pAttr->GetOwner(), next});
			}
		}
	};
	walk(this, kinds);
}

void CDmElement::ClearChanged()
{
	if ((StateByte() & STATE_CHANGED) && g_pDmElementFramework)
		g_pDmElementFramework->NoteElementLeaving(GetHandle());
	StateByte() &= ~STATE_CHANGED;
	for (CDmAttribute* p = FirstAttribute(); p; p = p->NextAttribute())
		p->RemoveFlag(FATTRIB_DIRTY);
}

void CDmElement::ClearPropagationMarks()
{
	StateByte() = static_cast<uint8>(StateByte() & ~(STATE_PROPAGATED | (3 << STATE_CHANGE_KIND_SHIFT)));
}

void CDmElement::SetDetached(bool detached)
{
	if (detached)
	{
		NotifyRemoval();
		StateByte() |= STATE_DETACHED;
	}
	else
		StateByte() &= ~STATE_DETACHED;
	MarkChanged(true);
}

void CDmElement::OnUnserialized()
{
	for (CDmAttribute* p = FirstAttribute(); p; p = p->NextAttribute())
		if (p->IsFlagSet(FATTRIB_HAS_CALLBACK))
			OnAttributeChanged(p);
	Resolve();
	OnEvaluated();
	if ((StateByte() & STATE_CHANGED) && g_pDmElementFramework)
		g_pDmElementFramework->NoteElementLeaving(GetHandle());
	StateByte() &= ~(STATE_CHANGED | STATE_OPERATOR_DIRTY);
	// Every attribute of every element read passes here: the dirty mark lies in the owner word's flag half and is
	// cleared there in place, where RemoveFlag would rebuild and store both words of the flag word.
	static_assert((FATTRIB_DIRTY >> 16) == 0);
	for (CDmAttribute* p = FirstAttribute(); p; p = p->NextAttribute())
		p->m_nOwnerBits &= ~(uint64(FATTRIB_DIRTY) << CDmAttribute::TAG_SHIFT);
	MarkChanged(true);
	g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
}

// Undo of attribute creation and removal.
CUndoAttributeAddRemove::CUndoAttributeAddRemove(CDmElement* pElement, CDmAttribute* pAttribute, bool bRemoved)
	: CUndoElement(bRemoved ? "CUndoAttributeRemove" : "CUndoAttributeAdd"), m_hElement(pElement->GetHandle()),
	  m_Name(pAttribute->GetNameSymbol()), m_pHeld(nullptr), m_bRemoved(bRemoved)
{
	AddElementReference(m_hElement, DM_REFERENCE_UNDO);
	if (bRemoved)
	{
		pElement->UnlinkAttribute(pAttribute);
		pAttribute->LinkReferences(false);
		m_pHeld = pAttribute;
	}
}

CUndoAttributeAddRemove::~CUndoAttributeAddRemove()
{
	if (!g_pDataModel)
		return;
	if (m_pHeld)
		g_pDataModel->FreeAttribute(m_pHeld);
	RemoveElementReference(m_hElement, DM_REFERENCE_UNDO);
}

void CUndoAttributeAddRemove::Undo()
{
	CDmElement* pElement = g_pDataModel->GetElement(m_hElement);
	if (!pElement)
		return;
	if (m_bRemoved)
	{
		if (m_pHeld && !pElement->FindAttribute(m_Name.String()))
		{
			pElement->LinkAttribute(m_pHeld);
			m_pHeld->LinkReferences(true);
			m_pHeld = nullptr;
			pElement->MarkChanged(true);
		}
	}
	else if (!m_pHeld)
	{
		if (CDmAttribute* pAttr = pElement->FindAttribute(m_Name.String()))
		{
			pElement->UnlinkAttribute(pAttr);
			pAttr->LinkReferences(false);
			m_pHeld = pAttr;
			pElement->MarkChanged(true);
		}
	}
	g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
}

void CUndoAttributeAddRemove::Redo()
{
	CDmElement* pElement = g_pDataModel->GetElement(m_hElement);
	if (!pElement)
		return;
	if (!m_bRemoved)
	{
		if (m_pHeld && !pElement->FindAttribute(m_Name.String()))
		{
			pElement->LinkAttribute(m_pHeld);
			m_pHeld->LinkReferences(true);
			m_pHeld = nullptr;
			pElement->MarkChanged(true);
		}
	}
	else if (!m_pHeld)
	{
		if (CDmAttribute* pAttr = pElement->FindAttribute(m_Name.String()))
		{
			pElement->UnlinkAttribute(pAttr);
			pAttr->LinkReferences(false);
			m_pHeld = pAttr;
			pElement->MarkChanged(true);
		}
	}
	g_pDataModel->AddNotificationFlags(NOTIFY_CHANGE_TOPOLOGICAL);
}
