// Localization files: copied to the new game tree as text, with the changes the new game needs made in place so
// that comments, conditions and every other byte stay as the old file had them.
#include "textconverters.h"

#include "localizationencoding.h"
#include "localizationtext.h"
#include "textconvertercopy.h"

#include <quarn1importlib/displaypath.h>
#include <quarn1importlib/importedfilecache.h>

#include <plinth0/bufferstring.h>
#include <plinth0/filesystem.h>
#include <plinth0/keyvalues.h>
#include <plinth0/strtools_text.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlvector.h>

#include <cstring>
#include <string>

using textconv::CopyJob_t;

namespace
{
constexpr const char* SETTINGS_FILE = "quarn1import_settings.txt";

CopyJob_t LocalizationJob(const char* converter)
{
	CopyJob_t job;
	job.m_pConverter = converter;
	job.m_pSourceID = "IMPORT_GAME";
	job.m_pTargetID = "EXPORT_GAME";
	job.m_pCache = &GetIntegCache();
	return job;
}

// Reads the old file as UTF-8 text (a UTF-16 file is turned into UTF-8 first, its form kept in form) and finds its
// layout. False, with a message naming the file, for text that is not KeyValues text or damaged UTF-16.
bool ReadLocalizationFile(const char* converter, const char* oldPath, CUtlBuffer& contents, textconv::TextForm_t& form,
                          textconv::LocalizationLayout_t& layout)
{
	if (!textconv::ReadOldFile(converter, oldPath, contents))
		return false;
	form = textconv::DetectTextForm(static_cast<const unsigned char*>(contents.Base()), contents.TellMaxPut());
	CBufferString error;
	if (form.m_eEncoding != textconv::TextEncoding_t::Utf8)
	{
		std::string utf8;
		if (!textconv::DecodeUtf16(static_cast<const unsigned char*>(contents.Base()), contents.TellMaxPut(), form,
		                           utf8, error))
		{
			textconv::ReportConversionFailure(converter, "\"%s\" is UTF-16 text that cannot be read: %s\n",
			                                  CDisplayPath(oldPath).Get(), error.Get());
			return false;
		}
		contents.Purge();
		contents.Put(utf8.data(), static_cast<int>(utf8.size()));
	}
	if (!textconv::ScanLocalizationText(static_cast<const char*>(contents.Base()), contents.TellMaxPut(), layout,
	                                    error))
	{
		textconv::ReportConversionFailure(converter, "\"%s\" is not valid KeyValues text: %s\n",
		                                  CDisplayPath(oldPath).Get(), error.Get());
		return false;
	}
	return true;
}

// Writes the edited UTF-8 text in the old file's form, so that a UTF-16 file stays UTF-16 with its byte order and
// mark.
ImportResult_t WriteLocalizationFile(const CopyJob_t& job, const textconv::TextForm_t& form, const char* oldPath,
                                     CUtlBuffer& utf8, char* outPath, int outSize)
{
	if (form.m_eEncoding == textconv::TextEncoding_t::Utf8)
		return textconv::WriteConvertedFile(job, oldPath, utf8, outPath, outSize);
	std::string bytes;
	CBufferString error;
	if (!textconv::EncodeUtf16(static_cast<const char*>(utf8.Base()), utf8.TellMaxPut(), form, bytes, error))
	{
		textconv::ClearOutPath(outPath, outSize);
		textconv::ReportConversionFailure(job.m_pConverter, "\"%s\" cannot be written back as UTF-16: %s\n",
		                                  CDisplayPath(oldPath).Get(), error.Get());
		return IMPORT_RESULT_FAILED;
	}
	CUtlBuffer encoded;
	encoded.Put(bytes.data(), static_cast<int>(bytes.size()));
	return textconv::WriteConvertedFile(job, oldPath, encoded, outPath, outSize);
}

bool DefinesToken(const char* text, const textconv::LocalizationLayout_t& layout, const char* name)
{
	const int length = static_cast<int>(std::strlen(name));
	for (int i = 0; i < layout.m_TokenNames.Count(); ++i)
	{
		const textconv::TextSpan_t& span = layout.m_TokenNames[i];
		if (span.m_nEnd - span.m_nBegin == length && Z_strnicmp_fast(text + span.m_nBegin, name, length) == 0)
			return true;
	}
	return false;
}

// The token lines to add: the settings block's pairs that the file does not define yet. False when the settings
// file exists but cannot be read, since tokens would be lost without a word.
bool BuildAdditionalTokens(const char* oldPath, const char* text, const textconv::LocalizationLayout_t& layout,
                           const char* indent, const char* lineEnd, CBufferString& lines, int& count)
{
	count = 0;
	if (!g_pFullFileSystem || !g_pFullFileSystem->FileExists(SETTINGS_FILE, "GAME"))
		return true;
	KeyValues* settings = new KeyValues("importSettings");
	if (!settings->LoadFromFile(g_pFullFileSystem, SETTINGS_FILE, "GAME"))
	{
		settings->deleteThis();
		textconv::ReportConversionFailure("ImportOrraEnglish", "cannot read %s for the tokens to add to \"%s\"\n",
		                                  SETTINGS_FILE, CDisplayPath(oldPath).Get());
		return false;
	}
	if (KeyValues* block = settings->FindKey(ORRA_ENGLISH_TOKENS_BLOCK))
	{
		CUtlVector<const char*> added;
		for (KeyValues* token = block->GetFirstValue(); token; token = token->GetNextValue())
		{
			// The file's own text wins over the settings, and the first of repeated settings over the rest.
			bool repeated = DefinesToken(text, layout, token->GetName());
			for (int i = 0; i < added.Count() && !repeated; ++i)
				repeated = Z_stricmp_fast(added[i], token->GetName()) == 0;
			if (repeated)
				continue;
			added.AddToTail(token->GetName());
			lines.AppendFormat("%s\"%s\"\t\t\"%s\"%s", indent, token->GetName(), token->GetString(), lineEnd);
			++count;
		}
	}
	settings->deleteThis();
	return true;
}

// The settings file's extra tokens that the file lacks go in before the brace that closes "Tokens".
ImportResult_t AddSettingsTokens(const CopyJob_t& job, const textconv::TextForm_t& form, const char* oldPath,
                                 CUtlBuffer& contents, const textconv::LocalizationLayout_t& layout, char* outPath,
                                 int outSize)
{
	const char* text = static_cast<const char*>(contents.Base());
	const int size = contents.TellMaxPut();

	// New lines follow the file's own line ends and sit one tab deeper than the brace that closes the block.
	const char* lineEnd = (size > 0 && std::memchr(text, '\r', size)) ? "\r\n" : "\n";
	int insertAt = layout.m_nTokensClose;
	CBufferString indent("\t\t");
	bool braceOnOwnLine = false;
	if (insertAt >= 0)
	{
		int lineStart = insertAt;
		while (lineStart > 0 && (text[lineStart - 1] == ' ' || text[lineStart - 1] == '\t'))
			--lineStart;
		braceOnOwnLine = lineStart == 0 || text[lineStart - 1] == '\n';
		if (braceOnOwnLine)
		{
			indent.Set(text + lineStart, insertAt - lineStart);
			indent.Append("\t");
			insertAt = lineStart;
		}
	}

	CBufferString lines;
	int count = 0;
	if (!BuildAdditionalTokens(oldPath, text, layout, indent.Get(), lineEnd, lines, count))
		return IMPORT_RESULT_FAILED;
	if (count == 0)
		return WriteLocalizationFile(job, form, oldPath, contents, outPath, outSize);
	if (insertAt < 0)
	{
		textconv::ReportConversionFailure(job.m_pConverter, "\"%s\" has no \"Tokens\" block to add %d tokens to\n",
		                                  CDisplayPath(oldPath).Get(), count);
		return IMPORT_RESULT_FAILED;
	}

	CUtlBuffer converted;
	converted.Put(text, insertAt);
	if (!braceOnOwnLine)
		converted.Put(lineEnd, static_cast<int>(std::strlen(lineEnd)));
	converted.Put(lines.Get(), lines.Length());
	converted.Put(text + insertAt, size - insertAt);
	// The settings are read without escape sequences and the file with them, so a settings text can end a quoted
	// string early or not at all (a trailing backslash escapes the closing quote): the result must still read.
	textconv::LocalizationLayout_t check;
	CBufferString error;
	if (!textconv::ScanLocalizationText(static_cast<const char*>(converted.Base()), converted.TellMaxPut(), check,
	                                    error))
	{
		textconv::ReportConversionFailure(job.m_pConverter,
		                                  "\"%s\" would not read with the tokens of %s added: %s\n",
		                                  CDisplayPath(oldPath).Get(), SETTINGS_FILE, error.Get());
		return IMPORT_RESULT_FAILED;
	}
	return WriteLocalizationFile(job, form, oldPath, converted, outPath, outSize);
}

// Key-binding placeholders in values take the new binding form; keys and comments stay as they are.
ImportResult_t RewriteKeyBindings(const CopyJob_t& job, const textconv::TextForm_t& form, const char* oldPath,
                                  CUtlBuffer& contents, const textconv::LocalizationLayout_t& layout, char* outPath,
                                  int outSize)
{
	const char* text = static_cast<const char*>(contents.Base());

	CBufferString converted;
	int copiedTo = 0;
	for (int i = 0; i < layout.m_Values.Count(); ++i)
	{
		const textconv::TextSpan_t& value = layout.m_Values[i];
		converted.Append(text + copiedTo, value.m_nBegin - copiedTo);
		copiedTo = value.m_nEnd;
		if (value.m_bQuoted)
		{
			textconv::RewriteKeyBindingPlaceholders(text + value.m_nBegin, value.m_nEnd - value.m_nBegin, converted);
			continue;
		}
		// The new form holds braces, which would end a bare word: a bare value that changes is written quoted,
		// its backslashes doubled and its quotes (a bracketed value may hold some) escaped, since quoted text reads
		// escape sequences.
		CBufferString bare;
		if (textconv::RewriteKeyBindingPlaceholders(text + value.m_nBegin, value.m_nEnd - value.m_nBegin, bare) == 0)
		{
			converted.Append(bare.Get(), bare.Length());
			continue;
		}
		const char* word = bare.Get();
		converted.Append("\"");
		for (int c = 0; c < bare.Length(); ++c)
		{
			if (word[c] == '\\' || word[c] == '"')
				converted.Append("\\");
			converted.Append(word + c, 1);
		}
		converted.Append("\"");
	}
	converted.Append(text + copiedTo, contents.TellMaxPut() - copiedTo);

	CUtlBuffer output;
	output.Put(converted.Get(), converted.Length());
	return WriteLocalizationFile(job, form, oldPath, output, outPath, outSize);
}

// The common frame of both converters: the cache check, the read and scan of the old file, then the converter's
// own edit, which writes the result.
using LocalizationEdit_t = ImportResult_t (*)(const CopyJob_t& job, const textconv::TextForm_t& form,
                                              const char* oldPath, CUtlBuffer& contents,
                                              const textconv::LocalizationLayout_t& layout, char* outPath, int outSize);

ImportResult_t ConvertLocalizationFile(const char* converter, const char* oldPath, char* outPath, int outSize,
                                       LocalizationEdit_t edit)
{
	const CopyJob_t job = LocalizationJob(converter);
	textconv::ClearOutPath(outPath, outSize);
	if (textconv::IsAlreadyConverted(job, oldPath))
		return IMPORT_RESULT_SKIPPED;
	CUtlBuffer contents;
	textconv::TextForm_t form;
	textconv::LocalizationLayout_t layout;
	if (!ReadLocalizationFile(job.m_pConverter, oldPath, contents, form, layout))
		return IMPORT_RESULT_FAILED;
	return edit(job, form, oldPath, contents, layout, outPath, outSize);
}
} // namespace

ImportResult_t ImportOrraEnglish(const char* oldPath, char* outPath, int outSize)
{
	return ConvertLocalizationFile("ImportOrraEnglish", oldPath, outPath, outSize, AddSettingsTokens);
}

ImportResult_t ImportBrixLocalization(const char* oldPath, char* outPath, int outSize)
{
	return ConvertLocalizationFile("ImportBrixLocalization", oldPath, outPath, outSize, RewriteKeyBindings);
}
