// File arguments naming single files find what the scan of each finds, from one listing per folder.
#include "filelist.h"
#include "importtestenv.h"

#include <quarn1importlib/importsettings.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
std::vector<std::string> Strings(const CUtlVector<CUtlString>& list)
{
	std::vector<std::string> out;
	for (int i = 0; i < list.Count(); ++i)
		out.push_back(list[i].Get());
	return out;
}
} // namespace

TEST(NamedFileLookup, FindsWhatTheScanOfEachNameFinds)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	tree.Write("mod/Icons/Alpha.png", "a");
	tree.Write("mod/Icons/beta.PNG", "b");
	tree.Write("mod/Icons/beta.png", "b");
	tree.Write("mod/Icons/gamma/inner.png", "g");
	tree.Write("mod/Icons/./delta.png", "d");
	const struct
	{
		std::string m_Folder;
		const char* m_pName;
	} specs[] = {
		{tree.Path("mod/Icons/"), "alpha.PNG"},    // another spelling of a file
		{tree.Path("mod/Icons/"), "BETA.png"},     // two spellings on disk
		{tree.Path("mod/Icons/"), "gamma"},        // a folder, not a file
		{tree.Path("mod/Icons/"), "missing.png"},  // nothing
		{tree.Path("mod/icons/"), "delta.png"},    // the folder spelt otherwise
		{tree.Path("mod/Icons\\"), "Delta.png"},   // with a backslash
		{tree.Path("mod/Icons/"), "alpha.png"},    // a name asked twice
		{tree.Path("mod/Icons/"), "alpha.png"},
		{tree.Path("mod/nowhere/"), "a.png"},      // a folder that is not there
	};
	CNamedFileLookup lookup(importtest::FileSystem());
	int foundCount = 0;
	for (const auto& spec : specs)
	{
		SCOPED_TRACE(spec.m_Folder + spec.m_pName);
		CUtlVector<CUtlString> scanned, found;
		const bool scannedOk = BuildFileList(spec.m_Folder.c_str(), spec.m_pName, nullptr, false, scanned);
		EXPECT_EQ(lookup.Find(spec.m_Folder.c_str(), spec.m_pName, found), scannedOk);
		EXPECT_EQ(Strings(found), Strings(scanned));
		foundCount += found.Count();
	}
	EXPECT_EQ(foundCount, 6);
	EXPECT_TRUE(CNamedFileLookup::IsPlainName("a.png"));
	EXPECT_FALSE(CNamedFileLookup::IsPlainName("*.png"));
	EXPECT_FALSE(CNamedFileLookup::IsPlainName("a?.png"));
	EXPECT_FALSE(CNamedFileLookup::IsPlainName(""));
	// A wildcard is handed to the scan.
	CUtlVector<CUtlString> all;
	EXPECT_TRUE(lookup.Find(tree.Path("mod/Icons/").c_str(), "*.png", all));
	EXPECT_EQ(all.Count(), 3);
}

// A path over 260 characters is refused by name, as the scan refuses it.
TEST(NamedFileLookup, APathTooLongIsRefusedAsTheScanRefusesIt)
{
	ASSERT_NE(importtest::FileSystem(), nullptr);
	importtest::ScratchTree tree;
	const std::string folder = tree.Path("mod/") + std::string(250, 'x') + "/";
	importtest::CapturedLog log;
	CNamedFileLookup lookup(importtest::FileSystem());
	CUtlVector<CUtlString> found;
	EXPECT_FALSE(lookup.Find(folder.c_str(), "a.png", found));
	EXPECT_EQ(found.Count(), 0);
	EXPECT_NE(log.All().find("BuildFileList: path too long"), std::string::npos) << log.All();
}
