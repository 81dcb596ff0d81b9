// The form in which the importer shows a path to its user.
#pragma once

#include <plinth0/bufferstring.h>

class CFileCaseCache;

// Inside the importer paths keep backslashes and are lower-cased on the way to the new tree; what a user reads must
// be a path the shell can open. The shown form uses '/' only and, for an absolute path, the letter case of every
// folder and file that exists on disk (components that do not exist yet keep the case given). Control characters
// are shown escaped (see CDisplayText). Files the program reads back (caches, lists, settings) keep their stored form
// and never go through here.
//
//     Log_Msg(LOG_QUARN1IMPORT, "Wrote %s\n", CDisplayPath(path).Get());
class CDisplayPath
{
public:
	explicit CDisplayPath(const char* path);
	// For a path the caller knows to be spelt as stored (a scan listed it so): only its separators change.
	struct StoredSpelling_t
	{
	};
	CDisplayPath(const char* path, StoredSpelling_t);
	const char* Get() const { return m_Text.Get(); }

private:
	CBufferStringN<260> m_Text;
};

// A name or reference from outside (a file's contents, an argument, a settings file) as a message shows it: control
// characters, which would move the cursor, set the terminal's title or split a log line, are shown escaped (\t, \n,
// \r, else \xNN for each byte, C1 controls in their two UTF-8 bytes); everything else, backslashes included, as it
// is. Only for what goes into messages: files keep the bytes.
//
//     Log_Warning(LOG_QUARN1IMPORT, "Unknown shader %s\n", CDisplayText(shader).Get());
class CDisplayText
{
public:
	explicit CDisplayText(const char* text);
	CDisplayText(const CDisplayText&) = delete;
	CDisplayText& operator=(const CDisplayText&) = delete;
	const char* Get() const { return m_pText; }

private:
	const char* m_pText;
	CBufferStringN<128> m_Escaped;
};

// Whether text holds anything CDisplayText escapes.
bool HasDisplayControlCharacters(const char* text, size_t length);
// Appends text to out with what CDisplayText escapes escaped.
void AppendDisplayEscaped(CBufferString& out, const char* text, size_t length);

// While one lives, paths shown on this thread that the scan behind scanned found in folders spelt as stored are shown
// as they are (separators aside) without a look at the disk: that scan listed them as stored. Other paths are shown
// as ever. For the messages of a step over a scanned list; scanned must outlive the scope.
class CDisplayPathScanScope
{
public:
	explicit CDisplayPathScanScope(CFileCaseCache& scanned);
	~CDisplayPathScanScope();
	CDisplayPathScanScope(const CDisplayPathScanScope&) = delete;
	// The scan vouching for paths shown on this thread, or null: work handed to other threads opens a scope of its
	// own over the same scan, so its messages are shown as this thread would show them.
	static CFileCaseCache* Current();
	CDisplayPathScanScope& operator=(const CDisplayPathScanScope&) = delete;

private:
	CFileCaseCache* m_pPrevious;
};
