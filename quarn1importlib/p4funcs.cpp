/*
 * Copies or writes converted files into the new trees and keeps the depot in step with them.
 * P4CopyFile copies through the depot when it knows the old file and on disk otherwise;
 * CopyAndAddToPerforce builds on it and adds file types and text copies, while
 * WriteFileAndEditAddToPerforce writes contents from memory. All three pass the target to
 * RefuseQuarn1Modification before they create a folder or file. Around a write the order is fixed:
 * a depot file is opened first, a new file is added once it is on disk. The client g_pP4 may be
 * absent or inactive, and the work then goes on without the direct depot calls.
 */
#include <quarn1importlib/p4funcs.h>

#include "importhelpers.h"
#include "logcolors.h"

#include <quarn1importlib/conversionoutputs.h>
#include <quarn1importlib/displaypath.h>

#include "openforwriting.h"
#include <quarn1importlib/importedfilecache.h>
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/importsettings.h>
#include <quarn1importlib/pathmapping.h>
#include <quarn1importlib/quarn1sync.h>
#include <quarn1importlib/quarn1treeguard.h>

#include <p4lib/ip4.h>
#include <p4lib/p4file.h>
#include <plinth0/bufferstring.h>
#include <plinth0/commandline.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstringtoken.h>

#include <cstring>
#include <string>

namespace
{
// A client object can exist without a live connection, so both are tested before depot work
// starts.
bool ClientConnected() { return g_pP4 && g_pP4->IsActive(); }

// Ends the line if the text did not, since client messages may come with or without a line end.
// Empty text also gets one; the length test must stay first, as it keeps length - 1 from wrapping.
void WarnText(LoggingChannelID_t channel, const char* prefix, const char* text)
{
	LoggingSystem_Log(channel, LS_WARNING, kYellow, "%s%s", prefix, text);
	const std::size_t length = std::strlen(text);
	if (length == 0 || text[length - 1] != '\n')
		LoggingSystem_Log(channel, LS_WARNING, kYellow, "\n");
}

void CreateFolderOf(const char* path)
{
	std::string folder(path);
	// The name is cut off inside the string's buffer. The string's own size does not follow, so
	// the folder is read through c_str(), which stops at the new terminator.
	Z_StripFilename(folder.data());
	if (g_pFullFileSystem && !folder.empty())
		g_pFullFileSystem->CreateDirHierarchy(folder.c_str(), nullptr);
}

// Copies the old file over the target on disk and makes it writable; a copy that fails is reported, since the
// caller would otherwise count a file that was never written.
bool CopyOnDisk(const char* oldPath, const char* target)
{
	if (!g_pFullFileSystem || !g_pFullFileSystem->CopyFile(oldPath, nullptr, target, nullptr))
	{
		Log_Warning(LOG_ZMTTOZMAT, "P4CopyFile: Couldn't copy \"%s\" to \"%s\"\n", CDisplayPath(oldPath).Get(),
		            CDisplayPath(target).Get());
		return false;
	}
	// CopyAndAddToPerforce may copy over the same target a second time, which a read-only file
	// would prevent.
	g_pFullFileSystem->SetFileWritable(target, true, nullptr);
	return true;
}

// Warns and stops nothing. The mod name may stand anywhere in the old path, in any letter case; an
// empty mod name counts as no match, so the warning is given.
void WarnIfNotLeafiest(const char* function, const char* oldPath)
{
	if (IsLeafiestModCheckInactive() || !oldPath || !OnlyImportLeafiestMod())
		return;
	const char* modName = GetQuarn2ModName();
	if (modName[0] && Z_stristr_fast(oldPath, modName))
		return;
	Log_Warning(LOG_QUARN1IMPORT, "Warning: Add import support? %s of file not in leafiest mod %s\n", function,
	            CDisplayPath(oldPath).Get());
}

// Tells failures from messages about files that are already in the wanted state. "a.tga - already
// opened for edit" contains one of the phrases and is no error; null or empty text is none either.
// The phrases are matched with their letter case.
bool IsRealP4Error(const char* text)
{
	if (!text || !text[0])
		return false;
	static const char* const s_Benign[] = {"already integrated in pending", "all revision(s) already integrated",
	                                       "already opened for", "Can't copy to target path with files already open",
	                                       "file(s) up-to-date", "currently opened for"};
	for (const char* benign : s_Benign)
		if (std::strstr(text, benign))
			return false;
	return true;
}
} // namespace

// False also when either file cannot be read, so a caller may act on true but must not take false
// as proof of a difference.
bool FilesHaveIdenticalContents(const char* pathA, const char* pathB)
{
	if (!g_pFullFileSystem)
		return false;
	CUtlBuffer a, b;
	if (!g_pFullFileSystem->ReadFile(pathA, nullptr, a) || !g_pFullFileSystem->ReadFile(pathB, nullptr, b))
		return false;
	// Two empty files are equal without a comparison, which keeps an empty buffer's base, possibly
	// null, away from memcmp.
	return a.TellMaxPut() == b.TellMaxPut() &&
	       (a.TellMaxPut() == 0 || std::memcmp(a.Base(), b.Base(), std::size_t(a.TellMaxPut())) == 0);
}

// Asks the client for the file under the letter case found on disk, because a depot may treat
// names that differ in case as different files. depotPath is set on success and otherwise left
// alone.
bool GetDepotPathForFile(const char* localPath, CBufferString& depotPath)
{
	CBufferString stored;
	if (!Z_DetermineCorrectFileCase(localPath, stored))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
		                  "\tERROR calling Z_DetermineCorrectFileCase() to fixup file case on \"%s\"!",
		                  CDisplayPath(localPath).Get());
		return false;
	}
	if (!g_pP4)
		return false;
	P4FileInfo_t info;
	// Zeroed first so that the test below finds a null path if the call fills nothing in.
	std::memset(static_cast<void*>(&info), 0, sizeof(info));
	if (!g_pP4->GetFileInfo(stored.Get(), &info) || !info.m_pDepotPath)
		return false;
	depotPath.Set(info.m_pDepotPath);
	return true;
}

namespace
{
// Declared ahead because P4CopyFile calls it before its definition.
bool CopyThroughDepot(const char* target, const char* oldPath, bool recordRemapping, bool mayRetry);
} // namespace

bool P4CopyFile(const char* target, const char* oldPath, bool recordRemapping)
{
	return CopyThroughDepot(target, oldPath, recordRemapping, true);
}

namespace
{
// mayRetry: -retry_on_error tries a copy of a deleted old file once more; the retry itself does not, since a depot
// that still reports the file deleted would have the copy call itself until the stack runs out.
bool CopyThroughDepot(const char* target, const char* oldPath, bool recordRemapping, bool mayRetry)
{
	if (!target || !oldPath)
		return false;
	// The guard stays ahead of the remapping and the folder, so a refused target leaves no trace
	// of either.
	RefuseQuarn1Modification(target);
	NoteConversionOutput(target);
	WarnIfNotLeafiest("P4CopyFile", oldPath);
	if (recordRemapping)
		StoreFileRemapping(target, oldPath);
	CreateFolderOf(target);

	// An old file known to the depot is opened as a copy there, which keeps its history. The other
	// way, further down, makes a plain disk copy and opens the target for edit or add.
	if (ClientConnected() && g_pP4->IsInDepot(oldPath))
	{
		CBufferString depotPath;
		if (!GetDepotPathForFile(oldPath, depotPath))
		{
			// This one texture may be copied without a depot path. Both spellings are tested
			// because the path can arrive with either separator.
			if (Z_stristr_fast(oldPath, "materialsrc\\lights\\white.tga") ||
			    Z_stristr_fast(oldPath, "materialsrc/lights/white.tga"))
			{
				if (!CopyOnDisk(oldPath, target))
					return false;
				// The file is already on disk, so the write step has nothing to do and the helper
				// just reopens or adds the target.
				WriteWithOpenForWritingPattern(target, 0, [] { return true; });
				return true;
			}
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed,
			                  "P4CopyFile: Couldn't deduce depot path for source file \"%s\"\n",
			                  CDisplayPath(oldPath).Get());
			LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kRed, "\tFile %s will not get added to p4\n",
			                  CDisplayPath(target).Get());
			return false;
		}

		// Picks the revision to copy. A sync changelist of 1200 turns //depot/a.tga into
		// //depot/a.tga@1200; without one, -nop4sync asks for the revision in the workspace, and
		// otherwise the bare path means the latest.
		CBufferString source(depotPath.Get());
		if (const char* changelist = GetSyncChangelistForDepotPath(depotPath.Get()))
			source.AppendFormat("@%s", changelist);
		else if (HasSwitch("-nop4sync"))
			source.Append("#have");

		if (g_pP4->IsDeleted(source.Get()))
		{
			// A file deleted at the chosen revision may exist again at the latest, so the bare
			// path is tried before giving up. If that one lives, source stays without a revision
			// and the copy below uses it.
			source.Set(depotPath.Get());
			if (g_pP4->IsDeleted(source.Get()))
			{
				Log_Warning(LOG_ZMTTOZMAT, "ERROR: P4CopyFile: This quarn 1 file is DELETED in p4! \"%s\"\n",
				            CDisplayPath(oldPath).Get());
				Log_Warning(LOG_ZMTTOZMAT, "\tThis can occur if the case of the file or directory was changed in p4 "
				                           "after the initial quarn 1 sync in the clientspec.\n");
				Log_Warning(LOG_ZMTTOZMAT, "\tThe file you have in quarn 1 has the old (mixed?) case path and is "
				                           "still on your disk.\n");
				Log_Warning(LOG_ZMTTOZMAT,
				            "\tRecommend delete and force sync the offending dirs/files to correct the path case.\n");
				// The last argument ends the recursion after one further try.
				if (mayRetry && HasSwitch("-retry_on_error"))
					return CopyThroughDepot(target, oldPath, true, false);
				AssertMsg(false, "P4CopyFile of a deleted quarn 1 file");
				return false;
			}
		}

		// Stays false on the -usep4port way, so a real error reported further down fails the call
		// there, too.
		bool opened = false;
		if (HasSwitch("-usep4port"))
		{
			CP4File file(target);
			// The status is taken before the copy puts a file there, and it decides both steps: 2
			// means reopen before the copy, 1 needs nothing, anything else is added afterwards.
			const int status = file.GetStatus();
			if (status == 2)
				file.Reopen();
			if (!CopyOnDisk(oldPath, target))
				return false;
			if (status != 1 && status != 2)
				file.OpenForAdd();
			// No depot copy is opened on this way, so the target is entered in the results by
			// hand.
			GetCurrentResults().AddFile(target);
		}
		else
		{
			opened = g_pP4->OpenForCopy(source.Get(), target);
			// The second attempt drops the revision and is made after a real error alone. A benign
			// message, such as one for a file already opened, leaves opened false without a retry.
			if (!opened && IsRealP4Error(g_pP4->GetLastError()))
				opened = g_pP4->OpenForCopy(depotPath.Get(), target);
		}

		// The text is copied because the client's message could change with a later call, and a
		// null message becomes empty.
		const std::string error = g_pP4->GetLastError() ? g_pP4->GetLastError() : "";
		if (IsRealP4Error(error.c_str()))
		{
			// Three outcomes: the message about files not opened for move is reported and the copy
			// goes on; any other real error fails the call if nothing was opened, and is a mere
			// warning if the open succeeded.
			if (std::strstr(error.c_str(), "some files couldn't be opened for move."))
				WarnText(LOG_ZMTTOZMAT, "\tP4ERROR: ", error.c_str());
			else if (!opened)
			{
				WarnText(LOG_ZMTTOZMAT, "\tP4ERROR: ", error.c_str());
				LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kYellow,
				                  "\tCmd: g_pP4->OpenFileForCopy( \"%s\", \"%s\" )!\n", CDisplayPath(oldPath).Get(),
				                  CDisplayPath(target).Get());
				return false;
			}
			else
			{
				LoggingSystem_Log(LOG_ZMTTOZMAT, LS_WARNING, kYellow,
				                  "\tP4 WARNING calling g_pP4->OpenFileForCopy( \"%s\", \"%s\" )!\n",
				                  CDisplayPath(oldPath).Get(), CDisplayPath(target).Get());
				WarnText(LOG_ZMTTOZMAT, "\tP4 WARNING: ", error.c_str());
			}
		}
		// Opening in the depot does not guarantee a file on disk, for instance after a benign
		// message. A file already there is left as it is.
		if (!g_pFullFileSystem->FileExists(target, nullptr) && !CopyOnDisk(oldPath, target))
			return false;
	}
	else
	{
		CP4File file(target);
		file.SetCopyOrigin(oldPath);
		// Opened before the copy because files under depot control are normally read-only in the
		// workspace until opened. Adding comes last, since it needs the file on disk.
		file.OpenForEdit();
		if (!CopyOnDisk(oldPath, target))
			return false;
		if (!file.IsInDepot())
			file.OpenForAdd();
	}
	if (IsVerbose())
		Log_Msg(LOG_ZMTTOZMAT, "\t+- Wrote file %s (Copied from %s)\n", CDisplayPath(target).Get(),
		        CDisplayPath(oldPath).Get());
	return true;
}
} // namespace

// Copies a file and leaves it opened with a fitting type. Text files get a second, plain copy at
// the end, so the target holds the old file's bytes whatever the depot step put there.
bool CopyAndAddToPerforce(const char* target, const char* oldPath, bool typedOpen, bool recordRemapping)
{
	if (!target || !oldPath)
		return false;
	// P4CopyFile repeats these steps, but it is skipped for a text target already in the depot, so
	// they must be done here as well.
	RefuseQuarn1Modification(target);
	NoteConversionOutput(target);
	if (recordRemapping)
		StoreFileRemapping(target, oldPath);
	// The kind is judged by the old name for txt and res, by the new name for mks and dmx: hud.txt
	// counts as text, and so does a sheet.mks made from any source.
	const bool textCopy = HasExtension(oldPath, "txt") || HasExtension(oldPath, "res") || HasExtension(target, "mks") ||
	                      HasExtension(target, "dmx");
	if (!textCopy)
	{
		if (!P4CopyFile(target, oldPath, recordRemapping))
			return false;
	}
	else if (ClientConnected() && g_pP4->IsInDepot(target))
		GetCurrentResults().AddFile(target);
	else if (!P4CopyFile(target, oldPath, recordRemapping))
		return false;

	if (ClientConnected())
	{
		// A type is set where the conversion changes the kind of file: an mks made from something
		// else, or a zmap made from a zmf. An mks copied from an mks keeps its type.
		if (HasExtension(target, "mks") && !HasExtension(oldPath, "mks"))
			g_pP4->SetFileType(target, 0, P4_FILETYPE_SPRITESHEET, -1);
		else if (HasExtension(target, "zmap") && HasExtension(oldPath, "zmf"))
			g_pP4->SetFileType(target, 0, P4_FILETYPE_MAP, -1);
	}
	if (typedOpen)
		WriteWithOpenForWritingPattern(target, P4_FILETYPE_MAP, [] { return true; });
	else
	{
		CP4File file(target);
		file.OpenForEdit();
	}
	// Runs after the open, when a depot file can be written.
	if (textCopy && !CopyOnDisk(oldPath, target))
		return false;
	return true;
}

// The target path is settled and guarded first, then the old file is noted as the copy origin,
// then the contents are written. With trustDepot a target already in the depot gets no new origin.
// The result tells whether the disk write worked; the reopen and add steps are not checked.
bool WriteFileAndEditAddToPerforce(const char* path, const char* pathID, CUtlBuffer& contents, const char* oldSource,
                                   bool trustDepot, bool allowHaveRevision)
{
	if (!path || !pathID || !g_pFullFileSystem)
		return false;
	WarnIfNotLeafiest("WriteFileAndEditAddToPerforce", oldSource);

	CBufferString absolute;
	if (Z_IsAbsolutePath(path))
		absolute.Set(path);
	else
	{
		CBufferString folder;
		// A relative path goes below one folder of the search path; an absolute one skips the
		// lookup.
		if (!g_pFullFileSystem->GetSearchPath(pathID, false, &folder, 1) || folder.IsEmpty())
		{
			Log_Warning(LOG_QUARN1IMPORT, "WriteFileAndEditAddToPerforce: search path %s has no folder for %s\n",
			            pathID, CDisplayPath(path).Get());
			return false;
		}
		if (!JoinPathBelowRoot(folder.Get(), path, '\\', absolute))
			return false;
	}
	// The guard runs before the folder is made: not even an empty folder may appear in an old tree.
	CBufferString target;
	if (!GenerateQuarn2Filename(absolute.Get(), pathID, pathID, nullptr, target))
	{
		Log_Warning(LOG_QUARN1IMPORT, "WriteFileAndEditAddToPerforce: %s is not below search path %s\n",
		            CDisplayPath(path).Get(), pathID);
		return false;
	}
	RefuseQuarn1Modification(target.Get());
	NoteConversionOutput(target.Get());
	CreateFolderOf(target.Get());

	if (oldSource)
	{
		// A relative old path is reported, yet the file is still written, merely without an
		// origin. By contrast, an old file in the depot whose depot path cannot be found ends the
		// call before writing.
		if (!Z_IsAbsolutePath(oldSource))
			LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
			                  "\tWriteFileAndEditAddToPerforce required absolute path for \"%s\"!",
			                  CDisplayPath(oldSource).Get());
		else if (ClientConnected() && !(trustDepot && g_pP4->IsInDepot(target.Get())))
		{
			CBufferString stored;
			if (!Z_DetermineCorrectFileCase(oldSource, stored))
				LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kRed,
				                  "\tERROR calling Z_DetermineCorrectFileCase() to fixup file case on \"%s\"!",
				                  CDisplayPath(oldSource).Get());
			else if (g_pP4->IsInDepot(stored.Get()))
			{
				CBufferString depotPath;
				if (!GetDepotPathForFile(stored.Get(), depotPath))
				{
					Log_Warning(LOG_QUARN1IMPORT, "P4CopyFile: Couldn't deduce depot path for source file \"%s\"\n",
					            CDisplayPath(oldSource).Get());
					return false;
				}
				// The changelist counts while the sync is enabled; without it, #have needs both
				// the caller's consent and -nop4sync.
				const char* changelist = IsQuarn1SyncEnabled() ? GetSyncChangelistText() : nullptr;
				if (changelist && changelist[0])
					depotPath.AppendFormat("@%s", changelist);
				else if (allowHaveRevision && HasSwitch("-nop4sync"))
					depotPath.Append("#have");
				StoreFileRemapping(target.Get(), oldSource);
				CP4File origin(target.Get());
				origin.SetCopyOrigin(depotPath.Get());
			}
		}
	}

	CP4File file(target.Get());
	// Taken before the write, because afterwards a new file would already be on disk.
	const int status = file.GetStatus();
	if (status == 2)
		file.Reopen();
	const bool written = g_pFullFileSystem->WriteFile(target.Get(), nullptr, contents);
	if (written)
	{
		// Must follow the write, since it compares the contents on disk.
		CheckIfIdenticalFileIsHigherInPath(target.Get());
		if (IsVerbose())
			Log_Msg(LOG_QUARN1IMPORT, "\t+- Wrote file %s\n", CDisplayPath(target.Get()).Get());
	}
	else
		Log_Warning(LOG_QUARN1IMPORT, "WriteFileAndEditAddToPerforce: unable to write %s\n",
		            CDisplayPath(target.Get()).Get());
	if (status != 1 && status != 2)
		file.OpenForAdd();
	return written;
}

// A target the depot already has keeps its origin, and #have is not used.
bool WriteFileAndEditAddToPerforceSimple(const char* path, const char* pathID, CUtlBuffer& contents,
                                         const char* oldSource)
{
	return WriteFileAndEditAddToPerforce(path, pathID, contents, oldSource, true, false);
}

void RevertUnchangedFiles(const char* changelistDescription)
{
	if (!ClientConnected())
		return;
	Log_Msg(LOG_QUARN1IMPORT, "Reverting unchanged files.\n");
	g_pP4->SetChangelistDescription(changelistDescription);
	g_pP4->RevertUnchanged();
	Log_Msg(LOG_QUARN1IMPORT, "\n");
}

void OnP4FileOpened(const char* /*action*/, int count, const char* const* paths, void* /*userData*/)
{
	// A report for several files, or for none, is ignored; paths is read once the count is known.
	if (count == 1 && paths && paths[0])
		GetCurrentResults().AddFile(paths[0]);
}

// Looks for the file that the search path finds under the same relative name. If that is another
// depot file with the same contents, it is opened for delete. True means such a copy was found,
// even if it was opened before and nothing had to be done.
bool CheckIfIdenticalFileIsHigherInPath(const char* path)
{
	if (!IsIdenticalFileCheckEnabled() || !ClientConnected() || !path || !path[0] || std::strstr(path, "error.zmat"))
		return false;
	if (!Z_IsAbsolutePath(path))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kYellow,
		                  "CheckIfIdenticalFileIsHigherInPath: need absolute path for file %s\n",
		                  CDisplayPath(path).Get());
		return false;
	}
	const char* exportID = nullptr;
	const char* frameID = nullptr;
	// The folder name picks the pair of search paths. Content is tested first, so a path holding
	// both names is treated as content.
	if (std::strstr(path, "\\content\\") || std::strstr(path, "/content/"))
	{
		exportID = "EXPORT_CONTENT";
		frameID = "CONTENT";
	}
	else if (std::strstr(path, "\\game\\") || std::strstr(path, "/game/"))
	{
		exportID = "EXPORT_GAME";
		frameID = "GAME";
	}
	else
		return false;

	// A path outside the export folder of its kind has nothing to compare against.
	CBufferString relative;
	if (!g_pFullFileSystem->FullPathToRelativePathEx(path, exportID, relative))
		return false;
	CBufferString found;
	if (!g_pFullFileSystem->RelativePathToFullPath(relative.Get(), frameID, found) || found.IsEmpty())
		return false;
	// The search path leads back to the file itself, so no other copy comes before it.
	if (Z_PathsMatch(found.Get(), path))
		return false;
	std::string foundFolder(found.Get());
	Z_StripFilename(foundFolder.data());
	if (Z_stristr_fast(foundFolder.c_str(), "_imported"))
	{
		LoggingSystem_Log(
		    LOG_QUARN1IMPORT, LS_WARNING, kYellow,
		    "CheckIfIdenticalFileIsInHigherPath: found imported file \"%s\" in the imported dir that does "
		    "not match the file %s. If this happens there is a bug!\n",
		    CDisplayPath(found.Get()).Get(), CDisplayPath(path).Get());
		return false;
	}
	if (!g_pP4->IsInDepot(found.Get()))
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kYellow,
		                  "Warning found identical imported file \"%s\" at different location %s. But it is not in "
		                  "perforce! You should remove this file.\n",
		                  CDisplayPath(path).Get(), CDisplayPath(found.Get()).Get());
		return false;
	}
	// A file without depot records is not a candidate for deletion.
	if (g_pP4->GetFileRecords(found.Get(), 0, 50, true).m_nCount <= 0)
		return false;
	// Reads both files in full, so it stands behind the tests that need less work.
	if (!FilesHaveIdenticalContents(path, found.Get()))
		return false;
	// A copy that already has a pending action is left alone, which also avoids a second open for
	// delete.
	if (g_pP4->GetOpenedAction(found.Get()) == P4_ACTION_NONE)
	{
		LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, kYellow,
		                  "Warning found identical imported file \"%s\" at different location %s. Opening for "
		                  "delete.\n",
		                  CDisplayPath(path).Get(), CDisplayPath(found.Get()).Get());
		RefuseQuarn1Modification(found.Get());
		// A further copy may sit higher still; a failed open would find this one again, so stop there.
		if (g_pP4->OpenForDelete(found.Get()))
			CheckIfIdenticalFileIsHigherInPath(path);
	}
	return true;
}
