// The display-less render device keeps what tool code puts on it, so these tests run the real module and read
// its resources back.
#include <plinth2/rendercontextptr.h>
#include <plinth2/rendersystem.h>

#include <appframework/interfaces.h>
#include <bitmap/imageformat.h>

#include "plinth2testsupport.h"

#include <plinth0/plat_module.h>

#include <cstring>
#include <vector>

namespace
{
// Loads the display-less render device from its module and tests it by creating resources,
// changing them through render contexts and reading the results back through the device. One
// device serves the whole run, so resources have to be released again, by the small holder class
// or by hand. Texture writes and clears are queued in a context and land at Submit, while buffer
// writes land at unlock or upload without one. Output memory is often filled with a telltale value
// first, so that a read which wrote nothing cannot pass for a correct one.
IRenderDevice* RenderDeviceEmptyDevice()
{
	// The lambda runs on the first call only, and its result is kept even when it is null. After a
	// failed load each later test therefore fails in SetUp without a second attempt.
	static IRenderDevice* s_pDevice = []() -> IRenderDevice*
	{
		auto* mgr = static_cast<IRenderDeviceMgr*>(
			Plat_LoadModuleInterface("rendersystemempty", RENDER_DEVICE_MGR_INTERFACE_VERSION));
		if (!mgr)
			return nullptr;
		// The manager hands back a factory, not a device; the device interface is then asked of
		// that factory by its version string.
		CreateInterfaceFn factory = mgr->CreateDevice(0, 0, 0);
		return factory ? static_cast<IRenderDevice*>(factory(RENDER_DEVICE_INTERFACE_VERSION, nullptr)) : nullptr;
	}();
	return s_pDevice;
}

// A square RGBA8888 texture whose texel i holds (i, 2i, 3i, 255) modulo 256.
std::vector<uint8> RenderDeviceEmptyRamp(int size)
{
	// Casting the first factor makes the whole product size_t arithmetic.
	std::vector<uint8> texels(std::size_t(size) * size * 4);
	for (int i = 0; i < size * size; ++i)
	{
		// The casts keep the low byte: texel 100 would hold (100, 200, 44, 255), since 300 - 256 =
		// 44. An 8 x 8 ramp does not wrap, its largest value being 3 * 63 = 189, so its texels all
		// differ.
		texels[4 * i + 0] = uint8(i);
		texels[4 * i + 1] = uint8(2 * i);
		texels[4 * i + 2] = uint8(3 * i);
		texels[4 * i + 3] = 255;
	}
	return texels;
}

// Fields not set here keep the record's defaults. The int16 casts preserve small negative sizes,
// which lets the refusal test pass a height of -4 through unchanged.
RenderTextureCreateDesc_t RenderDeviceEmptyDesc(int width, int height, ImageFormat format)
{
	RenderTextureCreateDesc_t desc;
	desc.m_nWidth = int16(width);
	desc.m_nHeight = int16(height);
	desc.m_Format = format;
	return desc;
}

// Releases a texture or buffer at the end of a test, so that tests leave the shared device as they found it.
template <void (IRenderDevice::*Release)(uint32)>
class CRenderDeviceEmptyHeld
{
public:
	// Takes over the reference that the create call returned, so the caller must not release that
	// one as well. The device pointer is only borrowed.
	CRenderDeviceEmptyHeld(IRenderDevice* device, uint32 handle) : m_pDevice(device), m_hHandle(handle) {}
	~CRenderDeviceEmptyHeld()
	{
		// A failed creation gives handle 0, and this destructor still runs when an ASSERT leaves
		// the test early, so there may be nothing to release.
		if (m_hHandle)
			(m_pDevice->*Release)(m_hHandle);
	}
	uint32 Get() const { return m_hHandle; }

private:
	IRenderDevice* m_pDevice;
	uint32 m_hHandle;
};
using CRenderDeviceEmptyTexture = CRenderDeviceEmptyHeld<&IRenderDevice::ReleaseTexture>;
using CRenderDeviceEmptyBuffer = CRenderDeviceEmptyHeld<&IRenderDevice::ReleaseBuffer>;

// Fixture that gives each test the shared device. A fatal failure in SetUp makes googletest skip
// the test body, so the tests use m_pDevice without checking it.
class RenderDeviceEmptyTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_pDevice = RenderDeviceEmptyDevice();
		ASSERT_NE(m_pDevice, nullptr);
	}

	// Reads a whole texture as RGBA8888, four bytes a texel. It uses EXPECT because the fatal
	// ASSERT macros need a function returning void.
	std::vector<uint8> ReadRGBA(RenderTextureHandle_t texture, int width, int height)
	{
		// If the read fails, the 0xCD fill stays in the result and the caller's comparison fails
		// too, since neither zero texels nor the expected patterns match it.
		std::vector<uint8> out(std::size_t(width) * height * 4, 0xCD);
		EXPECT_TRUE(m_pDevice->ReadTexture(texture, IMAGE_FORMAT_RGBA8888, out.data(), out.size()));
		return out;
	}

	IRenderDevice* m_pDevice = nullptr;
};
} // namespace

// The initializer leaves out m_Format, yet the record read back must say RGBA8888, the same as the
// format of the data passed in.
TEST_F(RenderDeviceEmptyTest, TextureKeepsItsCreationRecordAndInitialTexels)
{
	// The record filled in field order, as callers do.
	const RenderTextureCreateDesc_t desc = {8, 4, 1, 1, RENDER_TEXTURE_CREATE_DYNAMIC, {0.5f, 0.5f, 1.0f, 1.0f},
		RENDER_TEXTURE_ADDRESS_CLAMP};
	// The ramp holds 8 * 8 * 4 = 256 bytes, of which the creation call is told of 128. Its width
	// equals the texture's, so rows line up and the bytes can be compared straight through.
	const std::vector<uint8> ramp = RenderDeviceEmptyRamp(8); // the first 8 x 4 texels are used
	CRenderDeviceEmptyTexture texture(m_pDevice,
		m_pDevice->CreateTexture2D("WaterFlowMap.ztex", desc, ramp.data(), IMAGE_FORMAT_RGBA8888, 8 * 4 * 4));
	ASSERT_NE(texture.Get(), RENDER_TEXTURE_HANDLE_INVALID);

	RenderTextureCreateDesc_t out;
	ASSERT_TRUE(m_pDevice->GetTextureDesc(texture.Get(), out));
	EXPECT_EQ(out.m_nWidth, 8);
	EXPECT_EQ(out.m_nHeight, 4);
	EXPECT_EQ(out.m_nDepth, 1);
	EXPECT_EQ(out.m_nMipCount, 1);
	EXPECT_EQ(out.m_nFlags, uint32(RENDER_TEXTURE_CREATE_DYNAMIC));
	EXPECT_EQ(out.m_vBorderColor[1], 0.5f);
	EXPECT_EQ(out.m_vBorderColor[3], 1.0f);
	EXPECT_EQ(out.m_nAddressMode, uint32(RENDER_TEXTURE_ADDRESS_CLAMP));
	EXPECT_EQ(out.m_Format, IMAGE_FORMAT_RGBA8888);

	const std::vector<uint8> back = ReadRGBA(texture.Get(), 8, 4);
	// The range is taken from the 128 bytes read back; the ramp is longer, so comparing the
	// vectors as wholes would fail on size.
	EXPECT_TRUE(std::equal(back.begin(), back.end(), ramp.begin()));
}

// Converting to bytes scales by 255 and rounds: 0.5 becomes 127.5 and is stored as 128. Reading
// floats then gives 128 / 255, about 0.50196, not the original 0.5, because the texture keeps only
// the byte.
TEST_F(RenderDeviceEmptyTest, InitialDataAndReadBackConvertBetweenFormats)
{
	// Float data into a byte texture, read back both as bytes and as floats.
	const float texels[2 * 4] = {1.0f, 0.0f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f};
	CRenderDeviceEmptyTexture texture(m_pDevice, m_pDevice->CreateTexture2D("convert",
		RenderDeviceEmptyDesc(2, 1, IMAGE_FORMAT_RGBA8888), texels, IMAGE_FORMAT_RGBA32323232F, sizeof(texels)));
	ASSERT_NE(texture.Get(), RENDER_TEXTURE_HANDLE_INVALID);
	const std::vector<uint8> bytes = ReadRGBA(texture.Get(), 2, 1);
	EXPECT_EQ(bytes, (std::vector<uint8>{255, 0, 128, 255, 0, 255, 0, 0}));

	float floats[8] = {};
	ASSERT_TRUE(m_pDevice->ReadTexture(texture.Get(), IMAGE_FORMAT_RGBA32323232F, floats, sizeof(floats)));
	EXPECT_FLOAT_EQ(floats[0], 1.0f);
	EXPECT_NEAR(floats[2], 128.0f / 255.0f, 1e-6f);
	// Index 5 is the green channel of the second texel, so this also checks the step from one
	// texel to the next.
	EXPECT_FLOAT_EQ(floats[5], 1.0f);

	// A read-back buffer of the wrong size is refused and left alone.
	float tooSmall[4] = {7.0f, 7.0f, 7.0f, 7.0f};
	// Two texels of four floats need 32 bytes and the array offers 16. The size must match before
	// anything is written, or the sevens would be overwritten.
	EXPECT_FALSE(m_pDevice->ReadTexture(texture.Get(), IMAGE_FORMAT_RGBA32323232F, tooSmall, sizeof(tooSmall)));
	EXPECT_EQ(tooSmall[0], 7.0f);
}

TEST_F(RenderDeviceEmptyTest, CreationWithoutDataGivesZeroTexels)
{
	CRenderDeviceEmptyTexture texture(m_pDevice, m_pDevice->CreateTexture2D("zero",
		RenderDeviceEmptyDesc(3, 2, IMAGE_FORMAT_R32F), nullptr, IMAGE_FORMAT_R32F, 0));
	ASSERT_NE(texture.Get(), RENDER_TEXTURE_HANDLE_INVALID);
	float values[6];
	// All bits set makes each float a NaN, which compares unequal to 0, so a value the read left
	// untouched fails the check below.
	std::memset(values, 0xFF, sizeof(values));
	ASSERT_TRUE(m_pDevice->ReadTexture(texture.Get(), IMAGE_FORMAT_R32F, values, sizeof(values)));
	for (float value : values)
		EXPECT_EQ(value, 0.0f);
}

// Each case is refused by returning the invalid handle and logging a warning. The case's
// description doubles as the texture name, which ties the warning to its case.
TEST_F(RenderDeviceEmptyTest, CreationRefusesWhatItCannotHold)
{
	// 4 * 4 * 4 = 64 bytes, the largest byte count in the table, so a case that was wrongly
	// accepted would still read inside this array.
	const std::vector<uint8> ramp = RenderDeviceEmptyRamp(4);
	struct Case_t
	{
		const char* m_pWhat;
		RenderTextureCreateDesc_t m_Desc;
		ImageFormat m_DataFormat;
		uint64 m_nBytes;
	};
	// The cases aim at one fault apiece. Zero width comes with a matching count of 0 bytes, while
	// a 4 x 4 texture needs 64 and is given 63, and a 2 x 2 one needs 16 and is given 64.
	const Case_t cases[] = {
		{"zero width", RenderDeviceEmptyDesc(0, 4, IMAGE_FORMAT_RGBA8888), IMAGE_FORMAT_RGBA8888, 0},
		{"negative height", RenderDeviceEmptyDesc(4, -4, IMAGE_FORMAT_RGBA8888), IMAGE_FORMAT_RGBA8888, 64},
		{"too few bytes", RenderDeviceEmptyDesc(4, 4, IMAGE_FORMAT_RGBA8888), IMAGE_FORMAT_RGBA8888, 63},
		{"too many bytes", RenderDeviceEmptyDesc(2, 2, IMAGE_FORMAT_RGBA8888), IMAGE_FORMAT_RGBA8888, 64},
		{"unknown texture format", RenderDeviceEmptyDesc(4, 4, IMAGE_FORMAT_UNKNOWN), IMAGE_FORMAT_RGBA8888, 64},
		{"format out of the table", RenderDeviceEmptyDesc(4, 4, static_cast<ImageFormat>(999)),
			IMAGE_FORMAT_RGBA8888, 64},
		{"unknown data format", RenderDeviceEmptyDesc(4, 4, IMAGE_FORMAT_RGBA8888), IMAGE_FORMAT_UNKNOWN, 64},
	};
	for (const Case_t& c : cases)
	{
		// A fresh listener for each case keeps a warning from an earlier one from satisfying
		// Contains.
		plinth2test::CapturedLog log;
		const RenderTextureHandle_t handle =
			m_pDevice->CreateTexture2D(c.m_pWhat, c.m_Desc, ramp.data(), c.m_DataFormat, c.m_nBytes);
		EXPECT_EQ(handle, RENDER_TEXTURE_HANDLE_INVALID) << c.m_pWhat;
		EXPECT_TRUE(log.Contains(c.m_pWhat)) << c.m_pWhat; // the warning names the texture
		// Runs only if a case was wrongly accepted, so that a failing test does not leave its
		// texture on the shared device.
		if (handle)
			m_pDevice->ReleaseTexture(handle);
	}
}

// A write is checked when it is called and applied when its context is submitted, so WriteTexture
// returning true does not mean the texels have changed.
TEST_F(RenderDeviceEmptyTest, BoxWritesArriveWhenTheContextIsSubmitted)
{
	CRenderDeviceEmptyTexture texture(m_pDevice, m_pDevice->CreateTexture2D("box",
		RenderDeviceEmptyDesc(4, 4, IMAGE_FORMAT_RGBA8888), nullptr, IMAGE_FORMAT_RGBA8888, 0));
	ASSERT_NE(texture.Get(), RENDER_TEXTURE_HANDLE_INVALID);
	const uint8 block[2 * 2 * 4] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
	// The slice position and depth are left at the box type's defaults. The block is packed
	// tightly: 2 x 2 texels of 4 bytes, with no padding between rows.
	RenderTextureBox_t box;
	box.m_nX = 1;
	box.m_nY = 2;
	box.m_nWidth = 2;
	box.m_nHeight = 2;
	{
		CRenderContextPtr context(0, m_pDevice, nullptr, "box(1): ");
		ASSERT_NE(context.Get(), nullptr);
		EXPECT_TRUE(context->WriteTexture(texture.Get(), box, block, IMAGE_FORMAT_RGBA8888, sizeof(block)));
		EXPECT_EQ(ReadRGBA(texture.Get(), 4, 4), std::vector<uint8>(64, 0)); // queued, not yet in place
		context->Submit();
	}
	std::vector<uint8> expected(64, 0);
	// Texel (1, 2) starts at byte 4 * (1 + 4 * 2) = 36 and the next row's at 52. Each row of the
	// block is 8 bytes, so it has to be placed in two separate copies.
	std::memcpy(&expected[4 * (1 + 4 * 2)], block, 8); // row 2, columns 1-2
	std::memcpy(&expected[4 * (1 + 4 * 3)], block + 8, 8); // row 3
	EXPECT_EQ(ReadRGBA(texture.Get(), 4, 4), expected);

	// A context released without a submit drops its writes.
	{
		CRenderContextPtr context(0, m_pDevice, nullptr, "drop(1): ");
		// Moving the box to the corner aims at texels that are still zero; if the dropped write
		// landed after all, the comparison below would show it.
		box.m_nX = 0;
		box.m_nY = 0;
		EXPECT_TRUE(context->WriteTexture(texture.Get(), box, block, IMAGE_FORMAT_RGBA8888, sizeof(block)));
	}
	EXPECT_EQ(ReadRGBA(texture.Get(), 4, 4), expected);
}

// A refused write must return false at the call and also leave nothing in the queue, hence the
// submit and read-back at the end.
TEST_F(RenderDeviceEmptyTest, BoxWritesOutsideTheTextureOrOfTheWrongSizeAreRefused)
{
	CRenderDeviceEmptyTexture texture(m_pDevice, m_pDevice->CreateTexture2D("refuse",
		RenderDeviceEmptyDesc(4, 4, IMAGE_FORMAT_RGBA8888), nullptr, IMAGE_FORMAT_RGBA8888, 0));
	ASSERT_NE(texture.Get(), RENDER_TEXTURE_HANDLE_INVALID);
	// The fill is nonzero so that any texel written by mistake differs from the zeros expected,
	// and the array is far larger than any byte count in the table.
	const std::vector<uint8> data(4096, 0x55);
	struct Case_t
	{
		const char* m_pWhat;
		RenderTextureBox_t m_Box;
		uint64 m_nBytes;
	};
	// Boxes are listed as x, y, z, width, height, depth. Except in the last case, the byte count
	// fits the box, so the box itself must be refused: 3 + 2 = 5 passes the right edge of 4.
	// INT32_MAX + 2 would turn negative in 32 bits and slip past a plain sum check. The last box
	// needs 16 bytes and gets 15.
	const Case_t cases[] = {
		{"past the right edge", {3, 0, 0, 2, 1, 1}, 8},
		{"past the bottom", {0, 3, 0, 1, 2, 1}, 8},
		{"negative corner", {-1, 0, 0, 1, 1, 1}, 4},
		{"second slice of a flat texture", {0, 0, 1, 1, 1, 1}, 4},
		{"empty box", {0, 0, 0, 0, 1, 1}, 0},
		{"corner plus size wraps", {INT32_MAX, 0, 0, 2, 1, 1}, 8},
		{"byte count short", {0, 0, 0, 2, 2, 1}, 15},
	};
	CRenderContextPtr context(0, m_pDevice, nullptr, "refuse(1): ");
	ASSERT_NE(context.Get(), nullptr);
	for (const Case_t& c : cases)
		EXPECT_FALSE(context->WriteTexture(texture.Get(), c.m_Box, data.data(), IMAGE_FORMAT_RGBA8888, c.m_nBytes))
			<< c.m_pWhat;
	EXPECT_FALSE(context->WriteTexture(RENDER_TEXTURE_HANDLE_INVALID, {0, 0, 0, 1, 1, 1}, data.data(),
		IMAGE_FORMAT_RGBA8888, 4));
	context->Submit();
	EXPECT_EQ(ReadRGBA(texture.Get(), 4, 4), std::vector<uint8>(64, 0));
}

// Creation gives one reference, so the count goes 1, 2, 1, 0 and the texture disappears at the
// second release. Raw handles are used here because the test drops the references itself.
TEST_F(RenderDeviceEmptyTest, TextureGoesWithItsLastReferenceAndHandlesAreNotReused)
{
	const RenderTextureHandle_t first = m_pDevice->CreateTexture2D("counted",
		RenderDeviceEmptyDesc(1, 1, IMAGE_FORMAT_RGBA8888), nullptr, IMAGE_FORMAT_RGBA8888, 0);
	ASSERT_NE(first, RENDER_TEXTURE_HANDLE_INVALID);
	m_pDevice->AddTextureRef(first);
	m_pDevice->ReleaseTexture(first);
	RenderTextureCreateDesc_t desc;
	EXPECT_TRUE(m_pDevice->GetTextureDesc(first, desc)); // one reference left
	m_pDevice->ReleaseTexture(first);
	EXPECT_FALSE(m_pDevice->GetTextureDesc(first, desc));
	m_pDevice->ReleaseTexture(first); // a stale release is harmless

	// A write queued before the texture went is dropped at submit.
	const RenderTextureHandle_t second = m_pDevice->CreateTexture2D("counted",
		RenderDeviceEmptyDesc(1, 1, IMAGE_FORMAT_RGBA8888), nullptr, IMAGE_FORMAT_RGBA8888, 0);
	// The name and record are the same and the first texture is gone, yet the handle is new. An
	// old handle therefore cannot come to mean a later texture.
	EXPECT_NE(second, first);
	{
		CRenderContextPtr context(0, m_pDevice, nullptr, "late(1): ");
		const uint8 texel[4] = {9, 9, 9, 9};
		EXPECT_TRUE(context->WriteTexture(second, {0, 0, 0, 1, 1, 1}, texel, IMAGE_FORMAT_RGBA8888, 4));
		// The queued write holds no reference: this release is the last one and removes the
		// texture, although the context still has work for it.
		m_pDevice->ReleaseTexture(second);
		context->Submit();
	}
	EXPECT_FALSE(m_pDevice->GetTextureDesc(second, desc));
}

// Checks the records and zeroed contents of new buffers, then the limits on reads and sizes. The
// vertex buffer is 10 * 56 = 560 bytes; the index buffer is given only a count, its element size
// being 4.
TEST_F(RenderDeviceEmptyTest, BuffersKeepTheirNamesSizesAndZeroBytes)
{
	CRenderDeviceEmptyBuffer vertices(m_pDevice,
		m_pDevice->CreateVertexBuffer("TerrainLayerVisualization", 10, 56, nullptr, 0, "TerrainDebug"));
	CRenderDeviceEmptyBuffer indices(m_pDevice, m_pDevice->CreateIndexBuffer("TerrainGrid", 6, nullptr));
	ASSERT_NE(vertices.Get(), RENDER_BUFFER_HANDLE_INVALID);
	ASSERT_NE(indices.Get(), RENDER_BUFFER_HANDLE_INVALID);
	EXPECT_NE(vertices.Get(), indices.Get());

	RenderBufferDesc_t desc;
	ASSERT_TRUE(m_pDevice->GetBufferDesc(vertices.Get(), desc));
	EXPECT_FALSE(desc.m_bIndexBuffer);
	EXPECT_EQ(desc.m_nElementCount, 10);
	EXPECT_EQ(desc.m_nElementSize, 56);
	EXPECT_STREQ(desc.m_pName, "TerrainLayerVisualization");
	EXPECT_STREQ(desc.m_pDebugGroup, "TerrainDebug");
	ASSERT_TRUE(m_pDevice->GetBufferDesc(indices.Get(), desc));
	EXPECT_TRUE(desc.m_bIndexBuffer);
	EXPECT_EQ(desc.m_nElementSize, 4);
	EXPECT_STREQ(desc.m_pName, "TerrainGrid");
	// The index buffer was created without a group. It must report an empty string, since
	// EXPECT_STREQ treats a null pointer as different from one.
	EXPECT_STREQ(desc.m_pDebugGroup, "");

	std::vector<uint8> bytes(560, 0xAB);
	ASSERT_TRUE(m_pDevice->ReadBuffer(vertices.Get(), 0, bytes.data(), bytes.size()));
	EXPECT_EQ(bytes, std::vector<uint8>(560, 0));
	EXPECT_FALSE(m_pDevice->ReadBuffer(vertices.Get(), 1, bytes.data(), bytes.size())); // one past the end
	// The largest 64-bit offset plus 2 wraps round to 1, which a check on the bare sum would take
	// for a position inside the buffer.
	EXPECT_FALSE(m_pDevice->ReadBuffer(vertices.Get(), ~uint64(0), bytes.data(), 2)); // wraps

	// Empty or oversized buffers are not made.
	struct Case_t
	{
		int m_nCount;
		int m_nStride;
	};
	// The last case is about 168 GiB. Cut down to 32 bits its size would come out as -84, so the
	// product has to be formed in a wider type before it is judged.
	for (const Case_t c : {Case_t{0, 56}, Case_t{-1, 56}, Case_t{4, 0}, Case_t{0x7FFFFFFF, 84}})
		EXPECT_EQ(m_pDevice->CreateVertexBuffer("bad", c.m_nCount, c.m_nStride, nullptr, 0, nullptr),
			RENDER_BUFFER_HANDLE_INVALID)
			<< c.m_nCount << " x " << c.m_nStride;
	EXPECT_EQ(m_pDevice->CreateIndexBuffer("bad", 0, nullptr), RENDER_BUFFER_HANDLE_INVALID);
}

// A lock gives memory to write to, and the buffer itself changes at UnlockBuffer. No Submit is
// needed, unlike for texture writes: this context is never submitted and its unlocked data still
// arrives.
TEST_F(RenderDeviceEmptyTest, LockedRangesLandWhenUnlocked)
{
	CRenderDeviceEmptyBuffer indices(m_pDevice, m_pDevice->CreateIndexBuffer("TerrainGrid", 8, nullptr));
	ASSERT_NE(indices.Get(), RENDER_BUFFER_HANDLE_INVALID);
	uint32 read[8] = {};
	{
		CRenderContextPtr context(0, m_pDevice, nullptr, "CreateBufferForLines(114): ");
		auto* first = static_cast<uint32*>(context->LockBuffer(indices.Get(), 0, 32));
		ASSERT_NE(first, nullptr);
		// A buffer can have one open lock at a time, even when the second range lies wholly inside
		// the first.
		EXPECT_EQ(context->LockBuffer(indices.Get(), 0, 4), nullptr); // already locked
		for (uint32 i = 0; i < 8; ++i)
			first[i] = i + 1;
		// Reading through the device while the lock is open shows the buffer's own bytes, which
		// are still the zeros it was created with.
		ASSERT_TRUE(m_pDevice->ReadBuffer(indices.Get(), 0, read, sizeof(read)));
		EXPECT_EQ(read[0], 0u); // not yet
		context->UnlockBuffer(indices.Get());

		// A part of the buffer: the rest keeps its bytes.
		auto* part = static_cast<uint32*>(context->LockBuffer(indices.Get(), 8, 8));
		ASSERT_NE(part, nullptr);
		// Byte offset 8 is index 2, so the lock must show the 3 written under the previous lock; a
		// partial lock starts from the current contents.
		EXPECT_EQ(part[0], 3u);
		// This is index 3 of the buffer, turning its 4 into 40. Index 2 is not assigned and must
		// come back unchanged.
		part[1] = 40;
		context->UnlockBuffer(indices.Get());

		// 28 + 8 = 36 passes the end of the 32-byte buffer, although the start offset itself is
		// valid.
		EXPECT_EQ(context->LockBuffer(indices.Get(), 28, 8), nullptr); // past the end
		EXPECT_EQ(context->LockBuffer(indices.Get(), 0, 0), nullptr);
		EXPECT_EQ(context->LockBuffer(RENDER_BUFFER_HANDLE_INVALID, 0, 4), nullptr);
	}
	ASSERT_TRUE(m_pDevice->ReadBuffer(indices.Get(), 0, read, sizeof(read)));
	EXPECT_EQ(std::vector<uint32>(read, read + 8), (std::vector<uint32>{1, 2, 3, 40, 5, 6, 7, 8}));

	// A context released while a lock is open drops that write and says so.
	plinth2test::CapturedLog log;
	{
		// The context sits in a scope of its own because the warning comes when it is released;
		// the listener outside must outlive it to catch the message.
		CRenderContextPtr context(0, m_pDevice, nullptr, "open(1): ");
		auto* open = static_cast<uint32*>(context->LockBuffer(indices.Get(), 0, 4));
		ASSERT_NE(open, nullptr);
		*open = 99;
	}
	ASSERT_TRUE(m_pDevice->ReadBuffer(indices.Get(), 0, read, 4));
	EXPECT_EQ(read[0], 1u);
	EXPECT_TRUE(log.Contains("still locked"));
}

// Clears go into the context's queue like texture writes and need a bound target. The device
// supports them even though it reports that it cannot draw materials.
TEST_F(RenderDeviceEmptyTest, RenderTargetIsClearedOnSubmitAndReadBackAsFloats)
{
	CRenderDeviceEmptyTexture target(m_pDevice,
		m_pDevice->CreateRenderTarget("TerrainLayer_7.ztex", 4, 2, IMAGE_FORMAT_RGBA16161616F));
	ASSERT_NE(target.Get(), RENDER_TEXTURE_HANDLE_INVALID);
	RenderTextureCreateDesc_t desc;
	ASSERT_TRUE(m_pDevice->GetTextureDesc(target.Get(), desc));
	EXPECT_EQ(desc.m_Format, IMAGE_FORMAT_RGBA16161616F);
	EXPECT_TRUE(desc.m_nFlags & RENDER_TEXTURE_CREATE_RENDER_TARGET);
	EXPECT_EQ(m_pDevice->QueryCapability(RENDER_CAPABILITY_DRAW_MATERIALS), 0);

	// These values are exactly representable in 16-bit floats, so the pixels can be compared for
	// equality after the round trip.
	const float colour[4] = {0.25f, 2.0f, -1.0f, 1.0f};
	{
		CRenderContextPtr context(0, m_pDevice, nullptr, "CTextureCompositor::RenderComposite(401): ");
		EXPECT_FALSE(context->ClearRenderTarget(colour)); // nothing bound yet
		ASSERT_TRUE(context->BindRenderTarget(target.Get()));
		context->SetViewport(0, 0, 4, 2, 0, 1);
		EXPECT_TRUE(context->ClearRenderTarget(colour));
		context->Submit();
	}
	float pixels[4 * 2 * 4];
	ASSERT_TRUE(m_pDevice->ReadTexture(target.Get(), IMAGE_FORMAT_RGBA32323232F, pixels, sizeof(pixels)));
	for (int i = 0; i < 8; ++i)
	{
		EXPECT_EQ(pixels[4 * i + 0], 0.25f);
		EXPECT_EQ(pixels[4 * i + 1], 2.0f); // a float target keeps values outside 0..1
		EXPECT_EQ(pixels[4 * i + 2], -1.0f);
		EXPECT_EQ(pixels[4 * i + 3], 1.0f);
	}

	// A plain texture is no render target.
	CRenderDeviceEmptyTexture plain(m_pDevice, m_pDevice->CreateTexture2D("plain",
		RenderDeviceEmptyDesc(2, 2, IMAGE_FORMAT_RGBA8888), nullptr, IMAGE_FORMAT_RGBA8888, 0));
	CRenderContextPtr context(0, m_pDevice, nullptr, "plain(1): ");
	EXPECT_FALSE(context->BindRenderTarget(plain.Get()));
	// Binding accepts the invalid handle, whereas WriteTexture refuses it.
	EXPECT_TRUE(context->BindRenderTarget(RENDER_TEXTURE_HANDLE_INVALID));
	// Float formats convert between each other directly: a missing channel reads 0, a missing alpha 1.
	float twoChannels[2 * 8];
	ASSERT_TRUE(m_pDevice->ReadTexture(target.Get(), IMAGE_FORMAT_RG3232F, twoChannels, sizeof(twoChannels)));
	// Eight pixels of two floats: indices 14 and 15 are red and green of the last pixel. Blue and
	// alpha are dropped.
	EXPECT_EQ(twoChannels[14], 0.25f);
	EXPECT_EQ(twoChannels[15], 2.0f);
	CRenderDeviceEmptyTexture single(m_pDevice, m_pDevice->CreateRenderTarget("single", 1, 1, IMAGE_FORMAT_R32F));
	// Only the first value fits a one-channel target. The sevens differ from the 0 and 1 filled in
	// on reading, so a channel kept by mistake would be seen.
	const float one[4] = {-3.5f, 7.0f, 7.0f, 7.0f};
	{
		CRenderContextPtr clear(0, m_pDevice, nullptr, "single(1): ");
		ASSERT_TRUE(clear->BindRenderTarget(single.Get()));
		ASSERT_TRUE(clear->ClearRenderTarget(one));
		clear->Submit();
	}
	float widened[4];
	ASSERT_TRUE(m_pDevice->ReadTexture(single.Get(), IMAGE_FORMAT_RGBA32323232F, widened, sizeof(widened)));
	EXPECT_EQ(std::vector<float>(widened, widened + 4), (std::vector<float>{-3.5f, 0.0f, 0.0f, 1.0f}));

	// 40000 is beyond the int16 range, whose maximum is 32767. The next size fits in each
	// dimension, but 16384 * 16384 * 16 bytes is exactly 2^32, which would wrap to 0 in a 32-bit
	// count.
	EXPECT_EQ(m_pDevice->CreateRenderTarget("huge", 40000, 4, IMAGE_FORMAT_R32F), RENDER_TEXTURE_HANDLE_INVALID);
	EXPECT_EQ(m_pDevice->CreateRenderTarget("huge", 16384, 16384, IMAGE_FORMAT_RGBA32323232F),
		RENDER_TEXTURE_HANDLE_INVALID); // 4 GiB: more than the device holds
}

TEST_F(RenderDeviceEmptyTest, TheConnectedDeviceIsTheOneInTheInterfaceTable)
{
	// The slot is the address of the global interface pointer itself, so writing through it
	// changes what GetConnectedRenderDevice finds on its next call.
	void** slot = FindInterfaceGlobal(RENDER_DEVICE_INTERFACE_VERSION);
	ASSERT_NE(slot, nullptr);
	// The old value must be put back for the code that runs afterwards. The checks from here on
	// are EXPECTs, since an ASSERT would return before the restore.
	void* saved = *slot;
	*slot = nullptr;
	EXPECT_EQ(GetConnectedRenderDevice(), nullptr);
	*slot = m_pDevice;
	EXPECT_EQ(GetConnectedRenderDevice(), m_pDevice);
	*slot = saved;
}

namespace
{
// A layout field as the device sees it: 76 bytes, the semantic name first.
struct RenderDeviceEmptyField_t
{
	// Zero-filling gives the bytes after the name and before the marker a known value, so that
	// whole fields can be compared with memcmp.
	alignas(4) uint8 m_Bytes[RENDER_INPUT_LAYOUT_ELEMENT_BYTES] = {};
	explicit RenderDeviceEmptyField_t(const char* name, uint8 marker)
	{
		// Copying at most 31 characters into zeroed bytes leaves byte 31 at zero, so even a longer
		// name stays terminated.
		std::strncpy(reinterpret_cast<char*>(m_Bytes), name, 31);
		// The marker is the last of the 76 bytes. It tells apart fields with the same name and
		// shows whether a field was kept to its very end.
		m_Bytes[75] = marker;
	}
};
// An array of these is read as an array of layout elements, so the sizes must agree or the second
// field would be looked for at the wrong offset.
static_assert(sizeof(RenderDeviceEmptyField_t) == RENDER_INPUT_LAYOUT_ELEMENT_BYTES);

const InputLayoutElement_t* RenderDeviceEmptyFields(const RenderDeviceEmptyField_t* fields)
{
	return reinterpret_cast<const InputLayoutElement_t*>(fields);
}
} // namespace

// Layouts made directly are counted like textures: 1, 2, 1, then gone at the second release.
TEST_F(RenderDeviceEmptyTest, InputLayoutsKeepTheirFieldsUntilTheLastReference)
{
	const RenderDeviceEmptyField_t fields[2] = {RenderDeviceEmptyField_t("position", 1), RenderDeviceEmptyField_t("color", 2)};
	const RenderInputLayoutHandle_t layout = m_pDevice->CreateInputLayout("ColoredVertexLayout", 2, RenderDeviceEmptyFields(fields));
	ASSERT_NE(layout, RENDER_INPUT_LAYOUT_INVALID);
	const InputLayoutElement_t* read = nullptr;
	int count = 0;
	ASSERT_TRUE(m_pDevice->GetInputLayoutFields(layout, &read, &count));
	ASSERT_EQ(count, 2);
	EXPECT_EQ(std::memcmp(read, fields, sizeof(fields)), 0);

	// A second layout of the same fields is a layout of its own.
	const RenderInputLayoutHandle_t other = m_pDevice->CreateInputLayout(nullptr, 2, RenderDeviceEmptyFields(fields));
	EXPECT_NE(other, layout);
	m_pDevice->ReleaseInputLayout(other);

	m_pDevice->AddInputLayoutRef(layout);
	m_pDevice->ReleaseInputLayout(layout);
	EXPECT_TRUE(m_pDevice->GetInputLayoutFields(layout, &read, &count));
	m_pDevice->ReleaseInputLayout(layout);
	EXPECT_FALSE(m_pDevice->GetInputLayoutFields(layout, &read, &count));
	// A failed lookup clears both outputs. They held a pointer and a count of 2 from the
	// successful call before, so a caller cannot go on using the old fields.
	EXPECT_EQ(read, nullptr);
	EXPECT_EQ(count, 0);
	EXPECT_EQ(m_pDevice->CreateInputLayout("bad", -1, nullptr), RENDER_INPUT_LAYOUT_INVALID);
}

// Comparing layout handles is enough to tell whether two vertex buffers share a layout. This
// differs from CreateInputLayout, which gives a new handle even for equal fields.
TEST_F(RenderDeviceEmptyTest, VertexBuffersOfEqualLayoutsReportOneLayout)
{
	const RenderDeviceEmptyField_t a[1] = {RenderDeviceEmptyField_t("position", 1)};
	// Same name as the first field and a different last byte, so the comparison of layouts must
	// take in more than the semantic name.
	const RenderDeviceEmptyField_t b[1] = {RenderDeviceEmptyField_t("position", 2)};
	CRenderDeviceEmptyBuffer first(m_pDevice, m_pDevice->CreateVertexBuffer("a", 4, 12, RenderDeviceEmptyFields(a), 1, nullptr));
	// Twice as many vertices with the same fields: the element count plays no part in the layout.
	CRenderDeviceEmptyBuffer second(m_pDevice, m_pDevice->CreateVertexBuffer("b", 8, 12, RenderDeviceEmptyFields(a), 1, nullptr));
	CRenderDeviceEmptyBuffer third(m_pDevice, m_pDevice->CreateVertexBuffer("c", 4, 12, RenderDeviceEmptyFields(b), 1, nullptr));
	CRenderDeviceEmptyBuffer plain(m_pDevice, m_pDevice->CreateVertexBuffer("d", 4, 56, nullptr, 0, nullptr));
	CRenderContextPtr context(0, m_pDevice, nullptr, "AreVertexBuffersCompatible");
	const RenderInputLayoutHandle_t layoutA = context->GetBufferVertexLayout(first.Get());
	EXPECT_NE(layoutA, RENDER_INPUT_LAYOUT_INVALID);
	EXPECT_EQ(context->GetBufferVertexLayout(second.Get()), layoutA);
	EXPECT_NE(context->GetBufferVertexLayout(third.Get()), layoutA);
	EXPECT_EQ(context->GetBufferVertexLayout(plain.Get()), RENDER_INPUT_LAYOUT_INVALID);
	EXPECT_EQ(context->GetBufferVertexLayout(0), RENDER_INPUT_LAYOUT_INVALID);
	const InputLayoutElement_t* read = nullptr;
	int count = 0;
	ASSERT_TRUE(m_pDevice->GetInputLayoutFields(layoutA, &read, &count));
	EXPECT_EQ(count, 1);
}

// FillDrawInputLayouts joins the given layouts into one and puts that same handle in each slot,
// here 1 + 2 = 3 fields.
TEST_F(RenderDeviceEmptyTest, DrawLayoutsHoldTheFieldsOfEveryBufferLayoutInOrder)
{
	const RenderDeviceEmptyField_t a[1] = {RenderDeviceEmptyField_t("position", 1)};
	const RenderDeviceEmptyField_t b[2] = {RenderDeviceEmptyField_t("normal", 2), RenderDeviceEmptyField_t("texcoord", 3)};
	const RenderInputLayoutHandle_t layouts[2] = {m_pDevice->CreateInputLayout(nullptr, 1, RenderDeviceEmptyFields(a)),
		m_pDevice->CreateInputLayout(nullptr, 2, RenderDeviceEmptyFields(b))};
	RenderInputLayoutHandle_t slots[3] = {};
	ASSERT_TRUE(m_pDevice->FillDrawInputLayouts(3, slots, 2, layouts));
	ASSERT_NE(slots[0], RENDER_INPUT_LAYOUT_INVALID);
	EXPECT_EQ(slots[1], slots[0]);
	EXPECT_EQ(slots[2], slots[0]);
	const InputLayoutElement_t* read = nullptr;
	int count = 0;
	ASSERT_TRUE(m_pDevice->GetInputLayoutFields(slots[0], &read, &count));
	ASSERT_EQ(count, 3);
	const auto* bytes = reinterpret_cast<const uint8*>(read);
	// The markers lie at the ends of consecutive 76-byte fields, at bytes 75, 151 and 227. Finding
	// 1, 2, 3 there proves both the order and that no field was cut short.
	EXPECT_EQ(bytes[75], 1);
	EXPECT_EQ(bytes[75 + 76], 2);
	EXPECT_EQ(bytes[75 + 152], 3);
	// Each slot holds a reference.
	for (RenderInputLayoutHandle_t slot : slots)
	{
		// The lookup comes before the release, so it shows the joined layout surviving until the
		// third slot lets go. One release too few or too many would break this check or the one
		// after the loop.
		EXPECT_TRUE(m_pDevice->GetInputLayoutFields(slot, &read, &count));
		m_pDevice->ReleaseInputLayout(slot);
	}
	EXPECT_FALSE(m_pDevice->GetInputLayoutFields(slots[0], &read, &count));

	// No buffer layouts still gives three slots; an unknown layout gives none.
	ASSERT_TRUE(m_pDevice->FillDrawInputLayouts(3, slots, 0, nullptr));
	EXPECT_NE(slots[2], RENDER_INPUT_LAYOUT_INVALID);
	for (RenderInputLayoutHandle_t slot : slots)
		m_pDevice->ReleaseInputLayout(slot);
	const RenderInputLayoutHandle_t unknown[1] = {~RenderInputLayoutHandle_t(0)};
	EXPECT_FALSE(m_pDevice->FillDrawInputLayouts(3, slots, 1, unknown));
	// The slot still held a released handle from the fill before, so finding the invalid value
	// shows that a failed fill clears it.
	EXPECT_EQ(slots[0], RENDER_INPUT_LAYOUT_INVALID);
	for (RenderInputLayoutHandle_t layout : layouts)
		m_pDevice->ReleaseInputLayout(layout);
}

// The device draws nothing visible but keeps a record of each draw, with a view of the vertex
// bytes it used. The context is held by raw pointer because it must be released partway through,
// to see what happens to its dynamic buffer.
TEST_F(RenderDeviceEmptyTest, DrawsAreRecordedWithTheVerticesTheyCover)
{
	IRenderContext* context = m_pDevice->CreateScopedRenderContext(0, "CVertexListSceneObject");
	ASSERT_NE(context, nullptr);
	context->BeginWithDefaultState();
	RenderBufferHandle_t buffer = RENDER_BUFFER_HANDLE_INVALID;
	auto* data = static_cast<uint32*>(context->LockDynamicVertexBuffer({4, 8}, "CVertexListSceneObject", &buffer));
	ASSERT_NE(data, nullptr);
	ASSERT_NE(buffer, RENDER_BUFFER_HANDLE_INVALID);
	for (uint32 i = 0; i < 8; ++i)
		data[i] = 100 + i;
	// The loop filled all 32 bytes, but only the 24 stated here are taken over; the values 106 and
	// 107 in the fourth vertex are left behind.
	context->UnlockDynamicVertexBuffer(buffer, 24); // three of the four vertices written
	context->BindVertexBuffer(0, buffer, 0, 8);
	// Two vertices starting at vertex 1, at 8 bytes each, cover bytes 8 to 23. Those are the
	// integers at indices 2 to 5, hence 102 to 105 below.
	context->Draw(RENDER_PRIM_LINES, 1, 2, 1);
	// 3 + 4 = 7 vertices are asked for and the buffer has 4. The draw still counts, so its record
	// must be checked for a null vertex pointer before use.
	context->Draw(RENDER_PRIM_POINTS, 3, 4, 1); // past the end: recorded without vertices
	ASSERT_EQ(context->GetRecordedDrawCount(), 2);
	const RenderRecordedDraw_t* draw = context->GetRecordedDraw(0);
	ASSERT_NE(draw, nullptr);
	EXPECT_EQ(draw->m_nPrimitiveType, RENDER_PRIM_LINES);
	EXPECT_EQ(draw->m_nFirstVertex, 1);
	EXPECT_EQ(draw->m_nVertexCount, 2);
	EXPECT_EQ(draw->m_nInstanceCount, 1);
	EXPECT_EQ(draw->m_hVertexBuffer, buffer);
	EXPECT_EQ(draw->m_nStride, 8);
	ASSERT_NE(draw->m_pVertexBytes, nullptr);
	uint32 drawn[4];
	std::memcpy(drawn, draw->m_pVertexBytes, sizeof(drawn));
	EXPECT_EQ(std::vector<uint32>(drawn, drawn + 4), (std::vector<uint32>{102, 103, 104, 105}));
	EXPECT_EQ(context->GetRecordedDraw(1)->m_pVertexBytes, nullptr);
	EXPECT_EQ(context->GetRecordedDraw(2), nullptr);

	// The unwritten vertex stays zero.
	uint32 last[2] = {1, 1};
	ASSERT_TRUE(m_pDevice->ReadBuffer(buffer, 24, last, 8));
	EXPECT_EQ(last[0], 0u);

	// The viewport reads back; a buffer of no vertices cannot be had.
	context->SetViewport(1.0f, 2.0f, 640.0f, 480.0f, 0.0f, 1.0f);
	float viewport[4];
	// Only x, y, width and height come back; the two depth values are not among the four floats.
	context->GetViewport(viewport);
	EXPECT_EQ(std::vector<float>(viewport, viewport + 4), (std::vector<float>{1.0f, 2.0f, 640.0f, 480.0f}));
	// Starting from a nonzero handle shows that the failed lock resets it.
	RenderBufferHandle_t none = 7;
	EXPECT_EQ(context->LockDynamicVertexBuffer({0, 56}, "empty", &none), nullptr);
	EXPECT_EQ(none, RENDER_BUFFER_HANDLE_INVALID);
	// The dynamic buffer was never released by the test, so its disappearance afterwards is the
	// work of this call.
	m_pDevice->ReleaseRenderContext(context);
	// Dynamic buffers go with their context.
	RenderBufferDesc_t desc;
	EXPECT_FALSE(m_pDevice->GetBufferDesc(buffer, desc));
}

// A buffer that has never been written must behave as if it were full of zeros, whichever kind of
// partial write reaches it first.
TEST_F(RenderDeviceEmptyTest, FirstWritesOfPartOfABufferKeepZerosAroundThem)
{
	// Upload of the first part, lock of a middle part, and then a whole lock: each starts from what is there.
	CRenderDeviceEmptyBuffer uploaded(m_pDevice, m_pDevice->CreateIndexBuffer("uploaded", 4, nullptr));
	CRenderDeviceEmptyBuffer locked(m_pDevice, m_pDevice->CreateIndexBuffer("locked", 4, nullptr));
	CRenderContextPtr context(0, m_pDevice, nullptr, "parts");
	const uint32 first[2] = {5, 6};
	ASSERT_TRUE(context->UploadBuffer(uploaded.Get(), first, sizeof(first)));
	// Bytes 4 to 11 are indices 1 and 2, leaving one untouched index on either side to check.
	auto* middle = static_cast<uint32*>(context->LockBuffer(locked.Get(), 4, 8));
	ASSERT_NE(middle, nullptr);
	EXPECT_EQ(middle[0], 0u);
	EXPECT_EQ(middle[1], 0u);
	middle[1] = 8;
	context->UnlockBuffer(locked.Get());
	uint32 read[4] = {1, 1, 1, 1};
	// The context is still open and nothing has been submitted, so both the upload and the unlock
	// must already have taken effect.
	ASSERT_TRUE(m_pDevice->ReadBuffer(uploaded.Get(), 0, read, sizeof(read)));
	EXPECT_EQ(std::vector<uint32>(read, read + 4), (std::vector<uint32>{5, 6, 0, 0}));
	ASSERT_TRUE(m_pDevice->ReadBuffer(locked.Get(), 0, read, sizeof(read)));
	EXPECT_EQ(std::vector<uint32>(read, read + 4), (std::vector<uint32>{0, 0, 8, 0}));

	auto* whole = static_cast<uint32*>(context->LockBuffer(locked.Get(), 0, 16));
	ASSERT_NE(whole, nullptr);
	EXPECT_EQ(std::vector<uint32>(whole, whole + 4), (std::vector<uint32>{0, 0, 8, 0}));
	// Only one index is assigned. The other three go back as the lock presented them, so the 8
	// survives only if the lock showed the current contents.
	whole[0] = 3;
	context->UnlockBuffer(locked.Get());
	ASSERT_TRUE(m_pDevice->ReadBuffer(locked.Get(), 0, read, sizeof(read)));
	EXPECT_EQ(std::vector<uint32>(read, read + 4), (std::vector<uint32>{3, 0, 8, 0}));
}

TEST_F(RenderDeviceEmptyTest, UploadsLandAndThereIsNoSharedStreamPool)
{
	CRenderDeviceEmptyBuffer vertices(m_pDevice, m_pDevice->CreateVertexBuffer("v", 2, 4, nullptr, 0, nullptr));
	CRenderContextPtr context(0, m_pDevice, nullptr, "upload");
	const uint32 values[2] = {7, 9};
	EXPECT_TRUE(context->UploadBuffer(vertices.Get(), values, sizeof(values)));
	// The buffer and the source array both hold 8 bytes, so the size has to be refused before
	// anything is copied. The read below shows the earlier upload still in place.
	EXPECT_FALSE(context->UploadBuffer(vertices.Get(), values, 12)); // larger than the buffer
	uint32 read[2] = {};
	ASSERT_TRUE(m_pDevice->ReadBuffer(vertices.Get(), 0, read, sizeof(read)));
	EXPECT_EQ(read[1], 9u);
	// Callers must be ready for this invalid handle and supply a buffer of their own.
	EXPECT_EQ(m_pDevice->GetSharedStreamBuffer(2, 4, values), RENDER_BUFFER_HANDLE_INVALID);
}
