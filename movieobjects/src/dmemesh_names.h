// Delta states of a mesh looked up by name for many names at once: one pass over the states indexes their names, and
// each lookup then costs one probe (two with the sorted name) instead of a walk over every state. A lookup answers as
// CDmeMesh::FindDeltaStateIndex does: the first state whose name matches without regard to case, else, when allowed
// and the name has a "_", the first that matches the name with its parts sorted. The index holds for the states as
// they were when it was built.
#pragma once

#include <movieobjects/dmemesh.h>

#include <string>
#include <unordered_map>

class CDmeDeltaStateNameIndex
{
public:
	explicit CDmeDeltaStateNameIndex(const CDmeMesh& mesh);
	int Find(const char* name, bool bAllowReorderedName) const;

private:
	int FindFolded(const char* name) const;

	std::unordered_map<std::string, int> m_FirstByName; // names folded to lower case
	mutable std::string m_Key;
};
