#include <quarn1importlib/pathmapping.h>

#include "customermachine.h"
#include <quarn1importlib/importlogging.h>
#include <quarn1importlib/nameremaptable.h>

#include <appframework/iapplication.h>
#include <appframework/interfaces.h>
#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/pathcase.h>
#include <plinth0/plat_system.h>
#include <plinth0/searchpathutils.h>
#include <plinth0/strtools_path.h>
#include <plinth0/strtools_text.h>

#include <cctype>
#include <cstring>
#include <string>

bool IsImporterOnCustomerMachine()
{
	if (g_pApplication)
		return g_pApplication->IsRunningOnCustomerMachine();
	return Plat_IsRunningOnCustomerMachine();
}

namespace
{
std::size_t FindCaseBlind(const std::string& text, const char* find, std::size_t from = 0)
{
	const std::size_t length = std::strlen(find);
	for (std::size_t i = from; i + length <= text.size(); ++i)
	{
		std::size_t j = 0;
		while (j < length && std::tolower(static_cast<unsigned char>(text[i + j])) ==
		                         std::tolower(static_cast<unsigned char>(find[j])))
			++j;
		if (j == length)
			return i;
	}
	return std::string::npos;
}

// Copies a finished name into a caller buffer; a name that does not fit is an error, never a cut path.
bool CopyToBuffer(const CBufferString& name, char* out, int outSize, const char* function)
{
	if (!out || outSize <= 0 || name.Length() >= outSize)
	{
		Log_Warning(LOG_QUARN1IMPORT, "%s: path does not fit its %d-character buffer: %s\n", function, outSize,
		            name.Get());
		return false;
	}
	std::memcpy(out, name.Get(), std::size_t(name.Length()) + 1);
	return true;
}

// A relative name whose ".." parts climb above its start would land outside the folder it is joined to.
bool RelativePathStaysInside(const char* relative)
{
	std::string copy(relative);
	return Z_RemoveDotSlashes(copy.data(), '\\');
}
} // namespace

bool JoinPathBelowRoot(const char* root, const char* relative, char sep, CBufferString& out)
{
	if (!root || !relative)
		return false;
	std::string rel(relative);
	Z_FixSlashes(rel.data(), sep);
	if (Z_IsAbsolutePath(rel.c_str()) || !Z_RemoveDotSlashes(rel.data(), sep))
	{
		Log_Warning(LOG_QUARN1IMPORT, "Refusing path '%s': it leaves the folder %s\n", relative, root);
		return false;
	}
	CBufferString joined(root);
	joined.FixSlashes(sep);
	joined.ExtendPath(rel.c_str(), sep);
	out.Set(joined.Get());
	return true;
}

bool NormalizeQuarn2FileName(CBufferString& path, const char* extension)
{
	const bool wasAbsolute = Z_IsAbsolutePath(path.Get());
	if (extension && extension[0])
		path.SetExtension(extension);
	path.ToLowerFast();
	std::string text(path.Get());
	if (!text.empty())
	{
		Z_FixDoubleSlashes(text.data());
		text.resize(std::strlen(text.c_str()));
	}
	if (!IsImporterOnCustomerMachine())
	{
		Z_FixupPathSpaceToUnderscore(text.data());
		Z_FixupPathCharToUnderscore(text.data(), '(');
		Z_FixupPathCharToUnderscore(text.data(), ')');
	}
	Z_FixupPathCharToUnderscore(text.data(), '\'');
	Z_FixupPathCharToUnderscore(text.data(), '!');
	path.Set(text.c_str());
	path.FixupPathName('\\');
	text = path.Get();
	if (!wasAbsolute)
	{
		for (char& c : text)
		{
			const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
			                     c == '-' || c == '.' || c == '\\' || c == '_';
			if (!allowed)
				c = '_';
		}
	}
	std::size_t at = FindCaseBlind(text, "\\materialsrc\\");
	if (at != std::string::npos)
		text.replace(at, std::strlen("\\materialsrc\\"), "\\materials\\");
	at = FindCaseBlind(text, "\\sound\\");
	if (at != std::string::npos)
		text.insert(at + std::strlen("\\sound"), "s");
	at = FindCaseBlind(text, "\\maps\\");
	if (at != std::string::npos)
	{
		// A replacement ends in the separator that may begin the next match.
		while ((at = FindCaseBlind(text, "\\instances\\", at)) != std::string::npos)
		{
			text.replace(at, std::strlen("\\instances\\"), "\\prefabs\\");
			at += std::strlen("\\prefabs");
		}
	}
	path.Set(text.c_str());
	return true;
}

bool GenerateQuarn2Filename(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                            const char* extension, CBufferString& out)
{
	if (!oldPath)
		return false;
	if (!Z_IsAbsolutePath(oldPath))
	{
		if (!RelativePathStaysInside(oldPath))
		{
			Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: refusing '%s': its '..' parts leave its folder\n",
			            oldPath);
			return false;
		}
		CBufferString name(oldPath);
		NormalizeQuarn2FileName(name, extension);
		out.Set(name.Get());
		return true;
	}
	if (!sourcePathID || !targetPathID)
	{
		Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: requires source and dest paths to convert absolute path "
		                              "for quarn 1 filename!\n");
		return false;
	}
	CBufferString relative;
	if (!g_pFullFileSystem || !g_pFullFileSystem->FullPathToRelativePathEx(oldPath, sourcePathID, relative))
		return false;
	CUtlVector<CUtlString> folders;
	GetSearchPathList(folders, false, targetPathID);
	if (folders.Count() == 0 || folders[0].IsEmpty())
	{
		Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: search path %s has no folder for %s\n", targetPathID,
		            oldPath);
		return false;
	}
	CBufferString name;
	if (!JoinPathBelowRoot(folders[0].Get(), relative.Get(), '\\', name))
		return false;
	NormalizeQuarn2FileName(name, extension);
	out.Set(name.Get());
	return true;
}

bool GenerateQuarn2Filename(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                            const char* extension, char* out, int outSize)
{
	CBufferString name;
	if (!GenerateQuarn2Filename(oldPath, sourcePathID, targetPathID, extension, name))
		return false;
	return CopyToBuffer(name, out, outSize, "GenerateQuarn2Filename");
}

bool GenerateQuarn2Filename(const char* oldPath, const char* extension, CBufferString& out)
{
	if (!oldPath)
		return false;
	if (Z_IsAbsolutePath(oldPath) && oldPath != out.Get())
	{
		Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: requires relative path for quarn 1 filename!\n");
		return false;
	}
	if (Z_IsAbsolutePath(oldPath))
		return NormalizeQuarn2FileName(out, extension);
	return GenerateQuarn2Filename(oldPath, nullptr, nullptr, extension, out);
}

bool GenerateQuarn2Filename(const char* oldPath, const char* extension, char* out, int outSize)
{
	if (!oldPath)
		return false;
	if (Z_IsAbsolutePath(oldPath) && oldPath != out)
	{
		Log_Warning(LOG_QUARN1IMPORT, "GenerateQuarn2Filename: requires relative path for quarn 1 filename!\n");
		return false;
	}
	CBufferString name;
	if (Z_IsAbsolutePath(oldPath))
	{
		name.Set(oldPath);
		NormalizeQuarn2FileName(name, extension);
	}
	else if (!GenerateQuarn2Filename(oldPath, nullptr, nullptr, extension, name))
		return false;
	return CopyToBuffer(name, out, outSize, "GenerateQuarn2Filename");
}

bool GenerateDestFileNameAndMakeDir(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                                    const char* extension, CBufferString& out)
{
	if (!oldPath || !Z_IsAbsolutePath(oldPath))
	{
		Log_Warning(LOG_QUARN1IMPORT,
		            "GenerateDestFileNameAndMakeDir: requires absolute path for quarn 1 filename!\n");
		return false;
	}
	CBufferString name;
	if (!GenerateQuarn2Filename(oldPath, sourcePathID, targetPathID, extension, name))
		return false;
	std::string folder(name.Get());
	Z_StripFilename(folder.data());
	if (g_pFullFileSystem)
		g_pFullFileSystem->CreateDirHierarchy(folder.c_str(), nullptr);
	out.Set(name.Get());
	return true;
}

bool GenerateDestFileNameAndMakeDir(const char* oldPath, const char* sourcePathID, const char* targetPathID,
                                    const char* extension, char* out, int outSize)
{
	CBufferString name;
	if (!GenerateDestFileNameAndMakeDir(oldPath, sourcePathID, targetPathID, extension, name))
		return false;
	return CopyToBuffer(name, out, outSize, "GenerateDestFileNameAndMakeDir");
}

bool Z_DetermineCorrectFileCase(const char* path, CBufferString& out)
{
	if (!path)
		return false;
	if (IsImporterOnCustomerMachine())
	{
		out.Set(path);
		return true;
	}
	CBufferString resolved;
	if (!Plat_ResolvePathCase(path, resolved))
		return false;
	out.Set(resolved.Get());
	return true;
}

void StoreFileRemapping(const char* newFullPath, const char* oldFullPath)
{
	if (!g_pFullFileSystem || !newFullPath || !oldFullPath)
		return;
	CBufferString newRelative;
	if (!g_pFullFileSystem->FullPathToRelativePathEx(newFullPath, "EXPORT_CONTENT", newRelative) &&
	    !g_pFullFileSystem->FullPathToRelativePathEx(newFullPath, "EXPORT_GAME", newRelative) &&
	    !g_pFullFileSystem->FullPathToRelativePathEx(newFullPath, "GAME", newRelative))
	{
		Log_Warning(LOG_QUARN1IMPORT, "StoreFileRemapping: Unable to calc relative path for file %s\n", newFullPath);
		return;
	}
	CBufferString oldRelative;
	if (!g_pFullFileSystem->FullPathToRelativePathEx(oldFullPath, "IMPORT_GAME", oldRelative) &&
	    !g_pFullFileSystem->FullPathToRelativePathEx(oldFullPath, "IMPORT_CONTENT", oldRelative))
	{
		Log_Warning(LOG_QUARN1IMPORT, "StoreFileRemapping: Unable to calc relative path for file %s\n", oldFullPath);
		return;
	}
	CUtlString newName(Z_UnqualifiedFileName(newRelative.Get()));
	CUtlString oldName(Z_UnqualifiedFileName(oldRelative.Get()));
	newName = newName.StripExtension();
	oldName = oldName.StripExtension();
	if (Z_stricmp_fast(newName.Get(), oldName.Get()) != 0)
		AddRemapEntry("qrn2filenamechange", newRelative.Get(), oldRelative.Get(), false);
}
