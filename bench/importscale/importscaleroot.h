// A scratch game root for the import benchmarks: the old mod's game and content trees and the new mod's, below
// $TMPDIR (else /tmp), with the file-system module loaded, the importer's search paths on them, the settings files
// an import reads, and the log silenced (the messages are still formatted, as in a real run). Everything below the
// root is removed at the end.
#pragma once

#include <plinth0/logging.h>

#include <cstddef>
#include <string>

class CImportScaleRoot
{
public:
	explicit CImportScaleRoot(const char* prefix);
	~CImportScaleRoot();
	CImportScaleRoot(const CImportScaleRoot&) = delete;
	CImportScaleRoot& operator=(const CImportScaleRoot&) = delete;

	// False when the folder or the file-system module could not be had; the reason went to stderr.
	bool IsReady() const { return m_bReady; }
	const std::string& Root() const { return m_Root; }
	std::string Path(const std::string& relative) const { return m_Root + "/" + relative; }

	// The four trees (absolute, no trailing separator).
	std::string OldGame() const { return Path("old/game/oldmod"); }
	std::string OldContent() const { return Path("old/content/oldmod"); }
	std::string NewGame() const { return Path("new/game/newmod"); }
	std::string NewContent() const { return Path("new/content/newmod"); }

	// Empties the old and new trees and removes what lies beside them below "old" and "new", keeping the settings
	// files; the next import starts from the state the constructor made.
	void ResetTrees() const;
	// Writes a file, making its folders; false when it cannot.
	static bool WriteFile(const std::string& path, const void* data, size_t size);
	static bool WriteFile(const std::string& path, const std::string& text)
	{
		return WriteFile(path, text.data(), text.size());
	}

private:
	class CSilentListener final : public ILoggingListener
	{
	public:
		void Log(const LoggingContext_t*, const char*) override {}
	};

	void WriteSettings() const;

	std::string m_Root;
	bool m_bReady = false;
	bool m_bPathsAdded = false;
	CSilentListener m_Silent;
};

// The one scratch root of the program, made on first use and removed at exit.
CImportScaleRoot& SharedImportScaleRoot();
