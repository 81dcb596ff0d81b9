// What a benchmark of the map document starts once before it builds anything: quiet logging, the file-system module
// from beside the executable, the element factories, the DMX encodings and their updaters, undo recording off and
// the document's node classes. False when the file-system module does not load.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <dmserializers/dmserializers.h>
#include <mapdoclib/document/mapdocstandins.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/filesystem.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

inline bool StartMapDocBenchServices()
{
	LoggingSystem_PushLoggingState(false, true);
	g_pFullFileSystem =
		static_cast<IFileSystem*>(Plat_LoadModuleInterface("filesystem_stdio", FILESYSTEM_INTERFACE_VERSION));
	InstallDmElementFactories();
	InstallDmxEncodings();
	InstallDmxFormatUpdaters();
	g_pDataModel->SetUndoEnabled(false);
	LinkMapDocStandInClasses();
	CMapNodeFactory::Initialize();
	return g_pFullFileSystem != nullptr;
}
