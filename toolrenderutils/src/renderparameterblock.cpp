// Render attribute maps: four keys compared with one vector comparison, the matching lane found through a table.
#include <toolrenderutils/renderparameterblock.h>

#include <emmintrin.h>

namespace
{
// The first set bit of a four-bit mask; 4 when no bit is set.
constexpr int8 s_FirstSetBit[16] = {4, 0, 1, 0, 2, 0, 1, 0, 3, 0, 1, 0, 2, 0, 1, 0};
} // namespace

int FirstSetLane(uint32 mask)
{
	return s_FirstSetBit[mask & 0xf];
}

int FindTokenLane(const uint32* keys, uint32 token)
{
	const __m128i lanes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys));
	const __m128i equal = _mm_cmpeq_epi32(lanes, _mm_set1_epi32(static_cast<int>(token)));
	const int lane = FirstSetLane(static_cast<uint32>(_mm_movemask_ps(_mm_castsi128_ps(equal))));
	return lane < 4 ? lane : -1;
}

void RenderParameterBlock::Reset(bool releaseNodes, bool clearExtraField)
{
	m_Vectors.Reset(releaseNodes);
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
