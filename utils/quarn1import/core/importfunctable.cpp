/*
 * Binds converter names to functions and translates in both directions: FindImportFuncRow goes
 * from a name to a row, GetImportFuncName from a function to its name. Names without a conversion
 * still get a row, filled by an instance of NotAvailableRow that logs the converter's name and
 * fails. The table is constant, so lookups need no set-up.
 */
#include "importfunctable.h"

#include "decalsprays.h"
#include "importerlogging.h"
#include "mapconverters.h"
#include "materialconverters.h"
#include "particlesteps.h"
#include "scriptconverters.h"
#include "soundscapeconverter.h"
#include "textconverters.h"
#include "uiimageconverters.h"

#include <plinth0/strtools_text.h>
#include <quarn1importlib/displaypath.h>

namespace
{
// The map-manifest, scene and image converters, and the few text converters that lack what they need, have
// no conversion in this program. Each such row still has its own function so that a file dispatched to it
// fails visibly, with the converter named, instead of being imported or skipped.
ImportResult_t ReportConverterNotAvailable(const char* converter, const char* oldPath, char* outPath, int outSize)
{
	// Empties the output path, so that a caller never takes text left in its buffer for a file
	// that was produced. A null or zero-sized buffer is left alone.
	if (outPath && outSize > 0)
		outPath[0] = '\0';
	LoggingSystem_Log(LOG_QUARN1IMPORT, LS_WARNING, ImportColors::Red,
	                  "\tCannot import %s: converter %s converts nothing in this program.\n", CDisplayPath(oldPath).Get(),
	                  converter);
	return IMPORT_RESULT_FAILED;
}

// ImportFunc_t has no parameter for a name, so the row number is built into the type. Each
// instance is a function of its own, which also lets GetImportFuncName tell these rows apart.
template <int ROW> ImportResult_t NotAvailableRow(const char* oldPath, char* outPath, int outSize)
{
	return ReportConverterNotAvailable(g_ImportFuncs[ROW].m_pName, oldPath, outPath, outSize);
}
} // namespace

// The number in NotAvailableRow must equal the row's 0-based position: ImportZMMtoZMAP is the
// eleventh entry and uses 10. Inserting or moving a row above one of these means renumbering it,
// or it reports another converter's name. IMPORT_FUNC_COUNT must match too: with too few entries,
// the remaining rows would hold null names and functions.
const ImportFuncEntry_t g_ImportFuncs[IMPORT_FUNC_COUNT] = {
	{"ImportSoundscape", ImportSoundscape},
	{"ImportSurfaceProperties", ImportSurfaceProperties},
	{"ImportAddonFile", ImportAddonFile},
	{"ImportRemapFileModName", ImportRemapFileModName},
	{"ImportWeaponScript", ImportWeaponScript},
	{"ImportUpdateMaterialPathAndExtension", ImportUpdateMaterialPathAndExtension},
	{"ImportCloseCaptionFile", ImportCloseCaptionFile},
	{"ImportZMTToZMat", ImportZMTToZMat},
	{"ImportZguiZMTToZMat", ImportZguiZMTToZMat},
	{"ImportZMFtoZMAP", ImportZMFtoZMAP},
	{"ImportZMMtoZMAP", NotAvailableRow<10>},
	{"ImportPCFtoZPCF", ImportPCFtoZPCF},
	{"ImportGameSoundManifest", ImportGameSoundManifest},
	{"ImportGameSound", ImportGameSound},
	{"ImportSoundFile", ImportSoundFile},
	{"ImportCustomFont", NotAvailableRow<15>},
	{"ImportUpdateResourceRefs", ImportUpdateResourceRefs},
	{"ImportUpdateResourceRefs_ProcessKVEscapeSeqs", ImportUpdateResourceRefs_ProcessKVEscapeSeqs},
	{"ImportItemDefinition", ImportItemDefinition},
	{"ImportPhonemesFile", ImportPhonemesFile},
	{"ImportOverviewFile", ImportOverviewFile},
	{"ImportUpdateZguiResourceRefs", ImportUpdateZguiResourceRefs},
	{"ImportZCD", NotAvailableRow<22>},
	{"ImportClothFile", ImportClothFile},
	{"ImportParticleSnapshotFile", NotAvailableRow<24>},
	{"ImportOrraEnglish", ImportOrraEnglish},
	{"ImportBrixLocalization", ImportBrixLocalization},
	{"ImportLoadingScreen", ImportLoadingScreen},
	{"ImportFlashToLumira", NotAvailableRow<28>},
	{"ImportLumiraZFont", ImportLumiraZFont},
	{"ImportLumiraImage", ImportLumiraImage},
	{"ImportLumiraOverheadMap", ImportLumiraOverheadMap},
	{"ImportLumiraEconImage", ImportLumiraEconImage},
	{"ImportLumiraLegacyUiIcon", ImportLumiraLegacyUiIcon},
	{"ImportLumiraCss", ImportLumiraCss},
	{"ImportLumiraXml", ImportLumiraXml},
	{"ImportLumiraFontConfig", NotAvailableRow<36>},
	{"ImportGameEvents", ImportGameEvents},
	{"ImportJS", ImportJS},
	{"ImportDecalSprays", ImportDecalSprays},
};

int FindImportFuncRow(const char* name)
{
	if (!name)
		return -1;
	for (int row = 0; row < IMPORT_FUNC_COUNT; ++row)
	{
		if (Z_stricmp_fast(g_ImportFuncs[row].m_pName, name) == 0)
			return row;
	}
	return -1;
}

const char* GetImportFuncName(ImportFunc_t function)
{
	if (!function)
		return nullptr;
	for (const ImportFuncEntry_t& entry : g_ImportFuncs)
	{
		if (entry.m_pFunction == function)
			return entry.m_pName;
	}
	// The two rule-only converters have no row, so FindImportFuncRow returns -1 for their names
	// although this function can name them.
	if (function == ImportInteg)
		return "ImportInteg";
	if (function == ImportPCFForPeerMod)
		return "ImportPCFForPeerMod";
	return nullptr;
}
