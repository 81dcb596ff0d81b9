// Start-up shared by the exit-order programs: the services a document needs, started by hand as the document
// benchmarks start them, and a fresh folder with a "maps" folder below it for the document's map file.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Starts the services and makes "<TMPDIR>/<prefix>XXXXXX/maps"; false (with a line on stderr for the file system)
// when any of it fails. *folder receives the made folder.
inline bool StartExitProgram(const char* prefix, std::string* folder)
{
	LoggingSystem_PushLoggingState(false, true);
	g_pFullFileSystem =
		static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	if (!g_pFullFileSystem)
	{
		std::fprintf(stderr, "the file-system module does not load\n");
		return false;
	}
	InstallDmElementFactories();
	InstallDmxEncodings();
	InstallDmxFormatUpdaters();
	g_pDataModel->SetUndoEnabled(false);
	LinkMapDocStandInClasses();
	CMapNodeFactory::Initialize();

	const char* tmp = std::getenv("TMPDIR");
	std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
	if (!::mkdtemp(pattern.data()))
		return false;
	*folder = pattern;
	return ::mkdir((*folder + "/maps").c_str(), 0700) == 0;
}
