#include <quarn1importlib/displaypath.h>

#include <plinth0/pathcase.h>
#include <plinth0/strtools_path.h>

CDisplayPath::CDisplayPath(const char* path)
{
	if (!path)
		return;
	if (Z_IsAbsolutePath(path) && Plat_ResolvePathCase(path, m_Text))
		return;
	// A relative path names a file below some search path: only its separators change. An absolute one that does not
	// exist (yet) was resolved as far as its folders exist.
	if (!Z_IsAbsolutePath(path))
		m_Text.Set(path);
	m_Text.FixSlashes('/');
}
