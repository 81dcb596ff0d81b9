// A scratch mod whose folder is the file system's "GAME" path while it lives, for place names and hull files.
#pragma once

#include <testsupport/scratchfolder.h>

#include <plinth0/filesystem.h>
#include <plinth0/plat_module.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace navtest
{
// The function-local static loads the module on the first call only; a null result is kept too, so
// a failed load is not tried again.
inline IFileSystem* LoadNavTestFileSystem()
{
	static IFileSystem* s_pFileSystem =
		static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	return s_pFileSystem;
}

// Each instance saves the g_pFullFileSystem it finds and puts it back on destruction, so nested
// instances must end in reverse order of creation.
class CNavScratchMod
{
public:
	CNavScratchMod() : m_Scratch("navmod")
	{
		m_pFileSystem = LoadNavTestFileSystem();
		EXPECT_NE(m_pFileSystem, nullptr);
		// EXPECT_NE records the failure but does not return. Leaving here keeps the global
		// untouched, and the destructor tests the same pointer so it undoes nothing.
		if (!m_pFileSystem)
			return;
		m_pPrevious = g_pFullFileSystem;
		g_pFullFileSystem = m_pFileSystem;
		m_pFileSystem->AddSearchPath(m_Scratch.Root().c_str(), "GAME");
	}
	~CNavScratchMod()
	{
		if (!m_pFileSystem)
			return;
		m_pFileSystem->RemoveSearchPath(m_Scratch.Root().c_str(), "GAME");
		g_pFullFileSystem = m_pPrevious;
	}
	CNavScratchMod(const CNavScratchMod&) = delete;
	CNavScratchMod& operator=(const CNavScratchMod&) = delete;

	void Write(const std::string& name, const std::string& text) const { m_Scratch.Write(name, text); }

private:
	testsupport::CScratchFolder m_Scratch;
	IFileSystem* m_pFileSystem = nullptr;
	IFileSystem* m_pPrevious = nullptr;
};
} // namespace navtest
