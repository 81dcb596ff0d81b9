// An owned text on the platform heap. A null string (no storage) and an empty one are different values.
#pragma once

#include <cstdarg>
#include <plinth0/platform.h>

class PLINTH0_API CUtlString
{
public:
	CUtlString() = default;
	CUtlString(const char* text) { Set(text); }
	CUtlString(const char* text, int length) { Set(text, length); }
	CUtlString(const CUtlString& other) { Set(other.m_pString); }
	CUtlString(CUtlString&& other) noexcept : m_pString(other.m_pString) { other.m_pString = nullptr; }
	~CUtlString() { Purge(); }

	CUtlString& operator=(const CUtlString& other);
	CUtlString& operator=(CUtlString&& other) noexcept;
	CUtlString& operator=(const char* text)
	{
		Set(text);
		return *this;
	}
	CUtlString& operator+=(const char* text)
	{
		Append(text);
		return *this;
	}
	CUtlString& operator+=(const CUtlString& other)
	{
		Append(other.m_pString);
		return *this;
	}
	CUtlString& operator+=(char c)
	{
		Append(&c, 1);
		return *this;
	}

	// Null stores null; anything else a copy.
	void Set(const char* text);
	// Copies length bytes (text may hold no terminator there).
	void Set(const char* text, int length);
	void Append(const char* text);
	void Append(const char* text, int length);
	// printf forms in the C locale; the previous text is replaced.
	int Format(const char* fmt, ...) PLINTH0_PRINTF(2, 3);
	int FormatV(const char* fmt, va_list args) PLINTH0_PRINTF(2, 0);

	// Never null: "" for a null string.
	const char* Get() const { return m_pString ? m_pString : ""; }
	const char* String() const { return Get(); }
	operator const char*() const { return Get(); }
	// Writable text; null for a null string.
	char* GetForModify() { return m_pString; }
	char* Access() { return m_pString; }
	int Length() const;
	bool IsEmpty() const { return !m_pString || !m_pString[0]; }
	bool IsNull() const { return m_pString == nullptr; } // (ours)
	// Resizes to length characters (new ones are blanks), keeping the text before.
	void SetLength(int length);

	// Frees the text; the string is null afterwards.
	void Purge();
	// Frees the storage when one is held; safe on an empty string.
	void FreeMemoryBlock() { Purge(); }

	void ToLower();
	void ToUpper();

	bool operator==(const CUtlString& other) const;
	bool operator==(const char* text) const;
	bool operator!=(const CUtlString& other) const { return !(*this == other); }
	bool operator!=(const char* text) const { return !(*this == text); }
	bool operator<(const CUtlString& other) const;
	// ASCII case-blind equality; null compares as "".
	bool IsEqual_FastCaseInsensitive(const char* text) const;
	bool IsEqual_FastCaseInsensitive(const CUtlString& other) const { return IsEqual_FastCaseInsensitive(other.Get()); }

	// Characters [start, end); negative values count from the end; both clamped to the text.
	CUtlString Slice(int start = 0, int end = 0x7FFFFFFF) const;
	CUtlString Left(int count) const { return Slice(0, count); }
	CUtlString Right(int count) const { return Slice(-count); }

	// Path forms ('\' and '/' both separate).
	CUtlString GetBaseFilename() const;  // last component without its extension
	CUtlString StripExtension() const;	  // the text without the extension of its last component
	CUtlString StripFilename() const;	  // the folder part without its trailing separator
	CUtlString UnqualifiedFilename() const; // last component
	CUtlString GetExtension() const;	  // extension of the last component, without its dot
	void FixSlashes(char sep = '/');
	// a + exactly one separator + b.
	static CUtlString PathJoin(const char* a, const char* b, char sep = '/');

private:
	char* m_pString = nullptr;
};

inline CUtlString operator+(const CUtlString& a, const char* b)
{
	CUtlString r(a);
	r.Append(b);
	return r;
}
