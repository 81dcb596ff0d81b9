// Growable buffers grow geometrically: building a long text or block piece by piece moves it a logarithmic number of
// times. Each move shows as a change of the storage's size (the buffer's capacity, or the real size of its heap
// block), so a buffer that grows by a fixed step (16 bytes, one grow size) shows tens of thousands of them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <plinth0/bufferstring.h>
#include <plinth0/memalloc.h>
#include <plinth0/utlbinaryblock.h>
#include <plinth0/utlbuffer.h>
#include <plinth0/utlstring.h>

namespace
{
constexpr int kTotalBytes = 1 << 20;
constexpr int kPiece = 7;
// Growth by half as much again from 16 bytes reaches 1 MiB in about 30 steps; a fixed 16-byte step takes 65,536.
constexpr int kMaxGrowths = 64;

// Counts the changes of a storage size.
class CSizeChanges
{
public:
	void See(std::size_t size)
	{
		if (size != m_nLast)
			++m_nChanges;
		m_nLast = size;
	}
	int Changes() const { return m_nChanges; }

private:
	std::size_t m_nLast = 0;
	int m_nChanges = 0;
};

std::size_t BlockSize(const void* block)
{
	return block ? g_pMemAlloc->GetSize(const_cast<void*>(block)) : 0;
}

struct GrowthCase_t
{
	const char* m_pName;
	// Builds kTotalBytes piece by piece, noting the storage size after each piece; returns the length reached.
	std::function<int(CSizeChanges&)> m_Build;
};
} // namespace

TEST(ContainersGrowth, BuffersBuiltPieceByPieceMoveALogarithmicNumberOfTimes)
{
	const std::string piece(kPiece, 'p');
	const GrowthCase_t cases[] = {
	    {"CBufferString::Append",
	     [&](CSizeChanges& sizes) {
		     CBufferStringN<32> text;
		     while (text.Length() < kTotalBytes)
		     {
			     text.Append(piece.c_str(), kPiece);
			     sizes.See(std::size_t(text.Capacity()));
		     }
		     return text.Length();
	     }},
	    {"CBufferString::AppendFormat",
	     [&](CSizeChanges& sizes) {
		     CBufferString text;
		     while (text.Length() < kTotalBytes)
		     {
			     text.AppendFormat("%s", piece.c_str());
			     sizes.See(std::size_t(text.Capacity()));
		     }
		     return text.Length();
	     }},
	    {"CBufferString::SetLength",
	     [&](CSizeChanges& sizes) {
		     CBufferString text;
		     while (text.Length() < kTotalBytes)
		     {
			     text.SetLength(text.Length() + kPiece);
			     sizes.See(std::size_t(text.Capacity()));
		     }
		     return text.Length();
	     }},
	    {"CUtlString::Append",
	     [&](CSizeChanges& sizes) {
		     CUtlString text;
		     int length = 0;
		     while (length < kTotalBytes)
		     {
			     text.Append(piece.c_str(), kPiece);
			     length += kPiece;
			     sizes.See(BlockSize(text.GetForModify()));
		     }
		     return text.Length();
	     }},
	    {"CUtlBuffer with a grow size",
	     [&](CSizeChanges& sizes) {
		     CUtlBuffer buffer(16, 0, 0);
		     while (buffer.TellPut() < kTotalBytes)
		     {
			     buffer.Put(piece.data(), kPiece);
			     sizes.See(std::size_t(buffer.Size()));
		     }
		     return buffer.TellPut();
	     }},
	    {"CUtlBuffer text",
	     [&](CSizeChanges& sizes) {
		     CUtlBuffer buffer(0, 0, CUtlBuffer::TEXT_BUFFER);
		     while (buffer.TellPut() < kTotalBytes)
		     {
			     buffer.PutString(piece.c_str());
			     sizes.See(std::size_t(buffer.Size()));
		     }
		     return buffer.TellPut();
	     }},
	    {"CUtlBinaryBlock::SetLength",
	     [&](CSizeChanges& sizes) {
		     CUtlBinaryBlock block;
		     while (block.Length() < kTotalBytes)
		     {
			     block.SetLength(block.Length() + kPiece);
			     sizes.See(BlockSize(block.Get()));
		     }
		     return block.Length();
	     }},
	};
	for (const GrowthCase_t& c : cases)
	{
		CSizeChanges sizes;
		EXPECT_GE(c.m_Build(sizes), kTotalBytes) << c.m_pName;
		EXPECT_LE(sizes.Changes(), kMaxGrowths) << c.m_pName;
	}
}

// Growing keeps every byte already there.
TEST(ContainersGrowth, GrowingKeepsTheText)
{
	CBufferStringN<8> text;
	CUtlString utl;
	CUtlBinaryBlock block;
	std::string expected;
	for (int i = 0; i < 5000; ++i)
	{
		const std::string number = std::to_string(i) + ",";
		text.Append(number.c_str());
		utl.Append(number.c_str());
		block.SetLength(block.Length() + int(number.size()));
		std::memcpy(static_cast<char*>(block.Get()) + block.Length() - number.size(), number.data(), number.size());
		expected += number;
	}
	EXPECT_EQ(std::string(text.Get()), expected);
	EXPECT_EQ(std::string(utl.Get()), expected);
	ASSERT_EQ(block.Length(), int(expected.size()));
	EXPECT_EQ(std::string(static_cast<const char*>(block.Get()), expected.size()), expected);
	// Appending a piece of its own text.
	utl.Set("abc");
	utl.Append(utl.Get() + 1);
	EXPECT_STREQ(utl.Get(), "abcbc");
}
