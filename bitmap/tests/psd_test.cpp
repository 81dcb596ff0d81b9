/*
 * Builds small PSD files byte by byte in memory and checks what the reader makes of them: decoded
 * texels, reported size and format, resource lookups and log messages. One builder writes a whole
 * file with consistent lengths, and the tests for bad input then cut it or overwrite single
 * fields. Some tests decode straight from a buffer; others write the bytes to a scratch directory,
 * because the messages they check contain the path. The resource tests use hand-made blocks
 * without a file around them. The patched offsets depend on the exact order in which the builder
 * writes its fields.
 */
#include <bitmap/bytebitmap.h>
#include <bitmap/psd.h>

#include "bitmaptest.h"

#include <plinth0/utlbuffer.h>

#include <string>
#include <vector>

namespace
{
// Appends the low n bytes of v, highest first, which is the byte order of PSD numbers. BE(res,
// 1006, 2) appends 0x03 and 0xEE.
void BE(std::vector<uint8>& b, uint32 v, int n)
{
	for (int i = n - 1; i >= 0; --i)
		b.push_back(uint8(v >> (8 * i)));
}

// A PSD of w x h with the given channels (each w x h bytes), raw or PackBits with one literal packet a row.
std::vector<uint8> PSD(int mode, int w, int h, const std::vector<std::vector<uint8>>& channels, bool bRLE,
	const std::vector<std::string>& alphaNames = {}, const std::vector<uint8>& colorData = {}, int depth = 8)
{
	// Signature, version 1 and six reserved bytes fill the first 12 bytes. Channel count follows
	// at 12, height at 14, width at 18, depth at 22 and mode at 24, and the header ends at 26.
	// Other tests patch these offsets directly, so a field added or moved here breaks them.
	std::vector<uint8> b = {'8', 'B', 'P', 'S', 0, 1, 0, 0, 0, 0, 0, 0};
	BE(b, uint32(channels.size()), 2);
	BE(b, uint32(h), 4);
	BE(b, uint32(w), 4);
	// Only the field changes with depth; the planes are still written one byte a sample.
	BE(b, uint32(depth), 2);
	BE(b, uint32(mode), 2);
	BE(b, uint32(colorData.size()), 4);
	b.insert(b.end(), colorData.begin(), colorData.end());
	std::vector<uint8> res;
	if (!alphaNames.empty())
	{
		std::vector<uint8> data;
		for (const std::string& n : alphaNames)
		{
			// Each name is a length byte followed by its characters, without padding between
			// names. "Alpha 1" and "Transparency" take 8 + 13 = 21 bytes.
			data.push_back(uint8(n.size()));
			data.insert(data.end(), n.begin(), n.end());
		}
		res = {'8', 'B', 'I', 'M'};
		BE(res, 1006, 2);
		res.push_back(0), res.push_back(0); // empty name, padded
		BE(res, uint32(data.size()), 4);
		res.insert(res.end(), data.begin(), data.end());
		// The pad byte comes after the size was written and is not counted in it, but it does
		// count in the length of the whole resource section. For 21 bytes of names the entry says
		// 21 and occupies 12 + 22 = 34.
		if (data.size() & 1)
			res.push_back(0);
	}
	BE(b, uint32(res.size()), 4);
	b.insert(b.end(), res.begin(), res.end());
	BE(b, 0, 4); // no layers
	BE(b, bRLE ? 1 : 0, 2);
	if (bRLE)
	{
		// The byte counts of all rows of all channels stand together before the first packet. Each
		// is w + 2: the no-operation byte, the packet's header byte and w literals.
		for (std::size_t c = 0; c < channels.size() * h; ++c)
			BE(b, uint32(w + 2), 2);
		for (const std::vector<uint8>& ch : channels)
			for (int y = 0; y < h; ++y)
			{
				b.push_back(0x80); // -128: no operation
				// A literal header of n announces n + 1 bytes and reaches up to 127, so a
				// compressed image must be 1 to 128 pixels wide. A row of 4 has the header 3.
				b.push_back(uint8(w - 1));
				b.insert(b.end(), ch.begin() + y * w, ch.begin() + (y + 1) * w);
			}
	}
	else
		for (const std::vector<uint8>& ch : channels)
			b.insert(b.end(), ch.begin(), ch.end());
	return b;
}

bool Load(const std::vector<uint8>& file, ByteBitmap_t& bm)
{
	CUtlBuffer buf(file.data(), int(file.size()), CUtlBuffer::READ_ONLY);
	return PSDLoadFromBuffer(buf, &bm, false);
}

// Copies the four bytes of texel i, counted along the rows from the first. It holds only for
// formats of four bytes a texel.
std::vector<uint8> Texel(const ByteBitmap_t& bm, int i)
{
	return std::vector<uint8>(bm.m_pBuffer + i * 4, bm.m_pBuffer + i * 4 + 4);
}
} // namespace

TEST(PSDRead, ColourModesRawAndRLE)
{
	for (bool bRLE : {false, true})
	{
		// One bitmap takes all the loads, so each must replace the size and pixels left by the one
		// before.
		ByteBitmap_t bm;
		ASSERT_TRUE(Load(PSD(3, 2, 1, {{10, 20}, {30, 40}, {50, 60}}, bRLE), bm));
		EXPECT_EQ(bm.m_ImageFormat, IMAGE_FORMAT_RGBA8888);
		EXPECT_EQ(Texel(bm, 1), (std::vector<uint8>{20, 40, 60, 255}));
		ASSERT_TRUE(Load(PSD(1, 2, 1, {{7, 9}}, bRLE), bm));
		EXPECT_EQ(Texel(bm, 0), (std::vector<uint8>{7, 7, 7, 255}));
		// With two channels, the second greyscale plane is alpha.
		ASSERT_TRUE(Load(PSD(1, 2, 1, {{7, 9}, {100, 200}}, bRLE), bm));
		EXPECT_EQ(Texel(bm, 1), (std::vector<uint8>{9, 9, 9, 200}));
		std::vector<uint8> pal(768, 0);
		// The palette is three planes of 256 bytes, not triples: index 5 takes red from 5, green
		// from 261 and blue from 517.
		pal[5] = 11, pal[256 + 5] = 22, pal[512 + 5] = 33;
		ASSERT_TRUE(Load(PSD(2, 1, 1, {{5}}, bRLE, {}, pal), bm));
		EXPECT_EQ(Texel(bm, 0), (std::vector<uint8>{11, 22, 33, 255}));
		// CMYK as stored (255 = no ink): no ink gives white; full cyan ink gives (0, 255, 255).
		ASSERT_TRUE(Load(PSD(4, 2, 1, {{255, 0}, {255, 255}, {255, 255}, {255, 255}}, bRLE), bm));
		EXPECT_EQ(Texel(bm, 0), (std::vector<uint8>{255, 255, 255, 255}));
		EXPECT_EQ(Texel(bm, 1), (std::vector<uint8>{0, 255, 255, 255}));
		// A fifth CMYK channel is alpha.
		ASSERT_TRUE(Load(PSD(4, 1, 1, {{255}, {255}, {255}, {200}, {77}}, bRLE), bm));
		// The fourth plane is black, also stored inverted: 200 with no other ink gives a grey of
		// 200.
		EXPECT_EQ(Texel(bm, 0), (std::vector<uint8>{200, 200, 200, 77}));
	}
}

TEST(PSDRead, AlphaAndTransparencyByChannelName)
{
	// RGB with two extra channels: channel 3 "Alpha 1", channel 4 "Transparency". Colour 128 over white with
	// transparency 128/255: ((128/255 - 1) / (128/255) + 1) x 255 = 0.99...: 1 after truncation.
	const std::vector<std::vector<uint8>> channels = {{128}, {255}, {0}, {99}, {128}};
	ByteBitmap_t bm;
	ASSERT_TRUE(Load(PSD(3, 1, 1, channels, true, {"Alpha 1", "Transparency"}), bm));
	// Green at 255 is white already and stays. Blue at 0 would come to about -253 and ends as 0.
	// Alpha is the 99 of "Alpha 1", not the transparency.
	EXPECT_EQ(Texel(bm, 0), (std::vector<uint8>{1, 255, 0, 99}));
	// Stored raw the same file takes alpha from channel 3 and un-composites nothing.
	ASSERT_TRUE(Load(PSD(3, 1, 1, channels, false, {"Alpha 1", "Transparency"}), bm));
	EXPECT_EQ(Texel(bm, 0), (std::vector<uint8>{128, 255, 0, 99}));
	// Names in the other order: alpha from channel 4.
	ASSERT_TRUE(Load(PSD(3, 1, 1, {{1}, {2}, {3}, {4}, {5}}, true, {"extra", "my ALPHA"}), bm));
	// The match ignores case and accepts "alpha" inside a longer name.
	EXPECT_EQ(Texel(bm, 0)[3], 5);
}

TEST(PSDRead, Refusals)
{
	ByteBitmap_t bm;
	CCapturedLog log;
	EXPECT_FALSE(Load(PSD(9, 1, 1, {{1}, {2}, {3}}, false), bm)); // Lab: silent
	EXPECT_FALSE(Load(PSD(7, 1, 1, {{1}}, false), bm));			  // multichannel: silent
	// The log keeps what it has captured, so this has to be asked before mode 0 is loaded, which
	// does write the message.
	EXPECT_FALSE(log.Contains("Unsupported PSD color mode!"));
	EXPECT_FALSE(Load(PSD(0, 1, 1, {{1}}, false), bm));
	EXPECT_TRUE(log.Contains("Unsupported PSD color mode!\n"));
	EXPECT_FALSE(Load(PSD(3, 1, 1, {{1}, {2}, {3}}, false, {}, {}, 16), bm));
	EXPECT_FALSE(Load(PSD(3, 1, 1, {{1}, {2}}, false), bm)); // RGB needs three channels
	std::vector<uint8> shortFile = PSD(3, 4, 4, {std::vector<uint8>(16, 1), std::vector<uint8>(16, 2), std::vector<uint8>(16, 3)}, false);
	// The last blue sample is missing; everything before it is complete.
	shortFile.resize(shortFile.size() - 1);
	EXPECT_FALSE(Load(shortFile, bm));
	std::vector<uint8> shortRLE = PSD(3, 4, 4, {std::vector<uint8>(16, 1), std::vector<uint8>(16, 2), std::vector<uint8>(16, 3)}, true);
	// The last row loses three of its four literals while its byte count still says 6.
	shortRLE.resize(shortRLE.size() - 3);
	EXPECT_FALSE(Load(shortRLE, bm));
}

TEST(PSDFiles, InfoAndResources)
{
	CScratchDir dir;
	std::vector<uint8> file = PSD(3, 2, 1, {{1, 2}, {3, 4}, {5, 6}}, false);
	const std::string path = dir.Write("a.psd", file);
	EXPECT_TRUE(IsPSDFile(path.c_str(), nullptr));
	int w, h;
	ImageFormat fmt;
	float gamma;
	ASSERT_TRUE(PSDGetInfo(path.c_str(), nullptr, &w, &h, &fmt, &gamma));
	// Three channels are reported as RGB888 and four as RGBA8888, although loading gives RGBA8888
	// for three as well.
	EXPECT_EQ(fmt, IMAGE_FORMAT_RGB888);
	EXPECT_EQ(w, 2);
	const std::string path4 = dir.Write("b.psd", PSD(3, 1, 1, {{1}, {2}, {3}, {4}}, false));
	ASSERT_TRUE(PSDGetInfo(path4.c_str(), nullptr, &w, &h, &fmt, &gamma));
	EXPECT_EQ(fmt, IMAGE_FORMAT_RGBA8888);
	const std::string path16 = dir.Write("c.psd", PSD(3, 1, 1, {{1}, {2}, {3}}, false, {}, {}, 16));
	// A correct signature is not enough: a depth of 16 bits is refused here too.
	EXPECT_FALSE(IsPSDFile(path16.c_str(), nullptr));
	CCapturedLog log;
	EXPECT_FALSE(IsPSDFile(dir.File("missing.psd").c_str(), nullptr));
	EXPECT_TRUE(log.Contains("Unable to read file"));

	// Resource 1028 holding the IPTC caption dataset 2:120.
	std::vector<uint8> iptc = {0x1C, 2, 5, 0, 2, 'x', 'y', 0x1C, 2, 120, 0, 3, 'a', 'b', 'c'};
	// The id bytes 0x04 0x04 are 1028, the next two are an empty name with its padding, and the
	// last four are the size, 15. Being odd, it needs the pad byte added below. The dataset 2:5
	// comes first, so the search has to step over its 5 + 2 bytes to reach 2:120.
	std::vector<uint8> block = {'8', 'B', 'I', 'M', 0x04, 0x04, 0, 0, 0, 0, 0, uint8(iptc.size())};
	block.insert(block.end(), iptc.begin(), iptc.end());
	block.push_back(0);
	// res holds a plain pointer into block, so block must not grow or go away while the results
	// are in use.
	PSDImageResources_t res{int(block.size()), block.data()};
	PSDResourceEntry_t entry = PSDFindImageResource(res, 1028);
	ASSERT_EQ(entry.m_nSize, int(iptc.size()));
	PSDIPTCDataset_t caption = PSDFindIPTCDataset(entry, 120);
	ASSERT_EQ(caption.m_nSize, 3);
	EXPECT_EQ(std::string(reinterpret_cast<const char*>(caption.m_pData), 3), "abc");
	// A resource or dataset that is absent is reported by a null data pointer.
	EXPECT_EQ(PSDFindImageResource(res, 1005).m_pData, nullptr);
	EXPECT_EQ(PSDFindIPTCDataset(entry, 99).m_pData, nullptr);
}

// The caption is found behind entries that carry a name or hold 64 KB or more (a colour profile, say).
TEST(PSDFiles, ResourcesAfterNamedOrLargeEntriesAreFound)
{
	// Builds one resource entry with filler data. Name and length byte together are padded to an
	// even count, so "ab" gets a pad byte and "abc" does not. The data is padded likewise, outside
	// the stored size.
	auto entry = [](uint16 id, const std::string& name, uint32 size) {
		std::vector<uint8> bytes = {'8', 'B', 'I', 'M', uint8(id >> 8), uint8(id)};
		bytes.push_back(uint8(name.size()));
		bytes.insert(bytes.end(), name.begin(), name.end());
		if ((name.size() + 1) & 1)
			bytes.push_back(0);
		for (int i = 0; i < 4; ++i)
			bytes.push_back(uint8(size >> (24 - 8 * i)));
		bytes.resize(bytes.size() + size + (size & 1), 0x5A);
		return bytes;
	};
	const std::vector<uint8> iptc = {0x1C, 2, 120, 0, 3, 'a', 'b', 'c'};
	std::vector<uint8> caption = entry(1028, "", uint32(iptc.size()));
	// Counting back from the end finds the start of the data only because the caption's 8 bytes
	// are even and no pad byte follows them.
	std::copy(iptc.begin(), iptc.end(), caption.end() - int(iptc.size()));
	struct Case_t
	{
		const char* m_pszWhat;
		std::vector<uint8> m_Before;
	};
	// The large sizes need all four bytes of the size field. The low 16 bits of 70,001 are 4,465,
	// and those of 65,536 and 131,072 are 0, so a walk using just these would land inside the
	// filler and miss the caption.
	const Case_t cases[] = {
		{"an entry of 70,001 bytes", entry(1039, "", 70001)},
		{"an entry of exactly 65,536 bytes", entry(1039, "", 65536)},
		{"an entry with an odd-length name", entry(1000, "abc", 5)},
		{"an entry with an even-length name", entry(1000, "ab", 4)},
		{"two of them", [&] {
			 std::vector<uint8> both = entry(1039, "profile", 131072);
			 const std::vector<uint8> second = entry(1000, "x", 3);
			 both.insert(both.end(), second.begin(), second.end());
			 return both;
		 }()},
	};
	for (const Case_t& c : cases)
	{
		std::vector<uint8> block = c.m_Before;
		block.insert(block.end(), caption.begin(), caption.end());
		const PSDImageResources_t res{int(block.size()), block.data()};
		const PSDResourceEntry_t found = PSDFindImageResource(res, 1028);
		ASSERT_EQ(found.m_nSize, int(iptc.size())) << c.m_pszWhat;
		const PSDIPTCDataset_t text = PSDFindIPTCDataset(found, 120);
		ASSERT_EQ(text.m_nSize, 3) << c.m_pszWhat;
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.m_pData), 3), "abc") << c.m_pszWhat;
	}
	// An entry whose size runs past the block is not handed out, and the walk ends there.
	std::vector<uint8> cut = entry(1039, "", 70001);
	// Removes the pad byte and nine data bytes, leaving 69,992 of the 70,001 that the entry
	// claims.
	cut.resize(cut.size() - 10);
	EXPECT_EQ(PSDFindImageResource(PSDImageResources_t{int(cut.size()), cut.data()}, 1039).m_pData, nullptr);
	// The same entry uncut is found, so it is the missing bytes that make the difference above.
	const std::vector<uint8> whole = entry(1039, "", 70001);
	EXPECT_EQ(PSDFindImageResource(PSDImageResources_t{int(whole.size()), whole.data()}, 1039).m_nSize, 70001);
}

TEST(PSDFiles, DamagedFilesAreNamed)
{
	CScratchDir dir;
	const std::vector<uint8> plane(16, 9);
	const std::vector<uint8> raw = PSD(3, 4, 4, {plane, plane, plane}, false);
	const std::vector<uint8> rle = PSD(3, 4, 4, {plane, plane, plane}, true);
	// Offsets of the fields after the 26-byte header in these files (no colour data, no resources, no layers).
	auto withLength = [](std::vector<uint8> b, std::size_t at, uint32 v) {
		// b is a copy, so raw stays intact for the other cases. The length written, 100000, is far
		// beyond the 88 bytes of the file.
		for (int i = 0; i < 4; ++i)
			b[at + i] = uint8(v >> (24 - 8 * i));
		return b;
	};
	struct Case
	{
		const char* name;
		std::vector<uint8> file;
		const char* reason;
	};
	// Colour data length, resource length and layer length stand at 26, 30 and 34, and compression
	// at 38. Cutting at 39 leaves half of that field. The twelve row counts of the compressed file
	// fill 40 to 63, so cutting at 50 leaves five of them.
	const Case cases[] = {
		{"colour data past the end", withLength(raw, 26, 100000), "the colour-mode data runs past the end of the file"},
		{"resources past the end", withLength(raw, 30, 100000), "the image resources run past the end of the file"},
		{"layers past the end", withLength(raw, 34, 100000), "the layer and mask information runs past the end of the file"},
		{"no compression field", std::vector<uint8>(raw.begin(), raw.begin() + 39), "the file ends before its image data"},
		{"row counts cut", std::vector<uint8>(rle.begin(), rle.begin() + 50), "its row byte counts run past the end of the file"},
		{"raw pixels cut", std::vector<uint8>(raw.begin(), raw.end() - 1), "the image data ends before the image does"},
		{"packets cut", std::vector<uint8>(rle.begin(), rle.end() - 3), "the image data ends before the image does"},
	};
	for (const Case& c : cases)
	{
		const std::string path = dir.Write("damaged.psd", c.file);
		// A fresh log for each case, so a message from an earlier one cannot satisfy the check.
		CCapturedLog log;
		ByteBitmap_t bm;
		EXPECT_FALSE(PSDLoad(path.c_str(), nullptr, &bm)) << c.name;
		EXPECT_TRUE(log.Contains("PSD file " + path + " is damaged: " + c.reason + "\n")) << c.name << ": " << log.m_Text;
	}
	// Files that are whole but not readable here keep their own messages, or none.
	CCapturedLog log;
	ByteBitmap_t bm;
	// The header says 16 bits but the samples are single bytes, so the file is also shorter than
	// its depth demands. The depth has to be refused before the length is judged, or the log would
	// call it damaged.
	const std::string deep = dir.Write("deep.psd", PSD(3, 1, 1, {{1}, {2}, {3}}, false, {}, {}, 16));
	EXPECT_FALSE(PSDLoad(deep.c_str(), nullptr, &bm));
	const std::string whole = dir.Write("whole.psd", raw);
	EXPECT_TRUE(PSDLoad(whole.c_str(), nullptr, &bm));
	EXPECT_FALSE(log.Contains("damaged")) << log.m_Text;
}

TEST(PSDFiles, SizesBeyondTheLimitsAreNamed)
{
	CScratchDir dir;
	struct Case
	{
		// Unsigned, because the largest width tried does not fit an int and must appear in the
		// message as 4294967295.
		uint32 width, height;
		const char* shown;
	};
	// A side past 65,536 pixels, and sides within it whose product is past 2^28 pixels; a header is all it takes.
	const Case cases[] = {{70000, 1, "70000x1"}, {20000, 20000, "20000x20000"}, {4294967295u, 2, "4294967295x2"}};
	for (const Case& c : cases)
	{
		// Starts from a valid 1 x 1 file and overwrites height at 14 and width at 18. Just three
		// pixel bytes follow, so the limits must be checked before the data, or the message would
		// be about damage.
		std::vector<uint8> header = PSD(3, 1, 1, {{1}, {2}, {3}}, false);
		for (int i = 0; i < 4; ++i)
		{
			header[14 + i] = uint8(c.height >> (24 - 8 * i));
			header[18 + i] = uint8(c.width >> (24 - 8 * i));
		}
		const std::string path = dir.Write("huge.psd", header);
		CCapturedLog log;
		ByteBitmap_t bm;
		EXPECT_FALSE(PSDLoad(path.c_str(), nullptr, &bm)) << c.shown;
		EXPECT_TRUE(log.Contains("PSD file " + path + " claims an image of " + c.shown +
								 " pixels, outside the image size limits\n"))
			<< c.shown << ": " << log.m_Text;
	}
	// Within the limits the message does not appear, also where the data then runs out.
	CCapturedLog log;
	ByteBitmap_t bm;
	// 300 x 200 samples make one plane. The file is stored raw, as the builder's single packet a
	// row cannot hold 300 bytes.
	const std::vector<uint8> plane(60000, 1);
	std::vector<uint8> whole = PSD(3, 300, 200, {plane, plane, plane}, false);
	const std::string cut = dir.Write("cut.psd", std::vector<uint8>(whole.begin(), whole.end() - 1));
	EXPECT_FALSE(PSDLoad(cut.c_str(), nullptr, &bm));
	EXPECT_FALSE(log.Contains("image size limits")) << log.m_Text;
	EXPECT_TRUE(log.Contains("is damaged")) << log.m_Text;
}
