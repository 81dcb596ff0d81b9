// Where each variable name of a class stands in its list, which input or output bears a name and which tags a class
// has, for adding, replacing and finding many of them in one class in linear time.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

#include <plinth0/strtools_text.h>
#include <plinth0/utlvector.h>

class CGameDataClass;
class CGameDataVariable;

// Game-data names compare ignoring ASCII case.
inline std::string FoldGameDataName(const char* name)
{
	std::string folded(name ? name : "");
	for (char& c : folded)
		c = Z_ToLowerAscii(c);
	return folded;
}

// Tied to one class while its variables change only through the functions below (or are replaced in place by a
// variable of the same name). A removal empties the variable's slot instead of shifting the list, so the positions
// of the others hold and many removals stay linear; the slots are closed up by Compact, at the latest when this
// goes away. While slots are empty the class's list must be read only through this.
class CGameDataVariableNames
{
public:
	explicit CGameDataVariableNames(CGameDataClass& gameDataClass);
	~CGameDataVariableNames() { Compact(); }
	CGameDataVariableNames(const CGameDataVariableNames&) = delete;
	CGameDataVariableNames& operator=(const CGameDataVariableNames&) = delete;

	// The position of the first variable of that name (ignoring case), or -1.
	int Find(const char* name);
	void NoteAppended();
	// Takes the variable at a position found by Find out of the class.
	void RemoveAt(int index);
	// Closes up the slots of removed variables, keeping the order of the others.
	void Compact();

private:
	void Rebuild();
	CGameDataClass& m_Class;
	std::unordered_map<std::string, int> m_Positions;
	int m_nEmptySlots = 0;
	bool m_bStale = true;
};

// CGameDataClass::AddVariable with the positions kept.
bool AddVariableNoted(CGameDataClass& gameDataClass, CGameDataVariable* variable, CGameDataVariableNames& names);

// The first input or output of each name in a list that only grows or has declarations copied into its entries.
template <class Declaration>
class CGameDataDeclarationNames
{
public:
	explicit CGameDataDeclarationNames(const CUtlVector<Declaration*>& list)
	{
		for (Declaration* declaration : list)
			Note(declaration);
	}
	Declaration* Find(const char* name) const
	{
		const auto found = m_ByName.find(FoldGameDataName(name));
		return found == m_ByName.end() ? nullptr : found->second;
	}
	void Note(Declaration* declaration) { m_ByName.emplace(FoldGameDataName(declaration->GetName()), declaration); }

private:
	std::unordered_map<std::string, Declaration*> m_ByName;
};

// The tags of a class (ignoring case) while many are appended to it, each append one lookup instead of a pass over
// the list. While this lives the list must grow only through Add.
class CGameDataTagNames
{
public:
	explicit CGameDataTagNames(CUtlVector<CUtlString>& tags) : m_Tags(tags)
	{
		for (const CUtlString& tag : tags)
			if (!tag.IsEmpty())
				m_Folded.insert(FoldGameDataName(tag.Get()));
	}
	// Appends the tag unless it is empty or present already, as CGameDataClass::AddTag does.
	void Add(const CUtlString& tag)
	{
		if (!tag.IsEmpty() && m_Folded.insert(FoldGameDataName(tag.Get())).second)
			m_Tags.AddToTail(tag);
	}

private:
	CUtlVector<CUtlString>& m_Tags;
	std::unordered_set<std::string> m_Folded;
};
