// The paths of the importer's own file list. A scan makes a hundred thousand of them: each folder's paths are written
// back to back into blocks the run keeps, and an entry of the list points into its block, where a string of its own
// each would be an allocation and a free per path. An entry that a step makes or changes later holds its own text.
#pragma once

#include <plinth0/utlstring.h>
#include <plinth0/utlvector.h>

#include <memory>
#include <utility>
#include <vector>

// The blocks the scan's entries point into: they outlive every list that holds those entries.
using ListedPathBlocks_t = std::vector<std::unique_ptr<char[]>>;

class CListedPath
{
public:
	CListedPath() = default;
	explicit CListedPath(const char* text) : m_Own(text) {}
	explicit CListedPath(CUtlString&& text) : m_Own(std::move(text)) {}
	// text: terminated, in a block that outlives the entry.
	static CListedPath InBlock(const char* text)
	{
		CListedPath path;
		path.m_pInBlock = text;
		return path;
	}

	const char* Get() const { return m_pInBlock ? m_pInBlock : m_Own.Get(); }
	void Set(const char* text)
	{
		m_pInBlock = nullptr;
		m_Own.Set(text);
	}
	void Set(const char* text, int length)
	{
		m_pInBlock = nullptr;
		m_Own.Set(text, length);
	}
	void SetInBlock(const char* text)
	{
		m_pInBlock = text;
		m_Own.Purge();
	}
	void Purge()
	{
		m_pInBlock = nullptr;
		m_Own.Purge();
	}
	// The text as a string of its own (moved out when the entry owns it).
	CUtlString TakeString()
	{
		if (!m_pInBlock)
			return std::move(m_Own);
		CUtlString text(m_pInBlock);
		m_pInBlock = nullptr;
		return text;
	}

private:
	const char* m_pInBlock = nullptr;
	CUtlString m_Own;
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

// The strings back into entries that own them, in order (to is replaced).
inline void MoveStringsToListedPaths(CUtlVector<CUtlString>& from, CUtlVector<CListedPath>& to)
{
	to.Purge();
	to.EnsureCapacity(from.Count());
	for (int i = 0; i < from.Count(); ++i)
		to.AddToTail(CListedPath(std::move(from[i])));
	from.Purge();
}
