// The portrait-file edits of the workshop import: the background texture fix-up by perl and the rewrite of the
// portrait blocks into the new engine's form.
#include "scriptconverters.h"

#include "importerlogging.h"
#include "perledits.h"
#include "scriptconvertersteps.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/portraitsettings.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>

#include <string>

bool FixupPortraitBackgroundTextures(const char* path)
{
	if (!path)
		return false;
	RefuseQuarn1Modification(path);
	std::string failure;
	if (scriptconv::RunPerlInPlaceEdit(path, scriptconv::kPerlPortraitBackground, &failure))
		return true;
	Log_Warning(LOG_QUARN1IMPORT, "FixupPortraitBackgroundTextures: cannot edit %s: %s\n", CDisplayPath(path).Get(),
	            failure.c_str());
	return false;
}

bool UpdatePortraitFile(const char* path)
{
	if (!path)
		return false;
	// Files that share the portrait keys' names but are not portrait files; either separator names them.
	std::string backslashed(path);
	for (char& c : backslashed)
		c = c == '/' ? '\\' : c;
	for (const char* untouched : {"scripts\\items\\unencrypted\\items.txt", "itemtest_qc_template", "response_rules"})
	{
		if (Z_stristr_fast(backslashed.c_str(), untouched))
			return true;
	}
	RefuseQuarn1Modification(path);

	KeyValues* portraits = new KeyValues("Portraits");
	portraits->UsesEscapeSequences(true);
	if (!g_pFullFileSystem || !portraits->LoadFromFile(g_pFullFileSystem, path, nullptr))
	{
		Log_Warning(LOG_QUARN1IMPORT, "WARNING: Failed to load file '%s'!\n", CDisplayPath(path).Get());
		portraits->deleteThis();
		return false;
	}
	if (!UpdatePortraitKeyValues(portraits))
	{
		portraits->deleteThis();
		return true;
	}
	// Top-level blocks after the first are written back too, so nothing of the file is lost.
	CUtlBuffer text;
	portraits->WriteAsText([](void* context, const char* data, int length)
	                       { static_cast<CUtlBuffer*>(context)->Put(data, length); },
	                       &text, 0, true);
	portraits->deleteThis();
	if (!g_pFullFileSystem->WriteFile(path, nullptr, text))
	{
		Warning("unable to write %s \n", CDisplayPath(path).Get());
		return false;
	}
	return true;
}
