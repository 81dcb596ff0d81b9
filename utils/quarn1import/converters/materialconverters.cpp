/*
 * Turns an old material's full path into one relative to the old game tree, hands that to the
 * library's conversion and maps its outcome to an import result. Both entry points share one
 * helper and differ only in the converter name they pass and the user-interface flag.
 */
#include "materialconverters.h"

#include "textconvertercopy.h"

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/utlstring.h>
#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/materialconversion.h>

namespace
{
ImportResult_t ConvertMaterial(const char* converter, const char* oldPath, bool uiMaterial, char* outPath, int outSize)
{
	textconv::ClearOutPath(outPath, outSize);
	CBufferString relative;
	if (!oldPath || !g_pFullFileSystem ||
	    !g_pFullFileSystem->FullPathToRelativePathEx(oldPath, "IMPORT_GAME", relative))
	{
		textconv::ReportConversionFailure(converter, "\"%s\" is not in the old game tree\n",
		                                  CDisplayPath(oldPath ? oldPath : "").Get());
		return IMPORT_RESULT_FAILED;
	}
	CUtlString newPath;
	bool skipped = false;
	const bool converted = ConvertZMTtoZMAT(newPath, relative.Get(), uiMaterial, false, &skipped);
	// Tested before the converted flag, so a skip is reported as a skip whatever the conversion
	// returned; the output path then stays as ClearOutPath left it.
	if (skipped)
		return IMPORT_RESULT_SKIPPED;
	if (!converted)
		return IMPORT_RESULT_FAILED;
	textconv::PutOutPath(newPath.Get(), outPath, outSize);
	return IMPORT_RESULT_IMPORTED;
}
} // namespace

ImportResult_t ImportZMTToZMat(const char* oldPath, char* outPath, int outSize)
{
	return ConvertMaterial("ImportZMTToZMat", oldPath, false, outPath, outSize);
}

ImportResult_t ImportZguiZMTToZMat(const char* oldPath, char* outPath, int outSize)
{
	return ConvertMaterial("ImportZguiZMTToZMat", oldPath, true, outPath, outSize);
}
