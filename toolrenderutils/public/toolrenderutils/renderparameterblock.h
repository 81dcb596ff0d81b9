// Render attribute maps: named shader attributes keyed by 32-bit string tokens (the hash of the attribute name),
// one small map per value kind inside a render parameter block. The first eight attributes of a map live inline;
// more go to overflow nodes linked at the head. A removed entry only frees its slot (its key becomes 0), and a token of
// 0 marks a free slot (so it cannot be stored).
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstring>
#include <type_traits>

// A 16-byte raw value (the four floats of a vector attribute, for example).
struct RenderVectorValue_t
{
	alignas(16) uint8 m_Bytes[16] = {};

	static RenderVectorValue_t FromFloats(float x, float y, float z, float w)
	{
		RenderVectorValue_t v;
		const float f[4] = {x, y, z, w};
		std::memcpy(v.m_Bytes, f, sizeof(f));
		return v;
	}
	float Float(int i) const
	{
		float f;
		std::memcpy(&f, m_Bytes + 4 * i, sizeof(f));
		return f;
	}
	bool operator==(const RenderVectorValue_t& other) const { return !std::memcmp(m_Bytes, other.m_Bytes, 16); }
};

// A texture attribute: the texture resource the caller's handle refers to (no reference is taken) and an int.
struct RenderTextureValue_t
{
	const void* m_pTexture = nullptr;
	int32 m_nValue = -1;
	bool operator==(const RenderTextureValue_t& other) const
	{
		return m_pTexture == other.m_pTexture && m_nValue == other.m_nValue;
	}
};

// Position of the first set bit of a four-lane comparison mask (4 for none).
int FirstSetLane(uint32 mask);
// The lane of keys[0..3] that equals token, or -1: four keys compared at once.
int FindTokenLane(const uint32* keys, uint32 token);

// InlineSlots and NodeSlots are multiples of four.
template <typename Value, int NodeSlots, int InlineSlots = 8>
class CStringTokenVectorMap
{
public:
	static constexpr int kInlineSlots = InlineSlots;
	static constexpr int kNodeSlots = NodeSlots;

	struct Node_t
	{
		Node_t* m_pNext = nullptr;
		alignas(16) uint32 m_Keys[NodeSlots] = {};
		Value m_Values[NodeSlots];
	};

	CStringTokenVectorMap() = default;
	~CStringTokenVectorMap() { FreeNodes(); }
	CStringTokenVectorMap(const CStringTokenVectorMap&) = delete;
	CStringTokenVectorMap& operator=(const CStringTokenVectorMap&) = delete;

	// Stores value for token: overwrites an existing entry, else takes the first free slot (inline, then the nodes
	// from the head), else links a new node at the head. A token of 0 is refused (false).
	bool Set(uint32 token, const Value& value);
	// The texture map's store: the value's pointer is the resource the handle refers to.
	bool SetTexture(uint32 token, const Value& value)
		requires(std::is_same_v<Value, RenderTextureValue_t>)
	{
		return Set(token, value);
	}
	// Null when the token is not stored.
	const Value* Find(uint32 token) const;
	// Frees the slot of the first entry of the token (inline keys, then the nodes from the head); false when the token
	// is not stored. The value stays in the slot until it is taken again.
	bool Remove(uint32 token);
	int Count() const;
	// Every token gone; nodes freed, or kept linked with zeroed keys and cleared values.
	void Reset(bool releaseNodes);

	// Layout, for tests and the renderer's walk.
	uint32 InlineKey(int slot) const { return m_Keys[slot]; }
	const Node_t* FirstNode() const { return m_pHead; }

private:
	void FreeNodes();

	alignas(16) uint32 m_Keys[kInlineSlots] = {};
	Value m_Values[kInlineSlots];
	Node_t* m_pHead = nullptr;
};

using CRenderVectorMap = CStringTokenVectorMap<RenderVectorValue_t, 4>;
using CRenderTextureMap = CStringTokenVectorMap<RenderTextureValue_t, 8>;
// Twelve keys inline.
using CRenderIntMap = CStringTokenVectorMap<int32, 4, 12>;

// The mix a (token, value) pair adds to a block's state hash: the splitmix64 finaliser over token << 32 | value.
uint64 RenderAttributeStateMix(uint32 token, uint32 value);

// The render attributes of a scene object or of a shared render state: integer, vector and texture attributes by
// string token, a parent block whose attributes it inherits, and a state hash over its integer and vector
// attributes that every SetInt and SetVector keeps up to date (objects of equal state batch together).
class CRenderAttributeBlock
{
public:
	CRenderAttributeBlock() = default;
	CRenderAttributeBlock(const CRenderAttributeBlock&) = delete;
	CRenderAttributeBlock& operator=(const CRenderAttributeBlock&) = delete;

	CRenderIntMap& Ints() { return m_Ints; }
	const CRenderIntMap& Ints() const { return m_Ints; }
	// Store an attribute and update the state hash (a vector's value enters the hash as the XOR of its four
	// words). A token of 0 is refused.
	bool SetInt(uint32 token, int32 value);
	bool SetVector(uint32 token, const RenderVectorValue_t& value);
	// The block's own attribute, else its parent's (and so on up); null when none has it.
	const int32* FindInt(uint32 token) const;
	const RenderVectorValue_t* FindVector(uint32 token) const;
	const RenderTextureValue_t* FindTexture(uint32 token) const;
	void SetParent(const CRenderAttributeBlock* parent) { m_pParent = parent; }
	const CRenderAttributeBlock* GetParent() const { return m_pParent; }
	uint64 GetStateHash() const { return m_nStateHash; }

	CRenderVectorMap& Vectors() { return m_Vectors; }
	const CRenderVectorMap& Vectors() const { return m_Vectors; }
	CRenderTextureMap& Textures() { return m_Textures; }
	const CRenderTextureMap& Textures() const { return m_Textures; }
	CUtlVector<CUtlString>& TextPairs() { return m_TextPairs; }

	int32 GetCounter(int i) const { return m_Counters[i]; }
	void SetCounter(int i, int32 value) { m_Counters[i] = value; }
	uint8 GetStateFlag() const { return m_nStateFlag; }
	void SetStateFlag(uint8 flag) { m_nStateFlag = flag; }
	uint64 GetExtraField() const { return m_nExtraField; }
	void SetExtraField(uint64 value) { m_nExtraField = value; }

	// Empties every map and the text pairs, returns the counters to 0, the state hash to 0 and the state flag to 1;
	// the extra field is cleared only when clearExtraField is set. The parent stays.
	void Reset(bool releaseNodes, bool clearExtraField);
	// Frees every list and the parent link; the block is empty.
	void Purge();

private:
	CRenderVectorMap m_Vectors;
	CRenderIntMap m_Ints;
	const CRenderAttributeBlock* m_pParent = nullptr;
	uint64 m_nStateHash = 0;
	CRenderTextureMap m_Textures;
	CUtlVector<CUtlString> m_TextPairs;
	int32 m_Counters[2] = {};
	uint8 m_nStateFlag = 1;
	uint64 m_nExtraField = 0;
};

// --- Implementation -----------------------------------------------------------------------------------------------

template <typename Value, int NodeSlots, int InlineSlots>
bool CStringTokenVectorMap<Value, NodeSlots, InlineSlots>::Set(uint32 token, const Value& value)
{
	if (token == 0)
		return false;
	for (int base = 0; base < kInlineSlots; base += 4)
	{
		const int lane = FindTokenLane(m_Keys + base, token);
		if (lane >= 0)
		{
			m_Values[base + lane] = value;
			return true;
		}
	}
	for (Node_t* node = m_pHead; node; node = node->m_pNext)
	{
		for (int base = 0; base < NodeSlots; base += 4)
		{
			const int lane = FindTokenLane(node->m_Keys + base, token);
			if (lane >= 0)
			{
				node->m_Values[base + lane] = value;
				return true;
			}
		}
	}
	for (int base = 0; base < kInlineSlots; base += 4)
	{
		const int lane = FindTokenLane(m_Keys + base, 0);
		if (lane >= 0)
		{
			m_Keys[base + lane] = token;
			m_Values[base + lane] = value;
			return true;
		}
	}
	for (Node_t* node = m_pHead; node; node = node->m_pNext)
	{
		for (int base = 0; base < NodeSlots; base += 4)
		{
			const int lane = FindTokenLane(node->m_Keys + base, 0);
			if (lane >= 0)
			{
				node->m_Keys[base + lane] = token;
				node->m_Values[base + lane] = value;
				return true;
			}
		}
	}
	Node_t* node = new Node_t;
	node->m_pNext = m_pHead;
	m_pHead = node;
	node->m_Keys[0] = token;
	node->m_Values[0] = value;
	return true;
}

template <typename Value, int NodeSlots, int InlineSlots>
const Value* CStringTokenVectorMap<Value, NodeSlots, InlineSlots>::Find(uint32 token) const
{
	if (token == 0)
		return nullptr;
	for (int base = 0; base < kInlineSlots; base += 4)
	{
		const int lane = FindTokenLane(m_Keys + base, token);
		if (lane >= 0)
			return &m_Values[base + lane];
	}
	for (const Node_t* node = m_pHead; node; node = node->m_pNext)
	{
		for (int base = 0; base < NodeSlots; base += 4)
		{
			const int lane = FindTokenLane(node->m_Keys + base, token);
			if (lane >= 0)
				return &node->m_Values[base + lane];
		}
	}
	return nullptr;
}

template <typename Value, int NodeSlots, int InlineSlots>
bool CStringTokenVectorMap<Value, NodeSlots, InlineSlots>::Remove(uint32 token)
{
	if (token == 0)
		return false;
	for (int base = 0; base < kInlineSlots; base += 4)
	{
		const int lane = FindTokenLane(m_Keys + base, token);
		if (lane >= 0)
		{
			m_Keys[base + lane] = 0;
			return true;
		}
	}
	for (Node_t* node = m_pHead; node; node = node->m_pNext)
	{
		for (int base = 0; base < NodeSlots; base += 4)
		{
			const int lane = FindTokenLane(node->m_Keys + base, token);
			if (lane >= 0)
			{
				node->m_Keys[base + lane] = 0;
				return true;
			}
		}
	}
	return false;
}

template <typename Value, int NodeSlots, int InlineSlots>
int CStringTokenVectorMap<Value, NodeSlots, InlineSlots>::Count() const
{
	int count = 0;
	for (uint32 key : m_Keys)
		count += key != 0;
	for (const Node_t* node = m_pHead; node; node = node->m_pNext)
	{
		for (uint32 key : node->m_Keys)
			count += key != 0;
	}
	return count;
}

template <typename Value, int NodeSlots, int InlineSlots>
void CStringTokenVectorMap<Value, NodeSlots, InlineSlots>::Reset(bool releaseNodes)
{
	for (int i = 0; i < kInlineSlots; ++i)
	{
		m_Keys[i] = 0;
		m_Values[i] = Value();
	}
	if (releaseNodes)
	{
		FreeNodes();
		return;
	}
	for (Node_t* node = m_pHead; node; node = node->m_pNext)
	{
		for (int i = 0; i < NodeSlots; ++i)
		{
			node->m_Keys[i] = 0;
			node->m_Values[i] = Value();
		}
	}
}

template <typename Value, int NodeSlots, int InlineSlots>
void CStringTokenVectorMap<Value, NodeSlots, InlineSlots>::FreeNodes()
{
	while (m_pHead)
	{
		Node_t* next = m_pHead->m_pNext;
		delete m_pHead;
		m_pHead = next;
	}
}
