/*
 * Computes 32-bit and 64-bit hashes of byte ranges, with case-folded variants for text. The folded
 * variants hash a temporary folded copy through the same 32-bit routine as the plain one, so a
 * text already in folded form gets the same value from both.
 */
#include <plinth0/murmurhash.h>
#include <plinth0/memalloc.h>

#include <cstring>

namespace
{
// Folding happens on a private copy: 128 bytes on the stack, the heap for longer texts.
class CFoldedCopy
{
public:
	CFoldedCopy(const void* text, int len)
	{
		m_pData = len <= static_cast<int>(sizeof(m_Inline)) ? m_Inline : static_cast<uint8*>(g_pMemAlloc->Alloc(len));
		const uint8* src = static_cast<const uint8*>(text);
		for (int i = 0; i < len; ++i)
			m_pData[i] = MurmurHashDetail::FoldByte(src[i]);
	}
	~CFoldedCopy()
	{
		// The pointer itself records ownership: only a buffer other than m_Inline came from the
		// allocator.
		if (m_pData != m_Inline)
			g_pMemAlloc->Free(m_pData);
	}
	// A member-wise copy would point into the other object's m_Inline or free its heap block
	// twice.
	CFoldedCopy(const CFoldedCopy&) = delete;
	CFoldedCopy& operator=(const CFoldedCopy&) = delete;

	const uint8* Get() const { return m_pData; }

private:
	uint8 m_Inline[128];
	uint8* m_pData;
};
} // namespace

uint32 MurmurHash2(const void* data, int len, uint32 seed)
{
	if (len < 0)
		len = 0;
	return MurmurHashDetail::Hash32<false>(static_cast<const uint8*>(data), len, seed);
}

uint32 MurmurHash2LowerCase(const void* text, int len, uint32 seed)
{
	// Null or empty text hashes as zero bytes, so the result still depends on the seed.
	if (len <= 0 || !text)
		return MurmurHashDetail::Hash32<false>(static_cast<const uint8*>(nullptr), 0, seed);
	CFoldedCopy copy(text, len);
	return MurmurHashDetail::Hash32<false>(copy.Get(), len, seed);
}

uint32 MurmurHash2LowerCaseSz(const char* text, uint32 seed)
{
	const int len = text ? static_cast<int>(std::strlen(text)) : 0;
	return MurmurHash2LowerCase(text, len, seed);
}

uint64 MurmurHash64B(const void* data, int len, uint64 seed)
{
	using namespace MurmurHashDetail;
	if (len < 0)
		len = 0;
	const uint8* p = static_cast<const uint8*>(data);
	auto read32 = [&p]()
	{
		// Assembling bytes keeps the result independent of host byte order and alignment: 01 02 03
		// 04 reads as 0x04030201.
		const uint32 k = uint32(p[0]) | (uint32(p[1]) << 8) | (uint32(p[2]) << 16) | (uint32(p[3]) << 24);
		p += 4;
		return k;
	};
	uint32 h1 = static_cast<uint32>(seed) ^ static_cast<uint32>(len);
	uint32 h2 = static_cast<uint32>(seed >> 32);
	while (len >= 8)
	{
		h1 = MixBlock(h1, read32());
		h2 = MixBlock(h2, read32());
		len -= 8;
	}
	if (len >= 4)
	{
		h1 = MixBlock(h1, read32());
		len -= 4;
	}
	// With 15 bytes, the loop takes 8, h1 takes 4 and these cases fold the last 3 into h2.
	switch (len)
	{
	case 3:
		h2 ^= uint32(p[2]) << 16;
		[[fallthrough]];
	case 2:
		h2 ^= uint32(p[1]) << 8;
		[[fallthrough]];
	case 1:
		h2 ^= p[0];
		h2 *= kMultiplier;
		break;
	default:
		break;
	}
	h1 ^= h2 >> 18;
	h1 *= kMultiplier;
	h2 ^= h1 >> 22;
	h2 *= kMultiplier;
	h1 ^= h2 >> 17;
	h1 *= kMultiplier;
	h2 ^= h1 >> 19;
	h2 *= kMultiplier;
	return (uint64(h1) << 32) | h2;
}
