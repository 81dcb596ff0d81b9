#include "emptyrenderresources.h"

#include <bitmap/imageconvert.h>
#include <bitmap/imageformat.h>

#include <plinth0/logging.h>

#include <cstring>

namespace
{
// Bytes of a width x rows image in a per-texel format; -1 for formats the device does not store (unknown, block
// compressed, sizeless) or sizes beyond memory.
int64 EmptyTexelBytes(ImageFormat format, int64 width, int64 rows)
{
	if (format == IMAGE_FORMAT_UNKNOWN || !ImageLoader::IsValidImageFormat(format) || width <= 0 || rows <= 0)
		return -1;
	const ImageFormatInfo_t* info = ImageLoader::ImageFormatInfo(format);
	if (info->IsBlockCompressed() || info->m_nNumBytes == 0)
		return -1;
	if (width > INT32_MAX || rows > INT32_MAX)
		return -1;
	return ImageLoader::GetMemRequired64(int(width), int(rows), 1, 1, format);
}

// width x rows texels from src (srcFormat) into out (dstFormat).
bool EmptyConvertTexels(const void* src, ImageFormat srcFormat, int width, int rows, ImageFormat dstFormat,
	std::vector<uint8>& out)
{
	const int64 bytes = EmptyTexelBytes(dstFormat, width, rows);
	if (bytes <= 0)
		return false;
	out.assign(std::size_t(bytes), 0);
	if (srcFormat == dstFormat)
	{
		std::memcpy(out.data(), src, std::size_t(bytes));
		return true;
	}
	return ImageLoader::ConvertImageFormat(static_cast<const uint8*>(src), srcFormat, out.data(), dstFormat, width,
		rows);
}

bool EmptyDescIsUsable(const RenderTextureCreateDesc_t& desc)
{
	return desc.m_nWidth > 0 && desc.m_nHeight > 0 && desc.m_nDepth > 0 &&
		EmptyTexelBytes(desc.m_Format, desc.m_nWidth, int64(desc.m_nHeight) * desc.m_nDepth) > 0;
}
} // namespace

RenderTextureHandle_t CEmptyRenderResources::CreateTexture2D(const char* name, const RenderTextureCreateDesc_t& desc,
	const void* data, ImageFormat dataFormat, uint64 dataBytes)
{
	const char* label = name ? name : "";
	if (!EmptyDescIsUsable(desc))
	{
		Warning("rendersystemempty: texture \"%s\" has a size or format the device cannot hold\n", label);
		return RENDER_TEXTURE_HANDLE_INVALID;
	}
	const int rows = desc.m_nHeight * desc.m_nDepth;
	Texture_t texture;
	texture.m_Name = label;
	texture.m_Desc = desc;
	if (data)
	{
		const int64 expected = EmptyTexelBytes(dataFormat, desc.m_nWidth, rows);
		if (expected <= 0 || uint64(expected) != dataBytes ||
			!EmptyConvertTexels(data, dataFormat, desc.m_nWidth, rows, desc.m_Format, texture.m_Texels))
		{
			Warning("rendersystemempty: the initial data of texture \"%s\" do not match its size or format\n", label);
			return RENDER_TEXTURE_HANDLE_INVALID;
		}
	}
	else
	{
		texture.m_Texels.assign(std::size_t(EmptyTexelBytes(desc.m_Format, desc.m_nWidth, rows)), 0);
	}

	std::lock_guard<std::mutex> lock(m_Mutex);
	const RenderTextureHandle_t handle = m_nNextTexture++;
	m_Textures.emplace(handle, std::move(texture));
	return handle;
}

bool CEmptyRenderResources::GetTextureDesc(RenderTextureHandle_t texture, RenderTextureCreateDesc_t& out)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Textures.find(texture);
	if (it == m_Textures.end())
		return false;
	out = it->second.m_Desc;
	return true;
}

void CEmptyRenderResources::AddTextureRef(RenderTextureHandle_t texture)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Textures.find(texture);
	if (it != m_Textures.end())
		++it->second.m_nRefs;
}

void CEmptyRenderResources::ReleaseTexture(RenderTextureHandle_t texture)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Textures.find(texture);
	if (it != m_Textures.end() && --it->second.m_nRefs <= 0)
		m_Textures.erase(it);
}

bool CEmptyRenderResources::ReadTexture(RenderTextureHandle_t texture, ImageFormat outFormat, void* out,
	uint64 outBytes)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Textures.find(texture);
	if (it == m_Textures.end() || !out)
		return false;
	const RenderTextureCreateDesc_t& desc = it->second.m_Desc;
	const int rows = desc.m_nHeight * desc.m_nDepth;
	const int64 expected = EmptyTexelBytes(outFormat, desc.m_nWidth, rows);
	if (expected <= 0 || uint64(expected) != outBytes)
		return false;
	std::vector<uint8> converted;
	if (!EmptyConvertTexels(it->second.m_Texels.data(), desc.m_Format, desc.m_nWidth, rows, outFormat, converted))
		return false;
	std::memcpy(out, converted.data(), converted.size());
	return true;
}

bool CEmptyRenderResources::PrepareTextureWrite(RenderTextureHandle_t texture, const RenderTextureBox_t& box,
	const void* data, ImageFormat dataFormat, uint64 dataBytes, PendingTextureWrite_t& out)
{
	RenderTextureCreateDesc_t desc;
	if (!data || !GetTextureDesc(texture, desc))
		return false;
	// Checked in 64 bits so that no box wraps back inside the texture.
	const bool inside = box.m_nX >= 0 && box.m_nY >= 0 && box.m_nZ >= 0 && box.m_nWidth > 0 && box.m_nHeight > 0 &&
		box.m_nDepth > 0 && int64(box.m_nX) + box.m_nWidth <= desc.m_nWidth &&
		int64(box.m_nY) + box.m_nHeight <= desc.m_nHeight && int64(box.m_nZ) + box.m_nDepth <= desc.m_nDepth;
	const int64 rows = int64(box.m_nHeight) * box.m_nDepth;
	const int64 expected = inside ? EmptyTexelBytes(dataFormat, box.m_nWidth, rows) : -1;
	if (expected <= 0 || uint64(expected) != dataBytes ||
		!EmptyConvertTexels(data, dataFormat, box.m_nWidth, int(rows), desc.m_Format, out.m_Texels))
	{
		Warning("rendersystemempty: a texture write does not fit its texture or its data\n");
		return false;
	}
	out.m_hTexture = texture;
	out.m_Box = box;
	return true;
}

void CEmptyRenderResources::ApplyTextureWrites(const std::vector<PendingTextureWrite_t>& writes)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	for (const PendingTextureWrite_t& write : writes)
	{
		const auto it = m_Textures.find(write.m_hTexture);
		if (it == m_Textures.end())
			continue;
		const RenderTextureCreateDesc_t& desc = it->second.m_Desc;
		const RenderTextureBox_t& box = write.m_Box;
		const std::size_t texel = std::size_t(EmptyTexelBytes(desc.m_Format, 1, 1));
		const std::size_t rowBytes = texel * std::size_t(box.m_nWidth);
		for (int z = 0; z < box.m_nDepth; ++z)
			for (int y = 0; y < box.m_nHeight; ++y)
			{
				const std::size_t srcRow = std::size_t(z) * box.m_nHeight + y;
				const std::size_t dstRow = std::size_t(box.m_nZ + z) * desc.m_nHeight + std::size_t(box.m_nY + y);
				std::memcpy(it->second.m_Texels.data() + (dstRow * desc.m_nWidth + box.m_nX) * texel,
					write.m_Texels.data() + srcRow * rowBytes, rowBytes);
			}
	}
}

bool CEmptyRenderContext::WriteTexture(RenderTextureHandle_t texture, const RenderTextureBox_t& box,
	const void* data, ImageFormat dataFormat, uint64 dataBytes)
{
	CEmptyRenderResources::PendingTextureWrite_t write;
	if (!m_Resources.PrepareTextureWrite(texture, box, data, dataFormat, dataBytes, write))
		return false;
	m_PendingTextures.push_back(std::move(write));
	return true;
}

void CEmptyRenderContext::Submit()
{
	m_Resources.ApplyTextureWrites(m_PendingTextures);
	m_PendingTextures.clear();
}
