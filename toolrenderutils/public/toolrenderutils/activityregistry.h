// The activity registry of the animation system on its own: names (compared ignoring case) get indices 0, 1, 2, ...
// in order of registration and keep them. Hosts that run the tools without an animation system may install it
// (SetAnimationSystem) so that sequences resolve their activities; the importer installs none.
#pragma once

#include <toolrenderutils/animationservices.h>

#include <plinth0/utlsymbol.h>

class CActivityRegistry final : public IAnimationSystem
{
public:
	CActivityRegistry() : m_Names(0, 16, true) {}

	int32 LookupActivity(const char* name) override;
	// -1 for a null or empty name and when the table is full.
	int32 RegisterActivity(const char* name) override;
	int32 GetActivityCount() const { return m_Names.GetNumStrings(); }
	// "" for an index that names none.
	const char* GetActivityName(int32 index) const;

private:
	CUtlSymbolTable m_Names;
};
