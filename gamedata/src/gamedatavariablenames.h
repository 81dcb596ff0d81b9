// Where each variable name of a class stands in its list, for adding, replacing and finding many variables of one
// class in linear time.
#pragma once

#include <string>
#include <unordered_map>

class CGameDataClass;
class CGameDataVariable;

// Tied to one class while its variables change only through the functions below (or are replaced in place by a
// variable of the same name); a removal shifts the list, so the positions are taken afresh on the next lookup.
class CGameDataVariableNames
{
public:
	explicit CGameDataVariableNames(const CGameDataClass& gameDataClass);
	// The position of the first variable of that name (ignoring case), or -1.
	int Find(const char* name);
	void NoteAppended();
	void NoteRemoved() { m_bStale = true; }

private:
	static std::string Fold(const char* name);
	void Rebuild();
	const CGameDataClass& m_Class;
	std::unordered_map<std::string, int> m_Positions;
	bool m_bStale = true;
};

// CGameDataClass::AddVariable with the positions kept.
bool AddVariableNoted(CGameDataClass& gameDataClass, CGameDataVariable* variable, CGameDataVariableNames& names);
