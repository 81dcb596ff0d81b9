// A growable byte buffer with a get and a put position, in binary or text mode.
#pragma once

#include <cstdarg>
#include <plinth0/platform.h>
#include <plinth0/utlcharconversion.h>

class PLINTH0_API CUtlBuffer
{
public:
	enum SeekType_t
	{
		SEEK_HEAD = 0,
		SEEK_CURRENT,
		SEEK_TAIL,
	};

	enum BufferFlags_t
	{
		TEXT_BUFFER = 0x1,
		EXTERNAL_GROWABLE = 0x2, // over external memory that may be left for the heap when it must grow
		CONTAINS_CRLF = 0x4,
		READ_ONLY = 0x8,
		AUTO_TABS_DISABLED = 0x10,
	};

	enum ErrorFlags_t
	{
		GET_OVERFLOW = 0x1,
		PUT_OVERFLOW = 0x2,
		FILE_OPEN_ERROR = 0x4,
		FILE_WRITE_ERROR = 0x8,
	};

	// Called with the number of bytes needed from the current position; true when they are now there.
	using UtlBufferOverflowFunc_t = bool (CUtlBuffer::*)(int size);

	CUtlBuffer(int growSize = 0, int initSize = 0, int flags = 0);
	// Over external memory of size bytes. A READ_ONLY buffer holds those bytes for reading; any other starts empty
	// and writes into the memory (moving to the heap when it must grow and EXTERNAL_GROWABLE is set).
	CUtlBuffer(const void* buffer, int size, int flags = 0);
	CUtlBuffer(const CUtlBuffer&) = delete;
	CUtlBuffer& operator=(const CUtlBuffer&) = delete;
	CUtlBuffer(CUtlBuffer&& other) noexcept;
	CUtlBuffer& operator=(CUtlBuffer&& other) noexcept;
	virtual ~CUtlBuffer();

	// Mode.
	void SetBufferType(bool text, bool containsCRLF);
	int GetFlags() const { return m_nFlags; }
	bool IsText() const { return (m_nFlags & TEXT_BUFFER) != 0; }
	bool ContainsCRLF() const { return IsText() && (m_nFlags & CONTAINS_CRLF) != 0; }
	bool IsReadOnly() const { return (m_nFlags & READ_ONLY) != 0; }
	bool IsExternallyAllocated() const { return m_bExternal; }
	// Swaps every multi-byte number on get and put (raw Get/Put blocks are never swapped).
	void ActivateByteSwapping(bool activate) { m_bByteSwap = activate; }
	void SetBigEndian(bool bigEndian) { m_bByteSwap = bigEndian; }
	bool IsBigEndian() const { return m_bByteSwap; }

	// Errors: sticky until Clear/Purge.
	bool IsValid() const { return m_nError == 0; }
	int GetError() const { return m_nError; }
	void SetError(int errorFlags) { m_nError |= errorFlags; }
	void ClearError(int errorFlags) { m_nError &= ~errorFlags; }

	// Memory.
	void* Base() { return m_pMemory; }
	const void* Base() const { return m_pMemory; }
	const char* String() const; // text view; "" when empty (zero-terminated for owned memory)
	int Size() const { return m_nCapacity; }
	void EnsureCapacity(int size);
	void Purge();
	void Clear();
	void CopyBuffer(const CUtlBuffer& other);
	void CopyBuffer(const void* data, int size);
	void Swap(CUtlBuffer& other);
	// Hands the memory over to the caller (freed with g_pMemAlloc->Free); the buffer is empty afterwards.
	void* DetachMemory();

	// Positions (absolute, so that windows over larger streams keep their numbers).
	int TellGet() const { return m_nGet; }
	int TellPut() const { return m_nPut; }
	int TellMaxPut() const { return m_nMaxPut; }
	int GetBytesRemaining() const { return m_nMaxPut - m_nGet; }
	void SeekGet(SeekType_t type, int offset);
	void SeekPut(SeekType_t type, int offset);
	// Pointer to size readable bytes at the get position (plus offset), or null; sets no error.
	const void* PeekGet(int size = 0) const { return PeekGet(0, size); }
	const void* PeekGet(int offset, int size) const;
	void* PeekPut(int size = 0);

	// Overflow hooks.
	void SetOverflowFuncs(UtlBufferOverflowFunc_t getFunc, UtlBufferOverflowFunc_t putFunc);
	bool IsGetOverflowDefault() const;
	bool IsPutOverflowDefault() const;

	// Binary getters (text mode parses the number's text).
	char GetChar();
	uint8 GetUnsignedChar();
	bool GetShort(int16& out);
	bool GetUnsignedShort(uint16& out);
	int32 GetInt();
	uint32 GetUnsignedInt();
	int64 GetInt64();
	uint64 GetUint64();
	float GetFloat();
	double GetDouble();
	int32 PeekInt(int offset = 0) const; // (ours) no position change, 0 when not there
	// Raw bytes, never swapped; on overflow out is left unchanged and false is returned.
	bool Get(void* out, int size);
	// Binary: up to the zero byte, cut to maxChars - 1 and terminated. Text: the next blank-delimited word.
	void GetString(char* out, int maxChars);
	// Skips up to and including the first zero byte, or to the end.
	void EatNullTerminatedString();

	// Putters.
	void PutChar(char c);
	void PutUnsignedChar(uint8 c);
	void PutShort(int16 value);
	void PutUnsignedShort(uint16 value);
	void PutInt(int32 value);
	void PutUnsignedInt(uint32 value);
	void PutInt64(int64 value);
	void PutUint64(uint64 value);
	void PutFloat(float value);
	void PutDouble(double value);
	void Put(const void* data, int size);
	// Binary: the text and its terminator. Text: the text alone.
	void PutString(const char* text);
	int Printf(const char* fmt, ...) PLINTH0_PRINTF(2, 3);
	int VaPrintf(const char* fmt, va_list args) PLINTH0_PRINTF(2, 0);

	// Text mode.
	void PushTab() { ++m_nTab; }
	void PopTab()
	{
		if (m_nTab > 0)
			--m_nTab;
	}
	void EatWhiteSpace();
	// Skips a "//" comment through the end of its line; false when there is none here.
	bool EatCPPComment();
	// The next line with its '\n' (fgets-like), cut to maxChars - 1; false at the end.
	bool GetLine(char* out, int maxChars);
	// Skips leading blanks; conversions %d %i %u %x %o %f %e %g %s %c %n with hh/h/l/ll/z sizes and widths.
	// Returns the number of items converted; the get position moves past what was read.
	int Scanf(const char* fmt, ...);
	int VaScanf(const char* fmt, va_list args);
	// After optional blanks, startDelim, then the text up to endDelim into out; the position moves past endDelim.
	// False (position unchanged) when a delimiter is missing or the text does not fit in maxChars - 1.
	bool ParseToken(const char* startDelim, const char* endDelim, char* out, int maxChars);

	// Delimited strings (plain zero-terminated texts in a binary buffer).
	void PutDelimitedString(CUtlCharConversion* conv, const char* text);
	void GetDelimitedString(CUtlCharConversion* conv, char* out, int maxChars);
	// Characters of the next delimited string including the terminator; 0 when there is none.
	int PeekDelimitedStringLength(CUtlCharConversion* conv, bool actualSize = true) const;
	void PutDelimitedChar(CUtlCharConversion* conv, char c);
	char GetDelimitedChar(CUtlCharConversion* conv);

	// (ours) copies the readable text into out converting "\n" <-> "\r\n" as out's CONTAINS_CRLF asks.
	bool ConvertCRLF(CUtlBuffer& out);

protected:
	// Default hooks.
	bool GetOverflow(int size);
	bool PutOverflow(int size);

	// True when size bytes can be read at the get position (the get hook may bring them); sets GET_OVERFLOW.
	bool CheckGet(int size);
	// True when size bytes can be written at the put position; sets PUT_OVERFLOW.
	bool CheckPut(int size);
	void AddNullTermination();
	bool GrowTo(int capacity);
	// Pointer to the byte at absolute position pos.
	unsigned char* At(int pos) { return m_pMemory + (pos - m_nOffset); }
	const unsigned char* At(int pos) const { return m_pMemory + (pos - m_nOffset); }

	// Text-mode writing with automatic tabs.
	void PutTextBytes(const char* text, int length);
	bool WasLastCharacterNewline() const;
	template <typename T>
	T GetTextNumber(bool isFloat);
	template <typename T>
	void PutBinary(T value);
	template <typename T>
	bool GetBinary(T& out);

	unsigned char* m_pMemory = nullptr;
	int m_nCapacity = 0;
	int m_nGrowSize = 0;
	int m_nGet = 0;
	int m_nPut = 0;
	int m_nMaxPut = 0;
	int m_nOffset = 0; // absolute position of m_pMemory[0]
	int m_nTab = 0;
	int m_nFlags = 0;
	unsigned char m_nError = 0;
	bool m_bExternal = false;
	bool m_bByteSwap = false;
	UtlBufferOverflowFunc_t m_GetOverflowFunc;
	UtlBufferOverflowFunc_t m_PutOverflowFunc;
};
