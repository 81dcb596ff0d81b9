// Which mod (and addon) a full path belongs to, below a search-path root.
#pragma once

#include <plinth0/platform.h>

class CBufferString;

// fullPath below root: modOut gets its first folder (for "<mod>_addons/<addon>" both), relativeOut the rest, both
// with '/' separators. False when fullPath is not below root, or names only an addons folder. Outputs may be null
// and are cleared first.
PLINTH0_API bool SplitPathUnderRoot(const char* fullPath, const char* root, CBufferString* modOut,
	CBufferString* relativeOut);
// "mymod_addons/coolthing" -> base "mymod", addon "coolthing" (case-blind "_addons"); without one, base is the whole
// text and addon is cleared. Outputs may be null.
PLINTH0_API void SplitAddonPath(CBufferString* baseOut, CBufferString* addonOut, const char* modPath);
