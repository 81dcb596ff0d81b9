// File names in messages: '/' separators and the letter case the folders have on disk, so a user can paste them
// into a shell. Callers may pass the backslash and lower-case forms the converters keep.
#pragma once

#include <plinth0/bufferstring.h>
#include <plinth0/pathcase.h>

class CShownPath
{
public:
	explicit CShownPath(const char* path) { Plat_ResolvePathCase(path ? path : "", m_Text); }
	const char* Get() const { return m_Text.Get(); }

private:
	CBufferStringN<260> m_Text;
};
