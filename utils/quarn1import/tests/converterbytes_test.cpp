// The converters' text cores on odd bytes found by fuzzing: each case is the reduced input that once went wrong.
#include "localizationtext.h"
#include "scriptreferences.h"
#include "textconverters.h"
#include "textconvertertestenv.h"

#include <plinth0/bufferstring.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

TEST(ConverterBytes, ReferenceRewriteKeepsEveryByteAroundAZero)
{
	using namespace std::string_literals;
	struct Case_t
	{
		std::string m_Text;
		bool m_bEscapes;
		std::string m_Expected;
		int m_nChanged;
	};
	const Case_t cases[] = {
	    // Reduced from the fuzzer's input: a bare word was mapped by its text up to the zero and the bytes after
	    // it dropped. A zero ends a bare word, as it does for the KeyValues reader.
	    {"WaeponDataviewmeapoSpark.zmt\0mmer\"\n\t\xff|La\"q"s, false,
	     "materials/waepondataviewmeapospark.zmat\0mmer\"\n\t\xff|La\"q"s, 1},
	    {"a.mdl\0x b.mdl"s, false, "a.zmdl\0x b.zmdl"s, 2},
	    // A quoted text holding a zero names no file.
	    {"\"m\" \"models/a.mdl\0tail\""s, false, "\"m\" \"models/a.mdl\0tail\""s, 0},
	    {"\"m\" \"models/a.mdl\0\\\"tail\""s, true, "\"m\" \"models/a.mdl\0\\\"tail\""s, 0},
	    // Reduced from the fuzzer's input: vertical tab and form feed are blanks to the reader, so ".\v.zmt" is
	    // two words, and mapping it as one joined a key and its value.
	    {".\v.zmt"s, true, ".\v.zmt"s, 0},
	    {"k\fa.mdl"s, false, "k\fa.zmdl"s, 1},
	};
	for (const Case_t& test : cases)
	{
		std::string out;
		const int changed = scriptconv::RewriteKeyValuesReferences(
		    test.m_Text.data(), int(test.m_Text.size()), {scriptconv::REFERENCE_ALL, test.m_bEscapes}, out);
		EXPECT_EQ(out, test.m_Expected) << test.m_Text;
		EXPECT_EQ(changed, test.m_nChanged) << test.m_Text;
	}
}

TEST(ConverterBytes, ReferenceRewriteCopiesBracketedValuesWhole)
{
	struct Case_t
	{
		const char* m_pText;
		const char* m_pExpected;
		int m_nChanged;
	};
	const Case_t cases[] = {
	    // Reduced from the fuzzer's input: a bracketed value that starts like a model name was rewritten to a bare
	    // word, and the rest of the value, now outside its brackets, no longer read as KeyValues.
	    {"\"k\" [t.mdl \"0\\\" // x\"[\n[$WIN16] \"v\" \"a.mdl\"", "\"k\" [t.mdl \"0\\\" // x\"[\n[$WIN16] \"v\" \"a.zmdl\"", 1},
	    {"\"k\" [models/a.mdl]", "\"k\" [models/a.mdl]", 0},
	    {"\"k\" \"b.mdl\" [$WIN32] \"m\" c.mdl", "\"k\" \"b.zmdl\" [$WIN32] \"m\" c.zmdl", 2},
	    // An unclosed bracket runs to the end of the text.
	    {"\"k\" [a.mdl b.mdl", "\"k\" [a.mdl b.mdl", 0},
	    // Reduced from the fuzzer's input: where a key is expected '[' is part of a word, so the quote after it
	    // starts a value; copying "[\"]" as a bracketed value made the rewrite read the quotes the other way.
	    {"[\"]\"a.mdl \"b.mdl\"", "[\"]\"a.zmdl \"b.zmdl\"", 2},
	    // A condition after a key leads to its block.
	    {"k [$WIN32] { m a.mdl }", "k [$WIN32] { m a.zmdl }", 1},
	};
	for (const Case_t& test : cases)
	{
		std::string out;
		const int changed = scriptconv::RewriteKeyValuesReferences(test.m_pText, int(std::strlen(test.m_pText)),
		                                                           {scriptconv::REFERENCE_ALL, false}, out);
		EXPECT_EQ(out, test.m_pExpected) << test.m_pText;
		EXPECT_EQ(changed, test.m_nChanged) << test.m_pText;
	}
}

TEST(ConverterBytes, ReferenceRewriteEndsBareWordsWhereACommentStarts)
{
	struct Case_t
	{
		const char* m_pText;
		const char* m_pExpected;
		int m_nChanged;
	};
	const Case_t cases[] = {
	    // Reduced from the fuzzer's input: the reader saw "mat" and a comment, the rewrite one word naming a
	    // material; the rewritten word took the comment's place and the quote after it opened a string.
	    {"\"k\" mat//x/a.zmt\" }\n", "\"k\" mat//x/a.zmt\" }\n", 0},
	    {"\"k\" a.mdl// b.mdl\n\"m\" c.mdl", "\"k\" a.zmdl// b.mdl\n\"m\" c.zmdl", 2},
	    // A single slash is part of the word.
	    {"\"k\" models/a.mdl", "\"k\" models/a.zmdl", 1},
	};
	for (const Case_t& test : cases)
	{
		std::string out;
		const int changed = scriptconv::RewriteKeyValuesReferences(test.m_pText, int(std::strlen(test.m_pText)),
		                                                           {scriptconv::REFERENCE_ALL, true}, out);
		EXPECT_EQ(out, test.m_pExpected) << test.m_pText;
		EXPECT_EQ(changed, test.m_nChanged) << test.m_pText;
	}
}

namespace
{
bool Scans(const std::string& text)
{
	textconv::LocalizationLayout_t layout;
	CBufferString error;
	return textconv::ScanLocalizationText(text.data(), int(text.size()), layout, error);
}

class ConverterBytesTest : public convtest::ConverterTest
{
};
} // namespace

// A placeholder in a bare value became "{binding:...}" in place, and its braces ended the word: the written file
// no longer read as a localization file.
TEST_F(ConverterBytesTest, KeyBindingsInBareValuesAreWrittenQuoted)
{
	struct Case_t
	{
		const char* m_pOld;
		const char* m_pExpected;
	};
	const Case_t cases[] = {
	    // Reduced from the fuzzer's input: bare words after a key.
	    {"\"lang\" { \"Tokens\" { \"Quote\" \"\" jump, %+attack% } }",
	     "\"lang\" { \"Tokens\" { \"Quote\" \"\" jump, \"{binding:+attack}\" } }"},
	    {"lang { Tokens { Hint %jump%\\now } }", "lang { Tokens { Hint \"{binding:jump}\\\\now\" } }"},
	    // Bare values without a placeholder and quoted ones keep their form.
	    {"lang { Tokens { A plain B \"%use%\" } }", "lang { Tokens { A plain B \"{binding:use}\" } }"},
	};
	for (const Case_t& test : cases)
	{
		SCOPED_TRACE(test.m_pOld);
		WriteOld("resource/brix_english.txt", test.m_pOld);
		ClearCaches();
		ASSERT_EQ(Convert(ImportBrixLocalization, OldPath("resource/brix_english.txt")), IMPORT_RESULT_IMPORTED) << m_Log;
		const std::string written = importtest::ReadText(NewGame() + "/resource/brix_english.txt");
		EXPECT_EQ(written, test.m_pExpected);
		EXPECT_TRUE(Scans(written));
	}
}
