// User-interface styles, layouts and scripts: the old file is copied to the new tree through the depot, then the
// copy (never the old file) is edited in place by perl.
#include "scriptconverters.h"

#include "importerlogging.h"
#include "perledits.h"
#include "scriptconvertersteps.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/p4funcs.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>

#include <string>

namespace
{
// Styles, layouts and scripts share this one path; converter serves the cache check and the
// messages, and the edit is the same for each kind. The order matters: cache check, source check,
// naming, copy, edit, and FinishImport last.
ImportResult_t ConvertUserInterfaceText(const char* converter, const char* oldPath, char* outPath, int outSize)
{
	CImportedFileCache& cache = GetScriptCache();
	if (scriptconv::IsAlreadyConverted(cache, converter, oldPath, outPath, outSize))
		return IMPORT_RESULT_SKIPPED;
	if (!g_pFullFileSystem || !g_pFullFileSystem->FileExists(oldPath, nullptr))
		return scriptconv::ReportFailure(converter, "cannot read", oldPath);
	CBufferString target;
	// Naming gets outSize along with the path and runs before the copy, so a refused name ends the
	// import with no file made.
	if (!scriptconv::NameNewFile(converter, oldPath, "EXPORT_CONTENT", nullptr, outSize, target))
		return IMPORT_RESULT_FAILED;
	if (!CopyAndAddToPerforce(target.Get(), oldPath, false, true))
		return scriptconv::ReportFailure(converter, "cannot copy", oldPath);

	// perl opens the file by the name it has on disk.
	const CBufferString copy = scriptconv::StoredPath(target.Get());
	std::string failure;
	// The result is kept rather than tested at once, so that the backup is removed whether or not
	// the edit worked.
	const bool edited = scriptconv::RunPerlInPlaceEdit(copy.Get(), scriptconv::kPerlReferenceRewrite, &failure);
	CBufferString backup(copy.Get());
	// The backup's name is the copy's full name with the suffix added: "a.css" has "a.css.bak".
	backup.Append(".bak");
	g_pFullFileSystem->RemoveFile(backup.Get(), nullptr);
	// Returning here keeps a file whose edit failed from reaching FinishImport, which is given the
	// cache.
	if (!edited)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
		                  "\t%s: cannot edit \"%s\" (from \"%s\"): %s\n", converter, CDisplayPath(copy.Get()).Get(),
		                  CDisplayPath(oldPath).Get(), failure.c_str());
		return IMPORT_RESULT_FAILED;
	}
	return scriptconv::FinishImport(cache, oldPath, target.Get(), outPath, outSize);
}
} // namespace

ImportResult_t ImportLumiraCss(const char* oldPath, char* outPath, int outSize)
{
	return ConvertUserInterfaceText("ImportLumiraCss", oldPath, outPath, outSize);
}

ImportResult_t ImportLumiraXml(const char* oldPath, char* outPath, int outSize)
{
	return ConvertUserInterfaceText("ImportLumiraXml", oldPath, outPath, outSize);
}

ImportResult_t ImportJS(const char* oldPath, char* outPath, int outSize)
{
	return ConvertUserInterfaceText("ImportJS", oldPath, outPath, outSize);
}
