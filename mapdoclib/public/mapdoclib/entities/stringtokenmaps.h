// Compact maps from string tokens to render attribute values (integers and texts) of a scene object: a few inline
// entries, then a chain of overflow nodes. Key 0 marks a free entry, so token 0 cannot be stored; entries are never
// removed.
#pragma once

#include <plinth0/platform.h>
#include <plinth0/utlstring.h>
#include <plinth0/utlstringtoken.h>

class CStringTokenIntMap
{
public:
	static constexpr int kEntries = 12;

	CStringTokenIntMap() = default;
	~CStringTokenIntMap();
	CStringTokenIntMap(const CStringTokenIntMap&) = delete;
	CStringTokenIntMap& operator=(const CStringTokenIntMap&) = delete;

	// Stores the value for the token, replacing an existing value; false for token 0.
	bool Set(CUtlStringToken token, int32 value);
	// The stored value, or null.
	const int32* Find(CUtlStringToken token) const;
	// The number of overflow nodes.
	int GetOverflowNodeCount() const;
	// Whether the token sits in the inline part.
	bool IsInline(CUtlStringToken token) const;

private:
	struct Node_t
	{
		Node_t* m_pNext = nullptr;
		uint32 m_Keys[kEntries] = {};
		int32 m_Values[kEntries] = {};
	};

	uint32 m_Keys[kEntries] = {};
	int32 m_Values[kEntries] = {};
	Node_t* m_pChain = nullptr;
};

class CStringTokenStringMap
{
public:
	// One group of four keys of which the first two are used.
	static constexpr int kEntries = 2;

	CStringTokenStringMap() = default;
	~CStringTokenStringMap();
	CStringTokenStringMap(const CStringTokenStringMap&) = delete;
	CStringTokenStringMap& operator=(const CStringTokenStringMap&) = delete;

	// Stores a copy of the text for the token, replacing an existing text, and empties the given text; false for
	// token 0 (the text is then left as it is).
	bool Set(CUtlStringToken token, CUtlString& text);
	const CUtlString* Find(CUtlStringToken token) const;
	int GetOverflowNodeCount() const;
	bool IsInline(CUtlStringToken token) const;

private:
	struct Node_t
	{
		Node_t* m_pNext = nullptr;
		uint32 m_Keys[4] = {};
		CUtlString m_Values[kEntries];
	};

	uint32 m_Keys[4] = {};
	CUtlString m_Values[kEntries];
	Node_t* m_pChain = nullptr;
};
