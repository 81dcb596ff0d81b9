// CUtlStreamBuffer over the module: windows refilled and flushed across 65,536-byte boundaries.
#include "fs_test_env.h"

#include <plinth0/utlstreambuffer.h>

using fstest::FileSystemTest;
using fstest::PathExists;
using fstest::ReadAllText;

namespace
{
// A byte pattern with no short period, so a misplaced window shows.
std::string Pattern(std::size_t size)
{
	std::string out(size, '\0');
	for (std::size_t i = 0; i < size; ++i)
		out[i] = char((i * 7 + i / 251) % 256);
	return out;
}
} // namespace

TEST_F(FileSystemTest, StreamWriterThatPutsNothingCreatesNoFile)
{
	MakeDir("s");
	{
		CUtlStreamBuffer writer(P("s/never.bin").c_str(), nullptr, 0, true);
		EXPECT_TRUE(writer.IsValid());
	}
	EXPECT_FALSE(PathExists(P("s/never.bin")));
}

TEST_F(FileSystemTest, StreamWriterFlushesEveryWindowAndTheRestAtClose)
{
	MakeDir("s");
	const std::string data = Pattern(100000);
	{
		CUtlStreamBuffer writer(P("s/out.bin").c_str(), nullptr, 0, true);
		// Uneven pieces so window ends fall inside a put.
		std::size_t done = 0;
		for (int piece = 1; done < data.size(); piece = piece * 3 % 9973 + 1)
		{
			const std::size_t n = std::min<std::size_t>(std::size_t(piece), data.size() - done);
			writer.Put(data.data() + done, int(n));
			done += n;
		}
		EXPECT_TRUE(writer.IsValid());
		EXPECT_EQ(writer.TellPut(), 100000);
		// The first window went out once it was full.
		EXPECT_GE(fstest::ReadAllText(P("s/out.bin")).size(), 65536u - 10000u);
	}
	EXPECT_EQ(ReadAllText(P("s/out.bin")), data);
}

TEST_F(FileSystemTest, StreamWriterKeepsBytesAfterAPatchedHeader)
{
	MakeDir("s");
	{
		CUtlStreamBuffer writer(P("s/patched.bin").c_str(), nullptr, 0, true);
		writer.PutInt(0);
		writer.Put("body", 4);
		writer.SeekPut(CUtlBuffer::SEEK_HEAD, 0);
		writer.PutInt(0x64636261); // "abcd" little-endian
		writer.Close();
		EXPECT_TRUE(writer.IsValid());
	}
	EXPECT_EQ(ReadAllText(P("s/patched.bin")), "abcdbody");
}

TEST_F(FileSystemTest, StreamReaderDeliversEveryByteAcrossRefills)
{
	const std::string data = Pattern(200000);
	MakeFile("s/in.bin", data);
	CUtlStreamBuffer reader(P("S/IN.bin").c_str(), nullptr, CUtlBuffer::READ_ONLY);
	ASSERT_TRUE(reader.IsValid());
	EXPECT_EQ(reader.TellMaxPut(), 200000);
	EXPECT_EQ(reader.Size(), 65536);
	std::string got;
	char chunk[1000];
	for (int piece = 1; got.size() < data.size(); piece = piece * 5 % 997 + 1)
	{
		const int n = int(std::min<std::size_t>(std::size_t(piece), data.size() - got.size()));
		ASSERT_TRUE(reader.Get(chunk, n)) << "at " << got.size();
		got.append(chunk, std::size_t(n));
	}
	EXPECT_EQ(got, data);
	EXPECT_EQ(reader.GetChar(), 0); // past the end
	EXPECT_FALSE(reader.IsValid());
}

TEST_F(FileSystemTest, StreamReaderGrowsItsWindowForOneLargeRead)
{
	const std::string data = Pattern(200000);
	MakeFile("s/in.bin", data);
	CUtlStreamBuffer reader(P("s/in.bin").c_str(), nullptr, CUtlBuffer::READ_ONLY);
	ASSERT_TRUE(reader.IsValid());
	EXPECT_EQ(reader.GetInt(),
	          int32(uint8(data[0]) | uint8(data[1]) << 8 | uint8(data[2]) << 16 | uint32(uint8(data[3])) << 24));
	std::string big(150000, '\0');
	ASSERT_TRUE(reader.Get(big.data(), int(big.size())));
	EXPECT_EQ(big, data.substr(4, 150000));
	EXPECT_GE(reader.Size(), 150001);
	EXPECT_EQ(reader.Size() % 65536, 0);
	std::string rest(200000 - 150004, '\0');
	ASSERT_TRUE(reader.Get(rest.data(), int(rest.size())));
	EXPECT_EQ(rest, data.substr(150004));
}

TEST_F(FileSystemTest, StreamReaderSeeksOutsideItsWindow)
{
	const std::string data = Pattern(200000);
	MakeFile("s/in.bin", data);
	CUtlStreamBuffer reader(P("s/in.bin").c_str(), nullptr, CUtlBuffer::READ_ONLY);
	ASSERT_TRUE(reader.IsValid());
	char got[16];
	// Forward past the window's end, by a little and by a lot, then back before the window.
	for (int position : {3, 65530, 150000, 199990, 3, 100000, 0})
	{
		reader.SeekGet(CUtlBuffer::SEEK_HEAD, position);
		ASSERT_TRUE(reader.Get(got, 10)) << position;
		EXPECT_EQ(std::string(got, 10), data.substr(std::size_t(position), 10)) << position;
	}
}

TEST_F(FileSystemTest, StreamReaderStartsAtAnOffset)
{
	const std::string data = Pattern(70000);
	MakeFile("s/in.bin", data);
	CUtlStreamBuffer reader(P("s/in.bin").c_str(), nullptr, CUtlBuffer::READ_ONLY, false, 0, 60000);
	ASSERT_TRUE(reader.IsValid());
	EXPECT_EQ(reader.TellGet(), 60000);
	std::string got(10000, '\0');
	ASSERT_TRUE(reader.Get(got.data(), 10000));
	EXPECT_EQ(got, data.substr(60000));

	CUtlStreamBuffer beyond(P("s/in.bin").c_str(), nullptr, CUtlBuffer::READ_ONLY, false, 0, 70001);
	EXPECT_TRUE(beyond.GetError() & CUtlBuffer::FILE_OPEN_ERROR);
}

TEST_F(FileSystemTest, StreamReaderWithNothingToReadEndsItsWindowInAZero)
{
	MakeFile("s/empty.bin", "");
	MakeFile("s/full.bin", std::string(70000, 'x'));
	{
		// A window full of text first, so memory handed on to the next reader is not zero by chance.
		CUtlStreamBuffer earlier(P("s/full.bin").c_str(), nullptr, CUtlBuffer::READ_ONLY);
		ASSERT_TRUE(earlier.IsValid());
	}
	struct Case
	{
		const char* file;
		int offset;
	};
	const Case cases[] = {{"s/empty.bin", 0}, {"s/full.bin", 70000}};
	for (const Case& c : cases)
	{
		CUtlStreamBuffer reader(P(c.file).c_str(), nullptr, CUtlBuffer::READ_ONLY, false, 0, c.offset);
		ASSERT_TRUE(reader.IsValid()) << c.file;
		EXPECT_EQ(reader.GetBytesRemaining(), 0) << c.file;
		EXPECT_EQ(static_cast<const char*>(reader.Base())[0], 0) << c.file;
		EXPECT_EQ(reader.GetChar(), 0) << c.file;
		EXPECT_TRUE(reader.GetError() & CUtlBuffer::GET_OVERFLOW) << c.file;
	}
}

TEST_F(FileSystemTest, StreamBufferRefusesTextAndReportsOpenFailures)
{
	MakeFile("s/in.txt", "text");
	{
		fstest::WarningCapture warnings;
		CUtlStreamBuffer text(P("s/in.txt").c_str(), nullptr, CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
		EXPECT_TRUE(text.GetError() & CUtlBuffer::FILE_OPEN_ERROR);
		EXPECT_EQ(warnings.m_Text, "CUtlStreamBuffer does not support TEXT_BUFFER's use CUtlBuffer\n");
		EXPECT_EQ(text.GetChar(), 0);
		EXPECT_FALSE(text.IsOpen());
	}
	{
		CUtlStreamBuffer textWriter(P("s/text_out.txt").c_str(), nullptr, CUtlBuffer::TEXT_BUFFER, true);
		textWriter.PutString("never written");
		textWriter.Close();
	}
	EXPECT_FALSE(PathExists(P("s/text_out.txt")));

	CUtlStreamBuffer missing(P("s/missing.bin").c_str(), nullptr, CUtlBuffer::READ_ONLY);
	EXPECT_TRUE(missing.GetError() & CUtlBuffer::FILE_OPEN_ERROR);

	// A delayed writer whose folder is missing fails when its window first goes out: the first large put only
	// grows the empty window, the second has pending bytes to write.
	CUtlStreamBuffer writer(P("s/no_such_folder/out.bin").c_str(), nullptr, 0, true);
	const std::string data = Pattern(70000);
	writer.Put(data.data(), int(data.size()));
	EXPECT_TRUE(writer.IsValid());
	writer.Put(data.data(), int(data.size()));
	EXPECT_TRUE(writer.GetError() & CUtlBuffer::FILE_OPEN_ERROR);
	EXPECT_TRUE(writer.GetError() & CUtlBuffer::PUT_OVERFLOW);
}

TEST_F(FileSystemTest, StreamBufferOpensThroughASearchPath)
{
	MakeDir("game");
	AddPath(P("game"), "STREAM_T");
	{
		CUtlStreamBuffer writer("Out.bin", "STREAM_T", 0, true);
		writer.PutInt(7);
		writer.PutString("seven");
	}
	EXPECT_EQ(ReadAllText(P("game/Out.bin")), std::string("\x07\0\0\0seven\0", 10));
	CUtlStreamBuffer reader("out.BIN", "STREAM_T", CUtlBuffer::READ_ONLY);
	EXPECT_EQ(reader.GetInt(), 7);
	char text[16];
	reader.GetString(text, sizeof(text));
	EXPECT_STREQ(text, "seven");
}

// A writer that patches bytes it has just put, after windows have already gone out, and returns to the end: the
// file holds exactly what a plain buffer would, whatever the window offset was at each patch and at close.
TEST_F(FileSystemTest, StreamWriterPatchesAcrossWindowFlushesLikeAPlainBuffer)
{
	MakeDir("s");
	const std::string data = Pattern(300000);
	std::string expected;
	{
		CUtlStreamBuffer writer(P("s/patch_model.bin").c_str(), nullptr, 0, true);
		std::size_t done = 0;
		uint32 state = 12345;
		auto next = [&state](uint32 range) {
			state = state * 1103515245u + 12345u;
			return (state >> 8) % range;
		};
		for (int step = 0; done < data.size(); ++step)
		{
			const std::size_t n = std::min<std::size_t>(8 + next(20000), data.size() - done);
			writer.Put(data.data() + done, int(n));
			expected.append(data, done, n);
			done += n;
			if (n >= 8 && step % 2 == 0)
			{
				// Back into the run just put (always inside the window), overwrite a few bytes, then go on at
				// the end.
				const int back = 1 + int(next(uint32(n)));
				const int length = std::min(back, 1 + int(next(6)));
				const std::size_t at = expected.size() - std::size_t(back);
				writer.SeekPut(CUtlBuffer::SEEK_HEAD, int(at));
				const std::string patch(std::size_t(length), char('A' + step % 26));
				writer.Put(patch.data(), length);
				expected.replace(at, std::size_t(length), patch);
				writer.SeekPut(CUtlBuffer::SEEK_HEAD, int(expected.size()));
			}
			ASSERT_TRUE(writer.IsValid()) << "step " << step;
		}
		// Last, a patch a little before the end and no return: close writes up to the furthest byte put.
		writer.SeekPut(CUtlBuffer::SEEK_HEAD, int(expected.size()) - 5);
		writer.Put("xyz", 3);
		expected.replace(expected.size() - 5, 3, "xyz");
		ASSERT_TRUE(writer.IsValid());
	}
	const std::string written = ReadAllText(P("s/patch_model.bin"));
	ASSERT_EQ(written.size(), expected.size());
	EXPECT_TRUE(written == expected);
}
