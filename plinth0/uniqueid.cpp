/*
 * Creates, compares and converts 16-byte identifiers, whose text form is 32 hex digits with four
 * dashes. Writing and parsing share DashBefore, so both agree on the layout, and an all-zero value
 * stands for an invalid id.
 */
#include <plinth0/platform.h>
#include <plinth0/uniqueid.h>

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace
{
// Byte positions at which the text form has a dash before the byte.
constexpr bool DashBefore(int byteIndex)
{
	// Two digits per byte make groups of 8, 4, 4, 4 and 12 digits.
	return byteIndex == 4 || byteIndex == 6 || byteIndex == 8 || byteIndex == 10;
}

int HexValue(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}
} // namespace

void CreateUniqueId(UniqueId_t* pDest)
{
	// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
	// continues from what has arrived.
	size_t got = 0;
	while (got < sizeof(pDest->m_Value))
	{
		const ssize_t n = getrandom(pDest->m_Value + got, sizeof(pDest->m_Value) - got, 0);
		if (n < 0)
		{
			if (errno == EINTR)
				continue;
			Plat_FatalError("CreateUniqueId: getrandom failed (%s)\n", std::strerror(errno));
		}
		got += static_cast<size_t>(n);
	}
	// Only the high bits are replaced: 0xAB becomes 0x4B here, and in byte 8 it stays 0xAB.
	pDest->m_Value[6] = static_cast<unsigned char>((pDest->m_Value[6] & 0x0F) | 0x40); // version 4
	pDest->m_Value[8] = static_cast<unsigned char>((pDest->m_Value[8] & 0x3F) | 0x80); // variant 10xx
}

void CopyUniqueId(const UniqueId_t& src, UniqueId_t* pDest)
{
	std::memcpy(pDest->m_Value, src.m_Value, sizeof(src.m_Value));
}

bool IsUniqueIdEqual(const UniqueId_t& a, const UniqueId_t& b)
{
	return std::memcmp(a.m_Value, b.m_Value, sizeof(a.m_Value)) == 0;
}

void InvalidateUniqueId(UniqueId_t* pDest)
{
	std::memset(pDest->m_Value, 0, sizeof(pDest->m_Value));
}

bool IsUniqueIdValid(const UniqueId_t& id)
{
	for (unsigned char b : id.m_Value)
		if (b)
			return true;
	return false;
}

bool UniqueIdToString(const UniqueId_t& id, char* pBuf, int size)
{
	if (!pBuf || size <= 0)
		return false;
	if (size < UNIQUE_ID_TEXT_LENGTH + 1)
	{
		pBuf[0] = 0;
		return false;
	}
	static const char kDigits[] = "0123456789abcdef";
	char* p = pBuf;
	for (int i = 0; i < 16; ++i)
	{
		if (DashBefore(i))
			*p++ = '-';
		*p++ = kDigits[id.m_Value[i] >> 4];
		*p++ = kDigits[id.m_Value[i] & 15];
	}
	*p = 0;
	return true;
}

bool UniqueIdFromString(UniqueId_t* pDest, const char* text)
{
	if (!pDest || !text)
		return false;
	size_t len = std::strlen(text);
	// Braces are accepted only as a pair.
	if (len == UNIQUE_ID_TEXT_LENGTH + 2 && text[0] == '{' && text[len - 1] == '}')
	{
		++text;
		len -= 2;
	}
	if (len != UNIQUE_ID_TEXT_LENGTH)
		return false;
	// Decoding into a local leaves *pDest untouched when a later character is bad.
	UniqueId_t id;
	const char* p = text;
	for (int i = 0; i < 16; ++i)
	{
		if (DashBefore(i) && *p++ != '-')
			return false;
		const int hi = HexValue(p[0]);
		// The length check above keeps both digit reads inside the text.
		const int lo = hi < 0 ? -1 : HexValue(p[1]);
		if (lo < 0)
			return false;
		id.m_Value[i] = static_cast<unsigned char>(hi * 16 + lo);
		p += 2;
	}
	CopyUniqueId(id, pDest);
	return true;
}
