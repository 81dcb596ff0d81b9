// The text reader's state (not installed).
#pragma once

#include <keyvalues3/kv3file.h>

#include <plinth0/utlvector.h>

#include <cstddef>

class CKV3TextReader
{
public:
	CKV3TextReader(const char* text, size_t length, const char* fileName);
	~CKV3TextReader();
	CKV3TextReader(const CKV3TextReader&) = delete;
	CKV3TextReader& operator=(const CKV3TextReader&) = delete;

	bool ReadHeader(KV3FileInfo_t* info);
	bool ReadBody(KeyValues3* value);
	void FormatError(CUtlString* error) const;

private:
	bool Fail(const char* position, const char* fmt, ...) PLINTH0_PRINTF(3, 4);
	// Blanks (indentation, " = ") are skipped inline; only a '/' that may open a comment takes the call.
	bool SkipSpace()
	{
		const char* p = m_pCur;
		while (p < m_pEnd && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
			++p;
		m_pCur = p;
		if (p < m_pEnd && *p == '/')
			return SkipSpaceSlow();
		return true;
	}
	bool SkipSpaceSlow();
	bool ReadValue(KeyValues3* value, KV3SubType_t prefix, int depth);
	bool ReadTable(KeyValues3* value, int depth);
	bool ReadArray(KeyValues3* value, int depth);
	bool ReadString(const char** text, size_t* length);
	bool ReadNumber(KeyValues3* value, KV3SubType_t prefix);
	bool ReadWord(KeyValues3* value, KV3SubType_t prefix, int depth);
	bool ReadBlob(KeyValues3* value);
	char* Scratch(size_t bytes);
	// Token, symbol and stored text of a member name; each distinct name is hashed and interned once per read.
	KV3MemberName_t InternMemberName(CKeyValues3Context* context, const char* name, size_t length);
	void GrowNameCache();
	KeyValues3* NewElement(CKeyValues3Context* context);
	static void FreeElement(KeyValues3* element);

	struct NameEntry_t
	{
		const char* m_pszText; // interned in the context; null: empty bucket
		uint32 m_nLength;
		uint32 m_nHash;
		uint32 m_nToken;
		int32 m_nSymbol;
	};

	const char* m_pStart;
	const char* m_pCur;
	const char* m_pEnd;
	const char* m_pszFile;
	char* m_pScratch = nullptr;
	size_t m_nScratch = 0;
	bool m_bFailed = false;
	const char* m_pErrorPos = nullptr;
	char m_szReason[192] = {};
	// Elements of the arrays being read, innermost last; an array record is made once its count is known.
	CUtlVector<KeyValues3*> m_Elements;
	// Most files use a few dozen distinct names: the first buckets live in the reader itself, so a read after a
	// large free does not start with a heap request that makes the allocator sort its free lists.
	static constexpr uint32 INLINE_NAME_BUCKETS = 64;
	NameEntry_t m_InlineNames[INLINE_NAME_BUCKETS] = {};
	NameEntry_t* m_pNames = m_InlineNames;
	uint32 m_nNameBuckets = INLINE_NAME_BUCKETS;
	uint32 m_nNames = 0;
};

bool KV3ReadTextInto(KeyValues3* out, CUtlString* error, const char* text, size_t length, const char* fileName,
	bool withHeader, KV3FileInfo_t* info);
