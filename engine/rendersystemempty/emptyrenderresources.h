// What the display-less device holds: its resources live in plain memory, so that the tool code that fills them can
// be checked by reading them back. Contexts queue their texture writes and clears and hand them over when
// submitted, as a real device only guarantees the data after a submit; a context released without a submit drops
// what it queued. Buffer ranges are written through a lock and land when unlocked. Nothing is drawn: a material
// draw is the one thing this device cannot do (it answers no to RENDER_CAPABILITY_DRAW_MATERIALS).
// Resources above kMaxEmptyResourceBytes are refused rather than risk exhausting memory.
#pragma once

#include <plinth2/rendersystem.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

constexpr uint64 kMaxEmptyResourceBytes = uint64(1) << 30;

class CEmptyRenderResources
{
public:
	// One texture write already converted to the texture's format, waiting for its context's submit.
	struct PendingTextureWrite_t
	{
		RenderTextureHandle_t m_hTexture = RENDER_TEXTURE_HANDLE_INVALID;
		RenderTextureBox_t m_Box;
		std::vector<uint8> m_Texels;
	};

	RenderTextureHandle_t CreateTexture2D(const char* name, const RenderTextureCreateDesc_t& desc, const void* data,
		ImageFormat dataFormat, uint64 dataBytes);
	bool GetTextureDesc(RenderTextureHandle_t texture, RenderTextureCreateDesc_t& out);
	void AddTextureRef(RenderTextureHandle_t texture);
	void ReleaseTexture(RenderTextureHandle_t texture);
	bool ReadTexture(RenderTextureHandle_t texture, ImageFormat outFormat, void* out, uint64 outBytes);

	// Checks and converts a context's write; false (with a warning) when it cannot be applied.
	bool PrepareTextureWrite(RenderTextureHandle_t texture, const RenderTextureBox_t& box, const void* data,
		ImageFormat dataFormat, uint64 dataBytes, PendingTextureWrite_t& out);
	// The whole of a render target filled with one colour, as a write.
	bool PrepareTargetClear(RenderTextureHandle_t target, const float rgba[4], PendingTextureWrite_t& out);
	// Writes whose texture has gone in the meantime are dropped.
	void ApplyTextureWrites(const std::vector<PendingTextureWrite_t>& writes);
	RenderTextureHandle_t CreateRenderTarget(const char* name, int width, int height, ImageFormat format);
	bool IsRenderTarget(RenderTextureHandle_t texture);

	// A vertex buffer made with a layout keeps it: buffers of equal layout fields share one layout handle.
	RenderBufferHandle_t CreateBuffer(const char* name, bool indexBuffer, int elementCount, int elementSize,
		const InputLayoutElement_t* layout, int layoutCount, const char* debugGroup);
	RenderInputLayoutHandle_t GetBufferVertexLayout(RenderBufferHandle_t buffer);

	RenderInputLayoutHandle_t CreateInputLayout(const char* name, int count, const InputLayoutElement_t* elements);
	void AddInputLayoutRef(RenderInputLayoutHandle_t layout);
	void ReleaseInputLayout(RenderInputLayoutHandle_t layout);
	bool GetInputLayoutFields(RenderInputLayoutHandle_t layout, const InputLayoutElement_t** out, int* count);
	// Slot 0 gets a new layout of every field of the listed layouts in order; the other slots share it.
	bool FillDrawInputLayouts(int slotCount, RenderInputLayoutHandle_t* slots, int layoutCount,
		const RenderInputLayoutHandle_t* layouts);
	void ReleaseBuffer(RenderBufferHandle_t buffer);
	bool GetBufferDesc(RenderBufferHandle_t buffer, RenderBufferDesc_t& out);
	bool ReadBuffer(RenderBufferHandle_t buffer, uint64 offset, void* out, uint64 bytes);
	// Copies bytes into a buffer range; false when the buffer has gone or the range is not inside it.
	bool WriteBuffer(RenderBufferHandle_t buffer, uint64 offset, const void* data, uint64 bytes);
	// The same for bytes the caller gives up: a buffer not written before and written whole keeps them as they are.
	bool WriteBuffer(RenderBufferHandle_t buffer, uint64 offset, std::vector<uint8>&& bytes);
	// Makes out a copy of the range (zeros where the buffer was never written); false as ReadBuffer.
	bool ReadBufferRange(RenderBufferHandle_t buffer, uint64 offset, uint64 bytes, std::vector<uint8>& out);

private:
	struct Texture_t
	{
		std::string m_Name;
		RenderTextureCreateDesc_t m_Desc;
		std::vector<uint8> m_Texels; // the top level only, rows packed
		int m_nRefs = 1;
	};

	struct Buffer_t
	{
		std::string m_Name;
		std::string m_DebugGroup;
		RenderBufferDesc_t m_Desc; // its name pointers point at the two strings above
		std::size_t m_nSize = 0;
		// Empty until first written: a buffer nobody wrote reads as zeros without being cleared first.
		std::vector<uint8> m_Bytes;
		RenderInputLayoutHandle_t m_hLayout = RENDER_INPUT_LAYOUT_INVALID; // one reference held
	};

	struct InputLayout_t
	{
		std::string m_Name;
		std::vector<uint8> m_Fields; // count * RENDER_INPUT_LAYOUT_ELEMENT_BYTES
		int m_nRefs = 1;
		bool m_bShared = false; // made for buffers, found again by its fields
	};

	RenderInputLayoutHandle_t AddLayoutLocked(const char* name, const uint8* fields, std::size_t bytes, bool shared);
	// Storage of released buffers, reused by the next buffers written for the first time: tools rebuild buffers of
	// the same sizes over and over, and new memory costs a page fault per page.
	std::vector<uint8> TakeSpareStorageLocked(std::size_t bytes);
	void KeepSpareStorageLocked(std::vector<uint8>&& storage);
	void ReleaseLayoutLocked(RenderInputLayoutHandle_t layout);

	std::mutex m_Mutex;
	std::unordered_map<RenderTextureHandle_t, Texture_t> m_Textures;
	RenderTextureHandle_t m_nNextTexture = 1;
	// Node-based, so a buffer's strings stay where its description points while other buffers come and go.
	std::unordered_map<RenderBufferHandle_t, Buffer_t> m_Buffers;
	RenderBufferHandle_t m_nNextBuffer = 1;
	std::deque<std::vector<uint8>> m_SpareStorage; // oldest first
	std::size_t m_nSpareBytes = 0;
	std::unordered_map<RenderInputLayoutHandle_t, InputLayout_t> m_Layouts;
	RenderInputLayoutHandle_t m_nNextLayout = 1;
};

class CEmptyRenderContext final : public IRenderContext
{
public:
	explicit CEmptyRenderContext(CEmptyRenderResources& resources) : m_Resources(resources) {}
	~CEmptyRenderContext() override;

	void BeginRendering(const RenderContextSetup_t* /*setup*/) override { ++m_nBegun; }
	void EndRendering() override { --m_nBegun; }
	bool WriteTexture(RenderTextureHandle_t texture, const RenderTextureBox_t& box, const void* data,
		ImageFormat dataFormat, uint64 dataBytes) override;
	void* LockBuffer(RenderBufferHandle_t buffer, uint64 offset, uint64 bytes) override;
	void UnlockBuffer(RenderBufferHandle_t buffer) override;
	bool BindRenderTarget(RenderTextureHandle_t target) override;
	void SetViewport(float x, float y, float width, float height, float minDepth, float maxDepth) override;
	bool ClearRenderTarget(const float rgba[4]) override;
	void Submit() override;
	void GetViewport(float out[4]) override;
	void BeginWithDefaultState() override;
	bool UploadBuffer(RenderBufferHandle_t buffer, const void* data, uint64 bytes) override;
	RenderInputLayoutHandle_t GetBufferVertexLayout(RenderBufferHandle_t buffer) override
	{
		return m_Resources.GetBufferVertexLayout(buffer);
	}
	void* LockDynamicVertexBuffer(const RenderDynamicVertexDesc_t& desc, const char* name,
		RenderBufferHandle_t* outBuffer) override;
	void UnlockDynamicVertexBuffer(RenderBufferHandle_t buffer, uint64 bytesWritten) override;
	void BindVertexBuffer(int stream, RenderBufferHandle_t buffer, int offset, int stride) override;
	void Draw(int primitiveType, int firstVertex, int vertexCount, int instanceCount) override;
	int GetRecordedDrawCount() override { return int(m_Draws.size()); }
	const RenderRecordedDraw_t* GetRecordedDraw(int index) override
	{
		return index >= 0 && index < int(m_Draws.size()) ? &m_Draws[std::size_t(index)] : nullptr;
	}

private:
	struct Lock_t
	{
		uint64 m_nOffset = 0;
		std::vector<uint8> m_Bytes;
	};

	CEmptyRenderResources& m_Resources;
	std::vector<CEmptyRenderResources::PendingTextureWrite_t> m_PendingTextures;
	std::unordered_map<RenderBufferHandle_t, Lock_t> m_Locks;
	RenderTextureHandle_t m_hRenderTarget = RENDER_TEXTURE_HANDLE_INVALID;
	float m_Viewport[6] = {};
	int m_nBegun = 0;
	// Stream 0 as last bound.
	RenderBufferHandle_t m_hStream0 = RENDER_BUFFER_HANDLE_INVALID;
	int m_nStream0Offset = 0;
	int m_nStream0Stride = 0;
	// Dynamic buffers live with the context.
	std::vector<RenderBufferHandle_t> m_DynamicBuffers;
	std::vector<RenderRecordedDraw_t> m_Draws;
	std::deque<std::vector<uint8>> m_DrawBytes; // a deque, so that the records' pointers stay put
};
