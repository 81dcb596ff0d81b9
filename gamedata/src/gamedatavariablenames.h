// Names of a class's variables, folded to lower case, for adding many variables to one class in linear time.
#pragma once

#include <string>
#include <unordered_set>

class CGameDataClass;
class CGameDataVariable;

// Holds every name the class has (and perhaps names it no longer has, after a removal): a name it does not hold
// is certainly not in the class, so the variable can be appended without searching the list.
class CGameDataVariableNames
{
public:
	explicit CGameDataVariableNames(const CGameDataClass& gameDataClass);
	bool MayHold(const char* name) const;
	void Note(const char* name);

private:
	static std::string Fold(const char* name);
	std::unordered_set<std::string> m_Names;
};

// CGameDataClass::AddVariable, with the names noted.
bool AddVariableNoted(CGameDataClass& gameDataClass, CGameDataVariable* variable, CGameDataVariableNames& names);
