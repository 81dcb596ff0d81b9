// Script converters that carry a KeyValues text file over unchanged except for its references to old material and
// model files. The text is rewritten token by token, so comments and layout survive, and files that only look like
// KeyValues (the talker's response rules) are carried over as well.
#include "scriptconverters.h"

#include "scriptconvertersteps.h"
#include "textconvertercopy.h"
#include "scriptreferences.h"

#include <quarn1importlib/importedfilecache.h>

#include <plinth0/bufferstring.h>
#include <plinth0/utlbuffer.h>

#include <string>

namespace
{
using scriptconv::ReferenceRewrite_t;

// Shared body of the converters below, which differ only in the name they report and the
// references they ask to have rewritten. Any step that fails returns before the file is recorded
// as imported.
ImportResult_t ConvertKeyValuesReferences(const char* converter, const ReferenceRewrite_t& rules, const char* oldPath,
                                          char* outPath, int outSize)
{
	CImportedFileCache& cache = GetScriptCache();
	// Asked before the old file is read, so a file already converted costs no reading or
	// rewriting.
	if (scriptconv::IsAlreadyConverted(cache, converter, oldPath, outPath, outSize))
		return IMPORT_RESULT_SKIPPED;

	CUtlBuffer contents;
	if (!textconv::ReadOldFile(converter, oldPath, contents))
		return IMPORT_RESULT_FAILED;
	const char* text = static_cast<const char*>(contents.Base());
	const int length = contents.TellMaxPut();

	std::string rewritten;
	// An empty file may leave the buffer without memory, so a null base is replaced by an empty
	// string. The length is passed separately and does not rely on a terminating zero.
	scriptconv::RewriteKeyValuesReferences(text ? text : "", length, rules, rewritten);

	CBufferString target;
	if (!scriptconv::NameNewFile(converter, oldPath, "EXPORT_GAME", nullptr, outSize, target))
		return IMPORT_RESULT_FAILED;
	CUtlBuffer output;
	// Put by byte count, so the output holds exactly the rewritten text with no terminator added.
	output.Put(rewritten.data(), int(rewritten.size()));
	if (!scriptconv::WriteNewFile(converter, oldPath, target.Get(), "EXPORT_GAME", output))
		return IMPORT_RESULT_FAILED;
	// Reached only after the new file has been written, so a failed write can be tried again.
	return scriptconv::FinishImport(cache, oldPath, target.Get(), outPath, outSize);
}

// The second member is false here; ImportUpdateResourceRefs_ProcessKVEscapeSeqs is the one
// converter in this group that sets it.
constexpr ReferenceRewrite_t kAllReferences{scriptconv::REFERENCE_ALL, false};
} // namespace

ImportResult_t ImportWeaponScript(const char* oldPath, char* outPath, int outSize)
{
	return ConvertKeyValuesReferences("ImportWeaponScript", kAllReferences, oldPath, outPath, outSize);
}

ImportResult_t ImportUpdateMaterialPathAndExtension(const char* oldPath, char* outPath, int outSize)
{
	// Asks for material references only, so model references are not part of this request.
	constexpr ReferenceRewrite_t rules{scriptconv::REFERENCE_MATERIALS, false};
	return ConvertKeyValuesReferences("ImportUpdateMaterialPathAndExtension", rules, oldPath, outPath, outSize);
}

ImportResult_t ImportUpdateResourceRefs(const char* oldPath, char* outPath, int outSize)
{
	return ConvertKeyValuesReferences("ImportUpdateResourceRefs", kAllReferences, oldPath, outPath, outSize);
}

ImportResult_t ImportUpdateResourceRefs_ProcessKVEscapeSeqs(const char* oldPath, char* outPath, int outSize)
{
	// Same reference kinds as kAllReferences, but with the second member switched on.
	constexpr ReferenceRewrite_t rules{scriptconv::REFERENCE_ALL, true};
	return ConvertKeyValuesReferences("ImportUpdateResourceRefs_ProcessKVEscapeSeqs", rules, oldPath, outPath, outSize);
}

ImportResult_t ImportUpdateZguiResourceRefs(const char* oldPath, char* outPath, int outSize)
{
	return ConvertKeyValuesReferences("ImportUpdateZguiResourceRefs", kAllReferences, oldPath, outPath, outSize);
}

ImportResult_t ImportItemDefinition(const char* oldPath, char* outPath, int outSize)
{
	return ConvertKeyValuesReferences("ImportItemDefinition", kAllReferences, oldPath, outPath, outSize);
}
