// The paths of the importer's own file list. A scan makes a hundred thousand of them: each folder's paths are written
// back to back into blocks the run keeps, and an entry of the list points into its block, where a string of its own
// each would be an allocation and a free per path. An entry that a step makes or changes later holds its own text.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

// The blocks the scan's entries point into: they outlive every list that holds those entries.
using ListedPathBlocks_t = std::vector<std::unique_ptr<char[]>>;

class CListedPath
{
public:
	CListedPath() = default;
	explicit CListedPath(const char* text) { Set(text); }
	explicit CListedPath(const CUtlString& text) { Set(text.Get(), text.Length()); }
	CListedPath(const CListedPath& other) { *this = other; }
	CListedPath(CListedPath&& other) noexcept = default;
	CListedPath& operator=(const CListedPath& other)
	{
		if (this != &other)
		{
			if (other.m_pOwn)
				Set(other.m_pText);
			else
				SetInBlock(other.m_pText);
		}
		return *this;
	}
	// A move is two pointers' (the lists are compacted and permuted by the hundred thousand).
	CListedPath& operator=(CListedPath&& other) noexcept = default;

	// text: terminated, in a block that outlives the entry.
	static CListedPath InBlock(const char* text)
	{
		CListedPath path;
		path.m_pText = text;
		return path;
	}

	const char* Get() const { return m_pText ? m_pText : ""; }
	void Set(const char* text) { Set(text, int(strlen(text))); }
	void Set(const char* text, int length)
	{
		std::unique_ptr<char[]> own(new char[size_t(length) + 1]);
		memcpy(own.get(), text, size_t(length));
		own[size_t(length)] = '\0';
		m_pOwn = std::move(own);
		m_pText = m_pOwn.get();
	}
	void SetInBlock(const char* text)
	{
		m_pOwn.reset();
		m_pText = text;
	}
	void Purge()
	{
		m_pOwn.reset();
		m_pText = nullptr;
	}
	CUtlString TakeString()
	{
		CUtlString text(Get());
		Purge();
		return text;
	}

private:
	const char* m_pText = nullptr; // in its block, or m_pOwn's
	std::unique_ptr<char[]> m_pOwn;
};

// The list's texts as strings of their own, in order (the entries are emptied), for code that takes those.
inline void MoveListedPathsToStrings(CUtlVector<CListedPath>& from, CUtlVector<CUtlString>& to)
{
	to.Purge();
	to.EnsureCapacity(from.Count());
	for (int i = 0; i < from.Count(); ++i)
		to.AddToTail(from[i].TakeString());
	from.Purge();
}

// The strings back into entries that own copies of them, in order (to is replaced; from is emptied).
inline void MoveStringsToListedPaths(CUtlVector<CUtlString>& from, CUtlVector<CListedPath>& to)
{
	to.Purge();
	to.EnsureCapacity(from.Count());
	for (int i = 0; i < from.Count(); ++i)
		to.AddToTail(CListedPath(from[i]));
	from.Purge();
}
