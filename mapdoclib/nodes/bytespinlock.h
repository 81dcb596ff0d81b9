// A guard that spins on one byte, for lazily built tables that live in an object's padding and may be read from
// pool threads; the byte is 0 when free.
#pragma once

#include <plinth0/platform.h>

#include <atomic>
#include <thread>

class CByteSpinLock
{
public:
	explicit CByteSpinLock(uint8& byte) : m_Byte(byte)
	{
		while (m_Byte.exchange(1, std::memory_order_acquire))
			std::this_thread::yield();
	}
	~CByteSpinLock() { m_Byte.store(0, std::memory_order_release); }
	CByteSpinLock(const CByteSpinLock&) = delete;
	CByteSpinLock& operator=(const CByteSpinLock&) = delete;

private:
	std::atomic_ref<uint8> m_Byte;
};
