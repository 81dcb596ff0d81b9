// Writes the numbers, texts and values of a binary DMX body through a block of bytes that goes into the buffer once
// it is full. A body is mostly 4-byte indices and small values, and the buffer's own putters (bounds, overflow hook
// and terminator for each of them) cost more than the rest of the write. A text or byte-swapping buffer gets every
// piece through its own putters, which know those forms.
#pragma once

#include <datamodel/dmattribute.h>
#include <datamodel/dmvalueencoding.h>
#include <plinth0/utlbinaryblock.h>
#include <plinth0/utlbuffer.h>

#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>

class CDmxBinarySink
{
public:
	explicit CDmxBinarySink(CUtlBuffer& buf) : m_Buf(buf), m_bDirect(buf.IsText() || buf.IsBigEndian())
	{
		if (!m_bDirect)
			m_pBlock.reset(new unsigned char[BLOCK]);
	}
	~CDmxBinarySink() { Flush(); }
	CDmxBinarySink(const CDmxBinarySink&) = delete;
	CDmxBinarySink& operator=(const CDmxBinarySink&) = delete;

	// The buffer with every byte written so far in it.
	CUtlBuffer& Buffer()
	{
		Flush();
		return m_Buf;
	}
	bool IsValid()
	{
		Flush();
		return m_Buf.IsValid();
	}

	void PutInt(int32 value)
	{
		if (m_bDirect)
			return m_Buf.PutInt(value);
		PutRaw(&value, 4);
	}
	void PutByte(uint8 value)
	{
		if (m_bDirect)
			return m_Buf.PutUnsignedChar(value);
		if (m_nUsed == BLOCK)
			Flush();
		m_pBlock[m_nUsed++] = value;
	}
	// The text and its zero byte (a null text as the empty string).
	void PutString(const char* text)
	{
		if (m_bDirect)
			return m_Buf.PutString(text);
		if (!text)
			text = "";
		PutRaw(text, static_cast<int>(std::strlen(text)) + 1);
	}
	// Bytes as they are, never swapped.
	void PutRaw(const void* data, int size)
	{
		if (m_bDirect)
			return m_Buf.Put(data, size);
		if (size > BLOCK - m_nUsed)
		{
			Flush();
			if (size > BLOCK)
				return m_Buf.Put(data, size);
		}
		std::memcpy(m_pBlock.get() + m_nUsed, data, static_cast<size_t>(size));
		m_nUsed += size;
	}

	// The binary value form of an attribute of a plain (not element) type, as CDmAttribute::Serialize writes it.
	void PutValue(const CDmAttribute* pAttr)
	{
		if (m_bDirect)
		{
			pAttr->Serialize(m_Buf);
			return;
		}
		const int type = pAttr->GetType();
		// The types of most values (counts, sizes, flags and the number arrays of meshes) in line: the same bytes as
		// the general path below, without its call.
		switch (type)
		{
		case AT_INT:
		case AT_FLOAT: return PutRaw(pAttr->GetValueStorage(), 4);
		case AT_BOOL: return PutByte(*static_cast<const bool*>(pAttr->GetValueStorage()) ? 1 : 0);
		case AT_INT_ARRAY: return PutArray<int>(pAttr);
		case AT_FLOAT_ARRAY: return PutArray<float>(pAttr);
		case AT_VECTOR2_ARRAY: return PutArray<Vec2D<float>>(pAttr);
		case AT_VECTOR3_ARRAY: return PutArray<Vec3D<float>>(pAttr);
		case AT_VECTOR4_ARRAY: return PutArray<Vec4D<float>>(pAttr);
		default: break;
		}
		const bool bArray = IsArrayType(type);
		const bool known = DmDispatchValueType(type, [&]<typename T>() {
			if (!bArray)
				return PutOne(*static_cast<const T*>(pAttr->GetValueStorage()));
			PutArray<T>(pAttr);
		});
		if (!known)
			pAttr->Serialize(Buffer());
	}

	void Flush()
	{
		if (m_nUsed > 0)
			m_Buf.Put(m_pBlock.get(), m_nUsed);
		m_nUsed = 0;
	}

private:
	static constexpr int BLOCK = 64 * 1024;

	// Entries whose binary form is their memory on this (little-endian) machine: packed 32-bit numbers.
	template <typename T>
	static constexpr bool IsPlainBlock()
	{
		return std::endian::native == std::endian::little &&
			   (std::is_same_v<T, int> || std::is_same_v<T, float> ||
				   (sizeof(T) == 2 * sizeof(float) && std::is_same_v<T, Vec2D<float>>) ||
				   (sizeof(T) == 3 * sizeof(float) && (std::is_same_v<T, Vec3D<float>> || std::is_same_v<T, QAngle>)) ||
				   (sizeof(T) == 4 * sizeof(float) &&
					   (std::is_same_v<T, Vec4D<float>> || std::is_same_v<T, QuaternionStorage>)));
	}

	// The count, then the entries: as they lie in memory where that is their form (see IsPlainBlock), else one by one.
	template <typename T>
	void PutArray(const CDmAttribute* pAttr)
	{
		const CUtlVector<T>& values = pAttr->ArrayStorage<T>();
		PutInt(values.Count());
		if constexpr (IsPlainBlock<T>())
		{
			if (values.Count() > 0)
				PutRaw(values.Base(), values.Count() * static_cast<int>(sizeof(T)));
		}
		else
		{
			for (int i = 0; i < values.Count(); ++i)
				PutOne(values[i]);
		}
	}

	void PutFloat(float value) { PutRaw(&value, 4); }
	void PutOne(bool value) { PutByte(value ? 1 : 0); }
	void PutOne(int value) { PutInt(value); }
	void PutOne(float value) { PutFloat(value); }
	void PutOne(uint8 value) { PutByte(value); }
	void PutOne(uint64 value) { PutRaw(&value, 8); }
	void PutOne(DmeTime_t value) { PutInt(value.GetTenthsOfMS()); }
	void PutOne(DmElementHandle_t value) { PutInt(static_cast<int>(value)); }
	void PutOne(const Color& value)
	{
		const uint8 bytes[4] = {static_cast<uint8>(value.r()), static_cast<uint8>(value.g()),
			static_cast<uint8>(value.b()), static_cast<uint8>(value.a())};
		PutRaw(bytes, 4);
	}
	void PutOne(const Vec2D<float>& value)
	{
		PutFloat(value.x);
		PutFloat(value.y);
	}
	void PutOne(const Vec3D<float>& value)
	{
		PutFloat(value.x);
		PutFloat(value.y);
		PutFloat(value.z);
	}
	void PutOne(const Vec4D<float>& value)
	{
		PutFloat(value.x);
		PutFloat(value.y);
		PutFloat(value.z);
		PutFloat(value.w);
	}
	void PutOne(const QAngle& value) { PutOne(Vec3D<float>(value.x, value.y, value.z)); }
	void PutOne(const QuaternionStorage& value) { PutOne(Vec4D<float>(value.x, value.y, value.z, value.w)); }
	void PutOne(const VMatrix& value) { PutRaw(value.Base(), 64); }
	void PutOne(const CUtlBinaryBlock& value)
	{
		PutInt(value.Length());
		if (value.Length() > 0)
			PutRaw(value.Get(), value.Length());
	}
	void PutOne(CUtlSymbolLarge value) { PutString(value.String()); }

	CUtlBuffer& m_Buf;
	const bool m_bDirect;
	std::unique_ptr<unsigned char[]> m_pBlock;
	int m_nUsed = 0;
};
