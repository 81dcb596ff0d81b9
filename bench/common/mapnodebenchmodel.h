// What a benchmark of map nodes alone starts once: quiet logging, the element factories, undo recording off and the
// document's node classes. No file system or DMX encodings (see mapdocbenchservices.h for a whole document).
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <mapdoclib/nodes/mapnodefactory.h>
#include <plinth0/logging.h>

inline void StartMapNodeBenchModel()
{
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		CMapNodeFactory::Initialize();
		return true;
	}();
	(void)s_bReady;
}
