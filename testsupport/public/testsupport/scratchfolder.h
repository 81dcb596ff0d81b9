// A fresh folder under the temporary folder ($TMPDIR, else /tmp), removed with everything in it at the end.
#pragma once

#include <string>

namespace testsupport
{
class CScratchFolder
{
public:
	// prefix names the folder ("<prefix>_<process id>_<n>") so a left-over one shows which tests made it.
	explicit CScratchFolder(const std::string& prefix = "quarn_test");
	~CScratchFolder();
	CScratchFolder(const CScratchFolder&) = delete;
	CScratchFolder& operator=(const CScratchFolder&) = delete;

	// Empty when the folder could not be made (the constructor then fails the running test).
	const std::string& Root() const { return m_Root; }
	// root + "/" + relative.
	std::string Path(const std::string& relative) const { return m_Root + "/" + relative; }

	// Writes a file below the root, making its folders; returns its full path.
	std::string Write(const std::string& relative, const std::string& bytes) const;
	// The bytes of a file below the root, or ifMissing.
	std::string Read(const std::string& relative, const std::string& ifMissing = "") const;
	void MakeDir(const std::string& relative) const;
	bool Exists(const std::string& relative) const;

private:
	std::string m_Root;
};
} // namespace testsupport
