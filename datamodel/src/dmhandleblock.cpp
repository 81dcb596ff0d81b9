// The list of attributes that refer to an element handle. New entries go to the head (the inline node takes the new
// handle; what it held moves into a new node behind it), so the list runs from the newest entry to the oldest. A
// removal takes the entry nearest the head that names the attribute.
//
// Removing entries in the order they came would walk to the tail each time; once a search passes the first entries
// of a long list, the block gets a look-up beside the model, from attribute handle to its nodes, kept by every later
// change of the list. The list itself, its order and every walk of it stay as they are.
#include <datamodel/dmattribute.h>
#include <datamodel/dmhandleblock.h>

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace
{
// Entries searched before a block gets its look-up.
constexpr int REFERENCE_INDEX_WALK = 32;

// The nodes that name one attribute, the one nearest the head last; null stands for the block's inline node.
using DmReferenceNodes_t = std::vector<DmAttributeReferenceNode_t*>;
using DmReferenceIndex_t = std::unordered_map<uint32, DmReferenceNodes_t>;

// By element handle. Never destroyed: blocks of the elements the process-wide model keeps to its end may end later.
std::unordered_map<uint32, DmReferenceIndex_t>& ReferenceIndexes()
{
	static auto* s_pIndexes = new std::unordered_map<uint32, DmReferenceIndex_t>;
	return *s_pIndexes;
}

DmReferenceIndex_t& IndexOf(const DmHandleBlock_t& block)
{
	return ReferenceIndexes()[uint32(block.m_hElement)];
}

DmAttributeReferenceNode_t* ExtraNode(DmAttributeReference_t* pNode)
{
	return static_cast<DmAttributeReferenceNode_t*>(pNode);
}

// The node nearest the head among those of hAttribute is now pTo (its entry moved there).
void MoveNearest(DmReferenceIndex_t& index, DmAttributeHandle_t hAttribute, DmAttributeReferenceNode_t* pTo)
{
	DmReferenceNodes_t& nodes = index[uint32(hAttribute)];
	if (!nodes.empty())
		nodes.back() = pTo;
}
} // namespace

void DmHandleBlock_t::AddAttribute(CDmAttribute* pAttribute)
{
	AddAttributeHandle(pAttribute->GetHandle());
}

void DmHandleBlock_t::AddAttributeHandle(DmAttributeHandle_t hAttribute)
{
	DmReferenceIndex_t* pIndex = IsIndexed() ? &IndexOf(*this) : nullptr;
	if (m_FirstRef.m_hAttribute != DMATTRIBUTE_HANDLE_INVALID)
	{
		DmAttributeReferenceNode_t* pNode = new DmAttributeReferenceNode_t;
		pNode->m_hAttribute = m_FirstRef.m_hAttribute;
		pNode->m_pNext = m_FirstRef.m_pNext;
		if (m_FirstRef.m_pNext)
			ExtraNode(m_FirstRef.m_pNext)->m_pPrev = pNode;
		m_FirstRef.m_pNext = pNode;
		// The entry the inline node held is now in the new node, still the nearest of its attribute.
		if (pIndex)
			MoveNearest(*pIndex, pNode->m_hAttribute, pNode);
	}
	m_FirstRef.m_hAttribute = hAttribute;
	if (pIndex)
		(*pIndex)[uint32(hAttribute)].push_back(nullptr);
}

bool DmHandleBlock_t::RemoveAttribute(CDmAttribute* pAttribute)
{
	const DmAttributeHandle_t h = pAttribute->GetHandle(false);
	return h != DMATTRIBUTE_HANDLE_INVALID && RemoveAttributeHandle(h);
}

bool DmHandleBlock_t::RemoveAttributeHandle(DmAttributeHandle_t hAttribute)
{
	if (m_FirstRef.m_hAttribute == DMATTRIBUTE_HANDLE_INVALID)
		return false;
	DmAttributeReferenceNode_t* pFound = nullptr;
	bool bFound = false;
	if (IsIndexed())
	{
		DmReferenceIndex_t& index = IndexOf(*this);
		const auto it = index.find(uint32(hAttribute));
		if (it == index.end())
			return false;
		pFound = it->second.back();
		it->second.pop_back();
		if (it->second.empty())
			index.erase(it);
		bFound = true;
	}
	else if (m_FirstRef.m_hAttribute == hAttribute)
		bFound = true;
	else
	{
		int walked = 0;
		for (DmAttributeReference_t* pNode = m_FirstRef.m_pNext; pNode; pNode = pNode->m_pNext, ++walked)
		{
			if (pNode->m_hAttribute == hAttribute)
			{
				pFound = ExtraNode(pNode);
				bFound = true;
				break;
			}
			if (walked == REFERENCE_INDEX_WALK)
			{
				// A long list: look the entry up from now on. The look-up is made over the whole list, head first.
				DmReferenceIndex_t& index = IndexOf(*this);
				index.clear();
				index[uint32(m_FirstRef.m_hAttribute)].push_back(nullptr);
				for (DmAttributeReference_t* p = m_FirstRef.m_pNext; p; p = p->m_pNext)
					index[uint32(p->m_hAttribute)].push_back(ExtraNode(p));
				for (auto& entry : index)
					std::reverse(entry.second.begin(), entry.second.end());
				m_FirstRef.m_nBlockState |= STATE_INDEXED;
				return RemoveAttributeHandle(hAttribute);
			}
		}
	}
	if (!bFound)
		return false;
	if (!pFound)
	{
		// The inline node: the next entry moves into it.
		if (DmAttributeReferenceNode_t* pNext = ExtraNode(m_FirstRef.m_pNext))
		{
			m_FirstRef.m_hAttribute = pNext->m_hAttribute;
			m_FirstRef.m_pNext = pNext->m_pNext;
			if (pNext->m_pNext)
				ExtraNode(pNext->m_pNext)->m_pPrev = nullptr;
			if (IsIndexed())
				MoveNearest(IndexOf(*this), pNext->m_hAttribute, nullptr);
			delete pNext;
		}
		else
			m_FirstRef.m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
	}
	else
	{
		DmAttributeReference_t* pPrev = pFound->m_pPrev ? static_cast<DmAttributeReference_t*>(pFound->m_pPrev) : &m_FirstRef;
		pPrev->m_pNext = pFound->m_pNext;
		if (pFound->m_pNext)
			ExtraNode(pFound->m_pNext)->m_pPrev = pFound->m_pPrev;
		delete pFound;
	}
	// A list back to its inline node needs no look-up.
	if (IsIndexed() && !m_FirstRef.m_pNext)
		DropIndex();
	return true;
}

void DmHandleBlock_t::DropIndex()
{
	ReferenceIndexes().erase(uint32(m_hElement));
	m_FirstRef.m_nBlockState = uint16(m_FirstRef.m_nBlockState & ~STATE_INDEXED);
}

void DmHandleBlock_t::FreeReferences()
{
	DmAttributeReference_t* pNode = m_FirstRef.m_pNext;
	while (pNode)
	{
		DmAttributeReference_t* pNext = pNode->m_pNext;
		delete ExtraNode(pNode);
		pNode = pNext;
	}
	if (IsIndexed())
		DropIndex();
	ForgetReferences();
}

int DmHandleBlock_t::CountAttribute(CDmAttribute* pAttribute) const
{
	const DmAttributeHandle_t h = pAttribute->GetHandle(false);
	if (h == DMATTRIBUTE_HANDLE_INVALID || !HasAttributeReferences())
		return 0;
	int n = 0;
	for (const DmAttributeReference_t* p = &m_FirstRef; p; p = p->m_pNext)
		n += p->m_hAttribute == h;
	return n;
}

int DmHandleBlock_t::ExtraNodeCount() const
{
	int n = 0;
	for (const DmAttributeReference_t* p = m_FirstRef.m_pNext; p; p = p->m_pNext)
		++n;
	return n;
}
