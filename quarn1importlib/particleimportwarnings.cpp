#include <quarn1importlib/particlematerials.h>

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importlogging.h>

#include <plinth0/logging.h>
#include <plinth0/strtools_format.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
std::vector<std::string>& Warnings()
{
	static std::vector<std::string> s_Warnings;
	return s_Warnings;
}

char g_szExportRoot[260] = "";
} // namespace

void ReportParticleImportWarning(const char* text)
{
	if (!text)
		return;
	LoggingSystem_Log(LOG_PARTICLEIMPORT, LS_WARNING, "%s", text);
	Warnings().emplace_back(text);
}

void ReportParticleImportWarningF(const char* format, ...)
{
	// A longer warning (a name of any length) is cut, but keeps its line end.
	char text[2048];
	va_list args;
	va_start(args, format);
	Z_vsnprintfLine(text, sizeof(text), format, args);
	va_end(args);
	ReportParticleImportWarning(text);
}

const std::vector<std::string>& GetParticleImportWarnings() { return Warnings(); }
void ClearParticleImportWarnings() { Warnings().clear(); }

void SetParticleExportRoot(const char* exportRoot)
{
	// A root that does not fit is not kept cut (its text would name another folder): without a root nothing is
	// written, and the warning says why.
	const char* root = exportRoot ? exportRoot : "";
	if (std::strlen(root) >= sizeof(g_szExportRoot))
	{
		g_szExportRoot[0] = '\0';
		ReportParticleImportWarningF("WARNING: Export root '%s' is longer than %d characters; no texture or sheet is "
		                             "written below it.\n",
		                             CDisplayPath(root).Get(), int(sizeof(g_szExportRoot)) - 1);
		return;
	}
	std::strcpy(g_szExportRoot, root);
}

const char* GetParticleExportRoot() { return g_szExportRoot; }
