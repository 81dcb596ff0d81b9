// Render attribute maps: four keys compared with one vector comparison, the matching lane found through a table.
#include <toolrenderutils/renderparameterblock.h>

#include <emmintrin.h>

#include <cstring>

namespace
{
// The first set bit of a four-bit mask; 4 when no bit is set.
constexpr int8 s_FirstSetBit[16] = {4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
} // namespace

// Mask 0b0110 reads entry 6, which is 1: lane 1 is the lowest one set. Higher mask bits are
// ignored.
int FirstSetLane(uint32 mask)
{
	return s_FirstSetBit[mask & 0xf];
}

// Reads sixteen bytes from keys, which need no alignment but must all be readable. An equal lane
// becomes all ones and its sign bit goes into the mask: a match in lane 2 gives 0b0100 and returns
// 2. With duplicates the lowest lane wins.
int FindTokenLane(const uint32* keys, uint32 token)
{
	const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
	const __m128i equal = _mm_cmpeq_epi32(lanes, _mm_set1_epi32(static_cast<int>(token)));
	const int lane = FirstSetLane(static_cast<uint32>(_mm_movemask_ps(_mm_castsi128_ps(equal))));
	return lane < 4 ? lane : -1;
}

// The token fills the high half, so (1, 2) and (2, 1) start from different numbers. Each step can
// be undone, so two different pairs never mix to the same result.
uint64 RenderAttributeStateMix(uint32 token, uint32 value)
{
	uint64 z = (uint64(token) << 32) | value;
	z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
	z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
	return z ^ (z >> 31);
}

namespace
{
// Folds sixteen bytes into the single 32-bit value that the mix takes.
uint32 VectorStateValue(const RenderVectorValue_t& value)
{
	uint32 words[4];
	std::memcpy(words, value.m_Bytes, sizeof(words));
	return words[0] ^ words[1] ^ words[2] ^ words[3];
}
} // namespace

bool CRenderAttributeBlock::SetInt(uint32 token, int32 value)
{
	// The state hash is the sum of the mixes of the entries, whatever order they were set in.
	// Replacing a value takes the old mix out first, which must happen before Set overwrites it.
	// Unsigned wraparound keeps the sum exact.
	if (token == 0)
		return false;
	if (const int32* old = m_Ints.Find(token))
		m_nStateHash -= RenderAttributeStateMix(token, uint32(*old));
	m_nStateHash += RenderAttributeStateMix(token, uint32(value));
	return m_Ints.Set(token, value);
}

bool CRenderAttributeBlock::SetVector(uint32 token, const RenderVectorValue_t& value)
{
	if (token == 0)
		return false;
	if (const RenderVectorValue_t* old = m_Vectors.Find(token))
		m_nStateHash -= RenderAttributeStateMix(token, VectorStateValue(*old));
	m_nStateHash += RenderAttributeStateMix(token, VectorStateValue(value));
	return m_Vectors.Set(token, value);
}

const int32* CRenderAttributeBlock::FindInt(uint32 token) const
{
	// The nearest block that has the token wins, so a block overrides its parents.
	for (const CRenderAttributeBlock* block = this; block; block = block->m_pParent)
		if (const int32* found = block->m_Ints.Find(token))
			return found;
	return nullptr;
}

const RenderVectorValue_t* CRenderAttributeBlock::FindVector(uint32 token) const
{
	for (const CRenderAttributeBlock* block = this; block; block = block->m_pParent)
		if (const RenderVectorValue_t* found = block->m_Vectors.Find(token))
			return found;
	return nullptr;
}

const RenderTextureValue_t* CRenderAttributeBlock::FindTexture(uint32 token) const
{
	for (const CRenderAttributeBlock* block = this; block; block = block->m_pParent)
		if (const RenderTextureValue_t* found = block->m_Textures.Find(token))
			return found;
	return nullptr;
}

void CRenderAttributeBlock::Purge()
{
	Reset(true, true);
	m_pParent = nullptr;
}

// Empties this block's own values but leaves the parent attached, so lookups still reach it; Purge
// detaches it too. The hash has to return to 0 together with the maps it sums up.
void CRenderAttributeBlock::Reset(bool releaseNodes, bool clearExtraField)
{
	m_Vectors.Reset(releaseNodes);
	m_Ints.Reset(releaseNodes);
	m_nStateHash = 0;
	m_Textures.Reset(releaseNodes);
	if (releaseNodes)
		m_TextPairs.Purge();
	else
		m_TextPairs.RemoveAll();
	m_Counters[0] = 0;
	m_Counters[1] = 0;
	m_nStateFlag = 1;
	if (clearExtraField)
		m_nExtraField = 0;
}
