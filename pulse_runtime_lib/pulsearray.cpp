// The shared array block: reference counting, copy-on-write, growth and element-wise equality.
#include <pulse_runtime_lib/pulsearray.h>

#include <pulse_runtime_lib/pulsevaluefulltype.h>

#include <new>

namespace
{
// Keeps the elements of an array value in a reference-counted block, with holders being plain
// pointers to it. Copying a value normally just adds a holder through AddRef; a writer first calls
// MakeUnique, which swaps a shared block for a private copy, and then resizes or edits. Element
// types are known only at run time, so code that touches elements derives an ElementLayout_t from
// the array type and builds, copies and destroys them through it. The same array type therefore
// has to be passed for a block throughout its life. Slots below m_nCount hold constructed values;
// those from there to m_nCapacity are raw memory.
struct ElementLayout_t
{
	const CPulseValueFullType* m_pType;
	int32 m_nSize;
	int32 m_nAlignment;
};

ElementLayout_t LayoutOf(const CPulseValueFullType& arrayType)
{
	static const CPulseValueFullType s_None;
	const CPulseValueFullType* element = arrayType.GetElementType() ? arrayType.GetElementType() : &s_None;
	ElementLayout_t layout{element, 0, 1};
	element->GetStorageSize(&layout.m_nSize, &layout.m_nAlignment);
	return layout;
}

void* Slot(void* elements, const ElementLayout_t& layout, int32 index)
{
	// Widened before multiplying: index 100,000,000 with 32-byte elements gives 3,200,000,000,
	// past the int32 range.
	return static_cast<char*>(elements) + intptr_t(index) * layout.m_nSize;
}

void* AllocateSlots(const ElementLayout_t& layout, int32 count)
{
	if (count <= 0 || layout.m_nSize <= 0)
		return nullptr;
	return ::operator new(size_t(count) * size_t(layout.m_nSize), std::align_val_t(size_t(layout.m_nAlignment)));
}

void FreeSlots(void* elements, const ElementLayout_t& layout)
{
	if (elements)
		::operator delete(elements, std::align_val_t(size_t(layout.m_nAlignment)));
}

void DestroyElements(CPulseArrayBlock* block, const ElementLayout_t& layout, int32 from, int32 to)
{
	for (int32 i = from; i < to; ++i)
		layout.m_pType->DestroyValue(Slot(block->m_pElements, layout, i));
}

// The last holder is gone: elements, storage and block.
void DestroyBlock(CPulseArrayBlock* block, const CPulseValueFullType& arrayType)
{
	const ElementLayout_t layout = LayoutOf(arrayType);
	DestroyElements(block, layout, 0, block->m_nCount);
	FreeSlots(block->m_pElements, layout);
	delete block;
}

// A new unshared block holding copies of the source's elements, revision one past the source's.
CPulseArrayBlock* CopyOf(const CPulseArrayBlock* source, const CPulseValueFullType& arrayType)
{
	CPulseArrayBlock* block = new CPulseArrayBlock();
	// The cast lets the revision wrap: 65535 is followed by 0.
	block->m_nRevision = uint16(source->m_nRevision + 1);
	const ElementLayout_t layout = LayoutOf(arrayType);
	// Resize constructs the elements first, as CopyValue writes over an existing value.
	CPulseArrayBlock::Resize(block, arrayType, source->m_nCount);
	for (int32 i = 0; i < source->m_nCount; ++i)
		layout.m_pType->CopyValue(Slot(source->m_pElements, layout, i), Slot(block->m_pElements, layout, i));
	return block;
}
} // namespace

void CPulseArrayBlock::AddRef(CPulseArrayBlock** destination, CPulseArrayBlock* const* source,
	const CPulseValueFullType& arrayType)
{
	CPulseArrayBlock* block = *source;
	if (!block)
	{
		*destination = nullptr;
		return;
	}
	// A block already counting the most holders it can: this holder gets its own copy instead of wrapping.
	if (block->m_nRefCount == kMaxRefCount)
	{
		*destination = CopyOf(block, arrayType);
		return;
	}
	++block->m_nRefCount;
	*destination = block;
}

bool CPulseArrayBlock::CanHoldCount(const CPulseValueFullType& arrayType, int64 count)
{
	const ElementLayout_t layout = LayoutOf(arrayType);
	const int64 size = layout.m_nSize > 0 ? layout.m_nSize : 1;
	// Tested in this order so the product is formed only for a count already within kMaxCount.
	return count >= 0 && count <= kMaxCount && count * size <= kMaxStorageBytes;
}

void CPulseArrayBlock::MoveHolder(CPulseArrayBlock** destination, CPulseArrayBlock** source)
{
	// Moving a holder onto itself would end by nulling it and lose the block. Any other
	// destination is overwritten without a release, so it has to be empty beforehand.
	if (destination == source)
		return;
	*destination = *source;
	*source = nullptr;
}

void CPulseArrayBlock::AssignHolder(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType,
	CPulseArrayBlock* const* source)
{
	if (*holder == *source)
		return;
	// The new reference is taken before the old one is dropped: source may lie inside the old
	// block, as with an array of arrays, and would be gone after the release.
	CPulseArrayBlock* incoming = nullptr;
	AddRef(&incoming, source, arrayType);
	ReleaseHolder(holder, arrayType);
	*holder = incoming;
}

void CPulseArrayBlock::ReleaseHolder(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType)
{
	CPulseArrayBlock* block = *holder;
	*holder = nullptr;
	if (!block)
		return;
	if (--block->m_nRefCount == 0)
		DestroyBlock(block, arrayType);
}

void ReleasePulseValueStorage(CPulseArrayBlock** holder)
{
	CPulseArrayBlock* block = *holder;
	*holder = nullptr;
	if (block && --block->m_nRefCount == 0)
		delete block;
}

void CPulseArrayBlock::ClearIfUnique(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType)
{
	// A block with other holders is left alone; they still see its elements.
	if (*holder && (*holder)->m_nRefCount < 2)
		Clear(*holder, arrayType);
}

void CPulseArrayBlock::Clear(CPulseArrayBlock* block, const CPulseValueFullType& arrayType)
{
	const ElementLayout_t layout = LayoutOf(arrayType);
	DestroyElements(block, layout, 0, block->m_nCount);
	FreeSlots(block->m_pElements, layout);
	block->m_pElements = nullptr;
	block->m_nCount = 0;
	block->m_nCapacity = 0;
}

void CPulseArrayBlock::MakeUnique(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType)
{
	CPulseArrayBlock* old = *holder;
	if (old && old->m_nRefCount < 2)
		return;
	// After this function the holder is not null, which MakeUniqueAndResize relies on when it
	// dereferences it.
	if (!old)
	{
		*holder = new CPulseArrayBlock();
		return;
	}
	CPulseArrayBlock* fresh = CopyOf(old, arrayType);
	ReleaseHolder(holder, arrayType);
	*holder = fresh;
}

void CPulseArrayBlock::Resize(CPulseArrayBlock* block, const CPulseValueFullType& arrayType, int32 count)
{
	if (count < 0)
		count = 0;
	if (count == block->m_nCount)
		return;
	if (block->m_nCapacity < count)
	{
		// Doubling keeps repeated appends cheap: from capacity 4, count 5 gives 8, while count 20
		// gives 20.
		int32 capacity = block->m_nCapacity == 0 ? 4 : block->m_nCapacity * 2;
		if (capacity < count)
			capacity = count;
		Reserve(block, arrayType, capacity);
	}
	const ElementLayout_t layout = LayoutOf(arrayType);
	if (count > block->m_nCount)
		for (int32 i = block->m_nCount; i < count; ++i)
			layout.m_pType->ConstructValue(Slot(block->m_pElements, layout, i));
	else
		DestroyElements(block, layout, count, block->m_nCount);
	// Set last because Reserve and the loops above still need the old count.
	block->m_nCount = count;
}

void CPulseArrayBlock::Reserve(CPulseArrayBlock* block, const CPulseValueFullType& arrayType, int32 capacity)
{
	if (block->m_nCapacity >= capacity)
		return;
	const ElementLayout_t layout = LayoutOf(arrayType);
	void* fresh = AllocateSlots(layout, capacity);
	for (int32 i = 0; i < block->m_nCount; ++i)
	{
		void* to = Slot(fresh, layout, i);
		void* from = Slot(block->m_pElements, layout, i);
		// Each element is copied into a constructed slot and the old one destroyed, rather than
		// moved as bytes, since an element may own memory or references.
		layout.m_pType->ConstructValue(to);
		layout.m_pType->CopyValue(from, to);
		layout.m_pType->DestroyValue(from);
	}
	FreeSlots(block->m_pElements, layout);
	block->m_pElements = fresh;
	block->m_nCapacity = capacity;
}

void CPulseArrayBlock::MakeUniqueAndResize(CPulseArrayBlock** holder, const CPulseValueFullType& arrayType,
	int32 count)
{
	MakeUnique(holder, arrayType);
	Resize(*holder, arrayType, count);
}

bool CPulseArrayBlock::Equals(const CPulseArrayBlock* a, const CPulseValueFullType& arrayType,
	const CPulseArrayBlock* b)
{
	// Holders of one block are equal without looking at elements; two null holders land here too.
	if (a == b)
		return true;
	if (!a || !b || a->m_nCount != b->m_nCount)
		return false;
	const ElementLayout_t layout = LayoutOf(arrayType);
	for (int32 i = 0; i < a->m_nCount; ++i)
		if (!layout.m_pType->ValuesEqual(Slot(a->m_pElements, layout, i), Slot(b->m_pElements, layout, i)))
			return false;
	return true;
}
