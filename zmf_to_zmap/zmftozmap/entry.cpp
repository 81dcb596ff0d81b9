// The entry of one map's conversion: configure the editor library once, build the resource key lists, make the
// document, walk the old map into it and write it.
#include <zmftozmap/mapimportlists.h>
#include <zmftozmap/zmftozmap.h>


#include <mapdoclib/document/editorgameconfig.h>
#include <mapdoclib/document/editoroptions.h>
#include <mapdoclib/document/mapdoc.h>
#include <mapdoclib/document/mapfilemanager.h>

#include <memory>

bool SaveMapDocumentFile(IMapFileReference* referrer, const char* path, int encoding)
{
	// Only a clean write counts: a file written past 0x7fffffff bytes fails the map like a failed write.
	if (referrer && GetMapFileManager().SaveMapFile(referrer, encoding, path, true) == MAP_FILE_SAVE_OK)
		return true;
	Log_Warning(LOG_ZMFTOZMAP, "Failed to write map document to specified file: %s\n", path);
	return false;
}

bool CZMFtoZMAP::ConvertZMFtoZMAP(const char* oldPath, const char* newPath, bool isReferencedMap,
	CUtlVector<CUtlString>* referencedMaps)
{
	if (!oldPath || !newPath)
		return false;
	CEditorOptions& options = GetEditorOptions();
	if (!options.IsConfigured())
	{
		CUtlString error;
		const int configured = options.Configure(nullptr, &error);
		if (configured == EDITOR_CONFIG_FATAL)
		{
			LoggingSystem_LogEx(LOG_ZMFTOZMAP, LS_ERROR, "zmf_to_zmap/zmftozmap", 850, "CZMFtoZMAP::ConvertZMFtoZMAP",
				nullptr, Color(), "%s\n", error.Get());
			return false;
		}
		if (configured == EDITOR_CONFIG_WARNING)
			Log_Warning(LOG_ZMFTOZMAP, "%s\n", error.Get());
	}
	if (!BuildResourceKeyLists())
		return false;

	auto doc = std::make_unique<CMapDoc>(nullptr, 3, 0);
	if (!doc->NewMap(newPath))
		return false;
	GetMapFileBaseName(oldPath, &g_CurrentMapName);
	bool result = ConstructDocument(oldPath, doc.get(), isReferencedMap, referencedMaps);
	if (result)
		result = SaveMapDocumentFile(doc.get(), newPath, 0);
	doc.reset();
	g_CurrentMapName.Set("");
	return result;
}
