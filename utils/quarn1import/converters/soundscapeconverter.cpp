#include "soundscapeconverter.h"

#include "importerlogging.h"
#include "textconvertercopy.h"

#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/pathcase.h>
#include <plinth0/processutils.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstringtoken.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importsettings.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
constexpr const char* CONVERTER = "ImportSoundscape";
constexpr const char* MANIFEST_FILE = "scripts/soundscapes_manifest.txt";

// Whether the old game's soundscape manifest lists the file (by its path below IMPORT_GAME, either separator, any
// case). A manifest that cannot be read lists nothing.
bool IsListedInManifest(const char* oldPath)
{
	CBufferString relative;
	if (!g_pFullFileSystem->FullPathToRelativePathEx(oldPath, "IMPORT_GAME", relative))
		return false;
	KeyValues* manifest = new KeyValues("soundscapes_manifest");
	bool listed = false;
	if (manifest->LoadFromFile(g_pFullFileSystem, MANIFEST_FILE, "IMPORT_GAME"))
	{
		for (KeyValues* entry = manifest->GetFirstValue(); entry && !listed; entry = entry->GetNextValue())
			listed = Z_PathsMatch(entry->GetString(), relative.Get());
	}
	else
		Log_Warning(LOG_QUARN1IMPORT, "\t%s: cannot read %s of the old game; no soundscape is listed\n", CONVERTER,
		            MANIFEST_FILE);
	manifest->deleteThis();
	return listed;
}

// The script's full path; false with every place it was looked for.
bool FindScript(CBufferString& script, CBufferString& lookedAt)
{
	if (g_pFullFileSystem->RelativePathToFullPath(IMPORT_SOUNDSCAPES_SCRIPT, "EXECUTABLE_PATH", script))
		return true;
	CBufferString folders;
	g_pFullFileSystem->GetSearchPath("EXECUTABLE_PATH", false, &folders, -1);
	const std::string list(folders.Get());
	for (size_t start = 0; start < list.size();)
	{
		size_t end = list.find(';', start);
		if (end == std::string::npos)
			end = list.size();
		CBufferString candidate;
		candidate.ComposeFileName(list.substr(start, end - start).c_str(), IMPORT_SOUNDSCAPES_SCRIPT, '/');
		if (!lookedAt.IsEmpty())
			lookedAt.Append(" or ");
		lookedAt.Append(CDisplayPath(candidate.Get()).Get());
		start = end + 1;
	}
	if (lookedAt.IsEmpty())
		lookedAt.Set("(the search path EXECUTABLE_PATH has no folder)");
	return false;
}

// A file of its own for the script to write, removed again when the converter is done with it.
class CScratchFile
{
public:
	CScratchFile()
	{
		const char* folder = std::getenv("TMPDIR");
		m_Path = std::string(folder && folder[0] ? folder : "/tmp") + "/importsoundscape_XXXXXX";
		const int fd = mkstemp(m_Path.data());
		if (fd < 0)
			m_Path.clear();
		else
			close(fd);
	}
	~CScratchFile()
	{
		if (!m_Path.empty())
			unlink(m_Path.c_str());
	}
	CScratchFile(const CScratchFile&) = delete;
	CScratchFile& operator=(const CScratchFile&) = delete;
	const std::string& Path() const { return m_Path; }

private:
	std::string m_Path;
};
} // namespace

ImportResult_t ImportSoundscape(const char* oldPath, char* outPath, int outSize)
{
	textconv::ClearOutPath(outPath, outSize);
	textconv::CopyJob_t job;
	job.m_pConverter = CONVERTER;
	job.m_pSourceID = "IMPORT_GAME";
	job.m_pTargetID = "EXPORT_GAME";
	job.m_pCache = &GetScriptCache();
	if (!oldPath || !g_pFullFileSystem)
		return IMPORT_RESULT_FAILED;
	if (textconv::IsAlreadyConverted(job, oldPath))
		return IMPORT_RESULT_SKIPPED;
	if (CommandLine()->HasParm(CUtlStringToken("-use_soundscape_manifest")) && !IsListedInManifest(oldPath))
	{
		if (IsVerbose())
			Log_Msg(LOG_QUARN1IMPORT, "\t%s: skipping %s, which %s does not list\n", CONVERTER,
			        CDisplayPath(oldPath).Get(), MANIFEST_FILE);
		return IMPORT_RESULT_SKIPPED;
	}

	CBufferString script, lookedAt;
	if (!FindScript(script, lookedAt))
	{
		textconv::ReportConversionFailure(CONVERTER, "cannot convert \"%s\": the perl script %s was not found at %s\n",
		                                  CDisplayPath(oldPath).Get(), IMPORT_SOUNDSCAPES_SCRIPT, lookedAt.Get());
		return IMPORT_RESULT_FAILED;
	}
	CScratchFile converted;
	IProcessUtils* processes = ProcessUtils();
	if (converted.Path().empty() || !processes)
	{
		textconv::ReportConversionFailure(CONVERTER, "cannot convert \"%s\": no scratch file for the script's output\n",
		                                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	// The script opens the old file itself: it gets the path as the operating system knows it. Every file name is an
	// argument of its own, so nothing is read by a shell or taken for an option of perl.
	CBufferString oldOnDisk;
	Plat_ResolvePathCase(oldPath, oldOnDisk);
	const char* const argv[] = {"perl", "--", script.Get(), oldOnDisk.Get(), converted.Path().c_str(), nullptr};
	std::string output;
	int exitCode = -1;
	if (!processes->RunProcessToString(argv, nullptr, &output, &exitCode) || exitCode != 0)
	{
		textconv::ReportConversionFailure(
		    CONVERTER, "%s failed on \"%s\" (%s)%s%s\n", CDisplayPath(script.Get()).Get(), CDisplayPath(oldPath).Get(),
		    exitCode < 0 ? "perl could not be started" : ("exit code " + std::to_string(exitCode)).c_str(),
		    output.empty() ? "" : ": ", output.c_str());
		return IMPORT_RESULT_FAILED;
	}
	if (!output.empty())
		Log_Warning(LOG_QUARN1IMPORT, "\t%s: %s on \"%s\": %s%s", CONVERTER, CDisplayPath(script.Get()).Get(),
		            CDisplayPath(oldPath).Get(), output.c_str(), output.back() == '\n' ? "" : "\n");

	CUtlBuffer contents;
	if (!g_pFullFileSystem->ReadFile(converted.Path().c_str(), nullptr, contents) || contents.TellMaxPut() == 0)
	{
		textconv::ReportConversionFailure(CONVERTER, "%s wrote nothing for \"%s\"\n", CDisplayPath(script.Get()).Get(),
		                                  CDisplayPath(oldPath).Get());
		return IMPORT_RESULT_FAILED;
	}
	return textconv::WriteConvertedFile(job, oldPath, contents, outPath, outSize);
}
