// What the display-less device holds: its resources live in plain memory, so that the tool code that fills them can
// be checked by reading them back. Contexts queue their texture writes and clears and hand them over when
// submitted, as a real device only guarantees the data after a submit; a context released without a submit drops
// what it queued. Buffer ranges are written through a lock and land when unlocked. Nothing is drawn: a material
// draw is the one thing this device cannot do (it answers no to RENDER_CAPABILITY_DRAW_MATERIALS).
// Resources above kMaxEmptyResourceBytes are refused rather than risk exhausting memory.
#pragma once

#include <plinth2/rendersystem.h>

#include <cstdint>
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

	RenderBufferHandle_t CreateBuffer(const char* name, bool indexBuffer, int elementCount, int elementSize,
		int layoutCount, const char* debugGroup);
	void ReleaseBuffer(RenderBufferHandle_t buffer);
	bool GetBufferDesc(RenderBufferHandle_t buffer, RenderBufferDesc_t& out);
	bool ReadBuffer(RenderBufferHandle_t buffer, uint64 offset, void* out, uint64 bytes);
	// Copies bytes into a buffer range; false when the buffer has gone or the range is not inside it.
	bool WriteBuffer(RenderBufferHandle_t buffer, uint64 offset, const void* data, uint64 bytes);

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
		std::vector<uint8> m_Bytes;
	};

	std::mutex m_Mutex;
	std::unordered_map<RenderTextureHandle_t, Texture_t> m_Textures;
	RenderTextureHandle_t m_nNextTexture = 1;
	// Node-based, so a buffer's strings stay where its description points while other buffers come and go.
	std::unordered_map<RenderBufferHandle_t, Buffer_t> m_Buffers;
	RenderBufferHandle_t m_nNextBuffer = 1;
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
};
