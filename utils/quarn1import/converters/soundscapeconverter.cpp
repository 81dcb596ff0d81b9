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

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>

namespace
{
constexpr const char* CONVERTER = "ImportSoundscape";
constexpr const char* MANIFEST_FILE = "scripts/soundscapes_manifest.txt";

// A path as the manifest check compares it: separators are either kind and runs of them count as one, a trailing one
// is dropped, letters are compared without case; a leading separator still tells an absolute path from a relative one.
std::string ManifestKey(const char* path)
{
	const auto isSeparator = [](char c) { return c == '/' || c == '\\'; };
	std::string key;
	const char* c = path;
	if (isSeparator(*c))
		key.push_back('/');
	while (*c)
	{
		while (isSeparator(*c))
			++c;
		if (!*c)
			break;
		if (!key.empty() && key.back() != '/')
			key.push_back('/');
		for (; *c && !isSeparator(*c); ++c)
			key.push_back(char(std::tolower(static_cast<unsigned char>(*c))));
	}
	return key;
}

// What tells one state of the manifest file from another. The old tree is not written while an import runs, so the
// file's identity and times change only between runs, when they tell the next run to read it again. File times are
// coarse: a file written moments before it was read may be written again without a new time, so such a read is not
// kept (see IsSettled).
struct ManifestStamp_t
{
	std::string m_Path;
	dev_t m_Device = 0;
	ino_t m_Inode = 0;
	off_t m_Size = 0;
	timespec m_Modified{};
	timespec m_Changed{};

	bool operator==(const ManifestStamp_t& other) const
	{
		return m_Path == other.m_Path && m_Device == other.m_Device && m_Inode == other.m_Inode &&
		       m_Size == other.m_Size && m_Modified.tv_sec == other.m_Modified.tv_sec &&
		       m_Modified.tv_nsec == other.m_Modified.tv_nsec && m_Changed.tv_sec == other.m_Changed.tv_sec &&
		       m_Changed.tv_nsec == other.m_Changed.tv_nsec;
	}
};

// The manifest as last read: a soundscape check per file must not read and walk it again, or an import's cost grows
// with its files times the manifest's length.
struct ManifestCache_t
{
	bool m_bValid = false;
	ManifestStamp_t m_Stamp;
	bool m_bReadable = false;
	std::unordered_set<std::string> m_Listed;
};

// Whether a later write of the file must give it a modification time other than the stamp's: the stamp's time lies
// well before the moment the file was read.
bool IsSettled(const ManifestStamp_t& stamp, const timespec& readAt)
{
	constexpr time_t kMarginSeconds = 2;
	return stamp.m_Modified.tv_sec + kMarginSeconds < readAt.tv_sec;
}

ManifestCache_t& GetManifestCache()
{
	static ManifestCache_t s_Cache;
	return s_Cache;
}

// The paths the manifest lists, as keys; false when it cannot be read.
bool ReadManifest(std::unordered_set<std::string>& listed)
{
	listed.clear();
	KeyValues* manifest = new KeyValues("soundscapes_manifest");
	const bool readable = manifest->LoadFromFile(g_pFullFileSystem, MANIFEST_FILE, "IMPORT_GAME");
	if (readable)
	{
		for (KeyValues* entry = manifest->GetFirstValue(); entry; entry = entry->GetNextValue())
		{
			if (const char* value = entry->GetString())
				listed.insert(ManifestKey(value));
		}
	}
	manifest->deleteThis();
	return readable;
}

// The manifest's stamp as the file system would open it now; false when no folder of IMPORT_GAME holds it.
bool StampManifest(ManifestStamp_t& stamp)
{
	CBufferString full;
	struct stat info;
	if (!g_pFullFileSystem->RelativePathToFullPath(MANIFEST_FILE, "IMPORT_GAME", full) || stat(full.Get(), &info) != 0)
		return false;
	stamp.m_Path = full.Get();
	stamp.m_Device = info.st_dev;
	stamp.m_Inode = info.st_ino;
	stamp.m_Size = info.st_size;
	stamp.m_Modified = info.st_mtim;
	stamp.m_Changed = info.st_ctim;
	return true;
}

// Whether the old game's soundscape manifest lists the file (by its path below IMPORT_GAME, either separator, any
// case). A manifest that cannot be read lists nothing.
bool IsListedInManifest(const char* oldPath)
{
	CBufferString relative;
	if (!g_pFullFileSystem->FullPathToRelativePathEx(oldPath, "IMPORT_GAME", relative))
		return false;
	ManifestCache_t& cache = GetManifestCache();
	ManifestStamp_t stamp;
	if (!StampManifest(stamp))
	{
		// Nothing to tell a later state by: read as found (a missing file fails at once).
		cache.m_bValid = false;
		cache.m_bReadable = ReadManifest(cache.m_Listed);
	}
	else if (!cache.m_bValid || !(cache.m_Stamp == stamp))
	{
		timespec readAt{};
		clock_gettime(CLOCK_REALTIME, &readAt);
		cache.m_bReadable = ReadManifest(cache.m_Listed);
		cache.m_Stamp = stamp;
		cache.m_bValid = IsSettled(stamp, readAt);
	}
	if (!cache.m_bReadable)
	{
		Log_Warning(LOG_QUARN1IMPORT, "\t%s: cannot read %s of the old game; no soundscape is listed\n", CONVERTER,
		            MANIFEST_FILE);
		return false;
	}
	return cache.m_Listed.count(ManifestKey(relative.Get())) != 0;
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
