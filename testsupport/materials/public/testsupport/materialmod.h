// A scratch mod ("game" and "content" search paths) over the real file-system and resource-system modules, with the
// tools' material services connected to the resource system. The resource system keeps what it loaded for the life
// of its module's life, so every mod names its files under a folder of its own (Name). Material handles must be
// released before the mod goes.
#pragma once

#include <memory>
#include <string>

class IFileSystem;

namespace testsupport
{
class CScratchFolder;

class CMaterialTestMod
{
public:
	CMaterialTestMod();
	~CMaterialTestMod();
	CMaterialTestMod(const CMaterialTestMod&) = delete;
	CMaterialTestMod& operator=(const CMaterialTestMod&) = delete;

	// False when a module could not be loaded or the services not connected.
	bool IsReady() const { return m_bReady; }
	// "materials/<unique folder>/<file>".
	std::string Name(const std::string& file) const;
	// A material as KeyValues text ("Layer0" { body }) in the content tree; returns its resource name.
	std::string WriteMaterial(const std::string& file, const std::string& body) const;
	// Any text under the content tree at a resource name.
	void WriteContentFile(const std::string& name, const std::string& text) const;
	// A compiled RGBA texture of that size in the game tree at a resource name ("....ztex").
	bool WriteTexture(const std::string& name, int width, int height) const;

private:
	std::unique_ptr<CScratchFolder> m_pScratch;
	std::string m_Folder;
	void* m_pFileSystemModule = nullptr;
	void* m_pResourceModule = nullptr;
	IFileSystem* m_pFileSystem = nullptr;
	IFileSystem* m_pPreviousFileSystem = nullptr; // given back at the end
	bool m_bReady = false;
};
} // namespace testsupport
