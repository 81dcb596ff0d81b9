// A change listener that keeps the union of every notification's flags, for tests of what a read lets listeners hear.
#pragma once

#include <datamodel/undomanager.h>

class CChangeFlagsHeard : public IDmChangeNotify
{
public:
	void OnDataChanged(const char*, int32, int32 flags) override { m_nFlags |= flags; }
	int32 m_nFlags = 0;
};
