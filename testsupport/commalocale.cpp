// The comma locale: an installed one, else a locale of one numeric category compiled by localedef.
#include <testsupport/commalocale.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves the declaration of environ to the program; posix_spawnp gets it below so that
// localedef runs with this process's environment.
extern char** environ;

namespace testsupport
{
namespace
{
// Serves as the output folder's name under the scratch root and as the name given to setlocale,
// which looks for it under LOCPATH, so both uses must agree.
constexpr const char* kBuiltName = "quarn_comma";

// Asks the C library for the separator in force, since a locale can load under a known name and
// still use a point.
bool DecimalPointIsComma()
{
	const lconv* conventions = std::localeconv();
	return conventions && conventions->decimal_point && std::strcmp(conventions->decimal_point, ",") == 0;
}

// Waits for the child to end. Exit codes 0 and 1 count as success; 2 or more, or death by a
// signal, as failure.
bool RunLocaleDef(const std::string& source, const std::string& output)
{
	// argv takes pointers to writable chars, so the fixed arguments live in local strings that
	// outlast the spawn call.
	std::string program = "localedef", force = "-c", input = "-i", charmapSwitch = "-f", charmap = "UTF-8";
	char* argv[] = {program.data(), force.data(), input.data(), const_cast<char*>(source.c_str()),
		charmapSwitch.data(), charmap.data(), const_cast<char*>(output.c_str()), nullptr};
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	// Its warnings about the categories left out are of no interest.
	posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
	posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
	pid_t pid = 0;
	const int started = posix_spawnp(&pid, "localedef", &actions, nullptr, argv, environ);
	posix_spawn_file_actions_destroy(&actions);
	// posix_spawnp returns an error number, not -1, so anything but zero means there is no child
	// to wait for.
	if (started != 0)
		return false;
	int status = 0;
	if (waitpid(pid, &status, 0) != pid)
		return false;
	// localedef answers 1 for the warnings -c lets it pass; the locale is written all the same.
	return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}
} // namespace

CScopedCommaLocale::CScopedCommaLocale()
{
	// A null name only queries. The result is copied at once because a later setlocale call may
	// overwrite the returned string.
	const char* previous = std::setlocale(LC_NUMERIC, nullptr);
	m_PreviousLocale = previous ? previous : "C";
	if (const char* locPath = std::getenv("LOCPATH"))
	{
		m_bHadLocPath = true;
		m_PreviousLocPath = locPath;
	}
	for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "nl_NL.UTF-8"})
	{
		if (std::setlocale(LC_NUMERIC, name) && DecimalPointIsComma())
		{
			m_bActive = true;
			return;
		}
	}
	m_pFolder = std::make_unique<CScratchFolder>("quarn_locale");
	if (m_pFolder->Root().empty())
		return;
	const std::string source = m_pFolder->Write("comma.src",
		"LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \"\"\ngrouping -1\nEND LC_NUMERIC\n");
	if (!RunLocaleDef(source, m_pFolder->Path(kBuiltName)))
		return;
	setenv("LOCPATH", m_pFolder->Root().c_str(), 1);
	m_bActive = std::setlocale(LC_NUMERIC, kBuiltName) != nullptr && DecimalPointIsComma();
	if (!m_bActive)
		Restore();
}

CScopedCommaLocale::~CScopedCommaLocale()
{
	Restore();
}

void CScopedCommaLocale::Restore()
{
	// A failed constructor has already restored, and the destructor calls again; the flag keeps
	// that second call from undoing locale changes made in between.
	if (m_bRestored)
		return;
	m_bRestored = true;
	std::setlocale(LC_NUMERIC, m_PreviousLocale.c_str());
	if (m_bHadLocPath)
		setenv("LOCPATH", m_PreviousLocPath.c_str(), 1);
	else
		unsetenv("LOCPATH");
}
} // namespace testsupport
