// The display-less render device driven by fuzzed calls: textures and render targets of fuzzed sizes and formats with
// mismatched data, box writes, clears, read-backs into fuzzed formats, buffers with fuzzed locks. Layer sizes and
// formats that reach the device come from map files, so nothing here may crash or read past a buffer. Every
// resource made is released at the end of the input.
#include <plinth2/rendercontextptr.h>
#include <plinth2/rendersystem.h>

#include <bitmap/imageformat.h>
#include <plinth0/logging.h>
#include <plinth0/plat_module.h>

#include <cstring>
#include <vector>

namespace
{
IRenderDevice* FuzzRenderDevice()
{
	static IRenderDevice* s_pDevice = []() -> IRenderDevice*
	{
		LoggingSystem_PushLoggingState(false, true);
		const char* modules[] = {QUARN_BIN_DIR};
		Plat_SetModuleSearchPaths(modules, 1);
		auto* mgr = static_cast<IRenderDeviceMgr*>(
			Plat_LoadModuleInterface("rendersystemempty", RENDER_DEVICE_MGR_INTERFACE_VERSION));
		CreateInterfaceFn factory = mgr ? mgr->CreateDevice(0, 0, 0) : nullptr;
		return factory ? static_cast<IRenderDevice*>(factory(RENDER_DEVICE_INTERFACE_VERSION, nullptr)) : nullptr;
	}();
	return s_pDevice;
}

class CFuzzReader
{
public:
	CFuzzReader(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
	bool Empty() const { return m_nPos >= m_nSize; }
	uint8 Byte() { return m_nPos < m_nSize ? m_pData[m_nPos++] : 0; }
	int Int(int lo, int hi) { return lo + int((uint32(Byte()) << 8 | Byte()) % uint32(hi - lo + 1)); }
	float Float()
	{
		uint32 bits = 0;
		for (int i = 0; i < 4; ++i)
			bits = bits << 8 | Byte();
		float value;
		std::memcpy(&value, &bits, sizeof(value));
		return value;
	}
	// Every format of the table, one before it and one past it.
	ImageFormat Format() { return static_cast<ImageFormat>(Int(-2, NUM_IMAGE_FORMATS)); }
	// Small sides mostly; now and then the largest a creation record holds, with a thin other side.
	void Size(int& width, int& height)
	{
		width = Int(-4, 300);
		height = Int(-4, 300);
		if ((Byte() & 15) == 0)
		{
			width = INT16_MAX;
			height = Int(-1, 2);
		}
	}
	// Bytes from the input, padded with zeros to the length asked.
	std::vector<uint8> Bytes(size_t count)
	{
		std::vector<uint8> out(count, 0);
		for (size_t i = 0; i < count && m_nPos < m_nSize; ++i)
			out[i] = m_pData[m_nPos++];
		return out;
	}

private:
	const uint8_t* m_pData;
	size_t m_nSize;
	size_t m_nPos = 0;
};

// The byte count a caller would compute for a width x height image, fuzzed off by a little now and then.
uint64 FuzzByteCount(CFuzzReader& in, ImageFormat format, int width, int height)
{
	int64 bytes = 0;
	if (format != IMAGE_FORMAT_UNKNOWN && ImageLoader::IsValidImageFormat(format))
		bytes = ImageLoader::GetMemRequired64(width, height, 1, 1, format);
	bytes += in.Int(-2, 2) * ((in.Byte() & 3) == 0);
	return bytes > 0 ? uint64(bytes) : 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	IRenderDevice* device = FuzzRenderDevice();
	if (!device)
		return 0;
	CFuzzReader in(data, size);
	std::vector<RenderTextureHandle_t> textures;
	std::vector<RenderBufferHandle_t> buffers;
	for (int step = 0; step < 24 && !in.Empty(); ++step)
	{
		switch (in.Byte() % 6)
		{
		case 0: // texture or render target
		{
			int width = 0;
			int height = 0;
			in.Size(width, height);
			const ImageFormat format = in.Format();
			if (in.Byte() & 1)
			{
				textures.push_back(device->CreateRenderTarget("fuzz", width, height, format));
				break;
			}
			RenderTextureCreateDesc_t desc;
			desc.m_nWidth = int16(width);
			desc.m_nHeight = int16(height);
			desc.m_nDepth = int16(in.Int(-1, 2));
			desc.m_Format = format;
			const ImageFormat dataFormat = in.Format();
			const uint64 bytes = FuzzByteCount(in, dataFormat, width, height);
			const std::vector<uint8> texels = in.Bytes(size_t(bytes));
			textures.push_back(device->CreateTexture2D("fuzz", desc, (in.Byte() & 1) ? texels.data() : nullptr,
				dataFormat, bytes));
			break;
		}
		case 1: // box write, submitted or dropped
		{
			if (textures.empty())
				break;
			const RenderTextureHandle_t texture = textures[in.Byte() % textures.size()];
			RenderTextureBox_t box;
			box.m_nX = in.Int(-2, 300);
			box.m_nY = in.Int(-2, 300);
			box.m_nZ = in.Int(-1, 1);
			box.m_nWidth = in.Int(-2, 64);
			box.m_nHeight = in.Int(-2, 64);
			box.m_nDepth = in.Int(0, 2);
			const ImageFormat dataFormat = in.Format();
			const uint64 bytes = FuzzByteCount(in, dataFormat, box.m_nWidth, box.m_nHeight * box.m_nDepth);
			const std::vector<uint8> texels = in.Bytes(size_t(bytes));
			CRenderContextPtr context(0, device, nullptr, "fuzz(1): ");
			if (context.Get())
			{
				context->WriteTexture(texture, box, texels.data(), dataFormat, bytes);
				if (in.Byte() & 1)
					context->Submit();
			}
			break;
		}
		case 2: // clear through a bound target
		{
			if (textures.empty())
				break;
			CRenderContextPtr context(0, device, nullptr, "fuzz(2): ");
			if (!context.Get())
				break;
			context->BindRenderTarget(textures[in.Byte() % textures.size()]);
			const float rgba[4] = {in.Float(), in.Float(), in.Float(), in.Float()};
			context->ClearRenderTarget(rgba);
			context->Submit();
			break;
		}
		case 3: // read-back in a fuzzed format
		{
			if (textures.empty())
				break;
			const RenderTextureHandle_t texture = textures[in.Byte() % textures.size()];
			RenderTextureCreateDesc_t desc;
			if (!device->GetTextureDesc(texture, desc))
				break;
			const ImageFormat format = in.Format();
			const uint64 bytes = FuzzByteCount(in, format, desc.m_nWidth, desc.m_nHeight * desc.m_nDepth);
			std::vector<uint8> out(size_t(bytes) + 1);
			device->ReadTexture(texture, format, out.data(), bytes);
			break;
		}
		case 4: // buffer with a locked range
		{
			const bool index = in.Byte() & 1;
			const int count = in.Int(-2, 2000);
			const int stride = in.Int(-1, 90);
			const RenderBufferHandle_t buffer = index ? device->CreateIndexBuffer("fuzz", count, nullptr)
													  : device->CreateVertexBuffer("fuzz", count, stride, nullptr, 0, "fuzz");
			buffers.push_back(buffer);
			const uint64 offset = uint64(in.Int(0, 200000)) | (uint64(in.Byte() & 1) << 63);
			const uint64 bytes = uint64(in.Int(0, 200000));
			CRenderContextPtr context(0, device, nullptr, "fuzz(4): ");
			if (!context.Get())
				break;
			if (void* target = context->LockBuffer(buffer, offset, bytes))
			{
				std::memset(target, 0x5A, size_t(bytes));
				if (in.Byte() & 1)
					context->UnlockBuffer(buffer);
			}
			std::vector<uint8> back(size_t(bytes) + 1);
			device->ReadBuffer(buffer, offset, back.data(), bytes);
			break;
		}
		case 5: // an extra reference, or a release that may come too early
		{
			if (textures.empty())
				break;
			const RenderTextureHandle_t texture = textures[in.Byte() % textures.size()];
			if (in.Byte() & 1)
				device->AddTextureRef(texture);
			else
				device->ReleaseTexture(texture);
			break;
		}
		}
	}
	// Release until nothing is left: extra references were taken on some.
	RenderTextureCreateDesc_t desc;
	for (RenderTextureHandle_t texture : textures)
		while (texture && device->GetTextureDesc(texture, desc))
			device->ReleaseTexture(texture);
	for (RenderBufferHandle_t buffer : buffers)
		device->ReleaseBuffer(buffer);
	return 0;
}
