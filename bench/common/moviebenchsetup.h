// The element framework as the movie-object benchmarks use it: the element factories installed once, undo off, and
// log output held back, so that a timing measures the work and not the console.
#pragma once

#include <datamodel/datamodel.h>
#include <datamodel/dmelementfactory.h>
#include <plinth0/logging.h>

inline void StartMovieBench()
{
	static const bool s_bDone = [] {
		LoggingSystem_PushLoggingState(false, true);
		InstallDmElementFactories();
		g_pDataModel->SetUndoEnabled(false);
		return true;
	}();
	(void)s_bDone;
}

// A new element of a type and name in no file.
inline CDmElement* NewMovieBenchElement(const char* type, const char* name)
{
	return g_pDataModel->GetElement(g_pDataModel->CreateElement(type, name));
}
