/*
 * Checks moving KeyValues text and file bytes through CUtlBuffer. The first tests write a loaded
 * tree into a buffer and load one back from the bytes between its read and write positions. The
 * FioReadFile tests create files in a scratch folder, read them with FioReadFileToBuffer and
 * compare both the returned errno value and what the buffer then holds. Zero means success, and
 * the bytes read are added after those already there.
 */
#include "keyvalues_test_util.h"

#include <plinth0/fioreadfile.h>
#include <plinth0/utlbuffer.h>
#include <testsupport/scratchfolder.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using kvtest::CCapturedLog;
using kvtest::Describe;

namespace
{
std::string BufferText(const CUtlBuffer& buffer)
{
	// The length comes from the write position, so NUL bytes in the buffer are kept instead of
	// ending the text.
	return std::string(static_cast<const char*>(buffer.Base()), static_cast<std::size_t>(buffer.TellPut()));
}

TEST(KeyValuesBuffer, RecursiveSaveToFileMatchesTheWriterLayout)
{
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromBuffer("t", "r { a 1 s { b 2 } } sibling x"));
	CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
	// Only the key itself and its children are written: the top-level pair "sibling x" is loaded
	// as well but doesn't show up in the expected text. The starting indent of 1 puts one tab
	// before "r", two before "a" and three before "b".
	kv.RecursiveSaveToFile(buffer, 1, true, false);
	EXPECT_EQ(BufferText(buffer),
	          "\t\"r\"\n\t{\n\t\t\"a\"\t\t\"1\"\n\t\t\"s\"\n\t\t{\n\t\t\t\"b\"\t\t\"2\"\n\t\t}\n\t}\n");
	EXPECT_EQ(BufferText(buffer), kvtest::WriteText(&kv, false, 1));
}

TEST(KeyValuesBuffer, LoadFromBufferReadsUnreadBytesOnly)
{
	const std::string text = "skipped r { a 1 }";
	CUtlBuffer buffer(0, 0, 0);
	buffer.Put(text.data(), static_cast<int>(text.size()));
	// "skipped " is 8 bytes long, so reading starts at the 'r'.
	buffer.SeekGet(CUtlBuffer::SEEK_HEAD, 8);
	KeyValues kv("k");
	ASSERT_TRUE(kv.LoadFromBuffer("t", buffer));
	EXPECT_EQ(Describe(&kv), "r{a=1;};");
	// Loading leaves the read position where it was; a caller that wants to go past the text has
	// to move it.
	EXPECT_EQ(buffer.TellGet(), 8);

	CUtlBuffer empty(0, 0, 0);
	CCapturedLog log;
	EXPECT_FALSE(kv.LoadFromBuffer("empty.txt", empty));
	EXPECT_EQ(log.m_Lines.size(), 1u);
	// The failed load also drops the tree that the earlier load had put in kv.
	EXPECT_TRUE(kv.IsEmpty());
}

// A scratch folder removed with its files at the end of each test.
class FioReadFile : public ::testing::Test
{
protected:
	// A fatal failure in SetUp makes GoogleTest skip the test body, so no test builds paths from
	// an empty root.
	void SetUp() override { ASSERT_FALSE(m_Dir.empty()); }
	std::string Write(const std::string& name, const std::string& bytes) { return m_Scratch.Write(name, bytes); }

	testsupport::CScratchFolder m_Scratch{"kvfio"};
	// Must stay declared after m_Scratch, because members are initialized in declaration order and
	// this one reads it.
	const std::string m_Dir = m_Scratch.Root();
};

TEST_F(FioReadFile, AppendsWholeFile)
{
	// The explicit length of 9 (3 + NUL + 3 + CR LF) keeps the bytes after the NUL, and the line
	// end must arrive unconverted.
	const std::string bytes("abc\0def\r\n", 9);
	const std::string path = Write("data.bin", bytes);
	CUtlBuffer buffer(0, 0, 0);
	buffer.Put("xy", 2);
	ASSERT_EQ(FioReadFileToBuffer(path.c_str(), buffer, 100000000), 0);
	EXPECT_EQ(BufferText(buffer), "xy" + bytes);
}

TEST_F(FioReadFile, CaseAndSeparatorsResolved)
{
	ASSERT_EQ(mkdir((m_Dir + "/Sub").c_str(), 0755), 0);
	Write("Sub/GameInfo.gi", "GameInfo { }");
	const std::string asked = m_Dir + "\\sub\\gameinfo.GI";
	CUtlBuffer buffer(0, 0, 0);
	// A limit of -1 lets the 12 bytes through, while a limit of 0 or more is a real maximum.
	ASSERT_EQ(FioReadFileToBuffer(asked.c_str(), buffer, -1), 0);
	EXPECT_EQ(BufferText(buffer), "GameInfo { }");
}

TEST_F(FioReadFile, ErrorsLeaveBufferUntouched)
{
	const std::string path = Write("ten.txt", "0123456789");
	CUtlBuffer buffer(0, 0, 0);
	EXPECT_EQ(FioReadFileToBuffer(path.c_str(), buffer, 9), EFBIG);
	EXPECT_EQ(FioReadFileToBuffer(path.c_str(), buffer, 10), 0); // exactly the limit is fine
	EXPECT_EQ(FioReadFileToBuffer((m_Dir + "/missing.txt").c_str(), buffer, -1), ENOENT);
	EXPECT_EQ(FioReadFileToBuffer(m_Dir.c_str(), buffer, -1), EISDIR);
	EXPECT_EQ(FioReadFileToBuffer(nullptr, buffer, -1), ENOENT);
	// The ten digits come once, from the single successful read; the failures before and after it
	// added nothing.
	EXPECT_EQ(BufferText(buffer), "0123456789");
	EXPECT_TRUE(buffer.IsValid());
}

TEST_F(FioReadFile, EmptyFileSucceedsWithNothingAdded)
{
	const std::string path = Write("empty.txt", "");
	CUtlBuffer buffer(0, 0, 0);
	// Zero bytes fit a limit of 0, as the limit itself is still allowed.
	EXPECT_EQ(FioReadFileToBuffer(path.c_str(), buffer, 0), 0);
	EXPECT_EQ(buffer.TellPut(), 0);
}

TEST_F(FioReadFile, ReadOnlyBufferRefusesBytes)
{
	const std::string path = Write("x.txt", "abc");
	const char fixed[4] = "zzz";
	CUtlBuffer buffer(fixed, 3, CUtlBuffer::READ_ONLY);
	EXPECT_EQ(FioReadFileToBuffer(path.c_str(), buffer, -1), ENOMEM);
}
} // namespace
