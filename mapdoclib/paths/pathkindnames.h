// The kind answers shared by the path and its nodes: their own class and the entity classes above them.
#pragma once

#include <mapdoclib/nodes/mapnode.h>
#include <plinth0/strtools_text.h>

// Whether className is one of the first kind name (the class's own) and the entity chain; byName compares the text
// case-insensitively, otherwise by class-name identity.
inline bool PathKindNameMatches(const char* ownName, const char* className, bool byName)
{
	const char* const names[] = {ownName, "CMapEntity", "CMapGameDataNode", "CMapEntityIONode"};
	if (!className)
		return false;
	for (const char* name : names)
	{
		if (byName ? Z_stricmp_fast(className, name) == 0 : MapClassNameEquals(className, name))
			return true;
	}
	return false;
}
