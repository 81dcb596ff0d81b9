/*
 * Reads and writes binary values or text through one growable or caller-supplied block of memory.
 * The positions m_nGet, m_nPut and m_nMaxPut count from the start of the stream, and m_nOffset is
 * the position of the first byte in memory, so a buffer can be a window over something larger.
 * Binary access passes CheckGet or CheckPut, which call the overflow hooks when the window does
 * not cover the request. Text readers look ahead with PeekGet and then advance m_nGet. Failures
 * set sticky error bits, which Clear and Purge reset.
 */
#include <plinth0/utlbuffer.h>

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>

#include <plinth0/memalloc.h>
#include <plinth0/strtools_parse.h>

namespace
{
// A scanned number past a double's range: from_chars leaves the value alone, a "%f" read gives an infinity of its
// sign (or zero for an underflow), as Z_strtod does.
double OutOfRangeScanValue(const char* begin, const char* end)
{
	// The scanned range has no terminator of its own, and Z_strtod takes a C string.
	const std::string text(begin, end);
	return Z_strtod(text.c_str(), nullptr);
}

// A double past a float's range is an infinity of its sign, as a "%f" read gives it (the plain conversion of such a
// value is undefined); every other double rounds as the conversion rounds it.
float ScanValueToFloat(double value)
{
	if (std::fabs(value) >= 0x1.ffffffp127) // FLT_MAX and half its last place: the least magnitude rounding to infinity
		return value < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
	return float(value);
}

// The most characters GetTextNumber looks at for one number.
constexpr int kMaxNumberText = 128;

bool IsBlank(char c)
{
	return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

template <typename T>
T ByteSwap(T value)
{
	if constexpr (sizeof(T) == 1)
		return value;
	else
	{
		using U = std::conditional_t<sizeof(T) == 2, uint16, std::conditional_t<sizeof(T) == 4, uint32, uint64>>;
		// The value is swapped as an unsigned integer of the same size, so floats work too. memcpy
		// moves the bits without breaking aliasing rules: 0x12345678 becomes 0x78563412.
		U bits;
		std::memcpy(&bits, &value, sizeof(T));
		if constexpr (sizeof(T) == 2)
			bits = __builtin_bswap16(bits);
		else if constexpr (sizeof(T) == 4)
			bits = __builtin_bswap32(bits);
		else
			bits = __builtin_bswap64(bits);
		std::memcpy(&value, &bits, sizeof(T));
		return value;
	}
}
} // namespace

// Makes a buffer that owns its memory, so the two flags that describe caller-supplied memory are
// stripped.
CUtlBuffer::CUtlBuffer(int growSize, int initSize, int flags)
	: m_nGrowSize(growSize > 0 ? growSize : 0), m_nFlags(flags & ~EXTERNAL_GROWABLE & ~READ_ONLY),
	  m_GetOverflowFunc(&CUtlBuffer::GetOverflow), m_PutOverflowFunc(&CUtlBuffer::PutOverflow)
{
	if (initSize > 0)
		GrowTo(initSize);
}

CUtlBuffer::CUtlBuffer(const void* buffer, int size, int flags)
	: m_nFlags(flags), m_GetOverflowFunc(&CUtlBuffer::GetOverflow), m_PutOverflowFunc(&CUtlBuffer::PutOverflow)
{
	if (!buffer || size < 0)
		size = 0;
	// The const is cast away for storage only; whether the bytes may be written is decided by
	// READ_ONLY in the flags, which CheckPut tests.
	m_pMemory = static_cast<unsigned char*>(const_cast<void*>(buffer));
	m_nCapacity = buffer ? size : 0;
	m_bExternal = buffer != nullptr;
	// Read-only memory counts as already written, which makes all of it readable at once.
	if (IsReadOnly())
		m_nPut = m_nMaxPut = m_nCapacity;
}

CUtlBuffer::CUtlBuffer(CUtlBuffer&& other) noexcept
	: m_GetOverflowFunc(&CUtlBuffer::GetOverflow), m_PutOverflowFunc(&CUtlBuffer::PutOverflow)
{
	Swap(other);
}

CUtlBuffer& CUtlBuffer::operator=(CUtlBuffer&& other) noexcept
{
	if (this != &other)
	{
		// Purging first means the swap hands the other buffer an empty state instead of our old
		// memory.
		Purge();
		Swap(other);
	}
	return *this;
}

CUtlBuffer::~CUtlBuffer()
{
	if (!m_bExternal && m_pMemory)
		g_pMemAlloc->Free(m_pMemory);
}

void CUtlBuffer::SetBufferType(bool text, bool containsCRLF)
{
	m_nFlags = text ? (m_nFlags | TEXT_BUFFER) : (m_nFlags & ~TEXT_BUFFER);
	m_nFlags = containsCRLF ? (m_nFlags | CONTAINS_CRLF) : (m_nFlags & ~CONTAINS_CRLF);
}

const char* CUtlBuffer::String() const
{
	// With nothing written there may be no memory or no terminator yet, so a literal stands in.
	// For external memory the terminator is up to its owner, since AddNullTermination leaves such
	// memory alone.
	return m_pMemory && m_nMaxPut > m_nOffset ? reinterpret_cast<const char*>(m_pMemory) : "";
}

bool CUtlBuffer::GrowTo(int capacity)
{
	if (capacity <= m_nCapacity)
		return true;
	// External memory cannot be reallocated here; it may only be left behind for an owned copy,
	// and only when the caller allowed that.
	if (IsReadOnly() || (m_bExternal && !(m_nFlags & EXTERNAL_GROWABLE)))
		return false;
	// Growth is geometric, so a buffer filled piece by piece moves a logarithmic number of times: without a grow size
	// the capacity doubles from 64; with one it takes half as much again, in whole multiples of the grow size.
	int64 newCapacity;
	if (m_nGrowSize > 0)
	{
		// With a grow size of 100 and a capacity of 200, a request for 210 wants max(210, 300) and
		// gets 300, while a request for 301 is rounded up to 400. The sums are 64-bit so that they
		// cannot overflow near the int limit.
		const int64 wanted = std::max<int64>(capacity, int64(m_nCapacity) + m_nCapacity / 2);
		newCapacity = (wanted + m_nGrowSize - 1) / m_nGrowSize * m_nGrowSize;
	}
	else
	{
		// From a capacity of 64, a request for 200 doubles twice to 256.
		newCapacity = m_nCapacity > 0 ? m_nCapacity : 64;
		while (newCapacity < capacity)
			newCapacity *= 2;
	}
	if (newCapacity > std::numeric_limits<int32>::max())
		newCapacity = std::numeric_limits<int32>::max();
	unsigned char* p;
	if (m_bExternal)
	{
		// Moves from the caller's memory to our own. The old block is not freed, as it still
		// belongs to the caller, and from here on the buffer grows like any other.
		p = static_cast<unsigned char*>(g_pMemAlloc->Alloc(std::size_t(newCapacity)));
		if (m_nCapacity > 0)
			std::memcpy(p, m_pMemory, std::size_t(m_nCapacity));
		m_bExternal = false;
		m_nFlags &= ~EXTERNAL_GROWABLE;
	}
	else
		p = static_cast<unsigned char*>(g_pMemAlloc->Realloc(m_pMemory, std::size_t(newCapacity)));
	m_pMemory = p;
	m_nCapacity = int(newCapacity);
	return true;
}

void CUtlBuffer::EnsureCapacity(int size)
{
	GrowTo(size + 1 > size ? size + 1 : size); // room for the text terminator
}

// Unlike Clear, this gives up the memory and ends any external or read-only state, leaving an
// empty buffer that can grow by itself. The grow size and the text flags stay.
void CUtlBuffer::Purge()
{
	if (!m_bExternal && m_pMemory)
		g_pMemAlloc->Free(m_pMemory);
	m_pMemory = nullptr;
	m_nCapacity = 0;
	m_bExternal = false;
	m_nFlags &= ~(READ_ONLY | EXTERNAL_GROWABLE);
	m_nGet = m_nPut = m_nMaxPut = m_nOffset = 0;
	m_nError = 0;
}

// Rewinds the buffer but keeps its memory for reuse.
void CUtlBuffer::Clear()
{
	m_nGet = 0;
	m_nOffset = 0;
	m_nError = 0;
	// Read-only memory keeps its bytes: only the positions start again.
	if (IsReadOnly())
		m_nPut = m_nMaxPut = m_nCapacity;
	else
		m_nPut = m_nMaxPut = 0;
	AddNullTermination();
}

void CUtlBuffer::AddNullTermination()
{
	// The terminator lies beyond m_nMaxPut and is not part of the data. It is left out when the
	// block is exactly full, and external memory is not written to, since the byte there belongs
	// to the caller.
	if (!m_bExternal && m_pMemory && m_nMaxPut - m_nOffset < m_nCapacity && m_nMaxPut >= m_nOffset)
		m_pMemory[m_nMaxPut - m_nOffset] = 0;
}

void CUtlBuffer::CopyBuffer(const CUtlBuffer& other)
{
	if (&other == this)
		return;
	// Only the bytes from the other buffer's window are taken, not what came before it.
	const int size = other.m_nMaxPut - other.m_nOffset;
	CopyBuffer(other.m_pMemory, size > 0 ? size : 0);
	if (IsValid())
		m_nGet = other.m_nGet - other.m_nOffset;
}

void CUtlBuffer::CopyBuffer(const void* data, int size)
{
	// Clear writes a terminator at the start, so bytes of our own memory are saved first.
	const unsigned char* src = static_cast<const unsigned char*>(data);
	std::string copy;
	// The test looks at the start of the source only, which is enough for a range that begins in
	// our block.
	if (src && m_pMemory && src >= m_pMemory && src < m_pMemory + m_nCapacity && size > 0)
	{
		copy.assign(reinterpret_cast<const char*>(src), std::size_t(size));
		src = reinterpret_cast<const unsigned char*>(copy.data());
	}
	Clear();
	if (src && size > 0)
		Put(src, size);
}

// Exchanges memory, positions and flags, but the overflow hooks stay with their objects. A new
// field that describes the contents must be added here, because both move operations rely on this
// method.
void CUtlBuffer::Swap(CUtlBuffer& other)
{
	std::swap(m_pMemory, other.m_pMemory);
	std::swap(m_nCapacity, other.m_nCapacity);
	std::swap(m_nGrowSize, other.m_nGrowSize);
	std::swap(m_nGet, other.m_nGet);
	std::swap(m_nPut, other.m_nPut);
	std::swap(m_nMaxPut, other.m_nMaxPut);
	std::swap(m_nOffset, other.m_nOffset);
	std::swap(m_nTab, other.m_nTab);
	std::swap(m_nFlags, other.m_nFlags);
	std::swap(m_nError, other.m_nError);
	std::swap(m_bExternal, other.m_bExternal);
	std::swap(m_bByteSwap, other.m_bByteSwap);
}

void* CUtlBuffer::DetachMemory()
{
	// External memory is not ours to hand over.
	if (m_bExternal)
		return nullptr;
	// From here the caller owns the block, and the positions go back to 0 because no data is left
	// behind them.
	void* p = m_pMemory;
	m_pMemory = nullptr;
	m_nCapacity = 0;
	m_nGet = m_nPut = m_nMaxPut = m_nOffset = 0;
	return p;
}

void CUtlBuffer::SeekGet(SeekType_t type, int offset)
{
	// 64-bit sums keep a large offset from wrapping into the valid range.
	int64 pos;
	switch (type)
	{
	case SEEK_HEAD: pos = offset; break;
	case SEEK_CURRENT: pos = int64(m_nGet) + offset; break;
	// With 10 bytes written, an offset of 4 from the end gives position 6.
	default: pos = int64(m_nMaxPut) - offset; break; // offset counts back from the end
	}
	// A failed seek leaves the position where it was and sets the error bit, so later checked
	// reads fail too.
	if (pos < 0 || pos > m_nMaxPut)
	{
		m_nError |= GET_OVERFLOW;
		return;
	}
	m_nGet = int(pos);
}

void CUtlBuffer::SeekPut(SeekType_t type, int offset)
{
	int64 pos;
	switch (type)
	{
	case SEEK_HEAD: pos = offset; break;
	case SEEK_CURRENT: pos = int64(m_nPut) + offset; break;
	default: pos = int64(m_nMaxPut) - offset; break;
	}
	// Bytes before the window are no longer in memory and cannot be rewritten. The upper limit
	// keeps one position free for a terminator.
	if (pos < m_nOffset || pos > std::numeric_limits<int32>::max() - 1)
	{
		m_nError |= PUT_OVERFLOW;
		return;
	}
	if (pos > m_nMaxPut)
	{
		// Seeking past the end: the gap reads as zeros once something is put after it.
		if (IsReadOnly() || !GrowTo(int(pos - m_nOffset) + 1))
		{
			m_nError |= PUT_OVERFLOW;
			return;
		}
		// With 10 bytes written and a seek to 15, bytes 10 to 14 are cleared. m_nMaxPut stays at
		// 10 until something is put, so the gap is not readable before that.
		std::memset(At(m_nMaxPut), 0, std::size_t(pos - m_nMaxPut));
	}
	m_nPut = int(pos);
}

// Returns a pointer to bytes ahead of the read position without moving it, or null when they are
// not all available. Unlike CheckGet it sets no error bit itself, so text readers can probe for
// the end of the data.
const void* CUtlBuffer::PeekGet(int offset, int size) const
{
	if (offset < 0 || size < 0 || !m_pMemory)
		return nullptr;
	const int64 end = int64(m_nGet) + offset + size;
	if (end > m_nMaxPut || int64(m_nGet) + offset < m_nOffset)
		return nullptr;
	if (end - m_nOffset > m_nCapacity)
	{
		// A window over a larger stream: let the hook bring the bytes in.
		if (IsGetOverflowDefault())
			return nullptr;
		CUtlBuffer* self = const_cast<CUtlBuffer*>(this);
		// The window is tested again after the hook, since a hook may report success and still
		// have brought in too little. A refill may also replace bytes in memory, so earlier
		// pointers should not be kept across this call.
		if (!(self->*m_GetOverflowFunc)(offset + size) || end - m_nOffset > m_nCapacity)
			return nullptr;
	}
	return At(m_nGet + offset);
}

void* CUtlBuffer::PeekPut(int size)
{
	// Reserves the space only: the write position does not move, and the pointer is good until the
	// memory next grows or moves.
	if (!CheckPut(size))
		return nullptr;
	return At(m_nPut);
}

void CUtlBuffer::SetOverflowFuncs(UtlBufferOverflowFunc_t getFunc, UtlBufferOverflowFunc_t putFunc)
{
	// A null function restores the default, so the hooks can be called without a null test.
	m_GetOverflowFunc = getFunc ? getFunc : &CUtlBuffer::GetOverflow;
	m_PutOverflowFunc = putFunc ? putFunc : &CUtlBuffer::PutOverflow;
}

bool CUtlBuffer::IsGetOverflowDefault() const
{
	// PeekGet asks this first, as the default hook could not bring in more bytes anyway.
	return m_GetOverflowFunc == &CUtlBuffer::GetOverflow;
}

bool CUtlBuffer::IsPutOverflowDefault() const
{
	return m_PutOverflowFunc == &CUtlBuffer::PutOverflow;
}

bool CUtlBuffer::GetOverflow(int)
{
	// A plain buffer holds all its data in memory, so there is nothing to fetch.
	return false;
}

bool CUtlBuffer::PutOverflow(int size)
{
	// The extra byte keeps room for AddNullTermination after the put. CheckPut itself does not
	// insist on it, so a block that cannot grow may be filled to its last byte.
	const int64 need = int64(m_nPut) - m_nOffset + size + 1; // + terminator
	if (need > std::numeric_limits<int32>::max())
		return false;
	return GrowTo(int(need));
}

// Makes sure that size bytes can be read at m_nGet. Once it has failed it keeps failing, so a
// caller can do a series of reads and test IsValid once at the end.
bool CUtlBuffer::CheckGet(int size)
{
	if (m_nError & GET_OVERFLOW)
		return false;
	// m_nMaxPut is the end of the whole stream, so going past it fails without asking the hook.
	if (size < 0 || int64(m_nGet) + size > m_nMaxPut)
	{
		m_nError |= GET_OVERFLOW;
		return false;
	}
	// A windowed buffer (a stream) refills through its hook, also after a seek back before the window.
	if (m_nGet < m_nOffset || int64(m_nGet) - m_nOffset + size > m_nCapacity)
	{
		// The hook may move the window and change m_nOffset, so both bounds are worked out again
		// instead of trusting its result alone.
		if (!(this->*m_GetOverflowFunc)(size) || m_nGet < m_nOffset ||
			int64(m_nGet) - m_nOffset + size > m_nCapacity)
		{
			m_nError |= GET_OVERFLOW;
			return false;
		}
	}
	return true;
}

// The counterpart of CheckGet for writing: it makes room for size bytes at m_nPut through the put
// hook, and it also stays failed after the first failure.
bool CUtlBuffer::CheckPut(int size)
{
	if (m_nError & PUT_OVERFLOW)
		return false;
	if (IsReadOnly() || size < 0 || int64(m_nPut) + size > std::numeric_limits<int32>::max() - 1)
	{
		m_nError |= PUT_OVERFLOW;
		return false;
	}
	if (int64(m_nPut) - m_nOffset + size > m_nCapacity)
	{
		if (!(this->*m_PutOverflowFunc)(size) || int64(m_nPut) - m_nOffset + size > m_nCapacity)
		{
			m_nError |= PUT_OVERFLOW;
			return false;
		}
	}
	return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Binary numbers

template <typename T>
bool CUtlBuffer::GetBinary(T& out)
{
	// On failure out keeps its old value, and the callers below turn that into their default.
	if (!CheckGet(int(sizeof(T))))
		return false;
	T value;
	// Positions need not be aligned for T, so the bytes are copied instead of read through a cast
	// pointer.
	std::memcpy(&value, At(m_nGet), sizeof(T));
	m_nGet += int(sizeof(T));
	out = m_bByteSwap ? ByteSwap(value) : value;
	return true;
}

template <typename T>
void CUtlBuffer::PutBinary(T value)
{
	if (m_bByteSwap)
		value = ByteSwap(value);
	Put(&value, int(sizeof(T)));
}

// Reads one character at get + offset without moving; false past the readable end.
static bool PeekByte(const CUtlBuffer& buf, int offset, char& c)
{
	const void* p = buf.PeekGet(offset, 1);
	if (!p)
		return false;
	c = *static_cast<const char*>(p);
	return true;
}

// Parses a number from the text at the read position and moves past the characters it used. The
// candidate characters are first copied to a local array, because from_chars needs them in one
// piece while PeekByte may refill the window between them.
template <typename T>
T CUtlBuffer::GetTextNumber(bool isFloat)
{
	EatWhiteSpace();
	char text[kMaxNumberText + 1];
	int n = 0;
	char c;
	// Letters are collected too, for exponents and the like; from_chars then stops at the first
	// character that does not fit, and the rest stays unread.
	while (n < kMaxNumberText && PeekByte(*this, n, c) &&
		   (std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'))
		text[n++] = c;
	text[n] = 0;
	if (n == 0)
	{
		// Only the end of the data is an error here. Another character, such as a comma, yields 0
		// and stays in place for the caller to deal with.
		if (GetBytesRemaining() <= 0)
			m_nError |= GET_OVERFLOW;
		return T(0);
	}
	const char* begin = text;
	// from_chars does not accept a leading plus. It is skipped only when no second sign follows,
	// so "+-5" does not parse as -5.
	if (*begin == '+' && begin[1] != '-' && begin[1] != '+')
		++begin;
	T value{};
	// Nothing parsed until a branch below parses: a float type asked for an integer (or the reverse) reads as 0.
	std::from_chars_result r{begin, std::errc()};
	if (isFloat)
	{
		if constexpr (std::is_floating_point_v<T>)
			r = std::from_chars(begin, text + n, value, std::chars_format::general);
	}
	else
	{
		if constexpr (!std::is_floating_point_v<T>)
		{
			// Parse wide, then narrow the way the C conversions do.
			if constexpr (std::is_signed_v<T>)
			{
				long long wide = 0;
				r = std::from_chars(begin, text + n, wide);
				// Narrowing keeps the low bits; for the unsigned branch below, 300 read as a uint8
				// gives 44.
				value = T(wide);
			}
			else
			{
				unsigned long long wide = 0;
				const bool negative = *begin == '-';
				r = std::from_chars(begin + (negative ? 1 : 0), text + n, wide);
				// A minus wraps around as in strtoul: "-1" read as a uint32 gives 4294967295.
				value = T(negative ? 0 - wide : wide);
			}
		}
	}
	if (r.ptr == begin)
		return T(0);
	// Measured from text and not from begin, so that a skipped plus is consumed as well.
	m_nGet += int(r.ptr - text);
	return value;
}

// Takes one raw byte in both modes, whereas GetUnsignedChar parses a decimal number in text mode.
// PutChar and PutUnsignedChar differ in the same way.
char CUtlBuffer::GetChar()
{
	char c = 0;
	return GetBinary(c) ? c : 0;
}

uint8 CUtlBuffer::GetUnsignedChar()
{
	if (IsText())
		return GetTextNumber<uint8>(false);
	uint8 c = 0;
	return GetBinary(c) ? c : 0;
}

bool CUtlBuffer::GetShort(int16& out)
{
	if (IsText())
	{
		const int before = m_nGet;
		const int16 v = GetTextNumber<int16>(false);
		if (m_nGet == before)
			return false;
		out = v;
		return true;
	}
	return GetBinary(out);
}

bool CUtlBuffer::GetUnsignedShort(uint16& out)
{
	if (IsText())
	{
		const int before = m_nGet;
		const uint16 v = GetTextNumber<uint16>(false);
		if (m_nGet == before)
			return false;
		out = v;
		return true;
	}
	return GetBinary(out);
}

int32 CUtlBuffer::GetInt()
{
	// Text mode parses digits, and binary mode copies the stored bytes. Both give 0 on failure, so
	// a real 0 can be told from an error only through the error bits or the read position.
	if (IsText())
		return GetTextNumber<int32>(false);
	int32 v = 0;
	return GetBinary(v) ? v : 0;
}

uint32 CUtlBuffer::GetUnsignedInt()
{
	if (IsText())
		return GetTextNumber<uint32>(false);
	uint32 v = 0;
	return GetBinary(v) ? v : 0;
}

int64 CUtlBuffer::GetInt64()
{
	if (IsText())
		return GetTextNumber<int64>(false);
	int64 v = 0;
	return GetBinary(v) ? v : 0;
}

uint64 CUtlBuffer::GetUint64()
{
	if (IsText())
		return GetTextNumber<uint64>(false);
	uint64 v = 0;
	return GetBinary(v) ? v : 0;
}

float CUtlBuffer::GetFloat()
{
	if (IsText())
		return GetTextNumber<float>(true);
	float v = 0;
	return GetBinary(v) ? v : 0.0f;
}

double CUtlBuffer::GetDouble()
{
	if (IsText())
		return GetTextNumber<double>(true);
	double v = 0;
	return GetBinary(v) ? v : 0.0;
}

int32 CUtlBuffer::PeekInt(int offset) const
{
	// Reads the binary form even in a text buffer. A 0 may mean that too few bytes are left, since
	// no error is recorded here.
	const void* p = PeekGet(offset, int(sizeof(int32)));
	if (!p)
		return 0;
	int32 v;
	std::memcpy(&v, p, sizeof(v));
	return m_bByteSwap ? ByteSwap(v) : v;
}

bool CUtlBuffer::Get(void* out, int size)
{
	// An empty read succeeds even after an earlier error, because CheckGet is not reached.
	if (size == 0)
		return true;
	if (!out || !CheckGet(size))
		return false;
	std::memcpy(out, At(m_nGet), std::size_t(size));
	m_nGet += size;
	return true;
}

// Reads a blank-delimited word in text mode and a zero-terminated string in binary mode. In both,
// characters that do not fit are consumed but dropped, so the next read starts after the whole
// string, and out is terminated.
void CUtlBuffer::GetString(char* out, int maxChars)
{
	if (!out || maxChars <= 0)
		return;
	out[0] = 0;
	if (IsText())
	{
		EatWhiteSpace();
		int n = 0;
		char c;
		if (!PeekByte(*this, 0, c))
		{
			m_nError |= GET_OVERFLOW;
			return;
		}
		while (PeekByte(*this, 0, c) && !IsBlank(c))
		{
			if (n < maxChars - 1)
				out[n++] = c;
			++m_nGet;
		}
		out[n] = 0;
		return;
	}
	char c;
	if (!PeekByte(*this, 0, c))
	{
		m_nError |= GET_OVERFLOW;
		return;
	}
	int n = 0;
	while (PeekByte(*this, 0, c))
	{
		// The terminator is consumed before the test, so the next read begins behind it. Running
		// out of data after at least one byte simply ends the string without an error.
		++m_nGet;
		if (c == 0)
			break;
		if (n < maxChars - 1)
			out[n++] = c;
	}
	out[n] = 0;
}

void CUtlBuffer::EatNullTerminatedString()
{
	char c;
	while (PeekByte(*this, 0, c))
	{
		++m_nGet;
		if (c == 0)
			break;
	}
}

// ---------------------------------------------------------------------------------------------------------------
// Putters

void CUtlBuffer::Put(const void* data, int size)
{
	if (size <= 0 || !data)
		return;
	// The source may live in our own memory, which growing can move.
	const unsigned char* src = static_cast<const unsigned char*>(data);
	// Such a source is copied aside further down before CheckPut can move the block, which would
	// leave src dangling.
	const bool bOwnMemory = m_pMemory && src >= m_pMemory && src < m_pMemory + m_nCapacity;
	// Text is written a few bytes at a time: when the bytes fit without growing and nothing has failed, write them
	// here with the same checks CheckPut and AddNullTermination make, without the calls.
	if (!bOwnMemory && !(m_nError & PUT_OVERFLOW) && !IsReadOnly() &&
		int64(m_nPut) + size <= std::numeric_limits<int32>::max() - 1 && int64(m_nPut) - m_nOffset + size <= m_nCapacity)
	{
		unsigned char* dst = At(m_nPut);
		if (size <= 8) // most text pieces are a few bytes: no call for them
			for (int i = 0; i < size; ++i)
				dst[i] = src[i];
		else
			std::memcpy(dst, src, std::size_t(size));
		m_nPut += size;
		// Overwriting earlier bytes leaves the end of the data, and its terminator, where they
		// are.
		if (m_nPut > m_nMaxPut)
		{
			m_nMaxPut = m_nPut;
			if (!m_bExternal && m_nMaxPut - m_nOffset < m_nCapacity && m_nMaxPut >= m_nOffset)
				m_pMemory[m_nMaxPut - m_nOffset] = 0;
		}
		return;
	}
	std::string copy;
	if (bOwnMemory)
	{
		copy.assign(reinterpret_cast<const char*>(src), std::size_t(size));
		src = reinterpret_cast<const unsigned char*>(copy.data());
	}
	// This slower path handles growth, hooks and errors. Nothing is written unless all the bytes
	// fit.
	if (!CheckPut(size))
		return;
	std::memcpy(At(m_nPut), src, std::size_t(size));
	m_nPut += size;
	if (m_nPut > m_nMaxPut)
	{
		m_nMaxPut = m_nPut;
		AddNullTermination();
	}
}

bool CUtlBuffer::WasLastCharacterNewline() const
{
	// The start of the stream counts as the start of a line, so the first line is indented too.
	if (m_nPut == 0)
		return true;
	// The previous byte has left the window and cannot be examined.
	if (m_nPut - 1 < m_nOffset)
		return false;
	return *At(m_nPut - 1) == '\n';
}

// Writes text and puts m_nTab tabs before each line that has characters. With one tab and an empty
// buffer, "a\nb" comes out as "\ta\n\tb". With tabs off the text goes straight to Put.
void CUtlBuffer::PutTextBytes(const char* text, int length)
{
	if (!text || length <= 0)
		return;
	if (m_nTab <= 0 || (m_nFlags & AUTO_TABS_DISABLED))
	{
		Put(text, length);
		return;
	}
	static constexpr char TABS[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
	constexpr int TAB_RUN = int(sizeof(TABS)) - 1;
	// Indent the first character of every non-empty line: the first one here when the buffer ends a line, then each
	// one after a newline of the text.
	int start = 0;
	int pos = 0; // the next character to look at
	// As WasLastCharacterNewline, without a call through the module's symbol table per piece.
	bool bLineStart = m_nPut == 0 || (m_nPut - 1 >= m_nOffset && *At(m_nPut - 1) == '\n');
	while (pos < length)
	{
		// Inside a line only the next newline matters, so memchr jumps to it. The bytes passed
		// over stay pending from start and go out in one Put.
		if (!bLineStart)
		{
			const void* nl = std::memchr(text + pos, '\n', std::size_t(length - pos));
			if (!nl)
				break;
			pos = int(static_cast<const char*>(nl) - text) + 1;
			bLineStart = true;
			continue;
		}
		const char c = text[pos];
		// Blank lines get no tabs, whether they end in "\n" or "\r\n".
		if (c != '\n' && c != '\r')
		{
			// Pending text must go out before the tabs to keep the order. Then start moves to the
			// first character of this line, which is still unwritten.
			Put(text + start, pos - start);
			// One tab at a time would fill a buffer that cannot grow up to its last byte; a run goes in at once only
			// where it fits as it is, so the bytes written are the same either way.
			const bool bFits = !(m_nError & PUT_OVERFLOW) && !IsReadOnly() &&
				int64(m_nPut) + m_nTab <= std::numeric_limits<int32>::max() - 1 &&
				int64(m_nPut) - m_nOffset + m_nTab <= m_nCapacity;
			if (bFits)
				for (int t = 0; t < m_nTab; t += TAB_RUN)
					Put(TABS, std::min(TAB_RUN, m_nTab - t));
			else
				for (int t = 0; t < m_nTab; ++t)
					Put("\t", 1);
			start = pos;
		}
		bLineStart = c == '\n'; // an empty line: the next character starts one too
		++pos;
	}
	Put(text + start, length - start);
}

void CUtlBuffer::PutChar(char c)
{
	// Going through PutTextBytes lets a text written one character at a time be indented the same
	// way as whole strings.
	if (IsText())
		PutTextBytes(&c, 1);
	else
		PutBinary(c);
}

void CUtlBuffer::PutUnsignedChar(uint8 c)
{
	if (IsText())
		Printf("%u", unsigned(c));
	else
		PutBinary(c);
}

void CUtlBuffer::PutShort(int16 value)
{
	if (IsText())
		Printf("%d", int(value));
	else
		PutBinary(value);
}

void CUtlBuffer::PutUnsignedShort(uint16 value)
{
	if (IsText())
		Printf("%u", unsigned(value));
	else
		PutBinary(value);
}

void CUtlBuffer::PutInt(int32 value)
{
	if (IsText())
		Printf("%d", value);
	else
		PutBinary(value);
}

void CUtlBuffer::PutUnsignedInt(uint32 value)
{
	if (IsText())
		Printf("%u", value);
	else
		PutBinary(value);
}

void CUtlBuffer::PutInt64(int64 value)
{
	if (IsText())
		Printf("%lld", static_cast<long long>(value));
	else
		PutBinary(value);
}

void CUtlBuffer::PutUint64(uint64 value)
{
	if (IsText())
		Printf("%llu", static_cast<unsigned long long>(value));
	else
		PutBinary(value);
}

void CUtlBuffer::PutFloat(float value)
{
	if (IsText())
		Printf("%f", double(value));
	else
		PutBinary(value);
}

void CUtlBuffer::PutDouble(double value)
{
	if (IsText())
		Printf("%f", value);
	else
		PutBinary(value);
}

void CUtlBuffer::PutString(const char* text)
{
	if (!text)
		text = "";
	const int length = int(std::strlen(text));
	// Binary strings carry their terminator, which is how GetString finds their end. In text mode
	// nothing is added, so the caller must write a blank between words that are to be read back
	// separately.
	if (IsText())
		PutTextBytes(text, length);
	else
		Put(text, length + 1);
}

// Formats into the buffer and returns the length of the formatted text. That number leaves out
// inserted tabs and does not show whether the put succeeded; the error bits do.
int CUtlBuffer::VaPrintf(const char* fmt, va_list args)
{
	if (!fmt)
		fmt = "";
	char local[512];
	// A lone int is the commonest text number: to_chars writes the digits printf would, without parsing a format.
	if (fmt && fmt[0] == '%' && (fmt[1] == 'd' || fmt[1] == 'u') && fmt[2] == 0)
	{
		// Reading from a copy leaves the caller's args as they were.
		va_list one;
		va_copy(one, args);
		const std::to_chars_result r = fmt[1] == 'd' ? std::to_chars(local, local + sizeof(local), va_arg(one, int))
													: std::to_chars(local, local + sizeof(local), va_arg(one, unsigned));
		va_end(one);
		const int n = int(r.ptr - local);
		if (IsText())
			PutTextBytes(local, n);
		else
			Put(local, n);
		return n;
	}
	// Most other text is short too: format once on the stack, and again on the heap only when it does not fit.
	va_list copy;
	// The first vsnprintf uses up its argument list, so it gets a copy and args stays fresh for a
	// second pass.
	va_copy(copy, args);
	const int n = std::vsnprintf(local, sizeof(local), fmt, copy);
	va_end(copy);
	if (n <= 0)
		return 0;
	std::string heap;
	const char* text = local;
	// vsnprintf returns the length without the terminator, so 511 characters just fit in the local
	// array and 512 need the heap.
	if (std::size_t(n) >= sizeof(local))
	{
		heap.assign(std::size_t(n), '\0');
		// The extra byte is the string's own terminator, which is overwritten with another zero.
		std::vsnprintf(heap.data(), std::size_t(n) + 1, fmt, args);
		text = heap.data();
	}
	if (IsText())
		PutTextBytes(text, n);
	else
		Put(text, n);
	return n;
}

int CUtlBuffer::Printf(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const int n = VaPrintf(fmt, args);
	va_end(args);
	return n;
}

// ---------------------------------------------------------------------------------------------------------------
// Text reading

void CUtlBuffer::EatWhiteSpace()
{
	// In binary data a byte that looks like a blank is ordinary content, so nothing is skipped
	// there.
	if (!IsText() || !IsValid())
		return;
	char c;
	while (PeekByte(*this, 0, c) && IsBlank(c))
		++m_nGet;
}

bool CUtlBuffer::EatCPPComment()
{
	if (!IsText() || !IsValid())
		return false;
	char a, b;
	// Both slashes are checked before anything is consumed, so a single slash stays unread.
	if (!PeekByte(*this, 0, a) || !PeekByte(*this, 1, b) || a != '/' || b != '/')
		return false;
	m_nGet += 2;
	char c;
	while (PeekByte(*this, 0, c))
	{
		// The newline belongs to the comment and is consumed; a comment on the last line may also
		// end with the data.
		++m_nGet;
		if (c == '\n')
			break;
	}
	return true;
}

// Reads up to and including the newline, which is kept in out. Unlike GetString, it leaves what
// does not fit unread: a line longer than maxChars - 1 continues with the next call.
bool CUtlBuffer::GetLine(char* out, int maxChars)
{
	if (!out || maxChars <= 0)
		return false;
	out[0] = 0;
	char c;
	if (!PeekByte(*this, 0, c))
	{
		m_nError |= GET_OVERFLOW;
		return false;
	}
	int n = 0;
	while (n < maxChars - 1 && PeekByte(*this, 0, c))
	{
		out[n++] = c;
		++m_nGet;
		if (c == '\n')
			break;
	}
	out[n] = 0;
	return true;
}

// Copies the text between two delimiters and moves past the closing one. On "<ab>" with "<" and
// ">", the end matches at k = 2, out becomes "ab" and the position advances by 1 + 2 + 1. When no
// token is found the position returns to where it was, including any blanks skipped.
bool CUtlBuffer::ParseToken(const char* startDelim, const char* endDelim, char* out, int maxChars)
{
	if (!startDelim || !endDelim || !out || maxChars <= 0)
		return false;
	out[0] = 0;
	const int saved = m_nGet;
	char c;
	while (PeekByte(*this, 0, c) && IsBlank(c))
		++m_nGet;
	const int startLen = int(std::strlen(startDelim));
	for (int i = 0; i < startLen; ++i)
		if (!PeekByte(*this, i, c) || c != startDelim[i])
		{
			m_nGet = saved;
			return false;
		}
	const int endLen = int(std::strlen(endDelim));
	// Find the end delimiter after the start one.
	for (int k = 0;; ++k)
	{
		// Looks at the last byte the end delimiter would need, so the search stops as soon as too
		// little data is left for a match.
		if (!PeekByte(*this, startLen + k + (endLen > 0 ? endLen - 1 : 0), c))
		{
			m_nGet = saved;
			return false;
		}
		bool match = true;
		for (int i = 0; i < endLen && match; ++i)
			match = PeekByte(*this, startLen + k + i, c) && c == endDelim[i];
		if (!match)
			continue;
		// A token that does not fit together with its terminator is refused, not cut short.
		if (k > maxChars - 1)
		{
			m_nGet = saved;
			return false;
		}
		for (int i = 0; i < k; ++i)
		{
			PeekByte(*this, startLen + i, c);
			out[i] = c;
		}
		out[k] = 0;
		m_nGet += startLen + k + endLen;
		return true;
	}
}

namespace
{
bool IsDigitIn(char c, int base)
{
	// The comparison with base also rejects 8 and 9 in octal.
	if (c >= '0' && c <= '9')
		return c - '0' < base;
	if (base == 16)
		return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
	return false;
}
} // namespace

int CUtlBuffer::Scanf(const char* fmt, ...)
{
	va_list args;
	va_start(args, fmt);
	const int n = VaScanf(fmt, args);
	va_end(args);
	return n;
}

// Scans the bytes in memory directly, without refilling through the get hook, and returns the
// number of stored items. It stops at the first mismatch and keeps what was matched before. At the
// end of the data it returns 0, not EOF.
int CUtlBuffer::VaScanf(const char* fmt, va_list args)
{
	if (!fmt || !IsValid())
		return 0;
	// The readable bytes of this window.
	int available = m_nMaxPut - m_nGet;
	// A windowed buffer may have more data in the stream than in memory, so the smaller amount
	// counts.
	const int inWindow = m_nCapacity - (m_nGet - m_nOffset);
	if (available > inWindow)
		available = inWindow;
	if (available <= 0 || m_nGet < m_nOffset)
		return 0;
	const char* const start = reinterpret_cast<const char*>(At(m_nGet));
	const char* const end = start + available;
	const char* p = start;
	auto skipBlanks = [&]() {
		while (p < end && IsBlank(*p))
			++p;
	};
	// Leading blanks are skipped whatever the format says, so even a first %c gets a non-blank
	// character.
	skipBlanks();
	int items = 0;
	const char* f = fmt;
	while (*f)
	{
		if (IsBlank(*f))
		{
			skipBlanks();
			++f;
			continue;
		}
		if (*f != '%' || f[1] == '%')
		{
			// For "%%" the first sign is stepped over and the second is compared as an ordinary
			// character.
			if (*f == '%')
				++f;
			if (p < end && *p == *f)
			{
				++p;
				++f;
				continue;
			}
			break;
		}
		++f;
		bool suppress = false;
		// A star means the item is consumed but neither stored nor counted, and no argument is
		// taken for it.
		if (*f == '*')
			suppress = true, ++f;
		int width = 0;
		while (*f >= '0' && *f <= '9')
			width = width * 10 + (*f++ - '0');
		enum
		{
			kNone,
			kHH,
			kH,
			kL,
			kLL,
			kZ,
			kBigL
		} size = kNone;
		if (f[0] == 'h' && f[1] == 'h')
			size = kHH, f += 2;
		else if (*f == 'h')
			size = kH, ++f;
		else if (f[0] == 'l' && f[1] == 'l')
			size = kLL, f += 2;
		else if (*f == 'l')
			size = kL, ++f;
		else if (*f == 'z' || *f == 'j')
			size = kZ, ++f;
		else if (*f == 'L')
			size = kBigL, ++f;
		const char conv = *f;
		if (!conv)
			break;
		++f;
		// Handled before the end-of-data test, so a final %n still stores its count. The count
		// starts at the read position on entry, includes the skipped blanks and is not an item.
		if (conv == 'n')
		{
			if (!suppress)
				*va_arg(args, int*) = int(p - start);
			continue;
		}
		// %c takes blanks as they are.
		if (conv != 'c')
			skipBlanks();
		if (p >= end)
			break;
		// "%3d" on "12345" reads 123 and leaves "45" for the next conversion.
		const char* limit = (width > 0 && end - p > width) ? p + width : end;
		bool converted = false;
		switch (conv)
		{
		case 'd':
		case 'i':
		case 'u':
		case 'x':
		case 'X':
		case 'o':
		{
			const char* q = p;
			bool negative = false;
			if (q < limit && (*q == '+' || *q == '-'))
				negative = *q++ == '-';
			int base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
			// The prefix counts only with a hex digit after it. For "0xg" the 0 is therefore read
			// as the number, and "xg" stays.
			const bool hasHexPrefix = limit - q > 2 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') &&
				IsDigitIn(q[2], 16);
			// %i picks the base from the text: "0x1F" gives 31, "017" gives 15 and "17" gives 17.
			if (conv == 'i' && hasHexPrefix)
				base = 16;
			else if (conv == 'i' && q < limit && *q == '0')
				base = 8;
			if (base == 16 && hasHexPrefix)
				q += 2;
			const char* digits = q;
			uint64 magnitude = 0;
			while (q < limit && IsDigitIn(*q, base))
			{
				// Setting bit 0x20 folds upper case into lower case, so both 'F' and 'f' give 15.
				const int d = *q <= '9' ? *q - '0' : (*q | 0x20) - 'a' + 10;
				magnitude = magnitude * uint64(base) + uint64(d); // wraps like strtoull's modulo arithmetic
				++q;
			}
			// A sign without digits is no number. p has not moved yet, so the sign stays unread.
			if (q == digits)
				break;
			p = q;
			converted = true;
			if (suppress)
				break;
			// Unsigned wraparound gives the two's complement pattern: for "-12" the cast to int
			// below yields -12.
			const uint64 value = negative ? 0 - magnitude : magnitude;
			const bool isSigned = conv == 'd' || conv == 'i';
			switch (size)
			{
			case kHH: *va_arg(args, signed char*) = static_cast<signed char>(value); break;
			case kH:
				if (isSigned)
					*va_arg(args, short*) = static_cast<short>(value);
				else
					*va_arg(args, unsigned short*) = static_cast<unsigned short>(value);
				break;
			// These sizes are stored as eight bytes, so the matching argument must point to a
			// 64-bit type, as long and size_t are on 64-bit Linux.
			case kL:
			case kLL:
			case kZ:
				*va_arg(args, unsigned long long*) = value;
				break;
			default:
				if (isSigned)
					*va_arg(args, int*) = static_cast<int>(value);
				else
					*va_arg(args, unsigned*) = static_cast<unsigned>(value);
				break;
			}
			break;
		}
		case 'f':
		case 'e':
		case 'g':
		case 'E':
		case 'G':
		case 'a':
		{
			const char* q = p;
			// As in GetTextNumber, from_chars would reject the leading plus.
			if (q < limit && *q == '+' && q + 1 < limit && q[1] != '-' && q[1] != '+')
				++q;
			double value = 0.0;
			const auto r = std::from_chars(q, limit, value, std::chars_format::general);
			if (r.ptr == q)
				break;
			if (r.ec == std::errc::result_out_of_range)
				value = OutOfRangeScanValue(q, r.ptr);
			p = r.ptr;
			converted = true;
			if (suppress)
				break;
			// The argument's type follows the size letter: none means float, as in scanf, so a
			// double needs "%lf".
			if (size == kL)
				*va_arg(args, double*) = value;
			else if (size == kBigL)
				*va_arg(args, long double*) = value;
			else
				*va_arg(args, float*) = ScanValueToFloat(value);
			break;
		}
		case 's':
		{
			// The caller's array must hold the whole word and a terminator; a width in the format
			// sets the limit.
			const char* q = p;
			while (q < limit && !IsBlank(*q))
				++q;
			if (!suppress)
			{
				char* out = va_arg(args, char*);
				std::memcpy(out, p, std::size_t(q - p));
				out[q - p] = 0;
			}
			p = q;
			converted = true;
			break;
		}
		case 'c':
		{
			// With a width exactly that many characters are needed, and no terminator is added.
			const int count = width > 0 ? width : 1;
			if (end - p < count)
				break;
			if (!suppress)
				std::memcpy(va_arg(args, char*), p, std::size_t(count));
			p += count;
			converted = true;
			break;
		}
		default: break;
		}
		if (!converted)
			break;
		if (!suppress)
			++items;
	}
	// Characters matched before a failure are consumed, along with any blanks skipped ahead of the
	// failing item.
	m_nGet += int(p - start);
	return items;
}

// ---------------------------------------------------------------------------------------------------------------
// Delimited strings

void CUtlBuffer::PutDelimitedChar(CUtlCharConversion* conv, char c)
{
	if (!IsText() || !conv)
	{
		PutChar(c);
		return;
	}
	// With a backslash as escape and a newline mapped to "n", a newline goes out as a backslash
	// and an 'n'. Put is used so that no tabs get into the content.
	if (const char* replacement = conv->GetConversionString(c))
	{
		const char esc = conv->GetEscapeChar();
		Put(&esc, 1);
		Put(replacement, int(std::strlen(replacement)));
	}
	else
		Put(&c, 1);
}

void CUtlBuffer::PutDelimitedString(CUtlCharConversion* conv, const char* text)
{
	if (!text)
		text = "";
	if (!IsText() || !conv)
	{
		PutString(text);
		return;
	}
	// Only the opening delimiter is indented: the content goes in as it is so that it reads back unchanged.
	PutTextBytes(conv->GetDelimiter(), conv->GetDelimiterLength());
	for (const char* p = text; *p; ++p)
		PutDelimitedChar(conv, *p);
	// The closing delimiter skips PutTextBytes as well: after content ending in a raw newline,
	// tabs would otherwise land inside the string.
	Put(conv->GetDelimiter(), conv->GetDelimiterLength());
}

namespace
{
// Decodes one character of a delimited string at offset; returns the bytes it took (0 at the end).
int DecodeDelimitedChar(const CUtlBuffer& buf, const CUtlCharConversion* conv, int offset, char& out)
{
	char c;
	if (!PeekByte(buf, offset, c))
		return 0;
	const char esc = conv->GetEscapeChar();
	if (esc && c == esc)
	{
		char tail[16];
		int n = 0;
		// The tail array limits how many characters after the escape can take part in a
		// conversion.
		const int want = conv->MaxConversionLength() < 16 ? conv->MaxConversionLength() : 16;
		while (n < want && PeekByte(buf, offset + 1 + n, tail[n]))
			++n;
		int length = 0;
		const char actual = conv->FindConversion(tail, n, &length);
		// An escape character that starts no known conversion falls through and is returned as
		// itself, taking one byte.
		if (length > 0)
		{
			out = actual;
			return 1 + length;
		}
	}
	out = c;
	return 1;
}

bool AtDelimiter(const CUtlBuffer& buf, const CUtlCharConversion* conv, int offset)
{
	const char* d = conv->GetDelimiter();
	const int n = conv->GetDelimiterLength();
	// An empty delimiter would match everywhere, so it is treated as never present.
	if (n == 0)
		return false;
	char c;
	for (int i = 0; i < n; ++i)
		if (!PeekByte(buf, offset + i, c) || c != d[i])
			return false;
	return true;
}

int SkipBlanksAt(const CUtlBuffer& buf, int offset)
{
	char c;
	while (PeekByte(buf, offset, c) && IsBlank(c))
		++offset;
	return offset;
}
} // namespace

// Returns the room needed for the delimited string ahead, terminator included, without moving the
// read position. A result of 0 means there is no such string. With actualSize the decoded
// characters count, otherwise the bytes they occupy: a two-byte escape adds 1 or 2.
int CUtlBuffer::PeekDelimitedStringLength(CUtlCharConversion* conv, bool actualSize) const
{
	if (!IsValid())
		return 0;
	if (!IsText() || !conv)
	{
		char c;
		if (!PeekByte(*this, 0, c))
			return 0;
		int n = 0;
		while (PeekByte(*this, n, c) && c != 0)
			++n;
		return n + 1;
	}
	int offset = SkipBlanksAt(*this, 0);
	if (!AtDelimiter(*this, conv, offset))
		return 0;
	offset += conv->GetDelimiterLength();
	int length = 0;
	for (;;)
	{
		// The delimiter is tested before decoding. An escaped delimiter character does not end the
		// string, because its escape is met first and both are taken together.
		if (AtDelimiter(*this, conv, offset))
			break;
		char c;
		const int used = DecodeDelimitedChar(*this, conv, offset, c);
		if (used == 0)
			break;
		offset += used;
		length += actualSize ? 1 : used;
	}
	return length + 1;
}

void CUtlBuffer::GetDelimitedString(CUtlCharConversion* conv, char* out, int maxChars)
{
	if (!IsText() || !conv)
	{
		GetString(out, maxChars);
		return;
	}
	if (!out || maxChars <= 0)
		return;
	out[0] = 0;
	const int offset = SkipBlanksAt(*this, 0);
	// Without an opening delimiter the result is empty, and the position stays put, blanks
	// included.
	if (!AtDelimiter(*this, conv, offset))
		return;
	m_nGet += offset + conv->GetDelimiterLength();
	int n = 0;
	for (;;)
	{
		if (AtDelimiter(*this, conv, 0))
		{
			m_nGet += conv->GetDelimiterLength();
			break;
		}
		char c;
		const int used = DecodeDelimitedChar(*this, conv, 0, c);
		if (used == 0)
		{
			m_nError |= GET_OVERFLOW; // no closing delimiter
			break;
		}
		m_nGet += used;
		// Characters that do not fit are still decoded and consumed, so the position ends behind
		// the closing delimiter.
		if (n < maxChars - 1)
			out[n++] = c;
	}
	out[n] = 0;
}

// Decodes a single character, escape included, and does not look for delimiters; recognising the
// closing one is left to the caller.
char CUtlBuffer::GetDelimitedChar(CUtlCharConversion* conv)
{
	if (!IsText() || !conv)
		return GetChar();
	char c = 0;
	const int used = DecodeDelimitedChar(*this, conv, 0, c);
	if (used == 0)
	{
		m_nError |= GET_OVERFLOW;
		return 0;
	}
	m_nGet += used;
	return c;
}

// Appends the unread text in memory to out, with line ends in the form that out's flags ask for.
// The read position does not move, and the result tells whether out is still valid.
bool CUtlBuffer::ConvertCRLF(CUtlBuffer& out)
{
	if (&out == this || !IsText() || !out.IsText())
		return false;
	const bool fromCRLF = ContainsCRLF();
	const bool toCRLF = out.ContainsCRLF();
	int n = m_nMaxPut - m_nGet;
	const int inWindow = m_nCapacity - (m_nGet - m_nOffset);
	if (n > inWindow)
		n = inWindow;
	if (n <= 0)
		return out.IsValid();
	const char* p = reinterpret_cast<const char*>(At(m_nGet));
	if (fromCRLF == toCRLF)
	{
		out.Put(p, n);
		return out.IsValid();
	}
	int start = 0;
	for (int i = 0; i < n; ++i)
	{
		// For "a\nb" this puts "a", then "\r\n", and the last Put adds "b". A '\n' that already
		// follows a '\r' is left alone, so it does not gain a second one.
		if (toCRLF && p[i] == '\n' && (i == 0 || p[i - 1] != '\r'))
		{
			out.Put(p + start, i - start);
			out.Put("\r\n", 2);
			start = i + 1;
		}
		else if (!toCRLF && p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')
		{
			// Only a '\r' directly before a '\n' is dropped; a lone '\r' is copied like any other
			// character.
			out.Put(p + start, i - start);
			start = i + 1; // the '\n' goes out with the next run
		}
	}
	out.Put(p + start, n - start);
	return out.IsValid();
}
