// The in-memory cores of the importer's text converters on arbitrary bytes: the localization-file scanner and its
// key-binding rewrite, and the asset-reference rewrite of KeyValues scripts (each rule set, with and without
// escape sequences). The first byte picks the reader. Checked: the scanner's spans lie inside the text and in
// file order, its "Tokens" close is a "}", a rewrite that changes nothing gives back the text byte for byte, a
// rewritten text reads as KeyValues when the old one did, and a key-binding rewrite grows the text by exactly 8
// bytes per placeholder.
#include "importfuzzenv.h"
#include "localizationtext.h"
#include "scriptreferences.h"

#include <plinth0/bufferstring.h>
#include <plinth0/keyvalues.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{
void CheckSpan(const textconv::TextSpan_t& span, int length, int& previousEnd)
{
	if (span.m_nBegin < previousEnd || span.m_nBegin > span.m_nEnd || span.m_nEnd > length)
		std::abort();
	previousEnd = span.m_nEnd;
}

void ScanLocalization(const std::string& text)
{
	textconv::LocalizationLayout_t layout;
	CBufferString error;
	const int length = int(text.size());
	if (!textconv::ScanLocalizationText(text.c_str(), length, layout, error))
	{
		if (error.IsEmpty())
			std::abort(); // a refusal always gives its reason
		return;
	}
	int end = 0;
	for (int i = 0; i < layout.m_Values.Count(); ++i)
		CheckSpan(layout.m_Values[i], length, end);
	end = 0;
	for (int i = 0; i < layout.m_TokenNames.Count(); ++i)
		CheckSpan(layout.m_TokenNames[i], length, end);
	if (layout.m_nTokensClose != -1 &&
	    (layout.m_nTokensClose < end || layout.m_nTokensClose >= length || text[size_t(layout.m_nTokensClose)] != '}'))
		std::abort();
	for (int i = 0; i < layout.m_Values.Count(); ++i)
	{
		const textconv::TextSpan_t& span = layout.m_Values[i];
		CBufferString rewritten;
		const int count = textconv::RewriteKeyBindingPlaceholders(text.c_str() + span.m_nBegin,
		                                                          span.m_nEnd - span.m_nBegin, rewritten);
		if (count < 0 || rewritten.Length() != span.m_nEnd - span.m_nBegin + 8 * count)
			std::abort();
	}
}

bool ReadsAsKeyValues(const std::string& text, bool escapes)
{
	KeyValues* kv = new KeyValues("fuzz");
	kv->UsesEscapeSequences(escapes);
	const bool ok = kv->LoadFromText("fuzz.txt", text.c_str(), int(text.size()));
	kv->deleteThis();
	return ok;
}

void RewriteReferences(const std::string& text, uint8_t options)
{
	scriptconv::ReferenceRewrite_t rules;
	rules.m_nKinds = (options & 3) ? (options & 3) : scriptconv::REFERENCE_ALL;
	rules.m_bEscapes = (options & 4) != 0;
	std::string out;
	const int changed = scriptconv::RewriteKeyValuesReferences(text.c_str(), int(text.size()), rules, out);
	if (changed < 0 || (changed == 0 && out != text))
		std::abort();
	// The rewrite reads the text as the KeyValues reader does: what read before still reads.
	if (changed > 0 && ReadsAsKeyValues(text, rules.m_bEscapes) && !ReadsAsKeyValues(out, rules.m_bEscapes))
		std::abort();
	CBufferString mapped;
	scriptconv::MapAssetReference(text.c_str(), rules, mapped);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	if (!importfuzz::SetUp())
		std::abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0 || size > (1 << 16))
		return 0;
	const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
	if (data[0] & 0x80)
		ScanLocalization(text);
	else
		RewriteReferences(text, data[0]);
	return 0;
}
