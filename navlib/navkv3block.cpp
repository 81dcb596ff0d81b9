// The KeyValues3 blocks of a navigation file. A block is one KeyValues3 document that other fields follow, while
// the KeyValues3 loader reads a document that ends with its data; so the block's extent is found first: a binary
// document ends where its root value ends, a text document at the zero byte that follows it.
#include <navlib/nav_mesh.h>

#include <navlib/navfilereader.h>

#include <keyvalues3/kv3context.h>
#include <keyvalues3/kv3file.h>
#include <keyvalues3/kv3types.h>

#include <cstring>

namespace
{
constexpr uint8 kBinaryMagic[4] = {0x6b, 0x76, 0x33, 0x62}; // "kv3b"
constexpr uint32 kMinValueBytes = 3;

class CKV3Extent
{
public:
	CKV3Extent(const uint8* data, uint32 size) : m_pCur(data), m_pEnd(data + size) {}

	// True with the document's byte count when it is complete.
	bool Measure(const uint8* start, uint32& length)
	{
		// Header: magic, version, encoding, format, format name.
		if (!Skip(4 + 4 + 16 + 16))
			return false;
		uint8 nameLength;
		if (!Get(nameLength) || !Skip(nameLength))
			return false;
		uint32 strings, textBytes;
		if (!Get(strings) || !Get(textBytes) || strings > Remaining() / 4)
			return false;
		for (uint32 i = 0; i < strings; ++i)
		{
			uint32 stringLength;
			if (!Get(stringLength) || !Skip(stringLength))
				return false;
		}
		if (!Skip(5 * 4) || !Value(0))
			return false;
		length = uint32(m_pCur - start);
		return true;
	}

private:
	uint32 Remaining() const { return uint32(m_pEnd - m_pCur); }
	bool Skip(uint64 n)
	{
		if (n > Remaining())
			return false;
		m_pCur += n;
		return true;
	}
	template <class T>
	bool Get(T& out)
	{
		if (sizeof(T) > Remaining())
			return false;
		std::memcpy(&out, m_pCur, sizeof(T));
		m_pCur += sizeof(T);
		return true;
	}
	bool Value(int depth)
	{
		if (depth > KV3_MAX_NESTING || Remaining() < kMinValueBytes)
			return false;
		const uint8 typeByte = m_pCur[0];
		m_pCur += kMinValueBytes;
		switch (typeByte)
		{
		case 0x00:
		case 0x01:
			return true;
		case 0x02:
			return Skip(1);
		case 0x03:
		case 0x04:
		case 0x05:
			return Skip(8);
		case KV3_TB_STRING_HEAP:
			return Skip(4);
		case KV3_TB_BLOB:
		{
			uint32 bytes;
			return Get(bytes) && Skip(bytes);
		}
		case 0x08:
		{
			uint32 count;
			if (!Get(count) || count > Remaining() / kMinValueBytes)
				return false;
			for (uint32 i = 0; i < count; ++i)
				if (!Value(depth + 1))
					return false;
			return true;
		}
		case 0x09:
		{
			uint32 count;
			if (!Get(count) || count > Remaining() / (4 + kMinValueBytes))
				return false;
			for (uint32 i = 0; i < count; ++i)
				if (!Skip(4) || !Value(depth + 1))
					return false;
			return true;
		}
		case KV3_TB_ARRAY_FLOAT32:
		case KV3_TB_ARRAY_INT32:
			return TypedArray(4);
		case KV3_TB_ARRAY_FLOAT64:
			return TypedArray(8);
		case KV3_TB_ARRAY_INT16:
		case KV3_TB_ARRAY_INT16_INLINE:
			return TypedArray(2);
		case KV3_TB_ARRAY_UINT8_INLINE:
			return TypedArray(1);
		default:
			return false;
		}
	}
	bool TypedArray(uint32 elementBytes)
	{
		uint8 count;
		return Get(count) && Skip(uint64(count) * elementBytes);
	}

	const uint8* m_pCur;
	const uint8* m_pEnd;
};

// The byte count of the document at data, or false when none is complete there.
bool MeasureKV3Document(const uint8* data, uint32 size, uint32& length, uint32& consumed)
{
	if (size >= 4 && std::memcmp(data, kBinaryMagic, 4) == 0)
	{
		CKV3Extent extent(data, size);
		if (!extent.Measure(data, length))
			return false;
		consumed = length;
		return true;
	}
	const void* zero = std::memchr(data, 0, size);
	if (!zero)
		return false;
	length = uint32(static_cast<const uint8*>(zero) - data);
	consumed = length + 1;
	return true;
}
} // namespace

bool CNavMesh::ReadKV3Block(CNavFileReader& in, int which)
{
	static const char* const kBlockNames[3] = {"KeyValues3 block A", "KeyValues3 block B", "KeyValues3 block C"};
	in.SetBlock(kBlockNames[which]);
	if (!in.IsValid())
		return false;
	const uint32 pad = (8 - in.Tell() % 8) % 8;
	// The reader's own refusals name the file and the block, which the fixed line does not.
	if (pad > in.Remaining())
	{
		Msg("LoadNavMesh: bad buffer alignment.\n");
		return in.Fail("the file ends inside the padding before the block");
	}
	in.Skip(pad);
	uint32 length = 0, consumed = 0;
	if (!MeasureKV3Document(in.Current(), in.Remaining(), length, consumed))
		return in.Fail("the KeyValues3 document ends before it is complete");
	CKeyValues3Context context;
	CUtlString error;
	if (!LoadKV3(context.Root(), &error, in.Current(), int(length), m_sNavFileName.Get()))
	{
		Msg("LoadNavMesh: %s\n", error.Get());
		in.MarkFailed();
		return false;
	}
	in.Skip(consumed);
	KeyValues3* root = context.Root();
	switch (which)
	{
	case 0:
		LoadPreGeometryKV3(root);
		break;
	case 1:
		LoadPreAreaKV3(root);
		break;
	default:
		LoadPostAreaKV3(root);
		break;
	}
	return true;
}
