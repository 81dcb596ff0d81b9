// Byte order conversion of numbers and of described records (datamap_t).
#pragma once

#include <plinth0/datamap.h>
#include <plinth0/platform.h>

#include <cstring>
#include <type_traits>

class PLINTH0_API CByteswap
{
public:
	CByteswap() = default;

	// Swap mode on or off, whatever the target.
	void ActivateByteSwapping(bool bActivate) { m_bSwapBytes = bActivate; }
	// Chooses the target order; swapping is on exactly when it differs from this (little-endian) machine.
	void SetTargetBigEndian(bool bBigEndian)
	{
		m_bBigEndian = bBigEndian;
		m_bSwapBytes = bBigEndian;
	}
	bool IsSwappingBytes() const { return m_bSwapBytes; }
	bool IsTargetBigEndian() const { return m_bBigEndian; }

	// Copies count records from src (null: in place) to dst, reversing every numeric field within its width when
	// swapping is on. Names, padding and data blocks are copied untouched.
	template <typename T>
	void SwapFieldsToTargetEndian(T* dst, const T* src = nullptr, int count = 1)
	{
		SwapFieldsToTargetEndian(&T::m_DataMap, dst, src ? src : dst, count);
	}
	void SwapFieldsToTargetEndian(const datamap_t* pMap, void* dst, const void* src, int count = 1);

	// Numbers: count values of T (1, 2, 4 or 8 bytes) from src (null: in place) to dst.
	template <typename T>
	void SwapBufferToTargetEndian(T* dst, const T* src = nullptr, int count = 1)
	{
		static_assert(std::is_trivially_copyable_v<T>);
		if (!src)
			src = dst;
		for (int i = 0; i < count; ++i)
		{
			T v;
			std::memcpy(&v, &src[i], sizeof(T));
			if (m_bSwapBytes)
				SwapValue(&v, sizeof(T));
			std::memcpy(&dst[i], &v, sizeof(T));
		}
	}

	// Reverses one value of width 2, 4 or 8 in place (other widths are left alone).
	static void SwapValue(void* p, int width);

private:
	void SwapFields(const datamap_t* pMap, unsigned char* record);

	bool m_bSwapBytes = false;
	bool m_bBigEndian = false;
};
