// A text with inline storage chosen by the declaring code, moving to the heap when it grows past it.
#pragma once

#include <cstdarg>
#include <plinth0/platform.h>

class PLINTH0_API CBufferString
{
public:
	// No inline storage: the first text goes to the heap. CBufferStringN<N> gives N inline bytes.
	CBufferString() = default;
	CBufferString(const char* text) { Set(text); }
	CBufferString(const CBufferString& other) { Set(other.Get()); }
	CBufferString(CBufferString&& other) noexcept { MoveFrom(other); }
	~CBufferString() { Purge(); }
	CBufferString& operator=(const CBufferString& other)
	{
		if (this != &other)
			Set(other.Get());
		return *this;
	}
	CBufferString& operator=(CBufferString&& other) noexcept
	{
		if (this != &other)
			MoveFrom(other);
		return *this;
	}
	CBufferString& operator=(const char* text)
	{
		Set(text);
		return *this;
	}

	// Always zero-terminated.
	const char* Get() const { return m_pData ? m_pData : ""; }
	const char* String() const { return Get(); }
	operator const char*() const { return Get(); }
	int Length() const { return m_nLength; }
	bool IsEmpty() const { return m_nLength == 0; }
	// Writable text of Length() characters (grows to at least minCapacity - 1 characters first).
	char* GetForModify(int minCapacity = 0);
	// Bytes usable without reallocating, terminator included.
	int Capacity() const { return m_nCapacity; }
	bool IsOnHeap() const { return m_bHeap; }
	bool IsStackAllocated() const { return !m_bHeap; }

	const char* Set(const char* text);
	const char* Set(const char* text, int length);
	const char* Append(const char* text);
	const char* Append(const char* text, int length);
	const char* AppendChar(char c) { return Append(&c, 1); }
	const char* AppendFormat(const char* fmt, ...) PLINTH0_PRINTF(2, 3);
	const char* AppendFormatV(const char* fmt, va_list args) PLINTH0_PRINTF(2, 0);
	// Replaces the text by the formatted one and returns it.
	const char* InitAndFormat(const char* fmt, ...) PLINTH0_PRINTF(2, 3);
	const char* Format(const char* fmt, ...) PLINTH0_PRINTF(2, 3);
	// Grows with blanks or cuts (ours).
	void SetLength(int length);
	void Truncate(int length)
	{
		if (length >= 0 && length < m_nLength)
			SetLength(length);
	}
	void Clear() { SetLength(0); }
	// Frees heap storage; the text is empty afterwards.
	void Purge();

	void ToLowerFast();
	void ToUpperFast();
	// Every occurrence, left to right, without rescanning replaced text; returns the number replaced.
	int Replace(const char* find, const char* with, bool caseBlind = false);
	// Removes trailing characters that are in chars.
	void TrimTail(const char* chars = "\t\r\n ");
	void TrimHead(const char* chars = "\t\r\n ");

	// Path operations ('\' and '/' both separate on input; output uses sep).
	void FixSlashes(char sep = '/');
	// FixSlashes, doubled separators collapsed, dot segments removed; letter case kept.
	void FixupPathName(char sep = '/');
	// Removes "./", resolves "x/../"; false (text unchanged) when ".." would climb above the start.
	bool RemoveDotSlashes(char sep = '/');
	// Drops the last component (a trailing separator first).
	void ShortenPath();
	// Keeps the folder with its trailing separator.
	void ExtractFilePath();
	// Appends component with exactly one separator.
	void ExtendPath(const char* component, char sep = '/');
	// folder + one separator + file.
	void ComposeFileName(const char* folder, const char* file, char sep = '/');
	// ext with or without its dot; replaces the extension of the last component or adds one.
	void SetExtension(const char* ext);
	// Moves the first component into first (when given); false when there is no separator.
	bool RemoveFirstDir(CBufferString* first);
	// full below base (case- and separator-blind) made relative; false (text empty) otherwise.
	bool MakeRelativePath(const char* full, const char* base);
	// base joined with relative (or relative alone when absolute), dot segments removed.
	void MakeAbsolutePath(const char* relative, const char* base, char sep = '/');

protected:
	CBufferString(char* inlineStorage, int inlineCapacity)
		: m_pData(inlineStorage), m_nCapacity(inlineCapacity), m_pInline(inlineStorage), m_nInlineCapacity(inlineCapacity)
	{
		inlineStorage[0] = 0;
	}

private:
	// Makes room for length characters plus the terminator, keeping the text; growing: the text is being extended,
	// so heap storage grows geometrically rather than to the exact size.
	bool Reserve(int length, bool growing = false);
	void MoveFrom(CBufferString& other);

	char* m_pData = nullptr;
	int m_nLength = 0;
	int m_nCapacity = 0;
	bool m_bHeap = false;
	char* m_pInline = nullptr;
	int m_nInlineCapacity = 0;
};

// N bytes of inline storage (terminator included).
template <int N>
class CBufferStringN : public CBufferString
{
	static_assert(N >= 8, "inline storage too small");

public:
	CBufferStringN() : CBufferString(m_Storage, N) {}
	CBufferStringN(const char* text) : CBufferString(m_Storage, N) { Set(text); }
	CBufferStringN(const CBufferString& other) : CBufferString(m_Storage, N) { Set(other.Get()); }
	CBufferStringN(const CBufferStringN& other) : CBufferString(m_Storage, N) { Set(other.Get()); }
	CBufferStringN& operator=(const CBufferString& other)
	{
		if (this != &other)
			Set(other.Get());
		return *this;
	}
	CBufferStringN& operator=(const CBufferStringN& other)
	{
		if (this != &other)
			Set(other.Get());
		return *this;
	}
	CBufferStringN& operator=(const char* text)
	{
		Set(text);
		return *this;
	}

private:
	char m_Storage[N];
};

template <int N>
using CBufferStringGrowable = CBufferStringN<N>;
