/*
 * Checks the text a key tree is written as and that reading this text back gives the same tree.
 * The layout tests compare with exact strings: each level adds one tab, names and values stand in
 * quotes with two tabs between them, and braces have lines of their own. Several round-trip tests
 * load the written text into a second root, then compare the structure with Describe and the bytes
 * by writing once more. Text written with escapes has to be read with escapes enabled too.
 */
#include "keyvalues_test_util.h"

#include <gtest/gtest.h>

#include <string>

using kvtest::Describe;
using kvtest::WriteText;

namespace
{
TEST(KeyValuesWriter, LayoutOfValuesBlocksAndEmptyBlocks)
{
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromBuffer("t", "root { a 1 sub { b 2 } empty { } z \"two words\" }"));
	const char* expected = "\"root\"\n"
	                       "{\n"
	                       "\t\"a\"\t\t\"1\"\n"
	                       "\t\"sub\"\n"
	                       "\t{\n"
	                       "\t\t\"b\"\t\t\"2\"\n"
	                       "\t}\n"
	                       "\t\"empty\"\n"
	                       "\t{\n"
	                       "\t}\n"
	                       "\t\"z\"\t\t\"two words\"\n"
	                       "}\n";
	EXPECT_EQ(WriteText(&kv), expected);
}

TEST(KeyValuesWriter, IndentLevelShiftsEveryLine)
{
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromBuffer("t", "r { a { b c } }"));
	// The indent is the starting level: the root gets two tabs, and b, two levels down, gets four.
	EXPECT_EQ(WriteText(&kv, false, 2),
	          "\t\t\"r\"\n\t\t{\n\t\t\t\"a\"\n\t\t\t{\n\t\t\t\t\"b\"\t\t\"c\"\n\t\t\t}\n\t\t}\n");
	// A sub-key writes itself, not its following siblings.
	EXPECT_EQ(WriteText(kv.FindKey("a")), "\"a\"\n{\n\t\"b\"\t\t\"c\"\n}\n");
}

TEST(KeyValuesWriter, TypedValuesAreQuotedText)
{
	KeyValues kv("t");
	kv.SetInt("i", -42);
	kv.SetFloat("f", 0.1f);
	kv.SetUint64("u", 12345678901234567890ull);
	kv.SetColor("c", Color(10, 20, 30, 255));
	const unsigned char bytes[] = {0xDE, 0xAD, 0x01};
	kv.SetBinary("b", bytes, 3);
	kv.SetBool("yes", true);
	// The output carries no types: an int, a colour and binary data all become quoted strings,
	// with 0.1f at six decimals and the bytes as hex.
	EXPECT_EQ(WriteText(&kv), "\"t\"\n{\n"
	                          "\t\"i\"\t\t\"-42\"\n"
	                          "\t\"f\"\t\t\"0.100000\"\n"
	                          "\t\"u\"\t\t\"12345678901234567890\"\n"
	                          "\t\"c\"\t\t\"10 20 30 255\"\n"
	                          "\t\"b\"\t\t\"dead01\"\n"
	                          "\t\"yes\"\t\t\"1\"\n"
	                          "}\n");
}

TEST(KeyValuesWriter, KeysKeepTheirOrderAndDuplicates)
{
	KeyValues kv("k");
	// Alpha and alpha match each other in a lookup, but the writer keeps both, each with its own
	// spelling and place.
	ASSERT_TRUE(kv.LoadFromBuffer("t", "Material { Shader x Alpha 1 alpha 2 Base 3 }"));
	EXPECT_EQ(
	    WriteText(&kv),
	    "\"Material\"\n{\n\t\"Shader\"\t\t\"x\"\n\t\"Alpha\"\t\t\"1\"\n\t\"alpha\"\t\t\"2\"\n\t\"Base\"\t\t\"3\"\n}\n");
}

TEST(KeyValuesWriter, EscapesWrittenOnlyWhenEnabled)
{
	KeyValues kv("k");
	kv.SetString("v", "a\\b\"c\nd\te");
	// Turned on after v was added, and it still applies to v when the root is written.
	kv.UsesEscapeSequences(true);
	EXPECT_EQ(WriteText(&kv), "\"k\"\n{\n\t\"v\"\t\t\"a\\\\b\\\"c\\nd\\te\"\n}\n");
	kv.UsesEscapeSequences(false);
	EXPECT_EQ(WriteText(&kv), "\"k\"\n{\n\t\"v\"\t\t\"a\\b\"c\nd\te\"\n}\n");
}

// Text already in the writer's layout comes back byte for byte, root siblings and include keys included.
TEST(KeyValuesRoundTrip, WriterLayoutIsReproducedExactly)
{
	// Escapes are off here, so the backslashes in the path are plain characters on the way in and
	// out. The #base and #include entries must come back as ordinary keys with their values.
	const std::string text = "\"#base\"\t\t\"shared.txt\"\n"
	                         "\"Settings\"\n"
	                         "{\n"
	                         "\t\"#include\"\t\t\"more.txt\"\n"
	                         "\t\"Name\"\t\t\"with spaces and // not a comment\"\n"
	                         "\t\"Path\"\t\t\"c:\\dir\\file\"\n"
	                         "\t\"List\"\n"
	                         "\t{\n"
	                         "\t\t\"item\"\t\t\"1\"\n"
	                         "\t\t\"item\"\t\t\"2\"\n"
	                         "\t\t\"Nested\"\n"
	                         "\t\t{\n"
	                         "\t\t}\n"
	                         "\t}\n"
	                         "\t\"Empty\"\t\t\"\"\n"
	                         "\t\"MultiLine\"\t\t\"one\ntwo\"\n"
	                         "}\n"
	                         "\"Second\"\t\t\"root sibling\"\n";
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromText("t", text.data(), static_cast<int>(text.size())));
	// Siblings are asked for because the text has three keys at root level; without them only the
	// first would be written.
	EXPECT_EQ(WriteText(&kv, true), text);
}

TEST(KeyValuesRoundTrip, EscapedTextSurvivesWriteAndRead)
{
	KeyValues kv("k");
	kv.UsesEscapeSequences(true);
	// The name holds a quote as well, so names have to be escaped just like values.
	kv.SetString("q\"name", "quote\" back\\ nl\n tab\t other\\x");
	const std::string written = WriteText(&kv);
	KeyValues back("b");
	// Must be set before the load, or the first \" in the text would end the string early.
	back.UsesEscapeSequences(true);
	ASSERT_TRUE(back.LoadFromText("t", written.data(), static_cast<int>(written.size())));
	EXPECT_EQ(Describe(&back), Describe(&kv));
	EXPECT_EQ(WriteText(&back), written);
}

// Without escapes a value read from a bracketed bare value may hold '"'; written bare as it was read, it reads back
// the same, where in quotes it would end at its first '"'.
TEST(KeyValuesRoundTrip, BracketedValuesHoldingQuotesSurviveWriteAndRead)
{
	struct Case_t
	{
		const char* m_pValueText; // as it stands after the key
		const char* m_pWritten;   // the value as written
	};
	// A value that starts with a bracket runs on over quotes, and in the second row over // and a
	// line break too, up to the closing bracket. Only a value holding a quote is written bare.
	const Case_t cases[] = {
		{"[k \"hi\" x\" y]", "[k \"hi\" x\" y]"},
		{"[a \"b\" // not a comment\"\r\n\t\t[$WIN32]", "[a \"b\" // not a comment\"\r\n\t\t[$WIN32]"},
		{"[ \"]", "[ \"]"},
		{"[1 0 0]", "\"[1 0 0]\""}, // no quote: quoted as before
	};
	for (const Case_t& c : cases)
	{
		// One space stands after the key here and two tabs in the expected output, so the value is
		// kept while the spacing around it is the writer's.
		const std::string text = std::string("\"m\"\n{\n\t\"a\" ") + c.m_pValueText + "\n}\n";
		KeyValues kv("m");
		ASSERT_TRUE(kv.LoadFromText("t", text.data(), static_cast<int>(text.size()))) << c.m_pValueText;
		const std::string written = WriteText(&kv);
		EXPECT_EQ(written, std::string("\"m\"\n{\n\t\"a\"\t\t") + c.m_pWritten + "\n}\n");
		KeyValues back("b");
		ASSERT_TRUE(back.LoadFromText("t", written.data(), static_cast<int>(written.size()))) << written;
		EXPECT_EQ(Describe(&back), Describe(&kv));
		EXPECT_EQ(WriteText(&back), written);
	}
	// With escapes the quotes are escaped inside a quoted value, as any value's are.
	KeyValues escaped("m");
	escaped.UsesEscapeSequences(true);
	// The same kind of value goes into quotes once escapes are on, because \" no longer ends it.
	escaped.SetString("a", "[k \"hi\"]");
	EXPECT_EQ(WriteText(&escaped), "\"m\"\n{\n\t\"a\"\t\t\"[k \\\"hi\\\"]\"\n}\n");
}

TEST(KeyValuesRoundTrip, LooselyWrittenTextNormalises)
{
	KeyValues kv("k");
	// The condition after a value applies to that value, and the one before a brace to the whole
	// block: a is kept, while b goes together with c. Comments and conditions are not written
	// back.
	ASSERT_TRUE(kv.LoadFromBuffer("t", "// comment\r\nr{a 1 [$WIN]\r\n b [$LINUX] { c d } }"));
	EXPECT_EQ(WriteText(&kv), "\"r\"\n{\n\t\"a\"\t\t\"1\"\n}\n");
}
} // namespace
