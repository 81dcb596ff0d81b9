// A numeric locale whose decimal point is a comma, for tests of code that must write and read numbers the same way
// whatever locale the process runs under. An installed locale is taken when there is one; otherwise a minimal one is
// built with localedef into a scratch folder named by LOCPATH.
#pragma once

#include <testsupport/scratchfolder.h>

#include <memory>
#include <string>

namespace testsupport
{
class CScopedCommaLocale
{
public:
	// Switches LC_NUMERIC; the previous locale and LOCPATH come back on destruction.
	CScopedCommaLocale();
	~CScopedCommaLocale();
	CScopedCommaLocale(const CScopedCommaLocale&) = delete;
	CScopedCommaLocale& operator=(const CScopedCommaLocale&) = delete;

	// False when no comma locale could be installed or built (no localedef on the machine).
	bool IsActive() const { return m_bActive; }
	// Puts the previous numeric locale back before the holder goes (for checks made under the C locale).
	void Restore();

private:
	bool m_bActive = false;
	bool m_bRestored = false;
	std::string m_PreviousLocale;
	bool m_bHadLocPath = false;
	std::string m_PreviousLocPath;
	std::unique_ptr<CScratchFolder> m_pFolder;
};
} // namespace testsupport
