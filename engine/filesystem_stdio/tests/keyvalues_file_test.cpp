// KeyValues files read and written through the module.
#include "fs_test_env.h"

#include <plinth0/keyvalues.h>

using fstest::FileSystemTest;
using fstest::PathExists;
using fstest::ReadAllText;

namespace
{
// Owns a root and its siblings.
struct KeyValuesDeleter
{
	void operator()(KeyValues* kv) const { kv->deleteThis(); }
};
using KeyValuesPtr = std::unique_ptr<KeyValues, KeyValuesDeleter>;
} // namespace

TEST_F(FileSystemTest, KeyValuesSaveWritesTheRootAndItsSiblings)
{
	// The folder must exist first, as saving creates none. It is made in lower case, while the
	// save asks for it as CFG with a backslash.
	MakeDir("mod/cfg");
	AddPath(P("mod"), "KV_T");
	KeyValuesPtr root(new KeyValues("Settings"));
	// The second top-level block becomes a sibling of root, so the save below has to write both
	// blocks from the one pointer.
	ASSERT_TRUE(root->LoadFromBuffer("two_roots", "\"Settings\" { \"Name\" \"Quarn\" \"Sub\" { \"a\" \"1\" } }\n"
	                                              "\"Other\" { \"b\" \"2\" }\n"));
	ASSERT_TRUE(root->SaveToFile(m_pFs, "CFG\\settings.txt", "KV_T"));
	EXPECT_EQ(ReadAllText(P("mod/cfg/settings.txt")),
	          "\"Settings\"\n{\n\t\"Name\"\t\t\"Quarn\"\n\t\"Sub\"\n\t{\n\t\t\"a\"\t\t\"1\"\n\t}\n}\n"
	          "\"Other\"\n{\n\t\"b\"\t\t\"2\"\n}\n");
	// No missing_folder was made, so the save fails; an ID without folders, as on the next line,
	// fails as well.
	EXPECT_FALSE(root->SaveToFile(m_pFs, "missing_folder/settings.txt", "KV_T"));
	EXPECT_FALSE(root->SaveToFile(m_pFs, "settings.txt", "NO_SUCH_ID"));
}

TEST_F(FileSystemTest, KeyValuesLoadReadsThroughTheSearchPath)
{
	// The file sits only in the second search folder, with CRLF line ends, a leading comment and
	// two conditional keys.
	MakeFile("base/scripts/Items.txt", "// items\n\"Items\"\r\n{\r\n\t\"count\" \"3\"\r\n\t\"win\" \"yes\" [$WIN32]\r\n"
	                                   "\t\"linux\" \"yes\" [$LINUX]\r\n}\r\n");
	MakeDir("mod");
	AddPath(P("mod"), "KVLOAD_T");
	AddPath(P("base"), "KVLOAD_T");
	// The name is a placeholder: a successful load replaces it with the name of the file's root
	// key.
	KeyValuesPtr kv(new KeyValues("x"));
	ASSERT_TRUE(kv->LoadFromFile(m_pFs, "scripts/items.TXT", "KVLOAD_T"));
	EXPECT_STREQ(kv->GetName(), "Items");
	EXPECT_EQ(kv->GetInt("count"), 3);
	// Without a callback $WIN32 counts as true and $LINUX as false, so "win" is kept and "linux"
	// is dropped.
	EXPECT_STREQ(kv->GetString("win"), "yes");
	EXPECT_TRUE(kv->IsEmpty("linux"));

	// A callback decides the conditions.
	KeyValuesPtr linux(new KeyValues("x"));
	// The symbol arrives with its dollar sign. This callback accepts just $LINUX, which turns the
	// two results above around.
	ASSERT_TRUE(linux->LoadFromFile(m_pFs, "scripts/items.txt", "KVLOAD_T",
	                                [](const char* symbol) { return std::string(symbol) == "$LINUX"; }));
	EXPECT_STREQ(linux->GetString("linux"), "yes");
	EXPECT_TRUE(linux->IsEmpty("win"));

	KeyValuesPtr missing(new KeyValues("x"));
	EXPECT_FALSE(missing->LoadFromFile(m_pFs, "scripts/none.txt", "KVLOAD_T"));
	EXPECT_FALSE(missing->LoadFromFile(nullptr, "scripts/items.txt", "KVLOAD_T"));
}

TEST_F(FileSystemTest, KeyValuesRoundTripThroughAFile)
{
	MakeDir("rt");
	KeyValuesPtr kv(new KeyValues("Root"));
	kv->SetString("path", "materials/a b/c.zmat");
	kv->SetFloat("scale", 0.5f);
	// FindKey with true creates "list" when it is absent, which gives the nested path
	// list/entry/name read back at the end.
	kv->FindKey("list", true)->AddKey("entry")->SetString("name", "first");
	ASSERT_TRUE(kv->SaveToFile(m_pFs, P("rt/file.txt").c_str()));
	KeyValuesPtr back(new KeyValues("x"));
	ASSERT_TRUE(back->LoadFromFile(m_pFs, P("RT/FILE.txt").c_str()));
	EXPECT_STREQ(back->GetName(), "Root");
	EXPECT_STREQ(back->GetString("path"), "materials/a b/c.zmat");
	// 0.5 has an exact binary form, so its trip through text should lose nothing.
	EXPECT_FLOAT_EQ(back->GetFloat("scale"), 0.5f);
	EXPECT_STREQ(back->GetString("list/entry/name"), "first");
}
