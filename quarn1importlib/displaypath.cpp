#include <quarn1importlib/displaypath.h>

#include <plinth0/pathcase.h>
#include <plinth0/strtools_path.h>

CDisplayPath::CDisplayPath(const char* path)
{
	if (!path)
		return;
	// A path from the root is resolved as far as its folders exist. A relative path names a file below some search
	// path, and a drive-letter path never exists here: only their separators change.
	if (Z_IsPathSeparator(path[0]))
		Plat_ResolvePathCase(path, m_Text);
	else
		m_Text.Set(path);
	m_Text.FixSlashes('/');
}
