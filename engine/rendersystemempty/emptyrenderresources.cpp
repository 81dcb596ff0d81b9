/*
 * Keeps textures, buffers and vertex input layouts in plain memory behind numeric handles, so
 * device calls can be made and their results read back without drawing anything.
 * CEmptyRenderResources holds them under one mutex, and its methods ending in Locked expect that
 * mutex to be held already. CEmptyRenderContext works on top of it, keeping the bound target,
 * stream 0, the buffer locks and the recorded draws. Texture writes and clears are converted at
 * once but wait for Submit, whereas buffer writes land at upload or unlock. A draw therefore
 * copies its vertices from the buffer as it stands at that moment.
 */
#include "emptyrenderresources.h"

#include <bitmap/imageconvert.h>
#include <bitmap/imageformat.h>

#include <mathlib/halffloat.h>
#include <plinth0/logging.h>

#include <cstring>

namespace
{
// Bytes of a width x rows image in a per-texel format; -1 for formats the device does not store (unknown, block
// compressed, sizeless) or sizes beyond memory.
int64 EmptyTexelBytes(ImageFormat format, int64 width, int64 rows)
{
	// The format is checked before its info is looked up.
	if (format == IMAGE_FORMAT_UNKNOWN || !ImageLoader::IsValidImageFormat(format) || width <= 0 || rows <= 0)
		return -1;
	const ImageFormatInfo_t* info = ImageLoader::ImageFormatInfo(format);
	if (info->IsBlockCompressed() || info->m_nNumBytes == 0)
		return -1;
	// The size function takes int, so larger values must be refused before they are narrowed.
	if (width > INT32_MAX || rows > INT32_MAX)
		return -1;
	return ImageLoader::GetMemRequired64(int(width), int(rows), 1, 1, format);
}

// Float formats pass between each other without the 8-bit detour of the general conversion, as render targets
// and layer textures hold values outside 0..1.
struct EmptyFloatFormat_t
{
	ImageFormat m_Format;
	int m_nChannels;
	bool m_bHalf;
};
constexpr EmptyFloatFormat_t s_EmptyFloatFormats[] = {
	{IMAGE_FORMAT_R32F, 1, false},
	{IMAGE_FORMAT_RG3232F, 2, false},
	{IMAGE_FORMAT_RGB323232F, 3, false},
	{IMAGE_FORMAT_RGBA32323232F, 4, false},
	{IMAGE_FORMAT_R16F, 1, true},
	{IMAGE_FORMAT_RG1616F, 2, true},
	{IMAGE_FORMAT_RGBA16161616F, 4, true},
};

// Null means the format is not in the table, which sends the caller to the general conversion.
const EmptyFloatFormat_t* EmptyFindFloatFormat(ImageFormat format)
{
	for (const EmptyFloatFormat_t& entry : s_EmptyFloatFormats)
		if (entry.m_Format == format)
			return &entry;
	return nullptr;
}

// Channels missing from the source read as 0, alpha as 1.
void EmptyConvertFloatTexels(const uint8* src, const EmptyFloatFormat_t& from, uint8* dst,
	const EmptyFloatFormat_t& to, std::size_t count)
{
	// Strides are in bytes: RG1616F has 2 channels of 2 bytes, so 4, and RGBA32323232F has 4 of 4,
	// so 16.
	const std::size_t srcStride = std::size_t(from.m_nChannels) * (from.m_bHalf ? 2 : 4);
	const std::size_t dstStride = std::size_t(to.m_nChannels) * (to.m_bHalf ? 2 : 4);
	for (std::size_t i = 0; i < count; ++i, src += srcStride, dst += dstStride)
	{
		// Set afresh for each texel, so channels the source lacks keep these defaults: RG1616F to
		// RGBA32323232F gives (r, g, 0, 1). Channels the target lacks are dropped.
		float texel[4] = {0.0f, 0.0f, 0.0f, 1.0f};
		if (from.m_bHalf)
		{
			// Copied through a local array because the source bytes need not be aligned for
			// uint16.
			uint16 halves[4];
			std::memcpy(halves, src, srcStride);
			HalfToFloatArray(texel, halves, from.m_nChannels);
		}
		else
		{
			std::memcpy(texel, src, srcStride);
		}
		if (to.m_bHalf)
		{
			uint16 halves[4];
			FloatToHalfArray(halves, texel, to.m_nChannels);
			std::memcpy(dst, halves, dstStride);
		}
		else
		{
			std::memcpy(dst, texel, dstStride);
		}
	}
}

// width x rows texels from src (srcFormat) into out (dstFormat).
bool EmptyConvertTexels(const void* src, ImageFormat srcFormat, int width, int rows, ImageFormat dstFormat,
	std::vector<uint8>& out)
{
	// Only the target size is worked out here. The caller must have made sure that src holds width
	// x rows texels of srcFormat.
	const int64 bytes = EmptyTexelBytes(dstFormat, width, rows);
	if (bytes <= 0)
		return false;
	out.assign(std::size_t(bytes), 0);
	if (srcFormat == dstFormat)
	{
		// With equal formats the target's byte count is also the source's, so a plain copy is
		// enough.
		std::memcpy(out.data(), src, std::size_t(bytes));
		return true;
	}
	const EmptyFloatFormat_t* from = EmptyFindFloatFormat(srcFormat);
	const EmptyFloatFormat_t* to = EmptyFindFloatFormat(dstFormat);
	// Both formats have to be in the table; one float format paired with another kind takes the
	// general conversion below.
	if (from && to)
	{
		EmptyConvertFloatTexels(static_cast<const uint8*>(src), *from, out.data(), *to,
			std::size_t(width) * std::size_t(rows));
		return true;
	}
	return ImageLoader::ConvertImageFormat(static_cast<const uint8*>(src), srcFormat, out.data(), dstFormat, width,
		rows);
}

bool EmptyDescIsUsable(const RenderTextureCreateDesc_t& desc)
{
	if (desc.m_nWidth <= 0 || desc.m_nHeight <= 0 || desc.m_nDepth <= 0)
		return false;
	// Depth slices are stacked as extra rows, so a 4 x 4 x 2 texture counts as 4 wide and 8 rows.
	// The product is made in 64 bits before the size limit is applied.
	const int64 bytes = EmptyTexelBytes(desc.m_Format, desc.m_nWidth, int64(desc.m_nHeight) * desc.m_nDepth);
	return bytes > 0 && uint64(bytes) <= kMaxEmptyResourceBytes;
}

// [offset, offset + bytes) inside a buffer of size bytes, without wrapping.
bool EmptyRangeInside(uint64 offset, uint64 bytes, std::size_t size)
{
	// Testing offset first keeps size - offset from going below zero. With size 100 and offset 60,
	// 40 bytes fit and 41 do not. An empty range is refused, so zero-byte reads and writes fail.
	return bytes > 0 && offset <= size && bytes <= size - offset;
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
		// The data must have exactly the expected byte count, neither less nor more; 4 x 4 texels
		// of RGBA32323232F are 256 bytes. The check comes first because the conversion reads that
		// many bytes without looking at dataBytes.
		if (expected <= 0 || uint64(expected) != dataBytes ||
			!EmptyConvertTexels(data, dataFormat, desc.m_nWidth, rows, desc.m_Format, texture.m_Texels))
		{
			Warning("rendersystemempty: the initial data of texture \"%s\" do not match its size or format\n", label);
			return RENDER_TEXTURE_HANDLE_INVALID;
		}
	}
	else
	{
		// Without initial data the texels are zeros, so a read before the first write is well
		// defined.
		texture.m_Texels.assign(std::size_t(EmptyTexelBytes(desc.m_Format, desc.m_nWidth, rows)), 0);
	}

	// Conversion is finished by now, so the mutex is held only to number and store the texture.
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
	// The texture goes with its last reference. Writes still queued for it are skipped later by
	// ApplyTextureWrites.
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
	// Converted into a temporary first, so the caller's memory is untouched when the conversion
	// fails.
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
	// GetTextureDesc takes and releases the mutex itself, so it must not be held here, and the
	// conversion below runs without it.
	if (!data || !GetTextureDesc(texture, desc))
		return false;
	// Checked in 64 bits so that no box wraps back inside the texture.
	const bool inside = box.m_nX >= 0 && box.m_nY >= 0 && box.m_nZ >= 0 && box.m_nWidth > 0 && box.m_nHeight > 0 &&
		box.m_nDepth > 0 && int64(box.m_nX) + box.m_nWidth <= desc.m_nWidth &&
		int64(box.m_nY) + box.m_nHeight <= desc.m_nHeight && int64(box.m_nZ) + box.m_nDepth <= desc.m_nDepth;
	const int64 rows = int64(box.m_nHeight) * box.m_nDepth;
	// A box outside the texture gets -1, which fails the next test before any data is read.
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

bool CEmptyRenderResources::PrepareTargetClear(RenderTextureHandle_t target, const float rgba[4],
	PendingTextureWrite_t& out)
{
	RenderTextureCreateDesc_t desc;
	if (!rgba || !GetTextureDesc(target, desc) || !(desc.m_nFlags & RENDER_TEXTURE_CREATE_RENDER_TARGET))
		return false;
	// One texel is converted and then repeated over every slice, which spares a conversion per
	// texel. An 8 x 8 RGBA16161616F target takes 64 copies of 8 bytes, 512 in all.
	std::vector<uint8> texel;
	if (!EmptyConvertTexels(rgba, IMAGE_FORMAT_RGBA32323232F, 1, 1, desc.m_Format, texel))
		return false;
	const std::size_t count = std::size_t(desc.m_nWidth) * desc.m_nHeight * desc.m_nDepth;
	out.m_Texels.resize(count * texel.size());
	for (std::size_t i = 0; i < count; ++i)
		std::memcpy(out.m_Texels.data() + i * texel.size(), texel.data(), texel.size());
	out.m_hTexture = target;
	// The box covers the whole target, so the clear can be applied like any other texture write.
	out.m_Box = {0, 0, 0, desc.m_nWidth, desc.m_nHeight, desc.m_nDepth};
	return true;
}

RenderTextureHandle_t CEmptyRenderResources::CreateRenderTarget(const char* name, int width, int height,
	ImageFormat format)
{
	RenderTextureCreateDesc_t desc;
	// The desc holds 16-bit sizes, and a plain cast would turn 70000 into 4464 and quietly make a
	// smaller target.
	if (width > INT16_MAX || height > INT16_MAX)
		width = height = 0; // refused below with the texture's warning
	desc.m_nWidth = int16(width);
	desc.m_nHeight = int16(height);
	desc.m_nFlags = RENDER_TEXTURE_CREATE_RENDER_TARGET;
	desc.m_Format = format;
	return CreateTexture2D(name, desc, nullptr, format, 0);
}

RenderBufferHandle_t CEmptyRenderResources::CreateBuffer(const char* name, bool indexBuffer, int elementCount,
	int elementSize, const InputLayoutElement_t* layout, int layoutCount, const char* debugGroup)
{
	// Only vertex buffers carry a layout; with none given, a stray count must not lead to a read
	// through null.
	if (!layout || indexBuffer)
		layoutCount = 0;
	const char* label = name ? name : "";
	// Multiplied in 64 bits, since 65536 elements of 65536 bytes would overflow an int. Counts or
	// sizes of zero or less become 0 and are refused below.
	const uint64 bytes = elementCount > 0 && elementSize > 0 ? uint64(elementCount) * uint64(elementSize) : 0;
	if (bytes == 0 || bytes > kMaxEmptyResourceBytes)
	{
		Warning("rendersystemempty: buffer \"%s\" of %d elements of %d bytes cannot be made\n", label, elementCount,
			elementSize);
		return RENDER_BUFFER_HANDLE_INVALID;
	}
	std::lock_guard<std::mutex> lock(m_Mutex);
	const RenderBufferHandle_t handle = m_nNextBuffer++;
	Buffer_t& buffer = m_Buffers[handle];
	buffer.m_Name = label;
	buffer.m_DebugGroup = debugGroup ? debugGroup : "";
	buffer.m_Desc.m_bIndexBuffer = indexBuffer;
	buffer.m_Desc.m_nElementCount = elementCount;
	buffer.m_Desc.m_nElementSize = elementSize;
	buffer.m_Desc.m_nLayoutElementCount = layoutCount > 0 ? layoutCount : 0;
	// The desc points into the entry's own strings, so it is filled after they are set in their
	// final place. Copies from GetBufferDesc share these pointers, which end with the buffer.
	buffer.m_Desc.m_pName = buffer.m_Name.c_str();
	buffer.m_Desc.m_pDebugGroup = buffer.m_DebugGroup.c_str();
	// Only the size is noted. m_Bytes stays empty until the first write, and until then reads
	// return zeros.
	buffer.m_nSize = std::size_t(bytes);
	// Buffers with the same fields share one layout, each holding a reference that ReleaseBuffer
	// gives back.
	if (layoutCount > 0)
		buffer.m_hLayout = AddLayoutLocked(nullptr, reinterpret_cast<const uint8*>(layout),
			std::size_t(layoutCount) * RENDER_INPUT_LAYOUT_ELEMENT_BYTES, true);
	return handle;
}

void CEmptyRenderResources::ReleaseBuffer(RenderBufferHandle_t buffer)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Buffers.find(buffer);
	if (it == m_Buffers.end())
		return;
	// The layout reference and the bytes are taken from the entry before it is erased, as the
	// iterator is invalid afterwards.
	ReleaseLayoutLocked(it->second.m_hLayout);
	KeepSpareStorageLocked(std::move(it->second.m_Bytes));
	m_Buffers.erase(it);
}

// The caller must hold m_Mutex. The result is an empty vector with room reserved, or one with no
// storage when nothing suits.
std::vector<uint8> CEmptyRenderResources::TakeSpareStorageLocked(std::size_t bytes)
{
	// The smallest that holds the bytes without wasting more than as much again.
	auto best = m_SpareStorage.end();
	for (auto it = m_SpareStorage.begin(); it != m_SpareStorage.end(); ++it)
	{
		const std::size_t capacity = it->capacity();
		// For 100 bytes, capacities 100 to 201 qualify: 201 / 2 rounds down to 100, while 202 / 2
		// is 101. The smallest one found wins.
		if (capacity >= bytes && capacity / 2 <= bytes && (best == m_SpareStorage.end() || capacity < best->capacity()))
			best = it;
	}
	if (best == m_SpareStorage.end())
		return {};
	std::vector<uint8> storage = std::move(*best);
	// Capacity is counted on the way in and out, never size, so the total stays in step with the
	// list.
	m_nSpareBytes -= storage.capacity();
	m_SpareStorage.erase(best);
	// Clearing drops the old contents but keeps the capacity, which is the point of reusing it.
	storage.clear();
	return storage;
}

void CEmptyRenderResources::KeepSpareStorageLocked(std::vector<uint8>&& storage)
{
	constexpr std::size_t kMaxSpareBuffers = 16;
	constexpr std::size_t kMaxSpareBytes = std::size_t(256) << 20;
	const std::size_t capacity = storage.capacity();
	// Storage larger than the whole limit (256 MiB) is dropped, as no amount of eviction could
	// make it fit.
	if (capacity == 0 || capacity > kMaxSpareBytes)
		return;
	// The oldest entries leave first until both limits hold. The loop ends at the latest with an
	// empty list, where the new storage fits by the check above.
	while (!m_SpareStorage.empty() &&
		(m_SpareStorage.size() >= kMaxSpareBuffers || m_nSpareBytes + capacity > kMaxSpareBytes))
	{
		m_nSpareBytes -= m_SpareStorage.front().capacity();
		m_SpareStorage.pop_front();
	}
	m_nSpareBytes += capacity;
	m_SpareStorage.push_back(std::move(storage));
}

RenderInputLayoutHandle_t CEmptyRenderResources::GetBufferVertexLayout(RenderBufferHandle_t buffer)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Buffers.find(buffer);
	// No reference is added for the caller; one who keeps the handle beyond the buffer's life
	// needs AddInputLayoutRef.
	return it == m_Buffers.end() ? RENDER_INPUT_LAYOUT_INVALID : it->second.m_hLayout;
}

// The caller must hold m_Mutex. A shared request first looks for a shared layout with identical
// field bytes and ignores names; other requests get a new entry each time.
RenderInputLayoutHandle_t CEmptyRenderResources::AddLayoutLocked(const char* name, const uint8* fields,
	std::size_t bytes, bool shared)
{
	if (shared)
	{
		for (auto& [handle, layout] : m_Layouts)
		{
			// The size is compared first, and memcmp is skipped for no bytes, where the pointers
			// may be null.
			if (layout.m_bShared && layout.m_Fields.size() == bytes &&
				(bytes == 0 || std::memcmp(layout.m_Fields.data(), fields, bytes) == 0))
			{
				++layout.m_nRefs;
				return handle;
			}
		}
	}
	const RenderInputLayoutHandle_t handle = m_nNextLayout++;
	InputLayout_t& layout = m_Layouts[handle];
	layout.m_Name = name ? name : "";
	layout.m_Fields.assign(fields, fields + bytes);
	layout.m_bShared = shared;
	return handle;
}

void CEmptyRenderResources::ReleaseLayoutLocked(RenderInputLayoutHandle_t layout)
{
	const auto it = m_Layouts.find(layout);
	// An unknown handle does nothing, so buffers without a layout can come through here as well.
	if (it != m_Layouts.end() && --it->second.m_nRefs <= 0)
		m_Layouts.erase(it);
}

RenderInputLayoutHandle_t CEmptyRenderResources::CreateInputLayout(const char* name, int count,
	const InputLayoutElement_t* elements)
{
	// Zero fields with a null pointer is allowed and makes an empty layout. The product is taken
	// in 64 bits so that a large count cannot wrap below the limit.
	if (count < 0 || (count > 0 && !elements) || uint64(count) * RENDER_INPUT_LAYOUT_ELEMENT_BYTES > kMaxEmptyResourceBytes)
	{
		Warning("rendersystemempty: input layout \"%s\" of %d fields cannot be made\n", name ? name : "", count);
		return RENDER_INPUT_LAYOUT_INVALID;
	}
	std::lock_guard<std::mutex> lock(m_Mutex);
	return AddLayoutLocked(name, reinterpret_cast<const uint8*>(elements),
		std::size_t(count) * RENDER_INPUT_LAYOUT_ELEMENT_BYTES, false);
}

void CEmptyRenderResources::AddInputLayoutRef(RenderInputLayoutHandle_t layout)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Layouts.find(layout);
	if (it != m_Layouts.end())
		++it->second.m_nRefs;
}

void CEmptyRenderResources::ReleaseInputLayout(RenderInputLayoutHandle_t layout)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	ReleaseLayoutLocked(layout);
}

bool CEmptyRenderResources::GetInputLayoutFields(RenderInputLayoutHandle_t layout, const InputLayoutElement_t** out,
	int* count)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Layouts.find(layout);
	const bool found = it != m_Layouts.end();
	// The pointer leads into the stored layout and outlives the mutex held here, so it may be used
	// only while the layout is still referenced.
	if (out)
		*out = found && !it->second.m_Fields.empty()
			? reinterpret_cast<const InputLayoutElement_t*>(it->second.m_Fields.data())
			: nullptr;
	if (count)
		*count = found ? int(it->second.m_Fields.size() / RENDER_INPUT_LAYOUT_ELEMENT_BYTES) : 0;
	return found;
}

bool CEmptyRenderResources::FillDrawInputLayouts(int slotCount, RenderInputLayoutHandle_t* slots, int layoutCount,
	const RenderInputLayoutHandle_t* layouts)
{
	if (slotCount <= 0 || !slots)
		return false;
	// Done before anything can fail, so an unknown layout leaves every slot invalid rather than
	// partly filled.
	for (int i = 0; i < slotCount; ++i)
		slots[i] = RENDER_INPUT_LAYOUT_INVALID;
	std::vector<uint8> fields;
	std::lock_guard<std::mutex> lock(m_Mutex);
	for (int i = 0; layouts && i < layoutCount; ++i)
	{
		const auto it = m_Layouts.find(layouts[i]);
		if (it == m_Layouts.end())
			return false;
		fields.insert(fields.end(), it->second.m_Fields.begin(), it->second.m_Fields.end());
	}
	const RenderInputLayoutHandle_t merged = AddLayoutLocked("draw", fields.data(), fields.size(), false);
	// Every slot gets the same handle and one reference, so with 3 slots the merged layout goes at
	// the third release.
	m_Layouts[merged].m_nRefs = slotCount;
	for (int i = 0; i < slotCount; ++i)
		slots[i] = merged;
	return true;
}

bool CEmptyRenderResources::GetBufferDesc(RenderBufferHandle_t buffer, RenderBufferDesc_t& out)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Buffers.find(buffer);
	if (it == m_Buffers.end())
		return false;
	out = it->second.m_Desc;
	return true;
}

bool CEmptyRenderResources::ReadBuffer(RenderBufferHandle_t buffer, uint64 offset, void* out, uint64 bytes)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Buffers.find(buffer);
	if (it == m_Buffers.end() || !out || !EmptyRangeInside(offset, bytes, it->second.m_nSize))
		return false;
	// No stored bytes means the buffer was never written, which reads as zeros over its full size.
	if (it->second.m_Bytes.empty())
		std::memset(out, 0, std::size_t(bytes));
	else
		std::memcpy(out, it->second.m_Bytes.data() + offset, std::size_t(bytes));
	return true;
}

bool CEmptyRenderResources::WriteBuffer(RenderBufferHandle_t buffer, uint64 offset, const void* data, uint64 bytes)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Buffers.find(buffer);
	if (it == m_Buffers.end() || !data || !EmptyRangeInside(offset, bytes, it->second.m_nSize))
		return false;
	std::vector<uint8>& stored = it->second.m_Bytes;
	if (stored.empty())
	{
		// The whole buffer at once is copied in as it comes; part of one lands on the zeros the rest keeps.
		stored = TakeSpareStorageLocked(it->second.m_nSize);
		// A whole write skips the zero fill below, whose bytes would all be overwritten anyway.
		if (offset == 0 && bytes == it->second.m_nSize)
		{
			const uint8* source = static_cast<const uint8*>(data);
			stored.assign(source, source + bytes);
			return true;
		}
		// The spare storage comes back empty, so it is filled to the buffer's full size before
		// part of it is overwritten.
		stored.assign(it->second.m_nSize, 0);
	}
	std::memcpy(stored.data() + offset, data, std::size_t(bytes));
	return true;
}

bool CEmptyRenderResources::ReadBufferRange(RenderBufferHandle_t buffer, uint64 offset, uint64 bytes,
	std::vector<uint8>& out)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	const auto it = m_Buffers.find(buffer);
	if (it == m_Buffers.end() || !EmptyRangeInside(offset, bytes, it->second.m_nSize))
		return false;
	const std::vector<uint8>& stored = it->second.m_Bytes;
	// The caller's vector is reused when it has room; otherwise spare storage replaces it before a
	// new allocation is tried.
	if (out.capacity() < bytes)
		out = TakeSpareStorageLocked(std::size_t(bytes));
	if (stored.empty())
		out.assign(std::size_t(bytes), 0);
	else
		out.assign(stored.begin() + std::ptrdiff_t(offset), stored.begin() + std::ptrdiff_t(offset + bytes));
	return true;
}

bool CEmptyRenderResources::WriteBuffer(RenderBufferHandle_t buffer, uint64 offset, std::vector<uint8>&& bytes)
{
	{
		// This scope ends before the call below, because the other WriteBuffer locks the same
		// non-recursive mutex.
		std::lock_guard<std::mutex> lock(m_Mutex);
		const auto it = m_Buffers.find(buffer);
		if (it == m_Buffers.end() || !EmptyRangeInside(offset, bytes.size(), it->second.m_nSize))
			return false;
		// A buffer written whole for the first time takes the bytes over.
		if (it->second.m_Bytes.empty() && offset == 0 && bytes.size() == it->second.m_nSize)
		{
			// No copy is made; the vector's storage becomes the buffer's. Later or partial writes
			// are copied by the other overload.
			it->second.m_Bytes = std::move(bytes);
			return true;
		}
	}
	return WriteBuffer(buffer, offset, bytes.data(), bytes.size());
}

bool CEmptyRenderResources::IsRenderTarget(RenderTextureHandle_t texture)
{
	RenderTextureCreateDesc_t desc;
	return GetTextureDesc(texture, desc) && (desc.m_nFlags & RENDER_TEXTURE_CREATE_RENDER_TARGET);
}

void CEmptyRenderResources::ApplyTextureWrites(const std::vector<PendingTextureWrite_t>& writes)
{
	std::lock_guard<std::mutex> lock(m_Mutex);
	// Applied in the order they were queued, so where two boxes overlap the later write wins.
	for (const PendingTextureWrite_t& write : writes)
	{
		const auto it = m_Textures.find(write.m_hTexture);
		// The texture may have been released between the queueing and the submit; its write is
		// dropped and the others go on.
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
				// Slices lie one after another, each of m_nHeight rows. In a 4 x 4 texture, a box
				// at x 1, y 2, z 1 starts in row 1 * 4 + 2 = 6, at texel 6 * 4 + 1 = 25.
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
	// The converted texels are held by the queue, so the caller's data may go once this returns.
	// The texture itself changes at Submit.
	m_PendingTextures.push_back(std::move(write));
	return true;
}

CEmptyRenderContext::~CEmptyRenderContext()
{
	// Locks on dynamic buffers are removed first, so the warning counts only the locks on other
	// buffers.
	for (RenderBufferHandle_t buffer : m_DynamicBuffers)
		m_Locks.erase(buffer);
	if (!m_Locks.empty())
		Warning("rendersystemempty: a render context was released with %d buffer(s) still locked; their writes are "
				"dropped\n",
			int(m_Locks.size()));
	// Dynamic buffers live as long as the context. Releasing them gives their bytes to the spare
	// storage for later buffers.
	for (RenderBufferHandle_t buffer : m_DynamicBuffers)
		m_Resources.ReleaseBuffer(buffer);
}

void* CEmptyRenderContext::LockBuffer(RenderBufferHandle_t buffer, uint64 offset, uint64 bytes)
{
	RenderBufferDesc_t desc;
	// A buffer can be locked once at a time in a context; a second lock returns null and leaves
	// the first as it was.
	if (m_Locks.count(buffer) || !m_Resources.GetBufferDesc(buffer, desc))
		return nullptr;
	const uint64 size = uint64(desc.m_nElementCount) * uint64(desc.m_nElementSize);
	// Checked before the entry is made, so a refused range leaves no lock behind.
	if (!EmptyRangeInside(offset, bytes, std::size_t(size)))
		return nullptr;
	// The range starts out with the buffer's bytes, so a caller that writes part of it keeps the rest.
	Lock_t& lock = m_Locks[buffer];
	lock.m_nOffset = offset;
	m_Resources.ReadBufferRange(buffer, offset, bytes, lock.m_Bytes);
	// The caller writes into the lock's own copy. The buffer sees nothing of it until
	// UnlockBuffer, and the pointer ends there.
	return lock.m_Bytes.data();
}

void CEmptyRenderContext::UnlockBuffer(RenderBufferHandle_t buffer)
{
	const auto it = m_Locks.find(buffer);
	if (it == m_Locks.end())
		return;
	// Moved rather than copied, so a first write of the whole buffer hands its storage straight
	// over.
	m_Resources.WriteBuffer(buffer, it->second.m_nOffset, std::move(it->second.m_Bytes));
	m_Locks.erase(it);
}

bool CEmptyRenderContext::BindRenderTarget(RenderTextureHandle_t target)
{
	// The invalid handle unbinds the target. A texture made without the render target flag is
	// refused, and the earlier binding stays.
	if (target != RENDER_TEXTURE_HANDLE_INVALID && !m_Resources.IsRenderTarget(target))
		return false;
	m_hRenderTarget = target;
	return true;
}

void CEmptyRenderContext::SetViewport(float x, float y, float width, float height, float minDepth, float maxDepth)
{
	const float viewport[6] = {x, y, width, height, minDepth, maxDepth};
	std::memcpy(m_Viewport, viewport, sizeof(viewport));
}

bool CEmptyRenderContext::ClearRenderTarget(const float rgba[4])
{
	CEmptyRenderResources::PendingTextureWrite_t write;
	if (!m_Resources.PrepareTargetClear(m_hRenderTarget, rgba, write))
		return false;
	// Queued with the texture writes, so a clear and the writes around it take effect in call
	// order at Submit.
	m_PendingTextures.push_back(std::move(write));
	return true;
}

void CEmptyRenderContext::GetViewport(float out[4])
{
	// Only x, y, width and height are returned; the two depth values stay behind.
	std::memcpy(out, m_Viewport, 4 * sizeof(float));
}

void CEmptyRenderContext::BeginWithDefaultState()
{
	// Resets the stream and target bindings only. The viewport, locks, recorded draws and queued
	// texture writes are kept.
	m_hStream0 = RENDER_BUFFER_HANDLE_INVALID;
	m_nStream0Offset = 0;
	m_nStream0Stride = 0;
	m_hRenderTarget = RENDER_TEXTURE_HANDLE_INVALID;
}

bool CEmptyRenderContext::UploadBuffer(RenderBufferHandle_t buffer, const void* data, uint64 bytes)
{
	// Written straight into the buffer without waiting for Submit, so draws recorded earlier keep
	// the bytes they copied.
	return m_Resources.WriteBuffer(buffer, 0, data, bytes);
}

void* CEmptyRenderContext::LockDynamicVertexBuffer(const RenderDynamicVertexDesc_t& desc, const char* name,
	RenderBufferHandle_t* outBuffer)
{
	// Set at once so that every failure path leaves the caller with an invalid handle.
	if (outBuffer)
		*outBuffer = RENDER_BUFFER_HANDLE_INVALID;
	if (desc.m_nVertexCount <= 0 || desc.m_nVertexSize <= 0)
		return nullptr;
	const RenderBufferHandle_t buffer =
		m_Resources.CreateBuffer(name, false, desc.m_nVertexCount, desc.m_nVertexSize, nullptr, 0, "dynamic");
	if (buffer == RENDER_BUFFER_HANDLE_INVALID)
		return nullptr;
	// Listed before the lock is tried, so the destructor releases the buffer even if locking
	// fails.
	m_DynamicBuffers.push_back(buffer);
	void* data = LockBuffer(buffer, 0, uint64(desc.m_nVertexCount) * uint64(desc.m_nVertexSize));
	if (data && outBuffer)
		*outBuffer = buffer;
	return data;
}

void CEmptyRenderContext::UnlockDynamicVertexBuffer(RenderBufferHandle_t buffer, uint64 bytesWritten)
{
	const auto it = m_Locks.find(buffer);
	if (it == m_Locks.end())
		return;
	// Only the written front part is kept. Of 1200 locked bytes with 300 written, 300 are stored
	// and the buffer's first write fills the rest with zeros.
	if (bytesWritten < it->second.m_Bytes.size())
		it->second.m_Bytes.resize(std::size_t(bytesWritten));
	// With nothing written the write is skipped, as an empty range would be refused, and the
	// buffer goes on reading as zeros.
	if (!it->second.m_Bytes.empty())
		m_Resources.WriteBuffer(buffer, 0, std::move(it->second.m_Bytes));
	m_Locks.erase(it);
}

void CEmptyRenderContext::BindVertexBuffer(int stream, RenderBufferHandle_t buffer, int offset, int stride)
{
	// Draws read vertices from stream 0 alone, so bindings to other streams are ignored.
	if (stream != 0)
		return;
	m_hStream0 = buffer;
	m_nStream0Offset = offset;
	m_nStream0Stride = stride;
}

void CEmptyRenderContext::Draw(int primitiveType, int firstVertex, int vertexCount, int instanceCount)
{
	RenderRecordedDraw_t draw;
	draw.m_nPrimitiveType = primitiveType;
	draw.m_nFirstVertex = firstVertex;
	draw.m_nVertexCount = vertexCount;
	draw.m_nInstanceCount = instanceCount;
	draw.m_hVertexBuffer = m_hStream0;
	draw.m_nOffset = m_nStream0Offset;
	draw.m_nStride = m_nStream0Stride;
	// An entry is added for every draw, even one without vertices, and it owns the bytes that the
	// draw's pointer leads to.
	std::vector<uint8>& bytes = m_DrawBytes.emplace_back();
	if (vertexCount > 0 && firstVertex >= 0 && m_nStream0Stride > 0 && m_nStream0Offset >= 0)
	{
		const uint64 size = uint64(vertexCount) * uint64(m_nStream0Stride);
		// With offset 16, stride 12, first vertex 2 and 3 vertices, the copy starts at 16 + 24 =
		// 40 and takes 36 bytes. Signs are checked beforehand, as a negative value would turn huge
		// in uint64.
		const uint64 start = uint64(m_nStream0Offset) + uint64(firstVertex) * uint64(m_nStream0Stride);
		bytes.resize(std::size_t(size));
		// A draw past the end of its buffer is recorded without vertices.
		if (!m_Resources.ReadBuffer(m_hStream0, start, bytes.data(), size))
			bytes.clear();
	}
	// Taken after the read, since resizing allocates the storage; a draw with no bytes gets null.
	draw.m_pVertexBytes = bytes.empty() ? nullptr : bytes.data();
	m_Draws.push_back(draw);
}

void CEmptyRenderContext::Submit()
{
	m_Resources.ApplyTextureWrites(m_PendingTextures);
	// Emptied after applying, so a second Submit does not write the same texels again. The
	// recorded draws are not touched.
	m_PendingTextures.clear();
}
