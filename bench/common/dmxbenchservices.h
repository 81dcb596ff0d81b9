// What a benchmark of DMX files starts once before it builds elements: quiet logging, the element factories, the DMX
// encodings and their updaters, and undo recording off.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <dmserializers/dmserializers.h>
#include <plinth0/logging.h>

inline void StartDmxBenchServices()
{
	static const bool s_bReady = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		InstallDmxEncodings();
		InstallDmxFormatUpdaters();
		g_pDataModel->SetUndoEnabled(false);
		return true;
	}();
	(void)s_bReady;
}
