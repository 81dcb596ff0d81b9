// One object in each file that defines classes of the schema module. The registration refers to them, so a
// program that links the registration (a static library member is only linked when referred to) links every class
// of the module with it.
#pragma once

extern const int g_nToolUtils2AssetTypeInfoFile;
extern const int g_nToolUtils2AssetTypeSubRecordsFile;
extern const int g_nToolUtils2AssetFiltersFile;
extern const int g_nToolUtils2ToolInfoFile;
extern const int g_nToolUtils2ModuleManifestsFile;
