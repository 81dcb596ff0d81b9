// Agent hulls from typed data files: hull records by name in "scripts/nav_hulls.zdata", named lists of them
// (presets) in "scripts/nav_hulls_presets.zdata", and how the generation parameters choose their hull list.
#pragma once

#include <navlib/navgenparams.h>

// The hulls of a preset, in the preset's order (unknown names are skipped); false when a file is missing or not
// loaded, or the preset is unknown or empty.
bool LoadHullsFromPreset(CNavGenParams& params, const char* presetName);
// Every hull record of a hull data file, in file order; the list is emptied first.
bool LoadHullsFromFile(CNavGenParams& params, const CUtlString& path);
// The override file (unless the project defaults are asked for), else the preset, else the project default hulls
// or the explicit list.
void SelectHulls(CNavGenParams& params, const char* presetName, const CUtlString& overridePath,
	const CUtlVector<NavGenHull_t>& explicitHulls);
